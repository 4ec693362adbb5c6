// The file system's state as one object: the host's layers (host.h), the listing cache, the find
// searches' slots, the handle table and the listings kept across searches. The DOS calls are thin
// wrappers that reach it through fs(); reset() makes a new one. The read-ahead's workers and the
// kept folder descriptors belong to its layers: reset() ends the per-drive search first, and the
// old object's workers are joined and what they prepared let go before it is destroyed.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/files/dosfs.h"
#include "platform/files/dosfs_internal.h"
#include "platform/files/host.h"
#include "platform/files/keeper.h"
#include "platform/files/readahead.h"

namespace dosfs::detail {

// ---------------------------------------------------------------- the listing cache
// Listings stay until the next listing_cache_reset(), with one bound: when a listing is asked for,
// every cached listing that is neither one of its ancestors nor among the few used last is let
// go. The walk lists only the directory it visits and that directory's ancestors again (to resume
// a parent after a subdirectory, to open a file), so those always hit, and the cache never holds
// more than the depth of the tree plus a few. Directory parts of DOS paths resolved lately are
// kept beside it and emptied with it.
constexpr size_t kRecentKept = 8;
struct CacheItem {
  bool drive_root;
  ListingPtr listing;
};
struct Cache {
  std::list<CacheItem> items;  // most recently used first
  // by host path; a drive's root is listed without "." and "..", so it has a table of its own
  std::unordered_map<std::string, std::list<CacheItem>::iterator> index[2];
  std::unordered_map<std::string, DosDir> resolved;  // "C:\DOS\UTIL\" -> its listing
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

// What OF_REOPEN needs of an earlier OF_READ: the record's path does not hold a long one, so the
// whole path and the entry it named are kept here, for a few records.
struct Reopen {
  const OFSTRUCT* record = nullptr;
  std::string dos_path;
  FileRef file;
  uint64_t last_use = 0;
};
constexpr int kReopens = 8;

// An open handle: the file as the host's layers opened it, read from `position`.
struct Handle {
  std::unique_ptr<HostFile> file;
  int64_t position = 0;
  // Opened through OpenFile: the program may open it again (OF_REOPEN) after its close.
  bool reopenable = false;
};

struct HandleTable {
  Handle handles[kHandles];
  Reopen reopens[kReopens];
  uint64_t clock = 0;
};

// ---------------------------------------------------------------- the object
struct FileSystem {
  // The host's layers, bottom first (each is built on the one before it).
  PlainHost plain;
  RecordingHost recorded{plain};
  ReadAheadHost ahead{recorded};
  KeepingHost keeping{ahead, plain};
  FaultHost faults{keeping};
  Host& host() { return faults; }

  // Declared after the layers, so destroyed before them: open handles hold what the read-ahead
  // counts, and listings hold the plain layer's kept descriptors.
  Cache cache;
  FindSlots finds;
  HandleTable files;
  // Listings kept across searches (null when keeping is off), made at the first search.
  std::unique_ptr<Keeper> keeper;
  bool keeper_made = false;
  int keep_override = -1;  // set_keep_listings: 1 on, 0 off, -1 as the environment says

  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  ~FileSystem();  // ends the search first
  // The per-drive search ends: the workers are joined and what they prepared let go, then the
  // listing cache emptied and the folders' kept descriptors closed.
  void end_search();
};

// The file system in force.
FileSystem& fs();
// Lets go of the file system in force (its open handles closed, its searches and listings let
// go) and makes a new one. A per-drive search must have ended.
void new_file_system();

}  // namespace dosfs::detail
