// The file system's state as one object: the listing cache, the find searches' slots, the handle
// table and the faults armed for tests. The DOS calls are thin wrappers that reach it through
// fs(); reset() makes a new one. The read-ahead (readahead.h) and the kept folder descriptors
// (host.cpp) belong to the per-drive search, which reset() ends first: its workers are joined and
// what they prepared is let go before the old object is destroyed.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/files/dosfs.h"
#include "platform/files/dosfs_internal.h"
#include "platform/files/keeper.h"
#include "platform/files/readahead.h"

namespace dosfs::detail {

// ---------------------------------------------------------------- faults (tests)
struct FaultState {
  Faults faults;
  int opens = 0;
  int reads = 0;
};

// ---------------------------------------------------------------- the listing cache
// Listings stay until the next listing_cache_reset(), with one bound: when a listing is asked for,
// every cached listing that is neither one of its ancestors nor among the few used last is let
// go. The walk lists only the directory it visits and that directory's ancestors again (to resume
// a parent after a subdirectory, to open a file), so those always hit, and the cache never holds
// more than the depth of the tree plus a few. Directory parts of DOS paths resolved lately are
// kept beside it and emptied with it.
constexpr size_t kRecentKept = 8;
constexpr int kMissesToReadAhead = 40;  // of the last 64
struct CacheItem {
  bool drive_root;
  ListingPtr listing;
};
struct Cache {
  std::list<CacheItem> items;  // most recently used first
  // by host path; a drive's root is listed without "." and "..", so it has a table of its own
  std::unordered_map<std::string, std::list<CacheItem>::iterator> index[2];
  std::unordered_map<std::string, DosDir> resolved;  // "C:\DOS\UTIL\" -> its listing
  // With listings kept across searches the read-ahead begins once most of the last 64 folders
  // asked for had to be read (with the text search's file filter, when it gave one by then).
  bool read_ahead_deferred = false;
  uint64_t kept_misses = 0;  // one bit a folder asked for, the latest lowest: 1 read, 0 kept
  bool file_filter_set = false;
  uint16_t file_mask = 0;
  bool (*file_eligible)(const char*) = nullptr;
};

// ---------------------------------------------------------------- find first / find next
// The engine's side of a search (the listing, the pattern and the mask); the record holds a slot
// number, its generation and the position, so a copy of a record goes on from where it was, as
// on DOS. A new search on a record reuses that record's slot; past kSlots searches at once, the
// one used longest ago is given up and its record finds no more.
constexpr int kSlots = 64;
constexpr uint8_t kMarker = 0xC5;
struct FindSlot {
  const uint8_t* owner = nullptr;
  uint32_t generation = 0;
  uint64_t last_use = 0;
  ListingPtr listing;
  char pattern[11];
  uint16_t mask = 0;
};
struct FindSlots {
  FindSlot slots[kSlots];
  uint32_t generation = 0;
  uint64_t clock = 0;
  uint8_t* dta = nullptr;
};

// ---------------------------------------------------------------- the handle table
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
};
constexpr int kReopens = 8;

// An open handle: its descriptor belongs to `file`, together with what was read ahead of it
// (nothing when the file was opened the plain way), and reads go through `position`, from what
// was read ahead where that holds the whole chunk asked for.
struct Handle {
  std::unique_ptr<FileAhead> file;
  int64_t position = 0;
  // Opened through OpenFile while file read-ahead ran (so `file->st` names it): kept across its
  // close for OF_REOPEN.
  bool reopenable = false;
  // The search's test's outcome kept with the prepared file it was opened from, while that still
  // stands for the file (null otherwise); it belongs to `file`.
  const void* outcome = nullptr;
};

struct HandleTable {
  Handle handles[kHandles];
  Reopen reopens[kReopens];
  uint64_t clock = 0;
};

// ---------------------------------------------------------------- the object
struct FileSystem {
  FaultState faults;
  Cache cache;
  FindSlots finds;
  HandleTable files;
  // Listings kept across searches (null when keeping is off), made at the first search.
  std::unique_ptr<Keeper> keeper;
  bool keeper_made = false;
  int keep_override = -1;  // set_keep_listings: 1 on, 0 off, -1 as the environment says
};

// The file system in force.
FileSystem& fs();
// Lets go of the file system in force (its open handles closed, its searches and listings let
// go) and makes a new one. A per-drive search must have ended.
void new_file_system();

}  // namespace dosfs::detail
