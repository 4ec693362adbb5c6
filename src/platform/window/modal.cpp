// Modal UI: DialogBox with its dialog manager (Enter, Esc, Tab, mnemonics), EndDialog and
// MessageBox. Each runs its own loop inside the call, its owner disabled meanwhile.
#include <algorithm>
#include <cmath>

#include "base/mnemonic.h"
#include "platform/window/wm.h"

using wm::find;
using wm::Window;

namespace wm {

// Dialogs and message boxes share one path: a window gets a heap DialogState attached, a
// ModalSession puts it on the modal stack, and run() pumps messages until the state is marked
// ended. IsDialogMessage turns keys into focus moves or WM_COMMAND, dialog_proc offers messages to
// the stored DLGPROC first, and EndDialog only sets the flag that run() reads. The state must be
// attached before the loop starts, because run() takes a window without one for a destroyed
// dialog. Procedures may destroy windows, which is why run() and the session's destructor look
// handles up again.
std::vector<HWND>& modal_stack() {
  static std::vector<HWND> stack;
  return stack;
}

void reset_modal() { modal_stack().clear(); }

namespace {

const char kDialogClass[] = "Dialog";
const char kMessageBoxClass[] = "MessageBox";

enum class BoxIcon { None, Exclamation, Hand, Question };

// Belongs to its window once set_window_data has been given it together with the deleter. The
// result counts only when ended is set.
struct DialogState {
  DLGPROC proc = nullptr;
  bool ended = false;
  int result = 0;
  // message boxes
  bool box = false;
  UINT style = 0;
  std::vector<std::string> lines;
  BoxIcon icon = BoxIcon::None;
  POINT icon_at{0, 0};
  POINT text_at{0, 0};
};

DialogState* dialog_state(HWND hwnd) {
  Window* w = find(hwnd);
  if (!w || !w->cls) return nullptr;
  // The cast below holds only for these two classes, so a window of any other class gives null.
  if (w->cls->name != kDialogClass && w->cls->name != kMessageBoxClass) return nullptr;
  return static_cast<DialogState*>(w->data);
}

winsys::ClassHooks::Kind kind_of(HWND hwnd) { return winsys::window_hooks(hwnd).kind; }
constexpr winsys::ClassHooks::Kind kLabel = winsys::ClassHooks::Kind::Label;
constexpr winsys::ClassHooks::Kind kButton = winsys::ClassHooks::Kind::Button;

bool is_push_button(HWND hwnd) {
  if (kind_of(hwnd) != kButton) return false;
  // The low four bits of a button's style hold its kind; the other bits are flags and must be
  // masked off.
  DWORD kind = GetWindowStyle(hwnd) & 0x0F;
  return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

bool can_take_focus(HWND hwnd) {
  Window* w = find(hwnd);
  return w && w->visible && w->enabled;
}

std::vector<HWND> tab_stops(HWND dlg) {
  std::vector<HWND> out;
  for (HWND c : winsys::child_windows(dlg)) {
    if ((GetWindowStyle(c) & WS_TABSTOP) && can_take_focus(c)) out.push_back(c);
  }
  return out;
}

// Gives the direct child that holds the focus, even when the focus sits in a window inside that
// child, so that it can be found among the tab stops.
HWND focus_child(HWND dlg) {
  HWND f = GetFocus();
  for (HWND c : winsys::child_windows(dlg)) {
    if (is_descendant(c, f)) return c;
  }
  return 0;
}

HWND next_tab_stop(HWND dlg, HWND from, bool backwards) {
  std::vector<HWND> stops = tab_stops(dlg);
  if (stops.empty()) return 0;
  auto it = std::find(stops.begin(), stops.end(), from);
  // When nothing in the list has the focus, Tab enters at the first stop and Shift+Tab at the
  // last.
  if (it == stops.end()) return backwards ? stops.back() : stops.front();
  long i = it - stops.begin();
  long n = static_cast<long>(stops.size());
  // Going back adds n - 1 instead of subtracting 1, so the index never turns negative: with three
  // stops, back from 0 is (0 + 2) % 3 = 2.
  return stops[static_cast<size_t>((i + (backwards ? n - 1 : 1)) % n)];
}

HWND default_button(HWND dlg) {
  for (HWND c : winsys::child_windows(dlg)) {
    if (kind_of(c) == kButton && (GetWindowStyle(c) & 0x0F) == BS_DEFPUSHBUTTON) return c;
  }
  return 0;
}

void press(HWND dlg, int id, HWND button) {
  // The id is cut to 16 bits so that a negative one does not fill the upper half of wParam: -1
  // arrives as 65535 with a zero notification part. The button may be 0 when no control has the
  // id.
  SendMessage(dlg, WM_COMMAND, static_cast<WPARAM>(static_cast<uint16_t>(id)), MAKELONG(button, BN_CLICKED));
}

// A mnemonic key: a button is pressed, a static line hands the focus to the next tab stop.
bool mnemonic(HWND dlg, char key) {
  key = base::ascii_upper(key);
  if (key == 0) return false;
  std::vector<HWND> children = winsys::child_windows(dlg);
  for (size_t i = 0; i < children.size(); ++i) {
    HWND c = children[i];
    Window* w = find(c);
    if (!w || !w->visible || base::mnemonic_key(w->text) != key) continue;
    const winsys::ClassHooks::Kind kind = kind_of(c);
    if (kind == kLabel) {
      // Only children after the label are tried, without wrapping round. If none can take the
      // focus, the search goes on for another child with the same key.
      for (size_t j = i + 1; j < children.size(); ++j) {
        if ((GetWindowStyle(children[j]) & WS_TABSTOP) && can_take_focus(children[j])) {
          SetFocus(children[j]);
          return true;
        }
      }
      continue;
    }
    if (!w->enabled) continue;
    SetFocus(c);
    // SetFocus runs window procedures, which may have destroyed the button, so it is looked up
    // again before the press.
    if (kind == kButton && find(c)) press(dlg, GetDlgCtrlID(c), c);
    return true;
  }
  return false;
}

LRESULT dlg_code(HWND hwnd, const MSG* msg) {
  // No control means no special wishes: 0 leaves the keys to the dialog manager.
  if (!hwnd) return 0;
  return SendMessage(hwnd, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

// ---- the dialog class

LRESULT dialog_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DialogState* s = dialog_state(hwnd);
  // WM_INITDIALOG is kept from the procedure here because DialogBox calls it directly and needs
  // its answer. For other messages a nonzero answer ends the handling, and the sender sees plain
  // TRUE.
  if (s && s->proc && msg != WM_INITDIALOG) {
    DLGPROC proc = s->proc;
    if (proc(hwnd, msg, wParam, lParam)) return TRUE;
    s = dialog_state(hwnd);
  }
  switch (msg) {
    case WM_CLOSE:
      // Closing a dialog is its cancel command; the procedure decides what that does.
      press(hwnd, IDCANCEL, GetDlgItem(hwnd, IDCANCEL));
      return 0;
    case WM_SETFOCUS: {
      // The dialog itself holds the focus only when no control can.
      std::vector<HWND> stops = tab_stops(hwnd);
      // SetFocus has already recorded the dialog as the focus when it sends this message, so this
      // nested call takes the focus from the dialog again and passes it on.
      if (!stops.empty()) SetFocus(stops.front());
      return 0;
    }
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void paint_dialog(HWND hwnd, winsys::Canvas& canvas) {
  RECT r;
  GetClientRect(hwnd, &r);
  canvas.fill_rect(r, winsys::colors::kFace);
}

// ---- message box pictures, drawn with the canvas's primitives (32 x 32)

void fill_disc(winsys::Canvas& c, int cx, int cy, int radius, winsys::Color color) {
  for (int dy = -radius; dy <= radius; ++dy) {
    // Half the width of this row by the circle equation, rounded: for radius 14 and dy 10 it is
    // sqrt(96) = 9.8, so 10.
    int half = static_cast<int>(std::sqrt(static_cast<double>(radius * radius - dy * dy)) + 0.5);
    c.line(cx - half, cy + dy, cx + half, cy + dy, color);
  }
}

void ring(winsys::Canvas& c, int cx, int cy, int radius, winsys::Color color) {
  // Each step plots both by column and by row. Columns alone would leave gaps at the left and
  // right, where the circle is steep.
  for (int d = -radius; d <= radius; ++d) {
    int half = static_cast<int>(std::sqrt(static_cast<double>(radius * radius - d * d)) + 0.5);
    c.pixel(cx + d, cy - half, color);
    c.pixel(cx + d, cy + half, color);
    c.pixel(cx - half, cy + d, color);
    c.pixel(cx + half, cy + d, color);
  }
}

void draw_exclamation(winsys::Canvas& c) {
  constexpr winsys::Color yellow{255, 255, 0};
  constexpr winsys::Color black{0, 0, 0};
  for (int y = 2; y <= 30; ++y) {
    // The triangle widens by one pixel a side every second row: half is 0 at y 2 and 14 at y 30,
    // which meets the base line from 2 to 30.
    int half = (y - 2) / 2;
    c.line(16 - half, y, 16 + half, y, yellow);
    c.pixel(16 - half, y, black);
    c.pixel(16 + half, y, black);
  }
  c.line(2, 30, 30, 30, black);
  RECT bar{15, 10, 18, 23};
  c.fill_rect(bar, black);
  RECT dot{15, 25, 18, 28};
  c.fill_rect(dot, black);
}

void draw_hand(winsys::Canvas& c) {
  constexpr winsys::Color red{255, 0, 0};
  constexpr winsys::Color white{255, 255, 255};
  fill_disc(c, 16, 16, 14, red);
  ring(c, 16, 16, 14, winsys::Color{128, 0, 0});
  // Three strokes side by side make each diagonal of the cross thicker.
  for (int k = -1; k <= 1; ++k) {
    c.line(10 + k, 10, 22 + k, 22, white);
    c.line(22 + k, 10, 10 + k, 22, white);
  }
}

void draw_question(winsys::Canvas& c) {
  constexpr winsys::Color white{255, 255, 255};
  constexpr winsys::Color black{0, 0, 0};
  constexpr winsys::Color blue{0, 0, 255};
  fill_disc(c, 16, 14, 13, white);
  ring(c, 16, 14, 13, black);
  // the balloon's tail
  for (int y = 25; y <= 30; ++y) c.line(9, y, 9 + (30 - y), y, white);
  // The white rows have just covered the ring where the tail joins the balloon, so the tail's own
  // outline must come after them.
  c.line(9, 25, 9, 30, black);
  c.line(9, 30, 14, 25, black);
  const auto& tm = winsys::text_measure();
  int w = tm.width("?", winsys::Font::Bold);
  int h = tm.line_height(winsys::Font::Bold);
  // The glyph is centred on the disc's middle (16, 14), not on the middle of the picture.
  c.text(16 - w / 2, 14 - h / 2, "?", blue, winsys::Font::Bold);
}

void paint_box(HWND hwnd, winsys::Canvas& canvas) {
  paint_dialog(hwnd, canvas);
  DialogState* s = dialog_state(hwnd);
  if (!s) return;
  if (s->icon != BoxIcon::None) {
    // The pictures are drawn in coordinates of their own 32 x 32 square, so they depend on this
    // push to land at icon_at, and the pop must follow before the text is drawn.
    canvas.push(RECT{s->icon_at.x, s->icon_at.y, s->icon_at.x + 32, s->icon_at.y + 32});
    if (s->icon == BoxIcon::Exclamation) draw_exclamation(canvas);
    if (s->icon == BoxIcon::Hand) draw_hand(canvas);
    if (s->icon == BoxIcon::Question) draw_question(canvas);
    canvas.pop();
  }
  int lh = winsys::text_measure().line_height();
  for (size_t i = 0; i < s->lines.size(); ++i) {
    canvas.text(s->text_at.x, s->text_at.y + static_cast<int>(i) * lh, s->lines[i], winsys::colors::kText);
  }
}

BOOL box_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  // FALSE lets dialog_proc go on with its own handling; its WM_CLOSE then comes back here as a
  // WM_COMMAND with IDCANCEL.
  if (msg != WM_COMMAND) return FALSE;
  DialogState* s = dialog_state(hwnd);
  if (!s) return FALSE;
  int id = static_cast<int>(wParam & 0xFFFF);
  // An id is an answer only if the box has a button for it, so IDCANCEL closes an OK/Cancel box
  // here.
  if (GetDlgItem(hwnd, id)) {
    EndDialog(hwnd, id);
  } else if (id == IDCANCEL && (s->style & 0x0F) == MB_OK) {
    EndDialog(hwnd, IDOK);  // Esc on an OK box is its OK; a Yes/No box must be answered
  }
  return TRUE;
}

// ---- the modal loop

int dialog_units_x(int x) {
  const auto& tm = winsys::text_measure();
  int w = tm.width("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The average letter width, rounded to nearest: 52 letters 338 wide give 338 / 26 = 13, then (13
  // + 1) / 2 = 7. A unit is a quarter of that, so x 40 becomes 70.
  int avg = (w / 26 + 1) / 2;
  return x * avg / 4;
}

// A unit is an eighth of the line height. Multiplying first keeps the fraction until the end: 10
// units at height 13 give 130 / 8 = 16.
int dialog_units_y(int y) { return y * winsys::text_measure().line_height() / 8; }

// Owner disabled while the loop runs, re-enabled, the window destroyed and the focus given back
// afterwards: also when the driver ends the run from inside the loop by throwing.
class ModalSession {
 public:
  ModalSession(HWND dlg, HWND owner) : dlg_(dlg), owner_(owner) {
    // The session must be made before the dialog is shown and focused, or this would record one of
    // the dialog's own controls.
    prev_focus_ = GetFocus();
    prev_active_ = GetActiveWindow();
    // An owner that is already disabled, say by an outer modal window, is left alone and stays
    // disabled afterwards.
    if (owner_ && IsWindowEnabled(owner_)) {
      EnableWindow(owner_, FALSE);
      reenable_ = true;
    }
    modal_stack().push_back(dlg_);
  }
  ~ModalSession() {
    auto& stack = modal_stack();
    stack.erase(std::remove(stack.begin(), stack.end(), dlg_), stack.end());
    // The owner may have been destroyed while the loop ran, so its handle is checked before use.
    if (reenable_ && find(owner_)) EnableWindow(owner_, TRUE);
    DestroyWindow(dlg_);
    if (find(owner_)) {
      set_active(owner_);
    } else if (find(prev_active_)) {
      set_active(prev_active_);
    }
    // The old focus comes back only if nothing has it now; a focus set elsewhere in the meantime
    // is kept.
    if (find(prev_focus_) && !GetFocus()) SetFocus(prev_focus_);
  }
  ModalSession(const ModalSession&) = delete;
  ModalSession& operator=(const ModalSession&) = delete;

  int run() {
    for (;;) {
      // Looked up anew on each turn, since the last message may have destroyed the dialog and its
      // state with it.
      DialogState* s = dialog_state(dlg_);
      if (!s) return -1;
      if (s->ended) return s->result;
      MSG msg;
      // The first call only looks, so that a WM_QUIT can stay in the queue; the second call below
      // removes the message.
      if (!take_message(&msg, false)) {
        if (!wait_for_message()) return -1;  // no host: nothing can ever answer it
        continue;
      }
      if (msg.message == WM_QUIT) return -1;  // the quit stays queued for the loop outside
      take_message(&msg, true);
      // Messages for windows outside the dialog come back FALSE and are dispatched as usual, so
      // the rest of the program goes on working.
      if (!IsDialogMessage(dlg_, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
  }

 private:
  HWND dlg_, owner_;
  HWND prev_focus_ = 0, prev_active_ = 0;
  bool reenable_ = false;
};

}  // namespace

// Both classes run dialog_proc and differ only in painting; a message box gets its behaviour from
// box_proc in its state. The names must stay those that dialog_state compares.
void register_dialog_classes() {
  winsys::ClassHooks dialog_hooks;
  dialog_hooks.paint = paint_dialog;
  winsys::register_system_class(kDialogClass, dialog_proc, dialog_hooks);
  winsys::ClassHooks box_hooks;
  box_hooks.paint = paint_box;
  winsys::register_system_class(kMessageBoxClass, dialog_proc, box_hooks);
}

}  // namespace wm

namespace winsys {
HWND modal_top() {
  auto& stack = wm::modal_stack();
  // The newest session is last, so the search runs from the end and passes over windows that are
  // already gone.
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if (find(*it)) return *it;
  }
  return 0;
}
}  // namespace winsys

// ---------------------------------------------------------------- the dialog manager

BOOL IsDialogMessage(HWND dialog, MSG* msg) {
  // FALSE leaves the message to the caller. After TRUE the caller must not dispatch it, because it
  // was either used up or dispatched here.
  if (!msg || !find(dialog) || !wm::is_descendant(dialog, msg->hwnd)) return FALSE;
  HWND focus = GetFocus();
  HWND focus_ctl = wm::is_descendant(dialog, focus) ? focus : 0;
  switch (msg->message) {
    case WM_KEYDOWN: {
      LRESULT code = wm::dlg_code(focus_ctl, msg);
      // The control wants every key, so even Tab, Enter and Esc skip the dialog's handling and are
      // dispatched below.
      if (code & DLGC_WANTALLKEYS) break;
      switch (msg->wParam) {
        case VK_TAB: {
          // This leaves only the inner switch; the key then reaches the control through the
          // dispatch at the end.
          if (code & DLGC_WANTTAB) break;
          bool back = GetKeyState(VK_SHIFT) < 0;
          HWND next = wm::next_tab_stop(dialog, wm::focus_child(dialog), back);
          if (next) SetFocus(next);
          return TRUE;
        }
        case VK_RETURN: {
          // A focused push button wins over the default button. With neither, Enter sends IDOK
          // without a button; if the chosen button is disabled, the key is swallowed.
          HWND button = focus_ctl && wm::is_push_button(focus_ctl) ? focus_ctl : wm::default_button(dialog);
          if (button && !IsWindowEnabled(button)) return TRUE;
          wm::press(dialog, button ? GetDlgCtrlID(button) : IDOK, button);
          return TRUE;
        }
        case VK_ESCAPE:
          wm::press(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          // Arrows move the focus just as Tab does, but only from a push button; other controls
          // get the key themselves.
          if (!focus_ctl || !wm::is_push_button(focus_ctl)) break;
          bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
          HWND next = wm::next_tab_stop(dialog, wm::focus_child(dialog), back);
          if (next) SetFocus(next);
          return TRUE;
        }
        default:
          break;
      }
      break;
    }
    case WM_SYSKEYDOWN:
      if ((msg->wParam >= 'A' && msg->wParam <= 'Z') || (msg->wParam >= '0' && msg->wParam <= '9')) {
        // An Alt key that matches no mnemonic is dispatched, so the window procedure still sees
        // it.
        if (wm::mnemonic(dialog, static_cast<char>(msg->wParam))) return TRUE;
      }
      break;
    case WM_CHAR: {
      // A plain letter is a mnemonic unless the focused control takes characters.
      const winsys::ClassHooks::Kind kind = wm::kind_of(focus_ctl);
      bool takes_chars = focus_ctl && kind != wm::kLabel && kind != wm::kButton;
      if (focus_ctl && (wm::dlg_code(focus_ctl, msg) & (DLGC_WANTCHARS | DLGC_WANTALLKEYS))) takes_chars = true;
      // Space and control characters are left out, so they are dispatched. A character in range is
      // used up even when no mnemonic matches.
      if (!takes_chars && msg->wParam < 0x80 && msg->wParam > ' ') {
        wm::mnemonic(dialog, static_cast<char>(msg->wParam));
        return TRUE;
      }
      break;
    }
    default:
      break;
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

BOOL EndDialog(HWND dialog, int result) {
  wm::DialogState* s = wm::dialog_state(dialog);
  if (!s) return FALSE;
  // Nothing is destroyed here: the caller's handler finishes first, and run() returns the result
  // on its next turn. A call made during WM_INITDIALOG ends the loop before it reads a message.
  s->ended = true;
  s->result = result;
  return TRUE;
}

namespace wm {
const winsys::DialogTemplate* find_dialog_template(LPCSTR name);
}

int DialogBox(HINSTANCE instance, LPCSTR template_name, HWND owner, DLGPROC proc) {
  (void)instance;
  wm::ensure_init();
  const winsys::DialogTemplate* found = wm::find_dialog_template(template_name);
  if (!found || !proc) return -1;
  winsys::DialogTemplate tmpl = *found;  // the procedure may register templates meanwhile
  // The session disables this window, so it must be the whole top-level window and not just the
  // control that was passed.
  HWND owner_top = wm::top_level_of(owner);
  POINT origin{0, 0};
  // Template positions count from the corner of the owner's client area, or from the screen's
  // corner without an owner.
  if (owner_top) ClientToScreen(owner_top, &origin);
  // WS_VISIBLE is taken out so that the dialog appears only after WM_INITDIALOG has filled it in.
  DWORD style = (tmpl.style & ~(WS_CHILD | WS_VISIBLE | WS_DISABLED)) | WS_POPUP;
  HWND dlg = CreateWindow(wm::kDialogClass, tmpl.caption.c_str(), style, origin.x + wm::dialog_units_x(tmpl.x),
                          origin.y + wm::dialog_units_y(tmpl.y), wm::dialog_units_x(tmpl.cx),
                          wm::dialog_units_y(tmpl.cy), owner_top, 0, 0, nullptr);
  if (!dlg) return -1;
  auto* state = new wm::DialogState;
  state->proc = proc;
  // The window owns the state from here on. It is attached before the controls are made, so the
  // procedure may get messages even before WM_INITDIALOG.
  winsys::set_window_data(dlg, state, [](void* d) { delete static_cast<wm::DialogState*>(d); });
  for (const winsys::DialogItem& item : tmpl.items) {
    // A control that cannot be made is left out; the dialog goes on without it.
    CreateWindow(item.class_name.c_str(), item.text.c_str(), item.style | WS_CHILD, wm::dialog_units_x(item.x),
                 wm::dialog_units_y(item.y), wm::dialog_units_x(item.cx), wm::dialog_units_y(item.cy), dlg,
                 static_cast<HMENU>(static_cast<uint16_t>(item.id)), 0, nullptr);
  }
  wm::ModalSession session(dlg, owner_top);
  std::vector<HWND> stops = wm::tab_stops(dlg);
  HWND first = stops.empty() ? 0 : stops.front();
  BOOL set_focus = proc(dlg, WM_INITDIALOG, first, 0);
  // The procedure may have destroyed the dialog while setting it up; the session's destructor
  // still restores the owner.
  if (!find(dlg)) return -1;
  ShowWindow(dlg, SW_SHOW);
  if (set_focus) {
    // Without a tab stop the dialog itself takes the focus, and its WM_SETFOCUS handler looks for
    // a stop again.
    SetFocus(first ? first : dlg);
  } else if (!wm::is_descendant(dlg, GetFocus())) {
    SetFocus(0);  // the procedure chose not to set one: keys go to the dialog
  }
  return session.run();
}

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  wm::ensure_init();
  HWND owner_top = wm::top_level_of(owner);
  auto* state = new wm::DialogState;
  state->box = true;
  state->style = style;
  state->proc = wm::box_proc;
  std::string body = text ? text : "";
  size_t start = 0;
  // Splits at line feeds and drops a carriage return before them. Empty text still gives one empty
  // line, and a final line feed adds an empty last one.
  for (;;) {
    size_t nl = body.find('\n', start);
    std::string line = body.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    state->lines.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  switch (style & 0xF0) {
    case MB_ICONHAND: state->icon = wm::BoxIcon::Hand; break;
    case MB_ICONQUESTION: state->icon = wm::BoxIcon::Question; break;
    case MB_ICONEXCLAMATION: state->icon = wm::BoxIcon::Exclamation; break;
    default: state->icon = wm::BoxIcon::None; break;
  }

  struct ButtonSpec {
    const char* label;
    int id;
  };
  std::vector<ButtonSpec> buttons;
  switch (style & 0x0F) {
    case MB_YESNO: buttons = {{"&Yes", IDYES}, {"&No", IDNO}}; break;
    case MB_OKCANCEL: buttons = {{"OK", IDOK}, {"Cancel", IDCANCEL}}; break;
    default: buttons = {{"OK", IDOK}}; break;  // MB_OK, and any kind this system does not offer
  }
  // A second default button is honoured only if there is one; an OK box keeps its only button as
  // default.
  size_t default_index = (style & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;

  // Layout: icon left, text beside it, the buttons centred in a row below.
  const auto& tm = winsys::text_measure();
  constexpr int kMargin = 12, kIcon = 32, kButtonW = 75, kButtonH = 23, kGap = 8;
  int lh = tm.line_height();
  int text_w = 0;
  for (const std::string& line : state->lines) text_w = std::max(text_w, tm.width(line));
  int text_h = static_cast<int>(state->lines.size()) * lh;
  bool icon = state->icon != wm::BoxIcon::None;
  int text_x = kMargin + (icon ? kIcon + kMargin : 0);
  int body_h = std::max(text_h, icon ? kIcon : 0);
  state->icon_at = POINT{kMargin, kMargin};
  state->text_at = POINT{text_x, kMargin + (body_h - text_h) / 2};
  // Two buttons take 2 * 75 + 8 = 158, so with the margins the box is at least 182 wide.
  int row_w = static_cast<int>(buttons.size()) * kButtonW + static_cast<int>(buttons.size() - 1) * kGap;
  int width = std::max({text_x + text_w + kMargin, row_w + 2 * kMargin, 160});
  int height = kMargin + body_h + 2 * kGap + kButtonH + kMargin;

  int x, y;
  if (owner_top) {
    RECT r;
    GetWindowRect(owner_top, &r);
    x = r.left + ((r.right - r.left) - width) / 2;
    y = r.top + ((r.bottom - r.top) - height) / 2;
  } else {
    // Without an owner the box is centred in a 640 x 480 area, and one too large for it starts at
    // 0.
    x = std::max(0, (640 - width) / 2);
    y = std::max(0, (480 - height) / 2);
  }
  HWND box = CreateWindow(wm::kMessageBoxClass, caption ? caption : "", WS_POPUP | WS_CAPTION | DS_MODALFRAME,
                          x, y, width, height, owner_top, 0, 0, nullptr);
  if (!box) {
    // No window owns the state yet, so it has to be deleted by hand on this path alone.
    delete state;
    return 0;
  }
  winsys::set_window_data(box, state, [](void* d) { delete static_cast<wm::DialogState*>(d); });
  // The row is centred and sits one margin above the bottom edge: at width 182 and height 95 it
  // starts at x 12, y 60.
  int bx = (width - row_w) / 2, by = height - kMargin - kButtonH;
  HWND default_hwnd = 0;
  for (size_t i = 0; i < buttons.size(); ++i) {
    DWORD bs = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == default_index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND b = CreateWindow("BUTTON", buttons[i].label, bs, bx + static_cast<int>(i) * (kButtonW + kGap), by,
                          kButtonW, kButtonH, box, static_cast<HMENU>(buttons[i].id), 0, nullptr);
    if (i == default_index) default_hwnd = b;
  }

  wm::ModalSession session(box, owner_top);
  ShowWindow(box, SW_SHOW);
  SetFocus(default_hwnd ? default_hwnd : box);
  int answer = 0;
  // The backend may answer in place of the loop. The box is already shown and focused then, and
  // the session's destructor cleans up as after a normal run.
  if (winsys::backend() &&
      winsys::backend()->answer_message_box(box, body.c_str(), caption ? caption : "", style, &answer)) {
    return answer;
  }
  int result = session.run();
  // A run that ended without an answer gives -1, which callers see as 0, just as when the box
  // could not be made.
  return result < 0 ? 0 : result;
}
