// The copy of selected results lines to the clipboard: the text, the limits, the failures, and
// what each leaves in the status line, the focus and the clipboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/window/winsys.h"
#include "results/clipboard.h"
#include "shell/shell.h"
#include "shell/state.h"

namespace {

LRESULT frame_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The windows DOCLIPBOARD works with: a main window, the results list, the status line and an edit
// box to hold the focus elsewhere.
class ShellClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program();
    // The backend has to be in place before the first window call, since the class and all four
    // windows are created through it.
    winsys::set_backend(&host);
    WNDCLASS wc{};
    wc.lpfnWndProc = frame_proc;
    wc.lpszClassName = "Frame";
    ASSERT_NE(RegisterClass(&wc), 0);
    WINDOW = CreateWindow("Frame", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, 0, 0, 1, nullptr);
    // LBS_EXTENDEDSEL is needed here: LB_SETSEL and LB_GETSELCOUNT work only on a list box that
    // allows several selected lines.
    FOUNDWND = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_EXTENDEDSEL | LBS_NOTIFY, 5, 115, 600, 300,
                            WINDOW, 8, 1, nullptr);
    MESSAGEWND = CreateWindow("STATIC", "banner", WS_CHILD | WS_VISIBLE, 5, 455, 600, 30, WINDOW, 104, 1, nullptr);
    EDITWND = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE, 5, 25, 500, 30, WINDOW, 1, 1, nullptr);
    ShowWindow(WINDOW, SW_SHOWNORMAL);
    NULLCLIPLINE = reinterpret_cast<char*>(allocate_start_up_buffer(STRING_BUFFER_SIZE));
    NULLS = reinterpret_cast<char*>(allocate_start_up_buffer(STRING_BUFFER_SIZE));
    CLIPNOTIFYSTR = reinterpret_cast<char*>(allocate_start_up_buffer(STRING_BUFFER_SIZE));
    // A known marker: a refused copy must leave exactly this text, so a clipboard that was emptied
    // or half written shows up.
    host.set_host_clipboard("earlier text");
    // The status has to be sampled while the box is up, because a refused copy has already cleared
    // it when DOCLIPBOARD returns.
    host.on_message_box = [this](const headless::MessageBoxRecord&) { status_at_box = status(); };
    // Focus starts away from the list, so a refusal that moves it to FOUNDWND can be told from a
    // copy that leaves it alone.
    SetFocus(EDITWND);
  }
  void TearDown() override { reset_program(); }

  void add(const std::string& line) {
    SendMessage(FOUNDWND, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  // LB_SETSEL takes the line index in lParam and the on/off flag in wParam; index -1 would select
  // every line.
  void select(int index) { SendMessage(FOUNDWND, LB_SETSEL, TRUE, static_cast<LPARAM>(index)); }
  std::string status() {
    char buffer[300] = {};
    GetWindowText(MESSAGEWND, buffer, sizeof buffer);
    return buffer;
  }
  // Each box becomes one string, text, caption and decimal style. An empty caption leaves two
  // spaces between the bars, as in the expected strings below.
  std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (const auto& b : host.message_boxes) out.push_back(b.text + " | " + b.caption + " | " + std::to_string(b.style));
    return out;
  }
  // Global blocks alive right now (the clipboard's own included).
  static int live_blocks() {
    int n = 0;
    // Tries every nonzero 16-bit handle value and counts those with a size above 0. Only
    // differences between two counts matter, so blocks that were there beforehand do no harm.
    for (int h = 1; h <= 0xFFFF; ++h) n += GlobalSize(static_cast<HGLOBAL>(h)) > 0;
    return n;
  }

  headless::HeadlessBackend host;
  std::string status_at_box;  // the status line while the last box was shown
};

TEST_F(ShellClipboard, OneLineIsCopiedWithItsLineEnd) {
  add("first");
  add("abc");
  select(1);
  DOCLIPBOARD(WINDOW);
  EXPECT_EQ(host.clipboard, "abc\r\n");
  EXPECT_EQ(status(), "Copied ... 1 items to ClipBoard");
  EXPECT_TRUE(host.message_boxes.empty());
  EXPECT_EQ(GetFocus(), EDITWND) << "a copy that worked leaves the focus where it was";
  EXPECT_EQ(SendMessage(FOUNDWND, LB_GETSELCOUNT, 0, 0), 1) << "the selection is left alone";
}

TEST_F(ShellClipboard, LinesAreCopiedInListOrderEmptyLinesIncluded) {
  add("C:\\A.TXT");
  add("");
  add("C:\\B.TXT");
  add("C:\\C.TXT");
  // Selecting in reverse shows that the text follows list order, not the order of selection. Index
  // 2 stays unselected and must be missing, while the empty line at index 1 still adds its line
  // end and counts as one of the 3 items.
  select(3);  // bottom up
  select(1);
  select(0);
  DOCLIPBOARD(WINDOW);
  EXPECT_EQ(host.clipboard, "C:\\A.TXT\r\n\r\nC:\\C.TXT\r\n");
  EXPECT_EQ(status(), "Copied ... 3 items to ClipBoard");
}

TEST_F(ShellClipboard, NothingSelectedLeavesTheClipboardAndTheFocus) {
  add("abc");
  DOCLIPBOARD(WINDOW);
  EXPECT_EQ(status(), "NO ITEMS SELECTED");
  EXPECT_EQ(host.clipboard, "earlier text");
  EXPECT_TRUE(host.message_boxes.empty());
  EXPECT_EQ(GetFocus(), EDITWND);
}

