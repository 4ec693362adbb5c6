// LISTBOX: lines and capacity, the program's messages, the user's extended selection by mouse and
// keys, double clicks that empty the list from inside their notification, the scroll bars.
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "controls_fixture.h"

namespace ctltest {
namespace {

constexpr int kId = 8;
// This is the list's rectangle in the parent's client coordinates, and the mouse points below are
// worked out from it. For example kX + kW - 9 = 221 lies 9 pixels in from the right edge: 1 for
// the border and 8 to reach the middle of a 16-pixel scroll bar.
constexpr int kX = 10, kY = 10, kW = 220, kH = 220;

// Fixture for one list box under the recording parent. A test calls make_list before any other
// helper, because they all send to `list`; the helpers ask the control for its state through
// messages rather than keeping a copy.
class List : public Controls {
 protected:
  HWND list = 0;

  HWND make_list(int lines) {
    list = make("LISTBOX", WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_EXTENDEDSEL | LBS_NOTIFY, kX, kY, kW, kH, kId);
    // An extent of 2000 is far wider than the 218 pixels inside the border, so the horizontal bar
    // always shows. visible_lines and the points near the lower edge count on its 16 pixels being
    // taken.
    SendMessage(list, LB_SETHORIZONTALEXTENT, 2000, 0);
    for (int i = 0; i < lines; ++i) add("C:\\LINE" + std::to_string(i) + ".TXT");
    return list;
  }
  LRESULT add(const std::string& s) { return SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str())); }
  std::vector<int> selection() {
    // The buffer has more room than the default capacity of 32767 lines, so the selection is never
    // cut short. An error result is negative and is clamped to 0 below, which gives an empty
    // vector instead of a bad range.
    std::vector<int16_t> buf(40000);
    LRESULT n = SendMessage(list, LB_GETSELITEMS, static_cast<WPARAM>(buf.size()), reinterpret_cast<LPARAM>(buf.data()));
    return std::vector<int>(buf.begin(), buf.begin() + std::max<LRESULT>(0, n));
  }
  // A point on line i in the parent's coordinates (the line must be in view).
  POINT on_line(int i) {
    RECT r{};
    // A fatal ASSERT cannot be used in a function that returns a value, so a bad line is reported
    // here and the helper still returns a point.
    EXPECT_NE(SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)), LB_ERR);
    return POINT{kX + r.left + 20, kY + (r.top + r.bottom) / 2};
  }
  // Two modifiers allow Ctrl+Shift+click. The second is pressed last and released first, so the
  // first is held around the whole gesture.
  void click_line(int i, int modifier = 0, int second_modifier = 0) {
    POINT p = on_line(i);
    if (modifier) hold(modifier);
    if (second_modifier) hold(second_modifier);
    click(p.x, p.y);
    if (second_modifier) release(second_modifier);
    if (modifier) release(modifier);
  }
  int top_index() { return static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0)); }
  int visible_lines() {
    // This counts only whole lines: 220 less 2 for the borders and 16 for the horizontal bar
    // leaves 202 pixels, and the division drops a line that shows in part. With a line height of
    // 16 that would be 12.
    return (kH - 2 - 16) / static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  }
  std::vector<int> range(int a, int b) {
    std::vector<int> v;
    for (int i = a; i <= b; ++i) v.push_back(i);
    return v;
  }
};

TEST_F(List, LinesAreCopiedAndTheListRefusesThePastItsCapacity) {
  EXPECT_EQ(winsys::listbox_capacity(), 32767);
  // The limit is lowered before the list is made, so three lines are enough to reach it.
  winsys::set_listbox_capacity(3);
  make_list(0);
  std::string buffer = "first";
  EXPECT_EQ(add(buffer), 0);
  buffer = "reused";
  EXPECT_EQ(add(std::string(300, 'x')), 1);
  // The lone byte E9 is not valid UTF-8 here. The line must come back byte for byte, with its
  // length counted in bytes: 12.
  EXPECT_EQ(add("caf\xE9 latin-1"), 2);
  EXPECT_EQ(add("one too many"), LB_ERRSPACE);
  EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("neither")), LB_ERRSPACE);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 3);

  struct Case {
    int index;
    LRESULT length;
    std::string text;
  };
  const Case cases[] = {{0, 5, "first"}, {1, 300, std::string(300, 'x')}, {2, 12, "caf\xE9 latin-1"}, {3, LB_ERR, ""},
                        {-1, LB_ERR, ""}};
  for (const Case& c : cases) {
    char buf[400] = "untouched";
    EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(c.index), 0), c.length) << "line " << c.index;
    EXPECT_EQ(SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(c.index), reinterpret_cast<LPARAM>(buf)), c.length)
        << "line " << c.index;
    EXPECT_EQ(std::string(buf), c.length >= 0 ? c.text : "untouched") << "line " << c.index;
  }
  // a deleted line makes room again
  EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("new first")), 0);
  // The delete moved the 300-byte line from 1 to 0, and the insert at 0 pushed it back to 1.
  EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 1, 0), 300);
  EXPECT_TRUE(notes().empty());
}

