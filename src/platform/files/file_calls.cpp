// The KERNEL file calls: read-only opens of regular files through DOS paths, on a small table of
// handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/files/dosfs.h"
#include "platform/files/dosfs_internal.h"
#include "platform/files/readahead.h"

#include <memory>

namespace dosfs::detail {
namespace {

constexpr int kHandles = 32;
constexpr HFILE kFirstHandle = 5;  // 0 to 4 were the standard devices

// A regular file's entry in its folder's listing.
struct FileRef {
  ListingPtr listing;
  uint32_t index = 0;
};

// What OF_REOPEN needs of an earlier OF_READ: the record's path does not hold a long one, so the
// whole path and the entry it named are kept here, for a few records.
struct Reopen {
  const OFSTRUCT* record = nullptr;
  std::string dos_path;
  FileRef file;
  uint64_t last_use = 0;
  // During a per-drive search the descriptor (and what was read ahead) stays here across the
  // program's close, for its reopen of the same file.
  std::unique_ptr<FileAhead> parked;
};
constexpr int kReopens = 8;

// A handle opened during a per-drive search: its descriptor belongs to `ahead`, and reads go
// through `position`, from what was read ahead where that holds the whole chunk asked for.
struct Kept {
  std::unique_ptr<FileAhead> ahead;
  int64_t position = 0;
  const OFSTRUCT* record = nullptr;  // the record it was opened with, where it parks on close
};

struct FileState {
  int fds[kHandles];
  Kept kept[kHandles];
  Reopen reopens[kReopens];
  uint64_t clock = 0;
  FileState() {
    for (int& fd : fds) fd = -1;
  }
};
FileState& files() {
  static FileState s;
  return s;
}

int* fd_of(HFILE h) {
  const int i = h - kFirstHandle;
  if (i < 0 || i >= kHandles || files().fds[i] < 0) return nullptr;
  return &files().fds[i];
}

// Error codes as DOS gave them in the open-file record.
constexpr uint16_t kFileNotFound = 2, kPathNotFound = 3, kTooManyOpen = 4, kAccessDenied = 5;

// Resolves a DOS path to a regular file's entry.
uint16_t resolve_file(const std::string& dos_path, FileRef* file) {
  std::string dir, last;
  split_dos_path(dos_path, &dir, &last);
  DosDir where;
  if (!resolve_dir(dir, &where)) return kPathNotFound;
  for (char& ch : last)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
  const Entry* e = where.listing->find(last);
  if (!e) return kFileNotFound;
  if (!(e->attr & FA_ARCHIVE) || (e->attr & (FA_DIRECTORY | FA_SYSTEM))) return kAccessDenied;
  file->listing = where.listing;
  file->index = uint32_t(e - where.listing->entries.data());
  return 0;
}

// True when `ahead` is still what a plain open of the entry would meet. At a reopen the name is
// looked up again (device and inode); a file whose size or times changed since it was read ahead
// is then read again from its descriptor. For a file just read ahead its descriptor is enough:
// a file deleted or replaced since has lost a link (its change time moved), so any change to it
// sends the open the plain way.
bool still_same(const FileRef& file, FileAhead& ahead, bool reopen) {
  struct stat held;
  if (::fstat(ahead.fd, &held) != 0 || held.st_nlink == 0) return false;
  const bool changed = held.st_size != ahead.st.st_size || held.st_mtim.tv_sec != ahead.st.st_mtim.tv_sec ||
                       held.st_mtim.tv_nsec != ahead.st.st_mtim.tv_nsec ||
                       held.st_ctim.tv_sec != ahead.st.st_ctim.tv_sec ||
                       held.st_ctim.tv_nsec != ahead.st.st_ctim.tv_nsec || held.st_nlink != ahead.st.st_nlink;
  if (!reopen) return !changed;
  const Listing& l = *file.listing;
  const Entry& e = l.entries[file.index];
  bool owned;
  const int dir = dir_fd(l, &owned);
  if (dir < 0) return false;
  struct stat now;
  const std::string_view name = l.host_name(e);
  const int r = ::fstatat(dir, name.data(), &now, (e.flags & kEntryLink) ? 0 : AT_SYMLINK_NOFOLLOW);
  if (owned) ::close(dir);
  if (r != 0 || now.st_dev != held.st_dev || now.st_ino != held.st_ino) return false;
  if (changed) {
    std::free(ahead.data);
    ahead.data = nullptr;
    ahead.length = 0;
    ahead.whole = false;
    ahead.st = held;
  }
  return true;
}

// Opens a file's entry for reading without blocking; only a regular file is kept. Answers a
// handle or -1, with the DOS error in *error. During a per-drive search, `parked` (a descriptor
// kept from the same record's last close) or what the read-ahead prepared is used where it still
// names the same file; else the file is opened the plain way.
HFILE open_host(const FileRef& file, uint16_t* error, const OFSTRUCT* record = nullptr,
                std::unique_ptr<FileAhead> parked = nullptr) {
  auto& f = files();
  int slot = -1;
  for (int i = 0; i < kHandles && slot < 0; ++i)
    if (f.fds[i] < 0) slot = i;
  if (slot < 0) {
    *error = kTooManyOpen;
    return HFILE_ERROR;
  }
  if (fault_open()) {
    *error = kAccessDenied;
    return HFILE_ERROR;
  }
  if (readahead::files_active()) {
    std::unique_ptr<FileAhead> ahead = std::move(parked);
    const bool reopen = ahead != nullptr;
    if (!ahead) ahead.reset(readahead::take_file(file.listing, file.index));
    if (ahead && !still_same(file, *ahead, reopen)) readahead::dispose(std::move(ahead));
    if (!ahead) {
      const int fd = open_entry(*file.listing, file.listing->entries[file.index], error);
      if (fd < 0) {
        if (*error == kPathNotFound) *error = kFileNotFound;
        return HFILE_ERROR;
      }
      ahead.reset(new (std::nothrow) FileAhead);
      if (!ahead) {
        f.fds[slot] = fd;  // kept the plain way
        *error = 0;
        return HFILE(kFirstHandle + slot);
      }
      ahead->fd = fd;
      ::fstat(fd, &ahead->st);
    }
    f.fds[slot] = ahead->fd;
    f.kept[slot] = Kept{std::move(ahead), 0, record};
    *error = 0;
    return HFILE(kFirstHandle + slot);
  }
  const int fd = open_entry(*file.listing, file.listing->entries[file.index], error);
  if (fd < 0) {
    if (*error == kPathNotFound) *error = kFileNotFound;
    return HFILE_ERROR;
  }
  f.fds[slot] = fd;
  *error = 0;
  return HFILE(kFirstHandle + slot);
}

// Share-mode bits (0x10..0x70) change nothing for a reader; every other bit asks for more than
// reading.
bool read_only_mode(unsigned mode) { return (mode & ~0x70u) == 0; }

}  // namespace

void reset_files() {
  auto& f = files();
  for (int i = 0; i < kHandles; ++i) {
    if (f.kept[i].ahead) {
      f.kept[i] = Kept{};
    } else if (f.fds[i] >= 0) {
      ::close(f.fds[i]);
    }
    f.fds[i] = -1;
  }
  for (auto& r : f.reopens) r = Reopen{};
}

void release_parked_files() {
  for (auto& r : files().reopens) r.parked.reset();
}

}  // namespace dosfs::detail

