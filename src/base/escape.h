// Texts written for a person to read in one line - the driver's output, error messages on
// standard error - whatever bytes they hold: a control byte (an ESC would reach the terminal) or
// a byte outside well-formed UTF-8 is shown as \xHH. Below every layer: the platform, the program
// and the binaries may all use it; it uses nothing of theirs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace base {

// The text as shown: bytes below 0x20, the byte 0x7F, the C1 controls U+0080 to U+009F written
// as UTF-8 (C2 80 to C2 9F: U+009B is a terminal's CSI) byte by byte, and every byte that is not
// part of a well-formed UTF-8 sequence become \xHH (upper-case hex); every other byte, the
// backslash included, stands as it is. Its own output comes back unchanged.
inline std::string escape_text(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const size_t length = utf8_sequence_length(text, i);
    const bool c1 = length == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (c1) {
      for (size_t k = 0; k < 2; ++k) {
        const unsigned char cb = static_cast<unsigned char>(text[i + k]);
        out += '\\';
        out += 'x';
        out += kHex[cb >> 4];
        out += kHex[cb & 0x0F];
      }
      i += 2;
      continue;
    }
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