// A list whose every line is empty holds no bytes at all: copying its lines copies nothing and
// still ends each with its zero (the sanitizer build catches a copy from no memory).
TEST_F(List, AListOfEmptyLinesCopiesEmptyTexts) {
  make_list(0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(add(""), i);
  for (int i = 0; i < 3; ++i) {
    // The buffer starts full of x, so a zero in its first byte can only have been written by the
    // list.
    char buf[8] = "xxxxxxx";
    EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0), 0) << "line " << i;
    EXPECT_EQ(SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf)), 0) << "line " << i;
    EXPECT_EQ(buf[0], '\0') << "line " << i;
  }
}

// A plain vector of strings takes the same random edits as the list and serves as the expected
// result. The generator's seed is fixed, so a failing step number can be reproduced.
TEST_F(List, LinesKeepTheirBytesThroughInsertsDeletesAndRefills) {
  make_list(0);
  std::vector<std::string> model;
  std::mt19937 rng(5);
  // Gives 0 to n - 1. The caller must pass n above 0, since the remainder by zero is undefined.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // every byte but 0, empty lines, and lines long enough that deleted ones pile up
  auto line = [&] {
    // One line in four is empty by the first choice. Of the others, one in three has 400 to 999
    // bytes and the rest have 0 to 39. The bytes run from 1 to 255, because a zero would end the
    // text early.
    std::string s(static_cast<size_t>(pick(4) == 0 ? 0 : pick(3) == 0 ? 400 + pick(600) : pick(40)), ' ');
    for (char& c : s) c = static_cast<char>(1 + pick(255));
    return s;
  };
  // A fatal assertion in here leaves only the lambda, not the test. The calls in the loop are
  // therefore wrapped in ASSERT_NO_FATAL_FAILURE, which stops the test at the first mismatch;
  // after the last call nothing is left to stop.
  auto check = [&](int step) {
    ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), static_cast<LRESULT>(model.size())) << "step " << step;
    for (size_t i = 0; i < model.size(); ++i) {
      std::vector<char> buf(model[i].size() + 1, 'z');
      ASSERT_EQ(SendMessage(list, LB_GETTEXTLEN, i, 0), static_cast<LRESULT>(model[i].size())) << "step " << step << " line " << i;
      ASSERT_EQ(SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf.data())), static_cast<LRESULT>(model[i].size()))
          << "step " << step << " line " << i;
      ASSERT_EQ(std::string(buf.data()), model[i]) << "step " << step << " line " << i;
    }
  };
  for (int step = 0; step < 1500; ++step) {
    int n = static_cast<int>(model.size());
    // Up to 60 lines, three choices in four add a line and one deletes, so the list grows. Above
    // 60 there are six choices, three that add and three that delete, so the size wanders without
    // a steady drift and the checks stay affordable.
    int what = pick(n > 60 ? 6 : 4);
    if (what == 0) {
      std::string s = line();
      ASSERT_EQ(add(s), n) << "step " << step;
      model.push_back(s);
    } else if (what == 1 || what == 2) {
      std::string s = line();
      // The position may be n itself, which makes the insert an append.
      int at = pick(n + 1);
      ASSERT_EQ(SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(s.c_str())), at)
          << "step " << step;
      model.insert(model.begin() + at, s);
    } else if (n > 0) {
      int at = pick(n);
      ASSERT_EQ(SendMessage(list, LB_DELETESTRING, static_cast<WPARAM>(at), 0), n - 1) << "step " << step;
      model.erase(model.begin() + at);
    }
    if (step % 500 == 499) {  // refilled after emptying, like a search after every directory
      ASSERT_NO_FATAL_FAILURE(check(step));
      SendMessage(list, LB_RESETCONTENT, 0, 0);
      model.clear();
    }
    if (step % 25 == 0) {
      ASSERT_NO_FATAL_FAILURE(check(step));
    }
  }
  // Step 1499 was the last emptying step, so this compares an emptied list with an empty model:
  // the count must be 0.
  check(-1);
}

