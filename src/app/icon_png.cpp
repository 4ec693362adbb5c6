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
  std::string error;
  if (!paint::write_icon_png(corvane_icon_image(), argv[1], &error)) {
    std::fprintf(stderr, "corvane-icon: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
