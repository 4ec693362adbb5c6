// Painting a whole top-level window, and its PNG.
#include <algorithm>

#include "platform/backend/paint/surface.h"

namespace paint {
namespace {

struct Overlay {
  HWND hwnd;
  int x, y;  // the window's top-left in the top level's client coordinates
};

// Paints the visible children of `parent` in creation order, each at its own rectangle, and
// collects those whose overlay is showing.
void paint_children(HWND parent, winsys::Canvas& canvas, int ox, int oy, std::vector<Overlay>* overlays) {
  for (HWND child : winsys::child_windows(parent)) {
    winsys::WindowInfo info;
    if (!winsys::window_info(child, &info) || !info.visible) continue;
    const RECT& r = info.rect;
    const winsys::ClassHooks hooks = winsys::window_hooks(child);
    canvas.push(r);
    if (hooks.paint) hooks.paint(child, canvas);
    paint_children(child, canvas, ox + r.left, oy + r.top, overlays);
    canvas.pop();
    if (hooks.paint_overlay && hooks.overlay_active && hooks.overlay_active(child)) {
      overlays->push_back(Overlay{child, ox + r.left, oy + r.top});
    }
  }
}

}  // namespace

SDL_Surface* render_top_level(HWND top, std::string* error, int quarters) {
  winsys::WindowInfo info;
  if (!winsys::window_info(top, &info)) {
    if (error) *error = "no such window";
    return nullptr;
  }
  const int w = info.rect.right - info.rect.left, h = info.rect.bottom - info.rect.top;
  if (w <= 0 || h <= 0) {
    if (error) *error = "the window's client area is empty";
    return nullptr;
  }
  SDL_Surface* s = new_surface(scaled_size(w, quarters), scaled_size(h, quarters));
  if (!s) {
    if (error) *error = std::string("cannot make a surface: ") + SDL_GetError();
    return nullptr;
  }
  {
    SurfaceCanvas canvas(s, quarters);
    winsys::paint_top_level(top, canvas);
  }
  return s;
}

}  // namespace paint

namespace winsys {

void paint_top_level(HWND top, Canvas& canvas) {
  WindowInfo info;
  if (!window_info(top, &info)) return;
  const int w = info.rect.right - info.rect.left, h = info.rect.bottom - info.rect.top;
  const RECT client{0, 0, w, h};
  canvas.push(client);
  const ClassHooks hooks = window_hooks(top);
  if (hooks.paint) {
    hooks.paint(top, canvas);  // a dialog or message box draws its own face
  } else if (class_background(top) == COLOR_WINDOW + 1 || class_background(top) == 0) {
    canvas.fill_rect(client, colors::kWindow);
  } else {
    canvas.fill_rect(client, colors::kFace);
  }
  std::vector<paint::Overlay> overlays;
  paint::paint_children(top, canvas, 0, 0, &overlays);
  // An overlay (a dropped list) may reach past its window, down to the client's edges.
  for (const paint::Overlay& o : overlays) {
    canvas.push(RECT{o.x, o.y, std::max(o.x, w), std::max(o.y, h)});
    const ClassHooks child = window_hooks(o.hwnd);
    if (child.paint_overlay) child.paint_overlay(o.hwnd, canvas);
    canvas.pop();
  }
  canvas.pop();
}

bool write_png(HWND top, const std::string& path, std::string* error) {
  SDL_Surface* s = paint::render_top_level(top, error);
  if (!s) return false;
  const bool ok = paint::write_surface_png(s, path, error);
  SDL_FreeSurface(s);
  return ok;
}

}  // namespace winsys
