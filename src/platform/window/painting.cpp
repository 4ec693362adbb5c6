// Showing and hiding windows, invalidating them and painting them on request.
#include "platform/window/window_table.h"

using wm::find;
using wm::Window;

BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = find(hwnd);
  if (!w) return FALSE;
  bool was = w->visible;
  bool show = cmd != SW_HIDE;
  // Each exit from here on returns the earlier visibility; a repeated show or hide sends no
  // message and leaves activation alone.
  if (was == show) return was ? TRUE : FALSE;
  w->visible = show;
  if (show) {
    w->style |= WS_VISIBLE;
    InvalidateRect(hwnd, nullptr, TRUE);
  } else {
    w->style &= ~WS_VISIBLE;
    auto& in = wm::input();
    if (in.focus && wm::is_descendant(hwnd, in.focus)) SetFocus(0);
  }
  wm::call_proc(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
  // The procedure may have destroyed the window, so the pointer from before the call cannot be
  // reused.
  w = find(hwnd);
  if (!w) return was ? TRUE : FALSE;
  if (!w->parent) {
    if (show) {
      if (w->enabled) wm::set_active(hwnd);
      if (winsys::backend()) winsys::backend()->window_shown(hwnd);
    } else if (winsys::backend()) {
      winsys::backend()->window_changed(hwnd);
    }
  }
  wm::mark_dirty(hwnd);
  return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) { return wm::is_shown(hwnd) ? TRUE : FALSE; }

void UpdateWindow(HWND hwnd) {
  Window* w = find(hwnd);
  if (!w || !w->invalid || !wm::is_shown(hwnd)) return;
  // Bypasses the queue and DispatchMessage, so the window stays invalid unless its procedure
  // validates it.
  wm::call_proc(hwnd, WM_PAINT, 0, 0);
}

void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  (void)erase;
  if (hwnd == 0) {
    for (HWND top : winsys::top_level_windows()) InvalidateRect(top, rect, erase);
    return;
  }
  Window* w = find(hwnd);
  if (!w) return;
  if (rect && (rect->right <= rect->left || rect->bottom <= rect->top)) return;
  w->invalid = true;
  // DispatchMessage compares this count before and after WM_PAINT, so an invalidation made while
  // painting is kept rather than cleared.
  ++w->invalid_serial;
  // While the hint is false, invalid_window returns 0 without looking for a window to paint.
  wm::paint_hint() = true;
  wm::mark_dirty(hwnd);
}

void ValidateRect(HWND hwnd, const RECT* rect) {
  (void)rect;  // the whole window: the core keeps no update regions
  Window* w = find(hwnd);
  if (w) w->invalid = false;
}

