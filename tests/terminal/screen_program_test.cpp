// The program's main window composed into cells: every control legible at the layout's narrowest
// and widest terminal, the cover rule where controls meet, and the mouse targets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../program/search_fixture.h"
#include "platform/backend/terminal/screen.h"

namespace {

using shelltest::ProgramRun;

struct Screen {
  std::vector<std::string> rows;
  std::string all() const {
    std::string s;
    for (const std::string& r : rows) s += r + "\n";
    return s;
  }
};

Screen compose_now(int cols, int rows, bool utf8 = true) {
  terminal::Grid g(cols, rows);
  terminal::compose(g, utf8);
  Screen s;
  for (int r = 0; r < rows; ++r) s.rows.push_back(g.row_text(r));
  return s;
}

void type(const std::string& text) {
  for (char c : text) {
    winsys::HostEvent e{winsys::HostEvent::Char};
    e.window = WINDOW;
    e.ch = static_cast<unsigned char>(c);
    winsys::host_event(e);
  }
}

void key(int vk) {
  for (auto kind : {winsys::HostEvent::KeyDown, winsys::HostEvent::KeyUp}) {
    winsys::HostEvent e{kind};
    e.window = WINDOW;
    e.vk = vk;
    winsys::host_event(e);
  }
}

TEST(TerminalScreen, Debug) {
  static const terminal::CellMeasure measure;
  winsys::set_text_measure(&measure);
  winsys::set_default_client_size(640, 480);
  shelltest::TempTree tree("cvterm");
  tree.wfile("letter.txt", "hello");
  setenv("CORVANE_DRIVES", ("C=" + tree.root()).c_str(), 1);
  dosfs::init_drive_map();
  ProgramRun run;
  Screen s;
  run.steps = {
      [] {},
      [] { type("letter"); key(VK_RETURN); },
      [&] { s = compose_now(80, 30); PostMessage(WINDOW, WM_CLOSE, 0, 0); },
      [] {},
  };
  try { run.start(); } catch (shelltest::OutOfSteps&) {}
  std::printf("%s", s.all().c_str());
  winsys::set_text_measure(nullptr);
}

}  // namespace
