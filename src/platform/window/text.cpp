// Window text and identity: text through WM_SETTEXT / WM_GETTEXT, class name, parent, id, style.
#include <algorithm>
#include <cstring>

#include "platform/window/window_table.h"

using wm::find;
using wm::Window;

// Moves window text by sending messages, so that a window's own procedure can answer for it, while
// class name, parent, id and style are read straight from the window record. Calls on a handle
// that find does not know do nothing or answer 0.
void SetWindowText(HWND hwnd, LPCSTR text) {
  if (!find(hwnd)) return;
  SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size) {
  if (!find(hwnd) || !buffer || size <= 0) return 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
  if (!find(hwnd)) return 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

int GetClassName(HWND hwnd, LPSTR buffer, int size) {
  Window* w = find(hwnd);
  if (!w || !w->cls || !buffer || size <= 0) return 0;
  // One byte is kept for the terminator: "BUTTON" with size 4 gives "BUT" and answers 3.
  size_t n = std::min(w->cls->name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, w->cls->name.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

HWND GetParent(HWND hwnd) {
  Window* w = find(hwnd);
  if (!w) return 0;
  // A parent wins over an owner, and an owner that no longer exists counts as none.
  return w->parent ? w->parent : (find(w->owner) ? w->owner : 0);
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = find(hwnd);
  return w && w->parent ? w->id : 0;
}

HWND GetDlgItem(HWND dialog, int id) {
  Window* w = find(dialog);
  if (!w) return 0;
  // Searches direct children only and answers the first with this id.
  for (HWND c : w->children) {
    Window* cw = find(c);
    if (cw && cw->id == id) return c;
  }
  return 0;
}

DWORD GetWindowStyle(HWND hwnd) {
  Window* w = find(hwnd);
  return w ? w->style : 0;
}

