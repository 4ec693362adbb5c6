// Window classes: the built-in ones the platform registers, the program's, and what painting
// and the backends read of a window's class.
#include <string>

#include "platform/window/window_table.h"

namespace wm {
namespace {

// Folds only A to Z, so class names compare the same under any locale and all other bytes must
// match exactly.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

WindowClass* find_class(std::string_view name) {
  std::string key = lower(name);
  for (WindowClass& c : table().classes) {
    if (lower(c.name) == key) return &c;
  }
  return nullptr;
}

}  // namespace wm

using wm::find;
using wm::Window;

namespace winsys {

// A name already in the table is taken over in place: procedure and hooks are replaced, while
// style, background, cursor and icon keep their values.
void register_system_class(const char* name, WNDPROC proc, const ClassHooks& hooks) {
  if (!name || !proc) return;
  wm::WindowClass* c = wm::find_class(name);
  if (!c) {
    wm::table().classes.emplace_back();
    c = &wm::table().classes.back();
  }
  c->name = name;
  c->proc = proc;
  c->hooks = hooks;
  c->system = true;
}

// A handle without a window, or a window without a class, gives empty hooks, so callers need no
// check of their own.
ClassHooks window_hooks(HWND hwnd) {
  Window* w = find(hwnd);
  return w && w->cls ? w->cls->hooks : ClassHooks{};
}
HBRUSH class_background(HWND hwnd) {
  Window* w = find(hwnd);
  return w && w->cls ? w->cls->background : 0;
}
HCURSOR class_cursor(HWND hwnd) {
  Window* w = find(hwnd);
  return w && w->cls ? w->cls->cursor : 0;
}
HICON class_icon(HWND hwnd) {
  Window* w = find(hwnd);
  return w && w->cls ? w->cls->icon : 0;
}

}  // namespace winsys


ATOM RegisterClass(const WNDCLASS* wc) {
  wm::ensure_init();
  if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || !*wc->lpszClassName) return 0;
  // A clash with a built-in class is refused too, in any letter case: "Button" is taken once
  // "BUTTON" is registered.
  if (wm::find_class(wc->lpszClassName)) return 0;
  auto& classes = wm::table().classes;
  // Keeps the atom within 16 bits: the last class accepted makes the size 0x3FFF, and 0xC000 +
  // 0x3FFF is 0xFFFF. Built-in classes use up numbers as well.
  if (classes.size() >= 0x3FFF) return 0;
  classes.emplace_back();
  wm::WindowClass& c = classes.back();
  c.name = wc->lpszClassName;
  c.proc = wc->lpfnWndProc;
  c.style = wc->style;
  c.background = wc->hbrBackground;
  c.cursor = wc->hCursor;
  c.icon = wc->hIcon;
  return static_cast<ATOM>(0xC000 + classes.size());
}

