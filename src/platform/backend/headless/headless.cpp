/*
 * Runs the program without a screen, under the control of a driver. The first wait() exposes the
 * windows; later ones hand control to on_idle, where the driver posts the next input. Message
 * boxes take answers from answers_ in the order queued, and the public fields keep what happened
 * for the driver to inspect.
 */
#include "platform/backend/headless/headless.h"

namespace headless {

void HeadlessBackend::queue_answer(int id) { answers_.push_back(id); }

void HeadlessBackend::poll(bool ask_host) {
  (void)ask_host;  // scripted input is in the queue already
}

void HeadlessBackend::wait() {
  ++waits_;
  if (!exposed_) {
    // First exposure: the host shows every window and asks for it whole.
    exposed_ = true;
    for (HWND top : winsys::top_level_windows()) InvalidateRect(top, nullptr, TRUE);
    return;
  }
  if (!on_idle) throw HeadlessStall{};
  on_idle();
}

void HeadlessBackend::set_host_clipboard(const std::string& text) {
  clipboard = text;
  clipboard_set = true;
}

bool HeadlessBackend::host_clipboard(std::string* text) {
  // Empty text can be valid content, so the flag decides and not the string.
  if (!clipboard_set) return false;
  if (text) *text = clipboard;
  return true;
}

void HeadlessBackend::beep() {
  ++beeps;
  if (on_beep) on_beep();
}

bool HeadlessBackend::answer_message_box(HWND box, const char* text, const char* caption, UINT style, int* answer) {
  std::vector<int> buttons;
  switch (style & 0x0F) {
    case MB_YESNO: buttons = {IDYES, IDNO}; break;
    case MB_OKCANCEL: buttons = {IDOK, IDCANCEL}; break;
    default: buttons = {IDOK}; break;
  }
  int chosen;
  if (!answers_.empty()) {
    // The answer leaves the queue before it is checked, so after a BadAnswer the next box gets the
    // following one.
    chosen = answers_.front();
    answers_.pop_front();
    bool fits = false;
    for (int b : buttons) fits = fits || b == chosen;
    if (!fits) throw BadAnswer{text ? text : ""};
  } else {
    // MB_YESNO with MB_DEFBUTTON2 gives IDNO; a lone OK button ignores the flag.
    chosen = (style & MB_DEFBUTTON2) && buttons.size() > 1 ? buttons[1] : buttons[0];
  }
  MessageBoxRecord record{box, text ? text : "", caption ? caption : "", style, chosen};
  message_boxes.push_back(record);
  if (on_message_box) on_message_box(record);
  if (answer) *answer = chosen;
  return true;
}

}  // namespace headless
