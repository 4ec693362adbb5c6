// The plain layer, the host calls themselves (see host.h): every directory and file is opened
// relative to its parent folder's descriptor, one component at a time, so no host path is ever
// longer than one name, no link above the entry is followed, and what is opened is checked before
// anything is read. The listing of a folder is read by listing.cpp (PlainHost::read_listing).
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "platform/files/descriptors.h"
#include "platform/files/dosfs.h"
#include "platform/files/dosfs_internal.h"
#include "platform/files/links.h"
#include "platform/files/host.h"

namespace dosfs::detail {
namespace {

// Pseudo file systems: what they hold is made by the kernel as it is read (reading /proc/kmsg
// takes messages away from their readers), so nothing on them is ever read.
bool pseudo_type(unsigned long type) {
  switch (type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case 0x62656570:  // configfs
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case BINFMTFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case NSFS_MAGIC:
    case 0x65735543:  // fusectl
    case 0x19800202:  // mqueue
    case 0x67596969:  // rpc_pipefs
    case 0x6e667364:  // nfsd
    case 0xabba1974:  // xenfs
    case USBDEVICE_SUPER_MAGIC:
    case OPENPROM_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;

}  // namespace

bool on_pseudo_fs(int fd, dev_t dev) {
  // Pseudo file systems have no device of their own (major 0); one on a block device is a disk's.
  if (major(dev) != 0) return false;
  struct statfs sf;
  if (::fstatfs(fd, &sf) != 0) return true;
  return pseudo_type(static_cast<unsigned long>(sf.f_type));
}

int open_noatime(int dir, const char* name, int flags) {
  // Only the owner (or a process with CAP_FOWNER) may open without touching the access time.
  const int fd = ::openat(dir, name, flags | O_NOATIME);
  if (fd >= 0 || errno != EPERM) return fd;
  return ::openat(dir, name, flags);
}

Listing::~Listing() {
  if (fd < 0) return;
  if (fd_keeper) fd_keeper->forget_folder(this);
  ::close(fd);
}

HostFile::~HostFile() {
  if (fd >= 0) ::close(fd);
  if (share) --*share;
  std::free(data);
  std::free(outcome);
}

// ---------------------------------------------------------------- the kept folder descriptors
bool PlainHost::try_keep_folder(const Listing& listing, int fd) {
  if (!in_search()) return false;
  // As many as the search's share of the descriptors allows (see descriptors.h); past that a
  // folder is opened again from the drive's root when it is needed.
  const size_t cap = descriptor_plan().folders;
  std::lock_guard<std::mutex> lock(mutex_);
  if (kept_.size() >= cap) return false;
  try {
    kept_.insert(&listing);
  } catch (const std::bad_alloc&) {
    return false;
  }
  listing.fd = fd;
  listing.fd_keeper = this;
  return true;
}

void PlainHost::keep_folder(const Listing& listing, int fd) {
  if (!try_keep_folder(listing, fd)) ::close(fd);
}

void PlainHost::forget_folder(const Listing* listing) {
  // ~Listing takes the listing out of the kept set under the lock before it closes, and
  // close_kept_folders() runs only once no worker runs, when every listing left is the program's
  // alone: the two never close one descriptor twice.
  std::lock_guard<std::mutex> lock(mutex_);
  kept_.erase(listing);
}

void PlainHost::close_kept_folders() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Listing* l : kept_) {
    ::close(l->fd);
    l->fd = -1;
    l->fd_keeper = nullptr;
  }
  kept_.clear();
}

// ---------------------------------------------------------------- opening
int PlainHost::open_folder_once(const Listing& listing, bool* owned) {
  *owned = false;
  if (listing.fd >= 0) return listing.fd;
  int fd;
  if (!listing.parent) {
    fd = ::open(listing.host_dir.c_str(), kDirFlags & ~O_NOFOLLOW);  // a drive's root may be a link
  } else {
    bool parent_owned;
    const int parent = open_folder_once(*listing.parent, &parent_owned);
    if (parent < 0) return -1;
    const size_t slash = listing.host_dir.rfind('/');
    fd = ::openat(parent, listing.host_dir.c_str() + slash + 1, kDirFlags);
    if (parent_owned) ::close(parent);
  }
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_dev != listing.dev || st.st_ino != listing.ino) {
    ::close(fd);  // another directory stands there now
    return -1;
  }
  // A listing answered from the kept store keeps the descriptor it first needed until the search
  // ends: set by the program's thread while no worker runs (a worker may meet the listing as the
  // parent of a folder it reads; once workers run, `fd` changes no more).
  if (listing.answered && !t_worker_thread && !shared_ && try_keep_folder(listing, fd)) return fd;
  *owned = true;
  return fd;
}

