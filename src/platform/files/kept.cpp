// Listings as they are kept between searches, and the store's default budget.
#include "platform/files/kept.h"

#include <cstring>
#include <new>

#include "base/host_memory.h"
#include "platform/files/dosfs_internal.h"

namespace dosfs::detail {

// Packs a listing into one block of bytes to outlast a search, and rebuilds an equal listing from
// it when a later search wants the folder. Packing and rebuilding share one layout, entries then
// stats then names, so a change to either must be made in both. Running out of memory on either
// path gives null rather than an exception. The budget is computed here too: 800 MB available
// gives 100 MB, and 1 GB or more gives the full 128 MB.
size_t default_kept_budget(long long available) {
  constexpr size_t kDefault = size_t(128) << 20;
  if (available < 0) return kDefault;
  const size_t share = size_t(available / 8);
  return share < kDefault ? share : kDefault;
}

size_t default_kept_budget() { return default_kept_budget(base::host_available_memory()); }

namespace {
// memcpy of n bytes, none when n is 0 (an empty vector's data() may be null).
void copy_bytes(void* to, const void* from, size_t n) {
  if (n != 0) std::memcpy(to, from, n);
}
}  // namespace

std::unique_ptr<KeptListing> KeptListing::from(const Listing& l) try {
  // The entry count and name length are stored in 32 bits below, so a listing too big for that is
  // refused.
  if (!l.ok || l.entries.size() > UINT32_MAX / 32 || l.names.size() > UINT32_MAX) return nullptr;
  // Only "." and ".." have an 8.3 name starting with a dot, so the first entry tells whether the
  // pair is there to skip.
  const bool dots = !l.entries.empty() && l.entries[0].fields[0] == '.';
  const size_t first = dots ? 2 : 0;
  const size_t n = l.entries.size() - first;
  std::unique_ptr<KeptListing> kept(new KeptListing);
  // With 20-byte entries and 12-byte stats, 10 entries, 4 stats and 100 name bytes take 200 + 48 +
  // 100 = 348 bytes.
  kept->data_.reset(new char[n * sizeof(Entry) + l.stats.size() * sizeof(EntryStat) + l.names.size()]);
  kept->count_ = uint32_t(n);
  kept->stats_ = uint32_t(l.stats.size());
  kept->names_size_ = uint32_t(l.names.size());
  kept->dots_ = dots;
  kept->pseudo_ = l.pseudo;
  kept->dev_ = l.dev;
  kept->ino_ = l.ino;
  char* at = kept->data_.get();
  copy_bytes(at, l.entries.data() + first, n * sizeof(Entry));
  at += n * sizeof(Entry);
  copy_bytes(at, l.stats.data(), l.stats.size() * sizeof(EntryStat));
  at += l.stats.size() * sizeof(EntryStat);
  // The names go in whole, those of the skipped dots included, so every entry's host_offset stays
  // valid.
  copy_bytes(at, l.names.data(), l.names.size());
  return kept;
} catch (const std::bad_alloc&) {
  return nullptr;
}

std::shared_ptr<Listing> KeptListing::expand(std::shared_ptr<const Listing> parent, const std::string& host_dir) const try {
  auto l = std::make_shared<Listing>();
  const char* packed = data_.get();
  const char* stats = packed + size_t(count_) * sizeof(Entry);
  const char* names = stats + size_t(stats_) * sizeof(EntryStat);
  l->host_dir = host_dir;
  l->ok = true;
  l->pseudo = pseudo_;
  l->dev = dev_;
  l->ino = ino_;
  l->parent = std::move(parent);
  l->names.assign(names, names_size_);
  const uint32_t first = dots_ ? 2 : 0;
  l->entries.resize(size_t(count_) + first);
  if (dots_) {
    // As a folder's read gives them: "." and ".." at the start of the host names.
    for (uint16_t length : {1, 2}) {
      Entry& e = l->entries[length - 1u];
      // "." and its zero byte fill offsets 0 and 1, so ".." starts at 2.
      e.host_offset = length == 1 ? 0 : 2;
      e.host_length = length;
      e.attr = FA_DIRECTORY;
      e.flags = 0;
      name_fields(std::string_view("..", length), e.fields);
    }
  }
  copy_bytes(l->entries.data() + first, packed, size_t(count_) * sizeof(Entry));
  l->stats.resize(stats_);
  copy_bytes(l->stats.data(), stats, size_t(stats_) * sizeof(EntryStat));
  // Needs the entries and names already in place.
  l->index_names();
  return l;
} catch (const std::bad_alloc&) {
  return nullptr;
}

size_t KeptListing::bytes() const {
  return sizeof(KeptListing) + size_t(count_) * sizeof(Entry) + size_t(stats_) * sizeof(EntryStat) + names_size_;
}

}  // namespace dosfs::detail
