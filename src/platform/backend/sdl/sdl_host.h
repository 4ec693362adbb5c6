// Opening SDL as the host: the display probe, SDL's settings, SDL_Init and the X error handler.
#pragma once

#include <memory>
#include <string>

#include "platform/backend/host.h"

namespace sdl {

// nullptr with "no display (...)" when no real display answers.
std::unique_ptr<backend::Host> open_sdl_host(std::string* error);

}  // namespace sdl
