// A clean window system on the headless backend for each test, a recording window class, and
// helpers that play host input.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/window/winsys.h"

namespace coretest {

// What recording windows received, one entry a message: "NAME MSG wParam lParam".
struct Log {
  std::vector<std::string> lines;
  std::vector<MSG> messages;
  void clear() {
    lines.clear();
    messages.clear();
  }
};
Log& log();
// Names a window for the log (otherwise its handle in decimal).
void name_window(HWND hwnd, const std::string& name);
std::string window_name(HWND hwnd);

// The recording class "Recorder": logs every message it gets except those in `quiet`, then hands
// it to DefWindowProc. A test may replace the answer of one message with `on_message`.
extern std::vector<UINT> quiet;
extern std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> on_message;
void register_recorder();
std::string message_name(UINT msg);
// The recorded messages of one kind, as "NAME MSG" (no parameters).
std::vector<std::string> recorded(UINT msg);

class Core : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A top-level recording window (shown) and a child of it.
  HWND top(const char* name, int w = 400, int h = 300, DWORD style = WS_OVERLAPPEDWINDOW);
  HWND child(HWND parent, const char* name, int x, int y, int w, int h, int id = 0, DWORD style = 0,
             const char* cls = "Recorder", const char* text = "");

  void key_down(int vk, HWND window = 0);
  void key_up(int vk, HWND window = 0);
  void chr(uint32_t ch, HWND window = 0);
  void press(int vk, HWND window = 0) {
    key_down(vk, window);
    key_up(vk, window);
  }
  void mouse(winsys::HostEvent::Kind kind, HWND window, int x, int y, bool dbl = false);
  void click(HWND window, int x, int y) {
    mouse(winsys::HostEvent::MouseDown, window, x, y);
    mouse(winsys::HostEvent::MouseUp, window, x, y);
  }

  // Takes and dispatches every waiting message (translated; paints included).
  void pump();
  // The next message waiting (left in the queue); WM_NULL when there is none.
  MSG next();

  headless::HeadlessBackend host;
  HWND main_window = 0;  // the window host events belong to when none is given
};

}  // namespace coretest
