// Window-manager hints that SDL has no call for, set through Xlib on SDL's own X11 window.
#include "platform/backend/sdl/x11_hints.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace sdl {

void offer_dialog_functions_only(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const Window xwindow = info.info.x11.window;
  // The Motif hints as window managers read them: flags, functions, decorations, input mode,
  // status.
  constexpr long kFunctions = 1L << 0, kDecorations = 1L << 1;
  constexpr long kFuncMove = 1L << 2, kFuncClose = 1L << 5;
  constexpr long kDecorBorder = 1L << 1, kDecorTitle = 1L << 3, kDecorMenu = 1L << 4;
  long hints[5] = {kFunctions | kDecorations, kFuncMove | kFuncClose, kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
  const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, xwindow, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
  XFlush(display);
}

bool ring_x11_bell(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XBell(info.info.x11.display, 0);
  XFlush(info.info.x11.display);
  return true;
}

}  // namespace sdl
