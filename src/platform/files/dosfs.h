// The DOS-style file system: drive letters over host directories, 8.3 names, find first / find
// next in both record forms, and read-only file calls. The names and numbers are those of the old
// DOS and KERNEL calls; everything of our own lives in namespace dosfs.
//
// Contract in short:
//  - Paths are DOS paths: a drive letter, ":\", components separated by "\", any case. They are
//    resolved component by component through the same listings (and so the same 8.3 aliases)
//    that find first lists; ".." never climbs above a drive's root.
//  - On the host every folder and file is opened relative to its parent folder's descriptor, one
//    component at a time: no link above an entry is followed, host paths of any length work, and
//    only regular files on disk file systems are ever read.
//  - Nothing is ever opened for writing, and no call writes to disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ---------------------------------------------------------------- DOS error numbers
// What DOSERROR and an OFSTRUCT's nErrCode report when a call fails (0: it did not).
constexpr uint16_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint16_t ERROR_PATH_NOT_FOUND = 3;
constexpr uint16_t ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr uint16_t ERROR_ACCESS_DENIED = 5;
constexpr uint16_t ERROR_NO_MORE_FILES = 18;

// ---------------------------------------------------------------- drives
constexpr unsigned DRIVE_REMOVABLE = 2;
constexpr unsigned DRIVE_FIXED = 3;
constexpr unsigned DRIVE_REMOTE = 4;
constexpr unsigned DRIVE_CDROM = 5;

// n = 0 for A:. 0 for a letter with no drive.
unsigned GetDriveType(int n);
// INT 21h function 19h: the current drive, 0 = A.
int dos_current_drive();

// ---------------------------------------------------------------- attributes
constexpr uint8_t FA_READONLY = 0x01;
constexpr uint8_t FA_HIDDEN = 0x02;
constexpr uint8_t FA_SYSTEM = 0x04;
constexpr uint8_t FA_DIRECTORY = 0x10;
constexpr uint8_t FA_ARCHIVE = 0x20;

// ---------------------------------------------------------------- find first / find next
// The DOS find record in the disk transfer area: bytes 0..20 are the listing engine's own (its
// position), byte 21 the attribute, 22..25 time and date, 26..29 the size (little endian, 0 when
// the listing does not know it), 30..42 the name as NAME.EXT, zero-terminated.
constexpr int DTA_ATTR = 21;
constexpr int DTA_TIME = 22;
constexpr int DTA_SIZE = 26;
constexpr int DTA_NAME = 30;

// INT 21h function 1Ah: the record that the next find first / find next fill (at least 43 bytes).
void dos_set_dta(uint8_t* dta);
// INT 21h function 4Eh: true (carry clear) when an entry was found and written to the DTA.
// The attribute mask works as DOS applied it: read-only and archive entries always; hidden,
// system and directory entries only when their bit is in the mask. A pattern DOS refuses finds
// nothing.
bool dos_find_first(const char* pattern, uint16_t attributes);
// INT 21h function 4Fh on the record of the current DTA: true when another entry was found.
bool dos_find_next();

// The run time's search record (43 bytes, packed) and its find calls, which report through
// DOSERROR: 0 when an entry was found, ERROR_NO_MORE_FILES at the end, ERROR_PATH_NOT_FOUND or
// ERROR_FILE_NOT_FOUND when find first finds nothing.
#pragma pack(push, 1)
struct TSEARCHREC {
  uint8_t FILL[21];
  uint8_t ATTR;
  int32_t TIME;
  int32_t SIZE;
  char NAME[13];
};
#pragma pack(pop)
static_assert(sizeof(TSEARCHREC) == 43, "the search record is 43 bytes");
extern int16_t DOSERROR;
void FINDFIRST(const char* pattern, uint16_t attributes, TSEARCHREC& record);
void FINDNEXT(TSEARCHREC& record);

// ---------------------------------------------------------------- files
using HFILE = int16_t;
constexpr HFILE HFILE_ERROR = -1;
constexpr uint16_t OF_READ = 0x0000;
constexpr uint16_t OF_REOPEN = 0x8000;

#pragma pack(push, 1)
struct OFSTRUCT {  // the open-file record, TOFSTRUCT
  uint8_t cBytes;
  uint8_t fFixedDisk;
  uint16_t nErrCode;
  uint8_t reserved[4];
  char szPathName[128];
};
#pragma pack(pop)

