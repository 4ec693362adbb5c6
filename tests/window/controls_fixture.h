// A clean window system on the headless backend with one shown parent window that records the
// notifications its controls send, and helpers that play the user's mouse and keys.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/window/winsys.h"

namespace ctltest {

struct Note {
  int id;
  WORD code;
  HWND from;
};

class Controls : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A child control of the parent window.
  HWND make(const char* cls, DWORD style, int x, int y, int w, int h, int id, const char* text = "");

  // The codes the parent received from control `id`, in order (and forgets them).
  std::vector<int> codes(int id);
  std::vector<Note>& notes();

  // The user. Points are in the parent's client coordinates; every call pumps the queue.
  void down(int x, int y, bool dbl = false);
  void up(int x, int y);
  void move(int x, int y);
  void click(int x, int y) {
    down(x, y);
    up(x, y);
  }
  void wheel(int x, int y, int delta);
  void key(int vk);                 // press and release
  void key_with(int modifier, int vk);  // modifier held around the key
  void type(const std::string& utf8);   // characters one at a time, each as its UTF-8 bytes
  void hold(int vk);
  void release(int vk);
  void pump();

  HWND parent = 0;
  headless::HeadlessBackend host;

 public:
  // Runs inside the parent's WM_COMMAND (after the note was recorded).
  static std::function<void(const Note&)> on_command;
};

// Text of a control through WM_GETTEXT with a generous buffer.
std::string text_of(HWND hwnd);

}  // namespace ctltest
