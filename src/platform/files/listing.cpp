// The listing engine: directories read once into sorted listings with their 8.3 names, the cache
// that keeps them for one per-drive search, DOS path resolution, and find first / find next in
// both record forms.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <dirent.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <list>

#include "base/ascii.h"
#include "platform/files/dosfs.h"
#include "platform/files/descriptors.h"
#include "platform/files/dosfs_internal.h"
#include "platform/files/file_system.h"
#include "platform/files/keeper.h"
#include "platform/files/links.h"
#include "platform/files/names.h"
#include "platform/files/readahead.h"

int16_t DOSERROR = 0;

namespace dosfs {
namespace detail {

uint32_t dos_time_date(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80 || tm.tm_year > 207) return 0;
  const uint32_t time = uint32_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  const uint32_t date = uint32_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  return time | date << 16;
}

namespace {

// ---------------------------------------------------------------- reading a directory
struct linux_dirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

std::atomic<uint64_t> g_listing_reads{0};


struct RawEntry {
  uint32_t offset;  // its name's place in the read's NameBlocks
  uint16_t length;
  unsigned char type;
};

// The attribute of one entry, asking the host only where the directory entry's type does not
// tell: a directory (is it the root of another mount?), a link, or an unknown type.
// The directory's own device, asked for only on kernels whose statx does not tell a mount's root.
struct DirDevice {
  int fd;
  bool known = false;
  dev_t dev = 0;
  dev_t get() {
    if (!known) {
      struct stat st;
      dev = ::fstat(fd, &st) == 0 ? st.st_dev : 0;
      known = true;
    }
    return dev;
  }
};

// The size and time go to *size and *time_date (0 when unknown).
void classify(int dir_fd, DirDevice& dir_dev, const char* name, unsigned char type, Entry* e, uint32_t* size,
              uint32_t* time_date) {
  *size = 0;
  *time_date = 0;
  e->flags = 0;
  const bool hidden = name[0] == '.';
  uint8_t attr = 0;
  struct statx sx;
  const auto look = [&](int flags) {
    return ::statx(dir_fd, name, flags | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_SIZE | STATX_MTIME,
                   &sx) == 0;
  };
  if (type == DT_DIR || type == DT_UNKNOWN) {
    if (!look(AT_SYMLINK_NOFOLLOW)) {
      attr = type == DT_DIR ? FA_DIRECTORY : FA_SYSTEM;
    } else if (S_ISDIR(sx.stx_mode)) {
      // The root of another mount: statx says so (bind mounts of this same file system too);
      // older kernels only show another device.
      const bool other_mount = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
                                   ? (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0
                                   : makedev(sx.stx_dev_major, sx.stx_dev_minor) != dir_dev.get();
      attr = FA_DIRECTORY | (other_mount ? FA_SYSTEM : 0);
      *time_date = dos_time_date(sx.stx_mtime.tv_sec);
    } else if (S_ISREG(sx.stx_mode)) {
      attr = FA_ARCHIVE;
      *size = sx.stx_size > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(sx.stx_size);
      *time_date = dos_time_date(sx.stx_mtime.tv_sec);
    } else if (S_ISLNK(sx.stx_mode)) {
      type = DT_LNK;
    } else {
      attr = FA_SYSTEM;
    }
  } else if (type == DT_REG) {
    attr = FA_ARCHIVE;
  } else if (type != DT_LNK) {
    attr = FA_SYSTEM;  // FIFO, socket, device
  }
  if (type == DT_LNK) {
    e->flags |= kEntryLink;
    const bool leads_somewhere = look(0);  // false: dangling, or a loop
    if (leads_somewhere && S_ISREG(sx.stx_mode)) {
      attr = FA_ARCHIVE;
      *size = sx.stx_size > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(sx.stx_size);
      *time_date = dos_time_date(sx.stx_mtime.tv_sec);
    } else if (leads_somewhere && S_ISDIR(sx.stx_mode)) {
      attr = FA_DIRECTORY | FA_READONLY;  // listed among directories, never entered
    } else {
      attr = FA_SYSTEM;  // dangling, a loop, or a link to a FIFO, socket or device
    }
  }
  if (hidden) attr |= FA_HIDDEN;
  e->attr = attr;
}

bool fill_listing(Listing& out, int fd, bool drive_root, const std::atomic<bool>* cancel);

}  // namespace

void classify_again(int dir_fd, const char* name, bool link, Entry* e, uint32_t* size, uint32_t* time_date) {
  DirDevice dir_dev{dir_fd};
  classify(dir_fd, dir_dev, name, link ? DT_LNK : DT_DIR, e, size, time_date);
}

// Reads a directory: a drive's root by its path (it may be a link), any other directory as the
// entry `name` of its parent's descriptor, never through a link. A listing that cannot be read is
// not `ok`; null only when memory ran out before there was one.
std::shared_ptr<Listing> PlainHost::read_listing(const ListingPtr& parent, std::string_view name,
                                                 const std::string& host_dir, const std::atomic<bool>* cancel,
                                                 int opened) {
  ++g_listing_reads;
  std::shared_ptr<Listing> listing;
  try {
    listing = std::make_shared<Listing>();
    listing->host_dir = host_dir;
    listing->parent = parent;
  } catch (const std::bad_alloc&) {
    note_out_of_memory();
    if (opened >= 0) ::close(opened);
    return listing ? listing : nullptr;
  }
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
  bool parent_lost = false;
  // A folder the keeping layer has opened already (to watch it before it is read) is read as it is.
  const int fd = opened >= 0 ? opened : open_or_give_back([&] {
    if (!parent) {
      const int root = ::open(host_dir.c_str(), kFlags | O_NOATIME);
      return root >= 0 || errno != EPERM ? root : ::open(host_dir.c_str(), kFlags);
    }
    bool owned;
    const int parent_fd = open_folder(*parent, &owned);
    if (parent_fd < 0) {
      parent_lost = true;
      errno = 0;  // open_folder has given back what it could already
      return -1;
    }
    const std::string zname(name);
    const int child = open_noatime(parent_fd, zname.c_str(), kFlags | O_NOFOLLOW);
    if (owned) ::close(parent_fd);
    return child;
  });
  if (parent_lost) return listing;
  if (fd < 0) {
    if (errno == ENOMEM) note_out_of_memory();
    return listing;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return listing;
  }
  listing->dev = st.st_dev;
  listing->ino = st.st_ino;
  listing->pseudo = on_pseudo_fs(fd, st.st_dev);
  if (watcher_ && !watcher_->before_read(parent.get(), fd, st, *listing)) {
    ::close(fd);
    return listing;
  }
  bool complete = false;
  try {
    complete = fill_listing(*listing, fd, !parent, cancel);
  } catch (const std::bad_alloc&) {
    note_out_of_memory();
    complete = false;
  }
  if (!complete) {
    ::close(fd);
    Listing& l = *listing;
    l.entries = {};
    l.stats = {};
    l.names = {};
    l.by_name = FieldsIndex();
    l.ok = false;
    return listing;
  }
  keep_folder(*listing, fd);  // (closed outside a search)
  return listing;
}

ListingPtr PlainHost::list(const FolderRef& folder, int opened, const std::atomic<bool>* cancel) {
  return read_listing(folder.parent, folder.name, folder.host_dir, cancel, opened);
}

std::shared_ptr<Listing> read_listing_from(const ListingPtr& parent, std::string_view name,
                                           const std::string& host_dir) {
  return fs().plain.read_listing(parent, name, host_dir);
}

size_t listing_bytes(const Listing& l) {
  return sizeof(Listing) + l.host_dir.capacity() + l.names.capacity() + l.entries.capacity() * sizeof(Entry) +
         l.stats.capacity() * sizeof(EntryStat) + l.by_name.bytes() + l.order.capacity() * sizeof(uint32_t);
}

namespace {

// The host names as a directory is read, in blocks that never move (a name never spans two): a
// name's place is its block's number in the high 14 bits and its offset in the low 18. A large
// folder's blocks are mapped from the host directly, so that letting go of them gives their
// memory back at once for the listing's own (the allocator keeps what it freed in its heap).
class NameBlocks {
 public:
  NameBlocks() = default;
  NameBlocks(const NameBlocks&) = delete;
  NameBlocks& operator=(const NameBlocks&) = delete;
  ~NameBlocks() {
    for (const Block& b : blocks_) {
      if (b.mapped) {
        ::munmap(b.data, b.capacity);
      } else {
        delete[] b.data;
      }
    }
  }
  uint32_t add(const char* name, size_t length) {
    const size_t need = length + 1;  // with its zero byte
    if (blocks_.empty() || used_ + need > blocks_.back().capacity) {
      if (blocks_.size() >= (size_t(1) << 14)) throw std::bad_alloc();  // 4 GB of names
      // 1, 4 and 16 KB from the heap, then 256 KB mapped.
      const size_t n = blocks_.size();
      const size_t capacity = n < 3 ? std::max(need, size_t(1024) << (2 * n)) : kMapped;
      if (n == blocks_.capacity()) blocks_.reserve(2 * n + 4);  // so that push_back cannot throw
      Block b{nullptr, capacity, n >= 3};
      if (b.mapped) {
        void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        b.data = static_cast<char*>(p);
      } else {
        b.data = new char[capacity];
      }
      blocks_.push_back(b);
      used_ = 0;
    }
    const uint32_t place = uint32_t(blocks_.size() - 1) << 18 | uint32_t(used_);
    std::memcpy(blocks_.back().data + used_, name, need);
    used_ += need;
    return place;
  }
  const char* at(uint32_t place) const { return blocks_[place >> 18].data + (place & 0x3FFFF); }

