// Start-up: the refusals (too little memory, a second copy, the class refused), the main window
// with its twelve controls in their initial state, and the ways the program ends.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "shell/layout.h"
#include "shell/shell.h"
#include "shell_fixture.h"

namespace {

using shelltest::ProgramRun;
using shelltest::text_of;

// Forwards each message to DefWindowProc unchanged. It gives the class below the window procedure
// it needs; no window of that class is created through this helper.
LRESULT CALLBACK_DEFAULT(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// True when the main window's class was registered (a second registration is refused).
bool corvane_class_registered() {
  // The question is asked by trying to register, so it has a side effect. When the name was free,
  // this call takes it with the default procedure, and a second call without a reset would answer
  // true.
  WNDCLASS wc{};
  wc.lpfnWndProc = CALLBACK_DEFAULT;
  wc.lpszClassName = "CorVane";
  return RegisterClass(&wc) == 0;
}

// 33,599 is one byte below the threshold of 33,600. The empty window handle, the null buffer and
// the free class name show that the memory test comes before the other start-up work.
TEST(ShellStartup, TooLittleMemoryShowsOnlyItsBoxAndExitsWith1) {
  ProgramRun run;
  StartOptions options;
  options.maxavail = 33599;
  EXPECT_EQ(run.start(options), 1);
  ASSERT_EQ(run.host.message_boxes.size(), 1u);
  const auto& box = run.host.message_boxes[0];
  EXPECT_EQ(box.text, "Sorry,  not enough Memory to run CorVane");
  EXPECT_EQ(box.caption, "Out of Memory");
  EXPECT_EQ(box.style, MB_ICONHAND | MB_OK);
  EXPECT_EQ(WINDOW, 0);
  EXPECT_EQ(POST_STRING, nullptr) << "nothing allocated";
  EXPECT_FALSE(corvane_class_registered());
  EXPECT_TRUE(winsys::top_level_windows().empty());
}

// This is the other side of the boundary: 33,600 itself is enough, so the refusal compares with
// "less than". The step posts the Cancel command because a program that starts needs something to
// end it.
TEST(ShellStartup, ExactlyTheThresholdStarts) {
  ProgramRun run;
  run.steps = {[] { shelltest::post_command(IDCANCEL_); }};
  StartOptions options;
  options.maxavail = 33600;
  EXPECT_EQ(run.start(options), 0);
  EXPECT_TRUE(run.host.message_boxes.empty());
  EXPECT_NE(WINDOW, 0);
}

// Finding another copy is not counted as a failure: the exit code is 0, where too little memory
// gives 1.
TEST(ShellStartup, SecondCopyShowsItsBoxAndExitsWith0) {
  ProgramRun run;
  StartOptions options;
  options.previous_instance = true;
  EXPECT_EQ(run.start(options), 0);
  ASSERT_EQ(run.host.message_boxes.size(), 1u);
  EXPECT_EQ(run.host.message_boxes[0].text, "You Cannot Run More Than One Copy Of CorVane At a Time");
  EXPECT_EQ(run.host.message_boxes[0].caption, "CorVane Already Running");
  // MB_OK is zero, so this value equals the MB_ICONHAND | MB_OK of the memory box.
  EXPECT_EQ(run.host.message_boxes[0].style, MB_ICONHAND);
  EXPECT_EQ(WINDOW, 0);
  EXPECT_NE(POST_STRING, nullptr) << "the buffers come before the test for a second copy";
  EXPECT_FALSE(corvane_class_registered());
}

// The set-up is done by hand, not through run.start, so that the class name can be taken between
// the reset and run_program.
TEST(ShellStartup, RefusedClassEndsWith255Silently) {
  ProgramRun run;
  run.steps = {};
  reset_program();
  winsys::set_backend(&run.host);
  register_corvane_resources();
  // The false answer proves that the name was free after the reset. From here on it is held, so
  // the registration inside run_program is refused and the program leaves with 255.
  ASSERT_FALSE(corvane_class_registered());  // registers it first
  EXPECT_EQ(run_program({}), 255);
  EXPECT_TRUE(run.host.message_boxes.empty());
  EXPECT_EQ(WINDOW, 0);
}

// MAXAVAIL is read three ways: from the real process, from an override, and in a child process
// with a tight address-space limit.
TEST(ShellStartup, MaxavailFollowsTheAddressSpaceLimit) {
  EXPECT_GE(MAXAVAIL(), MIN_FREE_MEMORY) << "this machine has room";
  set_maxavail_override(12345);
  EXPECT_EQ(MAXAVAIL(), 12345);
  // The override has to be gone before the fork. 12345 is itself below the 33,600 needed, so the
  // child would report success without having measured its limit.
  set_maxavail_override(-1);
  // A child whose address space is almost used up sees almost nothing left.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The limit is set in a child because it would also bind the rest of the test process. The child
  // leaves through _exit, so it runs no exit handlers and does not flush output buffers copied
  // from the parent.
  if (child == 0) {
    // Room for 28 KB more: below the 33,600 bytes the program needs.
    long long pages = 0;
    // The first number in statm is the total size of the address space in pages, the same quantity
    // that RLIMIT_AS restricts.
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm || std::fscanf(statm, "%lld", &pages) != 1) _exit(3);
    std::fclose(statm);
    struct rlimit limit {};
    // The limit is the present size plus 7 * 4096 = 28,672 bytes. The page count has to be
    // multiplied by the page size first, as setrlimit counts in bytes.
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + 7 * 4096);
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(4);
    // The exit code carries the verdict: 0 for too little memory seen, 1 for too much, while 3 and
    // 4 mean that the set-up failed.
    _exit(MAXAVAIL() < MIN_FREE_MEMORY ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WEXITSTATUS has a meaning only after a normal exit, so a child killed by a signal is caught
  // here first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

struct ControlCase {
  // The address of the program's global handle; the handle is read through it when the row is
  // checked.
  HWND* handle;
  const char* class_name;
  // Null means that the text is not compared in the loop.
  const char* text;
  // Without WS_CHILD, which the comparison adds for each row.
  DWORD styles;
  int id;
};

// The checks run as a step inside the program, while its windows exist. The last statement posts
// WM_CLOSE so that run.start can return.
TEST(ShellStartup, TheTwelveControlsInTheirInitialState) {
  ProgramRun run;
  run.steps = {[] {
    // The rows stand in creation order, since row i is compared with the i-th child of the main
    // window.
    const ControlCase controls[] = {
        {&SEARCHWND, "BUTTON", "&Search", BS_DEFPUSHBUTTON, 2},
        {&CANCELWND, "BUTTON", "&Cancel", BS_PUSHBUTTON, 3},
        {&EDITWND, "EDIT", "", WS_BORDER | ES_LEFT | ES_AUTOHSCROLL | ES_NOHIDESEL, 1},
        {&EDITTITLEWND, "STATIC", "Search &For ...", SS_LEFT, 101},
        {&ALLWND, "BUTTON", "Search &All Fixed Drives", BS_CHECKBOX, 4},
        {&NAMESWND, "BUTTON", "File&Names", BS_RADIOBUTTON, 5},
        {&TEXTWND, "BUTTON", "&Text", BS_RADIOBUTTON, 6},
        {&HOWMANYWND, "COMBOBOX", "", CBS_DROPDOWNLIST, 7},
        {&FOUNDCAPWND, "STATIC", "&Items Found ...", SS_LEFT, 102},
        {&FOUNDWND, "LISTBOX", "", WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_EXTENDEDSEL | LBS_NOTIFY, 8},
        {&LISTCAPWND, "STATIC", "&Listing ...", SS_LEFT, 103},
        {&MESSAGEWND, "STATIC", nullptr, SS_LEFT, 104},
    };
    const std::vector<HWND> children = winsys::child_windows(WINDOW);
    // This must hold before the loop, which indexes twelve children.
    ASSERT_EQ(children.size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
      const ControlCase& c = controls[i];
      winsys::WindowInfo info;
      ASSERT_TRUE(winsys::window_info(*c.handle, &info)) << i;
      EXPECT_EQ(children[i], *c.handle) << "creation order " << i;
      EXPECT_EQ(info.class_name, c.class_name) << i;
      if (c.text) {
        EXPECT_EQ(info.text, c.text) << i;
      }
      // The visible and disabled bits are masked out here and checked through info.visible and
      // info.enabled below.
      EXPECT_EQ(info.style & ~(WS_VISIBLE | WS_DISABLED), WS_CHILD | c.styles) << i;
      EXPECT_EQ(info.id, c.id) << i;
      EXPECT_TRUE(info.visible) << i;
      EXPECT_TRUE(info.enabled) << i;
      EXPECT_EQ(info.parent, WINDOW) << i;
    }
    // rfind with start position 0 can match only at the beginning, so this tests the prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(text_of(MESSAGEWND).rfind(" CorVane v1.1 ", 0), 0u) << text_of(MESSAGEWND);
    EXPECT_EQ(text_of(WINDOW), "CorVane");
    EXPECT_EQ(SendMessage(FOUNDWND, LB_GETHORIZONTALEXTENT, 0, 0), 2000);
    EXPECT_EQ(SendMessage(ALLWND, BM_GETCHECK, 0, 0), 1);
    EXPECT_EQ(SendMessage(NAMESWND, BM_GETCHECK, 0, 0), 1);
    EXPECT_EQ(SendMessage(TEXTWND, BM_GETCHECK, 0, 0), 0);
    // Index 4 is "100 Best Matches" in the list below.
    EXPECT_EQ(SendMessage(HOWMANYWND, CB_GETCURSEL, 0, 0), 4);
    // Two leading spaces stand in for each missing digit: four before 1 and 5, two before 10 and
    // 20, none before 100.
    const char* items[] = {"    1 Best Match", "    5 Best Matches", "  10 Best Matches", "  20 Best Matches",
                           "100 Best Matches", " All Exact Matches"};
    ASSERT_EQ(SendMessage(HOWMANYWND, CB_GETCOUNT, 0, 0), 6);
    for (int i = 0; i < 6; ++i) {
      char item[40] = {};
      SendMessage(HOWMANYWND, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
      EXPECT_STREQ(item, items[i]) << i;
    }
    // These values must follow the order of the combo box entries, because the selection comes
    // back as an index.
    EXPECT_EQ(HINDEX_1, 0);
    EXPECT_EQ(HINDEX_5, 1);
    EXPECT_EQ(HINDEX_10, 2);
    EXPECT_EQ(HINDEX_20, 3);
    EXPECT_EQ(HINDEX_100, 4);
    EXPECT_EQ(HINDEX_EXACT, 5);
    EXPECT_EQ(GetFocus(), EDITWND);
    EXPECT_FALSE(CLIP || INSEARCH || INREAD || ABORT || SKIP || DOCLIP);
    EXPECT_EQ(winsys::class_cursor(WINDOW), IDC_CROSS);
    // A class background given as a system colour is the colour number plus one, so that colour 0
    // differs from "no brush".
    EXPECT_EQ(winsys::class_background(WINDOW), COLOR_WINDOW + 1);
    EXPECT_NE(winsys::icon_image(winsys::class_icon(WINDOW)), nullptr) << "ICON_3";
    EXPECT_NE(HACCEL_, 0);
    // The first paint has laid the window out: the paint-time label width.
    winsys::WindowInfo foundcap;
    winsys::window_info(FOUNDCAPWND, &foundcap);
    EXPECT_EQ(foundcap.rect.right - foundcap.rect.left, 100);
    PostMessage(WINDOW, WM_CLOSE, 0, 0);
  }};
  EXPECT_EQ(run.start(), 0);
}

// The steps depend on their order: each one checks what the messages sent by the step before it
// have caused. The dialog handle is kept outside them because three steps use it.
TEST(ShellStartup, AboutClosesWithItsOkButtonOnly) {
  ProgramRun run;
  HWND dialog = 0;
  run.steps = {
      [] { PostMessage(WINDOW, WM_SYSCOMMAND, IDM_ABOUT, 0); },
      [&] {
        dialog = winsys::modal_top();
        ASSERT_NE(dialog, 0);
        EXPECT_EQ(shelltest::text_of(dialog), "About CorVane v1.1");
        EXPECT_FALSE(IsWindowEnabled(WINDOW)) << "modal";
        // The dialog manager's cancel (Esc) does nothing.
        PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
      },
      [&] {
        EXPECT_EQ(winsys::modal_top(), dialog) << "still open after the cancel id";
        // A click in the middle of OK.
        const HWND ok = GetDlgItem(dialog, 1);
        RECT r{};
        GetWindowRect(ok, &r);
        // GetWindowRect answers in screen coordinates, while the event is addressed to the dialog,
        // so the middle point is converted to the dialog's client area.
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ScreenToClient(dialog, &p);
        // A button click takes both events, press and release, at the same point.
        for (auto kind : {winsys::HostEvent::MouseDown, winsys::HostEvent::MouseUp}) {
          winsys::HostEvent e{kind};
          e.window = dialog;
          e.x = p.x;
          e.y = p.y;
          winsys::host_event(e);
        }
      },
      [&] {
        EXPECT_EQ(winsys::modal_top(), 0) << "closed by OK";
        EXPECT_FALSE(IsWindow(dialog));
        // The main window was disabled while the dialog was open, so closing has to enable it
        // again and give the focus back to the edit field.
        EXPECT_TRUE(IsWindowEnabled(WINDOW));
        EXPECT_EQ(GetFocus(), EDITWND);
        PostMessage(WINDOW, WM_CLOSE, 0, 0);
      },
  };
  EXPECT_EQ(run.start(), 0);
}

// IDCANCEL_ is the main window's own Cancel command, 3 in the control table, and not the IDCANCEL
// of the dialog manager used in the About test.
TEST(ShellStartup, CancelWhenIdleEndsWith0) {
  ProgramRun run;
  run.steps = {[] { shelltest::post_command(IDCANCEL_, 0); }};
  EXPECT_EQ(run.start(), 0);
  EXPECT_TRUE(IsWindow(WINDOW)) << "command 3 sends WM_DESTROY; the window itself stays until the end";
}

}  // namespace
