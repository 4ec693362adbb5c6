// Ctrl+O and Alt+O on lines that cannot be opened: each gets its message box, and nothing reaches
// the desktop (the cases that do are the end-to-end test's, with a stub opener).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../files/fixture.h"
#include "shell/shell.h"
#include "shell_fixture.h"

namespace {

using shelltest::ProgramRun;

struct Case {
  const char* line;
  WORD command;
  const char* box;  // the message box's text
};

TEST(ShellOpen, LinesThatNameNothingOpenableGetAMessageBox) {
  const Case cases[] = {
      {"", IDOPENFILE, "The selected line names no file"},
      {" C:\\F.TXT", IDOPENFILE, "The selected line names no file"},
      {"Q:\\F.TXT", IDOPENFILE, "\"Q:\\F.TXT\" lies on no drive"},
      {"C:F.TXT", IDOPENFOLDER, "\"C:F.TXT\" lies on no drive"},
      {"C:\\GONE.TXT", IDOPENFILE, "\"C:\\GONE.TXT\" names no file now"},
      {"C:\\GONE.TXT ... an excerpt", IDOPENFOLDER, "\"C:\\GONE.TXT\" names no file now"},
      {"C:\\NODIR\\F.TXT", IDOPENFOLDER, "\"C:\\NODIR\\F.TXT\" names no file now"},
      {"C:\\SUB", IDOPENFILE, "\"C:\\SUB\" is no file that can be opened from the drives"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("line [") + c.line + "]");
    files_test::TempTree tree;
    tree.wfile("F.TXT", "x");
    tree.wfile("SUB/G.TXT", "x");
    tree.map_as_c();
    ProgramRun run;
    run.steps = {
        [&] {
          SendMessage(FOUNDWND, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.line));
          SendMessage(FOUNDWND, LB_SETSEL, TRUE, 0);
          SetWindowText(MESSAGEWND, "before");
          shelltest::post_command(c.command);
        },
        [&] {
          ASSERT_EQ(run.host.message_boxes.size(), 1u);
          EXPECT_EQ(run.host.message_boxes[0].text, c.box);
          EXPECT_EQ(run.host.message_boxes[0].caption, "");
          EXPECT_EQ(run.host.message_boxes[0].style, MB_OK | MB_ICONHAND);
          // The focus stays where the key found it (the query box), the status line as it was.
          EXPECT_EQ(shelltest::text_of(MESSAGEWND), "before");
          EXPECT_EQ(GetFocus(), EDITWND);
          PostMessage(WINDOW, WM_CLOSE, 0, 0);
        },
    };
    EXPECT_EQ(run.start(), 0);
    dosfs::reset();
  }
}

}  // namespace

namespace {

void key(int vk, bool down) {
  winsys::HostEvent e{down ? winsys::HostEvent::KeyDown : winsys::HostEvent::KeyUp};
  e.window = WINDOW;
  e.vk = vk;
  winsys::host_event(e);
}

// Held down, Ctrl+O acts once: the keyboard's repeats (key-downs without their key-up) do nothing,
// and the next press acts again. (Nothing is selected, so each press shows the read request's
// status text, which the test takes away in between.)
TEST(ShellOpen, HeldDownTheOpenKeyActsOnce) {
  ProgramRun run;
  run.steps = {
      [&] {
        key(VK_CONTROL, true);
        key('O', true);
      },
      [&] {
        EXPECT_EQ(shelltest::text_of(MESSAGEWND), "Must Select ONE file only to Read");
        SetWindowText(MESSAGEWND, "x");
        key('O', true);
        key('O', true);
      },
      [&] {
        EXPECT_EQ(shelltest::text_of(MESSAGEWND), "x");
        key('O', false);
        key('O', true);
      },
      [&] {
        EXPECT_EQ(shelltest::text_of(MESSAGEWND), "Must Select ONE file only to Read");
        key('O', false);
        key(VK_CONTROL, false);
        PostMessage(WINDOW, WM_CLOSE, 0, 0);
      },
  };
  EXPECT_EQ(run.start(), 0);
}

}  // namespace
