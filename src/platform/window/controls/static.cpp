// STATIC: a line of text, left-aligned (or centred, right-aligned), with "&" mnemonics
// underlined unless SS_NOPREFIX. It never takes the focus; clicks go through it to its parent.
#include <string>

#include "platform/window/controls/controls.h"

namespace controls {
namespace {

namespace colors = winsys::colors;

LRESULT static_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void paint_static(HWND hwnd, winsys::Canvas& c) {
  winsys::WindowInfo info;
  if (!winsys::window_info(hwnd, &info)) return;
  Geometry g = geometry(hwnd);
  c.fill_rect(RECT{0, 0, g.width, g.height}, background_of(hwnd));
  winsys::Color ink = info.enabled ? colors::kText : colors::kGrayText;
  bool prefix = !(info.style & SS_NOPREFIX);
  int tw = prefix ? winsys::mnemonic_text_width(info.text) : winsys::text_measure().width(info.text);
  int x = 0;
  switch (info.style & 0x0F) {
    case SS_CENTER: x = (g.width - tw) / 2; break;
    case SS_RIGHT: x = g.width - tw; break;
    default: break;
  }
  if (prefix) {
    winsys::draw_mnemonic_text(c, x, 0, info.text, ink);
  } else {
    c.text(x, 0, info.text, ink);
  }
}

// A label lets clicks through to what lies beneath it.
int hit_test_static(HWND, POINT) { return HTTRANSPARENT; }

}  // namespace

void register_static() {
  winsys::ClassHooks hooks;
  hooks.paint = paint_static;
  hooks.hit_test = hit_test_static;
  hooks.kind = winsys::ClassHooks::Kind::Label;
  winsys::register_system_class("STATIC", static_proc, hooks);
}

}  // namespace controls
