// The canvas on an SDL surface: an origin and clip stack over direct pixel writes. At a scale
// factor every program pixel covers the surface pixels from floor(x * scale) up to
// floor((x + 1) * scale), so neighbouring rectangles still meet without a gap or an overlap.
#include <algorithm>
#include <cstdlib>

#include "platform/backend/paint/surface.h"

namespace paint {
namespace {

// Right and bottom edges are exclusive, so rectangles that only touch do not overlap. No overlap
// gives all zeros, which lets callers test the width alone.
SDL_Rect intersect(const SDL_Rect& a, const SDL_Rect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  if (x1 <= x0 || y1 <= y0) return SDL_Rect{0, 0, 0, 0};
  return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

// A program coordinate on a surface drawn at `quarters` / 4: floor(v * quarters / 4).
int scaled(int v, int quarters) {
  // Division truncates toward zero, so negatives are rounded by hand: v = -1 at 5 quarters gives p
  // = -5 and -((5 + 3) / 4) = -2, where -5 / 4 would give -1.
  const long long p = static_cast<long long>(v) * quarters;
  return static_cast<int>(p >= 0 ? p / 4 : -((-p + 3) / 4));
}

// A RECT of the current coordinates as a rectangle of the surface; empty when inverted.
SDL_Rect to_surface(const RECT& r, int ox, int oy, int quarters) {
  if (r.right <= r.left || r.bottom <= r.top) return SDL_Rect{0, 0, 0, 0};
  if (quarters == 4) return SDL_Rect{r.left + ox, r.top + oy, r.right - r.left, r.bottom - r.top};
  // The origin is added before scaling, because flooring twice loses pixels: at 5 quarters, origin
  // 1 and x 3 give scaled(4) = 5, not 1 + 3. The size is the difference of scaled edges, so
  // program pixel 3 covers surface columns 3 and 4 while pixel 0 covers only column 0.
  const int x0 = scaled(r.left + ox, quarters), y0 = scaled(r.top + oy, quarters);
  return SDL_Rect{x0, y0, scaled(r.right + ox, quarters) - x0, scaled(r.bottom + oy, quarters) - y0};
}

bool inside(const SDL_Rect& clip, int x, int y) {
  return x >= clip.x && y >= clip.y && x < clip.x + clip.w && y < clip.y + clip.h;
}

}  // namespace

// Drawing starts with the whole surface as clip, whatever clip was set before; that one is put
// back on destruction, so the surface must outlive the canvas.
SurfaceCanvas::SurfaceCanvas(SDL_Surface* target, int quarters) : surface_(target), quarters_(quarters) {
  SDL_GetClipRect(surface_, &saved_clip_);
  cur_ = Frame{0, 0, SDL_Rect{0, 0, surface_->w, surface_->h}};
  apply_clip();
}

SurfaceCanvas::~SurfaceCanvas() { SDL_SetClipRect(surface_, &saved_clip_); }

// Has to follow every change of cur_.clip, since text relies on the surface's own clip alone.
void SurfaceCanvas::apply_clip() {
  // SDL treats an empty rectangle as "no drawing", which is what an empty clip means here.
  SDL_SetClipRect(surface_, &cur_.clip);
}

Uint32 SurfaceCanvas::map(winsys::Color c) const { return SDL_MapRGB(surface_->format, c.r, c.g, c.b); }

// Takes surface coordinates. The direct write bypasses SDL's clip, so the caller must have checked
// the point against cur_.clip.
void SurfaceCanvas::put(int sx, int sy, Uint32 value) {
  if (surface_->format->BytesPerPixel == 4) {
    // The pitch counts bytes, so the row is found on a byte pointer before the cast.
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface_->pixels) + sy * surface_->pitch);
    row[sx] = value;
  } else {
    SDL_Rect one{sx, sy, 1, 1};
    SDL_FillRect(surface_, &one, value);
  }
}

