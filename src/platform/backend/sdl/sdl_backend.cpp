// The SDL backend: host windows, input translation, presentation, clipboard and beep.
#include "platform/backend/sdl/sdl_backend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/clock.h"
#include "base/utf8.h"
#include "platform/backend/paint/surface.h"
#include "platform/backend/sdl/x11_hints.h"

namespace sdl {
namespace {

constexpr uint64_t kAskHostNs = 4'000'000;     // unfiltered peeks skip the host this long
constexpr uint64_t kFrameNs = 16'000'000;      // about 60 frames a second

using base::coarse_ns;
using base::precise_ns;

// Index into SdlBackend::held_ for a modifier key, -1 for any other key.
int modifier_slot(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT: return 0;
    case SDLK_RSHIFT: return 1;
    case SDLK_LCTRL: return 2;
    case SDLK_RCTRL: return 3;
    case SDLK_LALT: return 4;
    case SDLK_RALT: return 5;
    default: return -1;
  }
}

int slot_vk(int slot) {
  static constexpr int vks[3] = {VK_SHIFT, VK_CONTROL, VK_MENU};
  return vks[slot / 2];
}

int scancode_key(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return '0';
  return 0;
}

}  // namespace

int virtual_key(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61 + (key - SDLK_KP_1);  // the numeric pad
  switch (key) {
    case SDLK_KP_0: return 0x60;
    case SDLK_KP_MULTIPLY: return 0x6A;
    case SDLK_KP_PLUS: return 0x6B;
    case SDLK_KP_MINUS: return 0x6D;
    case SDLK_KP_PERIOD: return 0x6E;
    case SDLK_KP_DIVIDE: return 0x6F;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_APPLICATION:  // X11's Menu key
    case SDLK_MENU: return VK_APPS;
    default: return 0;
  }
}

SdlBackend::SdlBackend(int quarters) : quarters_(quarters) {
  const char* driver = SDL_GetCurrentVideoDriver();
  wayland_ = driver && std::strcmp(driver, "wayland") == 0;
  arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  cross_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
  SDL_StartTextInput();
}

SdlBackend::~SdlBackend() {
  for (auto& [hwnd, host] : hosts_) {
    if (host.window) SDL_DestroyWindow(host.window);
  }
  hosts_.clear();
  if (arrow_) SDL_FreeCursor(arrow_);
  if (cross_) SDL_FreeCursor(cross_);
}

SdlBackend::Host* SdlBackend::host_of(HWND top) {
  auto it = hosts_.find(top);
  return it == hosts_.end() ? nullptr : &it->second;
}

HWND SdlBackend::window_of(uint32_t sdl_id) const {
  for (const auto& [hwnd, host] : hosts_) {
    if (host.window && SDL_GetWindowID(host.window) == sdl_id) return hwnd;
  }
  return 0;
}

// ---------------------------------------------------------------- windows

