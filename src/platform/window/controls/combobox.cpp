// COMBOBOX (drop-down list): a selection field with a drop button and a list that drops below it.
// The height the window is given is its dropped height; closed, only the field belongs to it, so
// what lies below (the results list) stays clickable. While dropped the list is an overlay, the
// control holds the capture, and a click outside closes it. The user's keys, wheel and clicks
// that change the selection send CBN_SELCHANGE; the program's messages never notify.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/window/controls/controls.h"
#include "platform/window/controls/list_model.h"
#include "platform/window/controls/list_view.h"

namespace controls {
namespace {

using winsys::Canvas;
namespace colors = winsys::colors;

constexpr int kButtonWidth = 17;
constexpr int kTextIndent = 4;
// Keeps line indexes within what the messages can carry: they are read as signed 16-bit values,
// and the highest index is 32766.
constexpr int kCapacity = 32767;

// sel, hot and list_top are indexes into items, so whatever removes lines must reset them. sel is
// the choice the program sees; hot is just the highlight in the dropped list and becomes the
// selection only when the user confirms it.
struct ComboState : ControlBase {
  ListModel items;  // the dropped list's lines (their selection bytes stay unused: one line is selected)
  int sel = -1;
  bool dropped = false;
  int hot = -1;       // the highlighted line of the dropped list
  int list_top = 0;   // first line shown in the dropped list
  bool tracking = false;  // the button is down over the dropped control
  bool button_down = false;  // drawn pressed: the press that dropped the list
  int field_height = 24;
  int item_height = 17;
  // Kept between wheel messages, since wheel_notches works on it through a pointer.
  int wheel_rest = 0;
  ScrollDrag sdrag;

