// Painting on SDL surfaces, for the backends that draw with SDL and for their tests: a canvas on
// a surface, text drawn onto one, and a top-level window or the icon painted into a new one.
#pragma once

#include <SDL.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/paint/paint.h"
#include "platform/window/winsys.h"

namespace paint {

// Draws one line of text with its top-left at (x, y), clipped to dst's clip rectangle.
void draw_text(SDL_Surface* dst, int x, int y, std::string_view utf8, winsys::Color c,
               winsys::Font font = winsys::Font::Normal);

// ---------------------------------------------------------------- surfaces
// A canvas on an SDL surface of 32 bits a pixel (any channel order), origin at its top-left,
// clipped to the whole surface. At a scale of `quarters` / 4 the canvas takes program pixels and
// draws each as floor(scale) or more surface pixels; its text is drawn with the fonts of the same
// scale (set_scale_quarters).
class SurfaceCanvas final : public winsys::Canvas {
 public:
  explicit SurfaceCanvas(SDL_Surface* target, int quarters = 4);
  ~SurfaceCanvas() override;
  void push(const RECT& r) override;
  void pop() override;
  void fill_rect(const RECT& r, winsys::Color c) override;
  void frame_rect(const RECT& r, winsys::Color c) override;
  void line(int x0, int y0, int x1, int y1, winsys::Color c) override;
  void dotted_rect(const RECT& r, winsys::Color c) override;
  void pixel(int x, int y, winsys::Color c) override;
  void text(int x, int y, std::string_view utf8, winsys::Color c, winsys::Font font) override;
  void icon(int x, int y, const winsys::IconImage& image) override;

 private:
  struct Frame {
    int ox, oy;     // origin, surface coordinates
    SDL_Rect clip;  // surface coordinates; may be empty
  };
  void apply_clip();
  void put(int sx, int sy, Uint32 value);  // surface coordinates, unclipped by the caller
  void dot(int x, int y, Uint32 value);    // one program pixel, clipped
  Uint32 map(winsys::Color c) const;

  SDL_Surface* surface_;
  int quarters_;
  SDL_Rect saved_clip_;
  Frame cur_;
  std::vector<Frame> stack_;
};

// A new ARGB8888 surface (owned by the caller); nullptr when SDL cannot make one.
SDL_Surface* new_surface(int width, int height);
// The client area of a top-level window painted into a new surface (at a scale of quarters / 4:
// that many times the size); nullptr for an invalid handle or an empty client area.
SDL_Surface* render_top_level(HWND top, std::string* error, int quarters = 4);
// The icon as a 32 x 32 ARGB8888 surface with index 255 transparent.
SDL_Surface* icon_surface(const winsys::IconImage& image);
// Writes a surface as an 8-bit RGBA PNG file. false with a reason on failure.
bool write_surface_png(SDL_Surface* surface, const std::string& path, std::string* error);

}  // namespace paint
