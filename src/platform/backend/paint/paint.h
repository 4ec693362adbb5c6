// Painting shared by the backends: the fonts (found through fontconfig, drawn as TrueType, a
// built-in bitmap font when none is found), a cache of rendered lines, and PNG output. Nothing
// here needs a display, and nothing here shows the library it paints with: the backends that
// paint on surfaces, and their tests, include surface.h.
#pragma once

#include <string>
#include <string_view>

#include "platform/window/winsys.h"

namespace paint {

// ---------------------------------------------------------------- scale
// The backend may draw at a scale factor, kept in quarters: 4 (1), 5 (1.25), 6 (1.5), 8 (2),
// 12 (3). The window system lays out in its own pixels whatever the scale; the fonts are opened
// at the scaled size and measured there, their widths and heights divided back rounding up, so
// nothing drawn is wider than it was measured. Set it before the first text is measured; any
// other value is taken as 4.
void set_scale_quarters(int quarters);
int scale_quarters();
// A program coordinate on the surface, floor(v * quarters / 4), and back: the program pixel that
// covers surface pixel v, floor((4 v + 3) / quarters), also for negative v. As lengths: the
// surface that program pixels fill, and the program pixels that fit in a surface.
int scaled_size(int program_pixels, int quarters);
int program_size(int surface_pixels, int quarters);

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

// ---------------------------------------------------------------- pictures
// Writes the icon as a 32 x 32 RGBA PNG file with index 255 transparent. false with a reason.
bool write_icon_png(const winsys::IconImage& image, const std::string& path, std::string* error);
// The same at size x size pixels (1 to 1024) for the desktop's icon sizes: each pixel is the
// area-weighted mean of the icon pixels it covers, so whole multiples keep every pixel sharp.
bool write_icon_png(const winsys::IconImage& image, int size, const std::string& path, std::string* error);

}  // namespace paint
