// The host side of the real window: every top-level window of ours is an SDL window with a
// software surface; host events become winsys::HostEvents; frames are presented at most about
// 60 times a second and never wait for vertical sync.
//
// REQUIRES: SDL_Init(SDL_INIT_VIDEO) succeeded before the backend is made, with the hint
// SDL_HINT_FRAMEBUFFER_ACCELERATION "0" (cheap presentation of the window surface).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>

#include "platform/window/winsys.h"

namespace sdl {

class SdlBackend final : public winsys::Backend {
 public:
  // Draws at a scale of quarters / 4 (4: none; see paint::set_scale_quarters, which must be set
  // to the same scale): host windows are that many times the windows' size, and host mouse
  // positions are divided back.
  explicit SdlBackend(int quarters = 4);
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  void poll(bool ask_host) override;
  void wait() override;
  void window_created(HWND top) override;
  void window_shown(HWND top) override;
  void window_destroyed(HWND top) override;
  void window_changed(HWND top) override;
  void frame_dirty(HWND top) override;
  void set_host_clipboard(const std::string& text) override;
  bool host_clipboard(std::string* text) override;
  void beep() override;
  bool can_do_window_command(HWND top, WPARAM command) override;
  void do_window_command(HWND top, WPARAM command) override;

  // Draws every dirty window now, whatever the frame rate.
  void present_all();
  // Time spent presenting, for the benchmark: frames drawn and nanoseconds in total.
  uint64_t frames() const { return frames_; }
  uint64_t frame_ns() const { return frame_ns_; }

 private:
  struct Host {
    SDL_Window* window = nullptr;
    bool dirty = true;
    bool exposed = false;    // the first exposure has invalidated the window
    bool shown = false;
    bool crosshair = false;  // the class cursor is the cross-hair
    HWND owner = 0;
    bool popup = false;      // a menu: no frame, never takes the keyboard focus
    bool dialog = false;     // a dialog or message box of its owner
    int width = 0, height = 0;  // the client area in the window system's pixels
    // On Wayland an owned window (the system menu, a dialog, a message box) has no host window
    // of its own: it is drawn inside the host window of the top-level window it belongs to,
    // `inside`, which passes it its mouse input.
    HWND inside = 0;
  };
  Host* host_of(HWND top);
  HWND window_of(uint32_t sdl_id) const;
  void translate(const SDL_Event& e);
  void key(const SDL_KeyboardEvent& k, bool down);
  void text(const SDL_TextInputEvent& t);
  void release_modifiers(HWND top);
  void present(HWND top, Host& host);
  void present_due();
  void expose_pending();
  void place(HWND top, Host& host, const winsys::WindowInfo& info);
  // The name the desktop shows for a window (title bar, task list, window switcher): its text,
  // or for a box with an empty caption its owner's.
  static std::string host_title(const winsys::WindowInfo& info);
  // The innermost shown dialog owned by top (through dialogs owned by dialogs), or 0.
  HWND open_dialog_of(HWND top) const;
  // Raises that dialog and gives it the keyboard focus; false when top has none open or the
  // dialog cannot take the focus yet.
  bool front_dialog(HWND top);

  // Wayland's owned windows drawn inside their owner's host window.
  HWND host_root(HWND top) const;  // the top-level window whose host window shows top
  // Where an inner window's client area stands in its root's client area, and its frame (none
  // for a menu; a caption bar and border for a dialog or message box).
  void inner_place(HWND inner, const Host& host, RECT* client, RECT* frame) const;
  void paint_inner(HWND root, winsys::Canvas& canvas);
  void paint_inner_frame(HWND inner, const RECT& client, const RECT& frame, winsys::Canvas& canvas);
  // The window, shown inside root, under a point of root's client area; 0 for root itself.
  // *outside: the point is on an inner window's frame (no window of the program takes it).
  HWND inner_at(HWND root, int x, int y, bool* outside) const;
  // A mouse event of root's host window, to the inner window under it (or holding the mouse).
  void mouse_event(HWND root, winsys::HostEvent ev);
  void mark_dirty(HWND top);

  int px(int program_pixels) const;  // window-system pixels to host pixels
  int program(int host_pixels) const;

  int quarters_;
  bool wayland_ = false;  // SDL runs on its Wayland driver
  std::map<HWND, Host> hosts_;
  uint64_t last_ask_ns_ = 0;
  uint64_t last_present_ns_ = 0;
  bool drop_text_ = false;     // the text input after a key-down made with Ctrl or left Alt
  int drop_key_char_ = 0;      // the key's own character, for a key-down made with right Alt
  bool held_[6] = {};          // left/right Shift, Ctrl, Alt
  bool active_ = false;        // one of our windows has the host's keyboard focus
  bool reconciling_ = false;   // right after a focus gain
  uint32_t focus_ms_ = 0;      // SDL's time stamp of that focus gain
  SDL_Cursor* arrow_ = nullptr;
  SDL_Cursor* cross_ = nullptr;
  HWND mouse_inner_ = 0;       // the inner window a held mouse button was pressed on
  uint64_t frames_ = 0;
  uint64_t frame_ns_ = 0;
};

// SDL keycode to virtual key; 0 for a key the window system has no code for.
int virtual_key(SDL_Keycode key);

}  // namespace sdl