  // Takes both heights from the font. The minimum of 1 matters because layout_of and line_at
  // divide by item_height.
  void init(HWND) {
    int lh = winsys::text_measure().line_height();
    field_height = std::max(1, lh + 8);
    item_height = std::max(1, lh + 1);
  }
  int count() const { return items.count(); }
  bool valid(int i) const { return i >= 0 && i < count(); }
};

// ---------------------------------------------------------------- geometry

struct Layout {
  RECT field{};
  RECT button{};
  RECT list{};     // the dropped list with its frame
  RECT lines{};    // where its lines are drawn
  bool bar = false;
  RECT bar_rect{};
  int visible = 1;  // lines shown at once
  int max_top = 0;
};

// Computes the geometry afresh from the window size and the state; painting, mouse handling and
// hit testing share it and so agree. With height 160, field 24, line height 17 and 20 lines: room
// is 134, 7 lines fit, max_top is 13, and the list runs from y = 24 to 145 with its frame. A
// Layout taken before the lines or the size change is out of date.
Layout layout_of(HWND hwnd, const ComboState& st) {
  Layout l;
  Geometry g = geometry(hwnd);
  int fh = std::min(st.field_height, std::max(0, g.height));
  // A window without height still gets a field of the normal height.
  if (fh <= 0) fh = st.field_height;
  l.field = RECT{0, 0, g.width, fh};
  l.button = RECT{std::max(0, g.width - kButtonWidth), 0, g.width, fh};
  int room = std::max(0, g.height - fh - 2);
  // At least one line is shown even when the given height leaves no room; the list then reaches
  // below the window's own height.
  int fit = std::max(1, room / st.item_height);
  // An empty list keeps one blank row, so visible is never 0.
  l.visible = std::max(1, std::min(fit, st.count()));
  l.max_top = std::max(0, st.count() - l.visible);
  int lh = l.visible * st.item_height;
  l.list = RECT{0, fh, g.width, fh + lh + 2};
  l.bar = st.count() > l.visible;
  // Leaves one pixel for the frame and, when there are more lines than fit, the width of the
  // scroll bar.
  int right = g.width - 1 - (l.bar ? kScrollBarSize : 0);
  l.lines = RECT{1, fh + 1, std::max(1, right), fh + 1 + lh};
  l.bar_rect = RECT{right, fh + 1, g.width - 1, fh + 1 + lh};
  return l;
}

ScrollInfo list_info(const Layout& l, const ComboState& st) { return ScrollInfo{st.list_top, l.max_top, l.visible}; }

void show_in_list(HWND hwnd, ComboState* st, int index) {
  if (!st->valid(index)) return;
  Layout l = layout_of(hwnd, *st);
  if (index < st->list_top) st->list_top = index;
  if (index >= st->list_top + l.visible) st->list_top = index - l.visible + 1;
  st->list_top = std::clamp(st->list_top, 0, l.max_top);
}

// Clamps first, so callers may pass a position beyond either end, as the wheel and the scroll
// steps do; at an end nothing changes and nothing is repainted.
void set_list_top(HWND hwnd, ComboState* st, int top) {
  Layout l = layout_of(hwnd, *st);
  top = std::clamp(top, 0, l.max_top);
  if (top == st->list_top) return;
  st->list_top = top;
  InvalidateRect(hwnd, nullptr, TRUE);
}

// ---------------------------------------------------------------- dropping and closing

void end_mouse(HWND hwnd, ComboState* st) {
  st->tracking = false;
  st->button_down = false;
  st->sdrag = ScrollDrag{};
  (void)hwnd;
}

// The highlight starts on the selection, and the list is scrolled just far enough to show it. The
// notification comes last, when the state is complete, because its handler may run any code. With
// user false, as for CB_SHOWDROPDOWN, nothing is sent.
void drop(HWND hwnd, ComboState* st, bool user) {
  if (st->dropped) return;
  st->dropped = true;
  st->hot = st->sel;
  st->list_top = 0;
  show_in_list(hwnd, st, st->sel);
  SetCapture(hwnd);
  InvalidateRect(hwnd, nullptr, TRUE);
  if (user) notify(hwnd, CBN_DROPDOWN);
}

void close_up(HWND hwnd, ComboState* st, bool user) {
  // Runs even when the list is already closed, so that no press is left over.
  end_mouse(hwnd, st);
  if (!st->dropped) return;
  // Cleared before the capture is released and the parent notified: if either leads back here, the
  // call finds a closed list and returns without a second CBN_CLOSEUP. The selection stays as it
  // was and the highlight is not taken over.
  st->dropped = false;
  if (GetCapture() == hwnd) ReleaseCapture();
  InvalidateRect(hwnd, nullptr, TRUE);
  if (user) notify(hwnd, CBN_CLOSEUP);
}

// The user's choice of a line. Sends CBN_SELCHANGE when it changes the selection; the caller
// returns right after.
void user_select(HWND hwnd, ComboState* st, int index, bool and_close) {
  index = std::clamp(index, 0, std::max(0, st->count() - 1));
  bool changed = st->valid(index) && index != st->sel;
  if (changed) {
    st->sel = index;
    st->hot = index;
    show_in_list(hwnd, st, index);
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  if (and_close && st->dropped) {
    // Closes in place instead of through close_up, so that the list is already closed when
    // CBN_SELCHANGE arrives and CBN_CLOSEUP follows it.
    end_mouse(hwnd, st);
    st->dropped = false;
    if (GetCapture() == hwnd) ReleaseCapture();
    InvalidateRect(hwnd, nullptr, TRUE);
    if (changed) notify(hwnd, CBN_SELCHANGE);
    // The handler of CBN_SELCHANGE may have destroyed the window; for the same reason st is not
    // used after the first notification.
    if (IsWindow(hwnd)) notify(hwnd, CBN_CLOSEUP);
    return;
  }
  if (changed) notify(hwnd, CBN_SELCHANGE);
}

int line_at(const Layout& l, const ComboState& st, POINT p) {
  if (!in_rect(l.lines, p)) return -1;
  int i = st.list_top + (p.y - l.lines.top) / st.item_height;
  return st.valid(i) ? i : -1;
}

void set_hot(HWND hwnd, ComboState* st, int i) {
  // A point on no line leaves the last highlight standing, so Enter still has a line to take after
  // the pointer has left the list.
  if (i < 0 || i == st->hot) return;
  st->hot = i;
  InvalidateRect(hwnd, nullptr, TRUE);
}

// ---------------------------------------------------------------- mouse

void mouse_down(HWND hwnd, ComboState* st, POINT p) {
  Layout l = layout_of(hwnd, *st);
  if (!st->dropped) {
    if (!in_rect(l.field, p)) return;
    // The press that opens the list also counts as tracking, so the user can press, drag to a line
    // and release there in one movement.
    st->tracking = true;
    st->button_down = true;
    drop(hwnd, st, true);
    return;
  }
  // Tested before the list, because the bar lies inside the list's rectangle and a press on it
  // must not pick a line.
  if (l.bar && in_rect(l.bar_rect, p)) {
    ScrollLayout sl = scroll_layout(l.bar_rect, true, list_info(l, *st));
    ScrollPart part = scroll_part_at(sl, p);
    st->sdrag = ScrollDrag{};
    st->sdrag.active = part != ScrollPart::None;
    st->sdrag.part = part;
    if (part == ScrollPart::Thumb) {
      // Remembers where the thumb was gripped. mouse_move subtracts it again, so the thumb does
      // not jump to the pointer.
      st->sdrag.grab = p.y - sl.thumb.top;
    } else if (int step = scroll_step(part, 1, l.visible)) {
      set_list_top(hwnd, st, st->list_top + step);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return;
  }
  if (in_rect(l.list, p)) {
    // A press on a line just highlights it; mouse_up makes the selection.
    st->tracking = true;
    set_hot(hwnd, st, line_at(l, *st, p));
    return;
  }
  // on the field again, or anywhere else: the list closes, the selection stays
  close_up(hwnd, st, true);
}

void mouse_move(HWND hwnd, ComboState* st, POINT p, WPARAM keys) {
  if (!st->dropped) return;
  // The button is up although no release was seen, so the press and any drag end here. The list
  // stays open, and the highlight goes on following the pointer.
  if (!(keys & MK_LBUTTON)) {
    st->tracking = false;
    if (st->button_down) {
      st->button_down = false;
      InvalidateRect(hwnd, nullptr, TRUE);
    }
    st->sdrag = ScrollDrag{};
  }
  Layout l = layout_of(hwnd, *st);
  if (st->sdrag.active) {
    if (st->sdrag.part == ScrollPart::Thumb) {
      ScrollLayout sl = scroll_layout(l.bar_rect, true, list_info(l, *st));
      set_list_top(hwnd, st, scroll_pos_for_thumb(sl, list_info(l, *st), p.y - st->sdrag.grab));
    }
    // While the scroll bar is held, moving over the lines does not change the highlight.
    return;
  }
  if (st->tracking && p.x >= l.list.left && p.x < l.list.right) {
    // dragging past the ends of the list scrolls it
    if (p.y >= l.lines.bottom && p.y > l.field.bottom) {
      set_list_top(hwnd, st, st->list_top + 1);
      set_hot(hwnd, st, std::min(st->count() - 1, st->list_top + l.visible - 1));
      return;
    }
    if (p.y < l.lines.top && p.y >= l.field.bottom) {
      set_list_top(hwnd, st, st->list_top - 1);
      set_hot(hwnd, st, st->list_top);
      return;
    }
  }
  set_hot(hwnd, st, line_at(l, *st, p));
}

void mouse_up(HWND hwnd, ComboState* st, POINT p) {
  if (st->button_down) {
    st->button_down = false;
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  if (st->sdrag.active) {
    st->sdrag = ScrollDrag{};
    InvalidateRect(hwnd, nullptr, TRUE);
    // Releasing the scroll bar leaves the list open and picks nothing, even when the pointer is
    // over a line by then.
    return;
  }
  if (!st->dropped || !st->tracking) return;  // a release without its press does nothing
  st->tracking = false;
  Layout l = layout_of(hwnd, *st);
  int i = line_at(l, *st, p);
  // Released anywhere else, the list stays open; this is how a simple click on the field drops it
  // and leaves it down.
  if (i >= 0) user_select(hwnd, st, i, true);  // released on a line: picked
}

// ---------------------------------------------------------------- keys

bool key_down(HWND hwnd, ComboState* st, WPARAM vk) {
  // The function answers true when the key is used up, and false to pass it to DefWindowProc. The
  // calls that notify come last in their cases, since a handler may destroy the window and st with
  // it.
  int n = st->count();
  int cur = st->sel;
  Layout l = layout_of(hwnd, *st);
  switch (vk) {
    case VK_F4:
      if (st->dropped) {
        close_up(hwnd, st, true);
      } else {
        drop(hwnd, st, true);
      }
      return true;
    case VK_ESCAPE:
      if (!st->dropped) return false;
      close_up(hwnd, st, true);
      return true;
    case VK_RETURN:
      if (!st->dropped) return false;
      // The highlight may have moved with the mouse without touching the selection, so Enter takes
      // it over. If both are the same line, the list closes without CBN_SELCHANGE.
      if (st->valid(st->hot) && st->hot != st->sel) {
        user_select(hwnd, st, st->hot, true);
      } else {
        close_up(hwnd, st, true);
      }
      return true;
    case VK_UP:
    case VK_LEFT:
      if (n) user_select(hwnd, st, cur < 0 ? 0 : cur - 1, false);
      return true;
    case VK_DOWN:
    case VK_RIGHT:
      if (n) user_select(hwnd, st, cur < 0 ? 0 : cur + 1, false);
      return true;
    case VK_PRIOR:
      // A page is one line less than the visible count, so one line stays in common: 7 visible
      // lines move the selection by 6. The minimum of 1 keeps the key working when a single line
      // is shown.
      if (n) user_select(hwnd, st, cur < 0 ? 0 : cur - std::max(1, l.visible - 1), false);
      return true;
    case VK_NEXT:
      if (n) user_select(hwnd, st, cur < 0 ? 0 : cur + std::max(1, l.visible - 1), false);
      return true;
    case VK_HOME:
      if (n) user_select(hwnd, st, 0, false);
      return true;
    case VK_END:
      if (n) user_select(hwnd, st, n - 1, false);
      return true;
    default:
      return false;
  }
}

// A typed character selects the next line that begins with it.
void type_select(HWND hwnd, ComboState* st, WPARAM wParam) {
  const std::string ch = type_select_bytes(wParam, false);
  if (ch.empty()) return;
  int i = st->items.next_starting_with(ch, st->sel < 0 ? -1 : st->sel, 1);
  if (i >= 0) user_select(hwnd, st, i, false);
}

// Losing the focus or being disabled closes the dropped list (the user's close: CBN_CLOSEUP).
const FocusRules<ComboState> kFocusRules{CBN_SETFOCUS, CBN_KILLFOCUS, [](HWND hwnd, ComboState* st) {
                                           close_up(hwnd, st, true);
                                           // close_up may have sent CBN_CLOSEUP, and its handler
                                           // may have destroyed the window; the answer tells
                                           // whether it still exists.
                                           return IsWindow(hwnd) != FALSE;
                                         }};

// The program's messages change the state directly or pass user = false, which keeps them silent;
// input goes through user_select or passes user = true. A new message has to keep to the right
// side of this, or the program would be notified of its own changes.
LRESULT combobox_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (default_message(hwnd, msg, wParam, lParam, &result)) return result;
  ComboState* st = state_of<ComboState>(hwnd);
  if (!st) return without_state(hwnd, msg, wParam, lParam);
  if (focus_or_enable(hwnd, msg, wParam, st, kFocusRules)) return 0;
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;

    // ---- the program's messages (never notify)
    case CB_ADDSTRING: {
      if (st->count() >= kCapacity) return CB_ERRSPACE;
      const char* s = reinterpret_cast<const char*>(lParam);
      if (!st->items.add_line(st->count(), s)) return CB_ERRSPACE;
      InvalidateRect(hwnd, nullptr, TRUE);
      return st->count() - 1;
    }
    case CB_GETCOUNT:
      return st->count();
    case CB_GETCURSEL:
      return st->valid(st->sel) ? st->sel : CB_ERR;
    case CB_SETCURSEL: {
      // The low word is read as signed, so 0xFFFF means -1. An index that names no line clears the
      // selection and answers CB_ERR.
      int i = static_cast<int16_t>(static_cast<WORD>(wParam));
      int now = st->valid(i) ? i : -1;
      if (now != st->sel) {
        st->sel = now;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      // Set even when the selection is unchanged, so the highlight returns to it from wherever the
      // mouse had left it.
      st->hot = now;
      if (st->dropped) show_in_list(hwnd, st, now);
      return now < 0 ? CB_ERR : now;
    }
    case CB_GETLBTEXT:
      return copy_line_out(st->items, static_cast<int16_t>(static_cast<WORD>(wParam)), lParam, CB_ERR);
    case CB_GETLBTEXTLEN: {
      int i = static_cast<int16_t>(static_cast<WORD>(wParam));
      return st->valid(i) ? static_cast<LRESULT>(st->items.line_size(i)) : CB_ERR;
    }
    case CB_RESETCONTENT:
      // Closes without notifying while the lines still exist; the indexes are reset afterwards
      // because the lines they named are gone.
      close_up(hwnd, st, false);
      st->items.clear_lines();
      st->sel = st->hot = -1;
      st->list_top = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case CB_SHOWDROPDOWN:
      if (wParam) {
        drop(hwnd, st, false);
      } else {
        close_up(hwnd, st, false);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return st->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      RECT* out = reinterpret_cast<RECT*>(lParam);
      if (!out) return CB_ERR;
      // The layout includes the list whether or not it is dropped, so a closed box answers the
      // rectangle it would take when open.
      Layout l = layout_of(hwnd, *st);
      POINT origin{0, 0};
      ClientToScreen(hwnd, &origin);
      *out = RECT{origin.x, origin.y, origin.x + l.list.right, origin.y + l.list.bottom};
      return TRUE;
    }
    case CB_GETITEMHEIGHT:
      // Index -1 asks for the height of the field; other values get the common height of a list
      // line.
      return static_cast<int16_t>(static_cast<WORD>(wParam)) == -1 ? layout_of(hwnd, *st).field.bottom
                                                                    : st->item_height;
    case WM_GETTEXT:
      // The text of the control is its selected line, and empty without a selection.
      return copy_text_out(st->valid(st->sel) ? st->items.line(st->sel) : std::string_view(), wParam,
                           lParam);
    case WM_GETTEXTLENGTH:
      return st->valid(st->sel) ? static_cast<LRESULT>(st->items.line_size(st->sel)) : 0;

    // ---- the user
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != hwnd) {
        // the focus first: a click on the field of a closed box drops it afterwards
        Layout l = layout_of(hwnd, *st);
        // A press below the field of a closed box does not even take the focus.
        if (!st->dropped && !in_rect(l.field, point_of(lParam))) return 0;
        // Moving the focus runs the parent's handlers, so the state is fetched again, and the
        // click goes on only if the window still exists and really has the focus.
        st = focus_for_click<ComboState>(hwnd);
        if (!st || GetFocus() != hwnd) return 0;
      }
      mouse_down(hwnd, st, point_of(lParam));
      return 0;
    }
    case WM_MOUSEMOVE:
      mouse_move(hwnd, st, point_of(lParam), wParam);
      return 0;
    case WM_LBUTTONUP:
      mouse_up(hwnd, st, point_of(lParam));
      return 0;
    case WM_MOUSEWHEEL: {
      // the wheel turns the dropped list, or the selection of the focused box; elsewhere it
      // goes on to the parent
      if (!st->dropped && !st->focused) return DefWindowProc(hwnd, msg, wParam, lParam);
      const int notches = wheel_notches(&st->wheel_rest, wParam);
      if (!notches) return 0;
      if (st->dropped) {
        set_list_top(hwnd, st, st->list_top - notches * kWheelLines);
      } else if (st->count()) {
        user_select(hwnd, st, st->sel < 0 ? 0 : st->sel - notches, false);
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (key_down(hwnd, st, wParam)) return 0;
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_SYSKEYDOWN:
      if (wParam == VK_DOWN || wParam == VK_UP) {
        if (st->dropped) {
          // Alt+Up/Down closes with the highlighted line
          if (st->valid(st->hot) && st->hot != st->sel) {
            user_select(hwnd, st, st->hot, true);
          } else {
            close_up(hwnd, st, true);
          }
        } else {
          drop(hwnd, st, true);
        }
        return 0;
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_CHAR:
      type_select(hwnd, st, wParam);
      return 0;
    case WM_SIZE:
      // A new size can change how many lines fit, so the highlighted line is brought back into
      // view.
      if (st->dropped) show_in_list(hwnd, st, st->hot);
      return DefWindowProc(hwnd, msg, wParam, lParam);
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// ---------------------------------------------------------------- painting and hit testing

const ComboState& state_for_paint(HWND hwnd, ComboState* fresh) {
  // Gives the window's own state, or the caller's fresh one set up from the font when there is
  // none yet. The reference may point to fresh, so it must not outlive it.
  ComboState* st = static_cast<ComboState*>(winsys::window_data(hwnd));
  if (st) return *st;
  fresh->init(hwnd);
  return *fresh;
}

void paint_combobox(HWND hwnd, Canvas& c) {
  ComboState fresh;
  const ComboState& st = state_for_paint(hwnd, &fresh);
  Layout l = layout_of(hwnd, st);
  bool enabled = IsWindowEnabled(hwnd) != FALSE;
  const RECT& f = l.field;
  c.fill_rect(f, colors::kWindow);
  c.frame_rect(f, colors::kDarkShadow);
  // the drop button
  RECT b = l.button;
  c.fill_rect(b, colors::kFace);
  c.frame_rect(b, colors::kDarkShadow);
  RECT bin{b.left + 1, b.top + 1, b.right - 1, b.bottom - 1};
  if (st.button_down) {
    draw_sunken(c, bin);
  } else {
    draw_raised(c, bin);
  }
  RECT glyph = st.button_down ? RECT{bin.left + 1, bin.top + 1, bin.right + 1, bin.bottom + 1} : bin;
  draw_arrow(c, glyph, Arrow::Down, enabled ? colors::kText : colors::kGrayText);
  // the selection
  RECT text_area{f.left + 2, f.top + 2, b.left - 1, f.bottom - 2};
  // On a very narrow or low box the frame and button are drawn, but there is no room for the
  // selection.
  if (text_area.right <= text_area.left || text_area.bottom <= text_area.top) return;
  bool highlight = st.focused && enabled;
  if (highlight) c.fill_rect(text_area, colors::kHighlight);
  if (st.valid(st.sel)) {
    c.push(text_area);
    int lh = winsys::text_measure().line_height();
    winsys::Color ink = !enabled ? colors::kGrayText : highlight ? colors::kHighlightText : colors::kText;
    // The coordinates are relative to the pushed area, which begins at x = 2: the text starts at 2
    // + 4 - 2 = 4, the same column as the lines of the list.
    c.text(kTextIndent - 2, (text_area.bottom - text_area.top - lh) / 2, st.items.line(st.sel), ink);
    c.pop();
  }
  if (highlight) c.dotted_rect(text_area, colors::kHighlightText);
}

void paint_combobox_list(HWND hwnd, Canvas& c) {
  ComboState fresh;
  const ComboState& st = state_for_paint(hwnd, &fresh);
  if (!st.dropped) return;
  Layout l = layout_of(hwnd, st);
  c.fill_rect(l.list, colors::kWindow);
  c.frame_rect(l.list, colors::kDarkShadow);
  int w = l.lines.right - l.lines.left, h = l.lines.bottom - l.lines.top;
  if (w > 0 && h > 0) {
    c.push(l.lines);
    int lh = winsys::text_measure().line_height();
    // Keeps the loop within the items; in an empty list last is -1 and no line is drawn.
    int last = std::min(st.count() - 1, st.list_top + l.visible);
    for (int i = st.list_top; i <= last; ++i) {
      int y = (i - st.list_top) * st.item_height;
      bool hot = i == st.hot;
      if (hot) c.fill_rect(RECT{0, y, w, y + st.item_height}, colors::kHighlight);
      c.text(kTextIndent - 1, y + (st.item_height - lh) / 2, st.items.line(i), hot ? colors::kHighlightText : colors::kText);
    }
    c.pop();
  }
  if (l.bar) {
    // The thumb is not drawn pressed while it is dragged; the other parts of the bar are.
    ScrollPart pressed = st.sdrag.active && st.sdrag.part != ScrollPart::Thumb ? st.sdrag.part : ScrollPart::None;
    draw_scroll_bar(c, scroll_layout(l.bar_rect, true, list_info(l, st)), pressed, true);
  }
}

bool combobox_line_origin(HWND hwnd, int index, POINT* at) {
  ComboState fresh;
  const ComboState& st = state_for_paint(hwnd, &fresh);
  if (!st.dropped || !at) return false;
  const Layout l = layout_of(hwnd, st);
  if (!st.valid(index) || index < st.list_top || index >= st.list_top + l.visible) return false;
  // as paint_combobox_list draws it
  const int lh = winsys::text_measure().line_height();
  *at = POINT{l.lines.left + kTextIndent - 1, l.lines.top + (index - st.list_top) * st.item_height + (st.item_height - lh) / 2};
  return true;
}

// The window is as tall as its dropped list, so a closed box must disown what lies below its
// field; otherwise it would catch clicks meant for the controls there.
int hit_test_combobox(HWND hwnd, POINT p) {
  ComboState fresh;
  const ComboState& st = state_for_paint(hwnd, &fresh);
  Layout l = layout_of(hwnd, st);
  if (in_rect(l.field, p)) return HTCLIENT;
  if (st.dropped && in_rect(l.list, p)) return HTCLIENT;
  return HTNOWHERE;
}

bool combobox_dropped(HWND hwnd) {
  ComboState* st = static_cast<ComboState*>(winsys::window_data(hwnd));
  return st && st->dropped;
}

}  // namespace

void register_combobox() {
  winsys::ClassHooks hooks;
  hooks.paint = paint_combobox;
  // The list is painted by its own overlay hook, apart from the field, and combobox_dropped tells
  // when that overlay is active.
  hooks.paint_overlay = paint_combobox_list;
  hooks.hit_test = hit_test_combobox;
  hooks.overlay_active = combobox_dropped;
  hooks.overlay_line_origin = combobox_line_origin;
  winsys::register_system_class("COMBOBOX", combobox_proc, hooks);
}

}  // namespace controls
