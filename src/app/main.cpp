// corvane: the program in a real window (SDL2), or in the terminal when there is no display
// (or CORVANE_BACKEND=terminal). Without either it says so and exits with 1.
#include <SDL.h>
#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/common/instance_lock.h"
#include "app/common/resources.h"
#include "platform/backend/paint/paint.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/backend/terminal/terminal_backend.h"
#include "platform/files/dosfs.h"
#include "platform/window/winsys.h"
#include "shell/winmain.h"

namespace {

int no_display() {
  std::fprintf(stderr, "corvane: no display (DISPLAY/WAYLAND_DISPLAY not set or unreachable)\n");
  SDL_Quit();
  return 1;
}

// Whether any display could be there at all, before asking SDL (whose Wayland attempt would
// complain on standard error): DISPLAY, WAYLAND_DISPLAY, or Wayland's default socket.
bool display_in_sight() {
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER")) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st;
  return stat((std::string(runtime) + "/wayland-0").c_str(), &st) == 0;
}

// Xlib's own handler ends the process on any protocol error. An event sent to a window that has
// just gone (a closed dialog, another program's vanished window) is harmless: pass over it in
// silence, and report anything else once without ending the program.
int on_x_error(Display*, XErrorEvent* error) {
  static bool reported = false;
  if (error->error_code != BadWindow && !reported) {
    reported = true;
    std::fprintf(stderr, "corvane: X error %d on request %d (going on)\n", error->error_code, error->request_code);
  }
  return 0;
}

// The program in the terminal on standard input and output.
int run_in_terminal() {
  dosfs::init_drive_map();  // before the screen is taken: it may report on standard error
  int code = 0;
  {
    terminal::TerminalBackend backend;
    std::string error;
    if (!backend.open(&error)) {
      std::fprintf(stderr, "corvane: no display and no terminal (%s)\n", error.c_str());
      return 1;
    }
    winsys::set_default_client_size(backend.client_width(), backend.client_height());
    static const terminal::CellMeasure measure;
    winsys::set_text_measure(&measure);
    winsys::set_backend(&backend);
    register_corvane_resources();
    StartOptions options;
    options.previous_instance = another_copy_running();
    code = run_program(options);
    winsys::set_backend(nullptr);
    backend.close();
  }
  return code;
}

bool terminal_in_sight() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

}  // namespace

int main() {
  // CORVANE_BACKEND=terminal draws in the terminal, =sdl insists on the window; unset, the
  // window where a display is, else the terminal.
  std::string wanted = std::getenv("CORVANE_BACKEND") ? std::getenv("CORVANE_BACKEND") : "";
  if (!wanted.empty() && wanted != "terminal" && wanted != "sdl") {
    std::fprintf(stderr, "corvane: CORVANE_BACKEND is \"sdl\" or \"terminal\"; ignoring \"%s\"\n", wanted.c_str());
    wanted.clear();
  }
  if (wanted == "terminal") return run_in_terminal();
  const bool may_use_terminal = wanted.empty() && terminal_in_sight();

  // The window surface is presented by plain copies: no GL texture, no vertical sync.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // Ctrl+C in a terminal ends the program as it ends any other.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A click on a window that is not active acts at once, as it did on the old system.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");

  // With no display SDL would quietly pick an invisible offscreen driver: accept real ones only.
  if (!display_in_sight()) return may_use_terminal ? run_in_terminal() : no_display();
  const auto without_display = [&] {
    if (!may_use_terminal) return no_display();
    SDL_Quit();
    return run_in_terminal();
  };
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return without_display();
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) return without_display();
  if (SDL_GetNumVideoDisplays() < 1) return without_display();
  if (std::strcmp(driver, "x11") == 0) XSetErrorHandler(on_x_error);

  // CW_USEDEFAULT gives 640 x 480 unless the screen is smaller (room left for the frame).
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    winsys::set_default_client_size(std::min(640, std::max(200, usable.w - 16)),
                                    std::min(480, std::max(150, usable.h - 48)));
  }

  int code = 0;
  {
    sdl::SdlBackend backend;
    winsys::set_backend(&backend);
    paint::install_font_measure();
    dosfs::init_drive_map();
    register_corvane_resources();
    StartOptions options;
    options.previous_instance = another_copy_running();
    code = run_program(options);
    winsys::set_backend(nullptr);
  }
  SDL_Quit();
  return code;
}