 private:
  static constexpr size_t kMapped = size_t(256) << 10;  // a name is shorter: d_reclen is 16 bits
  struct Block {
    char* data;
    size_t capacity;
    bool mapped;
  };
  std::vector<Block> blocks_;
  size_t used_ = 0;
};

bool fill_listing_in(Listing& out, int fd, bool drive_root, const std::atomic<bool>* cancel);

// The entries of the open directory `fd`, sorted and named. False when it could not be read whole.
// When memory runs out on the way, what the listing holds by then is given back before the
// failure goes on.
bool fill_listing(Listing& out, int fd, bool drive_root, const std::atomic<bool>* cancel) {
  try {
    return fill_listing_in(out, fd, drive_root, cancel);
  } catch (const std::bad_alloc&) {
    std::vector<Entry>().swap(out.entries);
    std::vector<EntryStat>().swap(out.stats);
    std::string().swap(out.names);
    out.by_name = FieldsIndex();
    throw;
  }
}

// Memory is held to little more than the listing's own: the names are read into blocks and copied
// once, in listing order, into a string of their exact size; the entries are made only when the
// names' first copy and the read's records are gone.
bool fill_listing_in(Listing& out, int fd, bool drive_root, const std::atomic<bool>* cancel) {
  Listing* listing = &out;
  DirDevice dir_dev{fd};
  std::vector<RawEntry> raw;
  std::vector<uint8_t> types;
  {
    NameBlocks blocks;
    size_t name_bytes = 0;
    static thread_local std::vector<char> buffer(256 * 1024);
    for (;;) {
      const long n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == ENOMEM) note_out_of_memory();
        return false;
      }
      if (cancel && cancel->load(std::memory_order_relaxed)) return false;
      for (long off = 0; off < n;) {
        const auto* d = reinterpret_cast<const linux_dirent64*>(buffer.data() + off);
        off += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        const size_t length = std::strlen(name);
        raw.push_back(RawEntry{blocks.add(name, length), uint16_t(length), d->d_type});
        name_bytes += length + 1;
      }
    }
    std::sort(raw.begin(), raw.end(), [&blocks](const RawEntry& a, const RawEntry& b) {
      return std::string_view(blocks.at(a.offset), a.length) < std::string_view(blocks.at(b.offset), b.length);
    });
    if (name_bytes + 5 > UINT32_MAX) throw std::bad_alloc();
    std::string& names = listing->names;
    names.reserve(name_bytes + 5);
    names.append(".\0..\0", 5);
    types.reserve(raw.size());
    for (const RawEntry& r : raw) {
      const char* name = blocks.at(r.offset);
      names.append(name, r.length + 1u);
      // The entry's type, and whether its host name is a valid 8.3 name (then it needs no alias
      // unless an earlier entry took it).
      types.push_back(uint8_t((r.type & 0x7F) | (is_valid_83(std::string_view(name, r.length)) ? 0x80 : 0)));
    }
  }
  const size_t count = raw.size();
  std::vector<RawEntry>().swap(raw);
  const size_t first = drive_root ? 0 : 2;
  auto& entries = listing->entries;
  entries.resize(count + first);
  listing->by_name.reset(count + first);
  const auto fields_of = [&entries](uint32_t i) { return entries[i].fields; };
  if (!drive_root) {
    // "." and ".." are no 8.3 names and collide with none.
    for (uint16_t length : {1, 2}) {
      Entry& e = entries[length - 1u];
      e.host_offset = length == 1 ? 0 : 2;
      e.host_length = length;
      e.attr = FA_DIRECTORY;
      e.flags = 0;
      name_fields(std::string_view("..", length), e.fields);
      listing->by_name.insert(e.fields, length - 1u, fields_of);
    }
  }
  // What the host is asked about (folders, links, unknown types) has its size or time known.
  size_t asked = 0, aliased = 0;
  const char* base = listing->names.data();
  for (size_t i = 0, offset = 5; i < count; ++i) {
    const size_t length = std::strlen(base + offset);
    asked += (types[i] & 0x7F) != DT_REG;
    aliased += !(types[i] & 0x80);
    Entry& e = entries[first + i];
    e.host_offset = uint32_t(offset);
    e.host_length = uint16_t(length);
    offset += length + 1;
  }
  listing->stats.reserve(asked);
  FamilyNumbers families;
  families.reserve(aliased);
  struct Taking {
    Listing* listing;
    uint32_t index;
  } taking{listing, 0};
  const TakeName take = [](void* context, std::string_view short_name) {
    const auto* t = static_cast<const Taking*>(context);
    uint8_t key[11];
    name_fields(short_name, key);
    auto& all = t->listing->entries;
    if (!t->listing->by_name.insert(key, t->index, [&all](uint32_t i) { return all[i].fields; })) return false;
    std::memcpy(all[t->index].fields, key, sizeof key);
    return true;
  };
  for (size_t i = 0; i < count; ++i) {
    const uint32_t index = uint32_t(first + i);
    Entry& e = entries[index];
    const char* name = base + e.host_offset;
    uint32_t size, time_date;
    classify(fd, dir_dev, name, types[i] & 0x7F, &e, &size, &time_date);
    if (size != 0 || time_date != 0) {
      e.flags |= kEntryStat;
      listing->stats.push_back(EntryStat{index, size, time_date});
    }
    char short_name[13];
    taking.index = index;
    if (!give_short_name(std::string_view(name, e.host_length), types[i] & 0x80, families, take, &taking, short_name))
      name_fields(short_name, e.fields);
  }
  listing->ok = true;
  return true;
}

// ---------------------------------------------------------------- the cache
Cache& cache() { return fs().cache; }

bool is_ancestor(const std::string& ancestor, const std::string& path) {
  if (ancestor.size() >= path.size()) return false;
  if (path.compare(0, ancestor.size(), ancestor) != 0) return false;
  return ancestor.back() == '/' || path[ancestor.size()] == '/';
}

void trim_cache(const std::string& wanted) {
  auto& c = cache();
  size_t position = 0;
  for (auto it = c.items.begin(); it != c.items.end();) {
    const std::string& dir = it->listing->host_dir;
    if (position++ < kRecentKept || is_ancestor(dir, wanted)) {
      ++it;
    } else {
      c.index[it->drive_root].erase(dir);
      ListingPtr gone = std::move(it->listing);
      it = c.items.erase(it);
      fs().ahead.dispose(std::move(gone));
    }
  }
}

}  // namespace

