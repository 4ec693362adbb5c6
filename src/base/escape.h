// Texts written for a person to read in one line - the driver's output, error messages on
// standard error - whatever bytes they hold: a control byte (an ESC would reach the terminal) or
// a byte outside well-formed UTF-8 is shown as \xHH. Below every layer: the platform, the program
// and the binaries may all use it; it uses nothing of theirs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at text[at], or 0 when the
// byte there starts none: no overlong forms, no surrogates, nothing above U+10FFFF.
inline size_t utf8_sequence_length(std::string_view text, size_t at) {
  const auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  const size_t left = text.size() - at;
  const unsigned char b0 = static_cast<unsigned char>(text[at]);
  if (b0 < 0x80) return 1;
  // The second byte's range depends on the first: that is what rules out overlong forms (E0, F0),
  // surrogates (ED) and code points above U+10FFFF (F4).
  unsigned char low = 0x80, high = 0xBF;
  size_t length;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;  // 80..C1 and F5..FF never start a sequence
  }
  if (left < length) return 0;
  const unsigned char b1 = static_cast<unsigned char>(text[at + 1]);
  if (b1 < low || b1 > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (!continuation(static_cast<unsigned char>(text[at + k]))) return 0;
  return length;
}

// The text as shown: bytes below 0x20, the byte 0x7F and every byte that is not part of a
// well-formed UTF-8 sequence become \xHH (upper-case hex); every other byte, the backslash
// included, stands as it is. Its own output comes back unchanged.
inline std::string escape_text(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const size_t length = utf8_sequence_length(text, i);
    if (length == 0 || b < 0x20 || b == 0x7F) {
      out += '\\';
      out += 'x';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
      ++i;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace base
