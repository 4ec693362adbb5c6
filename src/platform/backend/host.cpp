// Choosing the host: the environment names one, else the default.
#include "platform/backend/host.h"

#include <cstdlib>
#include <string_view>

#include "platform/backend/sdl/sdl_host.h"

namespace backend {

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Sdl: return "sdl";
  }
  return "?";
}

std::unique_ptr<Host> open_host(std::string* error) {
  const char* wanted = std::getenv("CORVANE_BACKEND");
  const std::string_view name = wanted ? wanted : "";
  if (name.empty() || name == kind_name(Kind::Sdl)) return sdl::open_sdl_host(error);
  if (error) *error = "CORVANE_BACKEND names no backend of this build (sdl)";
  return nullptr;
}

}  // namespace backend
