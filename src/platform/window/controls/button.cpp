// BUTTON: push button, default push button, check box and radio button (each also in its
// automatic kind). Pressed by the mouse (inside, captured) or by Space while focused; it acts on
// the release inside, and a release elsewhere, Esc, the focus leaving or being disabled cancel.
// The plain check box and radio button never change their own check: the program sets it.
#include <cmath>
#include <string>
#include <vector>

#include "platform/window/controls/controls.h"

namespace controls {
namespace {

using winsys::Canvas;
using winsys::Color;
namespace colors = winsys::colors;

// The low style bits decide the kind, and ButtonState keeps it from then on: painting, dialog
// codes and check handling read the stored kind, which init sets and BM_SETSTYLE replaces.
enum class Kind { Push, DefPush, Check, AutoCheck, Radio, AutoRadio };

// Masks the style to its low four bits, so flags such as WS_GROUP do not disturb the choice:
// BS_AUTORADIOBUTTON | WS_GROUP still gives AutoRadio. A type value that is not listed becomes a
// plain push button.
Kind kind_of_style(DWORD style) {
  switch (style & 0x0F) {
    case BS_DEFPUSHBUTTON: return Kind::DefPush;
    case BS_CHECKBOX: return Kind::Check;
    case BS_AUTOCHECKBOX: return Kind::AutoCheck;
    case BS_RADIOBUTTON: return Kind::Radio;
    case BS_AUTORADIOBUTTON: return Kind::AutoRadio;
    default: return Kind::Push;
  }
}
bool is_push(Kind k) { return k == Kind::Push || k == Kind::DefPush; }
bool is_radio(Kind k) { return k == Kind::Radio || k == Kind::AutoRadio; }

constexpr int kBox = 13;  // check box and radio glyph size
constexpr int kGlyphGap = 5;

// The state of one button. The flags are separate on purpose: mouse_down stays true while the
// pointer is dragged outside, when pushed is already false, so dragging back in can push the
// button again. check is 0 or 1, and stays 0 for push buttons.
struct ButtonState : ControlBase {
  Kind kind = Kind::Push;
  int check = 0;
  bool mouse_down = false;   // pressed by the mouse, captured
  bool space_down = false;   // pressed by the Space key
  bool pushed = false;       // drawn pushed in
  bool highlighted = false;  // BM_SETSTATE
  void init(HWND hwnd) { kind = kind_of_style(GetWindowStyle(hwnd)); }
};

// Repaints on a real change alone, so a stream of mouse moves inside a pressed button does not
// invalidate it again and again.
void set_pushed(HWND hwnd, ButtonState* st, bool pushed) {
  if (st->pushed == pushed) return;
  st->pushed = pushed;
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Push buttons carry no check, so the request is dropped for them. Any nonzero value is stored as
// 1: a check of 2 ends up as 1, and a second such request finds no difference and causes no
// repaint.
void set_check(HWND hwnd, ButtonState* st, int check) {
  if (is_push(st->kind)) return;
  check = check ? 1 : 0;
  if (st->check == check) return;
  st->check = check;
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Ends a press of either sort without clicking, and does nothing visible when there is none.
// mouse_down is cleared before the capture is released, so code that runs during the release finds
// the press already over. A capture that another window has taken meanwhile is left alone.
void cancel_press(HWND hwnd, ButtonState* st) {
  st->space_down = false;
  if (st->mouse_down) {
    st->mouse_down = false;
    if (GetCapture() == hwnd) ReleaseCapture();
  }
  set_pushed(hwnd, st, false);
}

// The automatic radio button checks itself and unchecks the automatic radio buttons of its group
// (the siblings from the group's first control, marked WS_GROUP, to the next group).
void check_radio_group(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  std::vector<HWND> siblings = parent ? winsys::child_windows(parent) : std::vector<HWND>{};
  size_t me = 0;
  while (me < siblings.size() && siblings[me] != hwnd) ++me;
  // Without a parent, or when the parent's list does not contain this button, there is no group to
  // clear; the button just checks itself.
  if (me == siblings.size()) {
    SendMessage(hwnd, BM_SETCHECK, 1, 0);
    return;
  }
  // The walk back stops at the first control with WS_GROUP, which may be this button itself, or at
  // index 0. With siblings A (WS_GROUP), B, C, D (WS_GROUP) and C as the button, first goes 2, 1,
  // 0 and last stops at 3, so A and B are unchecked and D is untouched.
  size_t first = me;
  while (first > 0 && !(GetWindowStyle(siblings[first]) & WS_GROUP)) --first;
  // Starts behind this button, because its own WS_GROUP opens the group and must not end it.
  size_t last = me + 1;
  while (last < siblings.size() && !(GetWindowStyle(siblings[last]) & WS_GROUP)) ++last;
  for (size_t i = first; i < last; ++i) {
    HWND other = siblings[i];
    if (other == hwnd) continue;
    // Both tests are needed: the low style bits mean something else in a window of another class.
    // Check boxes and plain radio buttons inside the group keep their check.
    if ((GetWindowStyle(other) & 0x0F) == BS_AUTORADIOBUTTON &&
        winsys::window_hooks(other).kind == winsys::ClassHooks::Kind::Button) {
      SendMessage(other, BM_SETCHECK, 0, 0);
    }
  }
  SendMessage(hwnd, BM_SETCHECK, 1, 0);
}

// The check changes before BN_CLICKED goes out, so a handler that asks for BM_GETCHECK gets the
// new value. The messages sent to the group can run other code, hence the IsWindow test. The
// handler may destroy the window, so neither this function nor its callers touch st after the
// notification.
void click(HWND hwnd, ButtonState* st) {
  if (st->kind == Kind::AutoCheck) set_check(hwnd, st, st->check ? 0 : 1);
  if (st->kind == Kind::AutoRadio) check_radio_group(hwnd);
  if (IsWindow(hwnd)) notify(hwnd, BN_CLICKED);
}

// A button sends no focus notifications; losing the focus or being disabled ends a press.
const FocusRules<ButtonState> kFocusRules{0, 0, [](HWND hwnd, ButtonState* st) {
                                            cancel_press(hwnd, st);
                                            // Cancelling sends the parent no notification, so
                                            // there is no IsWindow test here, unlike in the combo
                                            // box, whose close notifies.
                                            return true;
                                          }};

// The order matters: default_message gets the first look, then the state is fetched, then the
// focus and enable rules run, and what is left reaches the switch, where st is known to be set.
LRESULT button_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (default_message(hwnd, msg, wParam, lParam, &result)) return result;
  ButtonState* st = state_of<ButtonState>(hwnd);
  if (!st) return without_state(hwnd, msg, wParam, lParam);
  if (focus_or_enable(hwnd, msg, wParam, st, kFocusRules)) return 0;
  switch (msg) {
    case WM_GETDLGCODE:
      switch (st->kind) {
        case Kind::DefPush: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case Kind::Push: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case Kind::Radio:
        case Kind::AutoRadio: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        default: return DLGC_BUTTON;
      }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Drops a press already under way, for instance by Space, so that the two presses cannot end
      // in two clicks. A double click comes through here as well and counts as an ordinary second
      // press.
      cancel_press(hwnd, st);
      // Moving the focus can run other code, which may destroy or disable the window. The state is
      // therefore fetched anew and checked before the press begins.
      st = focus_for_click<ButtonState>(hwnd);
      if (!st || !IsWindowEnabled(hwnd)) return 0;
      st->mouse_down = true;
      SetCapture(hwnd);
      set_pushed(hwnd, st, true);
      return 0;
    case WM_MOUSEMOVE:
      if (!st->mouse_down) return 0;
      if (!(wParam & MK_LBUTTON) || GetCapture() != hwnd) {
        // the button-up went elsewhere (thrown away): not left pressed
        cancel_press(hwnd, st);
        return 0;
      }
      // Leaving the button only draws it released; mouse_down and the capture stay, so the press
      // can still be completed by coming back.
      set_pushed(hwnd, st, in_rect(RECT{0, 0, geometry(hwnd).width, geometry(hwnd).height}, point_of(lParam)));
      return 0;
    case WM_LBUTTONUP: {
      if (!st->mouse_down) return 0;  // a release without its press does nothing
      Geometry g = geometry(hwnd);
      bool inside = in_rect(RECT{0, 0, g.width, g.height}, point_of(lParam));
      // The press is over before the click is handled, so a BN_CLICKED handler finds the button
      // released and the mouse free.
      cancel_press(hwnd, st);
      if (inside) click(hwnd, st);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) {
        // A held Space repeats WM_KEYDOWN, and the repeats must not start the press again. During
        // a mouse press Space is swallowed without effect.
        if (!st->mouse_down && !st->space_down) {
          st->space_down = true;
          set_pushed(hwnd, st, true);
        }
        return 0;
      }
      // Esc is consumed only when it has a press to cancel; otherwise it goes on to DefWindowProc.
      if (wParam == VK_ESCAPE && (st->space_down || st->mouse_down)) {
        cancel_press(hwnd, st);
        return 0;
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_KEYUP:
      // If Esc, a mouse press or a loss of focus has cancelled the press, space_down is false and
      // the release of Space clicks nothing.
      if (wParam == VK_SPACE && st->space_down) {
        st->space_down = false;
        set_pushed(hwnd, st, false);
        click(hwnd, st);
        return 0;
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_CHAR:
      return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case BM_GETCHECK:
      return is_push(st->kind) ? 0 : st->check;
    case BM_SETCHECK:
      set_check(hwnd, st, static_cast<int>(wParam));
      return 0;
    case BM_GETSTATE:
      // Combines the check in the lowest bit with 0x0004 for pushed and 0x0008 for focused: a
      // checked, pushed, focused check box answers 1 + 4 + 8 = 13.
      return (is_push(st->kind) ? 0 : st->check) | (st->pushed || st->highlighted ? 0x0004 : 0) |
             (st->focused ? 0x0008 : 0);
    case BM_SETSTATE:
      // Changes the look alone: no click, no check change, and a real press keeps its own flag.
      if (st->highlighted != (wParam != 0)) {
        st->highlighted = wParam != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case BM_SETSTYLE: {
      Kind k = kind_of_style(static_cast<DWORD>(wParam));
      if (k != st->kind) {
        st->kind = k;
        // Keeps the rule that a push button has no check, so a later change back to a check box
        // starts unchecked.
        if (is_push(k)) st->check = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    }
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// ---------------------------------------------------------------- painting

void paint_push(HWND hwnd, const ButtonState& st, Canvas& c, int w, int h, const std::string& text, bool enabled) {
  Color back = background_of(hwnd);
  c.fill_rect(RECT{0, 0, w, h}, back);
  if (w < 4 || h < 4) return;
  bool pushed = st.pushed || st.highlighted;
  // black frame with its corners cut, one more for the default button
  c.line(1, 0, w - 2, 0, colors::kDarkShadow);
  c.line(1, h - 1, w - 2, h - 1, colors::kDarkShadow);
  c.line(0, 1, 0, h - 2, colors::kDarkShadow);
  c.line(w - 1, 1, w - 1, h - 2, colors::kDarkShadow);
  // The width of the dark frame around the face: 1, or 2 for the default button. The face and the
  // focus rectangle are both measured from it.
  int in = 1;
  if (st.kind == Kind::DefPush) {
    c.frame_rect(RECT{1, 1, w - 1, h - 1}, colors::kDarkShadow);
    in = 2;
  }
  RECT face{in, in, w - in, h - in};
  c.fill_rect(face, colors::kFace);
  if (pushed) {
    draw_sunken(c, face);
  } else {
    draw_raised(c, face);
  }
  const winsys::TextMeasure& tm = winsys::text_measure();
  int tw = winsys::mnemonic_text_width(text);
  int lh = tm.line_height();
  int off = pushed ? 1 : 0;
  // Centres the text and moves it one pixel right and down while pushed: with w = 75 and tw = 30,
  // x is 22, or 23 when pushed.
  int x = (w - tw) / 2 + off, y = (h - lh) / 2 + off;
  winsys::draw_mnemonic_text(c, x, y, text, enabled ? colors::kText : colors::kGrayText);
  if (st.focused) {
    RECT f{std::max(x - 3, in + 2), std::max(y - 1, in + 1), std::min(x + tw + 3, w - in - 2),
           std::min(y + lh + 1, h - in - 1)};
    // On a very small button the limits above can cross, and then no focus rectangle is drawn.
    if (f.right > f.left && f.bottom > f.top) c.dotted_rect(f, colors::kText);
  }
}

// Fills the circle row by row, with half the width of each row taken from the circle equation. For
// radius 2.5 the rows at dy = -2 to 2 are 3, 5, 5, 5 and 3 pixels wide; dy = -3 and 3 give a
// negative d and are skipped.
void paint_circle(Canvas& c, int cx, int cy, double radius, Color fill, Color outline, bool with_outline) {
  int r = static_cast<int>(std::ceil(radius));
  for (int dy = -r; dy <= r; ++dy) {
    double d = radius * radius - dy * dy;
    if (d < 0) continue;
    int half = static_cast<int>(std::floor(std::sqrt(d)));
    c.line(cx - half, cy + dy, cx + half, cy + dy, fill);
    if (with_outline) {
      c.pixel(cx - half, cy + dy, outline);
      c.pixel(cx + half, cy + dy, outline);
    }
  }
  if (!with_outline) return;
  // The row ends alone leave gaps near the top and bottom, where the width jumps. For radius 6.3
  // the half width goes from 1 at dy = 6 to 3 at dy = 5; the column dx = 2 supplies the missing
  // pixel at dy = 5.
  for (int dx = -r; dx <= r; ++dx) {
    double d = radius * radius - dx * dx;
    if (d < 0) continue;
    int half = static_cast<int>(std::floor(std::sqrt(d)));
    c.pixel(cx + dx, cy - half, outline);
    c.pixel(cx + dx, cy + half, outline);
  }
}

void paint_check_or_radio(HWND hwnd, const ButtonState& st, Canvas& c, int w, int h, const std::string& text,
                          bool enabled) {
  c.fill_rect(RECT{0, 0, w, h}, background_of(hwnd));
  Color ink = enabled ? colors::kText : colors::kGrayText;
  bool pushed = st.pushed || st.highlighted;
  int top = (h - kBox) / 2;
  Color inside = pushed ? colors::kFace : colors::kWindow;
  if (is_radio(st.kind)) {
    // The centre is at 6 and the radius is 6.3, so the middle row runs from column 0 to 12:
    // exactly the kBox pixels that the check box's square takes.
    paint_circle(c, kBox / 2, top + kBox / 2, kBox / 2.0 - 0.2, inside, ink, true);
    if (st.check) paint_circle(c, kBox / 2, top + kBox / 2, 2.5, ink, ink, false);
  } else {
    RECT box{0, top, kBox, top + kBox};
    c.fill_rect(box, inside);
    c.frame_rect(box, ink);
    if (st.check) {
      // a tick: down from the left to the bottom, then up to the right, three pixels thick
      for (int t = 0; t < 3; ++t) {
        c.line(3, top + 5 + t, 5, top + 7 + t, ink);
        c.line(5, top + 7 + t, 9, top + 3 + t, ink);
      }
    }
  }
  const winsys::TextMeasure& tm = winsys::text_measure();
  int lh = tm.line_height();
  int x = kBox + kGlyphGap, y = (h - lh) / 2;
  winsys::draw_mnemonic_text(c, x, y, text, ink);
  if (st.focused) {
    int tw = winsys::mnemonic_text_width(text);
    RECT f{x - 2, std::max(0, y - 1), std::min(w, x + tw + 2), std::min(h, y + lh + 1)};
    if (f.right > f.left && f.bottom > f.top) c.dotted_rect(f, colors::kText);
  }
}

void paint_button(HWND hwnd, Canvas& c) {
  ButtonState* st = static_cast<ButtonState*>(winsys::window_data(hwnd));
  winsys::WindowInfo info;
  if (!winsys::window_info(hwnd, &info)) return;
  // Stands in when the window has no state yet, with its kind read from the style. It is declared
  // outside the if because st points at it until the painting is done.
  ButtonState fresh;
  if (!st) {
    fresh.kind = kind_of_style(info.style);
    st = &fresh;
  }
  Geometry g = geometry(hwnd);
  if (is_push(st->kind)) {
    paint_push(hwnd, *st, c, g.width, g.height, info.text, info.enabled);
  } else {
    paint_check_or_radio(hwnd, *st, c, g.width, g.height, info.text, info.enabled);
  }
}

}  // namespace

void register_button() {
  winsys::ClassHooks hooks;
  hooks.paint = paint_button;
  // check_radio_group recognises buttons among the siblings by this kind; without it automatic
  // radio buttons would not uncheck one another.
  hooks.kind = winsys::ClassHooks::Kind::Button;
  winsys::register_system_class("BUTTON", button_proc, hooks);
}

}  // namespace controls
