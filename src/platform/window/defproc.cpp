// The default window procedure.
#include <algorithm>
#include <cstring>

#include "base/utf8.h"
#include "platform/window/wm.h"

using wm::find;
using wm::Window;

namespace {

bool modifier_held() { return GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0; }

}  // namespace

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = find(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      std::string value = text ? text : "";
      if (value != w->text) {
        w->text = std::move(value);
        if (!w->parent && winsys::backend()) winsys::backend()->window_changed(hwnd);
        wm::mark_dirty(hwnd);
      }
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(lParam);
      if (!buffer || wParam == 0) return 0;
      size_t n = base::utf8_prefix(w->text, static_cast<size_t>(wParam) - 1);
      std::memcpy(buffer, w->text.data(), n);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_PAINT:
      w->invalid = false;
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessage(hwnd, WM_CLOSE, 0, 0);
          return 0;
        case SC_KEYMENU:
          if (lParam == ' ') wm::open_system_menu(hwnd);
          return 0;
        case SC_MOVE:
        case SC_SIZE:
        case SC_MINIMIZE:
        case SC_MAXIMIZE:
        case SC_RESTORE: {
          // Moving, sizing, minimising and maximising belong to the host's window manager: it
          // carries them out where it can, else they do nothing.
          const HWND top = wm::top_level_of(hwnd);
          const WPARAM command = wParam & 0xFFF0;
          if (wm::host_can(top, command)) winsys::backend()->do_window_command(top, command);
          return 0;
        }
        default:
          return 0;
      }
    case WM_SYSKEYDOWN: {
      HWND top = wm::top_level_of(hwnd);
      bool alt = (lParam & KF_ALTDOWN_LPARAM) != 0;
      if (alt && wParam == static_cast<WPARAM>(VK_F4)) {
        SendMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      } else if (alt && wParam == static_cast<WPARAM>(VK_SPACE)) {
        SendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, ' ');
      } else if (!alt && wParam == static_cast<WPARAM>(VK_F10) && !modifier_held()) {
        // A window without a menu bar has F10 open its system menu.
        SendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, ' ');
      }
      return 0;  // any other Alt combination does nothing
    }
    case WM_KEYDOWN:
      // The keyboard's Menu key opens the system menu, as F10 does (window managers keep
      // Alt+Space for their own window menu).
      if (wParam == static_cast<WPARAM>(VK_APPS) && !modifier_held()) {
        SendMessage(wm::top_level_of(hwnd), WM_SYSCOMMAND, SC_KEYMENU, ' ');
      }
      return 0;
    case WM_NCLBUTTONDOWN:
      if (wParam == static_cast<WPARAM>(HTSYSMENU)) wm::open_system_menu(hwnd);
      return 0;
    case WM_MOUSEWHEEL:
      // A window that does not scroll hands the wheel to its parent.
      if (w->parent) return SendMessage(w->parent, msg, wParam, lParam);
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    default:
      return 0;
  }
}
