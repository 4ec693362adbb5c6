// What the control classes share, the mnemonic text routines, the list-box capacity switch and
// the registration of the five classes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/mnemonic.h"
#include "platform/window/controls/controls.h"

namespace controls {

using winsys::Canvas;
using winsys::Color;
namespace colors = winsys::colors;

// Control procedures send their WM_COMMAND notifications, answer default messages and find their
// background colour through these helpers, and painters draw bevels and arrows with them. For
// scroll bars, scroll_layout turns positions into rectangles, and that one layout then feeds hit
// testing, dragging and painting, so what the user sees and what the mouse hits agree. It has to
// be computed again whenever the bar's rectangle or its ScrollInfo changes. The winsys part draws
// and measures mnemonic text from the same parsed string, and keeps the list-box capacity in one
// variable shared by the whole process.
void notify(HWND hwnd, WORD code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(hwnd)), MAKELONG(hwnd, code));
}

bool default_message(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg != WM_DESTROY && msg != WM_PAINT && msg != WM_ERASEBKGND) return false;
  // Only a capture held by this very window is released; one that belongs to another window stays.
  if (msg == WM_DESTROY && GetCapture() == hwnd) ReleaseCapture();
  *result = DefWindowProc(hwnd, msg, wParam, lParam);
  return true;
}

// GetKeyState reports a held key in the sign bit, hence the test for a negative value; the toggle
// bit is ignored.
bool shift_down() { return GetKeyState(VK_SHIFT) < 0; }
bool ctrl_down() { return GetKeyState(VK_CONTROL) < 0; }

Geometry geometry(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  return Geometry{r.right - r.left, r.bottom - r.top};
}

Color background_of(HWND hwnd) {
  // What the painter fills the parent with: a platform class with its own paint (dialog, message
  // box) has the grey face, a program's window the colour of its class brush.
  HWND parent = GetParent(hwnd);
  if (!parent) return colors::kWindow;
  if (winsys::window_hooks(parent).paint) return colors::kFace;
  HBRUSH brush = winsys::class_background(parent);
  // A class brush may be a system colour index plus one. That value for the window colour, or no
  // brush at all, gives kWindow; any other brush gives kFace.
  return brush == COLOR_WINDOW + 1 || brush == 0 ? colors::kWindow : colors::kFace;
}

// ---------------------------------------------------------------- characters

