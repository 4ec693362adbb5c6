// How a list is worked, shared by the list box and the combo box's dropped list: a press on a
// scroll bar's arrows and track, the wheel's notches, a line copied out, and the character that
// type-select looks for. Only the files of this folder include it.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "platform/window/controls/controls.h"
#include "platform/window/controls/list_model.h"

namespace controls {

// How far a press on a scroll bar's part moves its position: a line or a page back (negative)
// or on; 0 for the thumb and for nothing.
inline int scroll_step(ScrollPart part, int line, int page) {
  switch (part) {
    case ScrollPart::LineUp: return -line;
    case ScrollPart::LineDown: return line;
    case ScrollPart::PageUp: return -page;
    case ScrollPart::PageDown: return page;
    default: return 0;
  }
}

// The lines one notch of the wheel scrolls.
constexpr int kWheelLines = 3;

// The whole notches of a WM_MOUSEWHEEL (120 a notch, positive away from the user); the part of a
// notch that is left waits in *rest for the next turn.
inline int wheel_notches(int* rest, WPARAM wParam) {
  *rest += static_cast<int16_t>(HIWORD(static_cast<LPARAM>(wParam)));
  const int notches = *rest / 120;
  *rest -= notches * 120;
  return notches;
}

// LB_GETTEXT, CB_GETLBTEXT: line i and a zero byte into the caller's buffer (which holds at
// least the line's length plus one); answers the length, or `error` for no such line or no
// buffer.
inline LRESULT copy_line_out(const ListModel& lines, int i, LPARAM buffer, LRESULT error) {
  char* out = reinterpret_cast<char*>(buffer);
  if (!lines.valid(i) || !out) return error;
  const std::string_view s = lines.line(i);
  if (!s.empty()) std::memcpy(out, s.data(), s.size());  // an empty line may have no bytes at all
  out[s.size()] = 0;
  return static_cast<LRESULT>(s.size());
}

// The bytes that a typed character (WM_CHAR) looks for at the start of a line, or empty when it
// looks for nothing: a control character and DEL never; the blank only where Space is not a key
// of the list's own (the list box selects its caret line with Space, the dropped list has no
// such key, so there a blank finds a line that begins with one).
inline std::string type_select_bytes(WPARAM wParam, bool space_is_a_key) {
  std::string ch = char_bytes(wParam);
  if (ch.empty()) return ch;
  const unsigned char first = static_cast<unsigned char>(ch[0]);
  if (first < 0x20 || first == 0x7F || (space_is_a_key && first == ' ')) ch.clear();
  return ch;
}

}  // namespace controls