TEST_F(List, TheVerticalBarShowsExactlyWhenTheLinesNoLongerFit) {
  make_list(0);
  const int line = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  // The bars are found by asking the window's hit test about a point 9 pixels in from the right
  // edge and one 9 pixels up from the lower edge, each in the middle of where a bar would be. The
  // points are in the list's own coordinates.
  auto bars = [&](int width, int height) {
    winsys::ClassHooks hooks = winsys::window_hooks(list);
    bool v = hooks.hit_test(list, POINT{width - 9, 20}) == HTVSCROLL;
    bool h = hooks.hit_test(list, POINT{20, height - 9}) == HTHSCROLL;
    return std::make_pair(v, h);
  };
  struct Case {
    const char* name;
    int height, extent;
    // the vertical bar shows beyond `fit` lines; the horizontal one without it, with it
    int fit;
    bool hbar_alone, hbar_with_vbar;
  };
  const int inner = kW - 2;
  // The two bars depend on each other. In the second case the extent is 218 - 8 = 210: it fits the
  // 218 pixels inside the border, but not the 202 left once a vertical bar takes 16. The
  // horizontal bar then appears only together with the vertical one, and `fit` still uses the full
  // inner height. With an extent of 2000 the horizontal bar is there from the start, so its 16
  // pixels come off the height before the lines are counted.
  const Case cases[] = {
      {"no horizontal bar", kH, 0, (kH - 2) / line, false, false},
      {"a horizontal bar once the vertical one takes room", kH, inner - 8, (kH - 2) / line, false, true},
      {"a horizontal bar always", kH, 2000, (kH - 2 - 16) / line, true, true},
      {"a lower list, a horizontal bar always", 130, 2000, (130 - 2 - 16) / line, true, true},
      {"a lower list, no horizontal bar", 130, 0, (130 - 2) / line, false, false},
  };
  for (const Case& c : cases) {
    SendMessage(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(c.extent), 0);
    MoveWindow(list, kX, kY, kW, c.height, TRUE);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    auto expect = [&](int count, const char* how) {
      bool v = count > c.fit;
      EXPECT_EQ(bars(kW, c.height), std::make_pair(v, v ? c.hbar_with_vbar : c.hbar_alone))
          << c.name << ", " << count << " lines " << how;
    };
    // Adding goes on to two lines past the limit, so the bars are checked on both sides of the
    // change and just after it.
    for (int count = 1; count <= c.fit + 2; ++count) {
      add("C:\\LINE.TXT");
      expect(count, "added");
    }
    // The first delete leaves fit + 1 lines and the last leaves fit - 1, so the vertical bar has
    // to go away again at exactly `fit`.
    for (int count = c.fit + 1; count >= c.fit - 1; --count) {
      SendMessage(list, LB_DELETESTRING, 0, 0);
      expect(count, "after a delete");
    }
    // From fit - 1 lines, two inserts cross the limit in one go to fit + 1. This covers
    // LB_INSERTSTRING, which the loops above do not use.
    SendMessage(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("first"));
    SendMessage(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("second"));
    expect(c.fit + 1, "after two inserts");
  }
}

// A canvas that draws nothing: a presentation of the window without pixels.
class NoCanvas : public winsys::Canvas {
 public:
  void push(const RECT&) override {}
  void pop() override {}
  void fill_rect(const RECT&, winsys::Color) override {}
  void frame_rect(const RECT&, winsys::Color) override {}
  void line(int, int, int, int, winsys::Color) override {}
  void dotted_rect(const RECT&, winsys::Color) override {}
  void pixel(int, int, winsys::Color) override {}
  void text(int, int, std::string_view, winsys::Color, winsys::Font) override {}
  void icon(int, int, const winsys::IconImage&) override {}
};

