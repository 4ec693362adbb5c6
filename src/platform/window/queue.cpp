// The message queue: posting, peeking and waiting, the quit flag, paints, host input routing,
// key state, translation of keys and accelerators, dispatching.
//
// What a peek finds, in this order: the oldest queued message that fits the filter (posted
// messages and host input share one FIFO); then the quit, once nothing else is queued; then a
// paint for the first shown window that is invalid (made on the spot, never queued, and found
// again until the window is validated). A key or character goes to the focus, else to the
// active top-level window; GetKeyState answers the key state as of the last message taken, so
// input typed ahead keeps its modifiers.
#include <algorithm>
#include <ctime>

#include "base/clock.h"
#include "platform/window/wm.h"

namespace wm {
namespace {

struct Queue {
  std::deque<Queued> messages;
  bool quit = false;
  int quit_code = 0;
  long long last_peek_ms = -1000000;
  std::shared_ptr<std::function<void()>> program_peek_hook;  // shared: the hook may replace itself
  winsys::Backend* backend = nullptr;
};

Queue& queue() {
  static Queue q;
  return q;
}

// A peek that follows a quiet period of this length asks the host even when unfiltered.
constexpr long long kQuietMs = 3;

long long coarse_ms() { return static_cast<long long>(base::coarse_ns() / 1'000'000); }

bool in_range(UINT msg, UINT first, UINT last) {
  if (first == 0 && last == 0) return true;
  return msg >= first && msg <= last;
}

bool for_window(HWND target, HWND filter) {
  if (filter == 0) return true;
  return is_descendant(filter, target);
}

// The first shown window (top levels bottom to top, parents before children) that needs a paint.
// The hint keeps an empty-queue peek from walking the windows when nothing was invalidated since
// the last walk that found nothing.
HWND invalid_window(HWND filter) {
  if (!paint_hint()) return 0;
  HWND found = first_invalid(filter);
  if (!found && filter == 0) paint_hint() = false;
  return found;
}

MSG make_msg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, long long now_ms = -1) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = static_cast<DWORD>(now_ms >= 0 ? now_ms : coarse_ms());
  return m;
}

bool peek(MSG* out, HWND hwnd, UINT first, UINT last, UINT flags, bool filtered_call) {
  Queue& q = queue();
  long long now = coarse_ms();
  bool ask_host = filtered_call || now - q.last_peek_ms >= kQuietMs;
  q.last_peek_ms = now;
  if (q.backend) q.backend->poll(ask_host);
  for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
    if (!in_range(it->msg.message, first, last) || !for_window(it->msg.hwnd, hwnd)) continue;
    if (hwnd != 0 && it->msg.hwnd == 0) continue;
    MSG m = it->msg;
    if (flags & PM_REMOVE) {
      input().sync_keys = it->keys;
      q.messages.erase(it);
    }
    if (out) *out = m;
    return true;
  }
  if (q.quit && in_range(WM_QUIT, first, last) && hwnd == 0) {
    if (out) *out = make_msg(0, WM_QUIT, static_cast<WPARAM>(q.quit_code), 0, now);
    if (flags & PM_REMOVE) q.quit = false;
    return true;
  }
  if (in_range(WM_PAINT, first, last)) {
    // Paints are made when nothing else waits, and stay until the window is validated.
    if (HWND p = invalid_window(hwnd)) {
      if (out) *out = make_msg(p, WM_PAINT, 0, 0, now);
      return true;
    }
  }
  return false;
}

}  // namespace

void post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  queue().messages.push_back(Queued{make_msg(hwnd, msg, wParam, lParam), input().keys});
}

void purge_queue_for(const std::vector<HWND>& windows) {
  auto& m = queue().messages;
  m.erase(std::remove_if(m.begin(), m.end(),
                         [&](const Queued& q) {
                           return q.msg.hwnd != 0 &&
                                  std::find(windows.begin(), windows.end(), q.msg.hwnd) != windows.end();
                         }),
          m.end());
}

bool message_pending() {
  Queue& q = queue();
  return !q.messages.empty() || q.quit || invalid_window(0) != 0;
}

bool take_message(MSG* msg, bool remove) { return peek(msg, 0, 0, 0, remove ? PM_REMOVE : PM_NOREMOVE, false); }

bool wait_for_message() {
  Queue& q = queue();
  if (q.backend) q.backend->poll(true);
  if (message_pending()) return true;
  if (!q.backend) return false;
  q.backend->wait();
  return true;
}

void reset_queue() {
  Queue& q = queue();
  winsys::Backend* b = q.backend;
  q.messages.clear();
  q.quit = false;
  q.quit_code = 0;
  q.last_peek_ms = -1000000;
  q.program_peek_hook = nullptr;
  q.backend = b;  // the backend is the driver's choice; set_backend changes it
}