void SdlBackend::place(HWND top, Host& host, const winsys::WindowInfo& info) {
  (void)top;
  winsys::WindowInfo owner;
  Host* oh = info.owner ? host_of(info.owner) : nullptr;
  if (oh && oh->window && winsys::window_info(info.owner, &owner)) {
    int ox = 0, oy = 0;
    SDL_GetWindowPosition(oh->window, &ox, &oy);
    if (host.dialog) {
      // A dialog or message box stands centred over its owner's host window, wherever the user
      // moved that, and on its screen.
      const int w = px(host.width), h = px(host.height);
      int x = ox + (px(oh->width) - w) / 2, y = oy + (px(oh->height) - h) / 2;
      // Until it is shown the window manager has not framed the dialog, and the place asked for
      // is taken for its frame: take off the owner's frame, the likely size of the dialog's own.
      int top = 0, left = 0;
      if (SDL_GetWindowBordersSize(oh->window, &top, &left, nullptr, nullptr) == 0) {
        x -= left;
        y -= top;
      }
      SDL_Rect usable;
      const int display = SDL_GetWindowDisplayIndex(oh->window);
      if (display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        x = std::max(usable.x, std::min(x, usable.x + usable.w - w));
        y = std::max(usable.y, std::min(y, usable.y + usable.h - h));
      }
      SDL_SetWindowPosition(host.window, x, y);
    } else {
      // Any other owned window keeps its place relative to its owner's host window.
      SDL_SetWindowPosition(host.window, ox + px(info.rect.left - owner.rect.left), oy + px(info.rect.top - owner.rect.top));
    }
  } else {
    // A window owned by none starts centred.
    SDL_SetWindowPosition(host.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
}

std::string SdlBackend::host_title(const winsys::WindowInfo& info) {
  winsys::WindowInfo owner = info;
  for (int depth = 0; owner.text.empty() && owner.owner && depth < 16; ++depth) {
    if (!winsys::window_info(owner.owner, &owner)) break;
  }
  return owner.text;
}

void SdlBackend::window_created(HWND top) {
  winsys::WindowInfo info;
  if (!winsys::window_info(top, &info) || host_of(top)) return;
  Host host;
  host.width = std::max(1, info.rect.right - info.rect.left);
  host.height = std::max(1, info.rect.bottom - info.rect.top);
  if (wayland_ && info.owner && host_root(info.owner)) {
    // A Wayland client can neither place a window of its own nor make a menu without the
    // compositor's serial of the input that opened it: the owned window is drawn inside its
    // owner's host window, centred there when it is a dialog or a message box.
    host.owner = info.owner;
    host.inside = host_root(info.owner);
    host.popup = (info.style & WS_POPUP) && (info.style & WS_CAPTION) != WS_CAPTION;
    host.dialog = !host.popup;
    hosts_[top] = host;
    return;
  }
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (info.style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
  // A popup without a caption (the system menu) is a host menu window: it takes no focus away
  // from its owner, so the owner's keys keep coming and the owner stays active.
  host.popup = (info.style & WS_POPUP) && (info.style & WS_CAPTION) != WS_CAPTION && info.owner;
  if (host.popup) flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
  // Any other owned window is a dialog or a message box: the window manager is told so when the
  // window is made (SDL reads the type hint then), and for that window only.
  host.dialog = info.owner && !host.popup;
  std::string saved_type;
  const char* had_type = host.dialog ? SDL_GetHint(SDL_HINT_X11_WINDOW_TYPE) : nullptr;
  if (had_type) saved_type = had_type;
  if (host.dialog) SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_DIALOG");
  host.window = SDL_CreateWindow(host_title(info).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 px(host.width), px(host.height), flags);
  if (host.dialog) {
    if (had_type) SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, saved_type.c_str());
    else SDL_ResetHint(SDL_HINT_X11_WINDOW_TYPE);
  }
  if (!host.window) return;
  if (host.dialog) {
    offer_dialog_functions_only(host.window);
    mark_modal(host.window);
  }
  if (flags & SDL_WINDOW_RESIZABLE) {
    // The window may not be made smaller by the user than its procedure asks.
    MINMAXINFO limits{};
    SendMessage(top, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    if (limits.ptMinTrackSize.x > 0 && limits.ptMinTrackSize.y > 0) {
      SDL_SetWindowMinimumSize(host.window, px(limits.ptMinTrackSize.x), px(limits.ptMinTrackSize.y));
    }
  }
  host.crosshair = winsys::class_cursor(top) == IDC_CROSS;
  host.owner = info.owner;

  // The class icon; a dialog or box without one shows its owner's.
  const winsys::IconImage* image = winsys::icon_image(winsys::class_icon(top));
  if (!image && info.owner) image = winsys::icon_image(winsys::class_icon(info.owner));
  if (!image) {
    for (HWND other : winsys::top_level_windows()) {
      if (other != top && (image = winsys::icon_image(winsys::class_icon(other)))) break;
    }
  }
  if (image) {
    if (SDL_Surface* s = paint::icon_surface(*image)) {
      SDL_SetWindowIcon(host.window, s);
      SDL_FreeSurface(s);
    }
  }
  auto& stored = hosts_[top] = host;
  place(top, stored, info);
  if (Host* oh = info.owner ? host_of(info.owner) : nullptr) SDL_SetWindowModalFor(stored.window, oh->window);
}

int SdlBackend::px(int program_pixels) const { return paint::scaled_size(program_pixels, quarters_); }

// The program pixel drawn at the host pixel, also left of or above the window (a captured mouse).
int SdlBackend::program(int host_pixels) const { return paint::program_size(host_pixels, quarters_); }

HWND SdlBackend::open_dialog_of(HWND top) const {
  for (const auto& [hwnd, host] : hosts_) {
    if (host.owner == top && host.dialog && host.shown) {
      const HWND deeper = open_dialog_of(hwnd);
      return deeper ? deeper : hwnd;
    }
  }
  return 0;
}

bool SdlBackend::front_dialog(HWND top) {
  const HWND dialog = open_dialog_of(top);
  Host* host = dialog ? host_of(dialog) : nullptr;
  if (!host || !host->window) return false;
  if (SDL_GetWindowFlags(host->window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(host->window);
  SDL_RaiseWindow(host->window);
  // Only a mapped window can take the focus; until the dialog is, its owner keeps it.
  return SDL_SetWindowInputFocus(host->window) == 0;
}

void SdlBackend::window_shown(HWND top) {
  winsys::WindowInfo info;
  Host* host = host_of(top);
  if (!host || !winsys::window_info(top, &info)) return;
  if (host->inside) {
    host->shown = info.visible;
    if (!host->shown && mouse_inner_ == top) mouse_inner_ = 0;
    mark_dirty(top);
    return;
  }
  if (info.visible && !host->shown) {
    host->shown = true;
    host->dirty = true;
    SDL_ShowWindow(host->window);
    if (!host->popup) SDL_RaiseWindow(host->window);
  } else if (!info.visible && host->shown) {
    host->shown = false;
    SDL_HideWindow(host->window);
  }
}

void SdlBackend::window_destroyed(HWND top) {
  auto it = hosts_.find(top);
  if (it == hosts_.end()) return;
  if (it->second.inside) {
    const HWND root = it->second.inside;
    hosts_.erase(it);
    if (mouse_inner_ == top) mouse_inner_ = 0;
    if (Host* rh = host_of(root)) rh->dirty = true;  // what it covered shows again
    return;
  }
  const HWND owner = it->second.owner;
  const bool had_focus = it->second.window && SDL_GetKeyboardFocus() == it->second.window;
  if (it->second.window) SDL_DestroyWindow(it->second.window);
  hosts_.erase(it);
  if (Host* oh = owner ? host_of(owner) : nullptr) {
    if (oh->shown) {
      SDL_RaiseWindow(oh->window);
      // Without a window manager nobody else gives the keyboard back to the owner.
      if (had_focus) SDL_SetWindowInputFocus(oh->window);
    }
  }
}

void SdlBackend::window_changed(HWND top) {
  winsys::WindowInfo info;
  Host* host = host_of(top);
  if (!host || !winsys::window_info(top, &info)) return;
  if (host->inside) {
    host->width = std::max(1, info.rect.right - info.rect.left);
    host->height = std::max(1, info.rect.bottom - info.rect.top);
    mark_dirty(top);
    return;
  }
  const char* title = SDL_GetWindowTitle(host->window);
  const std::string name = host_title(info);
  if (!title || name != title) SDL_SetWindowTitle(host->window, name.c_str());
  const int w = std::max(1, info.rect.right - info.rect.left), h = std::max(1, info.rect.bottom - info.rect.top);
  if (w != host->width || h != host->height) {
    host->width = w;
    host->height = h;
    SDL_SetWindowSize(host->window, px(w), px(h));
  }
  host->dirty = true;
}

void SdlBackend::frame_dirty(HWND top) { mark_dirty(top); }

void SdlBackend::mark_dirty(HWND top) {
  Host* host = host_of(top);
  if (!host) return;
  if (host->inside) {
    host->dirty = false;
    if (Host* root = host_of(host->inside)) root->dirty = true;
    return;
  }
  host->dirty = true;
}

// ---------------------------------------------------------------- windows drawn inside another

HWND SdlBackend::host_root(HWND top) const {
  for (int depth = 0; top && depth < 64; ++depth) {
    auto it = hosts_.find(top);
    if (it == hosts_.end()) return 0;
    if (!it->second.inside) return it->second.window ? top : 0;
    top = it->second.inside;
  }
  return 0;
}

namespace {
constexpr int kInnerBorder = 3;
int inner_caption() { return winsys::text_measure().line_height(winsys::Font::Bold) + 6; }
}  // namespace

void SdlBackend::inner_place(HWND inner, const Host& host, RECT* client, RECT* frame) const {
  const auto rit = hosts_.find(host.inside);
  const int rw = rit == hosts_.end() ? 0 : rit->second.width, rh = rit == hosts_.end() ? 0 : rit->second.height;
  if (host.popup) {
    // A menu stands where the window system put it, relative to the root, kept inside it.
    winsys::WindowInfo info, root;
    int x = 0, y = 0;
    if (winsys::window_info(inner, &info) && winsys::window_info(host.inside, &root)) {
      x = info.rect.left - root.rect.left;
      y = info.rect.top - root.rect.top;
    }
    x = std::max(0, std::min(x, rw - host.width));
    y = std::max(0, std::min(y, rh - host.height));
    *client = RECT{x, y, x + host.width, y + host.height};
    *frame = *client;
    return;
  }
  const int fw = host.width + 2 * kInnerBorder, fh = host.height + 2 * kInnerBorder + inner_caption();
  const int fx = std::max(0, (rw - fw) / 2), fy = std::max(0, (rh - fh) / 2);
  *frame = RECT{fx, fy, fx + fw, fy + fh};
  const int cx = fx + kInnerBorder, cy = fy + kInnerBorder + inner_caption();
  *client = RECT{cx, cy, cx + host.width, cy + host.height};
}

void SdlBackend::paint_inner_frame(HWND inner, const RECT& client, const RECT& frame, winsys::Canvas& canvas) {
  namespace colors = winsys::colors;
  winsys::WindowInfo info;
  winsys::window_info(inner, &info);
  canvas.push(frame);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  canvas.fill_rect(RECT{0, 0, w, h}, colors::kFace);
  canvas.line(0, 0, w - 1, 0, colors::kLight);
  canvas.line(0, 0, 0, h - 1, colors::kLight);
  canvas.line(0, h - 1, w - 1, h - 1, colors::kDarkShadow);
  canvas.line(w - 1, 0, w - 1, h - 1, colors::kDarkShadow);
  canvas.line(1, h - 2, w - 2, h - 2, colors::kShadow);
  canvas.line(w - 2, 1, w - 2, h - 2, colors::kShadow);
  const RECT bar{kInnerBorder, kInnerBorder, w - kInnerBorder, client.top - frame.top - 1};
  canvas.fill_rect(bar, colors::kHighlight);
  const int th = winsys::text_measure().line_height(winsys::Font::Bold);
  canvas.push(bar);
  canvas.text(4, (bar.bottom - bar.top - th) / 2, info.text, colors::kHighlightText, winsys::Font::Bold);
  canvas.pop();
  canvas.pop();
}

void SdlBackend::paint_inner(HWND root, winsys::Canvas& canvas) {
  for (HWND top : winsys::top_level_windows()) {  // bottom to top
    const Host* host = host_of(top);
    if (!host || host->inside != root || !host->shown) continue;
    RECT client, frame;
    inner_place(top, *host, &client, &frame);
    if (!host->popup) paint_inner_frame(top, client, frame, canvas);
    canvas.push(client);
    winsys::paint_top_level(top, canvas);
    canvas.pop();
  }
}

HWND SdlBackend::inner_at(HWND root, int x, int y, bool* outside) const {
  *outside = false;
  const auto tops = winsys::top_level_windows();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    const auto h = hosts_.find(*it);
    if (h == hosts_.end() || h->second.inside != root || !h->second.shown) continue;
    RECT client, frame;
    inner_place(*it, h->second, &client, &frame);
    if (x >= client.left && x < client.right && y >= client.top && y < client.bottom) return *it;
    if (x >= frame.left && x < frame.right && y >= frame.top && y < frame.bottom) {
      *outside = true;
      return *it;
    }
  }
  return 0;
}

void SdlBackend::mouse_event(HWND root, winsys::HostEvent ev) {
  HWND target = 0;
  bool outside = false;
  if (mouse_inner_ && host_of(mouse_inner_)) {
    target = mouse_inner_;  // a held button keeps to the window it was pressed on
  } else {
    mouse_inner_ = 0;
    target = inner_at(root, ev.x, ev.y, &outside);
    if (outside) return;  // the frame of a window drawn inside: it has no moves of its own
  }
  if (target) {
    const Host* host = host_of(target);
    RECT client, frame;
    inner_place(target, *host, &client, &frame);
    ev.window = target;
    ev.x -= client.left;
    ev.y -= client.top;
  }
  if (ev.kind == winsys::HostEvent::MouseDown) mouse_inner_ = target;
  if (ev.kind == winsys::HostEvent::MouseUp) mouse_inner_ = 0;
  winsys::host_event(ev);
}

// The window manager's own moves. On X11 a window manager must run; it moves and sizes through
// _NET_WM_MOVERESIZE when it offers that. A Wayland compositor minimises, maximises and restores
// at SDL's request; it has no call for moving or sizing from the keyboard.
bool SdlBackend::can_do_window_command(HWND top, WPARAM command) {
  Host* host = host_of(top);
  if (!host || !host->window || host->popup || !host->shown) return false;
  X11Manager manager;
  if (!wayland_) {
    manager = x11_manager(host->window);
    if (!manager.running) return false;
  }
  const Uint32 flags = SDL_GetWindowFlags(host->window);
  const bool maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0, minimized = (flags & SDL_WINDOW_MINIMIZED) != 0;
  switch (command) {
    case SC_RESTORE: return maximized || minimized;
    case SC_MOVE: return !wayland_ && manager.move_resize && !maximized;
    case SC_SIZE: return !wayland_ && manager.move_resize && !maximized && (flags & SDL_WINDOW_RESIZABLE);
    case SC_MINIMIZE: return !minimized;
    case SC_MAXIMIZE: return !maximized && (flags & SDL_WINDOW_RESIZABLE);
    default: return false;
  }
}

void SdlBackend::do_window_command(HWND top, WPARAM command) {
  Host* host = host_of(top);
  if (!host || !host->window) return;
  switch (command) {
    case SC_MOVE: begin_keyboard_move(host->window, false); break;
    case SC_SIZE: begin_keyboard_move(host->window, true); break;
    case SC_MINIMIZE: SDL_MinimizeWindow(host->window); break;
    case SC_MAXIMIZE: SDL_MaximizeWindow(host->window); break;
    case SC_RESTORE: SDL_RestoreWindow(host->window); break;
    default: break;
  }
}

// ---------------------------------------------------------------- presentation

void SdlBackend::present(HWND top, Host& host) {
  host.dirty = false;
  if (!host.shown || !host.window) return;
  const uint64_t t0 = precise_ns();
  SDL_Surface* s = SDL_GetWindowSurface(host.window);
  if (!s) return;
  if (s->w != px(host.width) || s->h != px(host.height)) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 192, 192, 192));
  {
    paint::SurfaceCanvas canvas(s, quarters_);
    winsys::paint_top_level(top, canvas);
    if (wayland_) paint_inner(top, canvas);
  }
  SDL_UpdateWindowSurface(host.window);
  ++frames_;
  frame_ns_ += precise_ns() - t0;
}

void SdlBackend::present_all() {
  // Presenting runs the controls' paint hooks only; a window cannot disappear meanwhile, but
  // iterate over a copy of the handles all the same.
  std::vector<HWND> tops;
  for (auto& [hwnd, host] : hosts_) {
    if (host.dirty) tops.push_back(hwnd);
  }
  for (HWND top : tops) {
    if (Host* host = host_of(top)) present(top, *host);
  }
  last_present_ns_ = coarse_ns();
}

void SdlBackend::present_due() {
  if (coarse_ns() - last_present_ns_ >= kFrameNs) present_all();
}

void SdlBackend::expose_pending() {
  // The first exposure of a shown window invalidates all of it, so its next WM_PAINT lays it out.
  std::vector<HWND> tops;
  for (auto& [hwnd, host] : hosts_) {
    if (host.shown && !host.exposed) {
      host.exposed = true;
      tops.push_back(hwnd);
    }
  }
  for (HWND top : tops) InvalidateRect(top, nullptr, TRUE);
}

// ---------------------------------------------------------------- input

void SdlBackend::poll(bool ask_host) {
  const uint64_t now = coarse_ns();
  if (!ask_host && now - last_ask_ns_ < kAskHostNs) return;
  last_ask_ns_ = now;
  expose_pending();
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) translate(e);
  present_due();
}

void SdlBackend::wait() {
  bool had_exposure = false;
  for (auto& [hwnd, host] : hosts_) had_exposure |= host.shown && !host.exposed;
  if (had_exposure) {
    expose_pending();  // a paint is pending now: nothing to block for
    return;
  }
  present_all();
  SDL_Event e;
  if (SDL_WaitEvent(&e)) {
    translate(e);
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) translate(e);
  }
  last_ask_ns_ = coarse_ns();
}

