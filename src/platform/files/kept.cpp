// Listings as they are kept between searches, and the store's default budget.
#include "platform/files/kept.h"

#include <cstring>
#include <new>

#include "base/host_memory.h"
#include "platform/files/dosfs_internal.h"

namespace dosfs::detail {

size_t default_kept_budget(long long available) {
  constexpr size_t kDefault = size_t(128) << 20;
  if (available < 0) return kDefault;
  const size_t share = size_t(available / 8);
  return share < kDefault ? share : kDefault;
}

size_t default_kept_budget() { return default_kept_budget(base::host_available_memory()); }

namespace {
// One entry as kept: what the search's entry holds but its 8.3 name and match fields.
struct PackedEntry {
  uint32_t host_offset;
  uint16_t host_length;
  uint8_t attr;
  uint8_t flags;
  uint32_t size;
  uint32_t time_date;
};
static_assert(sizeof(PackedEntry) == 16, "a kept entry is 16 bytes and its 8.3 name 12");
constexpr size_t kShortName = 12;
}  // namespace

std::unique_ptr<KeptListing> KeptListing::from(const Listing& l) try {
  if (!l.ok || l.entries.size() > UINT32_MAX / 32 || l.names.size() > UINT32_MAX) return nullptr;
  const bool dots = !l.entries.empty() && std::strcmp(l.entries[0].name, ".") == 0;
  const size_t first = dots ? 2 : 0;
  const size_t n = l.entries.size() - first;
  std::unique_ptr<KeptListing> kept(new KeptListing);
  kept->data_.reset(new char[n * (sizeof(PackedEntry) + kShortName) + l.names.size()]);
  kept->count_ = uint32_t(n);
  kept->names_size_ = uint32_t(l.names.size());
  kept->dots_ = dots;
  kept->pseudo_ = l.pseudo;
  kept->dev_ = l.dev;
  kept->ino_ = l.ino;
  char* at = kept->data_.get();
  for (size_t i = first; i < l.entries.size(); ++i) {
    const Entry& e = l.entries[i];
    const PackedEntry p{e.host_offset, e.host_length, e.attr, e.flags, e.size, e.time_date};
    std::memcpy(at, &p, sizeof p);
    at += sizeof p;
  }
  for (size_t i = first; i < l.entries.size(); ++i) {
    std::memcpy(at, l.entries[i].name, kShortName);  // NAME.EXT fills at most 12, the rest is zero
    at += kShortName;
  }
  std::memcpy(at, l.names.data(), l.names.size());
  return kept;
} catch (const std::bad_alloc&) {
  return nullptr;
}

std::shared_ptr<Listing> KeptListing::expand(std::shared_ptr<const Listing> parent, const std::string& host_dir) const try {
  auto l = std::make_shared<Listing>();
  const char* packed = data_.get();
  const char* short_names = packed + size_t(count_) * sizeof(PackedEntry);
  const char* names = short_names + size_t(count_) * kShortName;
  l->host_dir = host_dir;
  l->ok = true;
  l->pseudo = pseudo_;
  l->dev = dev_;
  l->ino = ino_;
  l->parent = std::move(parent);
  l->names.assign(names, names_size_);
  const uint32_t first = dots_ ? 2 : 0;
  l->entries.resize(size_t(count_) + first);
  l->by_name.reserve(size_t(count_) + first);
  bool inserted;
  if (dots_) {
    // As a folder's read gives them: "." and ".." at the start of the host names.
    for (uint16_t length : {1, 2}) {
      Entry& e = l->entries[length - 1u];
      e.host_offset = length == 1 ? 0 : 2;
      e.host_length = length;
      e.attr = FA_DIRECTORY;
      std::memcpy(e.name, "..", length);
      name_fields(e.name, e.fields);
      l->by_name.insert(e.name, length - 1u, &inserted);
    }
  }
  for (uint32_t i = 0; i < count_; ++i) {
    PackedEntry p;
    std::memcpy(&p, packed + size_t(i) * sizeof p, sizeof p);
    Entry& e = l->entries[first + i];
    e.host_offset = p.host_offset;
    e.host_length = p.host_length;
    e.attr = p.attr;
    e.flags = p.flags;
    e.size = p.size;
    e.time_date = p.time_date;
    std::memcpy(e.name, short_names + size_t(i) * kShortName, kShortName);
    e.name[kShortName] = 0;
    name_fields(e.name, e.fields);
    l->by_name.insert(e.name, first + i, &inserted);
  }
  return l;
} catch (const std::bad_alloc&) {
  return nullptr;
}

size_t KeptListing::bytes() const {
  return sizeof(KeptListing) + size_t(count_) * (sizeof(PackedEntry) + kShortName) + names_size_;
}

}  // namespace dosfs::detail
