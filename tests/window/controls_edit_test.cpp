// EDIT: UTF-8 editing by whole characters, WM_GETTEXT limits, the clipboard keys, notifications.
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "controls_fixture.h"

namespace ctltest {
namespace {

constexpr int kId = 1;

class EditBox : public Controls {
 protected:
  void SetUp() override {
    Controls::SetUp();
    edit = make("EDIT", WS_BORDER | ES_LEFT | ES_AUTOHSCROLL | ES_NOHIDESEL, 10, 10, 200, 30, kId);
    SetFocus(edit);
    codes(kId);
  }
  std::pair<int, int> sel() {
    LRESULT r = SendMessage(edit, EM_GETSEL, 0, 0);
    return {LOWORD(r), HIWORD(r)};
  }
  HWND edit = 0;
};

TEST_F(EditBox, BackspaceAndDeleteRemoveWholeCharacters) {
  // a, e-acute (2 bytes), euro (3), a face (4), then two bytes that are no UTF-8 (one each)
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF\xFE";
  struct Case {
    const char* name;
    int vk;  // VK_BACK from the end, or VK_DELETE from the start
    std::vector<size_t> lengths;  // after each key
  };
  const Case cases[] = {
      {"Backspace from the end", VK_BACK, {12, 11, 10, 6, 3, 1, 0, 0}},
      {"Delete from the start", VK_DELETE, {12, 11, 9, 6, 2, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SetWindowText(edit, text.c_str());
    key(c.vk == VK_BACK ? VK_END : VK_HOME);
    std::vector<size_t> got{static_cast<size_t>(GetWindowTextLength(edit))};
    while (got.size() < c.lengths.size()) {
      key(c.vk);
      got.push_back(static_cast<size_t>(GetWindowTextLength(edit)));
    }
    EXPECT_EQ(got, c.lengths) << c.name;
    EXPECT_EQ(codes(kId).size(), c.lengths.size() - 2) << c.name << ": one EN_CHANGE a removed character";
  }
}

TEST_F(EditBox, TypedCharactersGoInAtTheCaretAndControlCharactersDoNot) {
  type("ab");
  key(VK_LEFT);
  type("\xC3\xA9");  // é between a and b
  key(VK_TAB);
  key(VK_RETURN);
  key(VK_ESCAPE);
  EXPECT_EQ(text_of(edit), "a\xC3\xA9" "b");
  char buf[16];
  EXPECT_EQ(GetWindowText(edit, buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf), "a\xC3\xA9" "b");
  EXPECT_EQ(sel(), (std::pair<int, int>{3, 3})) << "the caret stands after the character typed";
  // every typed character was one user edit
  EXPECT_EQ(codes(kId), (std::vector<int>{EN_CHANGE, EN_CHANGE, EN_CHANGE}));
  key_with(VK_CONTROL, 'Z');
  EXPECT_EQ(text_of(edit), "ab") << "Ctrl+Z takes the last edit back";
  key_with(VK_CONTROL, 'Z');
  EXPECT_EQ(text_of(edit), "a\xC3\xA9" "b") << "and a second Ctrl+Z redoes it";
  EXPECT_EQ(codes(kId), (std::vector<int>{EN_CHANGE, EN_CHANGE}));
}

TEST_F(EditBox, GetTextCopiesAtMostSizeMinusOneBytesAndNeverSplitsACharacter) {
  SetWindowText(edit, "ab\xE2\x82\xAC" "c\xFF");  // a b euro c, and a byte that is no UTF-8
  struct Case {
    int size;
    std::string want;
  };
  const Case cases[] = {
      {1, ""}, {2, "a"}, {3, "ab"}, {4, "ab"}, {5, "ab"}, {6, "ab\xE2\x82\xAC"},
      {7, "ab\xE2\x82\xAC" "c"}, {8, "ab\xE2\x82\xAC" "c\xFF"}, {100, "ab\xE2\x82\xAC" "c\xFF"},
  };
  for (const Case& c : cases) {
    char buf[128];
    std::memset(buf, 'X', sizeof buf);
    LRESULT n = SendMessage(edit, WM_GETTEXT, static_cast<WPARAM>(c.size), reinterpret_cast<LPARAM>(buf));
    EXPECT_EQ(n, static_cast<LRESULT>(c.want.size())) << "size " << c.size;
    EXPECT_EQ(std::string(buf), c.want) << "size " << c.size;
  }
  char untouched = 'X';
  EXPECT_EQ(SendMessage(edit, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(&untouched)), 0);
  EXPECT_EQ(untouched, 'X');
  EXPECT_EQ(SendMessage(edit, WM_GETTEXTLENGTH, 0, 0), 7);
}

TEST_F(EditBox, TheProgramsMessagesNeverNotify) {
  SetWindowText(edit, "hello");
  SendMessage(edit, EM_SETSEL, 0, MAKELONG(1, 3));
  SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("EL"));
  EXPECT_EQ(text_of(edit), "hELlo");
  SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x"));
  EXPECT_TRUE(codes(kId).empty());
  winsys::WindowInfo info;
  ASSERT_TRUE(winsys::window_info(edit, &info));
  EXPECT_EQ(info.text, "x") << "the window's own text follows the box";
}

TEST_F(EditBox, CaretMovesAndShiftSelections) {
  SetWindowText(edit, "one two  three");
  struct Step {
    int modifier;  // 0, VK_SHIFT, VK_CONTROL
    int vk;
    std::pair<int, int> sel;
  };
  const Step steps[] = {
      {0, VK_END, {14, 14}},        {VK_CONTROL, VK_LEFT, {9, 9}},  {VK_CONTROL, VK_LEFT, {4, 4}},
      {VK_CONTROL, VK_RIGHT, {9, 9}}, {VK_SHIFT, VK_RIGHT, {9, 10}}, {VK_SHIFT, VK_HOME, {0, 9}},
      {0, VK_RIGHT, {9, 9}},        {VK_SHIFT, VK_LEFT, {8, 9}},    {0, VK_LEFT, {8, 8}},
      {VK_CONTROL, 'A', {0, 14}},   {0, VK_HOME, {0, 0}},           {VK_SHIFT, VK_END, {0, 14}},
  };
  int n = 0;
  for (const Step& s : steps) {
    if (s.modifier) {
      key_with(s.modifier, s.vk);
    } else {
      key(s.vk);
    }
    EXPECT_EQ(sel(), s.sel) << "step " << n;
    ++n;
  }
  EXPECT_TRUE(codes(kId).empty()) << "moving the caret is no change";
}

TEST_F(EditBox, CutCopyAndPasteGoThroughTheClipboard) {
  type("hello world");
  key_with(VK_CONTROL, VK_HOME);
  for (int i = 0; i < 5; ++i) key_with(VK_SHIFT, VK_RIGHT);
  key_with(VK_CONTROL, 'X');
  EXPECT_EQ(text_of(edit), " world");
  EXPECT_EQ(host.clipboard, "hello");
  key(VK_END);
  key_with(VK_CONTROL, 'V');
  EXPECT_EQ(text_of(edit), " worldhello");
  key_with(VK_SHIFT, VK_INSERT);
  EXPECT_EQ(text_of(edit), " worldhellohello");
  key_with(VK_CONTROL, 'A');
  key_with(VK_CONTROL, VK_INSERT);
  EXPECT_EQ(host.clipboard, " worldhellohello");
  key(VK_HOME);
  key_with(VK_SHIFT, VK_END);
  key_with(VK_SHIFT, VK_DELETE);
  EXPECT_EQ(text_of(edit), "");

  // another program's text, pasted up to its first line end
  host.set_host_clipboard("line one\r\nline two");
  key_with(VK_CONTROL, 'V');
  EXPECT_EQ(text_of(edit), "line one");
}

TEST_F(EditBox, ACutThatCannotReachTheClipboardKeepsTheText) {
  type("keep");
  key_with(VK_CONTROL, 'A');
  winsys::set_clipboard_busy(true);
  key_with(VK_CONTROL, 'X');
  EXPECT_EQ(text_of(edit), "keep");
  winsys::set_clipboard_busy(false);
  winsys::set_clipboard_broken(true);
  key_with(VK_CONTROL, 'X');
  EXPECT_EQ(text_of(edit), "keep");
}

TEST_F(EditBox, FocusNotificationsWhoeverMovesTheFocus) {
  HWND other = make("BUTTON", BS_PUSHBUTTON, 10, 100, 80, 30, 2, "B");
  SetFocus(other);
  SetFocus(edit);
  click(50, 20);  // already focused: nothing more
  EXPECT_EQ(codes(kId), (std::vector<int>{EN_KILLFOCUS, EN_SETFOCUS}));
  EXPECT_EQ(SendMessage(edit, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
}

TEST_F(EditBox, TheViewScrollsToKeepTheCaretVisible) {
  std::string many(60, 'x');
  type(many);
  // the text is wider than the box: its start is scrolled out, so a click at the left edge
  // lands well inside the text
  click(13, 20);
  EXPECT_GT(sel().first, 20);
  key(VK_HOME);
  click(13, 20);
  EXPECT_EQ(sel().first, 0);
  // a click and a drag select with the mouse
  down(13, 20);
  move(13 + 10 * winsys::text_measure().width("x"), 20);
  up(13 + 10 * winsys::text_measure().width("x"), 20);
  EXPECT_EQ(sel(), (std::pair<int, int>{0, 10}));
}

}  // namespace
}  // namespace ctltest

namespace ctltest {
namespace {

TEST_F(EditBox, ADoubleClickSelectsTheWordUnderThePointer) {
  SetWindowText(edit, "one two three");
  const winsys::TextMeasure& tm = winsys::text_measure();
  // the box is at x 10 with a border of 1 and a margin of 2 before the text
  int x = 10 + 1 + 2 + tm.width("one t");
  click(x, 20);
  EXPECT_EQ(sel(), (std::pair<int, int>{5, 5}));
  down(x, 20, true);
  up(x, 20);
  EXPECT_EQ(sel(), (std::pair<int, int>{4, 7}));
  type("2");
  EXPECT_EQ(text_of(edit), "one 2 three");
}

}  // namespace
}  // namespace ctltest

namespace ctltest {
namespace {

// The fixed measure's widths (7 pixels a character), counting the bytes it is asked to measure.
class CountingMeasure : public winsys::TextMeasure {
 public:
  mutable size_t bytes = 0;
  int width(std::string_view utf8, winsys::Font) const override {
    bytes += utf8.size();
    int n = 0;
    for (unsigned char c : utf8) {
      if ((c & 0xC0) != 0x80) ++n;
    }
    return 7 * n;
  }
  int line_height(winsys::Font) const override { return 16; }
};

// The box has no length limit, so what a key costs must not grow with the text: the bytes
// measured for the same keys on a text 40 times longer stay within twice those on the short one.
TEST_F(EditBox, AKeyMeasuresNoMoreForALongTextThanForAShortOne) {
  CountingMeasure measure;
  winsys::set_text_measure(&measure);
  struct Case {
    const char* name;
    int start;  // VK_HOME or VK_END before the keys
    std::function<void()> play;
  };
  const std::vector<Case> cases = {
      {"typing at the end", VK_END, [&] { type("k"); }},
      {"typing at the start", VK_HOME, [&] { type("k"); }},
      {"Left from the end", VK_END, [&] { key(VK_LEFT); }},
      {"Right from the start", VK_HOME, [&] { key(VK_RIGHT); }},
      {"Shift+Left from the end", VK_END, [&] { key_with(VK_SHIFT, VK_LEFT); }},
      {"Backspace at the end", VK_END, [&] { key(VK_BACK); }},
      {"Delete at the start", VK_HOME, [&] { key(VK_DELETE); }},
      {"a click in the box", VK_END, [&] { click(100, 20); }},
  };
  for (const Case& c : cases) {
    size_t spent[2] = {0, 0};
    const size_t lengths[2] = {1000, 40000};
    for (int k = 0; k < 2; ++k) {
      std::string text;
      for (size_t i = 0; i < lengths[k]; ++i) text += static_cast<char>('a' + i % 26);
      SetWindowText(edit, text.c_str());
      key(c.start);
      measure.bytes = 0;
      for (int i = 0; i < 200; ++i) c.play();
      spent[k] = measure.bytes;
    }
    EXPECT_GT(spent[0], 0u) << c.name;
    EXPECT_LE(spent[1], 2 * spent[0]) << c.name << ": " << spent[0] << " bytes measured on the short text, "
                                      << spent[1] << " on the long one";
  }
  winsys::set_text_measure(nullptr);
}

// What the box draws of a long text: pieces that together are the text, each where the
// measure puts it, and only those in view.
class Drawn : public winsys::Canvas {
 public:
  struct Text {
    int x;
    std::string text;
  };
  std::vector<Text> texts;
  void push(const RECT&) override {}
  void pop() override {}
  void fill_rect(const RECT&, winsys::Color) override {}
  void frame_rect(const RECT&, winsys::Color) override {}
  void line(int, int, int, int, winsys::Color) override {}
  void dotted_rect(const RECT&, winsys::Color) override {}
  void pixel(int, int, winsys::Color) override {}
  void text(int x, int, std::string_view utf8, winsys::Color, winsys::Font) override {
    texts.push_back({x, std::string(utf8)});
  }
  void icon(int, int, const winsys::IconImage&) override {}
};

TEST_F(EditBox, ALongTextIsDrawnOnlyWhereItShows) {
  struct Case {
    size_t length;
    int lefts;  // Left presses from the end
  };
  const Case cases[] = {{20, 0}, {5000, 0}, {5000, 2500}, {5000, 5000}, {70000, 30000}};
  for (const Case& c : cases) {
    std::mt19937 rng(static_cast<unsigned>(c.length + c.lefts));
    std::string text;
    for (size_t i = 0; i < c.length; ++i) {
      unsigned r = rng() % 30;
      text += r >= 26 ? "\xC3\xA9" : std::string(1, static_cast<char>('a' + r));
    }
    SetWindowText(edit, text.c_str());
    key(VK_END);
    for (int i = 0; i < c.lefts; ++i) key(VK_LEFT);
    Drawn canvas;
    winsys::window_hooks(edit).paint(edit, canvas);
    ASSERT_FALSE(canvas.texts.empty()) << c.length;
    size_t bytes = 0;
    for (const Drawn::Text& t : canvas.texts) bytes += t.text.size();
    EXPECT_LE(bytes, std::min<size_t>(text.size(), 2048)) << c.length << ": only what shows is drawn";
    // consecutive pieces of the text, each at the width of what comes before it
    const size_t at = text.find(canvas.texts[0].text);
    ASSERT_NE(at, std::string::npos) << c.length;
    std::string joined;
    for (const Drawn::Text& t : canvas.texts) joined += t.text;
    EXPECT_EQ(text.substr(at, joined.size()), joined) << c.length;
    for (size_t i = 1; i < canvas.texts.size(); ++i) {
      EXPECT_EQ(canvas.texts[i].x - canvas.texts[i - 1].x, winsys::text_measure().width(canvas.texts[i - 1].text)) << c.length;
    }
    // the caret's character is among the pieces drawn
    const size_t caret = LOWORD(SendMessage(edit, EM_GETSEL, 0, 0));
    if (caret < 0xFFFF) {
      EXPECT_GE(caret, at) << c.length;
      EXPECT_LE(caret, at + joined.size()) << c.length;
    }
  }
}

}  // namespace
}  // namespace ctltest