// Inserts a message so it is the very next one taken.
void post_front(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  queue().messages.push_front(Queued{make_msg(hwnd, msg, wParam, lParam), input().sync_keys});
}

}  // namespace wm

using wm::find;
using wm::Window;

namespace winsys {

void set_backend(Backend* b) { wm::queue().backend = b; }
Backend* backend() { return wm::queue().backend; }

void set_program_peek_hook(std::function<void()> hook) {
  wm::queue().program_peek_hook = hook ? std::make_shared<std::function<void()>>(std::move(hook)) : nullptr;
}

}  // namespace winsys

// ---------------------------------------------------------------- the calls

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!find(hwnd)) return 0;
  return wm::call_proc(hwnd, msg, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd != 0) {
    Window* w = find(hwnd);
    if (!w || w->destroying) return FALSE;
  }
  if (msg == WM_QUIT && hwnd == 0) {
    PostQuitMessage(static_cast<int>(wParam));
    return TRUE;
  }
  wm::post(hwnd, msg, wParam, lParam);
  return TRUE;
}

void PostQuitMessage(int exit_code) {
  wm::queue().quit = true;
  wm::queue().quit_code = exit_code;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT flags) {
  if (wm::queue().program_peek_hook) {
    auto hook = wm::queue().program_peek_hook;  // kept alive while it runs
    (*hook)();
  }
  return wm::peek(msg, hwnd, first, last, flags, first != 0 || last != 0 || hwnd != 0) ? TRUE : FALSE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
  MSG m{};
  for (;;) {
    if (wm::peek(&m, hwnd, first, last, PM_REMOVE, first != 0 || last != 0 || hwnd != 0)) break;
    auto& q = wm::queue();
    if (!q.backend) {
      // No host: nothing can ever arrive, so the loop ends as if told to quit.
      m = wm::make_msg(0, WM_QUIT, 0, 0);
      break;
    }
    q.backend->wait();
  }
  if (msg) *msg = m;
  return m.message == WM_QUIT ? FALSE : TRUE;
}

void WaitMessage() {
  while (!wm::message_pending()) {
    if (!wm::wait_for_message()) return;  // no host: nothing can ever arrive
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  const auto& keys = wm::input().sync_keys;
  if (keys[VK_MENU] || keys[VK_CONTROL]) return FALSE;
  WPARAM ch;
  switch (msg->wParam) {
    case VK_BACK: ch = 8; break;
    case VK_TAB: ch = 9; break;
    case VK_RETURN: ch = 13; break;
    case VK_ESCAPE: ch = 27; break;
    default: return FALSE;
  }
  if (!find(msg->hwnd)) return FALSE;
  wm::post_front(msg->hwnd, WM_CHAR, ch, msg->lParam);
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  Window* w = find(msg->hwnd);
  if (!w) return 0;
  UINT m = msg->message;
  bool input = (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
               m == WM_MOUSEWHEEL || (m >= WM_NCMOUSEMOVE && m <= WM_NCLBUTTONDBLCLK);
  if (input && !w->enabled) return 0;  // a disabled window ignores keys and clicks
  if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK) {
    // A click gives a control the focus (buttons too); static text does not take it, and a click
    // on a scroll bar (non-client) leaves the focus where it is.
    if (w->parent && GetFocus() != msg->hwnd) {
      if (winsys::window_hooks(msg->hwnd).kind != winsys::ClassHooks::Kind::Label) SetFocus(msg->hwnd);
      if (!find(msg->hwnd)) return 0;
    }
  }
  if (m == WM_PAINT) {
    unsigned serial = w->invalid_serial;
    LRESULT r = wm::call_proc(msg->hwnd, m, msg->wParam, msg->lParam);
    // A procedure that neither validated nor invalidated again is not asked forever.
    if (Window* after = find(msg->hwnd)) {
      if (after->invalid && after->invalid_serial == serial) after->invalid = false;
    }
    return r;
  }
  return wm::call_proc(msg->hwnd, m, msg->wParam, msg->lParam);
}

int GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  const auto& in = wm::input();
  int state = in.toggles[vk] ? 1 : 0;
  if (in.sync_keys[vk]) state |= static_cast<int16_t>(0x8000);
  return static_cast<int16_t>(state);
}

// ---------------------------------------------------------------- host input

