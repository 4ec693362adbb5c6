// Painting shared by both backends: a canvas on an SDL surface, the fonts (found through
// fontconfig, drawn with SDL_ttf, a built-in bitmap font when none is found), a cache of rendered
// lines, and PNG output. Nothing here needs a display: SDL_ttf and SDL surfaces work without video.
#pragma once

#include <SDL.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/window/winsys.h"

namespace paint {

// ---------------------------------------------------------------- fonts
// The fonts open lazily on first use. Answers what is in use, e.g.
// "DejaVu Sans 12 px (/usr/share/fonts/...)" or "built-in bitmap font".
const std::string& font_description();
// Installs the measure of these fonts as winsys::text_measure(), so layout, carets and painting
// agree. The binaries call it once at start.
void install_font_measure();
int text_width(std::string_view utf8, winsys::Font font = winsys::Font::Normal);
// Draws and measures with the built-in bitmap font, as when no font can be found (for tests).
void set_builtin_font(bool on);
int line_height(winsys::Font font = winsys::Font::Normal);

// The text as it is drawn: every byte that is not part of valid UTF-8 becomes U+FFFD, a tab a
// blank, every other control character a middle dot; never a line break.
std::string display_text(std::string_view utf8);

// Draws one line of text with its top-left at (x, y), clipped to dst's clip rectangle.
void draw_text(SDL_Surface* dst, int x, int y, std::string_view utf8, winsys::Color c,
               winsys::Font font = winsys::Font::Normal);

// The rendered-line cache (bounded, least recently used out first).
struct LineCacheStats {
  size_t entries = 0;
  size_t bytes = 0;
  size_t hits = 0;
  size_t misses = 0;
};
LineCacheStats line_cache_stats();
void clear_line_cache();
// The cache of measured widths (bounded by its bytes; a long text is measured every time).
struct WidthCacheStats {
  size_t entries = 0;
  size_t bytes = 0;  // the texts held, with what each entry costs beyond them
  size_t limit = 0;  // what it never holds more than
};
WidthCacheStats width_cache_stats();

// ---------------------------------------------------------------- surfaces
// A canvas on an SDL surface of 32 bits a pixel (any channel order), origin at its top-left,
// clipped to the whole surface.
class SurfaceCanvas final : public winsys::Canvas {
 public:
  explicit SurfaceCanvas(SDL_Surface* target);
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
  Uint32 map(winsys::Color c) const;

  SDL_Surface* surface_;
  SDL_Rect saved_clip_;
  Frame cur_;
  std::vector<Frame> stack_;
};

// A new ARGB8888 surface (owned by the caller); nullptr when SDL cannot make one.
SDL_Surface* new_surface(int width, int height);
// The client area of a top-level window painted into a new surface; nullptr for an invalid handle
// or an empty client area.
SDL_Surface* render_top_level(HWND top, std::string* error);
// The icon as a 32 x 32 ARGB8888 surface with index 255 transparent.
SDL_Surface* icon_surface(const winsys::IconImage& image);
// Writes a surface as an 8-bit RGBA PNG file. false with a reason on failure.
bool write_surface_png(SDL_Surface* surface, const std::string& path, std::string* error);

}  // namespace paint
