// The canvas on an SDL surface and the text it draws, without any window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/backend/paint/surface.h"

namespace {

using winsys::Color;

constexpr Color kWhite{255, 255, 255};
constexpr Color kBlack{0, 0, 0};
constexpr Color kRed{255, 0, 0};

// Owns its SDL surface until destruction, so a canvas drawing on s has to be finished with before
// this goes. It starts out white, which lets the tests treat any other colour as ink.
struct Surface {
  SDL_Surface* s;
  Surface(int w, int h) : s(paint::new_surface(w, h)) { SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 255, 255)); }
  ~Surface() { SDL_FreeSurface(s); }
  // The pitch is the row length in bytes and may include padding, so it is divided by 4 to step in
  // 32-bit pixels. The width would be the wrong stride. x and y must lie inside the surface.
  Uint32 at(int x, int y) const { return static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x]; }
  // Maps the colour through the surface's own format, so the comparison does not depend on the
  // channel order.
  bool is(int x, int y, Color c) const { return at(x, y) == SDL_MapRGB(s->format, c.r, c.g, c.b); }
  // Columns and rows that hold any pixel other than white.
  void ink(int* x0, int* x1, int* y0, int* y1) const {
    *x0 = *y0 = 1 << 30;
    *x1 = *y1 = -1;
    // A blank surface leaves the start values in place, so an x1 of -1 means that nothing was
    // drawn. Callers test for that before trusting the other bounds.
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x)
        if (!is(x, y, kWhite)) {
          *x0 = std::min(*x0, x), *x1 = std::max(*x1, x), *y0 = std::min(*y0, y), *y1 = std::max(*y1, y);
        }
  }
  // Copies row by row without the padding, so two surfaces compare equal exactly when their
  // visible pixels do.
  std::vector<Uint32> pixels() const {
    std::vector<Uint32> v;
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) v.push_back(at(x, y));
    return v;
  }
};

TEST(PaintCanvas, PushMovesTheOriginAndNarrowsTheClip) {
  Surface surf(20, 20);
  paint::SurfaceCanvas c(surf.s);
  // Right and bottom are exclusive, so the clip is columns and rows 5 to 9 and the new origin is
  // (5, 5).
  c.push(RECT{5, 5, 10, 10});
  c.fill_rect(RECT{-50, -50, 100, 100}, kBlack);  // only the pushed rectangle is painted
  c.push(RECT{2, 2, 40, 40});                       // origin (7, 7), clip 7..9 both ways
  c.pixel(0, 0, kRed);
  c.pixel(5, 5, kRed);                              // (12, 12): outside the clip
  c.line(-10, 1, 30, 1, kRed);                      // row 8, columns 7..9 only
  // Each pop undoes one push. After both, the origin is back at (0, 0) and the clip is the whole
  // surface, which the next pixel proves.
  c.pop();
  c.pop();
  c.pixel(0, 0, kRed);                              // the whole surface again
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      Color want = (x >= 5 && x < 10 && y >= 5 && y < 10) ? kBlack : kWhite;
      // The red exceptions to the black square: the pixel at the inner origin (7, 7), the clipped
      // line on row 8 in columns 7 to 9, and the pixel drawn after the pops. The pixel aimed at
      // (12, 12) must have left no trace.
      if ((x == 7 && y == 7) || (y == 8 && x >= 7 && x < 10) || (x == 0 && y == 0)) want = kRed;
      ASSERT_TRUE(surf.is(x, y, want)) << "pixel " << x << "," << y;
    }
  }
}

TEST(PaintCanvas, EmptyAndInvertedRectanglesDrawNothing) {
  Surface surf(10, 10);
  paint::SurfaceCanvas c(surf.s);
  // Left equals right, so the rectangle has no columns although it has four rows.
  c.fill_rect(RECT{5, 5, 5, 9}, kBlack);
  c.frame_rect(RECT{8, 8, 2, 2}, kBlack);
  c.push(RECT{6, 6, 3, 3});  // inverted: nothing inside is drawn
  // Large enough to cover part of the surface from any origin near (6, 6), so ink would show if
  // the inverted clip let anything through.
  c.fill_rect(RECT{-10, -10, 10, 10}, kBlack);
  c.text(0, 0, "x", kBlack, winsys::Font::Normal);
  c.pop();
  int x0, x1, y0, y1;
  surf.ink(&x0, &x1, &y0, &y1);
  EXPECT_EQ(x1, -1) << "something was drawn";
}

