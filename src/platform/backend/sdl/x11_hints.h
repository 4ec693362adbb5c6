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
// A dialog that its owner waits for: _NET_WM_STATE_MODAL beside the states SDL has set. Call it
// before the window is first shown. Does nothing on any host but X11.
void mark_modal(SDL_Window* window);

// What the X11 window manager running on the window's screen offers: whether one runs at all
// (_NET_SUPPORTING_WM_CHECK names a live window that names itself), and whether it moves and sizes
// windows at a client's request (_NET_WM_MOVERESIZE among _NET_SUPPORTED). None on another host.
struct X11Manager {
  bool running = false;
  bool move_resize = false;
};
X11Manager x11_manager(SDL_Window* window);

// Asks the window manager to move (or size) the window from the keyboard, as from its own window
// menu: the arrow keys move it, Enter ends, Esc puts it back. False when the request cannot be
// sent (not X11).
bool begin_keyboard_move(SDL_Window* window, bool size);

}  // namespace sdl