namespace wm {
namespace {

struct Hit {
  HWND hwnd = 0;
  int code = HTNOWHERE;
  POINT local{};  // in the hit window's own coordinates
};

int hit_code(HWND hwnd, POINT local) {
  Window* w = find(hwnd);
  if (!w) return HTNOWHERE;
  if (w->cls && w->cls->hooks.hit_test) return w->cls->hooks.hit_test(hwnd, local);
  int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  return local.x >= 0 && local.y >= 0 && local.x < width && local.y < height ? HTCLIENT : HTNOWHERE;
}

// The deepest child of `parent` under the point (parent-client coordinates), overlays first.
bool hit_children(HWND parent, POINT pt, Hit* out) {
  Window* p = find(parent);
  if (!p) return false;
  std::vector<HWND> order;
  for (auto it = p->children.rbegin(); it != p->children.rend(); ++it) {
    Window* c = find(*it);
    if (c && c->visible && c->cls && c->cls->hooks.overlay_active && c->cls->hooks.overlay_active(*it)) {
      order.push_back(*it);
    }
  }
  for (auto it = p->children.rbegin(); it != p->children.rend(); ++it) {
    if (std::find(order.begin(), order.end(), *it) == order.end()) order.push_back(*it);
  }
  for (HWND c : order) {
    Window* cw = find(c);
    if (!cw || !cw->visible) continue;
    POINT local{pt.x - cw->rect.left, pt.y - cw->rect.top};
    int code = hit_code(c, local);
    if (code == HTNOWHERE || code == HTTRANSPARENT || code == HTERROR) continue;
    if (code == HTCLIENT && hit_children(c, local, out)) return true;
    *out = Hit{c, code, local};
    return true;
  }
  return false;
}

Hit hit_test(HWND top, POINT pt) {
  Hit h;
  if (!find(top)) return h;
  if (hit_children(top, pt, &h)) return h;
  Window* w = find(top);
  int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  if (pt.x >= 0 && pt.y >= 0 && pt.x < width && pt.y < height) return Hit{top, HTCLIENT, pt};
  return h;
}

WPARAM mouse_flags(bool left_down) {
  const auto& k = input().keys;
  WPARAM f = 0;
  if (left_down) f |= MK_LBUTTON;
  if (k[VK_SHIFT]) f |= MK_SHIFT;
  if (k[VK_CONTROL]) f |= MK_CONTROL;
  return f;
}

// Where keys go: the focus, else the active top-level window.
HWND key_target() {
  HWND f = GetFocus();
  if (f) return f;
  HWND a = GetActiveWindow();
  if (!modal_stack().empty()) {
    HWND m = modal_stack().back();
    if (find(m)) return m;
  }
  return a;
}

void queue_key(UINT msg, int vk, bool up, bool repeat) {
  HWND target = key_target();
  if (!target) return;
  LPARAM l = 1;
  if (input().keys[VK_MENU]) l |= KF_ALTDOWN_LPARAM;
  if (repeat) l |= KF_REPEAT_LPARAM;
  if (up) l |= static_cast<LPARAM>(static_cast<int32_t>(0xC0000000u));
  post(target, msg, static_cast<WPARAM>(vk), l);
}

void queue_mouse(HWND top, const winsys::HostEvent& e, UINT client_msg, UINT nc_msg, bool left_down) {
  auto& in = input();
  POINT pt{e.x, e.y};
  Hit h;
  HWND capture = GetCapture();
  if (capture) {
    POINT screen = pt;
    ClientToScreen(top, &screen);
    ScreenToClient(capture, &screen);
    h = Hit{capture, HTCLIENT, screen};
  } else {
    h = hit_test(top, pt);
  }
  if (!h.hwnd) return;
  (void)in;
  // A disabled window, or one inside a disabled window, takes no clicks.
  for (HWND a = h.hwnd; a; a = find(a) ? get(a).parent : 0) {
    if (!find(a) || !get(a).enabled) return;
  }
  WPARAM flags = mouse_flags(left_down);
  if (h.code == HTCLIENT || capture) {
    post(h.hwnd, client_msg, flags, MAKELPARAM(h.local.x, h.local.y));
  } else if (nc_msg) {
    post(h.hwnd, nc_msg, static_cast<WPARAM>(h.code), MAKELPARAM(h.local.x, h.local.y));
  }
}

}  // namespace
}  // namespace wm