void SurfaceCanvas::dot(int x, int y, Uint32 value) {
  const int px = x + cur_.ox, py = y + cur_.oy;
  if (quarters_ == 4) {
    if (inside(cur_.clip, px, py)) put(px, py, value);
    return;
  }
  // When scaled, one program pixel is a block that the clip may cut partly, so it is intersected
  // instead of tested as a point.
  SDL_Rect block = intersect(cur_.clip, to_surface(RECT{x, y, x + 1, y + 1}, cur_.ox, cur_.oy, quarters_));
  if (block.w > 0) SDL_FillRect(surface_, &block, value);
}

// The origin stays in program pixels and the clip in surface pixels. An inverted r empties the
// clip but still stacks a frame, so it needs its pop() too.
void SurfaceCanvas::push(const RECT& r) {
  stack_.push_back(cur_);
  // Computed before the origin moves, or r.left and r.top would count twice: with origin 10 and
  // r.left 5 the area starts at program column 15, which is also the new origin.
  const SDL_Rect area = to_surface(r, cur_.ox, cur_.oy, quarters_);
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
  SDL_Rect area = intersect(cur_.clip, to_surface(r, cur_.ox, cur_.oy, quarters_));
  if (area.w <= 0) return;
  SDL_FillRect(surface_, &area, map(c));
}

void SurfaceCanvas::frame_rect(const RECT& r, winsys::Color c) {
  // The four edges lie inside r, each one program pixel thick; an inverted r would otherwise still
  // produce edges.
  if (r.right <= r.left || r.bottom <= r.top) return;
  fill_rect(RECT{r.left, r.top, r.right, r.top + 1}, c);
  fill_rect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, c);
  fill_rect(RECT{r.left, r.top, r.left + 1, r.bottom}, c);
  fill_rect(RECT{r.right - 1, r.top, r.right, r.bottom}, c);
}

// Both end points are drawn, hence the + 1 on the exclusive edges of the straight cases.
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
  // Bresenham's algorithm with dy kept negative, so one error term serves every direction. From
  // (0,0) to (2,1), err starts at 2 - 1 = 1 and the dots are (0,0), (1,1) and (2,1).
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    dot(x0, y0, v);
    if (x0 == x1 && y0 == y1) break;
    // Both tests must use the error from before this step; a diagonal move passes both.
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

void SurfaceCanvas::dotted_rect(const RECT& r, winsys::Color c) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  const Uint32 v = map(c);
  // One dot every other pixel, the pattern continuing round the corners.
  const auto every_other = [&](int x, int y) {
    // Parity comes from the current coordinates, not from the corner of r: a 3 x 3 rectangle at
    // (0,0) gets only its four corners, one at (1,0) only its four edge midpoints.
    if (((x + y) & 1) == 0) dot(x, y, v);
  };
  for (int x = r.left; x < r.right; ++x) {
    every_other(x, r.top);
    every_other(x, r.bottom - 1);
  }
  // The corner rows were covered by the loop above.
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    every_other(r.left, y);
    every_other(r.right - 1, y);
  }
}

void SurfaceCanvas::pixel(int x, int y, winsys::Color c) { dot(x, y, map(c)); }

void SurfaceCanvas::text(int x, int y, std::string_view utf8, winsys::Color c, winsys::Font font) {
  if (cur_.clip.w <= 0) return;
  // Only the position is scaled here; glyph size follows set_scale_quarters, which should
  // therefore match quarters_.
  draw_text(surface_, scaled(x + cur_.ox, quarters_), scaled(y + cur_.oy, quarters_), utf8, c, font);
}

void SurfaceCanvas::icon(int x, int y, const winsys::IconImage& image) {
  // The palette holds red, green and blue from bits 16, 8 and 0; mapping it once spares a
  // conversion for each of the 1024 pixels.
  Uint32 mapped[16];
  for (int i = 0; i < 16; ++i) {
    const uint32_t p = image.palette[i];
    mapped[i] = SDL_MapRGB(surface_->format, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  for (int row = 0; row < 32; ++row) {
    for (int col = 0; col < 32; ++col) {
      const uint8_t index = image.pixels[row * 32 + col];
      // Also keeps the lookup within mapped's 16 entries.
      if (index >= 16) continue;  // 255: transparent
      dot(x + col, y + row, mapped[index]);
    }
  }
}

}  // namespace paint
