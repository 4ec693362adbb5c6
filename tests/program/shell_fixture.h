// The program run in this process on the headless backend: each time it waits for input, the next
// step of the test runs (and usually posts the input or command the program then handles).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/common/resources.h"
#include "platform/backend/headless/headless.h"
#include "platform/window/winsys.h"
#include "shell/state.h"
#include "shell/winmain.h"

namespace shelltest {

// Thrown when the program waits once more than the test has steps for.
struct OutOfSteps {};

struct ProgramRun {
  headless::HeadlessBackend host;
  std::vector<std::function<void()>> steps;
  size_t next = 0;

  int start(const StartOptions& options = {}) {
    reset_program();
    winsys::set_backend(&host);
    register_corvane_resources();
    host.on_idle = [this] {
      if (next >= steps.size()) throw OutOfSteps{};
      steps[next++]();
    };
    return run_program(options);
  }
  ~ProgramRun() { reset_program(); }
};

// A command as the accelerator table delivers it.
inline void post_command(WORD id, WORD code = 1) { PostMessage(WINDOW, WM_COMMAND, id, MAKELONG(0, code)); }

inline std::string text_of(HWND hwnd) {
  char buffer[300] = {};
  GetWindowText(hwnd, buffer, sizeof buffer);
  return buffer;
}

inline std::vector<std::string> list_lines(HWND list) {
  std::vector<std::string> lines;
  const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::string line(static_cast<size_t>(SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) + 1, '\0');
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data()));
    line.resize(line.size() - 1);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace shelltest
