// 8.3 names: the alias rule for host names, and the DOS wildcard match.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/ascii.h"
#include "base/utf8.h"
#include "platform/files/dosfs.h"
#include "platform/files/names.h"

namespace dosfs {
namespace {

// Turns host file names into 8.3 names that are unique within a listing, and matches DOS patterns
// against such names. ShortNamer passes each host name to give_short_name, which offers candidates
// until NameTable accepts one, while FamilyNumbers remembers where each family's numbering goes
// on. The field functions lay names and patterns out as 11 blank-filled bytes, so that comparing
// them needs no parsing. The hash tables probe linearly and have no way to remove one entry; a
// free slot must always remain, because that is what ends a failed search.
bool valid_83_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating zero of its string, so a zero byte has to be ruled out
  // first.
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

using base::ascii_upper;

// One part of an alias: blanks and dots dropped, letters upper-cased, every other character that
// no 8.3 name may hold (a whole UTF-8 sequence, or one stray byte) becomes "_".
std::string clean_part(std::string_view part) {
  std::string out;
  for (size_t i = 0; i < part.size();) {
    const unsigned char c = static_cast<unsigned char>(part[i]);
    if (c == ' ' || c == '.') {
      ++i;
    } else if (valid_83_char(c)) {
      out += ascii_upper(char(c));
      ++i;
    } else {
      // An ASCII character such as "+" gets n = 0 and is stepped over as one byte; the fallback to
      // 1 below keeps the loop moving when no sequence length is found.
      const size_t n = c >= 0x80 ? base::utf8_sequence_length(part, i) : 0;
      out += '_';
      i += n ? n : 1;
    }
  }
  return out;
}

}  // namespace

bool is_valid_83(std::string_view name) {
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > 8) return false;
  for (char c : base)
    if (!valid_83_char(static_cast<unsigned char>(c))) return false;
  if (dot == std::string_view::npos) return true;
  // Splitting at the first dot leaves a second one in the extension, where it is no valid
  // character: "A.B.C" is refused. So is "NAME.", whose extension is empty.
  const std::string_view ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > 3) return false;
  for (char c : ext)
    if (!valid_83_char(static_cast<unsigned char>(c))) return false;
  return true;
}

size_t NameTable::hash(std::string_view key) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
  // The callers mask off all but the low bits, so higher bits are folded into them here.
  return size_t(h ^ (h >> 29));
}

// Slot counts are powers of two, because probing wraps with a mask, and at least twice `count`: 20
// names give 64 slots. The table never shrinks.
void NameTable::reserve(size_t count) {
  size_t want = 16;
  while (want < count * 2) want *= 2;
  if (want <= slots_.size()) return;
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(want, Slot{});
  count_ = 0;
  for (const Slot& s : old) {
    if (s.length == 0) continue;
    bool inserted;
    // insert() cannot grow the table again from here: the old entries filled at most half of a
    // smaller one.
    insert(std::string_view(s.key, s.length), s.value, &inserted);
  }
}

void NameTable::grow() { reserve(slots_.empty() ? 8 : slots_.size()); }

// The pointer returned is good only until the table next grows. An empty key is refused because
// length 0 marks a free slot.
uint32_t* NameTable::insert(std::string_view key, uint32_t value, bool* inserted) {
  if (key.empty() || key.size() > sizeof(Slot::key)) {
    *inserted = false;
    return nullptr;
  }
  // Keeps the table at most half full: with 16 slots, the ninth key doubles it first.
  if ((count_ + 1) * 2 > slots_.size()) grow();
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.length == 0) {
      std::memcpy(s.key, key.data(), key.size());
      s.length = uint8_t(key.size());
      s.value = value;
      ++count_;
      *inserted = true;
      return &s.value;
    }
    if (s.length == key.size() && std::memcmp(s.key, key.data(), key.size()) == 0) {
      *inserted = false;
      return &s.value;
    }
  }
}

const uint32_t* NameTable::find(std::string_view key) const {
  // Without slots the mask would wrap round to all ones and the probe would read outside the
  // table.
  if (slots_.empty() || key.empty() || key.size() > sizeof(Slot::key)) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.length == 0) return nullptr;
    if (s.length == key.size() && std::memcmp(s.key, key.data(), key.size()) == 0) return &s.value;
  }
}