// The headless host, counting the frames it is told to present again.
struct CountingHost : headless::HeadlessBackend {
  int dirty = 0;
  void frame_dirty(HWND) override { ++dirty; }
};

TEST_F(List, ALineAppendedAfterARepaintAsksForTheNextOne) {
  CountingHost counting;
  winsys::set_backend(&counting);
  // `counting` is a local object, so the fixture's backend must be put back before it dies. Doing
  // this in a destructor covers every way out of the test, and declaring it after `counting` makes
  // it run first.
  struct Restore {
    headless::HeadlessBackend* host;
    ~Restore() { winsys::set_backend(host); }
  } restore{&host};
  make_list(40);  // the vertical bar shows: each line appended moves its thumb
  auto paint_due = [&] {
    MSG m;
    // PM_NOREMOVE only looks: a WM_PAINT that is due stays due, so asking does not change what the
    // next append finds.
    return PeekMessage(&m, list, WM_PAINT, WM_PAINT, PM_NOREMOVE) != FALSE;
  };
  struct Case {
    const char* name;
    std::function<void()> repainted;
  };
  // There are two ways to bring the window up to date: pumping the queue, or having the top-level
  // window painted onto a canvas without any message being pumped. The next append must ask for a
  // repaint after either of them, and after both.
  const Case cases[] = {
      {"after a WM_PAINT", [&] { pump(); }},
      {"after a presentation alone", [&] {
         NoCanvas canvas;
         winsys::paint_top_level(parent, canvas);
       }},
      {"after both", [&] {
         pump();
         NoCanvas canvas;
         winsys::paint_top_level(parent, canvas);
       }},
  };
  for (const Case& c : cases) {
    add("C:\\ASKS.FOR.A.REPAINT");
    c.repainted();
    // Frames reported for the first append and for the repaint itself are dropped, so the count
    // belongs to the next append alone.
    counting.dirty = 0;
    add("C:\\ONE.MORE");
    EXPECT_TRUE(paint_due()) << c.name;
    EXPECT_GT(counting.dirty, 0) << c.name << ": the frame is not presented again";
    // Nothing was repainted since the last append, so here the request must simply still stand.
    add("C:\\AND.ANOTHER");
    EXPECT_TRUE(paint_due()) << c.name;
  }
}

TEST_F(List, SelectedIndicesComeInIncreasingOrderAndTheProgramsMessagesNeverNotify) {
  make_list(10);
  // The lines are selected out of order on purpose; LB_GETSELITEMS must still give 2, 5, 7.
  for (int i : {7, 2, 5}) SendMessage(list, LB_SETSEL, TRUE, i);
  EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 3);
  int16_t two[3] = {-7, -7, -7};
  EXPECT_EQ(SendMessage(list, LB_GETSELITEMS, 2, reinterpret_cast<LPARAM>(two)), 2);
  EXPECT_EQ(two[0], 2);
  EXPECT_EQ(two[1], 5);
  EXPECT_EQ(two[2], -7) << "no more than the room given";
  EXPECT_EQ(selection(), (std::vector<int>{2, 5, 7}));
  EXPECT_GT(SendMessage(list, LB_GETSEL, 5, 0), 0);
  EXPECT_EQ(SendMessage(list, LB_GETSEL, 4, 0), 0);
  EXPECT_EQ(SendMessage(list, LB_SETSEL, TRUE, 10), LB_ERR);
  // An index of -1 addresses every line at once: the count goes from 3 to 0 here, and to 10 with
  // the TRUE below.
  SendMessage(list, LB_SETSEL, FALSE, -1);
  EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 0);
  SendMessage(list, LB_SETSEL, TRUE, -1);
  EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 10);
  SendMessage(list, LB_SETCURSEL, 3, 0);
  SendMessage(list, LB_SETCARETINDEX, 4, 0);
  SendMessage(list, LB_SETTOPINDEX, 2, 0);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
  EXPECT_TRUE(notes().empty());
}

