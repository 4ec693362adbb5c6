// Drawing at a scale factor: the canvas scales every program pixel, the fonts are rasterised at
// the scaled size and measured back in program pixels, and the SDL backend sizes its host windows
// and divides host mouse positions back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/backend/paint/surface.h"
#include "platform/backend/sdl/sdl_backend.h"

namespace {

using winsys::Color;

constexpr Color kWhite{255, 255, 255};
constexpr Color kBlack{0, 0, 0};
constexpr Color kRed{255, 0, 0};
constexpr Color kBlue{0, 0, 255};
// Scales are counted in quarters to stay in whole numbers: 4 is 1, 5 is 1.25, 6 is 1.5, 8 is 2 and
// 12 is 3.
constexpr int kQuarters[] = {4, 5, 6, 8, 12};

// Sets the fonts' scale for one test and puts it back to 1 after.
struct Scale {
  explicit Scale(int quarters) { paint::set_scale_quarters(quarters); }
  // Runs on each way out of the scope, including the early return of a failed ASSERT, so the
  // global font scale does not leak into the next test.
  ~Scale() { paint::set_scale_quarters(4); }
};

struct Surface {
  SDL_Surface* s;
  Surface(int w, int h) : s(paint::new_surface(w, h)) { SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 255, 255)); }
  ~Surface() { SDL_FreeSurface(s); }
  // The pitch is in bytes and may include padding, hence the division by 4 to index 32-bit pixels.
  Uint32 at(int x, int y) const { return static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x]; }
  bool is(int x, int y, Color c) const { return at(x, y) == SDL_MapRGB(s->format, c.r, c.g, c.b); }
  // The right-most column and bottom row holding anything but white; -1 when blank.
  void ink_end(int* x1, int* y1) const {
    *x1 = *y1 = -1;
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x)
        if (!is(x, y, kWhite)) *x1 = std::max(*x1, x), *y1 = std::max(*y1, y);
  }
};

// Everything the canvas draws but text, at program coordinates.
void scene(winsys::Canvas& c, const winsys::IconImage& icon) {
  c.fill_rect(RECT{1, 1, 9, 5}, kRed);
  c.frame_rect(RECT{10, 1, 20, 11}, kBlack);
  c.line(2, 7, 8, 13, kBlue);   // a check mark's stroke
  c.line(8, 13, 8, 17, kBlack);
  c.dotted_rect(RECT{21, 1, 31, 9}, kBlack);
  // Moves the origin to (3, 14) and clips to columns 3 to 6, rows 14 to 17. The pixel below lands
  // on (4, 15) and the blue bar on row 16, cut to those four columns.
  c.push(RECT{3, 14, 7, 18});
  c.pixel(1, 1, kRed);
  c.fill_rect(RECT{-5, 2, 50, 3}, kBlue);  // clipped to the pushed rectangle
  c.pop();
  // After the pop this is at (32, 0) again, so the 32 by 32 icon exactly fills the right half of
  // the 64 by 32 surface.
  c.icon(32, 0, icon);
}

winsys::IconImage test_icon() {
  winsys::IconImage icon{};
  // Each seventh pixel is transparent, so the scaled drawing is also checked for holes. The others
  // use indices 0 to 15, whose greys end at 0xF0F0F0 and so never look like the white background.
  for (int i = 0; i < 32 * 32; ++i) icon.pixels[i] = (i % 7 == 0) ? 255 : static_cast<uint8_t>(i % 16);
  for (int i = 0; i < 16; ++i) icon.palette[i] = 0x101010u * static_cast<uint32_t>(i);
  return icon;
}

TEST(PaintScale, EveryProgramPixelCoversItsScaledBlock) {
  const winsys::IconImage icon = test_icon();
  // The scene at scale 1 is the reference. The expected pixels at the other scales are looked up
  // in it instead of being worked out by hand.
  Surface one(64, 32);
  {
    paint::SurfaceCanvas c(one.s);
    scene(c, icon);
  }
  for (int q : kQuarters) {
    const int w = paint::scaled_size(64, q), h = paint::scaled_size(32, q);
    Surface big(w, h);
    {
      paint::SurfaceCanvas c(big.s, q);
      scene(c, icon);
    }
    // Each surface pixel shows the program pixel it lies in.
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Goes from the surface back to the program pixel, so each pixel of the big surface is
        // checked. At scale 2, surface columns 6 and 7 must both show program column 3.
        ASSERT_EQ(big.at(x, y), one.at(paint::program_size(x, q), paint::program_size(y, q))) << "scale " << q << "/4 at " << x << "," << y;
      }
    }
  }
}

