// The file system's inside, shared by its source files: listings and their cache, DOS path
// resolution, and the reset hooks of each part. Nothing outside platform/files includes this.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/dosfs.h"
#include "platform/files/names.h"

namespace dosfs::detail {

// An entry's 8.3 name as text, NAME.EXT zero-terminated.
struct ShortName {
  char text[13];
  const char* c_str() const { return text; }
};

// One entry of a listing, with its 8.3 name already given, in 20 bytes. Its size and time are
// known for few entries (folders, links, entries of an unknown type: those the host was asked
// about), so they stand beside the entries (Listing::stats) rather than in them.
struct Entry {
  uint32_t host_offset;  // the host name, as the directory holds it, in the listing's `names`
  uint16_t host_length;
  uint8_t attr;
  uint8_t flags;         // kEntryLink ...
  uint8_t fields[11];    // the 8.3 name blank-filled into its 8 + 3 fields (NAME.EXT is made from them)
  ShortName name() const {
    ShortName n;
    name_from_fields(fields, n.text);
    return n;
  }
};
static_assert(sizeof(Entry) == 20, "an entry is 20 bytes");

constexpr uint8_t kEntryLink = 0x01;  // a symbolic link (its attribute is that of its target)
constexpr uint8_t kEntryStat = 0x02;  // its size or time is known: it has a record in Listing::stats

// The size and time of an entry that has them.
struct EntryStat {
  uint32_t index;      // the entry's position in `entries`
  uint32_t size;
  uint32_t time_date;  // DOS time in the low word, date in the high word
};

struct Listing;
using ListingPtr = std::shared_ptr<const Listing>;
class PlainHost;

// One directory as find first sees it: "." and ".." first (except at a drive's root), then the
// entries in byte order of their host names. A directory that could not be read is `ok` = false
// and lists nothing.
struct Listing {
  std::string host_dir;
  bool ok = false;
  bool pseudo = false;   // on a pseudo file system (proc, sysfs ...): its files are never read
  dev_t dev = 0;         // the directory itself, as it was opened to be read
  ino_t ino = 0;
  ListingPtr parent;     // the directory it was opened in; null at a drive's root
  // Its descriptor, kept by the plain layer (`fd_keeper`) during a per-drive search (else -1: it
  // is opened again, one component at a time from the drive's root, when it is needed). Set
  // before the listing is shared. Closed by whichever comes first: ~Listing, on the thread that
  // lets go of the last hold (a read-ahead worker for what the program disposed of, else the
  // program's thread), or PlainHost::close_kept_folders() when the search ends (see there).
  mutable int fd = -1;
  mutable PlainHost* fd_keeper = nullptr;
  std::vector<uint32_t> order;  // its place in the walk's pre-order (read ahead only)
  // Kept listings (keeper.h): the keeper's clock just after the folder's watch was added, before
  // it was read (0: read unwatched, never kept), and the folder's own DOS time at that moment.
  uint64_t watch_stamp = 0;
  uint32_t watched_time = 0;
  // Made again from the kept store: used by the program's thread only, which opens its folder
  // when it first needs the descriptor (then kept like `fd` above, if no worker runs yet).
  bool answered = false;
  // The read-ahead's jobs for its files, by entry (readahead.cpp's own): set once, before the
  // workers or the program's file calls can look for them.
  mutable std::shared_ptr<void> file_jobs;
  ~Listing();
  std::vector<Entry> entries;
  std::vector<EntryStat> stats;  // of the entries marked kEntryStat, by position
  std::string names;    // ".", ".." and the host names in listing order, each followed by a zero byte
  FieldsIndex by_name;  // 8.3 name -> position in `entries`
  const Entry* find(std::string_view upper_name) const;
  std::string_view host_name(const Entry& e) const { return {names.data() + e.host_offset, e.host_length}; }
  // 0 when the listing does not know them.
  uint32_t size(const Entry& e) const { return (e.flags & kEntryStat) ? stat_of(e).size : 0; }
  uint32_t time_date(const Entry& e) const { return (e.flags & kEntryStat) ? stat_of(e).time_date : 0; }
  const EntryStat& stat_of(const Entry& e) const;
  // Fills `by_name` from the entries' fields (each name once: an entry whose name an earlier one
  // holds is not found by it).
  void index_names();
};

// The listing of a drive's root, or of the subdirectory `e` of `parent`, from the cache or read
// from the disk once. Null only when memory ran out.
ListingPtr get_root_listing(const std::string& root);
ListingPtr get_listing(const ListingPtr& parent, const Entry& e);
// Joins a host directory and an entry's host name.
std::string join_host(const std::string& dir, std::string_view name);

// A DOS path split into its drive and its components, with the host directory it names.
struct DosDir {
  int drive = -1;          // 0 = A
  ListingPtr listing;      // its listing
  const std::string& host() const { return listing->host_dir; }  // host path of the directory
};
// Resolves the directory part of a DOS path (everything before the last component has been
// split off by the caller). `components` are the parts between backslashes. False when a
// component names no directory that may be entered.
bool resolve_dir(const std::string& dos_dir, DosDir* out);
// Splits "C:\DOS\*.*" into "C:\DOS\" and "*.*". A path with no backslash after its drive
// ("C:*.*", "*.*") has an empty directory part.
void split_dos_path(const std::string& path, std::string* dir, std::string* last);

// The drive for a letter (0 = A), or nullptr.
const Drive* drive_at(int n);
// The current drive, 0 = A.
int current_drive();

// ---------------------------------------------------------------- opening on the host
// openat with O_NOATIME where the kernel allows it.
int open_noatime(int dir, const char* name, int flags);
// True when the descriptor (whose device is `dev`) is on a pseudo file system (proc, sysfs,
// debugfs ...), or when that cannot be told.
bool on_pseudo_fs(int fd, dev_t dev);
// The plain layer's read of a folder (PlainHost::read_listing) in the file system in force.
std::shared_ptr<Listing> read_listing_from(const ListingPtr& parent, std::string_view name,
                                           const std::string& host_dir);
// The DOS time and date of a host time (0 outside what DOS can show).
uint32_t dos_time_date(int64_t seconds);
// The entry `name` of the open folder `dir_fd` looked at again as a read would: its attribute and
// flags into *e, its size and time into *size and *time_date (a link's from its target, a
// folder's own; 0 where a read does not know them). `link` as the read found it.
void classify_again(int dir_fd, const char* name, bool link, Entry* e, uint32_t* size, uint32_t* time_date);
// Approximate heap bytes a listing holds.
size_t listing_bytes(const Listing& listing);
// Set on the read-ahead's worker threads: the test hook is never called there, and what they
// could not have is no failure of the program's.
extern thread_local bool t_worker_thread;

// Memory ran out for a listing or a file the program asked for (see dosfs::out_of_memory; a
// read-ahead worker's failure is not counted).
void note_out_of_memory();

// Reset hooks of each part.
void reset_drives();


}  // namespace dosfs::detail
