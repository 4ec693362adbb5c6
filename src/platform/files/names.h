// The 8.3 name rules inside the file system (the public forms are in dosfs.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dosfs {

// True for a base of 1 to 8 valid characters with an optional extension of 1 to 3.
bool is_valid_83(std::string_view name);

// A table of short keys (at most 12 bytes, as every 8.3 name is) with a number for each, by open
// addressing: one allocation for a whole directory.
class NameTable {
 public:
  // The number kept for `key`, inserting `value` first when the key is new; *inserted says which.
  uint32_t* insert(std::string_view key, uint32_t value, bool* inserted);
  const uint32_t* find(std::string_view key) const;
  void reserve(size_t count);

 private:
  struct Slot {
    char key[12];
    uint8_t length;  // 0: free
    uint32_t value;
  };
  static size_t hash(std::string_view key);
  void grow();
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

// Gives the entries of one directory their 8.3 names, in listing order.
class ShortNamer {
 public:
  // Writes the name (at most 12 bytes and a zero) to `out` and records it with `index`.
  void name_for(std::string_view host_name, uint32_t index, char out[13]);
  std::string name_for(std::string_view host_name);
  void reserve(size_t count) { taken_.reserve(count); }
  // Every name given, with its index: the directory's lookup table.
  NameTable take_names() { return std::move(taken_); }

 private:
  NameTable taken_;
  NameTable next_number_;
};

// The 8.3 name NAME.EXT blank-filled into 8 + 3 fields.
void name_fields(std::string_view short_name, uint8_t fields[11]);
// The fields of a pattern (from pattern_fields) against those of a name.
bool fields_match(const char pattern[11], const uint8_t name[11]);

}  // namespace dosfs