TEST_F(List, ClicksSelectExtendAndToggleAndAlwaysNotify) {
  make_list(10);
  struct Step {
    const char* name;
    int line;
    int modifier, second_modifier;
    std::vector<int> sel;
  };
  const Step steps[] = {
      {"click", 2, 0, 0, {2}},
      {"the same line again", 2, 0, 0, {2}},
      {"shift+click from the anchor", 5, VK_SHIFT, 0, {2, 3, 4, 5}},
      {"shift+click the other way", 0, VK_SHIFT, 0, {0, 1, 2}},
      {"ctrl+click toggles off", 1, VK_CONTROL, 0, {0, 2}},
      {"ctrl+click toggles on", 4, VK_CONTROL, 0, {0, 2, 4}},
      {"ctrl+shift+click adds a range from the anchor", 6, VK_CONTROL, VK_SHIFT, {0, 2, 4, 5, 6}},
      {"a plain click starts again", 3, 0, 0, {3}},
  };
  for (const Step& s : steps) {
    codes(kId);
    click_line(s.line, s.modifier, s.second_modifier);
    EXPECT_EQ(selection(), s.sel) << s.name;
    std::vector<int> got = codes(kId);
    // The first click also gives the list the focus. That notification is taken out so that each
    // step can demand exactly one LBN_SELCHANGE, even when the selection stays the same.
    got.erase(std::remove(got.begin(), got.end(), static_cast<int>(LBN_SETFOCUS)), got.end());
    EXPECT_EQ(got, std::vector<int>{LBN_SELCHANGE}) << s.name;
    EXPECT_EQ(SendMessage(list, LB_GETCARETINDEX, 0, 0), s.line) << s.name;
  }
  EXPECT_EQ(GetFocus(), list);
}

