// The 8.3 name rules inside the file system (the public forms are in dosfs.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace dosfs {

// True for a base of 1 to 8 valid characters with an optional extension of 1 to 3.
bool is_valid_83(std::string_view name);

// A table of short keys (at most 12 bytes, as every 8.3 name is) with a number for each, by open
// addressing: one allocation for a whole directory. The plain form of a directory's names, kept as
// strings (short_names()); a listing keeps its own in a FieldsIndex.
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

// The next number to try for each alias family (the first 6 characters of an alias's base and
// its extension), by open addressing in 12-byte slots: a family is at most 9 characters of the 52
// an alias may hold, packed with its lengths into 59 bits.
class FamilyNumbers {
 public:
  // Room for `count` families (no more than the names that need an alias) without growing.
  void reserve(size_t count);
  // The number kept for `family` ("BASE.EXT", at most 10 bytes), 1 when it is new.
  uint32_t* at(std::string_view family);

 private:
  struct Slot {
    uint32_t key_low, key_high;  // 0: free
    uint32_t value;
  };
  static uint64_t pack(std::string_view family);
  void rehash(size_t slots);
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

// Gives one entry its 8.3 name in `out` (at most 12 bytes and a zero): the host name upper-cased
// when it is a valid 8.3 name (`valid_83`, as is_valid_83 tells), else (or when that is taken) the
// first alias NAME~N.EXT free. `take` is asked for each candidate in turn and takes it when it is
// free (true). False when none was free (ten million of one family): the last one stands.
using TakeName = bool (*)(void* context, std::string_view short_name);
bool give_short_name(std::string_view host_name, bool valid_83, FamilyNumbers& families, TakeName take, void* context,
                     char out[13]);

// Gives the entries of one directory their 8.3 names, in listing order, keeping every name given
// as a string (the plain form, for short_names()).
class ShortNamer {
 public:
  // Writes the name (at most 12 bytes and a zero) to `out` and records it with `index`.
  void name_for(std::string_view host_name, uint32_t index, char out[13]);
  std::string name_for(std::string_view host_name);

 private:
  NameTable taken_;
  FamilyNumbers next_number_;
};

// The 8.3 names of a listing by their 11 blank-filled fields: each slot holds an entry's number
// (plus one) in its low bits and bits of its name's hash above, so a look-up reads only the entry
// it finds; the fields themselves stay in the entries. About 5.3 bytes a name (a load of 3/4).
class FieldsIndex {
 public:
  // Empties the index and makes room for the numbers below `count`.
  void reset(size_t count);
  // The number whose fields (`fields_of(number)` gives them) are `key`; -1 when none.
  template <class FieldsOf>
  int64_t find(const uint8_t key[11], const FieldsOf& fields_of) const {
    if (slots_.empty()) return -1;
    const uint32_t h = hash(key);
    const uint32_t tag = tag_of(h);
    for (size_t i = home(h);; i = i + 1 == slots_.size() ? 0 : i + 1) {
      const uint32_t v = slots_[i];
      if (v == 0) return -1;
      if ((v & ~mask_) == tag && std::memcmp(fields_of((v & mask_) - 1), key, 11) == 0) return (v & mask_) - 1;
    }
  }
  // Adds `number` (below the count given to reset) for `key`, unless a number with the same
  // fields is there: then false.
  template <class FieldsOf>
  bool insert(const uint8_t key[11], uint32_t number, const FieldsOf& fields_of) {
    if (slots_.empty()) return false;
    const uint32_t h = hash(key);
    const uint32_t tag = tag_of(h);
    for (size_t i = home(h);; i = i + 1 == slots_.size() ? 0 : i + 1) {
      const uint32_t v = slots_[i];
      if (v == 0) {
        slots_[i] = tag | (number + 1);
        return true;
      }
      if ((v & ~mask_) == tag && std::memcmp(fields_of((v & mask_) - 1), key, 11) == 0) return false;
    }
  }
  size_t bytes() const { return slots_.capacity() * sizeof(uint32_t); }

 private:
  static uint32_t hash(const uint8_t key[11]);
  size_t home(uint32_t h) const { return size_t((uint64_t(h) * slots_.size()) >> 32); }
  uint32_t tag_of(uint32_t h) const { return (h << bits_) & ~mask_; }
  std::vector<uint32_t> slots_;
  uint32_t bits_ = 0;  // the low bits that hold a number plus one
  uint32_t mask_ = 0;
};

// The fields of a name looked up ("NAME.EXT" upper-cased, "." or ".."), or false when it has no
// form an 8.3 name of a listing could have (then nothing is found by it).
bool lookup_fields(std::string_view upper_name, uint8_t fields[11]);
// NAME.EXT again from its fields (the base and extension hold no blanks): at most 12 bytes and a
// zero.
void name_from_fields(const uint8_t fields[11], char out[13]);

// The 8.3 name NAME.EXT blank-filled into 8 + 3 fields.
void name_fields(std::string_view short_name, uint8_t fields[11]);
// The fields of a pattern (from pattern_fields) against those of a name.
bool fields_match(const char pattern[11], const uint8_t name[11]);

}  // namespace dosfs
