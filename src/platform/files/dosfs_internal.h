// The file system's inside, shared by its source files: listings and their cache, DOS path
// resolution, and the reset hooks of each part. Nothing outside platform/files includes this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/dosfs.h"
#include "platform/files/names.h"

namespace dosfs::detail {

// One entry of a listing, with its 8.3 name already given.
struct Entry {
  uint32_t host_offset;  // the host name, as the directory holds it, in the listing's `names`
  uint16_t host_length;
  char name[13];         // NAME.EXT, zero-terminated
  uint8_t fields[11];    // the name blank-filled into its 8 + 3 fields, for the wildcard match
  uint8_t attr;
  uint32_t size;         // 0 when the listing does not know it
  uint32_t time_date;    // DOS time in the low word, date in the high word; 0 when unknown
};

// One directory as find first sees it: "." and ".." first (except at a drive's root), then the
// entries in byte order of their host names. A directory that could not be read is `ok` = false
// and lists nothing.
struct Listing {
  std::string host_dir;
  bool ok = false;
  std::vector<Entry> entries;
  std::string names;    // the host names, each followed by a zero byte
  NameTable by_name;    // 8.3 name -> position in `entries`
  const Entry* find(std::string_view upper_name) const;
  std::string_view host_name(const Entry& e) const { return {names.data() + e.host_offset, e.host_length}; }
};

using ListingPtr = std::shared_ptr<const Listing>;

// The listing of a host directory, from the cache or read from the disk once.
ListingPtr get_listing(const std::string& host_dir, bool drive_root);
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

// Fault counters, shared by the parts: each answers true when this call is the one that fails.
bool fault_listing_entry(int entries_so_far);
bool fault_open();
bool fault_read();

// Reset hooks of each part.
void reset_drives();
void reset_listings();
void reset_finds();
void reset_files();

}  // namespace dosfs::detail