void SdlBackend::release_modifiers(HWND top) {
  for (int slot = 0; slot < 6; slot += 2) {
    if (held_[slot] || held_[slot + 1]) {
      winsys::HostEvent up{winsys::HostEvent::KeyUp};
      up.window = top;
      up.vk = slot_vk(slot);
      winsys::host_event(up);
    }
    held_[slot] = held_[slot + 1] = false;
  }
}

void SdlBackend::key(const SDL_KeyboardEvent& k, bool down) {
  HWND top = window_of(k.windowID);
  if (!top) return;
  const int slot = modifier_slot(k.keysym.sym);
  if (slot >= 0) {
    // Left and right keys of a pair are one virtual key: down with the first, up with the last.
    const int pair = slot & ~1;
    const bool was = held_[pair] || held_[pair + 1];
    held_[slot] = down;
    const bool is = held_[pair] || held_[pair + 1];
    if (was == is) return;
    winsys::HostEvent m{down ? winsys::HostEvent::KeyDown : winsys::HostEvent::KeyUp};
    m.window = top;
    m.vk = slot_vk(slot);
    winsys::host_event(m);
    return;
  }
  int vk = virtual_key(k.keysym.sym);
  if (!vk) vk = scancode_key(k.keysym.scancode);
  if (down) {
    // Ctrl and left Alt make commands, never text. Right Alt may be AltGr, which types real
    // characters; only the key's own plain character is dropped after it.
    drop_text_ = (k.keysym.mod & (KMOD_CTRL | KMOD_LALT)) != 0;
    drop_key_char_ = 0;
    if (!drop_text_ && (k.keysym.mod & KMOD_RALT) && k.keysym.sym > 0x20 && k.keysym.sym < 0x7F) {
      drop_key_char_ = static_cast<int>(k.keysym.sym);
    }
  } else {
    drop_text_ = false;
    drop_key_char_ = 0;
  }
  if (!vk) return;
  winsys::HostEvent ev{down ? winsys::HostEvent::KeyDown : winsys::HostEvent::KeyUp};
  ev.window = top;
  ev.vk = vk;
  winsys::host_event(ev);
}

