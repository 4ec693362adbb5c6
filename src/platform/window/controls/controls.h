// What the five built-in control classes share: per-window state, notifications, UTF-8 steps,
// mouse coordinates, classic bevels and the scroll bars of the list boxes. Only the files of
// this folder include it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "platform/window/winsys.h"

namespace controls {

// ---------------------------------------------------------------- state
// The control's state lives in the window's data; it is made on the first message that needs it
// (WM_CREATE). nullptr for an invalid handle, or when the memory for it is not there.
template <typename State>
State* state_of(HWND hwnd) {
  // A window that has its data is a live one: one look-up answers every message but the first.
  if (void* data = winsys::window_data(hwnd)) return static_cast<State*>(data);
  if (!IsWindow(hwnd)) return nullptr;
  State* fresh = new (std::nothrow) State();
  if (!fresh) return nullptr;
  winsys::set_window_data(hwnd, fresh, [](void* p) { delete static_cast<State*>(p); });
  if (winsys::window_data(hwnd) != fresh) return nullptr;  // the core refused it (and freed it)
  fresh->init(hwnd);
  return fresh;
}

// What a control answers without its state: WM_CREATE -1, so that CreateWindow answers 0 as for
// any window it cannot make; every other message as DefWindowProc does.
inline LRESULT without_state(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return msg == WM_CREATE ? -1 : DefWindowProc(hwnd, msg, wParam, lParam);
}

// WM_COMMAND(id, MAKELONG(hwnd, code)) to the parent. Anything may happen inside: the caller
// re-reads its state (and checks IsWindow) afterwards.
void notify(HWND hwnd, WORD code);

// ---------------------------------------------------------------- what every control has
// What a control leaves to the default procedure before it looks at its state: WM_DESTROY (after
// letting go of a capture it holds), WM_PAINT and WM_ERASEBKGND (a control is drawn when the
// frame is presented, never in WM_PAINT). True, with *result set, for those.
bool default_message(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

// The focus a control shows. Each control's state derives from it.
struct ControlBase {
  bool focused = false;
};

// How a control class takes the focus and the enabled state: the notifications it sends when it
// gains and loses the focus (0: none), and what it lets go of the user's input in progress (a
// drag, a press, a dropped list) when it loses the focus or is disabled. `drop` answers false
// when the window went away meanwhile.
template <typename State>
struct FocusRules {
  WORD set_code = 0;
  WORD kill_code = 0;
  bool (*drop)(HWND hwnd, State* st) = nullptr;
};

// WM_SETFOCUS, WM_KILLFOCUS and WM_ENABLE, the same for every control: it is drawn again, drops
// the input in progress and notifies. True when msg was one of them (it answers 0).
template <typename State>
bool focus_or_enable(HWND hwnd, UINT msg, WPARAM wParam, State* st, const FocusRules<State>& rules) {
  switch (msg) {
    case WM_SETFOCUS:
      st->focused = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (rules.set_code) notify(hwnd, rules.set_code);
      return true;
    case WM_KILLFOCUS:
      st->focused = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (rules.drop && !rules.drop(hwnd, st)) return true;
      if (rules.kill_code) notify(hwnd, rules.kill_code);
      return true;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      if (!wParam && rules.drop) rules.drop(hwnd, st);
      return true;
    default:
      return false;
  }
}

// A click gives the control the focus before anything else. The focus notification runs the
// program's code, so the state is looked up again: nullptr when the window is gone.
template <typename State>
State* focus_for_click(HWND hwnd) {
  if (GetFocus() != hwnd) SetFocus(hwnd);
  return state_of<State>(hwnd);
}

// Mouse point of a WM_*BUTTON* / WM_MOUSEMOVE / WM_NC* message (signed 16-bit words).
inline POINT point_of(LPARAM lParam) {
  return POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
}
inline bool in_rect(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
bool shift_down();
bool ctrl_down();

struct Geometry {
  int width = 0, height = 0;
};
Geometry geometry(HWND hwnd);  // the window's size

// The colour the control fills its background with: the face of a dialog or message box, the
// window colour elsewhere.
winsys::Color background_of(HWND hwnd);

// ---------------------------------------------------------------- UTF-8
// The platform's one UTF-8 helper (base/utf8.h): a byte that starts no valid sequence counts as
// one character.
using base::utf8_next;    // start of the next character (<= size)
using base::utf8_prefix;  // the longest prefix of at most `limit` bytes that does not split a character
using base::utf8_prev;    // start of the character before i (>= 0)
inline size_t utf8_char_len(std::string_view s, size_t i) { return base::utf8_char_length(s, i); }
// The bytes of a WM_CHAR wParam (first byte lowest), or empty for no character.
inline std::string char_bytes(WPARAM wParam) { return base::unpack_char(wParam); }

// Copies at most size - 1 bytes without splitting a character, adds a zero byte and answers the
// number copied (WM_GETTEXT). Nothing for a null buffer or a size of 0.
LRESULT copy_text_out(std::string_view text, WPARAM size, LPARAM buffer);

// ---------------------------------------------------------------- drawing
void draw_raised(winsys::Canvas& c, const RECT& r);  // a 2-pixel bevel inside r
void draw_sunken(winsys::Canvas& c, const RECT& r);
// A small filled arrow pointing `dir`, centred in r (the drop button, the scroll bar arrows).
enum class Arrow { Up, Down, Left, Right };
void draw_arrow(winsys::Canvas& c, const RECT& r, Arrow dir, winsys::Color color);

// ---------------------------------------------------------------- scroll bars
constexpr int kScrollBarSize = 16;
constexpr int kMinThumb = 8;

// One scroll bar's numbers: positions 0..max, `page` of them visible at once.
struct ScrollInfo {
  int pos = 0;
  int max = 0;   // largest position (0: nothing to scroll)
  int page = 1;  // positions visible at once (>= 1)
};
enum class ScrollPart { None, LineUp, PageUp, Thumb, PageDown, LineDown };

// Geometry of a vertical or horizontal scroll bar occupying `bar`.
struct ScrollLayout {
  RECT bar{};
  bool vertical = true;
  RECT arrow1{}, arrow2{}, track{}, thumb{};
  bool has_thumb = false;
};
ScrollLayout scroll_layout(const RECT& bar, bool vertical, const ScrollInfo& info);
// The thumb alone, along a bar `length` pixels long and `thick` across: its start (from the bar's
// leading end) and length, the same numbers scroll_layout gives. has == false: no thumb.
struct ThumbSpan {
  bool has = false;
  int start = 0, length = 0;
  bool operator==(const ThumbSpan&) const = default;
};
inline int arrow_length(int length, int thick) { return std::max(0, std::min(thick, length / 2)); }
inline ThumbSpan scroll_thumb(int length, int thick, const ScrollInfo& info) {
  ThumbSpan t;
  int arrow = arrow_length(length, thick);
  int track_len = length - 2 * arrow;
  if (info.max > 0 && track_len >= kMinThumb) {
    long long total = static_cast<long long>(info.max) + info.page;
    int thumb = static_cast<int>(static_cast<long long>(track_len) * info.page / total);
    thumb = std::clamp(thumb, kMinThumb, track_len);
    int pos = std::clamp(info.pos, 0, info.max);
    t.has = true;
    t.start = arrow + (pos == 0 ? 0 : static_cast<int>(static_cast<long long>(track_len - thumb) * pos / info.max));
    t.length = thumb;
  }
  return t;
}
ScrollPart scroll_part_at(const ScrollLayout& l, POINT p);
// The position that puts the thumb's leading edge at `edge` (a coordinate along the bar, in the
// same coordinates as the layout).
int scroll_pos_for_thumb(const ScrollLayout& l, const ScrollInfo& info, int edge);
void draw_scroll_bar(winsys::Canvas& c, const ScrollLayout& l, ScrollPart pressed, bool enabled);

// Drag state of a scroll bar being worked with the mouse (captured).
struct ScrollDrag {
  bool active = false;
  bool vertical = true;
  ScrollPart part = ScrollPart::None;
  int grab = 0;  // pointer offset from the thumb's leading edge
  bool inside = true;  // the pointer is over the pressed part (drawn pressed)
};

// ---------------------------------------------------------------- the classes
void register_button();
void register_edit();
void register_static();
void register_combobox();
void register_listbox();

}  // namespace controls
