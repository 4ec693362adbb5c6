// The icon is drawn in code: a yellow folder with a magnifying glass over its front.
#include "app/common/icon.h"

#include <cstring>

namespace {

// The sixteen colours of the classic palette.
constexpr uint32_t kPalette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                   0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
enum : uint8_t {
  kBlack = 0, kDarkRed = 1, kOlive = 3, kNavy = 4, kTeal = 6, kSilver = 7, kGray = 8,
  kYellow = 11, kBlue = 12, kCyan = 14, kWhite = 15, kClear = 255
};

struct Picture {
  winsys::IconImage image;
  void set(int x, int y, uint8_t c) {
    if (x >= 0 && x < 32 && y >= 0 && y < 32) image.pixels[y * 32 + x] = c;
  }
  void box(int x0, int y0, int x1, int y1, uint8_t c) {  // inclusive
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) set(x, y, c);
  }
};

}  // namespace

winsys::IconImage corvane_icon_image() {
  Picture p;
  std::memset(p.image.pixels, kClear, sizeof p.image.pixels);
  std::memcpy(p.image.palette, kPalette, sizeof kPalette);

  // The folder: its tab, its back, its front, with a dark outline and a shadow.
  p.box(2, 5, 11, 8, kOlive);
  p.box(3, 6, 10, 8, kYellow);
  p.box(2, 8, 25, 26, kOlive);
  p.box(3, 9, 24, 25, kYellow);
  p.box(3, 9, 24, 9, kWhite);               // the lit edge of the back
  p.box(1, 12, 26, 12, kOlive);             // the front flap's upper edge
  p.box(2, 13, 25, 26, kOlive);
  p.box(3, 13, 24, 25, kYellow);
  p.box(3, 13, 24, 13, kWhite);
  p.box(3, 27, 26, 27, kGray);              // shadow under
  p.box(26, 13, 26, 27, kGray);             // shadow right

  // The magnifier: a lens ring, glass with a highlight, and a handle to the lower right.
  const int cx = 17, cy = 15;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      if (d2 <= 30) p.set(x, y, kCyan);
      else if (d2 <= 56) p.set(x, y, kNavy);
      else if (d2 <= 64 && x + y > cx + cy) p.set(x, y, kBlack);
    }
  }
  p.box(14, 12, 15, 12, kWhite);
  p.box(13, 13, 13, 14, kWhite);
  p.set(14, 13, kWhite);
  p.box(cx - 2, cy + 1, cx + 3, cy + 2, kTeal);  // something seen through the lens
  p.box(cx - 1, cy - 2, cx + 2, cy - 1, kBlue);
  for (int i = 0; i < 7; ++i) {                 // the handle, three pixels thick
    const int x = 22 + i, y = 20 + i;
    p.set(x, y, kDarkRed);
    p.set(x + 1, y, kDarkRed);
    p.set(x, y + 1, kBlack);
    p.set(x + 1, y + 1, kDarkRed);
    p.set(x + 2, y + 1, kBlack);
  }
  p.set(22, 20, kSilver);
  p.set(23, 20, kSilver);
  return p.image;
}
