// The keeping layer (see keeper.h).
#include "platform/files/keeper.h"
#include "platform/files/readahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace dosfs::detail {

namespace {

// A listing made again from the store has no time of its own watch.
constexpr uint32_t kNoWatchedTime = 0xFFFFFFFFu;  // never a DOS time and date

// "." and ".." are the only entries whose 8.3 name begins with a dot.
bool is_dots(const Entry& e) { return e.fields[0] == '.'; }

}  // namespace

std::unique_ptr<Keeper> Keeper::make(PlainHost& host, bool whatever_the_setting) {
  const char* env = std::getenv("CORVANE_KEEP_LISTINGS");
  if (!whatever_the_setting && env && std::strcmp(env, "0") == 0) return nullptr;
  try {
    auto k = std::make_unique<Keeper>(host, default_kept_budget(),
                                      watch_budget(inotify_watch_limit(), inotify_watches_in_use()));
    if (!k->watch_.usable()) return nullptr;
    return k;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

Keeper::Keeper(PlainHost& host, size_t bytes, size_t watches) : host_(host), watch_(watches), store_(bytes) {}

bool Keeper::begin_search() {
  std::lock_guard<std::mutex> hold(lock_);
  // Every listing a search obtains is read during it, after these drops.
  dropped_.clear();
  workers_look_ = store_.size() > 0;
  return workers_look_;
}

void Keeper::apply(const ChangeWatch::Drops& drops) {
  if (!drops.all && drops.keys.empty()) return;
  std::lock_guard<std::mutex> hold(lock_);
  ++generation_;
  const uint64_t now = clock_.fetch_add(1) + 1;
  if (drops.all) {
    store_.clear();
    dropped_.clear();
    all_dropped_ = now;
    return;
  }
  for (const FolderKey& key : drops.keys) {
    // The folder in both its forms: a drive's root may be another drive's subfolder too.
    for (const bool root : {false, true}) {
      const FolderKey k{key.dev, key.ino, root};
      store_.erase(k);
      try {
        dropped_[k] = now;
      } catch (const std::bad_alloc&) {
        all_dropped_ = now;  // without the record, nothing read before now is kept
      }
    }
  }
}

bool Keeper::may_keep(const FolderKey& key, uint64_t stamp) const {
  if (stamp == 0 || stamp <= all_dropped_) return false;
  return !(dropped_.count(key) && dropped_.at(key) >= stamp);
}

bool Keeper::before_read(const Listing* parent, int fd, const struct stat& st, Listing& out) {
  if (out.pseudo) return true;
  const FolderKey key{st.st_dev, st.st_ino, parent == nullptr};
  if (t_worker_thread && workers_look_) {
    // A kept folder is the program's to answer from the store; a worker need not read it.
    std::lock_guard<std::mutex> hold(lock_);
    if (store_.contains(key)) return false;
  }
  FolderKey parent_key;
  if (parent) parent_key = FolderKey{parent->dev, parent->ino, parent->parent == nullptr};
  // Stamped once the watch is there: whatever changes from here on is reported.
  uint64_t stamp = 0;
  if (!watch_.watch(key, parent ? &parent_key : nullptr, fd, nullptr, &clock_, &stamp)) return true;
  struct stat now;
  if (::fstat(fd, &now) != 0) return true;
  out.watch_stamp = stamp;
  out.watched_time = dos_time_date(now.st_mtime);
  return true;
}

Keeper::Check Keeper::still_true(const Kept& kept, const Listing& l) const {
  int fd = -1;
  bool owned = false;
  Check result = Check::True;
  auto known = kept.checked.begin();
  for (uint32_t i = 0; i < l.entries.size() && result == Check::True; ++i) {
    const Entry& e = l.entries[i];
    const bool link = (e.flags & kEntryLink) != 0;
    while (known != kept.checked.end() && known->first < i) ++known;
    if (!link && (!(e.attr & FA_DIRECTORY) || is_dots(e))) continue;
    if (!link && known != kept.checked.end() && known->first == i) continue;
    if (fd < 0 && (fd = host_.open_folder(l, &owned)) < 0) return Check::Unreachable;
    Entry now = e;
    uint32_t size = 0, time_date = 0;
    classify_again(fd, l.names.data() + e.host_offset, link, &now, &size, &time_date);
    // (whether a size or time is known is the listing's own mark, not the host's)
    if (now.attr != e.attr || (now.flags & ~kEntryStat) != (e.flags & ~kEntryStat) || size != l.size(e) ||
        time_date != l.time_date(e))
      result = Check::Changed;
  }
  if (owned) ::close(fd);
  return result;
}

ListingPtr Keeper::find(const ListingPtr& parent, std::string_view name, uint32_t index,
                        const std::string& host_dir, int* opened) {
  *opened = -1;
  apply(watch_.drain());
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
  int fd = -1;
  struct stat st;
  if (!parent) {
    // A drive's root by its path again, links and all: what it names now is what is answered.
    fd = ::open(host_dir.c_str(), kFlags | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::open(host_dir.c_str(), kFlags);
    if (fd < 0) return nullptr;
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return nullptr;
    }
    *opened = fd;
  } else if (const ino_t ino = known_subfolder(*parent, index)) {
    // Named by an entry of a kept listing known true: that name still stands for that folder.
    st.st_dev = parent->dev;
    st.st_ino = ino;
    st.st_mode = S_IFDIR;
  } else {
    // A subfolder by its entry, never through a link; opened only when it must be.
    bool owned;
    const int parent_fd = host_.open_folder(*parent, &owned);
    if (parent_fd < 0) return nullptr;
    const std::string zname(name);
    const bool found = ::fstatat(parent_fd, zname.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (owned) ::close(parent_fd);
    if (!found || !S_ISDIR(st.st_mode)) return nullptr;
  }
  const FolderKey key{st.st_dev, st.st_ino, !parent};
  const Kept* kept;
  {
    std::lock_guard<std::mutex> hold(lock_);
    kept = store_.find(key);
  }
  // Only this thread changes the store: `kept` stays while it is used here.
  if (!kept) return nullptr;
  std::shared_ptr<Listing> l = kept->listing->expand(parent, host_dir);
  if (!l) return nullptr;
  l->watch_stamp = kept->stamp;
  l->watched_time = kNoWatchedTime;
  l->answered = true;
  if (fd >= 0) {
    host_.keep_folder(*l, fd);  // the root's, opened above
    *opened = -1;
  }
  const auto drop = [&] {
    std::lock_guard<std::mutex> hold(lock_);
    ++generation_;
    store_.erase(key);
  };
  switch (still_true(*kept, *l)) {
    case Check::True:
      return l;
    case Check::Changed:
      drop();
      return nullptr;
    case Check::Unreachable:
      return nullptr;
  }
  return nullptr;
}

const Keeper::Kept* Keeper::kept_for(const Listing& l) {
  if (l.watch_stamp == 0) return nullptr;
  if (last_.listing == &l && last_.stamp == l.watch_stamp && last_.generation == generation_) return last_.kept;
  const Kept* k = store_.find(FolderKey{l.dev, l.ino, l.parent == nullptr});
  if (k && k->stamp != l.watch_stamp) k = nullptr;  // kept from another read
  last_ = Last{&l, l.watch_stamp, generation_, k};
  return k;
}

ino_t Keeper::known_subfolder(const Listing& parent, uint32_t index) {
  if (!parent.answered) return 0;
  const Kept* p = kept_for(parent);
  if (!p) return 0;  // dropped since it answered
  const auto it = std::lower_bound(p->checked.begin(), p->checked.end(), index,
                                   [](const std::pair<uint32_t, ino_t>& c, uint32_t i) { return c.first < i; });
  return it != p->checked.end() && it->first == index ? it->second : 0;
}

void Keeper::obtained(const ListingPtr& parent, uint32_t index, const Listing& l) {
  if (!l.ok || l.pseudo || l.watch_stamp == 0) return;
  const FolderKey key{l.dev, l.ino, !parent};
  const bool keep = kept_for(l) == nullptr;
  // The parent's entry for this folder, when the parent is kept from the read it was found in.
  const Kept* p = nullptr;
  std::vector<std::pair<uint32_t, ino_t>>::iterator at;
  if (parent && index < parent->entries.size() && l.dev == parent->dev && (p = kept_for(*parent))) {
    at = std::lower_bound(p->checked.begin(), p->checked.end(), index,
                          [](const std::pair<uint32_t, ino_t>& c, uint32_t i) { return c.first < i; });
    if (at != p->checked.end() && at->first == index) p = nullptr;  // known already
  }
  if (!keep && !p) return;
  // Kept only while watched (a folder moved or deleted is no longer).
  uint64_t since = 0;
  if (!watch_.watched(key, &since)) return;
  if (keep && may_keep(key, l.watch_stamp)) {
    if (auto listing = KeptListing::from(l)) {
      std::lock_guard<std::mutex> hold(lock_);
      ++generation_;
      try {
        Kept k;
        size_t folders = 0;
        for (const Entry& e : l.entries) folders += (e.attr & FA_DIRECTORY) && !is_dots(e) ? 1 : 0;
        k.checked.reserve(folders);
        const size_t bytes = listing->bytes() + sizeof(Kept) + 48 + folders * sizeof(k.checked[0]);
        k.listing = std::move(listing);
        k.stamp = l.watch_stamp;
        // What the budget lets go stays watched: its watch still guards its parent's entry for
        // it, and it may be kept again at its next read.
        store_.keep(key, std::move(k), bytes, nullptr);
      } catch (const std::bad_alloc&) {
        store_.erase(key);
      }
    }
  }
  if (!p || !(p = kept_for(*parent))) return;  // (the keeping above may have let the parent go)
  at = std::lower_bound(p->checked.begin(), p->checked.end(), index,
                        [](const std::pair<uint32_t, ino_t>& c, uint32_t i) { return c.first < i; });
  // The parent's entry for this folder holds the folder's time: true now if the folder's watch
  // began before the parent was read, or if the folder's time just after its watch began is the
  // entry's. From then on a change of that time comes with an event that drops the parent.
  const bool before = since != 0 && since < parent->watch_stamp;
  const bool same = l.watched_time != kNoWatchedTime && l.watched_time == parent->time_date(parent->entries[index]);
  if (!before && !same) return;
  // Within the room counted when it was kept (one a subfolder entry): never a reallocation.
  if (p->checked.size() < p->checked.capacity()) p->checked.insert(at, {index, l.ino});
}

size_t Keeper::kept_folders() const {
  std::lock_guard<std::mutex> hold(lock_);
  return store_.size();
}
size_t Keeper::kept_bytes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return store_.bytes();
}

// ---------------------------------------------------------------- the layer
namespace {
constexpr int kMissesToReadAhead = 40;  // of the last 64
}  // namespace

KeepingHost::KeepingHost(ReadAheadHost& below, PlainHost& plain)
    : HostLayer(static_cast<Host&>(below)), ahead_(below), plain_(plain) {}

void KeepingHost::begin_search(Keeper* keeper) {
  keeper_ = keeper;
  misses_ = 0;
  // With something kept the read-ahead waits until most folders of late had to be read.
  waiting_ = keeper && keeper->begin_search();
  // every folder read in this search is watched before it is read
  plain_.set_watcher(keeper);
  if (waiting_) {
    ahead_.place_listings();
  } else {
    ahead_.begin();
  }
}

void KeepingHost::end_search() {
  keeper_ = nullptr;
  waiting_ = false;
  plain_.set_watcher(nullptr);
}

void KeepingHost::read_files(uint16_t mask, bool (*eligible)(const char*)) {
  if (waiting_) {
    // A text search reads its files (and runs their tests) whether its listings were kept or
    // not: the workers start at its first files phase, and read the folders ahead of the walk
    // as when nothing is kept.
    waiting_ = false;
    keeper_->workers_read_kept();
    ahead_.begin();
  }
  ahead_.set_file_filter(mask, eligible);
}

ListingPtr KeepingHost::list(const FolderRef& folder, int opened, const std::atomic<bool>* cancel) {
  if (!keeper_) return below_.list(folder, opened, cancel);
  ListingPtr listing;
  // While the workers read a text search's files ahead, its listings are theirs first (the
  // workers find the files of the folders they read, ahead of the walk); what is kept answers
  // a name search, and any search without file read-ahead.
  if (!ahead_.files_active()) {
    if (auto kept = keeper_->find(folder.parent, folder.name, folder.index, folder.host_dir, &opened)) {
      // Its subfolders are not read ahead: most are kept too, and the rest are read when asked.
      ahead_.place(*std::const_pointer_cast<Listing>(kept), folder.parent, folder.index);
      listing = std::move(kept);
    }
  }
  if (waiting_) {
    misses_ = misses_ << 1 | (listing ? 0 : 1);
    if (!listing && __builtin_popcountll(misses_) >= kMissesToReadAhead) {
      // Most folders of late had to be read (the first search, a new or much changed part of the
      // tree): the read-ahead starts now. A few changed folders among kept ones are read without
      // it (its workers would cost more than they save).
      waiting_ = false;
      ahead_.begin();
    }
  }
  if (!listing) {
    listing = below_.list(folder, opened, cancel);
    if (!listing) return nullptr;
  }
  keeper_->obtained(folder.parent, folder.index, *listing);
  return listing;
}

}  // namespace dosfs::detail
