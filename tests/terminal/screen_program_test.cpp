// The program's windows composed into cells: every control legible at the layout's narrowest and
// widest, the cell each shared cell goes to, mouse targets that land on what is drawn there, the
// modal boxes centred, and the ASCII picture.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/temp_tree.h"
#include "../program/shell_fixture.h"
#include "platform/backend/terminal/screen.h"
#include "platform/files/dosfs.h"
#include "shell/state.h"

namespace {

using shelltest::ProgramRun;

std::vector<std::string> rows_of(const terminal::Grid& g) {
  std::vector<std::string> rows;
  for (int r = 0; r < g.rows(); ++r) rows.push_back(g.row_text(r));
  return rows;
}

std::string joined(const std::vector<std::string>& rows) {
  std::string s;
  for (const std::string& r : rows) s += r + "\n";
  return s;
}

void post_key(int vk, bool down) {
  winsys::HostEvent e{down ? winsys::HostEvent::KeyDown : winsys::HostEvent::KeyUp};
  e.window = winsys::modal_top() ? winsys::modal_top() : WINDOW;
  e.vk = vk;
  winsys::host_event(e);
}
void press(int vk) {
  post_key(vk, true);
  post_key(vk, false);
}
void type(const std::string& text) {
  for (char c : text) {
    winsys::HostEvent e{winsys::HostEvent::Char};
    e.window = WINDOW;
    e.ch = static_cast<unsigned char>(c);
    winsys::host_event(e);
  }
}

// The program on the headless backend with the cell measure, drive C a small tree.
class TerminalProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::setlocale(LC_ALL, "C.UTF-8");
    winsys::set_text_measure(&measure_);
    tree_.wfile("letter.txt", "hello");
    tree_.wfile("sub/notes.txt", "world");
    setenv("CORVANE_DRIVES", ("C=" + tree_.root()).c_str(), 1);
    dosfs::init_drive_map();
  }
  void TearDown() override {
    winsys::set_text_measure(nullptr);
    winsys::set_default_client_size(640, 480);
    unsetenv("CORVANE_DRIVES");
  }
  // Runs the program in a terminal of cols x rows; `steps` run at its idle moments, then it closes.
  void run(int cols, int rows, std::vector<std::function<void()>> steps) {
    ProgramRun program;
    // The terminal's size, as the backend reports a resize.
    program.steps.push_back([cols, rows] {
      winsys::HostEvent e{winsys::HostEvent::Resize};
      e.window = WINDOW;
      e.x = cols * terminal::kCellWidth;
      e.y = rows * terminal::kCellHeight;
      winsys::host_event(e);
    });
    for (auto& s : steps) program.steps.push_back(s);
    program.steps.push_back([] { PostMessage(WINDOW, WM_CLOSE, 0, 0); });
    try {
      program.start();
    } catch (const shelltest::OutOfSteps&) {
    }
  }
  static terminal::Grid compose(int cols, int rows, bool utf8 = true) {
    terminal::Grid g(cols, rows);
    terminal::compose(g, utf8);
    return g;
  }

  terminal::CellMeasure measure_;
  cvtest::TempTree tree_{"corvane-terminal-"};
};

// The twelve controls, the text each must show (at least) and its handle.
struct Expect {
  HWND* handle;
  const char* narrow;  // at 304 pixels (38 cells), the layout's narrowest case
  const char* wide;    // at 640 and 1000 pixels, every width at or near its cap
};
const Expect kControls[] = {
    {&SEARCHWND, "Search", "Search"},
    {&CANCELWND, "[Cancel]", "[ Cancel ]"},
    {&EDITWND, "\xE2\x94\x8C\xE2\x94\x80", "\xE2\x94\x8C\xE2\x94\x80"},  // its frame
    {&EDITTITLEWND, "Search For ...", "Search For ..."},
    {&ALLWND, "[x] Search Al", "[x] Search All Fixed Drives"},
    {&NAMESWND, "(\xE2\x80\xA2) Fil", "(\xE2\x80\xA2) FileNames"},
    {&TEXTWND, "( ) T", "( ) Text"},
    {&HOWMANYWND, "[100 Best", "[100 Best Matches"},
    {&FOUNDCAPWND, "Items Found", "Items Found ..."},
    {&FOUNDWND, "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80", "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"},
    {&LISTCAPWND, "Listing", "Listing"},
    {&MESSAGEWND, "CorVane v1.1", "CorVane v1.1 - finds files by name or by the text inside them"},
};

