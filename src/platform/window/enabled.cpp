// The enabled state: a disabled window loses the focus and the capture it holds.
#include "platform/window/window_table.h"

using wm::find;
using wm::Window;

// Switches a window on or off, keeping the `enabled` flag and WS_DISABLED in step, and returns
// whether it was disabled before. Focus and capture are given up before WM_ENABLE is sent; asking
// for the present state sends nothing.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = find(hwnd);
  if (!w) return FALSE;
  bool was_disabled = !w->enabled;
  bool on = enable != FALSE;
  if (w->enabled == on) return was_disabled ? TRUE : FALSE;
  w->enabled = on;
  if (on) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    auto& in = wm::input();
    if (in.focus && wm::is_descendant(hwnd, in.focus)) SetFocus(0);
    if (in.focus_before_deactivation && wm::is_descendant(hwnd, in.focus_before_deactivation)) {
      in.focus_before_deactivation = 0;
    }
    if (in.capture && wm::is_descendant(hwnd, in.capture)) ReleaseCapture();
  }
  wm::call_proc(hwnd, WM_ENABLE, on ? 1 : 0, 0);
  // The WM_ENABLE handler may have destroyed the window, so the old pointer is not reused.
  w = find(hwnd);
  if (w && !w->parent && winsys::backend()) winsys::backend()->window_changed(hwnd);
  wm::mark_dirty(hwnd);
  return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = find(hwnd);
  return w && w->enabled ? TRUE : FALSE;
}