TEST_F(ShellClipboard, LineCountLimit) {
  struct Case {
    int lines;
    bool copied;
  } cases[] = {{5000, true}, {5001, false}};
  for (const Case& c : cases) {
    // Both cases share one window and one host, so the list, boxes, clipboard and focus are put
    // back first; otherwise the refused case would be judged on what the 5000-line copy left.
    SendMessage(FOUNDWND, LB_RESETCONTENT, 0, 0);
    host.message_boxes.clear();
    host.set_host_clipboard("earlier text");
    SetFocus(EDITWND);
    // Short lines keep the size limit out of play: 5000 of them hold 23,890 characters, and with 5
    // more counted per line that is 48,890, well under 65,500. Only the line count can cause the
    // refusal.
    for (int i = 0; i < c.lines; ++i) add("L" + std::to_string(i));
    SendMessage(FOUNDWND, LB_SETSEL, TRUE, -1);
    ASSERT_EQ(SendMessage(FOUNDWND, LB_GETSELCOUNT, 0, 0), c.lines);
    DOCLIPBOARD(WINDOW);
    const std::string name = std::to_string(c.lines) + " lines";
    if (c.copied) {
      EXPECT_EQ(status(), "Copied ... 5000 items to ClipBoard") << name;
      EXPECT_EQ(host.clipboard.substr(0, 8), "L0\r\nL1\r\n") << name;
      EXPECT_EQ(host.clipboard.substr(host.clipboard.size() - 7), "L4999\r\n") << name;
    } else {
      EXPECT_EQ(boxes(), std::vector<std::string>{"Unable To Copy This Many Items |  | 16"}) << name;
      EXPECT_EQ(status_at_box, "PLEASE WAIT ....") << name;
      EXPECT_EQ(status(), "") << name;
      EXPECT_EQ(GetFocus(), FOUNDWND) << name;
      EXPECT_EQ(host.clipboard, "earlier text") << name;
    }
  }
}

TEST_F(ShellClipboard, SizeLimitIsCheckedAfterEachLine) {
  // 500 lines of 126 characters: 500 * (126 + 5) = 65,500 exactly.
  for (int extra : {0, 1}) {
    SendMessage(FOUNDWND, LB_RESETCONTENT, 0, 0);
    host.message_boxes.clear();
    host.set_host_clipboard("earlier text");
    // Only the last line grows, so the first 499 lines count 499 * 131 = 65,369 and still fit.
    // With extra = 1 the total reaches 65,501 on the final line, which shows that the check is
    // made after that line too.
    for (int i = 0; i < 500; ++i) add(std::string(i == 499 ? 126 + extra : 126, 'a' + i % 26));
    SendMessage(FOUNDWND, LB_SETSEL, TRUE, -1);
    DOCLIPBOARD(WINDOW);
    const std::string name = "sum " + std::to_string(65500 + extra);
    if (extra == 0) {
      EXPECT_EQ(status(), "Copied ... 500 items to ClipBoard") << name;
      // The limit counts 5 extra per line, but the text gains only the 2 bytes of the line end:
      // 126 + 2 = 128 for each line, 64,000 in all.
      EXPECT_EQ(host.clipboard.size(), 500u * 128) << name;
    } else {
      EXPECT_EQ(boxes(), std::vector<std::string>{"Unable To Copy This Many Items |  | 16"}) << name;
      // A refusal is all or nothing: the 499 lines that fitted are not copied either.
      EXPECT_EQ(host.clipboard, "earlier text") << name;
    }
  }
}

TEST_F(ShellClipboard, BusyClipboardGivesTheBlockBack) {
  add("abc");
  select(0);
  // Counted after the list is filled and before the copy, so an equal count afterwards means the
  // failed copy left no block of its own behind.
  const int before = live_blocks();
  winsys::set_clipboard_busy(true);
  DOCLIPBOARD(WINDOW);
  EXPECT_EQ(boxes(), std::vector<std::string>{"ClipBoard Already In Use |  | 48"});
  EXPECT_EQ(status(), "");
  EXPECT_EQ(GetFocus(), FOUNDWND);
  EXPECT_EQ(host.clipboard, "earlier text");
  EXPECT_EQ(live_blocks(), before);
  // Once the other program lets go, the same copy works.
  winsys::set_clipboard_busy(false);
  // Nothing is selected again, so this also shows that the refused copy kept the selection.
  DOCLIPBOARD(WINDOW);
  EXPECT_EQ(host.clipboard, "abc\r\n");
}

TEST_F(ShellClipboard, ClipboardErrorClosesTheClipboardAndGivesTheBlockBack) {
  add("abc");
  select(0);
  const int before = live_blocks();
  // Unlike the busy case, this failure comes with the clipboard already open, so the copy has to
  // close it as well as free its block.
  winsys::set_clipboard_broken(true);
  DOCLIPBOARD(WINDOW);
  EXPECT_EQ(boxes(), std::vector<std::string>{"ClipBoard Error |  | 48"});
  EXPECT_EQ(status(), "");
  EXPECT_EQ(GetFocus(), FOUNDWND);
  EXPECT_EQ(host.clipboard, "earlier text");
  EXPECT_EQ(live_blocks(), before) << "the block the clipboard never took is freed";
  // The clipboard was closed again: it can be opened.
  EXPECT_TRUE(OpenClipboard(WINDOW));
  // Closes what the check above opened, so the clipboard is not left held when the test ends.
  CloseClipboard();
}

TEST_F(ShellClipboard, LineLongerThanTheLineBufferIsRefused) {
  // One line of 300 counts as 305, far below 65,500, and one line is far below 5000. The refusal
  // therefore comes from the line's own length, though the message is the same as for the other
  // limits.
  add(std::string(300, 'x'));
  select(0);
  DOCLIPBOARD(WINDOW);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Unable To Copy This Many Items |  | 16"});
  EXPECT_EQ(host.clipboard, "earlier text");
}

}  // namespace
