// The keeping layer: listings outlive the per-drive search that read them, and a later search's
// find first of the same folder is answered from what was kept while nothing says the folder
// changed. It sits under the search's listing cache (listing.cpp) and over the read-ahead (see
// host.h): on a miss of the cache the keeper is asked first, and every listing the layers below
// answer (read, or taken from the read-ahead) is handed to it to keep.
//
// What keeps a kept listing true:
//  - a folder is kept only when its watch (watch.h) was added before it was read, and no event
//    drained since its read began dropped it; the watch is drained before every answer;
//  - a subfolder's entry holds the subfolder's own time, which changes with no event on the
//    parent: it is trusted only where the subfolder's watch began before the parent's read, or
//    where the subfolder's time just after its watch was what the parent's entry holds; any other
//    subfolder entry, and every link entry (its attribute and size are its target's), is looked at
//    again when the listing is used, and a difference reads the folder again;
//  - a drive's root is opened again at each search and found by its (device, inode), so a drive
//    folder renamed or replaced (or a link in its host path retargeted) is read afresh.
// Kept listings hold no descriptor between searches: a folder answered from the store is opened
// (to be checked and for what the search opens in it) and closed when the search ends. File
// contents are never kept. CORVANE_KEEP_LISTINGS=0 makes no keeper: every search reads the drive.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files/dosfs_internal.h"
#include "platform/files/host.h"
#include "platform/files/kept.h"
#include "platform/files/watch.h"

namespace dosfs::detail {

class Keeper {
 public:
  // Null when CORVANE_KEEP_LISTINGS is 0 (unless `whatever_the_setting`) or change notification
  // cannot be had.
  // `host` is the plain layer, which it opens folders through.
  static std::unique_ptr<Keeper> make(PlainHost& host, bool whatever_the_setting = false);
  // `bytes` for the listings, `watches` at most (tests give small ones).
  Keeper(PlainHost& host, size_t bytes, size_t watches);

  // A per-drive search begins (the program's thread); true when something is kept.
  bool begin_search();
  // From here on in this search the read-ahead's workers read every folder, kept or not (the
  // program's thread, before the workers start): a text search's workers find its files ahead of
  // the walk only in folders they read themselves.
  void workers_read_kept() { workers_look_ = false; }

  // On a miss of the search's cache (the program's thread): the folder `name` (the entry `index`)
  // of `parent` (a
  // drive's root `host_dir` when parent is null), answered from what is kept when that is still
  // true (its folder opened when first needed, and held until the search ends). Otherwise null,
  // and *opened is the folder when it was opened here (else -1), for the read that follows.
  ListingPtr find(const ListingPtr& parent, std::string_view name, uint32_t index, const std::string& host_dir,
                  int* opened);

  // A listing has become the program's (the program's thread), found as the entry `index` of
  // `parent` (null at a drive's root): it is kept when it may be, and the parent's entry for it
  // is marked true where its watch shows it is.
  void obtained(const ListingPtr& parent, uint32_t index, const Listing& listing);

  // The keeper's part in every folder's read, on any thread, once the folder is open as `fd`
  // (`st` its fstat) and before anything is read: it watches the folder (stamping `out`). False
  // when a read-ahead worker need not read it at all (it is kept: the program answers it from
  // there).
  bool before_read(const Listing* parent, int fd, const struct stat& st, Listing& out);

  ChangeWatch& watch() { return watch_; }
  size_t kept_folders() const;
  size_t kept_bytes() const;

 private:
  struct Kept {
    std::unique_ptr<KeptListing> listing;
    uint64_t stamp = 0;  // the listing's watch_stamp
    // Subfolder entries known true, in the order of their index, with the subfolder's inode (on
    // this folder's device): true while this listing is kept (the subfolder's watch goes only with
    // an event that drops this listing too), and while it is kept its name names that inode.
    mutable std::vector<std::pair<uint32_t, ino_t>> checked;
  };
  void apply(const ChangeWatch::Drops& drops);
  // What the store keeps from the read that made `listing` (null when nothing, or another read's),
  // looked up once for the last listing asked about while the store does not change.
  const Kept* kept_for(const Listing& listing);
  // The inode of the subfolder entry `index` of a listing answered from the store, while that is
  // still kept and the entry known true; else 0.
  ino_t known_subfolder(const Listing& parent, uint32_t index);
  // No drop since the read stamped `stamp` began (the folder must be watched as well).
  bool may_keep(const FolderKey& key, uint64_t stamp) const;
  // The entries that no event in the folder reports, looked at again.
  enum class Check { True, Changed, Unreachable };
  Check still_true(const Kept& kept, const Listing& listing) const;

  PlainHost& host_;
  ChangeWatch watch_;
  // Over the store: workers look into it, the program's thread changes it (its own looks need no
  // lock). Workers look only in a search that began with something kept (set before they start).
  mutable std::mutex lock_;
  bool workers_look_ = false;
  KeptStore<Kept> store_;
  std::atomic<uint64_t> clock_{0};
  // Drops seen during this search, by the clock: a listing read before one is not kept.
  uint64_t all_dropped_ = 0;
  std::unordered_map<FolderKey, uint64_t, FolderKeyHash> dropped_;
  uint64_t generation_ = 0;  // counts changes of the store
  struct Last {
    const Listing* listing = nullptr;
    uint64_t stamp = 0, generation = 0;
    const Kept* kept = nullptr;
  } last_;
};

class ReadAheadHost;

// The keeping layer over the read-ahead: the listings of a per-drive search come from its keeper
// where they are kept, else from the layers below, and what those answer is handed to the keeper.
// A search that begins with something kept has the read-ahead wait until most of the last 64
// folders asked for had to be read (a search answered from what is kept has nothing to read
// ahead), or until a text search's first files phase: its workers find its files ahead of the
// walk only in folders they read themselves.
class KeepingHost final : public HostLayer {
 public:
  KeepingHost(ReadAheadHost& below, PlainHost& plain);
  // A per-drive search begins with `keeper` (null: nothing is kept) or ends (the program's thread,
  // while no worker runs). The read-ahead begins here unless it waits.
  void begin_search(Keeper* keeper);
  void end_search();
  // A text search's files phase: the read-ahead begins now if it waited, and reads its files.
  void read_files(uint16_t mask, bool (*eligible)(const char* short_name));
  ListingPtr list(const FolderRef& folder, int opened, const std::atomic<bool>* cancel) override;

 private:
  ReadAheadHost& ahead_;
  PlainHost& plain_;
  Keeper* keeper_ = nullptr;
  bool waiting_ = false;  // the read-ahead waits to begin
  uint64_t misses_ = 0;   // one bit a folder asked for, the latest lowest: 1 read, 0 kept
};

}  // namespace dosfs::detail
