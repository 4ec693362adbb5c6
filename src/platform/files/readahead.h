// The read-ahead layer: while the program's thread walks a drive and reads its files in its own
// order, a few worker threads prepare what it will ask for next: the listings of the folders the
// walk will enter (pre-order), and the starts of the files a text search will read, each with the
// search's per-file test run over it. What they prepare is handed over only when it is still what
// the layer below would answer; anything else is thrown away and the call falls through to it.
// The workers call only the layers below this one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/files/dosfs.h"
#include "platform/files/host.h"

namespace dosfs::detail {

struct Engine;  // the workers, their jobs and the protocol between them and the program (readahead.cpp)

class ReadAheadHost final : public HostLayer {
 public:
  explicit ReadAheadHost(Host& below);
  ~ReadAheadHost() override;  // end()s first

  // A per-drive search's read-ahead begins or ends; at the end every worker has stopped and
  // everything held is let go before this returns.
  void begin();
  void end();
  // True while workers run for the search; files_active() also when they read file contents ahead
  // (and files are kept open across the program's close and reopen).
  bool active() const;
  bool files_active() const;
  // Until begin() or end(): the listings the program gets are placed in the walk's order, as if
  // workers ran, for a read-ahead that may begin later in the search (the keeping layer's).
  void place_listings() { placing_ = true; }
  // A listing answered by a layer above (kept across searches) placed in the walk's order when
  // the read-ahead runs or may begin; its subfolders are not read ahead.
  void place(Listing& listing, const ListingPtr& parent, uint32_t index);

  // The prepared listing of the folder while its name still stands for it, else the layer below's.
  ListingPtr list(const FolderRef& folder, int opened, const std::atomic<bool>* cancel) override;
  // While file read-ahead runs: what was prepared for the file, or kept from the program's close
  // of it (`again`), while it still stands for the file the name names; else the layer below's.
  std::unique_ptr<HostFile> open(const FileRef& file, bool again, uint16_t* error) override;
  // From what was read ahead where that holds the whole chunk, else from the layer below.
  int read(HostFile& file, void* buffer, unsigned count, uint64_t at) override;
  int64_t size(const HostFile& file) override;
  // While file read-ahead runs a file the program may open again is kept open (a few are kept;
  // the search's end lets go of all), and any other is let go by a worker.
  void close(std::unique_ptr<HostFile> file, bool again) override;

  // The files a text search reads (the entries a find with `mask` lists whose 8.3 name
  // `eligible` accepts). Without file read-ahead the workers stop: a text search spends its time
  // in its files, and listings ahead would save it little.
  void set_file_filter(uint16_t mask, bool (*eligible)(const char* short_name));
  // The test the workers run over each of those files as they read it (see dosfs::read_ahead_tests);
  // the first one handed in a per-drive search stays until its end.
  void set_file_test(uint16_t mask, bool (*eligible)(const char* short_name), ReadAheadTest test,
                     const void* context, size_t outcome_size);
  // A listing the program lets go of: if it was the last hold on it, a worker closes its folder.
  void dispose(ListingPtr listing);
  // Tests: a wait until the workers have nothing left to do.
  void wait_idle();

 private:
  std::unique_ptr<HostFile> prepared_file(const FileRef& file, bool again, bool* fresh);
  void dispose(std::unique_ptr<HostFile> file);
  void park(std::unique_ptr<HostFile> file);

  std::unique_ptr<Engine> engine_;
  // The program's thread only:
  bool placing_ = false;
  // the files it closed during the search, kept open for its reopen of the same file: by the
  // (device, inode) they were opened as, the few used last.
  struct Parked {
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t last_use = 0;
    std::unique_ptr<HostFile> file;
  };
  Parked parked_[8];
  uint64_t park_clock_ = 0;
};

// Tests: the number of workers from the next search on (-1: CORVANE_READAHEAD and the cores
// decide) and whether file contents are read ahead (-1: CORVANE_READAHEAD_FILES decides). Settings
// of the process, as the environment is.
void set_read_ahead_threads(int threads, int files);

}  // namespace dosfs::detail
