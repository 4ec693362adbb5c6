// Window-manager hints that SDL has no call for, set through Xlib on SDL's own X11 window.
#include "platform/backend/sdl/x11_hints.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace sdl {
namespace {

bool x11_of(SDL_Window* window, Display** display, Window* xwindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *xwindow = info.info.x11.window;
  return true;
}

// The atoms (or windows) of a 32-bit property; empty when it is missing or of another form.
std::vector<unsigned long> property_list(Display* display, Window window, Atom property, Atom type) {
  std::vector<unsigned long> out;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actual, &format, &count, &after, &data) ==
          Success &&
      data && actual == type && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    out.assign(values, values + count);
  }
  if (data) XFree(data);
  return out;
}

}  // namespace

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

void mark_modal(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!x11_of(window, &display, &xwindow)) return;
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom modal = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
  std::vector<unsigned long> states = property_list(display, xwindow, state, XA_ATOM);
  for (const unsigned long s : states) {
    if (s == modal) return;
  }
  states.push_back(modal);
  XChangeProperty(display, xwindow, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(states.data()),
                  static_cast<int>(states.size()));
  XFlush(display);
}

X11Manager x11_manager(SDL_Window* window) {
  X11Manager manager;
  Display* display = nullptr;
  Window xwindow = 0;
  if (!x11_of(window, &display, &xwindow)) return manager;
  const Window root = DefaultRootWindow(display);
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const std::vector<unsigned long> named = property_list(display, root, check, XA_WINDOW);
  if (named.size() != 1) return manager;
  // A manager that has gone leaves its window named on the root: the window must name itself.
  // Asking a window that is gone is an X error, which the error handler reports and survives;
  // XQueryTree finds out first whether it still is a child of the root.
  Window root_back = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  bool alive = false;
  if (XQueryTree(display, root, &root_back, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !alive; ++i) alive = children[i] == named[0];
    if (children) XFree(children);
  }
  if (!alive) return manager;
  const std::vector<unsigned long> self = property_list(display, named[0], check, XA_WINDOW);
  if (self.size() != 1 || self[0] != named[0]) return manager;
  manager.running = true;
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
  const Atom move_resize = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
  for (const unsigned long atom : property_list(display, root, supported, XA_ATOM)) {
    if (atom == move_resize) manager.move_resize = true;
  }
  return manager;
}

bool begin_keyboard_move(SDL_Window* window, bool size) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!x11_of(window, &display, &xwindow)) return false;
  // _NET_WM_MOVERESIZE: the pointer's place, the direction (9 sizes, 10 moves, from the
  // keyboard), no button, and a request from a normal application (1).
  constexpr long kSizeKeyboard = 9, kMoveKeyboard = 10, kSourceApplication = 1;
  const Window root = DefaultRootWindow(display);
  Window root_back = 0, child = 0;
  int x = 0, y = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(display, root, &root_back, &child, &x, &y, &wx, &wy, &mask);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = xwindow;
  e.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = x;
  e.xclient.data.l[1] = y;
  e.xclient.data.l[2] = size ? kSizeKeyboard : kMoveKeyboard;
  e.xclient.data.l[3] = 0;
  e.xclient.data.l[4] = kSourceApplication;
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(display);
  return true;
}

}  // namespace sdl
