// Opening on the host: every directory and file is opened relative to its parent folder's
// descriptor, one component at a time, so no host path is ever longer than one name, no link
// above the entry is followed, and what is opened is checked before anything is read.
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
#include <mutex>
#include <unordered_set>

#include "platform/files/descriptors.h"
#include "platform/files/dosfs.h"
#include "platform/files/dosfs_internal.h"
#include "platform/files/links.h"
#include "platform/files/readahead.h"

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

struct DriveSearch {
  std::mutex mutex;
  std::atomic<bool> active{false};
  std::unordered_set<const Listing*> kept;  // listings whose fd is open
};
DriveSearch& search_state() {
  static DriveSearch s;
  return s;
}

std::function<void(const std::string&)>& open_hook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

std::function<void(char, const std::string&)>& host_recorder() {
  static std::function<void(char, const std::string&)> recorder;
  return recorder;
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
  auto& s = search_state();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.kept.erase(this);
  }
  ::close(fd);
}

bool in_drive_search() { return search_state().active.load(std::memory_order_acquire); }

void keep_dir_fd(const Listing& listing, int fd) {
  if (!try_keep_dir_fd(listing, fd)) ::close(fd);
}

bool try_keep_dir_fd(const Listing& listing, int fd) {
  // As many as the search's share of the descriptors allows (see descriptors.h); past that a
  // folder is opened again from the drive's root when it is needed.
  const size_t cap = descriptor_plan().folders;
  auto& s = search_state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.kept.size() >= cap) return false;
  try {
    s.kept.insert(&listing);
  } catch (const std::bad_alloc&) {
    return false;
  }
  listing.fd = fd;
  return true;
}

void close_kept_dir_fds() {
  auto& s = search_state();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (const Listing* l : s.kept) {
    ::close(l->fd);
    l->fd = -1;
  }
  s.kept.clear();
}

void set_drive_search_active(bool active) {
  auto& s = search_state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.active = active;
}

namespace {
int dir_fd_once(const Listing& listing, bool* owned) {
  *owned = false;
  if (listing.fd >= 0) return listing.fd;
  int fd;
  if (!listing.parent) {
    fd = ::open(listing.host_dir.c_str(), kDirFlags & ~O_NOFOLLOW);  // a drive's root may be a link
  } else {
    bool parent_owned;
    const int parent = dir_fd_once(*listing.parent, &parent_owned);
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
  if (listing.answered && !t_worker_thread && in_drive_search() && !readahead::active() &&
      try_keep_dir_fd(listing, fd))
    return fd;
  *owned = true;
  return fd;
}

int open_entry_once(const Listing& listing, const Entry& e, uint16_t* error) {
  *error = ERROR_ACCESS_DENIED;
  bool owned;
  const int dir = dir_fd(listing, &owned);
  if (dir < 0) {
    *error = ERROR_PATH_NOT_FOUND;
    return -1;
  }
  const std::string_view name = listing.host_name(e);  // followed by a zero byte in `names`
  call_open_hook(listing.host_dir, name);
  record_host_call('O', listing.host_dir, name);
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
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || on_pseudo_fs(fd, st.st_dev)) {
    ::close(fd);
    *error = ERROR_ACCESS_DENIED;
    errno = 0;
    return -1;
  }
  *error = 0;
  return fd;
}
}  // namespace

int dir_fd(const Listing& listing, bool* owned) {
  // The chain is opened again whole when the program's own open finds no descriptor free.
  return open_or_give_back([&] { return dir_fd_once(listing, owned); });
}

thread_local bool t_open_hook_called = false;

void call_open_hook(const std::string& dir, std::string_view name) {
  if (t_worker_thread || t_open_hook_called) return;
  const auto& hook = open_hook();
  if (hook) hook(name.empty() ? dir : join_host(dir, name));
}

void record_host_call(char call, const std::string& dir, std::string_view name) {
  const auto& recorder = host_recorder();
  if (recorder) recorder(call, name.empty() ? dir : join_host(dir, name));
}

int open_entry(const Listing& listing, const Entry& e, uint16_t* error) {
  return open_or_give_back([&] { return open_entry_once(listing, e, error); });
}

}  // namespace dosfs::detail

void dosfs::set_open_hook(std::function<void(const std::string& host_path)> hook) {
  detail::open_hook() = std::move(hook);
}

void dosfs::set_host_recorder(std::function<void(char call, const std::string& host_path)> recorder) {
  detail::host_recorder() = std::move(recorder);
}
