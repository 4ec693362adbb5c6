// The host under the DOS calls: one small interface (open a folder, list it, look at a file's name,
// open, read, size, close), and the layers that make the file system out of it. Each layer is a
// decorator of the one below; the file system object (file_system.h) stacks them, top first:
//
//   faults      the tests' faults and open hook: they strike the program's own calls, whatever
//               the layers below answer them from (faults.cpp)
//   keeping     listings kept across searches, answered while nothing says they changed; starts
//               the read-ahead once most folders had to be read (keeper.cpp)
//   read-ahead  the worker pool: hands over what it prepared while that still stands for the
//               same folder or file, and falls through to the layer below otherwise (readahead.cpp)
//   recording   the tests' record of every call that reaches the host, from every thread
//               (faults.cpp)
//   plain       the host calls themselves (host.cpp)
//
// The program's thread calls the top. The read-ahead's workers call only the layers below it (so
// what they prepare is never a fault, a kept listing or a read-ahead of its own), and those layers
// are safe on any thread.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/files/dosfs_internal.h"

namespace dosfs::detail {

// A folder as the program asks for it: a drive's root (`parent` null, `host_dir` its host path),
// or the subfolder entry `index` of `parent`, whose host name is `name`.
struct FolderRef {
  const ListingPtr& parent;
  uint32_t index;
  std::string_view name;
  const std::string& host_dir;
};

// A regular file's entry in its folder's listing.
struct FileRef {
  ListingPtr listing;
  uint32_t index = 0;
  const Entry& entry() const { return listing->entries[index]; }
};

// An open file as a layer hands it up: its descriptor (-1 for a file read whole: then every read
// comes from `data`), what the name stood for when it was opened, and what was read ahead of it.
struct HostFile {
  int fd = -1;
  struct stat st = {};   // as it was when opened (and read ahead)
  char* data = nullptr;  // malloc'd; the file's start as read ahead
  size_t length = 0;
  bool whole = false;    // the whole file (as it was) is in `data`
  // What the search's per-file test gave over `data` (malloc'd, the test's outcome size), written
  // by the worker before it published the file; null when no test ran. It is let go with the
  // file, on the thread that made it where it can be (a worker), never at a close.
  void* outcome = nullptr;
  // `outcome` was made for this very open: the file is what the workers prepared, just taken,
  // and no fault is armed.
  bool outcome_stands = false;
  // The read-ahead's count of descriptors it keeps open, which `fd` counts against (null: none).
  std::atomic<int>* share = nullptr;
  HostFile() = default;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  ~HostFile();
};

class Host {
 public:
  Host() = default;
  // A layer is built on the one below it, never copied from it.
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  virtual ~Host() = default;
  // A descriptor of the listing's folder: its own, or one opened again from the drive's root one
  // component at a time (never through a link) and checked to be the same folder. *owned says
  // whether the caller must close it. -1 when the folder cannot be reached any more.
  virtual int open_folder(const Listing& listing, bool* owned) = 0;
  // The listing of a folder, read once (a drive's root by its path, which may be a link; any other
  // folder as the entry of its parent's descriptor, never through a link). `opened`, when not -1,
  // is the folder already open, and the call owns it; `cancel`, when set, stops a long read early.
  // A folder that could not be read lists nothing (`ok` false); null only when memory ran out.
  virtual ListingPtr list(const FolderRef& folder, int opened, const std::atomic<bool>* cancel) = 0;
  // What the name of a file's entry stands for now (a link entry followed); false when it cannot
  // be looked up.
  virtual bool stat(const FileRef& file, struct stat* now) = 0;
  // The file's entry opened for reading (a regular file on a disk file system only, never
  // blocking); null with the DOS error in *error (2 not found, 4 no room, 5 access denied).
  // `again`: the program opens the file it closed before (a chunk of a text search).
  virtual std::unique_ptr<HostFile> open(const FileRef& file, bool again, uint16_t* error) = 0;
  // Up to `count` bytes from `at`: fewer only at the end of the file; -1 on an error.
  virtual int read(HostFile& file, void* buffer, unsigned count, uint64_t at) = 0;
  // Its size now; -1 when it cannot be told.
  virtual int64_t size(const HostFile& file) = 0;
  // The program has finished with the file (`again`: it may open it again soon).
  virtual void close(std::unique_ptr<HostFile> file, bool again) = 0;
  // Other threads (the read-ahead's workers) call the layers below from now on, or no longer.
  virtual void shared(bool shared) = 0;
};

// A layer that hands every call it does not change to the one below.
class HostLayer : public Host {
 public:
  explicit HostLayer(Host& below) : below_(below) {}
  HostLayer(const HostLayer&) = delete;
  HostLayer& operator=(const HostLayer&) = delete;
  int open_folder(const Listing& listing, bool* owned) override { return below_.open_folder(listing, owned); }
  ListingPtr list(const FolderRef& folder, int opened, const std::atomic<bool>* cancel) override {
    return below_.list(folder, opened, cancel);
  }
  bool stat(const FileRef& file, struct stat* now) override { return below_.stat(file, now); }
  std::unique_ptr<HostFile> open(const FileRef& file, bool again, uint16_t* error) override {
    return below_.open(file, again, error);
  }
  int read(HostFile& file, void* buffer, unsigned count, uint64_t at) override {
    return below_.read(file, buffer, count, at);
  }
  int64_t size(const HostFile& file) override { return below_.size(file); }
  void close(std::unique_ptr<HostFile> file, bool again) override { below_.close(std::move(file), again); }
  void shared(bool shared) override { below_.shared(shared); }