namespace winsys {

void host_event(const HostEvent& e) {
  auto& in = wm::input();
  auto& q = wm::queue();
  HWND top = wm::top_level_of(e.window);
  switch (e.kind) {
    case HostEvent::KeyDown: {
      if (e.vk <= 0 || e.vk > 255) return;
      const bool repeat = in.keys[e.vk];
      if (!repeat) in.toggles.flip(e.vk);
      in.keys[e.vk] = true;
      bool sys = in.keys[VK_MENU] || e.vk == VK_F10;
      wm::queue_key(sys ? WM_SYSKEYDOWN : WM_KEYDOWN, e.vk, false, repeat);
      break;
    }
    case HostEvent::KeyUp: {
      if (e.vk <= 0 || e.vk > 255) return;
      bool sys = in.keys[VK_MENU];
      in.keys[e.vk] = false;
      wm::queue_key(sys ? WM_SYSKEYUP : WM_KEYUP, e.vk, true, false);
      break;
    }
    case HostEvent::Char: {
      if (e.ch == 0) return;
      HWND target = wm::key_target();
      if (!target) return;
      LPARAM l = 1;
      bool alt = in.keys[VK_MENU];
      if (alt) l |= KF_ALTDOWN_LPARAM;
      wm::post(target, alt ? WM_SYSCHAR : WM_CHAR, e.ch, l);
      break;
    }
    case HostEvent::MouseDown:
    case HostEvent::MouseUp: {
      if (!top) return;
      bool down = e.kind == HostEvent::MouseDown;
      UINT msg = 0, nc = 0;
      int vk = VK_LBUTTON;
      if (e.button == 1) {
        msg = down ? (e.dblclick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
        nc = down ? (e.dblclick ? WM_NCLBUTTONDBLCLK : WM_NCLBUTTONDOWN) : WM_NCLBUTTONUP;
      } else if (e.button == 3) {
        msg = down ? (e.dblclick ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
        vk = 0x02;
      } else if (e.button == 2) {
        msg = down ? (e.dblclick ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP;
        vk = 0x04;
      } else {
        return;
      }
      in.keys[vk] = down;
      wm::queue_mouse(top, e, msg, nc, in.keys[VK_LBUTTON]);
      break;
    }
    case HostEvent::MouseMove: {
      if (!top) return;
      size_t before = q.messages.size();
      wm::queue_mouse(top, e, WM_MOUSEMOVE, WM_NCMOUSEMOVE, in.keys[VK_LBUTTON]);
      // Consecutive moves merge into the newest.
      if (q.messages.size() == before + 1 && before > 0) {
        auto& prev = q.messages[before - 1].msg;
        auto& now = q.messages[before].msg;
        if (prev.message == now.message && (now.message == WM_MOUSEMOVE || now.message == WM_NCMOUSEMOVE) &&
            prev.hwnd == now.hwnd) {
          q.messages.erase(q.messages.begin() + static_cast<long>(before - 1));
        }
      }
      break;
    }
    case HostEvent::Wheel: {
      if (!top) return;
      wm::Hit h = wm::hit_test(top, POINT{e.x, e.y});
      HWND target = h.hwnd;
      if (target && !IsWindowEnabled(target)) target = 0;
      if (!target) target = GetFocus();
      if (!target || !IsWindowEnabled(target)) return;
      POINT pt{e.x, e.y};
      ClientToScreen(top, &pt);
      ScreenToClient(target, &pt);
      WPARAM w = (static_cast<WPARAM>(static_cast<uint16_t>(static_cast<int16_t>(e.delta))) << 16) |
                 (wm::mouse_flags(in.keys[VK_LBUTTON]) & 0xFFFF);
      wm::post(target, WM_MOUSEWHEEL, w, MAKELPARAM(pt.x, pt.y));
      break;
    }
    case HostEvent::Resize: {
      Window* w = find(top);
      if (!w) return;
      int width = std::max(0, e.x), height = std::max(0, e.y);
      if (w->rect.right - w->rect.left == width && w->rect.bottom - w->rect.top == height) return;
      w->rect.right = w->rect.left + width;
      w->rect.bottom = w->rect.top + height;
      wm::call_proc(top, WM_SIZE, 0, MAKELPARAM(width, height));
      InvalidateRect(top, nullptr, TRUE);
      break;
    }
    case HostEvent::Close: {
      Window* w = find(top);
      if (!w || !w->enabled) return;  // a window held by a modal box is not closed under it
      wm::post(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    }
    case HostEvent::Deactivate: {
      if (!in.host_active) return;
      in.host_active = false;
      in.keys.reset();
      HWND f = GetFocus();
      in.focus_before_deactivation = f;
      in.focus = 0;
      if (f) {
        wm::call_proc(f, WM_KILLFOCUS, 0, 0);
        wm::mark_dirty(f);
      }
      break;
    }
    case HostEvent::Activate: {
      if (in.host_active) return;
      in.host_active = true;
      HWND f = in.focus_before_deactivation;
      in.focus_before_deactivation = 0;
      if (find(f)) SetFocus(f);
      break;
    }
  }
}

}  // namespace winsys