TEST(PaintCanvas, FrameAndDottedRectangleLieOnePixelInside) {
  Surface surf(12, 8);
  paint::SurfaceCanvas c(surf.s);
  c.frame_rect(RECT{0, 0, 12, 8}, kBlack);
  // Covers columns 2 to 9 and rows 2 to 5. On its edges a dot falls where x + y is even: (2, 2),
  // (4, 2) and (2, 4) are red, while (3, 2) and (2, 3) stay white.
  c.dotted_rect(RECT{2, 2, 10, 6}, kRed);
  EXPECT_TRUE(surf.is(0, 0, kBlack));
  EXPECT_TRUE(surf.is(11, 7, kBlack));
  EXPECT_TRUE(surf.is(1, 1, kWhite));
  // The dots alternate along every edge and meet at the corners.
  EXPECT_TRUE(surf.is(2, 2, kRed));
  EXPECT_TRUE(surf.is(3, 2, kWhite));
  EXPECT_TRUE(surf.is(4, 2, kRed));
  // The far corner, one inside the exclusive edges 10 and 6; 9 + 5 = 14 is even, so a dot lands
  // there too.
  EXPECT_TRUE(surf.is(9, 5, kRed));
  EXPECT_TRUE(surf.is(2, 3, kWhite));
  EXPECT_TRUE(surf.is(2, 4, kRed));
  EXPECT_TRUE(surf.is(5, 4, kWhite)) << "the inside stays empty";
}

TEST(PaintCanvas, IconIndex255IsTransparent) {
  winsys::IconImage image;
  // The left 16 columns use index 1 and the right 16 use 255. Drawn at (4, 4), the icon paints
  // columns 4 to 19 and leaves 20 to 35 alone; its last row is 4 + 31 = 35.
  for (int i = 0; i < 32 * 32; ++i) image.pixels[i] = (i % 32) < 16 ? 1 : 255;
  // Entry 255 becomes black as well, so drawing it by mistake would show as black on the white
  // surface.
  for (auto& p : image.palette) p = 0x000000;
  image.palette[1] = 0xFF0000;
  Surface surf(40, 40);
  paint::SurfaceCanvas c(surf.s);
  c.icon(4, 4, image);
  EXPECT_TRUE(surf.is(4, 4, kRed));
  EXPECT_TRUE(surf.is(19, 35, kRed));
  EXPECT_TRUE(surf.is(20, 4, kWhite));
  EXPECT_TRUE(surf.is(3, 4, kWhite));
}

