// SDL as the host of the real window.
#include "platform/backend/sdl/sdl_host.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend/paint/paint.h"
#include "platform/backend/sdl/sdl_backend.h"

namespace sdl {
namespace {

constexpr const char* kNoDisplay = "no display (DISPLAY/WAYLAND_DISPLAY not set or unreachable)";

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

// A value in a D-Bus address: bytes outside a small safe set are written %XX.
std::string dbus_escaped(const std::string& value) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : value) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || std::strchr("-_/.\\*", c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// With no session bus address, libdbus (which SDL uses) starts a bus of its own through
// dbus-launch, which writes under ~/.dbus and leaves two processes behind. A bus the session
// already runs (its socket in XDG_RUNTIME_DIR) is used as libdbus would find it; otherwise the
// address names a transport that does not exist, so nothing is launched.
void keep_dbus_from_launching() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    struct stat st;
    const std::string bus = std::string(runtime) + "/bus";
    if (stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dbus_escaped(bus)).c_str(), 1);
      return;
    }
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// ---- the scale factor, in quarters
constexpr int kScales[] = {4, 5, 6, 8, 12};  // 1, 1.25, 1.5, 2, 3

int nearest_scale(double factor) {
  int best = 4;
  for (int q : kScales) {
    if (std::fabs(q / 4.0 - factor) < std::fabs(best / 4.0 - factor)) best = q;
  }
  return best;
}

// The X resource Xft.dpi of the display, or 0 when it is not set.
double x_resource_dpi() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  double dpi = 0;
  if (const char* resources = XResourceManagerString(display)) {
    const std::string all = resources;
    size_t at = 0;
    while (at < all.size()) {
      const size_t end = std::min(all.find('\n', at), all.size());
      const std::string line = all.substr(at, end - at);
      if (line.rfind("Xft.dpi:", 0) == 0) {
        char* stop = nullptr;
        const double v = std::strtod(line.c_str() + 8, &stop);
        if (stop != line.c_str() + 8 && v > 0 && v < 10000) dpi = v;
      }
      at = end + 1;
    }
  }
  XCloseDisplay(display);
  return dpi;
}

// CORVANE_SCALE (1, 1.25, 1.5, 2 or 3), else the X resource Xft.dpi / 96 to the nearest of those,
// else GDK_SCALE (a whole number), else 1.
int scale_quarters(bool x11) {
  if (const char* wanted = std::getenv("CORVANE_SCALE"); wanted && *wanted) {
    char* stop = nullptr;
    const double v = std::strtod(wanted, &stop);
    if (stop && *stop == '\0') {
      for (int q : kScales) {
        if (std::fabs(q / 4.0 - v) < 1e-9) return q;
      }
    }
    std::fprintf(stderr, "corvane: CORVANE_SCALE must be 1, 1.25, 1.5, 2 or 3; taking the screen's own\n");
  }
  if (x11) {
    const double dpi = x_resource_dpi();
    if (dpi > 0) return nearest_scale(dpi / 96.0);
  }
  if (const char* gdk = std::getenv("GDK_SCALE"); gdk && *gdk) {
    char* stop = nullptr;
    const long v = std::strtol(gdk, &stop, 10);
    if (stop && *stop == '\0' && v >= 1) return nearest_scale(static_cast<double>(std::min(v, 3L)));
  }
  return 4;
}

class SdlHost final : public backend::Host {
 public:
  explicit SdlHost(int quarters) : backend_(std::make_unique<SdlBackend>(quarters)) {}
  ~SdlHost() override {
    backend_.reset();  // its windows go before SDL does
    SDL_Quit();
  }
  backend::Kind kind() const override { return backend::Kind::Sdl; }
  winsys::Backend& backend() override { return *backend_; }

 private:
  std::unique_ptr<SdlBackend> backend_;
};

std::unique_ptr<backend::Host> no_display(std::string* error) {
  if (error) *error = kNoDisplay;
  SDL_Quit();
  return nullptr;
}

}  // namespace

std::unique_ptr<backend::Host> open_sdl_host(std::string* error) {
  // The window surface is presented by plain copies: no GL texture, no vertical sync.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // Ctrl+C in a terminal ends the program as it ends any other.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A click on a window that is not active acts at once, as it did on the old system.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");

  keep_dbus_from_launching();

  // With no display SDL would quietly pick an invisible offscreen driver: accept real ones only.
  if (!display_in_sight()) return no_display(error);
  // Set before SDL starts: SDL keeps the handler it finds and puts it back when it closes its
  // X connections, so an error reported as they close (a wake-up SDL sent to a window that had
  // just gone) meets ours, not Xlib's, which would end the program with 1 after a clean exit.
  XSetErrorHandler(on_x_error);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return no_display(error);
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) return no_display(error);
  if (SDL_GetNumVideoDisplays() < 1) return no_display(error);
  const bool x11 = std::strcmp(driver, "x11") == 0;
  if (x11) XSetErrorHandler(on_x_error);
  // SDL's Wayland driver has no window surface of its own: it gives one only through a renderer
  // (which copies it to the screen as a texture, without waiting for vertical sync).
  if (!x11) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");

  // The program lays out in its own pixels; the backend draws them scaled.
  const int quarters = scale_quarters(x11);
  paint::set_scale_quarters(quarters);

  // CW_USEDEFAULT gives 640 x 480 unless the screen is smaller (room left for the frame).
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    winsys::set_default_client_size(std::min(640, std::max(200, paint::program_size(usable.w - 16, quarters))),
                                    std::min(480, std::max(150, paint::program_size(usable.h - 48, quarters))));
  }
  return std::make_unique<SdlHost>(quarters);
}

}  // namespace sdl
