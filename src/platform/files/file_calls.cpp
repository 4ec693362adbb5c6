// The KERNEL file calls: read-only opens of regular files through DOS paths, on a small table of
// handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "base/ascii.h"
#include "platform/files/dosfs.h"
#include "platform/files/dosfs_internal.h"
#include "platform/files/file_system.h"
#include "platform/files/readahead.h"

namespace dosfs::detail {
namespace {

HandleTable& files() { return fs().files; }

Handle* handle_of(HFILE h) {
  const int i = h - kFirstHandle;
  if (i < 0 || i >= kHandles || !files().handles[i].file) return nullptr;
  return &files().handles[i];
}

// Error codes as DOS gave them in the open-file record.

// Resolves a DOS path to a regular file's entry.
uint16_t resolve_file(const std::string& dos_path, FileRef* file) {
  std::string dir, last;
  split_dos_path(dos_path, &dir, &last);
  DosDir where;
  if (!resolve_dir(dir, &where)) return ERROR_PATH_NOT_FOUND;
  last = base::ascii_upper(last);
  const Entry* e = where.listing->find(last);
  if (!e) return ERROR_FILE_NOT_FOUND;
  if (!(e->attr & FA_ARCHIVE) || (e->attr & (FA_DIRECTORY | FA_SYSTEM))) return ERROR_ACCESS_DENIED;
  file->listing = where.listing;
  file->index = uint32_t(e - where.listing->entries.data());
  return 0;
}

// What the entry's name stands for on the host now (following it when it is a link). False when
// it cannot be looked up.
bool stat_name(const FileRef& file, struct stat* now) {
  const Listing& l = *file.listing;
  const Entry& e = l.entries[file.index];
  bool owned;
  const int dir = dir_fd(l, &owned);
  if (dir < 0) return false;
  const std::string_view name = l.host_name(e);  // followed by a zero byte in `names`
  const int r = ::fstatat(dir, name.data(), now, (e.flags & kEntryLink) ? 0 : AT_SYMLINK_NOFOLLOW);
  if (owned) ::close(dir);
  return r == 0;
}

// Whether a file's size, times and links are what they were when it was read.
bool same_contents(const struct stat& now, const struct stat& was) {
  return now.st_size == was.st_size && now.st_mtim.tv_sec == was.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == was.st_mtim.tv_nsec && now.st_ctim.tv_sec == was.st_ctim.tv_sec &&
         now.st_ctim.tv_nsec == was.st_ctim.tv_nsec && now.st_nlink == was.st_nlink;
}

// Whether a prepared file's descriptor still reaches a file with a link (one deleted or replaced
// since has lost its link and moved its change time), and whether its size, times and links are
// still what they were when it was read (`unchanged`). Changes nothing.
bool still_linked(const FileAhead& ahead, struct stat* held, bool* unchanged) {
  if (::fstat(ahead.fd, held) != 0 || held->st_nlink == 0) return false;
  *unchanged = same_contents(*held, ahead.st);
  return true;
}

// What file read-ahead has for the entry, checked to be what a plain open would meet, or null.
// At a reopen it is the descriptor kept from the program's close of the same file: the name is
// looked up again and the descriptor used only while the name stands for its (device, inode);
// if the file's size or times changed, what was read ahead is dropped and the file read again
// through the descriptor. Otherwise it is what the workers prepared: a file changed since it was
// read ahead is opened the plain way.
std::unique_ptr<FileAhead> prepared_file(const FileRef& file, bool reopen, bool* fresh) {
  *fresh = false;
  if (reopen) {
    struct stat now;
    if (stat_name(file, &now)) {
      std::unique_ptr<FileAhead> parked = readahead::unpark(now.st_dev, now.st_ino);
      if (parked && parked->fd < 0) {
        // read whole, without a descriptor: it serves while the name's file is as it was read
        if (same_contents(now, parked->st)) return parked;
        readahead::dispose(std::move(parked));
        return nullptr;
      }
      if (parked) {
        struct stat held;
        bool unchanged;
        if (!still_linked(*parked, &held, &unchanged)) {
          readahead::dispose(std::move(parked));
          return nullptr;
        }
        if (!unchanged) {
          std::free(parked->data);
          parked->data = nullptr;
          parked->length = 0;
          parked->whole = false;
          parked->st = held;
        }
        return parked;
      }
    }
  }
  std::unique_ptr<FileAhead> ahead(readahead::take_file(file.listing, file.index));
  // what the workers prepared serves while the entry's name stands for the very file they read,
  // as it was then (one look at the name, no descriptor needed)
  struct stat now;
  if (ahead && !(stat_name(file, &now) && now.st_dev == ahead->st.st_dev && now.st_ino == ahead->st.st_ino &&
                 same_contents(now, ahead->st))) {
    readahead::dispose(std::move(ahead));
  }
  *fresh = ahead != nullptr;
  return ahead;
}

// Opens a file's entry for reading without blocking; only a regular file is kept. Answers a
// handle or -1, with the DOS error in *error. While file read-ahead runs, what it has for the
// file is used where it still names the same file; else the file is opened the plain way.
HFILE open_host(const FileRef& file, uint16_t* error, bool reopenable, bool reopen) {
  auto& f = files();
  int slot = -1;
  for (int i = 0; i < kHandles && slot < 0; ++i)
    if (!f.handles[i].file) slot = i;
  if (slot < 0) {
    *error = ERROR_TOO_MANY_OPEN_FILES;
    return HFILE_ERROR;
  }
  if (fault_open()) {
    *error = ERROR_ACCESS_DENIED;
    return HFILE_ERROR;
  }
  const bool ahead = readahead::files_active();
  std::unique_ptr<FileAhead> opened;
  bool fresh = false;
  if (ahead) {
    // the test hook sees the open whether what was read ahead serves it or not, once
    const Listing& l = *file.listing;
    call_open_hook(l.host_dir, l.host_name(l.entries[file.index]));
    opened = prepared_file(file, reopen, &fresh);
  }
  if (!opened) {
    struct HookCalled {
      explicit HookCalled(bool called) { t_open_hook_called = called; }
      ~HookCalled() { t_open_hook_called = false; }
    } called(ahead);
    // (an open that finds no descriptor free has what read-ahead holds given back first: see
    // descriptors.h)
    const int fd = open_entry(*file.listing, file.listing->entries[file.index], error);
    if (fd < 0) {
      if (*error == ERROR_PATH_NOT_FOUND) *error = ERROR_FILE_NOT_FOUND;
      return HFILE_ERROR;
    }
    opened.reset(new (std::nothrow) FileAhead);
    if (!opened) {
      ::close(fd);
      *error = ERROR_TOO_MANY_OPEN_FILES;
      return HFILE_ERROR;
    }
    opened->fd = fd;
    // The (device, inode) it is kept by across a close, and what a reopen checks.
    if (ahead) ::fstat(fd, &opened->st);
  }
  // the outcome stands with what the workers prepared; under faults the program reads the file
  // itself, call for call, where they strike
  const FaultState& faults = fs().faults;
  const bool armed = faults.faults.fail_open_number > 0 || faults.faults.fail_read_number > 0 ||
                     faults.faults.fail_listing_after_entries >= 0;
  const void* outcome = fresh && !armed ? opened->outcome : nullptr;
  f.handles[slot] = Handle{std::move(opened), 0, reopenable && ahead, outcome};
  *error = 0;
  return HFILE(kFirstHandle + slot);
}

// Share-mode bits (0x10..0x70) change nothing for a reader; every other bit asks for more than
// reading.
bool read_only_mode(unsigned mode) { return (mode & ~0x70u) == 0; }

}  // namespace

}  // namespace dosfs::detail