 protected:
  Host& below_;
};

class Keeper;

// The host calls themselves. During a per-drive search the folders' descriptors are kept with
// their listings (within the search's share of the descriptors), so that what the walk opens in
// a folder is opened from its descriptor; the search's end closes them all.
class PlainHost final : public Host {
 public:
  PlainHost() = default;
  ~PlainHost() override { close_kept_folders(); }

  int open_folder(const Listing& listing, bool* owned) override;
  ListingPtr list(const FolderRef& folder, int opened, const std::atomic<bool>* cancel) override;
  bool stat(const FileRef& file, struct stat* now) override;
  std::unique_ptr<HostFile> open(const FileRef& file, bool again, uint16_t* error) override;
  int read(HostFile& file, void* buffer, unsigned count, uint64_t at) override;
  int64_t size(const HostFile& file) override;
  void close(std::unique_ptr<HostFile> file, bool again) override;
  void shared(bool shared) override { shared_ = shared; }

  // The listing read (see Host::list), without the folder's entry in its parent.
  std::shared_ptr<Listing> read_listing(const ListingPtr& parent, std::string_view name, const std::string& host_dir,
                                        const std::atomic<bool>* cancel = nullptr, int opened = -1);

  // A per-drive search begins or ends (the program's thread, while no worker runs).
  void begin_search() { active_.store(true, std::memory_order_release); }
  void end_search() { active_.store(false, std::memory_order_release); }
  bool in_search() const { return active_.load(std::memory_order_acquire); }
  // The folders' kept descriptors closed (at the search's end, and when the program's own open
  // finds no descriptor free); listings still held open their folder again when asked. Only once
  // no worker runs: one may be using any of them.
  void close_kept_folders();
  // Keeps `fd` as the listing's descriptor while the search runs; false (the descriptor left to
  // the caller) past the search's share, or outside a search. keep_folder closes what it cannot
  // keep.
  bool try_keep_folder(const Listing& listing, int fd);
  void keep_folder(const Listing& listing, int fd);
  // A listing let go of its kept descriptor (~Listing, on whichever thread let go of it last).
  void forget_folder(const Listing* listing);
  // The keeping layer's part in every folder's read (see Keeper::before_read); set while no
  // worker runs.
  void set_watcher(Keeper* keeper) { watcher_ = keeper; }

 private:
  int open_folder_once(const Listing& listing, bool* owned);
  int open_entry_once(const Listing& listing, const Entry& e, struct stat* st, uint16_t* error);

  std::mutex mutex_;
  std::atomic<bool> active_{false};
  std::unordered_set<const Listing*> kept_;  // listings whose fd is open, under `mutex_`
  bool shared_ = false;                      // the program's thread only
  Keeper* watcher_ = nullptr;
};

// ---------------------------------------------------------------- the tests' layers
// The open hook (dosfs::set_open_hook) with a host folder and a name in it (empty: the folder
// itself): on the program's thread only, never on a worker.
void call_open_hook(const std::string& dir, std::string_view name);

// Every call that reaches the host, recorded (dosfs::set_host_recorder): the folders read ('L')
// and the files opened ('O'), on whichever thread makes them.
class RecordingHost final : public HostLayer {
 public:
  using HostLayer::HostLayer;
  ListingPtr list(const FolderRef& folder, int opened, const std::atomic<bool>* cancel) override;
  std::unique_ptr<HostFile> open(const FileRef& file, bool again, uint16_t* error) override;
};

// The faults a test arms (dosfs::set_faults) and the open hook: the n-th open or read of the
// program's fails, and a listing with more entries than the limit fails, whatever the layers
// below answered the call from. Under any armed fault the search's per-file outcomes are not
// handed up: the program reads each file itself, call for call, where the faults strike.
class FaultHost final : public HostLayer {
 public:
  using HostLayer::HostLayer;
  void arm(const Faults& faults);
  bool armed() const;
  ListingPtr list(const FolderRef& folder, int opened, const std::atomic<bool>* cancel) override;
  std::unique_ptr<HostFile> open(const FileRef& file, bool again, uint16_t* error) override;
  int read(HostFile& file, void* buffer, unsigned count, uint64_t at) override;

 private:
  Faults faults_;
  int opens_ = 0;
  int reads_ = 0;
};

}  // namespace dosfs::detail