TEST_F(List, DraggingExtendsTheSelectionFromThePress) {
  make_list(10);
  POINT a = on_line(1), b = on_line(4), c = on_line(3);
  codes(kId);
  down(a.x, a.y);
  move(b.x, b.y);
  EXPECT_EQ(selection(), range(1, 4));
  move(c.x, c.y);
  up(c.x, c.y);
  EXPECT_EQ(selection(), range(1, 3)) << "the range follows the pointer back";
  std::vector<int> got = codes(kId);
  // One for the press and one for each of the two moves. The release is on the line already
  // reached and adds none.
  EXPECT_EQ(std::count(got.begin(), got.end(), LBN_SELCHANGE), 3);
  EXPECT_NE(GetCapture(), list);
  // a button-up thrown away (the end of a search) does not leave the list dragging
  down(a.x, a.y);
  // The release is put in the queue directly, because up() would pump it through to the list. The
  // loop below then removes it unseen, so the list must notice by other means that the button is
  // no longer down when the next move arrives.
  winsys::HostEvent e{winsys::HostEvent::MouseUp};
  e.window = parent;
  e.x = a.x;
  e.y = a.y;
  winsys::host_event(e);
  MSG m;
  while (PeekMessage(&m, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
  }
  move(b.x, b.y);
  EXPECT_EQ(selection(), std::vector<int>{1});
  EXPECT_NE(GetCapture(), list);
}

TEST_F(List, DraggingPastTheBottomScrollsAndExtends) {
  make_list(40);
  int full = visible_lines();
  POINT a = on_line(0);
  down(a.x, a.y);
  move(a.x, kY + kH + 30);
  move(a.x, kY + kH + 40);
  EXPECT_EQ(top_index(), 2);
  EXPECT_EQ(selection(), range(0, full + 1));
  up(a.x, kY + kH + 40);
  EXPECT_NE(GetCapture(), list);
}

TEST_F(List, SelectionKeysMoveTheCaretAndNotifyEachTime) {
  make_list(40);
  click_line(1);
  SetFocus(list);
  int page = visible_lines();
  struct Step {
    const char* name;
    int modifier, vk;
    std::vector<int> sel;
    int caret;
    bool notifies;
  };
  // The steps build on each other. Plain Down sets the anchor at 2, and the Shift steps grow and
  // shrink the range from there. Ctrl+Down leaves the selection at 0 and moves only the caret to
  // 1, so it sends nothing and Space then selects 1. Page Down goes to the last whole line in
  // view, page - 1, as the top line is still 0. Ctrl+A selects everything without moving the
  // caret.
  const std::vector<Step> steps = {
      {"down", 0, VK_DOWN, {2}, 2, true},
      {"shift+down", VK_SHIFT, VK_DOWN, {2, 3}, 3, true},
      {"shift+down again", VK_SHIFT, VK_DOWN, {2, 3, 4}, 4, true},
      {"shift+up", VK_SHIFT, VK_UP, {2, 3}, 3, true},
      {"up at the anchor's side", 0, VK_UP, {2}, 2, true},
      {"end", 0, VK_END, {39}, 39, true},
      {"down at the end selects the same line", 0, VK_DOWN, {39}, 39, true},
      {"shift+home", VK_SHIFT, VK_HOME, range(0, 39), 0, true},
      {"home", 0, VK_HOME, {0}, 0, true},
      {"ctrl+down moves the caret alone", VK_CONTROL, VK_DOWN, {0}, 1, false},
      {"space selects the caret line", 0, VK_SPACE, {1}, 1, true},
      {"page down", 0, VK_NEXT, {page - 1}, page - 1, true},
      {"ctrl+a", VK_CONTROL, 'A', range(0, 39), page - 1, true},
  };
  for (const Step& s : steps) {
    codes(kId);
    if (s.modifier) {
      key_with(s.modifier, s.vk);
    } else {
      key(s.vk);
    }
    EXPECT_EQ(selection(), s.sel) << s.name;
    EXPECT_EQ(SendMessage(list, LB_GETCARETINDEX, 0, 0), s.caret) << s.name;
    EXPECT_EQ(codes(kId), s.notifies ? std::vector<int>{LBN_SELCHANGE} : std::vector<int>{}) << s.name;
    int top = top_index();
    EXPECT_TRUE(s.caret >= top && s.caret < top + page) << s.name << ": caret out of view, top " << top;
  }
}

TEST_F(List, TheSecondPressOfADoubleClickSendsTheDoubleClick) {
  make_list(5);
  click_line(2);
  codes(kId);
  POINT p = on_line(2);
  down(p.x, p.y, true);
  up(p.x, p.y);
  // The second press first selects like any other press and then reports the double click; the
  // order matters to a parent that reads the selection on LBN_DBLCLK. The release adds nothing.
  EXPECT_EQ(codes(kId), (std::vector<int>{LBN_SELCHANGE, LBN_DBLCLK}));
  EXPECT_EQ(selection(), std::vector<int>{2});
}

TEST_F(List, AListEmptiedAndRefilledInsideItsOwnDoubleClickCarriesOn) {
  make_list(30);
  click_line(3, VK_SHIFT);  // lines 0..3 selected, a drag under way at the double click
  click_line(3);
  bool ran = false;
  on_command = [&](const Note& n) {
    // The mouse input played below sends notifications to this same handler, so it acts on the
    // first double click only.
    if (n.id != kId || n.code != LBN_DBLCLK || ran) return;
    ran = true;
    // the file reader: empty the list, show the file, let the user work in it meanwhile
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    EXPECT_NE(GetCapture(), list) << "emptying the list ends its drag";
    for (int i = 0; i < 3; ++i) add("file line " + std::to_string(i));
    POINT q = on_line(1);
    up(q.x, q.y);  // the release of the double click, taken by the reader's loop
    move(q.x, q.y + 30);
    click(q.x, q.y);
    EXPECT_EQ(selection(), std::vector<int>{1});
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < 30; ++i) add("C:\\BACK" + std::to_string(i));
  };
  POINT p = on_line(3);
  // The whole handler runs inside this call. When it returns, the list is back in its own mouse
  // handling with its lines replaced twice.
  down(p.x, p.y, true);
  EXPECT_TRUE(ran);
  // The release belonging to this press was already played inside the handler. This second release
  // and the move must find no drag to continue.
  up(p.x, p.y);
  move(p.x, p.y + 40);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 30);
  EXPECT_TRUE(selection().empty()) << "nothing is selected by the old press";
  EXPECT_NE(GetCapture(), list);
  click_line(5);
  EXPECT_EQ(selection(), std::vector<int>{5});
}