int dosfs::open_file_count() {
  int n = 0;
  for (int fd : detail::files().fds) n += fd >= 0 ? 1 : 0;
  return n;
}

namespace {
HFILE open_file(const char* path, OFSTRUCT* record, uint16_t mode) {
  using namespace dosfs::detail;
  auto& f = files();
  const bool reopen = (mode & OF_REOPEN) != 0;
  std::string dos_path;
  FileRef host;
  std::unique_ptr<FileAhead> parked;
  uint16_t error = 0;
  if (!read_only_mode(mode & ~OF_REOPEN)) {
    error = kAccessDenied;
  } else if (reopen) {
    // The record names the file; a path too long for it was kept on the side.
    const size_t held = strnlen(record->szPathName, sizeof record->szPathName);
    dos_path.assign(record->szPathName, held);
    if (dos_path.empty() && path) dos_path = path;
    Reopen* kept = nullptr;
    for (auto& r : f.reopens)
      if (r.record == record && r.dos_path.compare(0, held, dos_path) == 0 &&
          (held == r.dos_path.size() || held == sizeof record->szPathName - 1))
        kept = &r;
    if (kept) {
      kept->last_use = ++f.clock;
      dos_path = kept->dos_path;
      host = kept->file;
      parked = std::move(kept->parked);
    } else {
      error = resolve_file(dos_path, &host);
    }
  } else if (path == nullptr) {
    error = kPathNotFound;
  } else {
    dos_path = path;
    error = resolve_file(dos_path, &host);
  }
  HFILE h = HFILE_ERROR;
  if (error == 0) h = open_host(host, &error, record, std::move(parked));
  const dosfs::Drive* drive = nullptr;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    const char letter = dos_path[0] >= 'a' ? char(dos_path[0] - 32) : dos_path[0];
    drive = drive_at(letter - 'A');
  } else {
    drive = drive_at(current_drive());
  }
  record->cBytes = sizeof(OFSTRUCT);
  record->fFixedDisk = drive && drive->type == DRIVE_FIXED ? 1 : 0;
  record->nErrCode = error;
  std::memset(record->reserved, 0, sizeof record->reserved);
  if (h == HFILE_ERROR) return h;
  std::memset(record->szPathName, 0, sizeof record->szPathName);
  std::memcpy(record->szPathName, dos_path.data(), std::min(dos_path.size(), sizeof record->szPathName - 1));
  if (!reopen) {
    Reopen* slot = &f.reopens[0];
    for (auto& r : f.reopens) {
      if (r.record == record) {
        slot = &r;
        break;
      }
      if (r.last_use < slot->last_use) slot = &r;
    }
    try {
      slot->dos_path = dos_path;
    } catch (const std::bad_alloc&) {
      note_out_of_memory();
      *slot = Reopen{};
      _lclose(h);
      record->nErrCode = kTooManyOpen;
      return HFILE_ERROR;
    }
    slot->record = record;
    slot->file = host;
    readahead::dispose(std::move(slot->parked));
    slot->last_use = ++f.clock;
  }
  return h;
}
}  // namespace

