// Focus, activation and capture: the focus moves with WM_KILLFOCUS before WM_SETFOCUS, and waits
// while the host window is inactive.
#include "platform/window/window_table.h"

using wm::find;
using wm::Window;

namespace wm {
InputState& input() {
  static InputState state;
  return state;
}

void set_active(HWND top) {
  top = top_level_of(top);
  if (top) input().active = top;
}
}  // namespace wm

HWND SetFocus(HWND hwnd) {
  auto& in = wm::input();
  if (hwnd != 0 && !find(hwnd)) return 0;
  if (!in.host_active) {
    // The host window is inactive: the focus lands when it is activated again.
    HWND old = in.focus_before_deactivation;
    in.focus_before_deactivation = hwnd;
    if (hwnd) wm::set_active(hwnd);
    return old;
  }
  HWND old = in.focus;
  if (old == hwnd) return old;
  in.focus = hwnd;
  if (hwnd) wm::set_active(hwnd);
  if (find(old)) {
    wm::call_proc(old, WM_KILLFOCUS, hwnd, 0);
    wm::mark_dirty(old);
  }
  if (hwnd && in.focus == hwnd && find(hwnd)) {
    wm::call_proc(hwnd, WM_SETFOCUS, find(old) ? old : 0, 0);
    wm::mark_dirty(hwnd);
  }
  return find(old) ? old : 0;
}

HWND GetFocus() {
  HWND f = wm::input().focus;
  return find(f) ? f : 0;
}

HWND GetActiveWindow() {
  HWND a = wm::input().active;
  return find(a) ? a : 0;
}

HWND SetCapture(HWND hwnd) {
  auto& in = wm::input();
  HWND old = find(in.capture) ? in.capture : 0;
  if (find(hwnd)) in.capture = hwnd;
  return old;
}

void ReleaseCapture() { wm::input().capture = 0; }

HWND GetCapture() {
  HWND c = wm::input().capture;
  return find(c) ? c : 0;
}