int PlainHost::open_folder(const Listing& listing, bool* owned) {
  // The chain is opened again whole when the program's own open finds no descriptor free.
  return open_or_give_back([&] { return open_folder_once(listing, owned); });
}

int PlainHost::open_entry_once(const Listing& listing, const Entry& e, struct stat* st, uint16_t* error) {
  *error = ERROR_ACCESS_DENIED;
  bool owned;
  const int dir = open_folder(listing, &owned);
  if (dir < 0) {
    *error = ERROR_PATH_NOT_FOUND;
    return -1;
  }
  const std::string_view name = listing.host_name(e);  // followed by a zero byte in `names`
  constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int fd = -1;
  if (!(e.flags & kEntryLink)) {
    // A regular file on a pseudo file system is never opened; one that has become a link
    // meanwhile is not followed (ELOOP).
    if (!listing.pseudo) {
      fd = open_noatime(dir, name.data(), kFileFlags | O_NOFOLLOW);
      if (fd < 0 && errno == ENOENT) *error = ERROR_FILE_NOT_FOUND;
      if (fd < 0 && errno == ENOMEM) note_out_of_memory();
    }
  } else {
    // A link is read only when its target, resolved one component at a time, stays inside the
    // drive and ends at a regular file on the drive's own file system.
    LinkEnd end;
    fd = open_link_entry(listing, dir, e, kFileFlags, &end);
  }
  if (owned) ::close(dir);  // errno stays what the open left (a close that succeeds keeps it)
  if (fd < 0) return -1;
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || on_pseudo_fs(fd, st->st_dev)) {
    ::close(fd);
    *error = ERROR_ACCESS_DENIED;
    errno = 0;
    return -1;
  }
  *error = 0;
  return fd;
}

std::unique_ptr<HostFile> PlainHost::open(const FileRef& file, bool, uint16_t* error) {
  auto opened = std::unique_ptr<HostFile>(new (std::nothrow) HostFile);
  if (!opened) {
    *error = ERROR_TOO_MANY_OPEN_FILES;
    return nullptr;
  }
  const int fd = open_or_give_back([&] { return open_entry_once(*file.listing, file.entry(), &opened->st, error); });
  if (fd < 0) return nullptr;
  opened->fd = fd;
  return opened;
}

bool PlainHost::stat(const FileRef& file, struct stat* now) {
  const Listing& l = *file.listing;
  const Entry& e = file.entry();
  bool owned;
  const int dir = open_folder(l, &owned);
  if (dir < 0) return false;
  const std::string_view name = l.host_name(e);  // followed by a zero byte in `names`
  const int r = ::fstatat(dir, name.data(), now, (e.flags & kEntryLink) ? 0 : AT_SYMLINK_NOFOLLOW);
  if (owned) ::close(dir);
  return r == 0;
}

int PlainHost::read(HostFile& file, void* buffer, unsigned count, uint64_t at) {
  if (count > unsigned(INT_MAX)) count = unsigned(INT_MAX);
  size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(file.fd, static_cast<char*>(buffer) + got, count - got, off_t(at + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (got == 0) return -1;
      break;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  return int(got);
}

int64_t PlainHost::size(const HostFile& file) {
  struct stat st;
  return ::fstat(file.fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

void PlainHost::close(std::unique_ptr<HostFile> file, bool) { file.reset(); }

}  // namespace dosfs::detail
