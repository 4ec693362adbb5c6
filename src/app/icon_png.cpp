// corvane-icon FILE: writes the program's icon as a 32 x 32 PNG (installed for the desktop).
#include <cstdio>
#include <string>

#include "app/common/icon.h"
#include "platform/backend/paint/paint.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corvane-icon FILE.png\n");
    return 2;
  }
  SDL_Surface* s = paint::icon_surface(corvane_icon_image());
  std::string error;
  const bool ok = paint::write_surface_png(s, argv[1], &error);
  if (s) SDL_FreeSurface(s);
  if (!ok) {
    std::fprintf(stderr, "corvane-icon: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
