// corvane-icon FILE [SIZE]: writes the program's icon as a PNG of SIZE x SIZE pixels (32, its own
// size, by default) for the desktop's icon theme. Each pixel of another size is the area-weighted
// mean of the icon pixels it covers, so whole multiples (64, 128, 256) keep every pixel sharp.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/common/icon.h"
#include "platform/backend/paint/paint.h"

namespace {

constexpr int kMaxSize = 1024;

// The icon resampled to size x size, as ARGB8888; nullptr on failure.
SDL_Surface* resized(SDL_Surface* source, int size) {
  SDL_Surface* from = SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!from) return nullptr;
  SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!to) {
    SDL_FreeSurface(from);
    return nullptr;
  }
  const int n = from->w;  // the icon is square
  // In units where a source pixel is `size` long and a target pixel `n` long, both images span
  // n * size: the overlap of two pixels along one axis is what the mean weighs them by.
  const auto overlap = [&](int source_index, int target_index) {
    const long a0 = long(source_index) * size, a1 = a0 + size;
    const long b0 = long(target_index) * n, b1 = b0 + n;
    const long lo = a0 > b0 ? a0 : b0, hi = a1 < b1 ? a1 : b1;
    return hi > lo ? hi - lo : 0;
  };
  for (int ty = 0; ty < size; ++ty) {
    auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(to->pixels) + ty * to->pitch);
    for (int tx = 0; tx < size; ++tx) {
      double alpha = 0, red = 0, green = 0, blue = 0, area = 0;
      for (int sy = ty * n / size; sy < n && sy <= (ty + 1) * n / size; ++sy) {
        const long wy = overlap(sy, ty);
        if (wy == 0) continue;
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(from->pixels) + sy * from->pitch);
        for (int sx = tx * n / size; sx < n && sx <= (tx + 1) * n / size; ++sx) {
          const double w = double(wy) * double(overlap(sx, tx));
          if (w == 0) continue;
          const Uint32 p = row[sx];
          const double a = double(p >> 24) * w;
          alpha += a;
          red += double((p >> 16) & 0xFF) * a;
          green += double((p >> 8) & 0xFF) * a;
          blue += double(p & 0xFF) * a;
          area += w;
        }
      }
      Uint32 pixel = 0;
      if (alpha > 0) {
        const auto channel = [](double v) { return Uint32(v + 0.5 > 255 ? 255 : v + 0.5); };
        pixel = channel(alpha / area) << 24 | channel(red / alpha) << 16 | channel(green / alpha) << 8 |
                channel(blue / alpha);
      }
      out[tx] = pixel;
    }
  }
  SDL_FreeSurface(from);
  return to;
}

}  // namespace

int main(int argc, char** argv) {
  int size = 32;
  if (argc == 3) {
    char* end = nullptr;
    const long value = std::strtol(argv[2], &end, 10);
    if (*argv[2] == 0 || *end != 0 || value < 1 || value > kMaxSize) {
      std::fprintf(stderr, "corvane-icon: the size must be a number from 1 to %d\n", kMaxSize);
      return 2;
    }
    size = int(value);
  }
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: corvane-icon FILE.png [SIZE]\n");
    return 2;
  }
  SDL_Surface* s = paint::icon_surface(corvane_icon_image());
  if (s && s->w != size) {
    SDL_Surface* scaled = resized(s, size);
    SDL_FreeSurface(s);
    s = scaled;
  }
  std::string error;
  const bool ok = paint::write_surface_png(s, argv[1], &error);
  if (s) SDL_FreeSurface(s);
  if (!ok) {
    std::fprintf(stderr, "corvane-icon: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