const Entry* Listing::find(std::string_view upper_name) const {
  uint8_t key[11];
  if (!lookup_fields(upper_name, key)) return nullptr;
  const int64_t index = by_name.find(key, [this](uint32_t i) { return entries[i].fields; });
  return index >= 0 ? &entries[size_t(index)] : nullptr;
}

const EntryStat& Listing::stat_of(const Entry& e) const {
  static constexpr EntryStat kNone{0, 0, 0};
  const uint32_t index = uint32_t(&e - entries.data());
  const auto it = std::lower_bound(stats.begin(), stats.end(), index,
                                   [](const EntryStat& s, uint32_t i) { return s.index < i; });
  return it != stats.end() && it->index == index ? *it : kNone;
}

void Listing::index_names() {
  by_name.reset(entries.size());
  const auto fields_of = [this](uint32_t i) { return entries[i].fields; };
  for (uint32_t i = 0; i < entries.size(); ++i) by_name.insert(entries[i].fields, i, fields_of);
}

std::string join_host(const std::string& dir, std::string_view name) {
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out += dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

namespace {
ListingPtr cached_listing(const ListingPtr& parent, std::string_view name, uint32_t entry_index,
                          const std::string& host_dir) {
  const bool drive_root = !parent;
  auto& c = cache();
  auto& index = c.index[drive_root];
  const auto found = index.find(host_dir);
  if (found != index.end()) {
    c.items.splice(c.items.begin(), c.items, found->second);
    return found->second->listing;
  }
  trim_cache(host_dir);
  ListingPtr listing = fs().host().list(FolderRef{parent, entry_index, name, host_dir}, -1, nullptr);
  if (!listing) return nullptr;
  c.items.push_front(CacheItem{drive_root, listing});
  try {
    index[host_dir] = c.items.begin();
  } catch (const std::bad_alloc&) {
    c.items.pop_front();  // not kept, but still answered
  }
  return listing;
}
}  // namespace

ListingPtr get_root_listing(const std::string& root) { return cached_listing(nullptr, {}, 0, root); }

ListingPtr get_listing(const ListingPtr& parent, const Entry& e) {
  const std::string_view name = parent->host_name(e);
  return cached_listing(parent, name, uint32_t(&e - parent->entries.data()), join_host(parent->host_dir, name));
}

void split_dos_path(const std::string& path, std::string* dir, std::string* last) {
  size_t cut = path.rfind('\\');
  if (cut == std::string::npos) cut = (path.size() >= 2 && path[1] == ':') ? 1 : std::string::npos;
  if (cut == std::string::npos) {
    dir->clear();
    *last = path;
  } else {
    *dir = path.substr(0, cut + 1);
    *last = path.substr(cut + 1);
  }
}

namespace {
// Directory parts resolved lately ("C:\DOS\UTIL\" -> its listing), so that the walk's many find
// firsts in one directory resolve it once. Emptied with the listing cache.
constexpr size_t kResolvedKept = 64;
std::unordered_map<std::string, DosDir>& resolved() { return fs().cache.resolved; }

bool resolve_dir_uncached(const std::string& dos_dir, DosDir* out);
}  // namespace

bool resolve_dir(const std::string& dos_dir, DosDir* out) try {
  // Only paths that name their drive are kept: the others depend on the working directory.
  const bool keep = dos_dir.size() >= 2 && dos_dir[1] == ':';
  if (keep) {
    const auto it = resolved().find(dos_dir);
    if (it != resolved().end()) {
      *out = it->second;
      return true;
    }
  }
  if (!resolve_dir_uncached(dos_dir, out)) return false;
  if (keep) {
    if (resolved().size() >= kResolvedKept) {
      // the last holds on folders passed go to the read-ahead's workers to let go, if they run
      for (auto& kept : resolved()) fs().ahead.dispose(std::move(kept.second.listing));
      resolved().clear();
    }
    try {
      resolved().emplace(dos_dir, *out);
    } catch (const std::bad_alloc&) {
    }
  }
  return true;
} catch (const std::bad_alloc&) {
  // Memory ran out on the way: the path is not found, as for a listing that could not be read.
  note_out_of_memory();
  return false;
}

namespace {
bool resolve_dir_uncached(const std::string& dos_dir, DosDir* out) {
  std::string rest = dos_dir;
  int drive;
  if (rest.size() >= 2 && rest[1] == ':') {
    char letter = rest[0];
    letter = base::ascii_upper(letter);
    if (letter < 'A' || letter > 'Z') return false;
    drive = letter - 'A';
    rest.erase(0, 2);
  } else {
    drive = current_drive();
  }
  const Drive* d = drive_at(drive);
  if (!d) return false;
  // There is no working directory per drive: a path without its leading backslash starts at the
  // drive's root too.
  if (!rest.empty() && rest[0] == '\\') rest.erase(0, 1);
  std::vector<ListingPtr> levels;
  levels.push_back(get_root_listing(d->root));
  if (!levels.back()) return false;
  size_t start = 0;
  while (start < rest.size()) {
    size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    std::string component = rest.substr(start, end - start);
    start = end + 1;
    if (component.empty()) return false;
    if (component == ".") continue;
    if (component == "..") {
      if (levels.size() > 1) levels.pop_back();  // never above the drive's root
      continue;
    }
    component = base::ascii_upper(component);
    const Listing& here = *levels.back();
    const Entry* e = here.find(component);
    // Only real directories are entered: not a link to one (0x11), not another mount (0x04).
    if (!e || !(e->attr & FA_DIRECTORY) || (e->attr & (FA_SYSTEM | FA_READONLY))) return false;
    ListingPtr sub = get_listing(levels.back(), *e);
    if (!sub) return false;
    levels.push_back(std::move(sub));
  }
  out->drive = drive;
  out->listing = levels.back();
  return true;
}
}  // namespace

namespace {
std::unique_ptr<FileSystem>& current_file_system() {
  static std::unique_ptr<FileSystem> current = std::make_unique<FileSystem>();
  return current;
}
}  // namespace

FileSystem& fs() { return *current_file_system(); }

void new_file_system() {
  // The new one is in force while the old one is let go.
  std::unique_ptr<FileSystem> old = std::make_unique<FileSystem>();
  current_file_system().swap(old);
}

void clear_listings() {
  auto& c = cache();
  c.items.clear();
  c.index[0].clear();
  c.index[1].clear();
  resolved().clear();
}

void FileSystem::end_search() {
  ahead.end();  // joins the workers, lets go of what they prepared and of parked files
  keeping.end_search();
  plain.end_search();
  cache.items.clear();
  cache.index[0].clear();
  cache.index[1].clear();
  cache.resolved.clear();
  plain.close_kept_folders();  // listings still held elsewhere open their folder again when asked
}

FileSystem::~FileSystem() { end_search(); }

// ---------------------------------------------------------------- find first / find next
namespace {

FindSlots& finds() { return fs().finds; }

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void release(FindSlot& slot) {
  slot.owner = nullptr;
  fs().ahead.dispose(std::move(slot.listing));
  slot.listing.reset();
}

// Writes the next entry from `index` on that the mask and pattern let through; false at the end,
// where the record that started the search lets its slot go.
bool next_match(uint8_t* record, int slot_number, uint32_t index) {
  FindSlot& slot = finds().slots[slot_number];
  const auto& entries = slot.listing->entries;
  // DOS lists hidden, system and directory entries only when the mask asks for them; read-only
  // and archive entries always.
  const uint8_t refused = uint8_t(~slot.mask & (FA_HIDDEN | FA_SYSTEM | FA_DIRECTORY));
  for (; index < entries.size(); ++index) {
    const Entry& e = entries[index];
    if ((e.attr & refused) != 0) continue;
    if (!fields_match(slot.pattern, e.fields)) continue;
    record[0] = kMarker;
    record[1] = uint8_t(slot_number);
    put32(record + 2, slot.generation);
    put32(record + 6, index + 1);
    std::memset(record + 10, 0, 11);
    record[DTA_ATTR] = e.attr;
    put32(record + DTA_TIME, slot.listing->time_date(e));
    put32(record + DTA_SIZE, slot.listing->size(e));
    name_from_fields(e.fields, reinterpret_cast<char*>(record + DTA_NAME));
    return true;
  }
  if (slot.owner == record) release(slot);
  std::memset(record, 0, 21);
  return false;
}

// 0 when found, else the DOS error: ERROR_FILE_NOT_FOUND nothing matches, ERROR_PATH_NOT_FOUND
// no such path, ERROR_NO_MORE_FILES no more entries.
int find_first_in(uint8_t* record, const char* pattern, uint16_t attributes);
int find_first(uint8_t* record, const char* pattern, uint16_t attributes) {
  try {
    return find_first_in(record, pattern, attributes);
  } catch (const std::bad_alloc&) {
    // Memory ran out on the way: the directory cannot be listed.
    note_out_of_memory();
    for (auto& slot : finds().slots)
      if (slot.owner == record) release(slot);
    std::memset(record, 0, 21);
    return ERROR_PATH_NOT_FOUND;
  }
}

int find_first_in(uint8_t* record, const char* pattern, uint16_t attributes) {
  auto& f = finds();
  // A new search on a record replaces its old one; else a free slot, else the one used longest
  // ago (a search abandoned without reaching its end).
  int chosen = -1;
  for (int i = 0; i < kSlots && chosen < 0; ++i)
    if (f.slots[i].owner == record) chosen = i;
  for (int i = 0; i < kSlots && chosen < 0; ++i)
    if (!f.slots[i].listing) chosen = i;
  if (chosen < 0) {
    chosen = 0;
    for (int i = 1; i < kSlots; ++i)
      if (f.slots[i].last_use < f.slots[chosen].last_use) chosen = i;
  }
  FindSlot& slot = f.slots[chosen];
  release(slot);
  std::memset(record, 0, 21);
  if (pattern == nullptr) return ERROR_PATH_NOT_FOUND;
  std::string dir, name;
  split_dos_path(pattern, &dir, &name);
  DosDir where;
  if (!resolve_dir(dir, &where) || !where.listing->ok) return ERROR_PATH_NOT_FOUND;
  if (!pattern_fields(name, slot.pattern)) return ERROR_FILE_NOT_FOUND;
  slot.owner = record;
  slot.generation = ++f.generation;
  slot.last_use = ++f.clock;
  slot.listing = where.listing;
  slot.mask = attributes;
  return next_match(record, chosen, 0) ? 0 : ERROR_FILE_NOT_FOUND;
}

int find_next(uint8_t* record) {
  auto& f = finds();
  if (record[0] != kMarker || record[1] >= kSlots) return ERROR_NO_MORE_FILES;
  const int number = record[1];
  FindSlot& slot = f.slots[number];
  if (!slot.listing || slot.generation != get32(record + 2)) return ERROR_NO_MORE_FILES;
  slot.last_use = ++f.clock;
  return next_match(record, number, get32(record + 6)) ? 0 : ERROR_NO_MORE_FILES;
}

}  // namespace


}  // namespace detail

