// corvane-icon FILE [SIZE]: writes the program's icon as a PNG of SIZE x SIZE pixels (32, its own
// size, by default), for the desktop's icon theme.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/common/icon.h"
#include "platform/backend/paint/paint.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: corvane-icon FILE.png [SIZE]\n");
    return 2;
  }
  int size = 32;
  if (argc == 3) {
    char* end = nullptr;
    const long value = std::strtol(argv[2], &end, 10);
    if (*argv[2] == 0 || *end != 0 || value < 1 || value > 1024) {
      std::fprintf(stderr, "corvane-icon: the size must be a number from 1 to 1024\n");
      return 2;
    }
    size = int(value);
  }
  std::string error;
  if (!paint::write_icon_png(corvane_icon_image(), size, argv[1], &error)) {
    std::fprintf(stderr, "corvane-icon: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
