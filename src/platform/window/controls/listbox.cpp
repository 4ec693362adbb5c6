// LISTBOX: an unsorted list of byte-string lines with single, multiple or extended selection, a
// caret line, an anchor for ranges, both scroll bars (shown when needed) and a horizontal
// extent. The user's clicks and selection keys send LBN_SELCHANGE each time (with LBS_NOTIFY),
// the second press of a double click LBN_DBLCLK. The program may empty or refill the list from
// inside any notification, so after each one the handler returns without looking at its state.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/controls/controls.h"
#include "platform/window/controls/list_model.h"
#include "platform/window/controls/list_view.h"

namespace controls {
namespace {

using winsys::Canvas;
namespace colors = winsys::colors;

constexpr int kTextIndent = 2;

enum class Mode { Single, Multiple, Extended };

// Where the lines, the scroll bars and their limits lie. Only max_top depends on the number of
// lines directly; the rest changes with it only where the vertical bar comes or goes.
struct Layout {
  int border = 0;
  RECT lines{};  // where the lines are drawn
  bool vbar = false, hbar = false;
  RECT vrect{}, hrect{};
  int full = 0;     // lines that fit whole
  int max_top = 0;
  int max_h = 0;    // largest horizontal scroll
};

// The lines and their selection are the list model's; the focus is the control base's.
struct ListState : ControlBase, ListModel {
  int top = 0;
  int caret = 0;
  int anchor = 0;
  int hscroll = 0;
  int extent = 0;
  int capacity = 32767;
  int item_height = 18;
  Mode mode = Mode::Single;
  bool notify_user = false;  // LBS_NOTIFY
  int wheel_rest = 0;

  // a selection made by dragging with the button down (captured): the model's range
  bool dragging = false;

  ScrollDrag sdrag;

  // The window's style and size, kept here with the layouts they give: the layout is asked
  // for on every line added. Changed through set_size and set_extent only.
  DWORD style = 0;
  int width = 0, height = 0;
  // The layout (max_top aside) for a number of lines up to fits_below_hbar, up to fits, and
  // beyond: the lines that fit with and without a horizontal bar decide whether the vertical
  // one shows.
  Layout shapes[3];
  int fits = 0, fits_below_hbar = 0;
  // The list asked for a repaint of all of itself that has not come yet: neither a WM_PAINT nor
  // a painting since. Until one comes the window stays invalid (only its own WM_PAINT validates
  // a list box) and its frame waits to be presented, so asking again would change nothing: a
  // line appended meanwhile does not ask.
  bool repaint_asked = false;
  // The vertical thumb last worked out for an appended line, with what it was worked out from:
  // the next line appended asks for it again as its "before".
  int thumb_length = -1, thumb_thick = 0, thumb_pos = 0, thumb_max = 0, thumb_page = 0;
  ThumbSpan thumb;
  ThumbSpan vthumb(int length, int thick, int pos, int max, int page) {
    if (length != thumb_length || thick != thumb_thick || pos != thumb_pos || max != thumb_max || page != thumb_page) {
      thumb_length = length;
      thumb_thick = thick;
      thumb_pos = pos;
      thumb_max = max;
      thumb_page = page;
      thumb = scroll_thumb(length, thick, ScrollInfo{pos, max, page});
    }
    return thumb;
  }