TEST_F(List, AListDestroyedInsideItsOwnNotificationIsLeftAlone) {
  make_list(5);
  on_command = [&](const Note& n) {
    // The double press sends LBN_SELCHANGE before LBN_DBLCLK, so the window is gone halfway
    // through its own handling of the press. It must neither go on to the second notification nor
    // keep the mouse capture.
    if (n.id == kId && n.code == LBN_SELCHANGE) DestroyWindow(list);
  };
  POINT p = on_line(1);
  down(p.x, p.y, true);
  up(p.x, p.y);
  EXPECT_FALSE(IsWindow(list));
  EXPECT_EQ(GetCapture(), 0);
}

TEST_F(List, ScrollBarsScrollWithoutSelecting) {
  make_list(40);
  int full = visible_lines();
  winsys::ClassHooks hooks = winsys::window_hooks(list);
  ASSERT_NE(hooks.hit_test, nullptr);
  // The hit test takes points in the list's own coordinates, while the clicks below use the
  // parent's and so add kX and kY.
  EXPECT_EQ(hooks.hit_test(list, POINT{kW - 9, 30}), HTVSCROLL);
  EXPECT_EQ(hooks.hit_test(list, POINT{40, kH - 9}), HTHSCROLL);
  EXPECT_EQ(hooks.hit_test(list, POINT{40, 30}), HTCLIENT);

  const int bar_x = kX + kW - 9;
  // Counting up from the lower edge: 1 for the border, 16 for the horizontal bar and 8 to the
  // middle of the arrow, which gives 10 + 220 - 25 = 205.
  const int down_arrow_y = kY + kH - 1 - 16 - 8, up_arrow_y = kY + 8;
  struct Step {
    const char* name;
    std::function<void()> play;
    int top;
  };
  // Each expected top line follows from the step before. An arrow moves one line and a click in
  // the track moves `full` lines. The lowest top line is 40 - full, where the last line is just in
  // view. A wheel delta of 240 is two notches of 120, so it goes back 6 lines. The horizontal
  // bar's steps must leave the top line alone.
  const std::vector<Step> steps = {
      {"down arrow", [&] { click(bar_x, down_arrow_y); }, 1},
      {"again", [&] { click(bar_x, down_arrow_y); }, 2},
      {"up arrow", [&] { click(bar_x, up_arrow_y); }, 1},
      {"page below the thumb", [&] { click(bar_x, down_arrow_y - 20); }, 1 + full},
      {"page above the thumb", [&] { click(bar_x, kY + 1 + 16 + 2); }, 1},
      {"thumb dragged to the bottom",
       [&] {
         // From the top the thumb starts where the up arrow ends, at y = 10 + 1 + 16 = 27, so a
         // press at 30 takes hold of the thumb and not the track.
         SendMessage(list, LB_SETTOPINDEX, 0, 0);
         down(bar_x, kY + 1 + 16 + 3);  // the thumb right below the up arrow
         move(bar_x, kY + kH + 200);
         up(bar_x, kY + kH + 200);
       },
       40 - full},
      {"the wheel towards the user is at the end", [&] { wheel(kX + 40, kY + 30, -120); }, 40 - full},
      {"the wheel away from the user, 3 lines a notch", [&] { wheel(kX + 40, kY + 30, 240); }, 40 - full - 6},
      {"right arrow of the horizontal bar", [&] { click(kX + kW - 1 - 16 - 8, kY + kH - 9); }, 40 - full - 6},
      {"left page of the horizontal bar", [&] { click(kX + 30, kY + kH - 9); }, 40 - full - 6},
  };
  for (const Step& s : steps) {
    s.play();
    EXPECT_EQ(top_index(), s.top) << s.name;
    EXPECT_TRUE(selection().empty()) << s.name;
    std::vector<int> got = codes(kId);
    EXPECT_EQ(std::count(got.begin(), got.end(), LBN_SELCHANGE), 0) << s.name;
    EXPECT_NE(GetCapture(), list) << s.name;
  }
}

