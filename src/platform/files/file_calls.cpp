// The KERNEL file calls: read-only opens of regular files through DOS paths, on a small table of
// handles.
#include <climits>
#include <cstring>

#include "base/ascii.h"
#include "platform/files/dosfs.h"
#include "platform/files/dosfs_internal.h"
#include "platform/files/file_system.h"
#include "platform/files/host.h"

namespace dosfs::detail {
namespace {

// DOS paths are opened for reading here, and the open files are read, positioned and closed
// through small integer handles. An open resolves the path to an entry of a directory listing,
// takes a free slot of the handle table and asks the file system's host layers for the file; later
// calls find the slot again through handle_of. OpenFile also fills the caller's record and
// remembers the resolved entry, so that a later OF_REOPEN with the same record can skip the path
// lookup. Running out of memory during an open is noted and answered as a failed open.
HandleTable& files() { return fs().files; }

// A slot is in use exactly when it holds a file, so a closed handle is refused just like a number
// outside the table.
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
  // Only entries marked as plain files may be opened; a folder or a system entry is there but
  // denied, which differs from not found.
  if (!(e->attr & FA_ARCHIVE) || (e->attr & (FA_DIRECTORY | FA_SYSTEM))) return ERROR_ACCESS_DENIED;
  file->listing = where.listing;
  // The position is kept rather than the pointer; together with the shared listing it names the
  // entry for as long as the FileRef is held.
  file->index = uint32_t(e - where.listing->entries.data());
  return 0;
}

// Opens a file's entry for reading through the host's layers (see host.h): answers a handle or -1,
// with the DOS error in *error.
HFILE open_host(const FileRef& file, uint16_t* error, bool reopenable, bool reopen) {
  // The slot is looked for first, so a full table fails without touching the host.
  auto& f = files();
  int slot = -1;
  for (int i = 0; i < kHandles && slot < 0; ++i)
    if (!f.handles[i].file) slot = i;
  if (slot < 0) {
    *error = ERROR_TOO_MANY_OPEN_FILES;
    return HFILE_ERROR;
  }
  std::unique_ptr<HostFile> opened = fs().host().open(file, reopen, error);
  if (!opened) {
    // The folder was already resolved, so if the host no longer finds the way there, the program
    // is told that the file is missing.
    if (*error == ERROR_PATH_NOT_FOUND) *error = ERROR_FILE_NOT_FOUND;
    return HFILE_ERROR;
  }
  f.handles[slot] = Handle{std::move(opened), 0, reopenable};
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
// Does the work of OpenFile, which has checked `record` and catches bad_alloc. Whatever the
// outcome, the size, disk flag and error code are filled in, but the path in the record is
// replaced only after a successful open.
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
    // The record's address alone is not enough, since the program may have reused or changed it:
    // the text must agree as well. It must be the whole kept path, or fill the field, in which
    // case it is the cut start of a longer one.
    for (auto& r : f.reopens)
      if (r.record == record && r.dos_path.compare(0, held, dos_path) == 0 &&
          (held == r.dos_path.size() || held == sizeof record->szPathName - 1))
        kept = &r;
    if (kept) {
      kept->last_use = ++f.clock;
      dos_path = kept->dos_path;
      // The entry found at the first open is used again, with no new search of the folder.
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
    // A slot already held by this record is taken over, so that a record has one kept path at
    // most; otherwise the least recently used slot gives way.
    Reopen* slot = &f.reopens[0];
    for (auto& r : f.reopens) {
      if (r.record == record) {
        slot = &r;
        break;
      }
      if (r.last_use < slot->last_use) slot = &r;
    }
    // The file is open by now, so running out of memory must be handled here: OpenFile's own
    // handler does not know the handle and would leave its slot taken. The path is copied before
    // the other members because that copy can throw.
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
  // OF_REOPEN is refused here too, as it is not a share-mode bit and there is no record to reopen
  // from.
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
  // The count read is returned as an int, with -1 for failure, so a larger request is cut to what
  // an int can hold.
  if (count > unsigned(INT_MAX)) count = unsigned(INT_MAX);
  const int n = fs().host().read(*h->file, buffer, count, uint64_t(h->position));
  // A failed read or one at the end of the file leaves the position where it was.
  if (n > 0) h->position += n;
  return n;
}

// An outcome is given only while the position is 0 and the layers have let it stand; otherwise the
// answer is null. An armed FaultHost withdraws it, so that the reads are really made.
const void* dosfs::prepared_outcome(HFILE file) {
  const detail::Handle* h = detail::handle_of(file);
  return h && h->position == 0 && h->file->outcome_stands ? h->file->outcome : nullptr;
}

void dosfs::read_ahead_tests(uint16_t mask, bool (*eligible)(const char*), ReadAheadTest test, const void* context,
                             size_t outcome_size) {
  detail::fs().ahead.set_file_test(mask, eligible, test, context, outcome_size);
}

int64_t _llseek(HFILE file, int64_t offset, int origin) {
  using namespace dosfs::detail;
  Handle* h = handle_of(file);
  if (h == nullptr) return -1;
  int64_t base = 0;
  switch (origin) {
    case 0: break;
    case 1: base = h->position; break;
    case 2:
      base = fs().host().size(*h->file);
      if (base < 0) return -1;
      break;
    default: return -1;
  }
  // The position is never negative, so adding a negative offset cannot overflow, and the other
  // direction is checked by subtraction. From position 10, an offset of -4 with origin 1 gives 6,
  // while -11 fails and leaves 10. A position past the end is accepted.
  if (offset < 0 ? base + offset < 0 : base > INT64_MAX - offset) return -1;
  h->position = base + offset;
  return h->position;
}

HFILE _lclose(HFILE file) {
  using namespace dosfs::detail;
  Handle* h = handle_of(file);
  if (h == nullptr) return HFILE_ERROR;
  // The file itself passes to the host layers, along with whether OpenFile opened it and may be
  // asked to reopen it; the slot is then emptied for the next open.
  fs().host().close(std::move(h->file), h->reopenable);
  *h = Handle{};
  return 0;
}
