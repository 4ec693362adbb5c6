// What the X11 window manager is told about a host window beyond what SDL says, and the X
// server's bell.
#pragma once

#include <SDL.h>

namespace sdl {

// A dialog of its owner: the window manager offers no minimise or maximise for it
// (_MOTIF_WM_HINTS: move and close only; title, border and window menu). Call it before the
// window is first shown. Does nothing on any host but X11.
void offer_dialog_functions_only(SDL_Window* window);

// Rings the X server's bell for the window's display (the user's own bell settings decide how it
// sounds); false on any host but X11. No audio library is started for it.
bool ring_x11_bell(SDL_Window* window);

}  // namespace sdl