// Where the list draws its lines' text: the x of each text drawn, in the list's coordinates.
class TextPositions : public winsys::Canvas {
 public:
  std::vector<int> xs;
  void push(const RECT&) override {}
  void pop() override {}
  void fill_rect(const RECT&, winsys::Color) override {}
  void frame_rect(const RECT&, winsys::Color) override {}
  void line(int, int, int, int, winsys::Color) override {}
  void dotted_rect(const RECT&, winsys::Color) override {}
  void pixel(int, int, winsys::Color) override {}
  void text(int x, int, std::string_view, winsys::Color, winsys::Font) override { xs.push_back(x); }
  void icon(int, int, const winsys::IconImage&) override {}
};

TEST_F(List, EmptyingTheListPutsBothScrollPositionsBackToTheStart) {
  const int right_arrow_x = kX + kW - 1 - 16 - 8, hbar_y = kY + kH - 9;
  struct Way {
    const char* name;
    std::function<void()> scroll;
  };
  // The horizontal position can be changed by arrow, track, key or thumb, and each way gets a new
  // list, so a position left by one cannot hide in the next.
  const std::vector<Way> ways = {
      {"right arrow", [&] { click(right_arrow_x, hbar_y); }},
      {"track right of the thumb", [&] { click(right_arrow_x - 30, hbar_y); }},
      {"Right key", [&] { SetFocus(list); key(VK_RIGHT); key(VK_RIGHT); }},
      {"thumb dragged right", [&] { down(kX + 1 + 16 + 3, hbar_y); move(kX + kW, hbar_y); up(kX + kW, hbar_y); }},
  };
  auto drawn_at = [&] {
    TextPositions canvas;
    winsys::window_hooks(list).paint(list, canvas);
    return canvas.xs;
  };
  for (const Way& w : ways) {
    make_list(40);
    // The positions are taken before any scrolling, as the picture the refilled list has to match.
    const std::vector<int> fresh = drawn_at();
    ASSERT_FALSE(fresh.empty()) << w.name;
    SendMessage(list, LB_SETTOPINDEX, 20, 0);
    w.scroll();
    // This makes sure the text really moved. Otherwise the comparison after the refill would pass
    // without testing anything.
    ASSERT_LT(drawn_at().front(), fresh.front()) << w.name << ": the text moved left";
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    // The same texts as make_list adds, so an equal result means equal scroll positions.
    for (int i = 0; i < 40; ++i) add("C:\\LINE" + std::to_string(i) + ".TXT");
    EXPECT_EQ(top_index(), 0) << w.name;
    EXPECT_EQ(drawn_at(), fresh) << w.name << ": the refilled list is drawn as a new one";
    DestroyWindow(list);
  }
}

TEST_F(List, TheThumbFollowsThePointerBothWays) {
  make_list(40);
  int full = visible_lines();
  const int bar_x = kX + kW - 9;
  // the thumb sits right below the up arrow at the top
  down(bar_x, kY + 1 + 16 + 3);
  // The button stays down through both moves, so a single drag has to follow the pointer to the
  // end and back again.
  move(bar_x, kY + kH + 100);
  EXPECT_EQ(top_index(), 40 - full);
  move(bar_x, kY + 1 + 16 + 3);
  EXPECT_EQ(top_index(), 0) << "back where the drag began";
  up(bar_x, kY + 1 + 16 + 3);
  EXPECT_TRUE(selection().empty());
}

}  // namespace
}  // namespace ctltest

namespace ctltest {
namespace {

TEST_F(List, ATypedCharacterSelectsTheNextLineBeginningWithIt) {
  make_list(0);
  for (const char* s : {"C:\\A.TXT", "D:\\B.TXT", "c:\\lower.txt", "E:\\C.TXT"}) add(s);
  SetFocus(list);
  // Forgets what taking the focus sent, so the list compared at the end holds only what the typing
  // caused.
  codes(kId);
  type("c");
  EXPECT_EQ(selection(), std::vector<int>{0});
  type("C");
  EXPECT_EQ(selection(), std::vector<int>{2}) << "letters in either case";
  type("c");
  EXPECT_EQ(selection(), std::vector<int>{0}) << "round to the start";
  type("x");
  EXPECT_EQ(selection(), std::vector<int>{0}) << "no line begins with x";
  // Four characters were typed, but the x found no line and changed nothing, so there are three
  // notifications.
  EXPECT_EQ(codes(kId), (std::vector<int>{LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE}));
}

}  // namespace
}  // namespace ctltest