namespace {
// The 6-bit code of each character an alias may hold (1 to 52), 63 for any other.
struct SymbolCodes {
  uint8_t code[256];
  constexpr SymbolCodes() : code() {
    constexpr char kSymbols[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_`{}~";
    for (int c = 0; c < 256; ++c) code[c] = 63;
    // Codes start at 1, so "A" is 1, "0" is 27 and "~" is 52. Lower-case letters keep 63, so a
    // family must be upper-cased before it is packed.
    for (int i = 0; kSymbols[i] != 0; ++i) code[static_cast<unsigned char>(kSymbols[i])] = uint8_t(i + 1);
  }
};
constexpr SymbolCodes kSymbolCodes;
}  // namespace

// Base characters take bits 0 to 35, the extension 36 to 53, the base's length 54 to 56 and the
// extension's 57 to 58. "AB.C" becomes 1 | 2 << 6 | 3 << 36 | 2 << 54 | 1 << 57. Families of valid
// characters thus never share a key, and no text need be kept.
uint64_t FamilyNumbers::pack(std::string_view family) {
  const auto code = [](char c) -> uint64_t { return kSymbolCodes.code[static_cast<unsigned char>(c)]; };
  const size_t dot = family.find('.');
  const std::string_view base = family.substr(0, std::min<size_t>(dot, 6));
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : family.substr(dot + 1, 3);
  uint64_t key = uint64_t(base.size()) << 54 | uint64_t(ext.size()) << 57;
  for (size_t i = 0; i < base.size(); ++i) key |= code(base[i]) << (6 * i);
  for (size_t i = 0; i < ext.size(); ++i) key |= code(ext[i]) << (36 + 6 * i);
  return key;
}

namespace {
uint32_t family_hash(uint64_t key) {
  key ^= key >> 31;
  key *= 0x9E3779B97F4A7C15ull;
  return uint32_t(key >> 32);
}
// A hash's first slot in a table of `size`, of any size.
size_t home_slot(uint32_t hash, size_t size) { return size_t((uint64_t(hash) * size) >> 32); }
}  // namespace

void FamilyNumbers::reserve(size_t count) {
  // Sized so that at() need not grow for `count` families: 30 give 41 slots, and 30 * 4 does not
  // exceed 41 * 3. When the test passes, the new size is always larger than the old.
  if (count > 0 && count * 4 >= slots_.size() * 3) rehash(count + count / 3 + 1);
}

void FamilyNumbers::rehash(size_t size) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(size, Slot{0, 0, 0});
  for (const Slot& s : old) {
    if (s.key_low == 0 && s.key_high == 0) continue;
    // The size need not be a power of two, so the index wraps by comparison. Keys are already
    // distinct and only a free slot is looked for; count_ stays as it was.
    for (size_t i = home_slot(family_hash(uint64_t(s.key_high) << 32 | s.key_low), size);; i = i + 1 == size ? 0 : i + 1) {
      if (slots_[i].key_low == 0 && slots_[i].key_high == 0) {
        slots_[i] = s;
        break;
      }
    }
  }
}

// The caller advances the number through the returned pointer, which holds only until a later call
// rehashes. Growth comes above a load of 3/4: 16 slots take 12 families.
uint32_t* FamilyNumbers::at(std::string_view family) {
  if ((count_ + 1) * 4 > slots_.size() * 3) rehash(slots_.empty() ? 16 : slots_.size() * 2);
  const uint64_t key = pack(family);  // never 0: a base has at least one character
  const uint32_t low = uint32_t(key), high = uint32_t(key >> 32);
  const size_t size = slots_.size();
  for (size_t i = home_slot(family_hash(key), size);; i = i + 1 == size ? 0 : i + 1) {
    Slot& s = slots_[i];
    if (s.key_low == 0 && s.key_high == 0) {
      s = Slot{low, high, 1};
      ++count_;
      return &s.value;
    }
    if (s.key_low == low && s.key_high == high) return &s.value;
  }
}

// `valid_83` must be is_valid_83's answer for this same `host`: the copy below relies on it to
// stay within 12 characters.
bool give_short_name(std::string_view host, bool valid_83, FamilyNumbers& families, TakeName take, void* context,
                     char out[13]) {
  std::memset(out, 0, 13);
  if (valid_83) {
    for (size_t i = 0; i < host.size(); ++i) out[i] = ascii_upper(host[i]);
    if (take(context, std::string_view(out, host.size()))) return true;
  }
  // The last dot separates the extension and earlier ones are dropped: "my.long.file.txt" gives
  // "MYLONGFILE" and "TXT", and first tries "MYLONG~1.TXT".
  const size_t dot = host.rfind('.');
  std::string base = clean_part(host.substr(0, dot));
  std::string ext = dot == std::string_view::npos ? std::string() : clean_part(host.substr(dot + 1));
  // A name like ".bashrc" has nothing before its dot; it becomes "_~1.BAS".
  if (base.empty()) base.push_back('_');
  if (ext.size() > 3) ext.resize(3);
  // Names are only ever taken, never given back, so every number below the one found last time
  // for this base and extension is still taken; the search goes on from there. Only the first 6
  // characters of the base can appear in an alias, so they and the extension name the family.
  char family[12];
  const size_t base6 = std::min<size_t>(base.size(), 6);
  std::memcpy(family, base.data(), base6);
  family[base6] = '.';
  std::memcpy(family + base6 + 1, ext.data(), ext.size());
  // `next` is used until the loop ends, so `take` must not add to `families`, which could move the
  // slot.
  uint32_t* next = families.at(std::string_view(family, base6 + 1 + ext.size()));
  for (uint32_t n = *next; n <= 9999999; ++n) {
    char number[9];
    const int digits = std::snprintf(number, sizeof number, "~%u", n);
    // The base gives way as the number grows: "MYLONG~9" is followed by "MYLON~10". Different
    // families can then reach the same candidate, so each still has to be offered to `take`. At
    // 9999999 the number fills all eight places and nothing of the base is left.
    const size_t keep = std::min<size_t>(base.size(), 8 - size_t(digits));
    size_t length = 0;
    std::memcpy(out, base.data(), keep);
    length += keep;
    std::memcpy(out + length, number, size_t(digits));
    length += size_t(digits);
    if (!ext.empty()) {
      out[length++] = '.';
      std::memcpy(out + length, ext.data(), ext.size());
      length += ext.size();
    }
    out[length] = 0;
    if (take(context, std::string_view(out, length))) {
      *next = n + 1;
      return true;
    }
  }
  // ten million entries of one family: not reached on a real disk; the last candidate stands
  return false;
}

void ShortNamer::name_for(std::string_view host, uint32_t index, char out[13]) {
  struct Context {
    NameTable* taken;
    uint32_t index;
  } context{&taken_, index};
  give_short_name(host, is_valid_83(host), next_number_,
                  [](void* c, std::string_view name) {
                    auto* x = static_cast<Context*>(c);
                    bool inserted = false;
                    // The insertion is both the test and the claim: a name already in the table
                    // leaves `inserted` false, and the next candidate is tried.
                    x->taken->insert(name, x->index, &inserted);
                    return inserted;
                  },
                  &context, out);
}

std::string ShortNamer::name_for(std::string_view host) {
  char out[13];
  name_for(host, 0, out);
  return out;
}

// Order decides who keeps the plain name: "readme.txt" then "README.TXT" give "README.TXT" and
// "README~1.TXT".
std::vector<std::string> short_names(const std::vector<std::string>& host_names) {
  ShortNamer namer;
  std::vector<std::string> out;
  out.reserve(host_names.size());
  for (const auto& h : host_names) out.push_back(namer.name_for(h));
  return out;
}

// bits_ becomes the fewest bits that hold `count`, the largest number plus one: 1000 entries take
// 10 bits and 1334 slots, leaving 22 bits of each slot for the hash tag.
void FieldsIndex::reset(size_t count) {
  slots_.clear();
  slots_.shrink_to_fit();
  bits_ = 1;
  while (bits_ < 32 && (uint64_t(1) << bits_) <= count) ++bits_;
  mask_ = bits_ >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << bits_) - 1;
  // At a load of at most 3/4, with a free slot always left.
  slots_.assign(count + count / 3 + 1, 0);
}

// home() picks the slot from the top bits, while tag_of() shifts those out and keeps the low ones,
// so both ends of the result need mixing. memcpy allows a key at any alignment.
uint32_t FieldsIndex::hash(const uint8_t key[11]) {
  uint64_t a;
  std::memcpy(&a, key, 8);
  const uint64_t b = uint64_t(key[8]) | uint64_t(key[9]) << 8 | uint64_t(key[10]) << 16;
  uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
  h ^= h >> 32;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 29;
  return uint32_t(h);
}

bool lookup_fields(std::string_view name, uint8_t fields[11]) {
  if (name == "." || name == "..") {
    name_fields(name, fields);
    return true;
  }
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  // Lengths are checked here because name_fields() silently cuts what does not fit, and an
  // overlong name would then find a shorter one.
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  for (const std::string_view part : {base, ext})
    for (char c : part)
      if (c == ' ' || c == '.') return false;
  name_fields(name, fields);
  return true;
}

void name_from_fields(const uint8_t fields[11], char out[13]) {
  size_t n = 0;
  for (int i = 0; i < 8 && fields[i] != ' '; ++i) out[n++] = char(fields[i]);
  if (fields[8] != ' ') {
    out[n++] = '.';
    for (int i = 8; i < 11 && fields[i] != ' '; ++i) out[n++] = char(fields[i]);
  }
  // At most 8 + 1 + 3 characters are written, so this always leaves at least one closing zero.
  std::memset(out + n, 0, 13 - n);
}

// "*.c" becomes eight "?" and then "C" with two blanks. A pattern without a dot leaves the
// extension blank, so "*" matches only names that have none.
bool pattern_fields(const std::string& name_pattern, char fields[11]) {
  if (name_pattern.empty() || name_pattern[0] == ' ') return false;
  std::string p;
  int dots = 0;
  for (char ch : name_pattern) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == ' ') continue;
    if (c < 0x20 || c >= 0x7F || std::strchr("\",:;<=>[]|/\\", c) != nullptr) return false;
    if (c == '.') ++dots;
    p += ascii_upper(ch);
  }
  if (p.empty() || dots > 1) return false;
  std::memset(fields, ' ', 11);
  const size_t dot = p.find('.');
  const auto fill = [&](std::string_view part, char* field, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      // Whatever follows the star in its part is ignored: "A*B.TXT" means the same as "A*.TXT".
      if (part[i] == '*') {
        std::memset(field + i, '?', width - i);
        return;
      }
      field[i] = part[i];
    }
  };
  fill(std::string_view(p).substr(0, dot), fields, 8);
  if (dot != std::string::npos) fill(std::string_view(p).substr(dot + 1), fields + 8, 3);
  return true;
}

void name_fields(std::string_view short_name, uint8_t fields[11]) {
  std::memset(fields, ' ', 11);
  // "." and ".." are names of their own, not a base and an extension.
  size_t dot = short_name.find('.');
  // Otherwise the base would be empty, and the second dot of ".." would land in the extension
  // field.
  if (short_name == "." || short_name == "..") dot = std::string_view::npos;
  const std::string_view base = short_name.substr(0, dot);
  for (size_t i = 0; i < base.size() && i < 8; ++i) fields[i] = static_cast<uint8_t>(base[i]);
  if (dot != std::string_view::npos) {
    const std::string_view ext = short_name.substr(dot + 1);
    for (size_t i = 0; i < ext.size() && i < 3; ++i) fields[8 + i] = static_cast<uint8_t>(ext[i]);
  }
}

// "?" also matches a blank, so "FILE?.TXT" matches "FILE.TXT".
bool fields_match(const char pattern[11], const uint8_t name[11]) {
  for (int i = 0; i < 11; ++i)
    if (pattern[i] != '?' && static_cast<uint8_t>(pattern[i]) != name[i]) return false;
  return true;
}

// Only the pattern is upper-cased, so `short_name` must be already. A malformed pattern matches
// nothing.
bool wildcard_match(const std::string& name_pattern, const std::string& short_name) {
  char pattern[11];
  if (!pattern_fields(name_pattern, pattern)) return false;
  uint8_t name[11];
  name_fields(short_name, name);
  return fields_match(pattern, name);
}

}  // namespace dosfs
