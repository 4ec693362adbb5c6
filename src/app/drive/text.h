// How corvane-drive writes texts: the lines it prints are one item each, so a text never breaks
// its line and its bytes stay readable whatever the program put into a control.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/escape.h"

namespace drive {

// The length of a UTF-8 sequence, and the text as printed (control bytes, DEL and bytes outside
// well-formed UTF-8 as \xHH): the shared helpers, which the error messages use too.
using base::escape_text;
using base::utf8_sequence_length;

// A text held in a zero-terminated block (the clipboard's): everything up to its first zero byte.
std::string_view up_to_zero(std::string_view block);

}  // namespace drive
