// Opening the terminal as the host: the terminal on standard input and output, its cells as the
// window's pixels, and its own text measure.
#pragma once

#include <memory>
#include <string>

#include "platform/backend/host.h"

namespace terminal {

// Whether standard input and output are a terminal.
bool terminal_in_sight();
// nullptr with the reason when there is no terminal to draw in.
std::unique_ptr<backend::Host> open_terminal_host(std::string* error);

}  // namespace terminal
