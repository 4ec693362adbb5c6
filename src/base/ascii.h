// ASCII case for the platform's own names and keys: class names, mnemonic keys, 8.3 names. Only
// "a" to "z" change; every other byte, those of UTF-8 sequences included, stays as it is. Below
// every layer; it uses nothing of theirs.
#pragma once

#include <string>
#include <string_view>

namespace base {

inline char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

}  // namespace base