TEST(PaintScale, NeighbouringRectanglesMeetAtEveryScale) {
  for (int q : kQuarters) {
    Surface s(paint::scaled_size(40, q), 4);
    paint::SurfaceCanvas c(s.s, q);
    // Rectangles 3 wide lie edge to edge; the last is cut to the single column 39. Each right edge
    // is the next one's left, such as 3, which is 3.75 at scale 5/4. Both have to round the same
    // way or a white column stays between them.
    for (int x = 0; x < 40; x += 3) c.fill_rect(RECT{x, 0, std::min(40, x + 3), 1}, (x / 3) % 2 ? kRed : kBlue);
    for (int x = 0; x < paint::scaled_size(40, q); ++x) {
      EXPECT_FALSE(s.is(x, 0, kWhite)) << "a gap at " << x << " at scale " << q << "/4";
    }
  }
}

TEST(PaintScale, TextIsMeasuredAtTheScaledSizeAndNeverDrawnWider) {
  const std::string texts[] = {"Search For ...", "C:\\SUB\\FILE.TXT", "WWWWWWWW", "iiiiiiii", "h\xc3\xa9llo w\xc3\xb6rld",
                               "Found ... 4 Files", "\xe2\x80\xa6", "mixed Case 0123"};
  for (bool builtin : {false, true}) {
    paint::set_builtin_font(builtin);
    for (int q : kQuarters) {
      // Has to be set before the measuring below, because widths and line heights depend on the
      // fonts' scale. The canvas gets the same q separately, and the two must match.
      Scale scale(q);
      for (winsys::Font font : {winsys::Font::Normal, winsys::Font::Bold}) {
        for (const std::string& t : texts) {
          const int width = paint::text_width(t, font), height = paint::line_height(font);
          // The 40 spare pixels each way let text that runs too far show up as ink, instead of
          // being clipped at the surface's edge and passing unnoticed.
          Surface s(paint::scaled_size(width, q) + 40, paint::scaled_size(height, q) + 40);
          {
            paint::SurfaceCanvas c(s.s, q);
            c.text(0, 0, t, kBlack, font);
          }
          int x1, y1;
          s.ink_end(&x1, &y1);
          ASSERT_GE(x1, 0) << t << " drew nothing";
          // x1 counts from 0, so a text that uses its full width ends at that width minus 1.
          // Measuring must therefore round up when a glyph ends inside a program pixel.
          EXPECT_LT(x1, paint::scaled_size(width, q)) << t << " at scale " << q << "/4 is wider than measured";
          EXPECT_LT(y1, paint::scaled_size(height, q)) << t << " at scale " << q << "/4 is taller than its line";
        }
      }
    }
  }
  // Leaves the real font selected for the tests that follow.
  paint::set_builtin_font(false);
}

TEST(PaintScale, TextAtTwiceTheSizeIsRasterisedThereNotDoubled) {
  paint::set_builtin_font(false);
  const std::string text = "Search All Fixed Drives";
  // Measured while the scale is still 1, as is the drawing into one. Moving the Scale object up
  // would change both and spoil the comparison.
  const int width = paint::text_width(text), height = paint::line_height();
  Surface one(width + 4, height + 4);
  {
    paint::SurfaceCanvas c(one.s);
    c.text(0, 0, text, kBlack, winsys::Font::Normal);
  }
  Scale scale(8);
  // Measured in program pixels, the text keeps about its width (never below it by more than the
  // rounding), while its pixels are twice as many each way.
  EXPECT_NEAR(paint::text_width(text), width, width / 10 + 2);
  Surface two(2 * (width + 4), 2 * (height + 4));
  {
    paint::SurfaceCanvas c(two.s, 8);
    c.text(0, 0, text, kBlack, winsys::Font::Normal);
  }
  int differ = 0, inked = 0;
  for (int y = 0; y < two.s->h; ++y) {
    for (int x = 0; x < two.s->w; ++x) {
      // Compares each pixel with the scale-1 pixel it would copy if the text were merely doubled.
      // In that case differ would be 0.
      differ += two.at(x, y) != one.at(x / 2, y / 2);
      inked += !two.is(x, y, kWhite);
    }
  }
  EXPECT_GT(inked, 0);
  // Some pixels match even when the glyphs are drawn afresh, so the test asks only that the
  // differences exceed a quarter of the inked pixels.
  EXPECT_GT(differ, inked / 4) << "the text at scale 2 looks like the scale-1 text pixel-doubled";
}

// ---------------------------------------------------------------- the SDL backend

LRESULT top_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

