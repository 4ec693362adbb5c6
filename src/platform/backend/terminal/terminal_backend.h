// The terminal backend: the program's windows drawn in a text terminal with ncurses, one cell
// for 8 x 16 pixels (see screen.h), keys and the mouse (SGR reporting) from the terminal, the
// clipboard through OSC 52 and bracketed paste. Frames are drawn at most about 60 times a second,
// and ncurses sends only what changed since the last one.
//
// The terminal is given back as it was on every way out: close(), the end of the process, the
// signals that end it (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT); SIGTSTP gives it back for the
// stop and SIGCONT takes it again and redraws everything.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>

#include "platform/backend/terminal/keys.h"
#include "platform/backend/terminal/screen.h"
#include "platform/window/winsys.h"

namespace terminal {

class TerminalBackend final : public winsys::Backend {
 public:
  TerminalBackend();
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  // Takes the terminal on standard input and output. false with a reason when there is none.
  bool open(std::string* error);
  // Gives the terminal back (also done by the destructor).
  void close();
  // The client size the terminal offers: its cells times 8 x 16.
  int client_width() const { return cols_ * kCellWidth; }
  int client_height() const { return rows_ * kCellHeight; }
  bool utf8() const { return utf8_; }

  void poll(bool ask_host) override;
  void wait() override;
  void window_shown(HWND top) override;
  void window_destroyed(HWND top) override;
  void window_changed(HWND top) override;
  void frame_dirty(HWND top) override;
  void set_host_clipboard(const std::string& text) override;
  bool host_clipboard(std::string* text) override;
  void beep() override;
  // Files open on a desktop only when one is there to show them: DISPLAY or WAYLAND_DISPLAY.
  bool has_desktop() const override;

 private:
  void read_input();
  void feed_bytes(const char* data, size_t n);
  void flush_partial(bool all);
  void deliver(const Stroke& s);
  bool deliver_next();
  bool queue_empty();
  void drain_stderr();
  void present();
  void present_due();
  void expose_pending();
  void resized();
  HWND key_window() const;
  HWND main_window() const;

  bool open_ = false;
  bool utf8_ = true;
  int cols_ = 80, rows_ = 30;
  InputDecoder decoder_;
  std::string partial_;  // the start of a UTF-8 character whose other bytes have not come yet
  std::deque<Stroke> pending_;  // decoded, not yet given to the window system
  bool in_peek_ = false;        // looking at the queue from poll()
  ClickCounter clicks_;
  Grid shown_;        // what the terminal shows
  bool dirty_ = true;
  bool full_ = true;  // redraw every cell (after a resize or a return from a stop)
  uint64_t last_ask_ns_ = 0;
  uint64_t last_present_ns_ = 0;
  uint64_t frame_ns_ = 16'000'000;
  std::set<HWND> exposed_;
  std::string clipboard_;
  bool has_clipboard_ = false;
  int err_pipe_ = -1;          // standard error's new end, while the screen is ours
  std::string kept_stderr_;    // what came there, written out after the terminal is given back
  static constexpr size_t kKeptStderr = 64 * 1024;
  int pressed_button_ = 0;  // the button held since a press, for the moves in between
  Target press_target_;
};

}  // namespace terminal