void SdlBackend::text(const SDL_TextInputEvent& t) {
  const bool drop_all = drop_text_;
  const int key_char = drop_key_char_;
  drop_text_ = false;
  drop_key_char_ = 0;
  if (drop_all) return;
  const size_t n = std::strlen(t.text);
  if (key_char && n == 1) {
    const int c = static_cast<unsigned char>(t.text[0]);
    const int lower = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
    if (c == key_char || lower == key_char) return;
  }
  HWND top = window_of(t.windowID);
  if (!top) return;
  for (size_t i = 0; i < n;) {
    const size_t len = base::utf8_char_length(std::string_view(t.text, n), i);
    winsys::HostEvent ev{winsys::HostEvent::Char};
    ev.window = top;
    ev.ch = base::pack_char(std::string_view(t.text + i, len));
    winsys::host_event(ev);
    i += len;
  }
}

void SdlBackend::translate(const SDL_Event& e) {
  if (reconciling_ && e.type != SDL_WINDOWEVENT) {
    // The reconciling key-downs are made while SDL handles the focus event itself.
    if (e.type == SDL_KEYDOWN && modifier_slot(e.key.keysym.sym) >= 0 && e.key.timestamp - focus_ms_ <= 2) return;
    reconciling_ = false;
  }
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      key(e.key, e.type == SDL_KEYDOWN);
      break;
    case SDL_TEXTINPUT:
      text(e.text);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND top = window_of(e.button.windowID);
      if (!top || e.button.which == SDL_TOUCH_MOUSEID) break;
      if (e.type == SDL_MOUSEBUTTONDOWN) front_dialog(top);
      winsys::HostEvent ev{e.type == SDL_MOUSEBUTTONDOWN ? winsys::HostEvent::MouseDown : winsys::HostEvent::MouseUp};
      ev.window = top;
      ev.x = program(e.button.x);
      ev.y = program(e.button.y);
      ev.button = e.button.button == SDL_BUTTON_RIGHT ? 3 : e.button.button == SDL_BUTTON_MIDDLE ? 2 : 1;
      // SDL counts on through a quick burst (3, 4, 5 ...): every second press is a double click.
      ev.dblclick = e.type == SDL_MOUSEBUTTONDOWN && e.button.clicks >= 2 && e.button.clicks % 2 == 0;
      mouse_event(top, ev);
      break;
    }
    case SDL_MOUSEMOTION: {
      HWND top = window_of(e.motion.windowID);
      if (!top) break;
      winsys::HostEvent ev{winsys::HostEvent::MouseMove};
      ev.window = top;
      ev.x = program(e.motion.x);
      ev.y = program(e.motion.y);
      mouse_event(top, ev);
      break;
    }
    case SDL_MOUSEWHEEL: {
      HWND top = window_of(e.wheel.windowID);
      if (!top || e.wheel.y == 0) break;
      winsys::HostEvent ev{winsys::HostEvent::Wheel};
      ev.window = top;
      ev.x = program(e.wheel.mouseX);
      ev.y = program(e.wheel.mouseY);
      const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      ev.delta = notches * 120;
      mouse_event(top, ev);
      break;
    }
    case SDL_WINDOWEVENT: {
      HWND top = window_of(e.window.windowID);
      Host* host = top ? host_of(top) : nullptr;
      if (!host) break;
      // A Wayland compositor shows only what is committed after it has configured the window
      // (shown, focused, moved, resized): draw the window whole again after each such event.
      if (wayland_) host->dirty = true;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          const int w = program(e.window.data1), h = program(e.window.data2);
          // The host may give the window a new surface at the same size: draw it whole again.
          host->dirty = true;
          if (w == host->width && h == host->height) break;
          host->width = w;
          host->height = h;
          host->dirty = true;
          winsys::HostEvent ev{winsys::HostEvent::Resize};
          ev.window = top;
          ev.x = w;
          ev.y = h;
          winsys::host_event(ev);
          break;
        }
        case SDL_WINDOWEVENT_CLOSE: {
          winsys::HostEvent ev{winsys::HostEvent::Close};
          ev.window = top;
          winsys::host_event(ev);
          break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED: {
          // A window whose dialog is open hands the focus on to the dialog, raised.
          if (front_dialog(top)) break;
          // SDL follows a focus change with key-downs for the keys it finds held (the Alt of
          // Alt+Space while the menu opens); those are no new presses.
          reconciling_ = true;
          focus_ms_ = e.window.timestamp;
          if (active_) break;  // the focus moved between windows of ours
          active_ = true;
          winsys::HostEvent ev{winsys::HostEvent::Activate};
          ev.window = top;
          winsys::host_event(ev);
          break;
        }
        case SDL_WINDOWEVENT_FOCUS_LOST: {
          if (!active_ || window_of(SDL_GetWindowID(SDL_GetKeyboardFocus()))) break;  // still ours
          active_ = false;
          release_modifiers(top);
          winsys::HostEvent ev{winsys::HostEvent::Deactivate};
          ev.window = top;
          winsys::host_event(ev);
          break;
        }
        case SDL_WINDOWEVENT_EXPOSED:
          host->dirty = true;
          host->exposed = true;
          InvalidateRect(top, nullptr, TRUE);
          break;
        case SDL_WINDOWEVENT_ENTER:
          SDL_SetCursor(host->crosshair ? cross_ : arrow_);
          break;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------- clipboard and beep

void SdlBackend::set_host_clipboard(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

bool SdlBackend::host_clipboard(std::string* text) {
  if (!SDL_HasClipboardText()) return false;
  char* t = SDL_GetClipboardText();
  if (!t) return false;
  *text = t;
  SDL_free(t);
  return true;
}

// The beep is the X server's bell, rung for one of our windows; on Wayland there is no bell to
// ring, and it stays quiet. SDL's audio is never started for it: its sound library would write
// its own files (~/.config/pulse, /tmp/pulse-*) and start a client of the sound server.
void SdlBackend::beep() {
  if (wayland_) return;
  for (const auto& [hwnd, host] : hosts_) {
    if (host.window && ring_x11_bell(host.window)) return;
  }
}

}  // namespace sdl