TEST(PaintText, DisplayTextReplacesBadBytesAndControls) {
  const std::string fffd = "\xEF\xBF\xBD", dot = "\xC2\xB7";
  struct Case {
    const char* name;
    // Strings with a length rather than C strings, because one case holds a NUL in the middle and
    // passes its length of 4 explicitly.
    std::string in, out;
  } cases[] = {
      {"plain", "abc", "abc"},
      {"tab is a blank", "a\tb", "a b"},
      {"CR LF inside a line", "a\rb\n", "a" + dot + "b" + dot},
      {"NUL and DEL", std::string("a\0b\x7F", 4), "a" + dot + "b" + dot},
      {"valid two bytes", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"valid four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"Latin-1 byte", "caf\xE9!", "caf" + fffd + "!"},
      {"truncated at the end", "a\xC3", "a" + fffd},
      {"overlong", "\xC0\xAF", fffd + fffd},
      {"overlong three bytes", "\xE0\x80\xAF", fffd + fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"lone continuation", "\x80x", fffd + "x"},
      {"C1 control", "a\xC2\x85", "a" + dot},
  };
  // Replacement goes byte by byte: the two bytes of an overlong form give two marks and the three
  // bytes of a surrogate give three. A C1 control is valid UTF-8, so its two bytes become a single
  // dot.
  for (const Case& c : cases) EXPECT_EQ(paint::display_text(c.in), c.out) << c.name;
}

TEST(PaintText, BadBytesAndControlsDrawOnOneLineAndTakeRoom) {
  const int h = paint::line_height();
  ASSERT_GE(h, 10);
  ASSERT_LE(h, 16) << "the font no longer fits the 15-pixel labels";
  // The literal is split after \xFF because a hex escape takes as many hex digits as follow, and b
  // is one.
  const std::string cases[] = {"ab", "a\xFF" "b", "a\tb", "a\r\nb", "a\nb\nc\nd"};
  int last_width = 0;
  for (const std::string& text : cases) {
    // Three lines high with the text on the middle one, so a line break or stray ink would show in
    // the rows above or below.
    Surface surf(200, 3 * h);
    paint::SurfaceCanvas c(surf.s);
    c.text(3, h, text, kBlack, winsys::Font::Normal);
    int x0, x1, y0, y1;
    surf.ink(&x0, &x1, &y0, &y1);
    ASSERT_GE(x1, 0) << "nothing drawn for case " << text;
    EXPECT_GE(y0, h) << "case " << text;
    EXPECT_LT(y1, 2 * h) << "case " << text << " broke the line";
    EXPECT_GT(x1, x0) << "case " << text;
    const int w = paint::text_width(text);
    // The text starts at column 3, so x1 - 3 is the offset of its last inked column, which the
    // measured width has to cover.
    EXPECT_LE(x1 - 3, w) << "case " << text;
    if (text != "ab") {
      // Each other case is "ab" with something added, so it must measure wider. A tab shows no ink
      // but still takes room.
      EXPECT_GT(w, paint::text_width("ab")) << "case " << text << " has no visible glyph";
    }
    last_width = w;
  }
  EXPECT_GT(last_width, 0);
}

TEST(PaintText, CachedLinesGiveIdenticalPixels) {
  // Starts with no cached lines, so the first drawing has to render the text and the second can be
  // compared with it.
  paint::clear_line_cache();
  const std::string text = "C:\\PROJECTS\\README.TXT  \xC3\xA9t\xE9";
  Surface a(300, 20), b(300, 20);
  {
    paint::SurfaceCanvas c(a.s);
    c.text(2, 2, text, kBlack, winsys::Font::Normal);
  }
  const paint::LineCacheStats first = paint::line_cache_stats();
  {
    paint::SurfaceCanvas c(b.s);
    c.text(2, 2, text, kBlack, winsys::Font::Normal);
  }
  const paint::LineCacheStats second = paint::line_cache_stats();
  EXPECT_EQ(a.pixels(), b.pixels());
  // One more hit and no more misses: the second drawing used the stored line and did not render it
  // again.
  EXPECT_EQ(second.hits, first.hits + 1);
  EXPECT_EQ(second.misses, first.misses);
  // Another colour or face is another entry, with other pixels.
  Surface red(300, 20), bold(300, 20);
  {
    paint::SurfaceCanvas c(red.s);
    c.text(2, 2, text, kRed, winsys::Font::Normal);
    paint::SurfaceCanvas d(bold.s);
    d.text(2, 2, text, kBlack, winsys::Font::Bold);
  }
  EXPECT_NE(red.pixels(), a.pixels());
  EXPECT_NE(bold.pixels(), a.pixels());
  // Colour and face are both part of the key, so the red and the bold drawing each miss once.
  EXPECT_EQ(paint::line_cache_stats().misses, second.misses + 2);
}

// Both caches hold no more bytes than their bounds, however long and many the texts, and still
// answer what a fresh measure or rendering gives.
TEST(PaintText, TheCachesStayWithinTheirBytesForLongAndManyTexts) {
  paint::clear_line_cache();
  struct Case {
    size_t length;
    int count;
  };
  // Many short, fewer long and a handful of huge texts: about 3.6, 2 and 1.4 million bytes in all.
  // Bounds on entries alone would not hold for such different lengths.
  const Case cases[] = {{900, 4000}, {5000, 400}, {70000, 20}};
  for (const Case& c : cases) {
    int first_width = 0;
    for (int i = 0; i < c.count; ++i) {
      // The number in front makes each text different, and the filler cycles through i, l, blank
      // and W, so widths vary too.
      std::string text = std::to_string(i) + std::string(c.length, "il W"[i % 4]);
      int w = paint::text_width(text);
      if (i == 0) first_width = w;
      // The second call must agree with the first, whether it is answered from the cache or
      // measured again.
      EXPECT_EQ(paint::text_width(text), w) << c.length;
      ASSERT_LE(paint::width_cache_stats().bytes, paint::width_cache_stats().limit) << c.length << " bytes, text " << i;
    }
    // Rebuilds the text of i = 0, whose filler is 'i'. The width has to be the same even after
    // later texts have pushed it out.
    EXPECT_EQ(paint::text_width("0" + std::string(c.length, 'i')), first_width) << "measured again after it left";
  }
  // a line far wider than any window is drawn, and the cache keeps what it may
  for (size_t length : {100u, 20000u, 120000u}) {
    const std::string text(length, 'W');
    Surface surf(300, 20);
    {
      paint::SurfaceCanvas c(surf.s);
      c.text(2, 2, text, kBlack, winsys::Font::Normal);
      // The repeat takes the path for a line already seen, or renders again if the line was too
      // large to keep. The result must be drawn either way.
      c.text(2, 2, text, kBlack, winsys::Font::Normal);
    }
    int x0, x1, y0, y1;
    surf.ink(&x0, &x1, &y0, &y1);
    EXPECT_GE(x1, 200) << length << ": drawn to the right edge";
    // 32u << 20 is 32 MiB, the most the line cache may hold after any of the three lengths.
    EXPECT_LE(paint::line_cache_stats().bytes, 32u << 20) << length;
  }
}

TEST(PaintText, BuiltInFontDrawsEveryCharacterWhenNoFontIsFound) {
  // The choice of font is global, so it has to be switched back at the end or later tests would
  // measure with the built-in one.
  paint::set_builtin_font(true);
  const int h = paint::line_height();
  EXPECT_EQ(paint::text_width("abc"), 3 * paint::text_width("x"));
  // Five cells: a, the bad byte, b, the tab and c.
  EXPECT_EQ(paint::text_width("a\xFF" "b\tc"), 5 * paint::text_width("x")) << "one cell a bad byte, one a tab";
  for (const std::string text : {"Search &All", "caf\xE9 \xC3\xA9\r\n", "|"}) {
    Surface surf(200, 3 * h);
    {
      paint::SurfaceCanvas c(surf.s);
      c.text(2, h, text, kBlack, winsys::Font::Normal);
    }
    int x0, x1, y0, y1;
    surf.ink(&x0, &x1, &y0, &y1);
    EXPECT_GE(x1, 2) << "nothing drawn for " << text;
    EXPECT_GE(y0, h) << text;
    EXPECT_LT(y1, 2 * h) << text;
    EXPECT_LE(x1 - 2, paint::text_width(text)) << text;
  }
  paint::set_builtin_font(false);
  // Only a proportional font makes W wider than i; the built-in one gives each character an equal
  // cell.
  EXPECT_GT(paint::text_width("WWW"), paint::text_width("iii")) << "the real font is back";
}

TEST(PaintText, InstalledMeasureIsThePaintersMeasure) {
  paint::install_font_measure();
  for (const char* text : {"", "W", "&Search", "Search &All Fixed Drives", "a\xFF"}) {
    // Layout asks winsys for widths while drawing uses paint, so the two must agree or text would
    // not fit the room laid out for it.
    EXPECT_EQ(winsys::text_measure().width(text), paint::text_width(text)) << text;
  }
  EXPECT_EQ(winsys::text_measure().line_height(), paint::line_height());
  EXPECT_GT(paint::text_width("WWWW"), paint::text_width("iiii"));
  // Takes the installed measure out again, since it is global and would otherwise carry over into
  // other tests.
  winsys::set_text_measure(nullptr);
}

}  // namespace