void listing_cache_reset() { detail::clear_listings(); }

void begin_drive_search() {
  auto& f = detail::fs();
  f.end_search();
  f.plain.begin_search();
  if (!f.keeper_made && f.keep_override != 0) {
    f.keeper = detail::Keeper::make(f.plain, f.keep_override == 1);
    f.keeper_made = true;
  }
  // (the read-ahead begins here, or waits for what is kept to run out)
  f.keeping.begin_search(f.keep_override != 0 ? f.keeper.get() : nullptr);
}

void end_drive_search() { detail::fs().end_search(); }

void set_keep_listings(int on, size_t bytes, size_t watches) {
  auto& f = detail::fs();
  f.keep_override = on;
  if (bytes == 0 && watches == 0) return;
  f.keeper.reset();
  f.keeper = std::make_unique<detail::Keeper>(
      f.plain, bytes ? bytes : detail::default_kept_budget(),
      watches ? watches : detail::watch_budget(detail::inotify_watch_limit(), detail::inotify_watches_in_use()));
  f.keeper_made = true;
}

KeptCounts kept_counts() {
  KeptCounts c;
  if (const auto& k = detail::fs().keeper) {
    c.folders = k->kept_folders();
    c.bytes = k->kept_bytes();
    c.watches = k->watch().watches();
  }
  return c;
}

