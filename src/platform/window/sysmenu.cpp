// Menus and the system menu: GetSystemMenu, AppendMenu, and the popup that shows a system menu,
// taking keys (Up, Down, Enter, Esc, an item's mnemonic) and clicks until an item is chosen.
#include <algorithm>
#include <map>

#include "base/mnemonic.h"
#include "platform/window/wm.h"

using wm::find;
using wm::Window;

namespace wm {
namespace {

// The text holds the label with its & mnemonic and, after an optional tab, the shortcut;
// split_item takes them apart.
struct MenuItem {
  UINT flags = 0;
  UINT id = 0;
  std::string text;
  bool separator() const { return (flags & MF_SEPARATOR) != 0; }
  bool grayed() const { return (flags & MF_GRAYED) != 0; }
};

struct Menu {
  HWND window = 0;
  std::vector<MenuItem> items;
};

struct Menus {
  std::map<HMENU, Menu> menus;
  // Starts at 1, since a handle of 0 means no menu.
  HMENU next = 1;
};

Menus& menus() {
  static Menus m;
  return m;
}

// Replaces the whole list, so items added by AppendMenu are dropped. The first five start greyed
// and are enabled by update_host_items when the menu opens; Close is not a host command and stays
// enabled.
void default_items(Menu* m) {
  m->items = {
      {MF_STRING | MF_GRAYED, static_cast<UINT>(SC_RESTORE), "&Restore"},
      {MF_STRING | MF_GRAYED, static_cast<UINT>(SC_MOVE), "&Move"},
      {MF_STRING | MF_GRAYED, static_cast<UINT>(SC_SIZE), "&Size"},
      {MF_STRING | MF_GRAYED, static_cast<UINT>(SC_MINIMIZE), "Mi&nimize"},
      {MF_STRING | MF_GRAYED, static_cast<UINT>(SC_MAXIMIZE), "Ma&ximize"},
      {MF_SEPARATOR, 0, ""},
      {MF_STRING, static_cast<UINT>(SC_CLOSE), "&Close\tAlt+F4"},
  };
}

Menu* find_menu(HMENU h) {
  auto it = menus().menus.find(h);
  return it == menus().menus.end() ? nullptr : &it->second;
}

// The system commands that the host's window manager carries out.
bool host_command_item(UINT id) {
  return id == SC_RESTORE || id == SC_MOVE || id == SC_SIZE || id == SC_MINIMIZE || id == SC_MAXIMIZE;
}

bool style_allows(DWORD style, WPARAM command) {
  switch (command) {
    // WS_CAPTION is made of two style bits, so the whole mask is compared; a window with just a
    // border has one of them and must not pass.
    case SC_MOVE: return (style & WS_CAPTION) == WS_CAPTION;
    case SC_SIZE: return (style & WS_THICKFRAME) != 0;
    case SC_MINIMIZE: return (style & WS_MINIMIZEBOX) != 0;
    case SC_MAXIMIZE: return (style & WS_MAXIMIZEBOX) != 0;
    case SC_RESTORE: return (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) != 0;
    default: return false;
  }
}

// Those items are enabled while the host can do them for this window (its style asks for them and
// the host says it can now), greyed otherwise; the menu asks each time it opens.
void update_host_items(HWND top, Menu* m) {
  // Each host item is greyed first and then enabled if the host agrees, so the answer of an
  // earlier opening does not linger. Other items keep the flags they were added with.
  for (MenuItem& item : m->items) {
    if (item.separator() || !host_command_item(item.id)) continue;
    item.flags |= MF_GRAYED;
    if (host_can(top, item.id)) item.flags &= ~static_cast<UINT>(MF_GRAYED);
  }
}

// ---- the popup

constexpr int kMargin = 3;      // frame and padding around the items
constexpr int kTextIndent = 18;  // room on the left, as for a check mark
constexpr int kSeparatorHeight = 9;

// State of one open popup, kept as its window data. Input handling sets done to end the loop in
// open_system_menu; chosen stays -1 when the menu closes without a choice.
struct Popup {
  HMENU menu = 0;
  HWND owner = 0;
  int selected = -1;
  bool done = false;
  int chosen = -1;  // item index
  // Set by a button press inside the popup; without it a release chooses nothing.
  bool pressed = false;
};

int item_height() { return winsys::text_measure().line_height() + 4; }

int item_top(const Menu& m, int index) {
  int y = kMargin;
  for (int i = 0; i < index; ++i) y += m.items[i].separator() ? kSeparatorHeight : item_height();
  return y;
}

int item_at(const Menu& m, POINT local) {
  int y = kMargin;
  for (size_t i = 0; i < m.items.size(); ++i) {
    int h = m.items[i].separator() ? kSeparatorHeight : item_height();
    if (local.y >= y && local.y < y + h) return m.items[i].separator() ? -1 : static_cast<int>(i);
    y += h;
  }
  return -1;
}

void split_item(const std::string& text, std::string* label, std::string* shortcut) {
  // Without a tab, find gives npos and the label is the whole text. "&Close\tAlt+F4" splits into
  // "&Close" and "Alt+F4".
  size_t tab = text.find('\t');
  *label = text.substr(0, tab);
  *shortcut = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

void paint_popup(HWND hwnd, winsys::Canvas& canvas) {
  Popup* p = static_cast<Popup*>(winsys::window_data(hwnd));
  Window* w = find(hwnd);
  if (!p || !w) return;
  // Looked up by handle on each paint, as the menu may have been freed while its popup is still
  // shown; then just the empty frame is drawn.
  Menu* m = find_menu(p->menu);
  int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  RECT all{0, 0, width, height};
  canvas.fill_rect(all, winsys::colors::kFace);
  canvas.line(0, 0, width - 1, 0, winsys::colors::kLight);
  canvas.line(0, 0, 0, height - 1, winsys::colors::kLight);
  canvas.line(0, height - 1, width - 1, height - 1, winsys::colors::kDarkShadow);
  canvas.line(width - 1, 0, width - 1, height - 1, winsys::colors::kDarkShadow);
  if (!m) return;
  int ih = item_height();
  int lh = winsys::text_measure().line_height();
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& item = m->items[i];
    int y = item_top(*m, static_cast<int>(i));
    if (item.separator()) {
      // With a height of 9 the dark line lies at y + 3 and the light one at y + 4, which together
      // look like a groove.
      int mid = y + kSeparatorHeight / 2;
      canvas.line(kMargin, mid - 1, width - kMargin - 1, mid - 1, winsys::colors::kShadow);
      canvas.line(kMargin, mid, width - kMargin - 1, mid, winsys::colors::kLight);
      continue;
    }
    bool selected = static_cast<int>(i) == p->selected;
    if (selected) canvas.fill_rect(RECT{kMargin, y, width - kMargin, y + ih}, winsys::colors::kHighlight);
    winsys::Color c = item.grayed() ? winsys::colors::kGrayText
                      : selected   ? winsys::colors::kHighlightText
                                   : winsys::colors::kText;
    std::string label, shortcut;
    split_item(item.text, &label, &shortcut);
    int ty = y + (ih - lh) / 2;
    if (item.grayed() && !selected) {
      // the engraved look of a greyed item: a light copy one pixel down and right
      winsys::draw_mnemonic_text(canvas, kMargin + kTextIndent + 1, ty + 1, label, winsys::colors::kLight);
    }
    winsys::draw_mnemonic_text(canvas, kMargin + kTextIndent, ty, label, c);
    if (!shortcut.empty()) {
      // Shortcuts are aligned at the right and end 12 pixels before the margin, the same 12 that
      // open_system_menu adds to the width.
      int sw = winsys::text_measure().width(shortcut);
      canvas.text(width - kMargin - 12 - sw, ty, shortcut, c);
    }
  }
}

// Needs no input handling of its own: the loop in open_system_menu gives input to popup_input
// instead of dispatching it.
LRESULT popup_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Refuses an index out of range, a separator or a greyed item and leaves the popup open, so Enter
// with nothing selected (-1) does nothing.
bool choose(Popup* p, const Menu& m, int index) {
  if (index < 0 || index >= static_cast<int>(m.items.size())) return false;
  const MenuItem& item = m.items[index];
  if (item.separator() || item.grayed()) return false;
  p->chosen = index;
  p->done = true;
  return true;
}

// Up and Down step over separators and greyed items, wrapping at the ends.
void move_selection(Popup* p, const Menu& m, int step) {
  int n = static_cast<int>(m.items.size());
  if (n == 0) return;
  int i = p->selected;
  // At most n tries, so a menu with nothing to select ends the loop and leaves the selection as it
  // was.
  for (int k = 0; k < n; ++k) {
    // With no selection, Down starts at the first item and Up at the last. Adding n keeps the
    // remainder from going negative: with 7 items, Up from 0 gives (0 - 1 + 7) % 7 = 6.
    i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
    if (!m.items[i].separator() && !m.items[i].grayed()) {
      p->selected = i;
      return;
    }
  }
}

bool by_mnemonic(Popup* p, const Menu& m, char key) {
  key = base::ascii_upper(key);
  for (size_t i = 0; i < m.items.size(); ++i) {
    const MenuItem& item = m.items[i];
    // Greyed items are passed over, so a later enabled item with the same letter can still be
    // chosen; among enabled ones the first match wins.
    if (item.separator() || item.grayed()) continue;
    std::string label, shortcut;
    split_item(item.text, &label, &shortcut);
    if (base::mnemonic_key(label) == key) return choose(p, m, static_cast<int>(i));
  }
  return false;
}

// One input message while the popup runs: every key and click goes to the menu.
void popup_input(HWND popup, Popup* p, const Menu& m, const MSG& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      switch (msg.wParam) {
        case VK_UP: move_selection(p, m, -1); break;
        case VK_DOWN: move_selection(p, m, +1); break;
        case VK_RETURN: choose(p, m, p->selected); break;
        case VK_ESCAPE:
        case VK_MENU:
        case VK_F10:
        case VK_APPS: p->done = true; break;
        default:
          // With Alt held no character follows, so the letter chooses now; without Alt the
          // character that follows the key does (and is taken with it).
          if (msg.message == WM_SYSKEYDOWN && ((msg.wParam >= 'A' && msg.wParam <= 'Z') ||
                                               (msg.wParam >= '0' && msg.wParam <= '9'))) {
            // The virtual key codes of letters and digits equal their ASCII capitals and digits,
            // so the code can serve as the character.
            by_mnemonic(p, m, static_cast<char>(msg.wParam));
          }
          break;
      }
      break;
    case WM_CHAR:
    case WM_SYSCHAR:
      // Mnemonics are compared as ASCII, and a larger value would be cut down when narrowed to
      // char and could match a wrong letter.
      if (msg.wParam < 0x80) by_mnemonic(p, m, static_cast<char>(msg.wParam));
      break;
    case WM_MOUSEMOVE:
      if (msg.hwnd == popup) {
        // The casts bring back the sign of the packed coordinates: a low word of 0xFFFF is -1, not
        // 65535.
        POINT pt{static_cast<int16_t>(LOWORD(msg.lParam)), static_cast<int16_t>(HIWORD(msg.lParam))};
        int i = item_at(m, pt);
        // Over a separator or the margin the last selection stays.
        if (i >= 0) p->selected = i;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
      if (msg.hwnd != popup) {
        p->done = true;  // a click elsewhere closes the menu and is spent doing so
      } else {
        POINT pt{static_cast<int16_t>(LOWORD(msg.lParam)), static_cast<int16_t>(HIWORD(msg.lParam))};
        int i = item_at(m, pt);
        if (i >= 0) p->selected = i;
        p->pressed = true;
      }
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      // A release counts only after a press inside the popup, so the end of a click that began
      // elsewhere chooses nothing.
      if (msg.hwnd == popup && p->pressed) {
        POINT pt{static_cast<int16_t>(LOWORD(msg.lParam)), static_cast<int16_t>(HIWORD(msg.lParam))};
        choose(p, m, item_at(m, pt));
      }
      p->pressed = false;
      break;
    default:
      break;
  }
  mark_dirty(popup);
}

bool is_input(UINT m) {
  return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
         m == WM_MOUSEWHEEL || (m >= WM_NCMOUSEMOVE && m <= WM_NCLBUTTONDBLCLK);
}

}  // namespace

// May be called while the popup is open: the loop in open_system_menu looks the handle up again on
// each round and ends when it is gone.
void free_menu(HMENU menu) { menus().menus.erase(menu); }

bool host_can(HWND top, WPARAM command) {
  Window* w = find(top);
  // The backend is asked last, after the test that there is one. SC_CLOSE gives false here, as
  // style_allows knows just the five host commands.
  return w && !w->parent && style_allows(w->style, command) && winsys::backend() &&
         winsys::backend()->can_do_window_command(top, command);
}

void register_menu_class() {
  winsys::ClassHooks hooks;
  hooks.paint = paint_popup;
  winsys::register_system_class("SysMenu", popup_proc, hooks);
}

// Runs its own message loop and returns once the popup has closed. True means that the popup was
// shown, not that an item was chosen.
bool open_system_menu(HWND hwnd) {
  HWND top = top_level_of(hwnd);
  Window* w = find(top);
  if (!w || !(w->style & WS_SYSMENU) || !w->enabled) return false;
  HMENU hmenu = GetSystemMenu(top, FALSE);
  Menu* m = find_menu(hmenu);
  if (!m) return false;
  update_host_items(top, m);

  // Size: the widest label and shortcut, the items stacked.
  const auto& tm = winsys::text_measure();
  int label_w = 0, shortcut_w = 0, height = 2 * kMargin;
  for (const MenuItem& item : m->items) {
    height += item.separator() ? kSeparatorHeight : item_height();
    std::string label, shortcut;
    split_item(item.text, &label, &shortcut);
    label_w = std::max(label_w, winsys::mnemonic_text_width(label));
    if (!shortcut.empty()) shortcut_w = std::max(shortcut_w, tm.width(shortcut));
  }
  int width = 2 * kMargin + kTextIndent + label_w + (shortcut_w ? 24 + shortcut_w : 0) + 12;
  POINT origin{0, 0};
  ClientToScreen(top, &origin);

  // Read before the popup is created and shown, since that may change the active window.
  HWND prev_active = GetActiveWindow();
  HWND popup = CreateWindow("SysMenu", "", WS_POPUP, origin.x, origin.y, width, height, top, 0, 0, nullptr);
  if (!popup) return false;
  auto* state = new Popup;
  state->menu = hmenu;
  state->owner = top;
  // The state is handed over together with its deleter, so no exit path below deletes it.
  winsys::set_window_data(popup, state, [](void* d) { delete static_cast<Popup*>(d); });
  move_selection(state, *m, +1);
  ShowWindow(popup, SW_SHOW);

  // Cleans up on whichever way the function is left. The popup is removed from the modal stack by
  // value, as it need not be on top, and the earlier active window is made active again only if it
  // still exists.
  struct Guard {
    HWND popup, prev_active;
    ~Guard() {
      auto& stack = modal_stack();
      stack.erase(std::remove(stack.begin(), stack.end(), popup), stack.end());
      DestroyWindow(popup);
      if (find(prev_active)) set_active(prev_active);
    }
  } guard{popup, prev_active};
  modal_stack().push_back(popup);

  UINT chosen_id = 0;
  bool chose = false;
  for (;;) {
    // A message dispatched in the last round may have destroyed the popup, the menu or the window,
    // so all three are looked up again before use.
    Popup* p = static_cast<Popup*>(winsys::window_data(popup));
    Menu* menu = find_menu(hmenu);
    if (!p || !menu || !find(top)) break;
    if (p->done) {
      if (p->chosen >= 0 && p->chosen < static_cast<int>(menu->items.size())) {
        chosen_id = menu->items[p->chosen].id;
        chose = true;
      }
      break;
    }
    MSG msg;
    // Looks without removing first, so that a WM_QUIT can be left where it is. After a wait the
    // loop starts over, as waking up does not promise a message.
    if (!take_message(&msg, false)) {
      if (!wait_for_message()) break;
      continue;
    }
    if (msg.message == WM_QUIT) break;  // the quit stays for the loop outside
    take_message(&msg, true);
    if (is_input(msg.message)) {
      popup_input(popup, p, *menu, msg);
    } else {
      // Paints, timers and other messages go on as usual, so the program's windows keep working
      // behind the open menu.
      DispatchMessage(&msg);
    }
  }
  // Posted, not sent: the command is handled after the guard has destroyed the popup and this loop
  // has ended.
  if (chose && find(top)) PostMessage(top, WM_SYSCOMMAND, chosen_id, 0);
  return true;
}

}  // namespace wm

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  Window* w = find(hwnd);
  if (!w || w->parent || !(w->style & WS_SYSMENU)) return 0;
  auto& all = wm::menus();
  // Puts the default items back into the existing menu, whose handle stays valid, and returns 0
  // even on success.
  if (revert) {
    if (wm::Menu* m = wm::find_menu(w->system_menu)) wm::default_items(m);
    return 0;
  }
  // The menu is made on first request, and made anew if the one the window remembers has been
  // freed.
  if (!w->system_menu || !wm::find_menu(w->system_menu)) {
    // The search passes over 0 and handles still in use, which matters once the counter has
    // wrapped around.
    HMENU h = all.next;
    while (h == 0 || all.menus.count(h)) h = static_cast<HMENU>(h + 1);
    all.next = static_cast<HMENU>(h + 1);
    wm::Menu& m = all.menus[h];
    m.window = hwnd;
    wm::default_items(&m);
    w->system_menu = h;
  }
  return w->system_menu;
}

// The text is copied; null becomes an empty label, and text given with a separator is dropped.
BOOL AppendMenu(HMENU menu, UINT flags, UINT id, LPCSTR text) {
  wm::Menu* m = wm::find_menu(menu);
  if (!m) return FALSE;
  wm::MenuItem item;
  item.flags = flags;
  item.id = id;
  if (!(flags & MF_SEPARATOR)) item.text = text ? text : "";
  m->items.push_back(std::move(item));
  return TRUE;
}

namespace wm {
void reset_menus() {
  menus().menus.clear();
  // Numbering starts again, so a handle kept from before the reset may name a new menu.
  menus().next = 1;
}
}  // namespace wm
