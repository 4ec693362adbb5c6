// The keeping layer: listings outlive the per-drive search that read them, and a later search's
// find first of the same folder is answered from what was kept while nothing says the folder
// changed. It sits under the search's listing cache (listing.cpp): on a miss there the cache asks
// the keeper first, and hands it every listing it read (or took from the read-ahead) to keep.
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
#include "platform/files/kept.h"
#include "platform/files/watch.h"

namespace dosfs::detail {

class Keeper {
 public:
  // Null when CORVANE_KEEP_LISTINGS is 0 (unless `whatever_the_setting`) or change notification
  // cannot be had.
  static std::unique_ptr<Keeper> make(bool whatever_the_setting = false);
  // `bytes` for the listings, `watches` at most (tests give small ones).
  Keeper(size_t bytes, size_t watches);

  // A per-drive search begins (the program's thread); true when something is kept.
  bool begin_search();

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

  // Any thread, before a folder open as `fd` is read (see keeping_before_read).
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

// The keeper of the per-drive search running now (null when none, or keeping is off); set by the
// program's thread only while no worker runs.
Keeper* active_keeper();
void set_active_keeper(Keeper* keeper);

}  // namespace dosfs::detail
