// Choosing the host: the environment names one, else the default.
#include "platform/backend/host.h"

#include <cstdlib>
#include <string_view>

#include "platform/backend/sdl/sdl_host.h"
#include "platform/backend/terminal/terminal_host.h"

namespace backend {

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Sdl: return "sdl";
    case Kind::Terminal: return "terminal";
  }
  return "?";
}

std::unique_ptr<Host> open_host(std::string* error) {
  const char* wanted = std::getenv("CORVANE_BACKEND");
  const std::string_view name = wanted ? wanted : "";
  if (name == kind_name(Kind::Sdl)) return sdl::open_sdl_host(error);
  if (name == kind_name(Kind::Terminal)) return terminal::open_terminal_host(error);
  if (!name.empty()) {
    if (error) *error = "CORVANE_BACKEND names no backend of this build (sdl, terminal)";
    return nullptr;
  }
  // The window where a display answers; else the terminal we were started in.
  std::unique_ptr<Host> host = sdl::open_sdl_host(error);
  if (host || !terminal::terminal_in_sight()) return host;
  std::string why;
  host = terminal::open_terminal_host(&why);
  if (!host && error) *error += "; " + why;
  return host;
}

}  // namespace backend