  void init(HWND hwnd) {
    style = GetWindowStyle(hwnd);
    Geometry g = geometry(hwnd);
    mode = (style & LBS_EXTENDEDSEL) ? Mode::Extended : (style & LBS_MULTIPLESEL) ? Mode::Multiple : Mode::Single;
    notify_user = (style & LBS_NOTIFY) != 0;
    capacity = winsys::listbox_capacity();
    item_height = std::max(1, winsys::text_measure().line_height() + 2);
    set_size(g.width, g.height);
  }
  void set_size(int w, int h) {
    width = w;
    height = h;
    reshape();
  }
  void set_extent(int e) {
    extent = e;
    reshape();
  }
  void reshape();
  const Layout& shape_for(int lines_count) const {
    return shapes[lines_count <= fits_below_hbar ? 0 : lines_count <= fits ? 1 : 2];
  }
};

// ---------------------------------------------------------------- geometry

// The layout of a list of `lines_count` lines in st's window.
Layout compute_layout(const ListState& st, int lines_count) {
  Layout l;
  DWORD style = st.style;
  l.border = (style & WS_BORDER) ? 1 : 0;
  int iw = std::max(0, st.width - 2 * l.border), ih = std::max(0, st.height - 2 * l.border);
  bool v = false, h = false;
  for (int round = 0; round < 3; ++round) {
    int aw = std::max(0, iw - (v ? kScrollBarSize : 0));
    int ah = std::max(0, ih - (h ? kScrollBarSize : 0));
    h = (style & WS_HSCROLL) && st.extent > aw;
    v = (style & WS_VSCROLL) && lines_count > ah / st.item_height;
  }
  int aw = std::max(0, iw - (v ? kScrollBarSize : 0));
  int ah = std::max(0, ih - (h ? kScrollBarSize : 0));
  l.vbar = v;
  l.hbar = h;
  l.lines = RECT{l.border, l.border, l.border + aw, l.border + ah};
  l.vrect = RECT{l.border + aw, l.border, l.border + aw + (v ? kScrollBarSize : 0), l.border + ah};
  l.hrect = RECT{l.border, l.border + ah, l.border + aw, l.border + ah + (h ? kScrollBarSize : 0)};
  l.full = ah / st.item_height;
  l.max_top = std::max(0, lines_count - std::max(1, l.full));
  l.max_h = std::max(0, st.extent - aw);
  return l;
}

// The number of lines enters the layout only through the two comparisons with the lines that
// fit (with and without the horizontal bar): one layout for each side of them covers every count.
void ListState::reshape() {
  int border = (style & WS_BORDER) ? 1 : 0;
  int ih = std::max(0, height - 2 * border);
  fits = ih / item_height;
  fits_below_hbar = std::max(0, ih - kScrollBarSize) / item_height;
  shapes[0] = compute_layout(*this, fits_below_hbar);
  shapes[1] = compute_layout(*this, fits);
  shapes[2] = compute_layout(*this, fits + 1);
}

int max_top_for(const Layout& shape, int lines_count) { return std::max(0, lines_count - std::max(1, shape.full)); }

Layout layout_of(const ListState& st) {
  Layout l = st.shape_for(st.count());
  l.max_top = max_top_for(l, st.count());
  return l;
}

ScrollInfo vinfo(const Layout& l, const ListState& st) { return ScrollInfo{st.top, l.max_top, std::max(1, l.full)}; }
ScrollInfo hinfo(const Layout& l, const ListState& st) {
  return ScrollInfo{st.hscroll, l.max_h, std::max(1, static_cast<int>(l.lines.right - l.lines.left))};
}

int hstep() { return std::max(1, winsys::text_measure().width("M")); }

// ---------------------------------------------------------------- state changes

void set_top(HWND hwnd, ListState* st, int top) {
  Layout l = layout_of(*st);
  top = std::clamp(top, 0, l.max_top);
  if (top == st->top) return;
  st->top = top;
  InvalidateRect(hwnd, nullptr, TRUE);
}

void set_hscroll(HWND hwnd, ListState* st, int x) {
  Layout l = layout_of(*st);
  x = std::clamp(x, 0, l.max_h);
  if (x == st->hscroll) return;
  st->hscroll = x;
  InvalidateRect(hwnd, nullptr, TRUE);
}

// After a change of size, contents or extent the scroll positions may lie beyond their range.
void clamp_scroll(ListState* st) {
  Layout l = layout_of(*st);
  st->top = std::clamp(st->top, 0, l.max_top);
  st->hscroll = std::clamp(st->hscroll, 0, l.max_h);
}

void ensure_visible(HWND hwnd, ListState* st, int index) {
  Layout l = layout_of(*st);
  int full = std::max(1, l.full);
  if (index < st->top) {
    set_top(hwnd, st, index);
  } else if (index >= st->top + full) {
    set_top(hwnd, st, index - full + 1);
  }
}

void end_drags(HWND hwnd, ListState* st) {
  bool had = st->dragging || st->sdrag.active;
  st->dragging = false;
  st->end_range();
  if (st->sdrag.active) {
    st->sdrag = ScrollDrag{};
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  if (had && GetCapture() == hwnd) ReleaseCapture();
}

void user_selchange(HWND hwnd, ListState* st) {
  if (st->notify_user) notify(hwnd, LBN_SELCHANGE);
}

// ---------------------------------------------------------------- mouse on the lines

int line_at(const Layout& l, const ListState& st, int y) {
  int i = st.top + (y - l.lines.top) / st.item_height;
  if (y < l.lines.top) i = st.top - 1;
  return std::clamp(i, 0, st.count() - 1);
}

// A press on the lines: answers false when nothing was hit (no notification then).
bool press(HWND hwnd, ListState* st, POINT p, WPARAM keys) {
  Layout l = layout_of(*st);
  if (!in_rect(l.lines, p) || st->count() == 0) return false;
  int i = line_at(l, *st, p.y);
  bool shift = (keys & MK_SHIFT) != 0, ctrl = (keys & MK_CONTROL) != 0;
  switch (st->mode) {
    case Mode::Single:
      st->select_only(i);
      st->anchor = i;
      break;
    case Mode::Multiple:
      st->sel[i] = st->sel[i] ? 0 : 1;
      st->anchor = i;
      break;
    case Mode::Extended:
      if (!st->valid(st->anchor)) st->anchor = i;
      if (shift) {
        // a range from the anchor; with Ctrl it is added to what is selected
        st->begin_range(ctrl, ctrl ? st->sel[st->anchor] : 1);
        st->set_range(st->anchor, i);
      } else if (ctrl) {
        st->sel[i] = st->sel[i] ? 0 : 1;
        st->anchor = i;
        st->begin_range(true, st->sel[i]);
        st->set_range(i, i);
      } else {
        st->anchor = i;
        st->begin_range(false, 1);
        st->set_range(i, i);
      }
      break;
  }
  st->caret = i;
  if (st->mode != Mode::Multiple) {
    st->dragging = true;
    SetCapture(hwnd);
  }
  ensure_visible(hwnd, st, i);
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

// The pointer moved with the button down: the selection follows it, scrolling at the edges.
void drag_to(HWND hwnd, ListState* st, POINT p) {
  if (st->count() == 0) return;
  Layout l = layout_of(*st);
  int i;
  if (p.y < l.lines.top) {
    set_top(hwnd, st, st->top - 1);
    i = st->top;
  } else if (p.y >= l.lines.bottom) {
    set_top(hwnd, st, st->top + 1);
    i = std::min(st->count() - 1, st->top + std::max(1, l.full) - 1);
  } else {
    i = line_at(l, *st, p.y);
  }
  if (i == st->caret) return;
  st->caret = i;
  if (st->mode == Mode::Single) {
    st->select_only(i);
    st->anchor = i;
  } else {
    st->set_range(st->anchor, i);
  }
  ensure_visible(hwnd, st, i);
  InvalidateRect(hwnd, nullptr, TRUE);
  user_selchange(hwnd, st);
}

// ---------------------------------------------------------------- scroll bars

void scroll_by_part(HWND hwnd, ListState* st, bool vertical, ScrollPart part) {
  Layout l = layout_of(*st);
  if (vertical) {
    if (int step = scroll_step(part, 1, std::max(1, l.full))) set_top(hwnd, st, st->top + step);
  } else {
    const int page = std::max(1, static_cast<int>(l.lines.right - l.lines.left));
    if (int step = scroll_step(part, hstep(), page)) set_hscroll(hwnd, st, st->hscroll + step);
  }
}

ScrollLayout bar_layout(const Layout& l, const ListState& st, bool vertical) {
  return vertical ? scroll_layout(l.vrect, true, vinfo(l, st)) : scroll_layout(l.hrect, false, hinfo(l, st));
}

void scroll_bar_press(HWND hwnd, ListState* st, int code, POINT p) {
  end_drags(hwnd, st);
  Layout l = layout_of(*st);
  bool vertical = code == HTVSCROLL;
  if (vertical ? !l.vbar : !l.hbar) return;
  ScrollLayout sl = bar_layout(l, *st, vertical);
  ScrollPart part = scroll_part_at(sl, p);
  if (part == ScrollPart::None) return;
  st->sdrag.active = true;
  st->sdrag.vertical = vertical;
  st->sdrag.part = part;
  st->sdrag.inside = true;
  if (part == ScrollPart::Thumb) {
    st->sdrag.grab = vertical ? p.y - sl.thumb.top : p.x - sl.thumb.left;
  } else {
    scroll_by_part(hwnd, st, vertical, part);
  }
  SetCapture(hwnd);
  InvalidateRect(hwnd, nullptr, TRUE);
}

void scroll_bar_drag(HWND hwnd, ListState* st, POINT p) {
  Layout l = layout_of(*st);
  bool vertical = st->sdrag.vertical;
  ScrollLayout sl = bar_layout(l, *st, vertical);
  if (st->sdrag.part == ScrollPart::Thumb) {
    int edge = (vertical ? p.y : p.x) - st->sdrag.grab;
    if (vertical) {
      set_top(hwnd, st, scroll_pos_for_thumb(sl, vinfo(l, *st), edge));
    } else {
      set_hscroll(hwnd, st, scroll_pos_for_thumb(sl, hinfo(l, *st), edge));
    }
    return;
  }
  bool inside = scroll_part_at(sl, p) == st->sdrag.part;
  if (inside != st->sdrag.inside) {
    st->sdrag.inside = inside;
    InvalidateRect(hwnd, nullptr, TRUE);
  }
}

// ---------------------------------------------------------------- keys

bool key_down(HWND hwnd, ListState* st, WPARAM vk) {
  bool shift = shift_down(), ctrl = ctrl_down();
  int n = st->count();
  Layout l = layout_of(*st);
  int page = std::max(1, l.full);
  if ((vk == VK_LEFT || vk == VK_RIGHT) && l.hbar) {
    set_hscroll(hwnd, st, st->hscroll + (vk == VK_LEFT ? -hstep() : hstep()));
    return true;
  }
  if (vk == VK_LEFT) vk = VK_UP;
  if (vk == VK_RIGHT) vk = VK_DOWN;
  if (n == 0) {
    return vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_HOME || vk == VK_END ||
           vk == VK_SPACE;
  }
  int caret = std::clamp(st->caret, 0, n - 1);
  int target;
  switch (vk) {
    case VK_UP: target = caret - 1; break;
    case VK_DOWN: target = caret + 1; break;
    case VK_PRIOR: target = caret > st->top ? st->top : caret - (page - 1 > 0 ? page - 1 : 1); break;
    case VK_NEXT: {
      int bottom = st->top + page - 1;
      target = caret < bottom ? bottom : caret + (page - 1 > 0 ? page - 1 : 1);
      break;
    }
    case VK_HOME: target = 0; break;
    case VK_END: target = n - 1; break;
    case VK_SPACE: {
      if (st->mode == Mode::Single) {
        st->select_only(caret);
      } else if (st->mode == Mode::Multiple || ctrl) {
        st->sel[caret] = st->sel[caret] ? 0 : 1;
        st->anchor = caret;
      } else if (shift && st->valid(st->anchor)) {
        st->begin_range(false, 1);
        st->set_range(st->anchor, caret);
      } else {
        st->select_only(caret);
        st->anchor = caret;
      }
      st->caret = caret;
      st->end_range();
      InvalidateRect(hwnd, nullptr, TRUE);
      user_selchange(hwnd, st);
      return true;
    }
    case 'A':
    case VK_OEM_2:  // Ctrl+/ as well
      if (!ctrl || st->mode == Mode::Single) return false;
      std::fill(st->sel.begin(), st->sel.end(), 1);
      InvalidateRect(hwnd, nullptr, TRUE);
      user_selchange(hwnd, st);
      return true;
    case VK_OEM_5:  // Ctrl+\ selects nothing
      if (!ctrl || st->mode == Mode::Single) return false;
      st->clear_selection();
      InvalidateRect(hwnd, nullptr, TRUE);
      user_selchange(hwnd, st);
      return true;
    default:
      return false;
  }
  target = std::clamp(target, 0, n - 1);
  st->caret = target;
  ensure_visible(hwnd, st, target);
  InvalidateRect(hwnd, nullptr, TRUE);
  if (st->mode == Mode::Multiple || (st->mode == Mode::Extended && ctrl && !shift)) {
    return true;  // the caret moves alone
  }
  if (st->mode == Mode::Extended && shift) {
    if (!st->valid(st->anchor)) st->anchor = caret;
    st->begin_range(ctrl, 1);
    st->set_range(st->anchor, target);
    st->end_range();
  } else {
    st->select_only(target);
    st->anchor = target;
  }
  user_selchange(hwnd, st);
  return true;
}

// A typed character moves to the next line that begins with it (letters in either case).
void type_select(HWND hwnd, ListState* st, WPARAM wParam) {
  const std::string ch = type_select_bytes(wParam, true);
  if (ch.empty()) return;
  int n = st->count();
  if (n == 0) return;
  // from the line after the caret; the caret line itself when it is not selected yet
  int first = st->valid(st->caret) && !st->sel[st->caret] ? 0 : 1;
  int i = st->next_starting_with(ch, std::clamp(st->caret, 0, n - 1), first);
  if (i < 0) return;
  st->caret = i;
  if (st->mode != Mode::Multiple) {
    st->select_only(i);
    st->anchor = i;
  }
  ensure_visible(hwnd, st, i);
  InvalidateRect(hwnd, nullptr, TRUE);
  if (st->mode != Mode::Multiple) user_selchange(hwnd, st);
}

// ---------------------------------------------------------------- content

// The whole list is to be painted again.
void repaint(HWND hwnd, ListState* st) {
  InvalidateRect(hwnd, nullptr, TRUE);
  st->repaint_asked = true;
}

void contents_changed(HWND hwnd, ListState* st) {
  clamp_scroll(st);
  repaint(hwnd, st);
}

// Whether the scroll bars look different after one line was appended (old_count lines before).
// With the same bars shown the bars lie where they lay; only the vertical thumb may move.
bool looks_different(const Layout& before, const Layout& after, ListState* st, int old_count) {
  if (before.vbar != after.vbar || before.hbar != after.hbar) return true;
  if (!after.vbar) return false;
  int length = after.vrect.bottom - after.vrect.top, thick = after.vrect.right - after.vrect.left;
  int page = std::max(1, after.full);
  ThumbSpan a = st->vthumb(length, thick, st->top, max_top_for(before, old_count), page);
  ThumbSpan b = st->vthumb(length, thick, st->top, max_top_for(after, old_count + 1), page);
  return a != b;
}

LRESULT insert(HWND hwnd, ListState* st, int index, LPARAM text) {
  if (st->count() >= st->capacity) return LB_ERRSPACE;
  const char* s = reinterpret_cast<const char*>(text);
  if (index < 0) index = st->count();
  if (index > st->count()) return LB_ERR;
  if (index < st->count()) {
    // indices move: a drag in progress would set the wrong lines
    end_drags(hwnd, st);
    if (!st->add_line(index, s)) return LB_ERRSPACE;
    if (st->caret >= index) ++st->caret;
    if (st->anchor >= index) ++st->anchor;
    contents_changed(hwnd, st);
    return index;
  }
  // Appending (a search lists lines one by one): the scroll positions stay in range, and the
  // picture changes only when the line shows or the scroll bar moves.
  if (!st->add_line(index, s)) return LB_ERRSPACE;
  if (st->repaint_asked) return index;
  const Layout& before = st->shape_for(index);
  const Layout& after = st->shape_for(index + 1);
  bool shows = index <= st->top + after.full;
  if (shows || looks_different(before, after, st, index)) repaint(hwnd, st);
  return index;
}

LRESULT delete_line(HWND hwnd, ListState* st, int index) {
  if (!st->valid(index)) return LB_ERR;
  end_drags(hwnd, st);
  st->remove_line(index);
  int n = st->count();
  if (st->caret > index) --st->caret;
  if (st->anchor > index) --st->anchor;
  st->caret = std::clamp(st->caret, 0, std::max(0, n - 1));
  st->anchor = std::clamp(st->anchor, 0, std::max(0, n - 1));
  contents_changed(hwnd, st);
  return n;
}

void reset_content(HWND hwnd, ListState* st) {
  end_drags(hwnd, st);
  st->clear_lines();
  // both scroll positions go back to the start, so a list that is refilled never shows its
  // short lines scrolled out of view
  st->top = st->caret = st->anchor = 0;
  st->hscroll = 0;
  st->wheel_rest = 0;
  contents_changed(hwnd, st);
}

int index_arg(WPARAM wParam) { return static_cast<int16_t>(static_cast<WORD>(wParam)); }

// ---------------------------------------------------------------- messages

// The program's messages about the lines: adding, deleting, reading them, the horizontal extent.
// They never notify. Nothing for any other message.
std::optional<LRESULT> contents_message(HWND hwnd, ListState* st, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool multi = st->mode != Mode::Single;
  switch (msg) {
    case LB_ADDSTRING:
      return insert(hwnd, st, -1, lParam);
    case LB_INSERTSTRING:
      return insert(hwnd, st, index_arg(wParam), lParam);
    case LB_DELETESTRING:
      return delete_line(hwnd, st, index_arg(wParam));
    case LB_RESETCONTENT:
      reset_content(hwnd, st);
      return 0;
    case LB_GETCOUNT:
      return st->count();
    case LB_GETSELCOUNT:
      if (!multi) return LB_ERR;
      return std::count(st->sel.begin(), st->sel.end(), 1);
    case LB_GETSELITEMS: {
      if (!multi) return LB_ERR;
      int16_t* out = reinterpret_cast<int16_t*>(lParam);
      int room = static_cast<int>(std::min<WPARAM>(wParam, 32767));
      if (!out) return 0;
      int k = 0;
      for (int i = 0; i < st->count() && k < room; ++i) {
        if (st->sel[i]) out[k++] = static_cast<int16_t>(i);
      }
      return k;
    }
    case LB_GETTEXTLEN: {
      int i = index_arg(wParam);
      return st->valid(i) ? static_cast<LRESULT>(st->line_size(i)) : LB_ERR;
    }
    case LB_GETTEXT:
      return copy_line_out(*st, index_arg(wParam), lParam, LB_ERR);
    case LB_SETHORIZONTALEXTENT:
      if (st->extent != static_cast<int>(std::min<WPARAM>(wParam, 0x7FFF))) {
        st->set_extent(static_cast<int>(std::min<WPARAM>(wParam, 0x7FFF)));
        contents_changed(hwnd, st);
      }
      return 0;
    case LB_GETHORIZONTALEXTENT:
      return st->extent;
    default:
      return std::nullopt;
  }
}

// The program's messages about the selection, the caret, the top line and the lines' places.
// They never notify. Nothing for any other message.
std::optional<LRESULT> selection_message(HWND hwnd, ListState* st, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool multi = st->mode != Mode::Single;
  switch (msg) {
    case LB_SETSEL: {
      if (!multi) return LB_ERR;
      int i = static_cast<int16_t>(LOWORD(lParam));
      uint8_t on = wParam ? 1 : 0;
      if (i == -1) {
        if (std::any_of(st->sel.begin(), st->sel.end(), [&](uint8_t v) { return v != on; })) {
          std::fill(st->sel.begin(), st->sel.end(), on);
          InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
      }
      if (!st->valid(i)) return LB_ERR;
      if (st->sel[i] != on) {
        st->sel[i] = on;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    }
    case LB_GETSEL: {
      int i = index_arg(wParam);
      return st->valid(i) ? st->sel[i] : LB_ERR;
    }
    case LB_SETCURSEL: {
      int i = index_arg(wParam);
      if (!st->valid(i)) {
        if (i == -1 && !multi && std::any_of(st->sel.begin(), st->sel.end(), [](uint8_t v) { return v; })) {
          st->clear_selection();
          InvalidateRect(hwnd, nullptr, TRUE);
        }
        return LB_ERR;
      }
      st->select_only(i);
      st->caret = st->anchor = i;
      ensure_visible(hwnd, st, i);
      InvalidateRect(hwnd, nullptr, TRUE);
      return i;
    }
    case LB_GETCURSEL:
      if (st->count() == 0) return LB_ERR;
      if (multi) return st->caret;
      for (int i = 0; i < st->count(); ++i) {
        if (st->sel[i]) return i;
      }
      return LB_ERR;
    case LB_SETCARETINDEX: {
      int i = index_arg(wParam);
      if (!st->valid(i)) return LB_ERR;
      if (st->caret != i) {
        st->caret = i;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      ensure_visible(hwnd, st, i);
      return 0;
    }
    case LB_GETCARETINDEX:
      return st->caret;
    case LB_SETTOPINDEX: {
      int i = index_arg(wParam);
      if (!st->valid(i)) return LB_ERR;
      set_top(hwnd, st, i);
      return 0;
    }
    case LB_GETTOPINDEX:
      return st->top;
    case LB_GETITEMRECT: {
      int i = index_arg(wParam);
      RECT* out = reinterpret_cast<RECT*>(lParam);
      if (!out || !(st->valid(i) || (i == 0 && st->count() == 0))) return LB_ERR;
      Layout l = layout_of(*st);
      int y = l.lines.top + (i - st->top) * st->item_height;
      *out = RECT{l.lines.left, y, l.lines.right, y + st->item_height};
      return 1;
    }
    case LB_GETITEMHEIGHT:
      return st->item_height;
    default:
      return std::nullopt;
  }
}

// The user's mouse, wheel and keys. False for a message it leaves to the default procedure.
bool user_message(HWND hwnd, ListState* st, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      end_drags(hwnd, st);
      st = focus_for_click<ListState>(hwnd);
      if (!st) return true;
      if (!press(hwnd, st, point_of(lParam), wParam)) return true;
      if (st->notify_user) {
        notify(hwnd, LBN_SELCHANGE);
        if (msg == WM_LBUTTONDBLCLK && IsWindow(hwnd)) notify(hwnd, LBN_DBLCLK);
      }
      return true;
    }
    case WM_MOUSEMOVE:
      if (!st->dragging && !st->sdrag.active) return true;
      if (!(wParam & MK_LBUTTON) || GetCapture() != hwnd) {
        end_drags(hwnd, st);  // its button-up was thrown away
        return true;
      }
      if (st->sdrag.active) {
        scroll_bar_drag(hwnd, st, point_of(lParam));
      } else {
        drag_to(hwnd, st, point_of(lParam));
      }
      return true;
    case WM_LBUTTONUP:
      end_drags(hwnd, st);
      return true;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      if (wParam == HTVSCROLL || wParam == HTHSCROLL) {
        scroll_bar_press(hwnd, st, static_cast<int>(wParam), point_of(lParam));
        return true;
      }
      return false;
    case WM_MOUSEWHEEL: {
      const int notches = wheel_notches(&st->wheel_rest, wParam);
      if (notches) set_top(hwnd, st, st->top - notches * kWheelLines);
      return true;
    }
    case WM_KEYDOWN:
      return key_down(hwnd, st, wParam);
    case WM_CHAR:
      type_select(hwnd, st, wParam);
      return true;
    default:
      return false;
  }
}

const FocusRules<ListState> kFocusRules{LBN_SETFOCUS, LBN_KILLFOCUS, [](HWND hwnd, ListState* st) {
                                          end_drags(hwnd, st);
                                          return true;
                                        }};

LRESULT listbox_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    if (void* data = winsys::window_data(hwnd)) static_cast<ListState*>(data)->repaint_asked = false;
  }
  LRESULT result = 0;
  if (default_message(hwnd, msg, wParam, lParam, &result)) return result;
  ListState* st = state_of<ListState>(hwnd);
  if (!st) return without_state(hwnd, msg, wParam, lParam);
  if (msg == WM_GETDLGCODE) return DLGC_WANTARROWS | DLGC_WANTCHARS;
  if (std::optional<LRESULT> r = contents_message(hwnd, st, msg, wParam, lParam)) return *r;
  if (std::optional<LRESULT> r = selection_message(hwnd, st, msg, wParam, lParam)) return *r;
  if (user_message(hwnd, st, msg, wParam, lParam)) return 0;
  if (focus_or_enable(hwnd, msg, wParam, st, kFocusRules)) return 0;
  if (msg == WM_SIZE) {
    st->set_size(LOWORD(lParam), HIWORD(lParam));
    contents_changed(hwnd, st);
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// ---------------------------------------------------------------- painting and hit testing

void paint_listbox(HWND hwnd, Canvas& c) {
  ListState* st = static_cast<ListState*>(winsys::window_data(hwnd));
  ListState fresh;
  if (st) {
    st->repaint_asked = false;
  } else {
    fresh.init(hwnd);
    st = &fresh;
  }
  Geometry g = geometry(hwnd);
  bool enabled = IsWindowEnabled(hwnd) != FALSE;
  Layout l = layout_of(*st);
  c.fill_rect(RECT{0, 0, g.width, g.height}, colors::kWindow);
  if (l.border) c.frame_rect(RECT{0, 0, g.width, g.height}, colors::kDarkShadow);
  int w = l.lines.right - l.lines.left, h = l.lines.bottom - l.lines.top;
  if (w > 0 && h > 0) {
    c.push(l.lines);
    const winsys::TextMeasure& tm = winsys::text_measure();
    int ih = st->item_height;
    int text_dy = (ih - tm.line_height()) / 2;
    int last = std::min(st->count() - 1, st->top + (h + ih - 1) / ih);
    for (int i = st->top; i <= last; ++i) {
      int y = (i - st->top) * ih;
      bool selected = st->sel[i] != 0;
      if (selected) c.fill_rect(RECT{0, y, w, y + ih}, colors::kHighlight);
      winsys::Color ink = !enabled ? colors::kGrayText : selected ? colors::kHighlightText : colors::kText;
      if (st->line_size(i)) c.text(kTextIndent - st->hscroll, y + text_dy, st->line(i), ink);
      if (st->focused && i == st->caret) c.dotted_rect(RECT{0, y, w, y + ih}, selected ? colors::kHighlightText : colors::kText);
    }
    if (st->focused && st->count() == 0) c.dotted_rect(RECT{0, 0, w, std::min(h, ih)}, colors::kText);
    c.pop();
  }
  auto pressed = [&](bool vertical) {
    if (!st->sdrag.active || st->sdrag.vertical != vertical || !st->sdrag.inside) return ScrollPart::None;
    return st->sdrag.part == ScrollPart::Thumb ? ScrollPart::None : st->sdrag.part;
  };
  if (l.vbar) draw_scroll_bar(c, bar_layout(l, *st, true), pressed(true), enabled);
  if (l.hbar) draw_scroll_bar(c, bar_layout(l, *st, false), pressed(false), enabled);
  if (l.vbar && l.hbar) c.fill_rect(RECT{l.vrect.left, l.hrect.top, l.vrect.right, l.hrect.bottom}, colors::kFace);
}

int hit_test_listbox(HWND hwnd, POINT p) {
  Geometry g = geometry(hwnd);
  if (!in_rect(RECT{0, 0, g.width, g.height}, p)) return HTNOWHERE;
  ListState* st = static_cast<ListState*>(winsys::window_data(hwnd));
  if (!st) return HTCLIENT;
  Layout l = layout_of(*st);
  if (l.vbar && in_rect(l.vrect, p)) return HTVSCROLL;
  if (l.hbar && in_rect(l.hrect, p)) return HTHSCROLL;
  return HTCLIENT;
}

}  // namespace

void register_listbox() {
  winsys::ClassHooks hooks;
  hooks.paint = paint_listbox;
  hooks.hit_test = hit_test_listbox;
  winsys::register_system_class("LISTBOX", listbox_proc, hooks);
}

}  // namespace controls