// Opens a regular file for reading (never blocks: a FIFO or device does not open). OF_REOPEN opens
// the file of an earlier OF_READ again, positioned at its start. -1 on failure.
HFILE OpenFile(const char* path, OFSTRUCT* record, uint16_t mode);
HFILE _lopen(const char* path, int mode);
// Bytes read: fewer than asked at the end of the file, 0 at the end, -1 on error.
int _lread(HFILE file, void* buffer, unsigned count);
// origin 0 from the start, 1 from the current position, 2 from the end; answers the new position
// or -1. Offsets are 64-bit, so files over 4 GiB read correctly.
int64_t _llseek(HFILE file, int64_t offset, int origin);
HFILE _lclose(HFILE file);  // 0, or -1 for a handle that is not open

// ---------------------------------------------------------------- our own
namespace dosfs {

struct Drive {
  char letter;        // 'A'..'Z'
  unsigned type;      // DRIVE_FIXED ...
  std::string root;   // absolute host directory
};

// Parses a CORVANE_DRIVES value ("C=/home/ann;D=/srv/data;E:removable=/media/usb"). On any
// malformed entry answers false with a message naming it, and `out` is left untouched.
bool parse_drive_spec(const std::string& spec, std::vector<Drive>* out, std::string* error);
// The default map from a mountinfo text ("/" is C:, other local disk file systems the next
// letters in mount order). `is_removable` answers for a device "major:minor" (from sysfs).
std::vector<Drive> drives_from_mountinfo(const std::string& mountinfo,
                                         const std::function<bool(const std::string&)>& is_removable);
// The map in force: CORVANE_DRIVES if set and well-formed (else reported once on stderr and the
// mounts used), otherwise /proc/self/mountinfo. Called once at start by the binaries.
void init_drive_map();
void set_drive_map(const std::vector<Drive>& drives);
const std::vector<Drive>& drive_map();
// The working directory that decides the current drive (default: the process's own).
void set_working_directory(const std::string& host_path);

// Resolves a DOS path to its host path; false when no such entry exists, or when it is a link to
// a file that may not be read because it leads out of its drive (then *leads_out, when given, is
// set true).
bool resolve_path(const std::string& dos_path, std::string* host_path, bool* leads_out = nullptr);

// Listings are kept for the length of one per-drive search: the walk calls this when it starts
// and when it ends, so every search sees what changed. In between, the directory being visited
// and all its ancestors are read from the disk once (a few other recent listings are kept too;
// older ones are let go, so the cache stays as small as the tree is deep). set_drive_map() and
// reset() empty it as well.
void listing_cache_reset();
// A per-drive search: the walk calls the first when it starts and the second when it ends (both
// empty the listing cache as well). In between, the folders' descriptors are kept with their
// listings; after the end nothing the search opened stays open.
void begin_drive_search();
void end_drive_search();
// During a per-drive search, a small pool of worker threads reads ahead the listings of the
// folders the walk will enter (in its order) and, once a text search hands over which files it
// reads (the entries a find with `mask` lists whose 8.3 name `eligible` accepts; the test must be
// safe to call from any thread), the starts of those files (CORVANE_READAHEAD_FILES=0: listings
// only). Nothing the program sees changes but the time it waits. CORVANE_READAHEAD=0 turns it
// off, CORVANE_READAHEAD=N asks for N workers (8 at most); the default count is
// read_ahead_workers() below. A text search without file read-ahead stops the workers (listings
// ahead would save it little). When no thread can be had, read-ahead is off.
void read_ahead_files(uint16_t mask, bool (*eligible)(const char* short_name));
// A search's per-file test, run by the workers over the start of each file they read ahead: a
// pure function of its context and the bytes (safe on any thread, no calls back); it fills the
// `outcome_size` bytes at `outcome` entirely. `whole`: the bytes are the whole file as it was read.
using ReadAheadTest = void (*)(const void* context, const uint8_t* data, size_t length, bool whole,
                               void* outcome);
// During a per-drive search with file read-ahead: for every file read_ahead_files(mask, eligible)
// reads ahead, a worker runs `test` right after reading it and keeps the outcome with the file.
// Only the first call in a per-drive search counts. `context` must stay valid and unchanged (but
// for atomics in it) until end_drive_search, which returns only once no worker runs the test.
void read_ahead_tests(uint16_t mask, bool (*eligible)(const char* short_name), ReadAheadTest test,
                      const void* context, size_t outcome_size);
// For a handle OpenFile(..., OF_READ) has just answered: the outcome kept with the file when the
// open was served from a file read ahead that still stands for the same file (device, inode,
// size, times, links) and its test ran; else null (also while faults are armed). Never waits for
// a worker. Valid until the handle is closed.
const void* prepared_outcome(HFILE file);
// Tests: the number of read-ahead workers from the next search on (0: off; -1: as
// CORVANE_READAHEAD and the cores say) and whether file contents are read ahead (0 or 1; -1: as
// CORVANE_READAHEAD_FILES says), and a wait until the workers have prepared all they may.
void set_read_ahead(int threads, int files);
void read_ahead_wait_idle();

// Listings kept across searches: a per-drive search keeps the listings it read, and a later one
// is answered from them while change notification shows the folder unchanged (see keeper.h).
// CORVANE_KEEP_LISTINGS=0 turns it off. Tests: on (1), off (0: what is kept stays, unused, until
// it is on again) or as CORVANE_KEEP_LISTINGS says (-1), from the next search on; with a budget
// (bytes, watches; 0 for the default) what is kept is let go and kept again within it. Called
// between searches.
void set_keep_listings(int on, size_t bytes = 0, size_t watches = 0);
struct KeptCounts {
  size_t folders = 0;  // listings kept
  size_t bytes = 0;    // what they hold
  size_t watches = 0;  // inotify watches held
};
KeptCounts kept_counts();

// Fault injection for tests: the n-th (1-based, counted from the call) file open or file read
// fails (0 never), and every directory listing fails after a number of entries (-1 never).
struct Faults {
  int fail_listing_after_entries = -1;  // a listing read fails after this many entries (-1: never)
  bool listing_fails_for_memory = false;  // and it fails as when memory runs out
  int fail_open_number = 0;
  int fail_read_number = 0;
};
void set_faults(const Faults& faults);
int open_file_count();  // files open through _lopen / OpenFile right now

// Memory that ran out: set (and kept) when a listing or a file could not be had for lack of
// memory on the program's thread (the find calls then list nothing, the file calls do not open),
// until cleared. A search clears it when it starts and ends when it finds it set.
bool out_of_memory();
void clear_out_of_memory();

// Forgets the drive map, the working directory, the listing cache, open files and faults.
void reset();

// ---- the pure rules, and what tests look at
// What decides the number of read-ahead workers.
struct ReadAheadInputs {
  int test_override = -1;              // set_read_ahead's count (-1: none)
  std::string setting;                 // CORVANE_READAHEAD ("" when unset)
  bool address_space_limited = false;  // RLIMIT_AS is set
  int cores = 1;                       // the cores this process may run on
  double load = -1;                    // the one-minute load average (-1: unknown)
};
// The test override first (at most 8); then off under an address-space limit (the workers'
// stacks would come out of what the program may use); then CORVANE_READAHEAD (0 off, N workers,
// at most 8); by default min(cores - 1, 8, max(idle cores, 3)), where the idle cores are the cores
// less the load average rounded up, and off on fewer than four cores.
int read_ahead_workers(const ReadAheadInputs& inputs);
// The same, with the test for "the mount point is a directory" handed in (the two-argument form
// asks the host with stat).
std::vector<Drive> drives_from_mountinfo(const std::string& mountinfo,
                                         const std::function<bool(const std::string&)>& is_removable,
                                         const std::function<bool(const std::string&)>& is_directory);
// The 8.3 names of a directory's entries, given their host names in listing order: a valid 8.3
// name upper-cased unless an earlier entry took it, else an alias NAME~N.EXT.
std::vector<std::string> short_names(const std::vector<std::string>& host_names);
// Reads the name part of a pattern ("*.TXT", no directory) into its 11 blank-filled fields, with
// "?" for every position that matches anything. False for a pattern DOS refuses.
bool pattern_fields(const std::string& name_pattern, char fields[11]);
// True when the 8.3 name (NAME.EXT) matches the name part of a pattern.
bool wildcard_match(const std::string& name_pattern, const std::string& short_name);
// Directory reads from the disk since the start (the cache's hits are not counted).
uint64_t listing_reads();
// Find searches whose state the engine holds right now (bounded; a new search on the same record
// reuses its slot).
int find_searches_in_use();
// Test hook: called on the program's thread with the host path of each subfolder the program asks
// for and each file it opens (once an open), before any layer answers it (from what was kept or
// read ahead, or from the host), and of each folder a link's resolution looks at (an empty
// function: none). Lets a test change the tree between a listing, or a read-ahead, and an open.
void set_open_hook(std::function<void(const std::string& host_path)> hook);
// Test hook: called with every folder read ('L') and every file opened ('O') on the host, by
// whichever thread makes the call (the read-ahead's workers too), so it must be safe on any
// thread; set it only while no search runs. An empty function: none.
void set_host_recorder(std::function<void(char call, const std::string& host_path)> recorder);

}  // namespace dosfs
