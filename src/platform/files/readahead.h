// The read-ahead engine: while the program's thread walks a drive and reads its files in its own
// order, a few worker threads prepare what it will ask for next: the listings of the folders the
// walk will enter (pre-order), and the starts of the files a text search will read. What they
// prepare is handed over only when it is still what a plain call would meet; anything else is
// thrown away and the plain call runs.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/dosfs_internal.h"

namespace dosfs::detail {

// The start of a file read ahead, with the descriptor it was read through (-1 for a file read
// whole: then every read comes from `data`).
struct FileAhead {
  int fd = -1;
  struct stat st = {};   // as it was when read
  char* data = nullptr;  // malloc'd
  size_t length = 0;
  bool whole = false;    // the whole file (as it was) is in `data`
  // What the search's per-file test gave over `data` (malloc'd, the test's outcome size), written
  // by the worker before it published the file; null when no test ran.
  void* outcome = nullptr;
  bool counted = false;  // `fd` counts against read-ahead's share of the descriptors
  ~FileAhead();
};

namespace readahead {

// A per-drive search begins or ends; at the end every worker has stopped and everything held
// is let go before this returns.
void begin();
void end();
// True while workers run for the search; files_active() also when they read file contents ahead
// (and the file calls keep descriptors across the program's close and reopen).
bool active();
bool files_active();
// The listing of the subfolder `index` of `parent` the program asks for: the one prepared, or
// null (then the program reads it itself). `order` is its place in the walk's pre-order.
ListingPtr take_listing(const ListingPtr& parent, uint32_t index, const std::vector<uint32_t>& order);
// A listing has become the program's: its subfolders (and eligible files) are prepared next.
void listing_available(const ListingPtr& listing);
// The file `index` of `listing` read ahead, or null.
FileAhead* take_file(const ListingPtr& listing, uint32_t index);
// Tests: the number of workers (-1: CORVANE_READAHEAD and the cores decide) and whether file
// contents are read ahead (-1: CORVANE_READAHEAD_FILES decides), and a wait until the workers have
// nothing left to do.
void set_threads(int threads, int files);
void wait_idle();
// A file the program has finished with: closed and freed by a worker.
void dispose(std::unique_ptr<FileAhead> file);
// A listing the program lets go of: if it was the last hold on it, a worker closes its folder
// (else the listing's last holder does, or the search's end: see Listing::fd).
void dispose(ListingPtr listing);
// A file the program closed, kept open (with what was read ahead) by the (device, inode) in its
// `st` for the program's reopen of the same file while file read-ahead runs, and let go otherwise
// (a few are kept; the search's end lets go of all). unpark() hands one back, or null; the
// caller checks the name still stands for that (device, inode) before it asks.
void park(std::unique_ptr<FileAhead> file);
std::unique_ptr<FileAhead> unpark(dev_t dev, ino_t ino);
// The files a text search reads.
void set_file_filter(uint16_t mask, bool (*eligible)(const char* short_name));
// The test the workers run over each of those files as they read it (see dosfs::read_ahead_tests);
// the first one handed in a per-drive search stays until its end.
void set_file_test(uint16_t mask, bool (*eligible)(const char* short_name), ReadAheadTest test,
                   const void* context, size_t outcome_size);

}  // namespace readahead
}  // namespace dosfs::detail