int dosfs::open_file_count() {
  int n = 0;
  for (const auto& h : detail::files().handles) n += h.file ? 1 : 0;
  return n;
}

namespace {
HFILE open_file(const char* path, OFSTRUCT* record, uint16_t mode) {
  using namespace dosfs::detail;
  auto& f = files();
  const bool reopen = (mode & OF_REOPEN) != 0;
  std::string dos_path;
  FileRef host;
  uint16_t error = 0;
  if (!read_only_mode(mode & ~OF_REOPEN)) {
    error = ERROR_ACCESS_DENIED;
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
    } else {
      error = resolve_file(dos_path, &host);
    }
  } else if (path == nullptr) {
    error = ERROR_PATH_NOT_FOUND;
  } else {
    dos_path = path;
    error = resolve_file(dos_path, &host);
  }
  HFILE h = HFILE_ERROR;
  if (error == 0) h = open_host(host, &error, true, reopen);
  const dosfs::Drive* drive = nullptr;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    const char letter = base::ascii_upper(dos_path[0]);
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
      record->nErrCode = ERROR_TOO_MANY_OPEN_FILES;
      return HFILE_ERROR;
    }
    slot->record = record;
    slot->file = host;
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
  return open_host(host, &error, false, false);
} catch (const std::bad_alloc&) {
  dosfs::detail::note_out_of_memory();
  return HFILE_ERROR;
}

