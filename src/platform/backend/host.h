// Opening the host the real window runs on. The binary asks for a host and gets a backend with
// its kind; which host it is, and everything needed to open it (finding a display, the host
// library's settings and start-up), stays in platform/backend.
#pragma once

#include <memory>
#include <string>

#include "platform/window/winsys.h"

namespace backend {

enum class Kind {
  Sdl,       // host windows of the desktop (X11, Wayland)
  Terminal,  // the text terminal on standard input and output
};
const char* kind_name(Kind kind);

// An open host: its backend lives as long as the host, and closing the host (destroying it)
// ends the host library's use. Install the backend with winsys::set_backend and take it out
// again before the host goes.
class Host {
 public:
  virtual ~Host() = default;
  virtual Kind kind() const = 0;
  virtual winsys::Backend& backend() = 0;
};

// Opens the host chosen by CORVANE_BACKEND ("sdl" or "terminal"; unset or empty: the default,
// which is the window where a display answers and else the terminal, when standard input and
// output are one). Also fits the window system's default client size to the host's screen.
// nullptr with the message to show (without the program's name) when there is no host to draw on.
std::unique_ptr<Host> open_host(std::string* error);

}  // namespace backend
