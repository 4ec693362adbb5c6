// corvane: the program in a real window, or in the terminal. Without a host to draw on it says so
// and exits with 1.
#include <cstdio>
#include <string>

#include "app/common/instance_lock.h"
#include "app/common/resources.h"
#include "platform/backend/host.h"
#include "platform/backend/paint/paint.h"
#include "platform/files/dosfs.h"
#include "platform/window/winsys.h"
#include "shell/winmain.h"

int main() {
  std::string error;
  std::unique_ptr<backend::Host> host = backend::open_host(&error);
  if (!host) {
    std::fprintf(stderr, "corvane: %s\n", error.c_str());
    return 1;
  }
  winsys::set_backend(&host->backend());
  // The terminal measures text in its cells; the window in the fonts it paints with.
  if (host->kind() == backend::Kind::Sdl) paint::install_font_measure();
  dosfs::init_drive_map();
  register_corvane_resources();
  StartOptions options;
  options.previous_instance = another_copy_running();
  const int code = run_program(options);
  close_program_windows();
  winsys::set_backend(nullptr);
  return code;
}