int _lread(HFILE file, void* buffer, unsigned count) {
  using namespace dosfs::detail;
  Handle* h = handle_of(file);
  if (h == nullptr || (buffer == nullptr && count > 0)) return -1;
  if (fault_read()) return -1;
  if (count > unsigned(INT_MAX)) count = unsigned(INT_MAX);
  // A chunk comes whole from what was read ahead, or whole from the file.
  const FileAhead& a = *h->file;
  const uint64_t at = uint64_t(h->position);
  if (a.data && (a.whole || at + count <= a.length)) {
    const size_t n = at >= a.length ? 0 : std::min<size_t>(count, a.length - at);
    if (n) std::memcpy(buffer, a.data + at, n);
    h->position += int64_t(n);
    return int(n);
  }
  size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(a.fd, static_cast<char*>(buffer) + got, count - got, off_t(at + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (got == 0) return -1;
      break;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  h->position += int64_t(got);
  return int(got);
}

const void* dosfs::prepared_outcome(HFILE file) {
  const detail::Handle* h = detail::handle_of(file);
  return h && h->position == 0 ? h->outcome : nullptr;
}

void dosfs::read_ahead_tests(uint16_t mask, bool (*eligible)(const char*), ReadAheadTest test, const void* context,
                             size_t outcome_size) {
  detail::readahead::set_file_test(mask, eligible, test, context, outcome_size);
}

int64_t _llseek(HFILE file, int64_t offset, int origin) {
  using namespace dosfs::detail;
  Handle* h = handle_of(file);
  if (h == nullptr) return -1;
  int64_t base = 0;
  switch (origin) {
    case 0: break;
    case 1: base = h->position; break;
    case 2: {
      const FileAhead& a = *h->file;
      struct stat st;
      if (a.data && a.whole) {
        base = int64_t(a.length);
      } else if (::fstat(a.fd, &st) == 0) {
        base = st.st_size;
      } else {
        return -1;
      }
      break;
    }
    default: return -1;
  }
  if (offset < 0 ? base + offset < 0 : base > INT64_MAX - offset) return -1;
  h->position = base + offset;
  return h->position;
}

HFILE _lclose(HFILE file) {
  using namespace dosfs::detail;
  Handle* h = handle_of(file);
  if (h == nullptr) return HFILE_ERROR;
  // While file read-ahead runs, a file opened through OpenFile stays open for its reopen, and
  // anything else is let go by a worker; otherwise it is closed here.
  if (readahead::files_active()) {
    if (h->reopenable) {
      readahead::park(std::move(h->file));
    } else {
      readahead::dispose(std::move(h->file));
    }
  }
  *h = Handle{};
  return 0;
}
