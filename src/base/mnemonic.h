// Texts with "&" marks, as labels, buttons and menu items carry them: "&x" shows x and makes it the
// text's mnemonic, "&&" shows one "&", and a lone "&" at the end shows nothing. Below every layer:
// the window system draws them, the terminal shows them, the driver finds a dialog's button by
// its shown text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"

namespace base {

struct MnemonicText {
  std::string shown;            // the text without its marks
  std::vector<size_t> marked;   // byte offsets into `shown` of the marked characters, in order
};

inline MnemonicText parse_mnemonic(std::string_view text) {
  MnemonicText m;
  m.shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      m.shown.push_back(text[i]);
      continue;
    }
    if (i + 1 >= text.size()) break;
    if (text[i + 1] == '&') {
      m.shown.push_back('&');
      ++i;
      continue;
    }
    m.marked.push_back(m.shown.size());
  }
  return m;
}

// The key of the text's first mark: the byte after it, ASCII upper case; 0 when it has none.
inline char mnemonic_key(std::string_view text) {
  const MnemonicText m = parse_mnemonic(text);
  return m.marked.empty() ? 0 : ascii_upper(m.shown[m.marked.front()]);
}

}  // namespace base