uint64_t listing_reads() { return detail::g_listing_reads.load(); }

void set_read_ahead(int threads, int files) { detail::set_read_ahead_threads(threads, files); }
void read_ahead_wait_idle() { detail::fs().ahead.wait_idle(); }

void read_ahead_files(uint16_t mask, bool (*eligible)(const char* short_name)) {
  detail::fs().keeping.read_files(mask, eligible);
}

int find_searches_in_use() {
  int n = 0;
  for (const auto& s : detail::finds().slots) n += s.listing ? 1 : 0;
  return n;
}

bool resolve_path(const std::string& dos_path, std::string* host_path, bool* leads_out) try {
  if (leads_out) *leads_out = false;
  std::string dir, last;
  detail::split_dos_path(dos_path, &dir, &last);
  detail::DosDir where;
  if (!detail::resolve_dir(dir, &where)) return false;
  if (last.empty() || last == ".") {
    *host_path = where.host();
    return true;
  }
  if (last == "..") return detail::resolve_dir(dir + "..", &where) && (*host_path = where.host(), true);
  last = base::ascii_upper(last);
  const detail::Entry* e = where.listing->find(last);
  if (!e) return false;
  // A link to a file is named only where it could be read: inside its drive.
  if (!detail::link_may_be_named(detail::fs().host(), *where.listing, *e)) {
    if (leads_out) *leads_out = true;
    return false;
  }
  *host_path = detail::join_host(where.host(), where.listing->host_name(*e));
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

void reset() {
  end_drive_search();
  detail::new_file_system();
  detail::reset_drives();
  DOSERROR = 0;
}

}  // namespace dosfs

void dos_set_dta(uint8_t* dta) { dosfs::detail::finds().dta = dta; }

bool dos_find_first(const char* pattern, uint16_t attributes) {
  uint8_t* dta = dosfs::detail::finds().dta;
  return dta != nullptr && dosfs::detail::find_first(dta, pattern, attributes) == 0;
}

bool dos_find_next() {
  uint8_t* dta = dosfs::detail::finds().dta;
  return dta != nullptr && dosfs::detail::find_next(dta) == 0;
}

void FINDFIRST(const char* pattern, uint16_t attributes, TSEARCHREC& record) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&record);
  dosfs::detail::finds().dta = bytes;
  DOSERROR = int16_t(dosfs::detail::find_first(bytes, pattern, attributes));
}

void FINDNEXT(TSEARCHREC& record) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&record);
  dosfs::detail::finds().dta = bytes;
  DOSERROR = int16_t(dosfs::detail::find_next(bytes));
}
