// How corvane-drive writes texts: the lines it prints are one item each, so a text never breaks
// its line and its bytes stay readable whatever the program put into a control.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace drive {

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at text[at], or 0 when the
// byte there starts none: no overlong forms, no surrogates, nothing above U+10FFFF.
size_t utf8_sequence_length(std::string_view text, size_t at);

// The text as printed: bytes below 0x20, the byte 0x7F and every byte that is not part of a
// well-formed UTF-8 sequence become \xHH (upper-case hex); every other byte, the backslash
// included, stands as it is.
std::string escape_text(std::string_view text);

// A text held in a zero-terminated block (the clipboard's): everything up to its first zero byte.
std::string_view up_to_zero(std::string_view block);

}  // namespace drive
