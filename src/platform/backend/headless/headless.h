// The headless backend: no host windows; input comes from a driver (a script or a test) straight
// into the queue through winsys::host_event, message boxes are answered at once, the clipboard
// and beeps are recorded.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/winsys.h"

namespace headless {

struct MessageBoxRecord {
  HWND box;
  std::string text, caption;
  UINT style;
  int answer;
};

// Thrown by wait() when nothing could ever arrive (no on_idle handler).
struct HeadlessStall {};
// Thrown when a queued answer fits none of the box's buttons.
struct BadAnswer {
  std::string text;
};

class HeadlessBackend : public winsys::Backend {
 public:
  // Called by wait() whenever the program is idle: waiting for input (GetMessage, WaitMessage,
  // a modal loop) with nothing pending. The driver runs script lines there and posts input with
  // winsys::host_event; wait() returns when on_idle returns. If on_idle posted nothing, the caller
  // simply waits again, so a driver that has nothing more must end the run itself (throw).
  std::function<void()> on_idle;
  // Message boxes are answered at once, before their modal loop takes a message: with the next
  // queued answer (IDOK, IDYES, IDNO), else the box's default button.
  void queue_answer(int id);
  std::function<void(const MessageBoxRecord&)> on_message_box;  // sees each box with its answer
  std::function<void()> on_beep;
  std::vector<MessageBoxRecord> message_boxes;
  int beeps = 0;
  std::string clipboard;  // the host clipboard ("another program" can put text here)
  bool clipboard_set = false;
  // The first time the program waits, every top-level window is invalidated and wait() returns
  // without calling on_idle, so the first paint lays the main window out.

  void poll(bool ask_host) override;
  void wait() override;
  void set_host_clipboard(const std::string& text) override;
  bool host_clipboard(std::string* text) override;
  void beep() override;
  bool answer_message_box(HWND box, const char* text, const char* caption, UINT style, int* answer) override;

  int waits() const { return waits_; }  // how often the program has been idle so far

 private:
  std::deque<int> answers_;
  bool exposed_ = false;
  int waits_ = 0;
};

}  // namespace headless
