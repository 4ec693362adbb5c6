// Painting whole top-level windows: background, children in creation order clipped to their
// rectangles, hidden children left out, overlays last; and the PNG that write_png makes.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/backend/paint/surface.h"

namespace {

using winsys::Canvas;
using winsys::Color;

// Two tests render a small window tree and check single pixels, and a third checks that failed
// writes are reported. The fixture registers probe classes whose hooks fill far more than their
// own rectangle, so where a colour stops shows the renderer's clipping and not the hook's
// restraint. One test goes through write_png, a file in a temporary folder and read_png; another
// reads the surface from render_top_level directly. Both rely on SetUp having registered the
// classes before child() creates windows from them.
void fill_everything(Canvas& c, Color color) { c.fill_rect(RECT{-1000, -1000, 1000, 1000}, color); }
void paint_red(HWND, Canvas& c) { fill_everything(c, Color{255, 0, 0}); }
void paint_blue(HWND, Canvas& c) { fill_everything(c, Color{0, 0, 255}); }
// The overlay: a 10-pixel-high strip right below the window, as a dropped list lies.
void overlay_green(HWND, Canvas& c) { c.fill_rect(RECT{0, 20, 30, 30}, Color{0, 160, 0}); }
bool overlay_on(HWND) { return true; }

LRESULT probe_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // Returns the pixel as 0xRRGGBB and drops alpha. Rows are packed with no padding, so pixel (10,
  // 10) of a 200-wide picture starts at byte (10 * 200 + 10) * 4 = 8040. The position isn't
  // checked and must lie inside the picture.
  uint32_t at(int x, int y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
};

bool read_png(const std::string& path, Picture* pic) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The format has to be set between the two libpng calls: PNG_IMAGE_SIZE computes the buffer size
  // from it, and the finish call converts to it whatever the file stores.
  image.format = PNG_FORMAT_RGBA;
  pic->width = static_cast<int>(image.width);
  pic->height = static_cast<int>(image.height);
  pic->rgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, pic->rgba.data(), 0, nullptr) != 0;
}

class PaintWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    winsys::reset();
    winsys::register_system_class("PROBE_RED", probe_proc, winsys::ClassHooks{paint_red});
    winsys::register_system_class("PROBE_BLUE", probe_proc, winsys::ClassHooks{paint_blue});
    winsys::ClassHooks dropped{paint_blue};
    dropped.paint_overlay = overlay_green;
    dropped.overlay_active = overlay_on;
    winsys::register_system_class("PROBE_DROPPED", probe_proc, dropped);
    WNDCLASS wc{};
    wc.lpfnWndProc = probe_proc;
    wc.hbrBackground = COLOR_WINDOW + 1;
    wc.lpszClassName = "PaintMain";
    ASSERT_NE(RegisterClass(&wc), 0);
    top_ = CreateWindow("PaintMain", "PaintMain", WS_OVERLAPPEDWINDOW, 0, 0, 200, 120, 0, 0, 0, nullptr);
    ASSERT_NE(top_, 0);
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/paint_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    winsys::reset();
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing out of the
    // teardown.
    std::filesystem::remove_all(dir_, ec);
  }
  HWND child(const char* cls, int x, int y, int w, int h, bool visible = true) {
    return CreateWindow(cls, "", WS_CHILD | (visible ? WS_VISIBLE : 0), x, y, w, h, top_, 0, 0, nullptr);
  }
  HWND top_ = 0;
  std::string dir_;
};

TEST_F(PaintWindow, PngHasTheClientSizeAndTheChildrenInOrder) {
  child("PROBE_RED", 10, 10, 50, 20);
  child("PROBE_BLUE", 40, 20, 30, 20);                 // created later: drawn over the red one
  child("PROBE_RED", 100, 10, 20, 20, /*visible=*/false);
  RECT client;
  GetClientRect(top_, &client);
  // The furthest probes below are at x = 105 and y = 40, so a client area larger than this holds
  // them all.
  ASSERT_GT(client.right, 130);
  ASSERT_GT(client.bottom, 50);

  const std::string path = dir_ + "/shot.png";
  std::string error;
  ASSERT_TRUE(winsys::write_png(top_, path, &error)) << error;
  Picture pic;
  ASSERT_TRUE(read_png(path, &pic));
  EXPECT_EQ(pic.width, client.right);
  EXPECT_EQ(pic.height, client.bottom);
  // Red covers x 10 to 59 and y 10 to 29, blue covers x 40 to 69 and y 20 to 39. The probes sit on
  // those edges: (39, 29) is the last red column before blue begins, and (50, 40) is the first row
  // below blue.
  struct Probe {
    const char* what;
    int x, y;
    uint32_t rgb;
  } probes[] = {
      {"background", 0, 0, 0xFFFFFF},
      {"background right of the red child", 60, 12, 0xFFFFFF},
      {"red child", 10, 10, 0xFF0000},
      {"red child's last pixel", 39, 29, 0xFF0000},
      {"blue child over the red one", 45, 25, 0x0000FF},
      {"blue child's last pixel", 69, 39, 0x0000FF},
      {"below the blue child", 50, 40, 0xFFFFFF},
      {"hidden child", 105, 15, 0xFFFFFF},
  };
  for (const Probe& p : probes) EXPECT_EQ(pic.at(p.x, p.y), p.rgb) << p.what;
}

TEST_F(PaintWindow, OverlaysAreDrawnAfterEveryChildAndBeyondTheirWindow) {
  child("PROBE_DROPPED", 10, 10, 30, 20);
  // The strip is relative to its window at (10, 10), so it covers x 10 to 39 and y 30 to 39. This
  // sibling starts at y = 32, which leaves rows 32 to 39 contested.
  child("PROBE_RED", 0, 32, 100, 20);  // a later sibling under the dropped strip
  SDL_Surface* s = paint::render_top_level(top_, nullptr);
  ASSERT_NE(s, nullptr);
  const auto rgb = [&](int x, int y) {
    Uint8 r, g, b;
    // The pitch counts bytes, hence the division by 4 to step through 32-bit pixels. SDL_GetRGB
    // takes the channel order from the surface's own format.
    SDL_GetRGB(static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x], s->format, &r, &g, &b);
    return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
  };
  EXPECT_EQ(rgb(15, 15), 0x0000FFu) << "the window itself";
  EXPECT_EQ(rgb(15, 35), 0x00A000u) << "the overlay over the later sibling";
  EXPECT_EQ(rgb(15, 39), 0x00A000u) << "the overlay's last row";
  EXPECT_EQ(rgb(15, 40), 0xFF0000u) << "the sibling below the overlay";
  EXPECT_EQ(rgb(50, 35), 0xFF0000u) << "the sibling beside the overlay";
  SDL_FreeSurface(s);
}

TEST_F(PaintWindow, WritePngReportsFailures) {
  std::string error;
  EXPECT_FALSE(winsys::write_png(top_, dir_ + "/no/such/folder/shot.png", &error));
  EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;
  // Emptied so that the last check on the text can't pass on the message left by the first
  // failure.
  error.clear();
  const HWND gone = top_;
  DestroyWindow(gone);
  EXPECT_FALSE(winsys::write_png(gone, dir_ + "/gone.png", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_NE(access((dir_ + "/gone.png").c_str(), F_OK), 0) << "a file was written for a destroyed window";
}

}  // namespace