HFILE OpenFile(const char* path, OFSTRUCT* record, uint16_t mode) {
  if (record == nullptr) return HFILE_ERROR;
  try {
    return open_file(path, record, mode);
  } catch (const std::bad_alloc&) {
    // Memory ran out before the file was opened: it cannot be opened.
    dosfs::detail::note_out_of_memory();
    record->cBytes = sizeof(OFSTRUCT);
    record->nErrCode = 4;
    return HFILE_ERROR;
  }
}

HFILE _lopen(const char* path, int mode) try {
  using namespace dosfs::detail;
  if (path == nullptr || mode < 0 || !read_only_mode(unsigned(mode))) return HFILE_ERROR;
  FileRef host;
  if (resolve_file(path, &host) != 0) return HFILE_ERROR;
  uint16_t error;
  return open_host(host, &error);
} catch (const std::bad_alloc&) {
  dosfs::detail::note_out_of_memory();
  return HFILE_ERROR;
}

int _lread(HFILE file, void* buffer, unsigned count) {
  using namespace dosfs::detail;
  int* fd = fd_of(file);
  if (fd == nullptr || (buffer == nullptr && count > 0)) return -1;
  if (fault_read()) return -1;
  if (count > unsigned(INT_MAX)) count = unsigned(INT_MAX);
  Kept& kept = files().kept[file - kFirstHandle];
  if (kept.ahead) {
    // A chunk comes whole from what was read ahead, or whole from the file.
    FileAhead& a = *kept.ahead;
    const uint64_t at = uint64_t(kept.position);
    if (a.data && (a.whole || at + count <= a.length)) {
      const size_t n = at >= a.length ? 0 : std::min<size_t>(count, a.length - at);
      if (n) std::memcpy(buffer, a.data + at, n);
      kept.position += int64_t(n);
      return int(n);
    }
    size_t got = 0;
    while (got < count) {
      const ssize_t n = ::pread(*fd, static_cast<char*>(buffer) + got, count - got, off_t(at + got));
      if (n < 0) {
        if (errno == EINTR) continue;
        if (got == 0) return -1;
        break;
      }
      if (n == 0) break;
      got += size_t(n);
    }
    kept.position += int64_t(got);
    return int(got);
  }
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(*fd, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? int(done) : -1;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  return int(done);
}

int64_t _llseek(HFILE file, int64_t offset, int origin) {
  int* fd = dosfs::detail::fd_of(file);
  if (fd == nullptr) return -1;
  int whence;
  switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return -1;
  }
  dosfs::detail::Kept& kept = dosfs::detail::files().kept[file - dosfs::detail::kFirstHandle];
  if (kept.ahead) {
    int64_t base = 0;
    if (whence == SEEK_CUR) base = kept.position;
    if (whence == SEEK_END) {
      const dosfs::detail::FileAhead& a = *kept.ahead;
      struct stat st;
      if (a.data && a.whole) {
        base = int64_t(a.length);
      } else if (::fstat(*fd, &st) == 0) {
        base = st.st_size;
      } else {
        return -1;
      }
    }
    if (offset < 0 && base + offset < 0) return -1;
    kept.position = base + offset;
    return kept.position;
  }
  const off_t at = ::lseek(*fd, off_t(offset), whence);
  return at < 0 ? -1 : int64_t(at);
}

HFILE _lclose(HFILE file) {
  using namespace dosfs::detail;
  int* fd = fd_of(file);
  if (fd == nullptr) return HFILE_ERROR;
  Kept& kept = files().kept[file - kFirstHandle];
  if (kept.ahead) {
    // Parked for the reopen of the same record while the search lasts.
    Reopen* r = nullptr;
    for (auto& candidate : files().reopens)
      if (kept.record && candidate.record == kept.record && candidate.file.listing) r = &candidate;
    if (r && readahead::files_active()) {
      readahead::dispose(std::move(r->parked));
      r->parked = std::move(kept.ahead);
    }
    readahead::dispose(std::move(kept.ahead));
    kept = Kept{};
  } else {
    ::close(*fd);
  }
  *fd = -1;
  return 0;
}
