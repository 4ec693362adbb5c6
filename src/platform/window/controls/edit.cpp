// EDIT: a single line of UTF-8 text with a caret, a selection, horizontal scrolling that keeps
// the caret in view, the usual editing keys and the clipboard. The caret moves and the deletions
// remove whole characters; a byte that starts no valid character counts as one. The text lives
// here and the window's own text is kept equal to it, so GetWindowText and WM_GETTEXT agree.
// Only the user's edits send EN_CHANGE.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/window/controls/controls.h"
#include "platform/window/controls/text_runs.h"

namespace controls {
namespace {

using winsys::Canvas;
namespace colors = winsys::colors;

constexpr int kMargin = 2;  // between the border and the text

struct EditState : ControlBase {
  std::string text;
  size_t caret = 0;   // byte offset, always at a character start
  size_t anchor = 0;  // the other end of the selection
  int scroll = 0;     // pixels of text scrolled out at the left
  size_t limit = 0;   // 0: none
  bool mouse_down = false;
  bool can_undo = false;
  std::string undo_text;
  size_t undo_caret = 0, undo_anchor = 0;
  // the widths of the text, kept up to date with each edit (the box has no length limit)
  mutable TextRuns runs;

  void init(HWND hwnd) {
    winsys::WindowInfo info;
    if (winsys::window_info(hwnd, &info)) text = info.text;
  }
  size_t lo() const { return std::min(caret, anchor); }
  size_t hi() const { return std::max(caret, anchor); }
};

int border_of(HWND hwnd) { return (GetWindowStyle(hwnd) & WS_BORDER) ? 1 : 0; }

// The width available to the text.
int visible_width(HWND hwnd) { return std::max(1, geometry(hwnd).width - 2 * (border_of(hwnd) + kMargin)); }

int prefix_width(const EditState& st, size_t n) { return st.runs.prefix(st.text, n); }

void ensure_caret_visible(HWND hwnd, EditState* st) {
  int vw = visible_width(hwnd);
  int cx = prefix_width(*st, st->caret);
  int total = st->runs.total(st->text);
  int scroll = st->scroll;
  if (cx < scroll) scroll = cx;
  if (cx > scroll + vw - 1) scroll = cx - vw + 1;
  // never leave blank room at the right while text is scrolled out at the left
  scroll = std::min(scroll, std::max(0, total - vw + 1));
  scroll = std::max(0, scroll);
  st->scroll = scroll;
}

void changed_view(HWND hwnd, EditState* st) {
  ensure_caret_visible(hwnd, st);
  InvalidateRect(hwnd, nullptr, TRUE);
}

void sync_window_text(HWND hwnd, const EditState& st) {
  DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(st.text.c_str()));
}

// Snaps a byte offset down to the start of the character holding it.
size_t snap(const std::string& s, size_t pos) {
  pos = std::min(pos, s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t next = utf8_next(s, i);
    if (next > pos) return i;
    i = next;
  }
  return s.size();
}

void set_selection(HWND hwnd, EditState* st, size_t anchor, size_t caret) {
  if (st->anchor == anchor && st->caret == caret) return;
  st->anchor = anchor;
  st->caret = caret;
  changed_view(hwnd, st);
}

// Replaces the selection with `ins`. `user`: the user's edit (undo, EN_CHANGE). The caller
// returns right after: the notification may do anything.
void replace_selection(HWND hwnd, EditState* st, std::string ins, bool user) {
  size_t lo = st->lo(), hi = st->hi();
  if (st->limit) {
    size_t room = st->limit > st->text.size() - (hi - lo) ? st->limit - (st->text.size() - (hi - lo)) : 0;
    if (ins.size() > room) {
      ins.resize(utf8_prefix(ins, room));
      if (ins.empty() && lo == hi) {
        MessageBeep(0);
        return;
      }
    }
  }
  if (ins.empty() && lo == hi) return;
  if (user) {
    st->undo_text = st->text;
    st->undo_caret = st->caret;
    st->undo_anchor = st->anchor;
    st->can_undo = true;
  }
  st->text.replace(lo, hi - lo, ins);
  st->runs.replaced(st->text, lo, hi - lo, ins.size());
  st->caret = st->anchor = lo + ins.size();
  sync_window_text(hwnd, *st);
  changed_view(hwnd, st);
  if (user) notify(hwnd, EN_CHANGE);
}

void undo(HWND hwnd, EditState* st) {
  if (!st->can_undo) return;
  std::swap(st->text, st->undo_text);
  std::swap(st->caret, st->undo_caret);
  std::swap(st->anchor, st->undo_anchor);
  st->runs.reset(st->text);
  sync_window_text(hwnd, *st);
  changed_view(hwnd, st);
  notify(hwnd, EN_CHANGE);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

size_t word_left(const std::string& s, size_t pos) {
  while (pos > 0 && is_blank(s[pos - 1])) --pos;
  while (pos > 0 && !is_blank(s[pos - 1])) pos = utf8_prev(s, pos);
  return pos;
}

size_t word_right(const std::string& s, size_t pos) {
  while (pos < s.size() && !is_blank(s[pos])) pos = utf8_next(s, pos);
  while (pos < s.size() && is_blank(s[pos])) ++pos;
  return pos;
}

// ---------------------------------------------------------------- clipboard

bool copy_to_clipboard(HWND hwnd, const EditState& st) {
  size_t lo = st.lo(), hi = st.hi();
  if (lo == hi) return false;
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(hi - lo + 1));
  if (!mem) return false;
  char* p = static_cast<char*>(GlobalLock(mem));
  if (!p) {
    GlobalFree(mem);
    return false;
  }
  std::memcpy(p, st.text.data() + lo, hi - lo);
  p[hi - lo] = 0;
  GlobalUnlock(mem);
  if (!OpenClipboard(hwnd)) {
    GlobalFree(mem);
    return false;
  }
  if (!EmptyClipboard()) {
    CloseClipboard();
    GlobalFree(mem);
    return false;
  }
  SetClipboardData(CF_TEXT, mem);
  CloseClipboard();
  return true;
}

// The clipboard's text up to its first line end (this is a single-line box); false when the
// clipboard holds no text or cannot be opened.
bool clipboard_text(HWND hwnd, std::string* out) {
  if (!OpenClipboard(hwnd)) return false;
  bool ok = false;
  HANDLE mem = GetClipboardData(CF_TEXT);
  if (mem) {
    const char* p = static_cast<const char*>(GlobalLock(mem));
    if (p) {
      DWORD size = GlobalSize(mem);
      size_t n = 0;
      while (n < size && p[n] != 0 && p[n] != '\r' && p[n] != '\n') ++n;
      out->assign(p, n);
      GlobalUnlock(mem);
      ok = true;
    }
  }
  CloseClipboard();
  return ok;
}

void cut(HWND hwnd, EditState* st, bool user) {
  if (st->lo() == st->hi()) return;
  if (copy_to_clipboard(hwnd, *st)) replace_selection(hwnd, st, std::string(), user);
}

void paste(HWND hwnd, EditState* st, bool user) {
  std::string s;
  if (clipboard_text(hwnd, &s)) replace_selection(hwnd, st, s, user);
}

// ---------------------------------------------------------------- mouse

size_t position_at(HWND hwnd, const EditState& st, int x) {
  int tx = x - border_of(hwnd) - kMargin + st.scroll;
  if (tx <= 0) return 0;
  std::vector<size_t> starts;
  for (size_t i = 0; i < st.text.size(); i = utf8_next(st.text, i)) starts.push_back(i);
  starts.push_back(st.text.size());
  // the widths of the prefixes grow with their length: find the boundary nearest to tx
  size_t a = 0, b = starts.size() - 1;
  if (prefix_width(st, starts[b]) <= tx) return starts[b];
  while (b - a > 1) {
    size_t m = (a + b) / 2;
    if (prefix_width(st, starts[m]) <= tx) {
      a = m;
    } else {
      b = m;
    }
  }
  int wa = prefix_width(st, starts[a]), wb = prefix_width(st, starts[b]);
  return tx - wa <= wb - tx ? starts[a] : starts[b];
}

void end_drag(HWND hwnd, EditState* st) {
  if (!st->mouse_down) return;
  st->mouse_down = false;
  if (GetCapture() == hwnd) ReleaseCapture();
}

// ---------------------------------------------------------------- keys

LRESULT key_down(HWND hwnd, EditState* st, WPARAM vk, LPARAM lParam) {
  bool shift = shift_down(), ctrl = ctrl_down();
  const std::string& s = st->text;
  auto move = [&](size_t target, size_t collapsed) {
    if (shift) {
      set_selection(hwnd, st, st->anchor, target);
    } else if (st->lo() != st->hi() && !ctrl) {
      set_selection(hwnd, st, collapsed, collapsed);
    } else {
      set_selection(hwnd, st, target, target);
    }
  };
  switch (vk) {
    case VK_LEFT:
      move(ctrl ? word_left(s, st->caret) : utf8_prev(s, st->caret), st->lo());
      return 0;
    case VK_RIGHT:
      move(ctrl ? word_right(s, st->caret) : utf8_next(s, st->caret), st->hi());
      return 0;
    case VK_HOME:
      move(0, 0);
      return 0;
    case VK_END:
      move(s.size(), s.size());
      return 0;
    case VK_DELETE:
      if (shift) {
        cut(hwnd, st, true);
      } else if (st->lo() != st->hi()) {
        replace_selection(hwnd, st, std::string(), true);
      } else if (st->caret < s.size()) {
        st->anchor = ctrl ? word_right(s, st->caret) : utf8_next(s, st->caret);
        replace_selection(hwnd, st, std::string(), true);
      }
      return 0;
    case VK_INSERT:
      if (ctrl && !shift) copy_to_clipboard(hwnd, *st);
      if (shift && !ctrl) paste(hwnd, st, true);
      return 0;
    default:
      break;
  }
  if (ctrl && !shift) {
    switch (vk) {
      case 'A': set_selection(hwnd, st, 0, s.size()); return 0;
      case 'C': copy_to_clipboard(hwnd, *st); return 0;
      case 'X': cut(hwnd, st, true); return 0;
      case 'V': paste(hwnd, st, true); return 0;
      case 'Z': undo(hwnd, st); return 0;
      default: break;
    }
  }
  return DefWindowProc(hwnd, WM_KEYDOWN, vk, lParam);
}

void typed(HWND hwnd, EditState* st, WPARAM wParam) {
  std::string bytes = char_bytes(wParam);
  if (bytes.empty()) return;
  unsigned char first = static_cast<unsigned char>(bytes[0]);
  if (first == VK_BACK) {
    if (st->lo() == st->hi()) {
      if (st->caret == 0) return;
      st->anchor = utf8_prev(st->text, st->caret);
    }
    replace_selection(hwnd, st, std::string(), true);
    return;
  }
  if (first < 0x20 || first == 0x7F) return;  // Tab, Enter, Esc and the other control characters
  replace_selection(hwnd, st, bytes, true);
}

const FocusRules<EditState> kFocusRules{EN_SETFOCUS, EN_KILLFOCUS, [](HWND hwnd, EditState* st) {
                                          end_drag(hwnd, st);
                                          return true;
                                        }};

LRESULT edit_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (default_message(hwnd, msg, wParam, lParam, &result)) return result;
  EditState* st = state_of<EditState>(hwnd);
  if (!st) return without_state(hwnd, msg, wParam, lParam);
  if (focus_or_enable(hwnd, msg, wParam, st, kFocusRules)) return 0;
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETTEXT: {
      const char* s = reinterpret_cast<const char*>(lParam);
      st->text = s ? s : "";
      st->runs.reset(st->text);
      st->caret = st->anchor = 0;
      st->scroll = 0;
      st->can_undo = false;
      sync_window_text(hwnd, *st);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case WM_GETTEXT:
      return copy_text_out(st->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(st->text.size());
    case EM_GETSEL: {
      auto clip = [](size_t v) { return static_cast<WORD>(std::min<size_t>(v, 0xFFFF)); };
      return MAKELONG(clip(st->lo()), clip(st->hi()));
    }
    case EM_SETSEL: {
      int start = static_cast<int16_t>(LOWORD(lParam));
      int end = static_cast<int16_t>(HIWORD(lParam));
      if (start < 0) {  // no selection, the caret stays
        set_selection(hwnd, st, st->caret, st->caret);
        return TRUE;
      }
      size_t a = snap(st->text, static_cast<size_t>(LOWORD(lParam)));
      size_t c = end < 0 ? st->text.size() : snap(st->text, static_cast<size_t>(HIWORD(lParam)));
      set_selection(hwnd, st, a, c);
      return TRUE;
    }
    case EM_REPLACESEL: {
      const char* s = reinterpret_cast<const char*>(lParam);
      replace_selection(hwnd, st, s ? s : "", false);
      return 0;
    }
    case EM_LIMITTEXT:
      st->limit = wParam;
      return 0;
    case WM_CUT: cut(hwnd, st, false); return 0;
    case WM_COPY: copy_to_clipboard(hwnd, *st); return 0;
    case WM_PASTE: paste(hwnd, st, false); return 0;
    case WM_CLEAR: replace_selection(hwnd, st, std::string(), false); return 0;
    case WM_KEYDOWN:
      return key_down(hwnd, st, wParam, lParam);
    case WM_CHAR:
      typed(hwnd, st, wParam);
      return 0;
    case WM_LBUTTONDOWN: {
      end_drag(hwnd, st);
      st = focus_for_click<EditState>(hwnd);
      if (!st) return 0;
      size_t pos = position_at(hwnd, *st, point_of(lParam).x);
      set_selection(hwnd, st, (wParam & MK_SHIFT) ? st->anchor : pos, pos);
      st->mouse_down = true;
      SetCapture(hwnd);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      // the word (or the run of blanks) under the pointer
      end_drag(hwnd, st);
      st = focus_for_click<EditState>(hwnd);
      if (!st) return 0;
      const std::string& s = st->text;
      size_t pos = position_at(hwnd, *st, point_of(lParam).x);
      if (pos == s.size() && pos > 0) pos = utf8_prev(s, pos);
      size_t a = pos, b = pos;
      if (pos < s.size()) {
        bool blank = is_blank(s[pos]);
        while (a > 0 && is_blank(s[utf8_prev(s, a)]) == blank) a = utf8_prev(s, a);
        while (b < s.size() && is_blank(s[b]) == blank) b = utf8_next(s, b);
      }
      set_selection(hwnd, st, a, b);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (!st->mouse_down) return 0;
      if (!(wParam & MK_LBUTTON) || GetCapture() != hwnd) {
        end_drag(hwnd, st);
        return 0;
      }
      set_selection(hwnd, st, st->anchor, position_at(hwnd, *st, point_of(lParam).x));
      return 0;
    case WM_LBUTTONUP:
      end_drag(hwnd, st);
      return 0;
    case WM_SIZE:
      ensure_caret_visible(hwnd, st);
      return DefWindowProc(hwnd, msg, wParam, lParam);
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// ---------------------------------------------------------------- painting

// Draws text[from, to) with the text's start at x0: only the runs that reach into the visible
// width (a long text is never drawn whole), and those in one piece, so that a glyph whose ink
// reaches into the next run's first glyph blends with it as in the text drawn whole.
void draw_runs(Canvas& c, const EditState& st, int x0, int y, size_t from, size_t to, int visible, winsys::Color ink) {
  constexpr int kOverhang = 16;  // a glyph may reach a little beyond its advance
  size_t shown_from = 0, shown_to = 0;
  int shown_x = 0;
  bool any = false;
  for (const TextRuns::Run& r : st.runs.runs(st.text)) {
    int rx = x0 + r.x;
    if (rx + r.width < -kOverhang || rx > visible + kOverhang) continue;
    if (!any) {
      shown_from = r.start;
      shown_x = rx;
      any = true;
    }
    shown_to = r.start + r.bytes;
  }
  if (!any) return;
  size_t a = std::max(from, shown_from), b = std::min(to, shown_to);
  if (a >= b) return;
  int xa = a == shown_from ? shown_x : x0 + prefix_width(st, a);
  c.text(xa, y, std::string_view(st.text).substr(a, b - a), ink);
}

void paint_edit(HWND hwnd, Canvas& c) {
  winsys::WindowInfo info;
  if (!winsys::window_info(hwnd, &info)) return;
  Geometry g = geometry(hwnd);
  EditState* st = static_cast<EditState*>(winsys::window_data(hwnd));
  EditState fresh;
  if (!st) {
    fresh.text = info.text;
    st = &fresh;
  }
  c.fill_rect(RECT{0, 0, g.width, g.height}, colors::kWindow);
  int b = border_of(hwnd);
  if (b) c.frame_rect(RECT{0, 0, g.width, g.height}, colors::kDarkShadow);
  RECT inner{b, b, g.width - b, g.height - b};
  if (inner.right <= inner.left || inner.bottom <= inner.top) return;
  c.push(inner);
  const winsys::TextMeasure& tm = winsys::text_measure();
  int lh = tm.line_height();
  int y = (inner.bottom - inner.top - lh) / 2;
  int x0 = kMargin - st->scroll;
  // a text of one run is drawn whole; a longer one run by run where it shows
  const bool whole = st->runs.runs(st->text).size() <= 1;
  const int visible = inner.right - inner.left;
  const winsys::Color ink = info.enabled ? colors::kText : colors::kGrayText;
  if (whole) {
    c.text(x0, y, st->text, ink);
  } else {
    draw_runs(c, *st, x0, y, 0, st->text.size(), visible, ink);
  }
  size_t lo = st->lo(), hi = st->hi();
  bool show_selection = st->focused || (info.style & ES_NOHIDESEL);
  if (lo < hi && show_selection) {
    int sx0 = x0 + prefix_width(*st, lo), sx1 = x0 + prefix_width(*st, hi);
    c.fill_rect(RECT{sx0, y, sx1, y + lh}, colors::kHighlight);
    if (whole) {
      c.text(sx0, y, std::string_view(st->text).substr(lo, hi - lo), colors::kHighlightText);
    } else {
      draw_runs(c, *st, x0, y, lo, hi, visible, colors::kHighlightText);
    }
  }
  if (st->focused) {
    int cx = x0 + prefix_width(*st, st->caret);
    c.line(cx, y, cx, y + lh - 1, colors::kText);
  }
  c.pop();
}

}  // namespace

void register_edit() {
  winsys::ClassHooks hooks;
  hooks.paint = paint_edit;
  winsys::register_system_class("EDIT", edit_proc, hooks);
}

}  // namespace controls
