// The store of listings kept across searches: a least-recently-used map from a folder (its
// identity, and whether it is listed as a drive's root) to what was kept for it, within a byte
// budget. It knows nothing of change notification: its owner drops what the watch reports and
// forgets the watch of what the store lets go. Not thread-safe: one owner, one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files/watch.h"

namespace dosfs::detail {

struct Listing;

// A listing as it is kept between searches, in one allocation: per entry its 20 bytes (its place
// and length in the host names, attribute, flags and 8.3 name in its fields), 12 more for each
// whose size or time is known, beside the host names themselves (each with its zero byte). "."
// and ".." are not kept (every folder but a drive's root has the same two), nor the host
// folder's path, which the keeper knows from the way it came. What a search uses beyond that
// (the 8.3 name table) is made again when the search takes the folder, and let go when it ends.
class KeptListing {
 public:
  // Null for a listing that was not read whole (never kept), or when memory ran out.
  static std::unique_ptr<KeptListing> from(const Listing& listing);
  // The listing again, entry for entry and byte for byte, as the folder `host_dir` found in
  // `parent` (null at a drive's root); it holds no descriptor. Null when memory ran out.
  std::shared_ptr<Listing> expand(std::shared_ptr<const Listing> parent, const std::string& host_dir) const;
  // Heap bytes it holds, this object included.
  size_t bytes() const;
  size_t entries() const { return count_ + (dots_ ? 2 : 0); }

 private:
  KeptListing() = default;
  std::unique_ptr<char[]> data_;
  uint32_t count_ = 0;
  uint32_t stats_ = 0;
  uint32_t names_size_ = 0;
  bool dots_ = false;  // "." and ".." come first
  bool pseudo_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

// 128 MB, or an eighth of what the host has left (`available` in bytes, -1 when unknown) when
// that is less.
size_t default_kept_budget(long long available);
// The same for this machine now.
size_t default_kept_budget();

template <class Value>
class KeptStore {
 public:
  explicit KeptStore(size_t budget) : budget_(budget) {}

  // What is kept for `key`, now the most recently used; null when nothing is.
  const Value* find(const FolderKey& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    items_.splice(items_.begin(), items_, it->second);
    return &it->second->value;
  }
  bool contains(const FolderKey& key) const { return index_.count(key) != 0; }

  // Keeps `value`, which holds about `bytes` of memory, for `key` (replacing what was kept for it)
  // and lets go of the least recently used until the budget holds again; their keys go to
  // *let_go. A value larger than the whole budget is not kept (false), and nothing else goes.
  bool keep(const FolderKey& key, Value value, size_t bytes, std::vector<FolderKey>* let_go) {
    if (bytes > budget_) {
      erase(key);
      return false;
    }
    erase(key);
    while (bytes_ + bytes > budget_ && !items_.empty()) {
      const Item& last = items_.back();
      if (let_go) let_go->push_back(last.key);
      bytes_ -= last.bytes;
      index_.erase(last.key);
      items_.pop_back();
    }
    items_.push_front(Item{key, std::move(value), bytes});
    try {
      index_.emplace(key, items_.begin());
    } catch (...) {
      items_.pop_front();  // not kept; what was let go stays gone
      throw;
    }
    bytes_ += bytes;
    return true;
  }

  bool erase(const FolderKey& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return false;
    bytes_ -= it->second->bytes;
    items_.erase(it->second);
    index_.erase(it);
    return true;
  }
  void clear() {
    items_.clear();
    index_.clear();
    bytes_ = 0;
  }

  size_t size() const { return items_.size(); }
  size_t bytes() const { return bytes_; }
  size_t budget() const { return budget_; }
  // The keys from the most recently used to the least (for tests).
  std::vector<FolderKey> keys() const {
    std::vector<FolderKey> out;
    for (const Item& i : items_) out.push_back(i.key);
    return out;
  }

 private:
  struct Item {
    FolderKey key;
    Value value;
    size_t bytes;
  };
  size_t budget_;
  size_t bytes_ = 0;
  std::list<Item> items_;  // most recently used first
  std::unordered_map<FolderKey, typename std::list<Item>::iterator, FolderKeyHash> index_;
};

}  // namespace dosfs::detail