// The rectangle a control claims cells with (a drop-down combo box: its field).
RECT claim_of(HWND h) {
  winsys::WindowInfo info;
  winsys::window_info(h, &info);
  RECT r = info.rect;
  if (info.class_name == "COMBOBOX") r.bottom = r.top + static_cast<int>(SendMessage(h, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  return r;
}

bool inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

TEST_F(TerminalProgram, StartScreenShowsEveryControlFromNarrowestToWidest) {
  for (int cols : {38, 80, 125}) {
    SCOPED_TRACE("columns " + std::to_string(cols));
    run(cols, 30, {[&] {
          const terminal::Grid g = compose(cols, 30);
          const std::vector<std::string> rows = rows_of(g);
          // Each control's own cells show its text: look for it on the rows of its cells.
          std::vector<RECT> claims;
          for (const Expect& e : kControls) claims.push_back(claim_of(*e.handle));
          const std::vector<terminal::CellRect> owned = terminal::owned_rects(claims);
          for (size_t i = 0; i < std::size(kControls); ++i) {
            const terminal::CellRect& o = owned[i];
            ASSERT_FALSE(o.empty()) << "control " << i << " has no cells";
            std::string area;
            for (int r = o.r0; r < o.r1 && r < 30; ++r) area += rows[static_cast<size_t>(r)] + "\n";
            const char* want = cols == 38 ? kControls[i].narrow : kControls[i].wide;
            EXPECT_NE(area.find(want), std::string::npos) << "control " << i << " wants [" << want << "] in\n" << area;
          }
          // Where two controls meet in a cell, one of them has it: no cell belongs to two.
          for (size_t i = 0; i < owned.size(); ++i)
            for (size_t j = i + 1; j < owned.size(); ++j) {
              const terminal::CellRect& a = owned[i];
              const terminal::CellRect& b = owned[j];
              const bool overlap = a.c0 < b.c1 && b.c0 < a.c1 && a.r0 < b.r1 && b.r0 < a.r1;
              EXPECT_FALSE(overlap) << "controls " << i << " and " << j;
            }
          // A click on a cell of a control that takes clicks lands inside that control.
          for (size_t i = 0; i < std::size(kControls); ++i) {
            const HWND h = *kControls[i].handle;
            winsys::WindowInfo info;
            winsys::window_info(h, &info);
            if (info.class_name == "STATIC") continue;  // labels let clicks through
            const terminal::CellRect& o = owned[i];
            for (int r = o.r0; r < std::min(o.r1, 30); ++r)
              for (int c = o.c0; c < std::min(o.c1, cols); ++c) {
                const terminal::Target& t = g.target(c, r);
                EXPECT_EQ(t.top, WINDOW);
                EXPECT_TRUE(inside(info.rect, t.pt)) << "control " << i << " cell " << c << "," << r << " -> " << t.pt.x
                                                     << "," << t.pt.y;
              }
          }
        }});
  }
}

// A label is cut only when its text does not fit: where its own cells are too few, the free cells
// beside it lend room (the label before the combo box, the combo box's " All Exact Matches", the
// Cancel button's "neXt subDIR", the Search button's "Stop Search" over its frame's sides; a wide
// character takes two columns). A results line is cut at the edge only, blanks and all.
TEST_F(TerminalProgram, LabelsAreWholeWhereTheWindowHasRoom) {
  const std::string wide = "Listing \xE5\xAD\x97...";  // a CJK character: two columns
  for (int cols : {80, 100, 160}) {
    SCOPED_TRACE("columns " + std::to_string(cols));
    run(cols, 30, {[&] {
          SendMessage(HOWMANYWND, CB_SETCURSEL, 5, 0);
          SetWindowText(CANCELWND, "ne&Xt subDIR");
          SetWindowText(SEARCHWND, "&Stop Search");
          const std::string blanks = "C:\\A.TXT ... " + std::string(static_cast<size_t>(cols) - 20, ' ') + "tail end";
          SendMessage(FOUNDWND, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(blanks.c_str()));
          const std::string all = joined(rows_of(compose(cols, 30)));
          for (const char* want : {"Listing ...[ All Exact Matches\xE2\x96\xBC]", "[ neXt subDIR ]", "Stop Search",
                                   "Search All Fixed Drives", "Items Found ..."}) {
            EXPECT_NE(all.find(want), std::string::npos) << want << " in\n" << all;
          }
          // The line runs to the list's edge: its blanks stay, the cut comes at the last column.
          const std::string shown = "C:\\A.TXT ... " + std::string(static_cast<size_t>(cols) - 20, ' ') + "tail\xE2\x80\xA6";
          EXPECT_NE(all.find("\xE2\x94\x82" + shown), std::string::npos) << all;
          SetWindowText(LISTCAPWND, wide.c_str());
          const std::string again = joined(rows_of(compose(cols, 30)));
          EXPECT_NE(again.find("Listing \xE5\xAD\x97...["), std::string::npos) << again;
        }});
  }
}

TEST_F(TerminalProgram, SharedCellsAtTheNarrowestLayout) {
  // At 304 pixels the edit box (5..234) and the Search button (239..299) both reach column 29:
  // the edit box has more pixels there, so the button keeps its frame whole from column 30 on.
  run(38, 30, {[&] {
        const std::vector<std::string> rows = rows_of(compose(38, 30));
        const std::vector<terminal::CellRect> owned = terminal::owned_rects({claim_of(EDITWND), claim_of(SEARCHWND)});
        EXPECT_EQ(owned[0].c1, 30);
        EXPECT_EQ(owned[1].c0, 30);
        EXPECT_EQ(rows[0].substr(rows[0].find("\xE2\x95\x94")), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97");
      }});
}

TEST_F(TerminalProgram, ResultsSelectionFocusAndClicks) {
  run(80, 30, {
                  [] {
                    type("letter");
                    press(VK_RETURN);
                  },
                  [&] {
                    terminal::Grid g = compose(80, 30);
                    const std::vector<std::string> rows = rows_of(g);
                    const std::string all = joined(rows);
                    ASSERT_NE(all.find("C:\\LETTER.TXT"), std::string::npos) << all;
                    EXPECT_NE(all.find("Search Completed."), std::string::npos) << all;
                    // The query shows in its box, and the caret (the terminal's cursor) after it.
                    int edit_row = -1;
                    for (size_t r = 0; r < rows.size(); ++r)
                      if (rows[r].find("letter") != std::string::npos) edit_row = static_cast<int>(r);
                    ASSERT_GE(edit_row, 0);
                    // Click the second line: the cell's target is that line of the list.
                    int row = -1;
                    for (size_t r = 0; r < rows.size(); ++r)
                      if (rows[r].find("C:\\SUB\\NOTES.TXT") != std::string::npos) row = static_cast<int>(r);
                    ASSERT_GT(row, 0) << all;
                    const terminal::Target t = g.target(5, row);
                    for (auto kind : {winsys::HostEvent::MouseDown, winsys::HostEvent::MouseUp}) {
                      winsys::HostEvent e{kind};
                      e.window = t.top;
                      e.x = t.pt.x;
                      e.y = t.pt.y;
                      winsys::host_event(e);
                    }
                  },
                  [&] {
                    EXPECT_GT(SendMessage(FOUNDWND, LB_GETSEL, 1, 0), 0);
                    EXPECT_EQ(SendMessage(FOUNDWND, LB_GETSEL, 0, 0), 0);
                    const terminal::Grid g = compose(80, 30);
                    int row = -1;
                    for (int r = 0; r < g.rows(); ++r)
                      if (g.row_text(r).find("C:\\SUB\\NOTES.TXT") != std::string::npos) row = r;
                    ASSERT_GT(row, 0);
                    // The selected line in reverse video across the list, the other not.
                    EXPECT_TRUE(g.at(1, row).attr & terminal::kReverse);
                    EXPECT_TRUE(g.at(40, row).attr & terminal::kReverse);
                    EXPECT_FALSE(g.at(1, row - 1).attr & terminal::kReverse);
                    EXPECT_EQ(GetFocus(), FOUNDWND);
                    // Scrolled away from its caret line (the wheel does that), the list shows
                    // where it is scrolled to.
                    const int first_row = row - 1;
                    SendMessage(FOUNDWND, LB_SETCARETINDEX, 0, 0);
                    SendMessage(FOUNDWND, LB_SETTOPINDEX, 1, 0);
                    ASSERT_EQ(SendMessage(FOUNDWND, LB_GETTOPINDEX, 0, 0), 1);
                    const terminal::Grid scrolled = compose(80, 30);
                    EXPECT_NE(scrolled.row_text(first_row).find("C:\\SUB\\NOTES.TXT"), std::string::npos)
                        << scrolled.row_text(first_row);
                  },
              });
}

// A click on a line of the dropped list lands on that very line, found by its index: two lines of
// the same text are two targets.
TEST_F(TerminalProgram, DroppedListLinesOfTheSameTextAreClickedApart) {
  LRESULT second = -1;
  run(80, 30, {
                  [&] {
                    SendMessage(HOWMANYWND, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("twin"));
                    second = SendMessage(HOWMANYWND, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("twin"));
                    SendMessage(HOWMANYWND, CB_SETCURSEL, static_cast<WPARAM>(second), 0);  // both in view
                    SendMessage(HOWMANYWND, CB_SHOWDROPDOWN, TRUE, 0);
                  },
                  [&] {
                    const terminal::Grid g = compose(80, 30);
                    std::vector<int> rows;
                    int col = -1;
                    for (int r = 0; r < g.rows(); ++r) {
                      const size_t at = g.row_text(r).find("twin");
                      if (at == std::string::npos) continue;
                      rows.push_back(r);
                      col = static_cast<int>(at);
                    }
                    // the closed field above shows the selected twin too; the list's lines follow
                    ASSERT_EQ(rows.size(), 3u) << joined(rows_of(g));
                    const terminal::Target first = g.target(col, rows[1]), last = g.target(col, rows[2]);
                    ASSERT_NE(first.top, 0u);
                    EXPECT_LT(first.pt.y, last.pt.y);
                    for (auto kind : {winsys::HostEvent::MouseDown, winsys::HostEvent::MouseUp}) {
                      winsys::HostEvent e{kind};
                      e.window = first.top;
                      e.x = first.pt.x;
                      e.y = first.pt.y;
                      winsys::host_event(e);
                    }
                  },
                  [&] {
                    EXPECT_EQ(SendMessage(HOWMANYWND, CB_GETCURSEL, 0, 0), second - 1);
                    EXPECT_FALSE(SendMessage(HOWMANYWND, CB_GETDROPPEDSTATE, 0, 0));
                  },
              });
  EXPECT_GT(second, 0);
}

TEST_F(TerminalProgram, EditCaretAndSelection) {
  run(80, 30, {
                  [] { type("abcdef"); },
                  [&] {
                    terminal::Grid g = compose(80, 30);
                    ASSERT_EQ(GetFocus(), EDITWND);
                    ASSERT_TRUE(g.cursor_on);
                    EXPECT_EQ(g.row_text(g.cursor_r).substr(0, 9), "\xE2\x94\x82" "abcdef");  // the frame is 3 bytes
                    EXPECT_EQ(g.cursor_c, 7);  // after "abcdef", inside the frame
                    SendMessage(EDITWND, EM_SETSEL, 0, MAKELONG(1, 3));
                    g = compose(80, 30);
                    for (int c = 1; c <= 6; ++c) EXPECT_EQ((g.at(c, g.cursor_r).attr & terminal::kReverse) != 0, c == 2 || c == 3) << c;
                    // A query longer than its box scrolls so the caret shows.
                    SendMessage(EDITWND, EM_SETSEL, 0, MAKELONG(0, -1));
                    type(std::string(100, 'q') + "END");
                  },
                  [&] {
                    const terminal::Grid g = compose(80, 30);
                    ASSERT_TRUE(g.cursor_on);
                    const std::string row = g.row_text(g.cursor_r);
                    EXPECT_NE(row.find("qqqEND"), std::string::npos) << row;
                    EXPECT_EQ(g.cursor_c, 66);  // the last column inside the box
                  },
              });
}

TEST_F(TerminalProgram, DisabledControlsAreDim) {
  run(80, 30, {[&] {
        EnableWindow(CANCELWND, FALSE);
        const terminal::Grid g = compose(80, 30);
        int row = -1;
        for (int r = 0; r < g.rows() && row < 0; ++r)
          if (g.row_text(r).find("Cancel") != std::string::npos) row = r;
        ASSERT_GE(row, 0);
        bool dim = false;
        for (int c = 0; c < g.cols(); ++c)
          if (g.at(c, row).glyph == "C" && g.at(c + 1, row).glyph == "a") dim = (g.at(c, row).attr & terminal::kDim) != 0;
        EXPECT_TRUE(dim);
        EnableWindow(CANCELWND, TRUE);
      }});
}

TEST_F(TerminalProgram, ModalBoxesAreCentredOverTheWindow) {
  // The About dialog from the system menu, and a message box: framed, their caption in the frame,
  // in the middle of the terminal.
  run(100, 40, {
                   [] { PostMessage(WINDOW, WM_SYSCOMMAND, 10, 0); },
                   [&] {
                     ASSERT_NE(winsys::modal_top(), 0);
                     const terminal::Grid g = compose(100, 40);
                     winsys::WindowInfo info;
                     winsys::window_info(winsys::modal_top(), &info);
                     const int w = (info.rect.right - info.rect.left + 7) / 8, h = (info.rect.bottom - info.rect.top + 15) / 16;
                     const int left = (100 - w) / 2 - 1, top = (40 - h) / 2 - 1;
                     EXPECT_EQ(g.at(left, top).glyph, "\xE2\x95\x94");
                     EXPECT_EQ(g.at(left + w + 1, top + h + 1).glyph, "\xE2\x95\x9D");
                     EXPECT_NE(g.row_text(top).find(info.text), std::string::npos) << g.row_text(top);
                     // Its buttons are drawn, and a click on one reaches the dialog.
                     bool found = false;
                     for (HWND child : winsys::child_windows(winsys::modal_top())) {
                       winsys::WindowInfo ci;
                       winsys::window_info(child, &ci);
                       if (ci.class_name != "BUTTON") continue;
                       std::string plain;
                       for (char c : ci.text)
                         if (c != '&') plain += c;
                       for (int r = 0; r < 40; ++r)
                         if (g.row_text(r).find(plain) != std::string::npos) found = true;
                     }
                     EXPECT_TRUE(found) << joined(rows_of(g));
                     press(VK_RETURN);
                   },
                   [] { EXPECT_EQ(winsys::modal_top(), 0); },
               });
}

TEST_F(TerminalProgram, TinyAndHugeTerminals) {
  // Below the layout's sizes controls get no width or height at all; nothing is drawn outside
  // the grid and every mouse target stays a point of the window (or none).
  struct Size {
    int cols, rows;
  } sizes[] = {{1, 1}, {3, 2}, {12, 4}, {20, 9}, {400, 120}};
  for (const Size& z : sizes) {
    SCOPED_TRACE(std::to_string(z.cols) + " x " + std::to_string(z.rows));
    run(z.cols, z.rows, {[&] {
          terminal::Grid g = compose(z.cols, z.rows);
          ASSERT_EQ(g.cols(), z.cols);
          ASSERT_EQ(g.rows(), z.rows);
          RECT client{};
          GetClientRect(WINDOW, &client);
          for (int r = 0; r < z.rows; ++r)
            for (int c = 0; c < z.cols; ++c) {
              const terminal::Target& t = g.target(c, r);
              if (t.top == 0) continue;
              EXPECT_TRUE(inside(client, t.pt)) << c << "," << r << " -> " << t.pt.x << "," << t.pt.y << " in " << client.right << "x" << client.bottom;
            }
          if (g.cursor_on) {
            EXPECT_LT(g.cursor_c, z.cols);
            EXPECT_LT(g.cursor_r, z.rows);
          }
        }});
  }
}

TEST_F(TerminalProgram, AsciiPictureHasOnlyAscii) {
  run(80, 30, {[&] {
        const terminal::Grid g = compose(80, 30, false);
        const std::string all = joined(rows_of(g));
        for (unsigned char c : all) ASSERT_LT(c, 0x80u) << all;
        EXPECT_NE(all.find("+--"), std::string::npos) << all;
        EXPECT_NE(all.find("[x] Search All"), std::string::npos) << all;
        EXPECT_NE(all.find("(*) FileNames"), std::string::npos) << all;
      }});
}

}  // namespace
