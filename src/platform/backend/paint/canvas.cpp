// The canvas on an SDL surface: an origin and clip stack over direct pixel writes.
#include <algorithm>
#include <cstdlib>

#include "platform/backend/paint/surface.h"

namespace paint {
namespace {

SDL_Rect intersect(const SDL_Rect& a, const SDL_Rect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  if (x1 <= x0 || y1 <= y0) return SDL_Rect{0, 0, 0, 0};
  return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

// A RECT of the current coordinates as a rectangle of the surface; empty when inverted.
SDL_Rect to_surface(const RECT& r, int ox, int oy) {
  if (r.right <= r.left || r.bottom <= r.top) return SDL_Rect{0, 0, 0, 0};
  return SDL_Rect{r.left + ox, r.top + oy, r.right - r.left, r.bottom - r.top};
}

bool inside(const SDL_Rect& clip, int x, int y) {
  return x >= clip.x && y >= clip.y && x < clip.x + clip.w && y < clip.y + clip.h;
}

}  // namespace

SurfaceCanvas::SurfaceCanvas(SDL_Surface* target) : surface_(target) {
  SDL_GetClipRect(surface_, &saved_clip_);
  cur_ = Frame{0, 0, SDL_Rect{0, 0, surface_->w, surface_->h}};
  apply_clip();
}

SurfaceCanvas::~SurfaceCanvas() { SDL_SetClipRect(surface_, &saved_clip_); }

void SurfaceCanvas::apply_clip() {
  // SDL treats an empty rectangle as "no drawing", which is what an empty clip means here.
  SDL_SetClipRect(surface_, &cur_.clip);
}

Uint32 SurfaceCanvas::map(winsys::Color c) const { return SDL_MapRGB(surface_->format, c.r, c.g, c.b); }

void SurfaceCanvas::put(int sx, int sy, Uint32 value) {
  if (surface_->format->BytesPerPixel == 4) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface_->pixels) + sy * surface_->pitch);
    row[sx] = value;
  } else {
    SDL_Rect one{sx, sy, 1, 1};
    SDL_FillRect(surface_, &one, value);
  }
}

void SurfaceCanvas::push(const RECT& r) {
  stack_.push_back(cur_);
  const SDL_Rect area = to_surface(r, cur_.ox, cur_.oy);
  cur_.ox += r.left;
  cur_.oy += r.top;
  cur_.clip = intersect(cur_.clip, area);
  apply_clip();
}

void SurfaceCanvas::pop() {
  if (stack_.empty()) return;
  cur_ = stack_.back();
  stack_.pop_back();
  apply_clip();
}

void SurfaceCanvas::fill_rect(const RECT& r, winsys::Color c) {
  SDL_Rect area = intersect(cur_.clip, to_surface(r, cur_.ox, cur_.oy));
  if (area.w <= 0) return;
  SDL_FillRect(surface_, &area, map(c));
}

void SurfaceCanvas::frame_rect(const RECT& r, winsys::Color c) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  fill_rect(RECT{r.left, r.top, r.right, r.top + 1}, c);
  fill_rect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, c);
  fill_rect(RECT{r.left, r.top, r.left + 1, r.bottom}, c);
  fill_rect(RECT{r.right - 1, r.top, r.right, r.bottom}, c);
}

void SurfaceCanvas::line(int x0, int y0, int x1, int y1, winsys::Color c) {
  if (y0 == y1) {
    fill_rect(RECT{std::min(x0, x1), y0, std::max(x0, x1) + 1, y0 + 1}, c);
    return;
  }
  if (x0 == x1) {
    fill_rect(RECT{x0, std::min(y0, y1), x0 + 1, std::max(y0, y1) + 1}, c);
    return;
  }
  const Uint32 v = map(c);
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    const int px = x0 + cur_.ox, py = y0 + cur_.oy;
    if (inside(cur_.clip, px, py)) put(px, py, v);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

void SurfaceCanvas::dotted_rect(const RECT& r, winsys::Color c) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  const Uint32 v = map(c);
  // One dot every other pixel, the pattern continuing round the corners.
  const auto dot = [&](int x, int y) {
    const int px = x + cur_.ox, py = y + cur_.oy;
    if (((x + y) & 1) == 0 && inside(cur_.clip, px, py)) put(px, py, v);
  };
  for (int x = r.left; x < r.right; ++x) {
    dot(x, r.top);
    dot(x, r.bottom - 1);
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    dot(r.left, y);
    dot(r.right - 1, y);
  }
}

void SurfaceCanvas::pixel(int x, int y, winsys::Color c) {
  const int px = x + cur_.ox, py = y + cur_.oy;
  if (inside(cur_.clip, px, py)) put(px, py, map(c));
}

void SurfaceCanvas::text(int x, int y, std::string_view utf8, winsys::Color c, winsys::Font font) {
  if (cur_.clip.w <= 0) return;
  draw_text(surface_, x + cur_.ox, y + cur_.oy, utf8, c, font);
}

void SurfaceCanvas::icon(int x, int y, const winsys::IconImage& image) {
  Uint32 mapped[16];
  for (int i = 0; i < 16; ++i) {
    const uint32_t p = image.palette[i];
    mapped[i] = SDL_MapRGB(surface_->format, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  for (int row = 0; row < 32; ++row) {
    for (int col = 0; col < 32; ++col) {
      const uint8_t index = image.pixels[row * 32 + col];
      if (index >= 16) continue;  // 255: transparent
      const int px = x + col + cur_.ox, py = y + row + cur_.oy;
      if (inside(cur_.clip, px, py)) put(px, py, mapped[index]);
    }
  }
}

}  // namespace paint
