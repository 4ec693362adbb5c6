// Surfaces, the icon picture and PNG files.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/backend/paint/surface.h"

namespace paint {

// Width and height are each raised to at least 1, so a zero or negative size still gives a valid
// one-pixel surface.
SDL_Surface* new_surface(int width, int height) {
  return SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 1), std::max(height, 1), 32, SDL_PIXELFORMAT_ARGB8888);
}

SDL_Surface* icon_surface(const winsys::IconImage& image) {
  SDL_Surface* s = new_surface(32, 32);
  if (!s) return nullptr;
  auto* px = static_cast<Uint32*>(s->pixels);
  // The pitch counts bytes and may include padding, so rows are stepped by pitch / 4 pixels rather
  // than by 32.
  const int stride = s->pitch / 4;
  for (int row = 0; row < 32; ++row) {
    for (int col = 0; col < 32; ++col) {
      const uint8_t index = image.pixels[row * 32 + col];
      // Indices 0 to 15 take their palette colour with alpha forced to 255. Every index from 16
      // up, not just 255, becomes transparent.
      px[row * stride + col] = index < 16 ? (0xFF000000u | (image.palette[index] & 0xFFFFFFu)) : 0u;
    }
  }
  SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
  return s;
}

bool write_surface_png(SDL_Surface* surface, const std::string& path, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!surface) return fail("nothing to write");
  // The conversion makes a separate copy, so a surface of another format is accepted and the
  // caller still owns its own.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!argb) return fail(std::string("cannot convert the picture: ") + SDL_GetError());
  const int w = argb->w, h = argb->h;
  std::vector<png_byte> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
    for (int x = 0; x < w; ++x) {
      const Uint32 p = row[x];
      png_byte* o = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      // The shifts work on the pixel's value, so byte order does not matter: 0x80FF4020 is stored
      // as FF, 40, 20, 80.
      o[0] = (p >> 16) & 0xFF;
      o[1] = (p >> 8) & 0xFF;
      o[2] = p & 0xFF;
      o[3] = (p >> 24) & 0xFF;
    }
  }
  SDL_FreeSurface(argb);

  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return fail("cannot create " + path + ": " + std::strerror(errno));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(f);
    return fail("out of memory writing " + path);
  }
  std::vector<png_bytep> rows(h);
  for (int y = 0; y < h; ++y) rows[y] = &rgba[static_cast<size_t>(y) * w * 4];
  // libpng reports an error by jumping back here. The vectors are built before this point because
  // a jump must not skip destructors, and png, info and f stay unchanged after it so the cleanup
  // can rely on them.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return fail("cannot write " + path);
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes the buffered bytes, so a full disk may show up only here.
  if (std::fclose(f) != 0) return fail("cannot write " + path + ": " + std::strerror(errno));
  return true;
}

namespace {
// The icon resampled to size x size, as ARGB8888; nullptr on failure.
SDL_Surface* resized_icon(SDL_Surface* source, int size) {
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
    // With n = 32 and size = 48, target pixel 1 spans 32 to 64. Source pixel 0 spans 0 to 48 and
    // source pixel 1 spans 48 to 96, so each overlaps it by 16 and they weigh the same.
    const long a0 = long(source_index) * size, a1 = a0 + size;
    const long b0 = long(target_index) * n, b1 = b0 + n;
    const long lo = a0 > b0 ? a0 : b0, hi = a1 < b1 ? a1 : b1;
    return hi > lo ? hi - lo : 0;
  };
  for (int ty = 0; ty < size; ++ty) {
    auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(to->pixels) + ty * to->pitch);
    for (int tx = 0; tx < size; ++tx) {
      double alpha = 0, red = 0, green = 0, blue = 0, area = 0;
      // The upper bound is inclusive and may reach a pixel that only touches the target's edge;
      // its overlap is 0 and it is skipped. The test against n stops the last row from reading
      // past the icon.
      for (int sy = ty * n / size; sy < n && sy <= (ty + 1) * n / size; ++sy) {
        const long wy = overlap(sy, ty);
        if (wy == 0) continue;
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(from->pixels) + sy * from->pitch);
        for (int sx = tx * n / size; sx < n && sx <= (tx + 1) * n / size; ++sx) {
          const double w = double(wy) * double(overlap(sx, tx));
          if (w == 0) continue;
          const Uint32 p = row[sx];
          // Colours are weighted by alpha as well as area, so transparent pixels do not darken the
          // edges. Opaque red over half the area gives alpha 127.5, rounded to 128, while red
          // stays 255.
          const double a = double(p >> 24) * w;
          alpha += a;
          red += double((p >> 16) & 0xFF) * a;
          green += double((p >> 8) & 0xFF) * a;
          blue += double(p & 0xFF) * a;
          area += w;
        }
      }
      Uint32 pixel = 0;
      // A fully transparent target stays 0, which also avoids dividing by a zero alpha.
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

bool write_icon_png(const winsys::IconImage& image, int size, const std::string& path, std::string* error) {
  if (size < 1 || size > 1024) {
    if (error) *error = "the size must be from 1 to 1024";
    return false;
  }
  SDL_Surface* s = icon_surface(image);
  // At 32 the icon is written as it is. Otherwise the resampled surface replaces s, so the null
  // check below catches a failure of either step.
  if (s && size != 32) {
    SDL_Surface* scaled = resized_icon(s, size);
    SDL_FreeSurface(s);
    s = scaled;
  }
  if (!s) {
    if (error) *error = std::string("cannot make a surface: ") + SDL_GetError();
    return false;
  }
  const bool ok = write_surface_png(s, path, error);
  SDL_FreeSurface(s);
  return ok;
}

bool write_icon_png(const winsys::IconImage& image, const std::string& path, std::string* error) {
  return write_icon_png(image, 32, path, error);
}

}  // namespace paint
