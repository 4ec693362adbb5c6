// Window rectangles: moving and sizing, client and screen coordinates.
#include <algorithm>

#include "platform/window/window_table.h"

using wm::find;
using wm::Window;

// Stores each window's rectangle relative to its parent and converts between client and screen
// coordinates by walking up the parent chain. MoveWindow writes the new rectangle before sending
// WM_MOVE and WM_SIZE, so handlers already see it.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  Window* w = find(hwnd);
  if (!w) return FALSE;
  RECT r{x, y, x + width, y + height};
  bool moved = r.left != w->rect.left || r.top != w->rect.top;
  bool sized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
               (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
  w->rect = r;
  if (!moved && !sized) {
    if (repaint) InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
  }
  bool top = w->parent == 0;
  // Read before the messages, since a handler may destroy the window and leave `w` dangling.
  UINT class_style = w->cls ? w->cls->style : 0;
  if (moved) wm::call_proc(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
  if (sized && find(hwnd)) {
    // The message carries sizes clamped at zero, while the stored rectangle keeps what the caller
    // passed.
    wm::call_proc(hwnd, WM_SIZE, 0, MAKELPARAM(std::max(0, width), std::max(0, height)));
  }
  if (!find(hwnd)) return TRUE;
  if (repaint || (sized && (class_style & (CS_HREDRAW | CS_VREDRAW)))) InvalidateRect(hwnd, nullptr, TRUE);
  if (top && winsys::backend()) winsys::backend()->window_changed(hwnd);
  wm::mark_dirty(hwnd);
  return TRUE;
}

void GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return;
  Window* w = find(hwnd);
  *rect = w ? RECT{0, 0, wm::client_width(*w), wm::client_height(*w)} : RECT{0, 0, 0, 0};
}

void ClientToScreen(HWND hwnd, POINT* pt) {
  if (!pt) return;
  Window* w = find(hwnd);
  while (w) {
    pt->x += w->rect.left;
    pt->y += w->rect.top;
    w = find(w->parent);
  }
}

// Subtracts the screen position of the client origin: for a child at x 10 in a top-level window at
// 100, screen x 150 becomes 40.
void ScreenToClient(HWND hwnd, POINT* pt) {
  if (!pt) return;
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  pt->x -= origin.x;
  pt->y -= origin.y;
}

void GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return;
  Window* w = find(hwnd);
  if (!w) {
    *rect = RECT{0, 0, 0, 0};
    return;
  }
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  *rect = RECT{origin.x, origin.y, origin.x + wm::client_width(*w), origin.y + wm::client_height(*w)};
}