TEST(PaintScale, HostWindowsAreScaledAndTheMouseDividedBack) {
  // These hints must come before SDL_InitSubSystem, which picks the video driver. The dummy driver
  // needs no display, and the override priority wins over an SDL_VIDEODRIVER set in the
  // environment.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  for (int q : kQuarters) {
    // Clears what the round before registered and created, so that "ScaledMain" can be registered
    // again.
    winsys::reset();
    Scale scale(q);
    // Owned by this loop, not by winsys, and deleted at the end of the round.
    auto* backend = new sdl::SdlBackend(q);
    winsys::set_backend(backend);
    WNDCLASS wc{};
    wc.lpfnWndProc = top_proc;
    wc.hbrBackground = COLOR_WINDOW + 1;
    wc.lpszClassName = "ScaledMain";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND top = CreateWindow("ScaledMain", "ScaledMain", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, 0, 0, 0, nullptr);
    ASSERT_NE(top, 0);
    ShowWindow(top, SW_SHOWNORMAL);
    SDL_Window* host = nullptr;
    // Finds the host window by its title among the SDL window ids; an id without a window gives
    // null and is passed over.
    for (Uint32 id = 1; id < 256 && !host; ++id) {
      SDL_Window* w = SDL_GetWindowFromID(id);
      if (w && std::string(SDL_GetWindowTitle(w)) == "ScaledMain") host = w;
    }
    ASSERT_NE(host, nullptr);
    int hw = 0, hh = 0;
    SDL_GetWindowSize(host, &hw, &hh);
    RECT client;
    GetClientRect(top, &client);
    EXPECT_EQ(hw, paint::scaled_size(client.right, q)) << "scale " << q << "/4";
    EXPECT_EQ(hh, paint::scaled_size(client.bottom, q)) << "scale " << q << "/4";

    // host x, y -> program x, y
    struct Click {
      int x, y;
    };
    // The last click is the host's bottom-right pixel, which must still fall inside the client
    // area. For a client 300 wide at scale 5/4 the host is 375 wide, and column 374 gives (1496 +
    // 3) / 5 = 299.
    const Click clicks[] = {{0, 0}, {1, 1}, {5, 7}, {99, 50}, {hw - 1, hh - 1}};
    for (const Click& c : clicks) {
      SDL_Event e{};
      e.type = SDL_MOUSEBUTTONDOWN;
      e.button.windowID = SDL_GetWindowID(host);
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = SDL_PRESSED;
      e.button.clicks = 1;
      e.button.x = c.x;
      e.button.y = c.y;
      SDL_PushEvent(&e);
      // The same event is pushed again as the release, so window, button and position stay those
      // of the press.
      e.type = SDL_MOUSEBUTTONUP;
      e.button.state = SDL_RELEASED;
      SDL_PushEvent(&e);
      // Turns the pushed SDL events into window messages; before this call the queue below has no
      // click to offer.
      backend->poll(true);
      MSG m;
      bool seen = false;
      while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        if (m.message == WM_LBUTTONDOWN) {
          seen = true;
          // the program pixel drawn under the host pixel
          const int px = (4 * c.x + 3) / q, py = (4 * c.y + 3) / q;
          EXPECT_EQ(LOWORD(m.lParam), px) << "scale " << q << "/4, host x " << c.x;
          EXPECT_EQ(HIWORD(m.lParam), py) << "scale " << q << "/4, host y " << c.y;
          EXPECT_LE(paint::scaled_size(px, q), c.x);
          EXPECT_GT(paint::scaled_size(px + 1, q), c.x);
        } else {
          DispatchMessage(&m);
        }
      }
      // Without this a lost click would pass, since the position checks run only when a
      // WM_LBUTTONDOWN arrives.
      EXPECT_TRUE(seen) << "scale " << q << "/4: no click arrived";
    }

    // The host window resized by the user: the client area takes the size divided back.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.windowID = SDL_GetWindowID(host);
    // Sizes that do not divide evenly. At scale 5/4 the expected client is 4007 / 5 = 801 by 2815
    // / 5 = 563, where plain division of 1001 would give 800: the program column that starts at
    // host column 1000 is partly visible and counts.
    e.window.data1 = 1001;
    e.window.data2 = 703;
    SDL_PushEvent(&e);
    backend->poll(true);
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    GetClientRect(top, &client);
    EXPECT_EQ(client.right, (4 * 1001 + 3) / q) << "scale " << q << "/4";
    EXPECT_EQ(client.bottom, (4 * 703 + 3) / q) << "scale " << q << "/4";
    // Scaled up again, the client must not exceed the host: 801 at 5/4 is 1001.25, which fits only
    // because scaling rounds down.
    EXPECT_LE(paint::scaled_size(client.right, q), 1001);
    // The order matters: the windows go while their backend is still installed, then winsys lets
    // go of the pointer, and only then is the backend deleted.
    winsys::reset();
    winsys::set_backend(nullptr);
    delete backend;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