LRESULT copy_text_out(std::string_view text, WPARAM size, LPARAM buffer) {
  char* out = reinterpret_cast<char*>(buffer);
  if (!out || size == 0) return 0;
  // One byte is kept for the terminator, and size 0 was turned away above, so the subtraction
  // cannot wrap. With size 4 and "abé" (4 bytes) the limit of 3 would split the é, so n is 2.
  size_t n = utf8_prefix(text, static_cast<size_t>(size) - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

// ---------------------------------------------------------------- drawing

void draw_raised(Canvas& c, const RECT& r) {
  if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
  // The light edges end at right - 2 and bottom - 2, leaving the top-right and bottom-left corner
  // pixels to the shadow edges.
  c.line(r.left, r.top, r.right - 2, r.top, colors::kLight);
  c.line(r.left, r.top, r.left, r.bottom - 2, colors::kLight);
  c.line(r.left, r.bottom - 1, r.right - 1, r.bottom - 1, colors::kShadow);
  c.line(r.right - 1, r.top, r.right - 1, r.bottom - 1, colors::kShadow);
  if (r.right - r.left >= 4 && r.bottom - r.top >= 4) {
    c.line(r.left + 1, r.bottom - 2, r.right - 2, r.bottom - 2, colors::kShadow);
    c.line(r.right - 2, r.top + 1, r.right - 2, r.bottom - 2, colors::kShadow);
  }
}

void draw_sunken(Canvas& c, const RECT& r) {
  if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
  c.line(r.left, r.top, r.right - 1, r.top, colors::kShadow);
  c.line(r.left, r.top, r.left, r.bottom - 1, colors::kShadow);
}

void draw_arrow(Canvas& c, const RECT& r, Arrow dir, Color color) {
  int w = r.right - r.left, h = r.bottom - r.top;
  // A 16 by 16 box gives 5 rows. Pointing down, they lie at cy - 2 to cy + 2 and reach 4, 3, 2, 1
  // and 0 pixels to either side of cx.
  int size = std::max(1, std::min(w, h) / 4 + 1);  // rows of the triangle
  int cx = r.left + w / 2, cy = r.top + h / 2;
  for (int i = 0; i < size; ++i) {
    switch (dir) {
      case Arrow::Down: c.line(cx - (size - 1 - i), cy - size / 2 + i, cx + (size - 1 - i), cy - size / 2 + i, color); break;
      case Arrow::Up: c.line(cx - i, cy - size / 2 + i, cx + i, cy - size / 2 + i, color); break;
      case Arrow::Right: c.line(cx - size / 2 + i, cy - (size - 1 - i), cx - size / 2 + i, cy + (size - 1 - i), color); break;
      case Arrow::Left: c.line(cx - size / 2 + i, cy - i, cx - size / 2 + i, cy + i, color); break;
    }
  }
}

// ---------------------------------------------------------------- scroll bars

ScrollLayout scroll_layout(const RECT& bar, bool vertical, const ScrollInfo& info) {
  ScrollLayout l;
  l.bar = bar;
  l.vertical = vertical;
  int length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
  int thick = vertical ? bar.right - bar.left : bar.bottom - bar.top;
  // A short bar splits evenly between its arrows: 20 long and 16 thick gives two of 10 pixels, an
  // empty track and so no thumb.
  int arrow = arrow_length(length, thick);
  auto span = [&](int a, int b) {  // a piece of the bar along its length
    return vertical ? RECT{bar.left, bar.top + a, bar.right, bar.top + b}
                    : RECT{bar.left + a, bar.top, bar.left + b, bar.bottom};
  };
  l.arrow1 = span(0, arrow);
  l.arrow2 = span(length - arrow, length);
  l.track = span(arrow, length - arrow);
  // The start counts from the bar's end, not the track's, so it goes straight into span. Length
  // 132, thickness 16, max 90, page 10 and pos 45 give arrows of 16, a track of 100, a thumb of 10
  // and a start of 16 + 90 * 45 / 90 = 61.
  ThumbSpan t = scroll_thumb(length, thick, info);
  if (t.has) {
    l.thumb = span(t.start, t.start + t.length);
    l.has_thumb = true;
  }
  return l;
}

ScrollPart scroll_part_at(const ScrollLayout& l, POINT p) {
  if (!in_rect(l.bar, p)) return ScrollPart::None;
  if (in_rect(l.arrow1, p)) return ScrollPart::LineUp;
  if (in_rect(l.arrow2, p)) return ScrollPart::LineDown;
  if (!l.has_thumb) return ScrollPart::None;
  if (in_rect(l.thumb, p)) return ScrollPart::Thumb;
  int along = l.vertical ? p.y : p.x;
  int thumb_start = l.vertical ? l.thumb.top : l.thumb.left;
  // The thumb itself is already ruled out, so anything not before its start lies after it.
  return along < thumb_start ? ScrollPart::PageUp : ScrollPart::PageDown;
}

int scroll_pos_for_thumb(const ScrollLayout& l, const ScrollInfo& info, int edge) {
  if (!l.has_thumb || info.max <= 0) return 0;
  int track_start = l.vertical ? l.track.top : l.track.left;
  int track_len = l.vertical ? l.track.bottom - l.track.top : l.track.right - l.track.left;
  int thumb_len = l.vertical ? l.thumb.bottom - l.thumb.top : l.thumb.right - l.thumb.left;
  int room = track_len - thumb_len;
  // The thumb fills the track when the track is just kMinThumb long; the division below would then
  // be by zero.
  if (room <= 0) return 0;
  long long offset = std::clamp(edge - track_start, 0, room);
  // Adding half of room rounds to the nearest position: offset 44 of 90 with max 30 gives (1320 +
  // 45) / 90 = 15, where plain division gives 14. The product is formed in long long so that a
  // large max does not overflow.
  return static_cast<int>((offset * info.max + room / 2) / room);
}

namespace {
void draw_scroll_button(Canvas& c, const RECT& r, bool pressed) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  c.fill_rect(r, colors::kFace);
  c.frame_rect(r, colors::kDarkShadow);
  RECT in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  if (pressed) {
    draw_sunken(c, in);
  } else {
    draw_raised(c, in);
  }
}
}  // namespace

void draw_scroll_bar(Canvas& c, const ScrollLayout& l, ScrollPart pressed, bool enabled) {
  c.fill_rect(l.bar, colors::kScrollTrack);
  if (pressed == ScrollPart::PageUp || pressed == ScrollPart::PageDown) {
    // the pressed page area darkens between the thumb and the arrow
    RECT area = l.track;
    if (l.has_thumb) {
      if (l.vertical) {
        (pressed == ScrollPart::PageUp ? area.bottom : area.top) =
            pressed == ScrollPart::PageUp ? l.thumb.top : l.thumb.bottom;
      } else {
        (pressed == ScrollPart::PageUp ? area.right : area.left) =
            pressed == ScrollPart::PageUp ? l.thumb.left : l.thumb.right;
      }
    }
    c.fill_rect(area, colors::kShadow);
  }
  // Without a thumb there is nowhere to scroll, so the arrows turn grey even on an enabled
  // control.
  bool active = enabled && l.has_thumb;
  Color arrow_color = active ? colors::kText : colors::kGrayText;
  for (int k = 0; k < 2; ++k) {
    const RECT& r = k == 0 ? l.arrow1 : l.arrow2;
    bool down = pressed == (k == 0 ? ScrollPart::LineUp : ScrollPart::LineDown);
    draw_scroll_button(c, r, down);
    RECT glyph = r;
    // The rectangle moves by one pixel but keeps its size, so the pressed arrow is the same
    // triangle shifted down and right.
    if (down) glyph = RECT{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
    Arrow dir = l.vertical ? (k == 0 ? Arrow::Up : Arrow::Down) : (k == 0 ? Arrow::Left : Arrow::Right);
    draw_arrow(c, glyph, dir, arrow_color);
  }
  // The thumb is drawn raised even while it is being dragged.
  if (l.has_thumb) draw_scroll_button(c, l.thumb, false);
}

}  // namespace controls

// ---------------------------------------------------------------- winsys

namespace winsys {

namespace {
constexpr int kDefaultListboxCapacity = 32767;
int g_listbox_capacity = kDefaultListboxCapacity;
}  // namespace

void draw_mnemonic_text(Canvas& canvas, int x, int y, std::string_view text, Color c) {
  base::MnemonicText m = base::parse_mnemonic(text);
  const TextMeasure& tm = text_measure();
  canvas.text(x, y, m.shown, c);
  const int underline_y = y + tm.line_height() - 2;
  std::string_view shown = m.shown;
  // The offsets are used as byte positions in the shown text, not in the text passed in.
  for (size_t at : m.marked) {
    size_t len = controls::utf8_char_len(shown, at);
    if (len == 0) continue;
    // Both ends are prefix widths: with x 10, 14 pixels before the character and 21 including it,
    // the line runs from 24 to 30. A character without width gets none.
    int x0 = x + tm.width(shown.substr(0, at));
    int x1 = x + tm.width(shown.substr(0, at + len));
    if (x1 > x0) canvas.line(x0, underline_y, x1 - 1, underline_y, c);
  }
}

int mnemonic_text_width(std::string_view text) { return text_measure().width(base::parse_mnemonic(text).shown); }

// Out-of-range values are clamped, not refused: -5 becomes 0 and 40000 becomes 32767.
void set_listbox_capacity(int lines) { g_listbox_capacity = std::clamp(lines, 0, kDefaultListboxCapacity); }
int listbox_capacity() { return g_listbox_capacity; }

// A window can be created only from a registered class, so this must run before the first control
// is made.
void register_builtin_controls() {
  controls::register_button();
  controls::register_edit();
  controls::register_static();
  controls::register_combobox();
  controls::register_listbox();
}

}  // namespace winsys
