// Mnemonic text, STATIC, and the controls' pictures: what is highlighted, framed and scrolled.
#include <SDL.h>

#include <string>
#include <vector>

#include "controls_fixture.h"
#include "platform/backend/paint/surface.h"

namespace ctltest {
namespace {

// Records what is drawn, in the coordinates given.
class RecordingCanvas : public winsys::Canvas {
 public:
  struct Text {
    int x, y;
    std::string text;
  };
  struct Line {
    int x0, y0, x1, y1;
  };
  // Kept in call order, so a test can check how many pieces were drawn as well as where each one
  // went.
  std::vector<Text> texts;
  std::vector<Line> lines;
  // Clips are ignored, as are fills, frames and pixels, so recorded coordinates are exactly those
  // the drawing code passed in and nothing is cut off.
  void push(const RECT&) override {}
  void pop() override {}
  void fill_rect(const RECT&, winsys::Color) override {}
  void frame_rect(const RECT&, winsys::Color) override {}
  void line(int x0, int y0, int x1, int y1, winsys::Color) override { lines.push_back({x0, y0, x1, y1}); }
  void dotted_rect(const RECT&, winsys::Color) override {}
  void pixel(int, int, winsys::Color) override {}
  void text(int x, int y, std::string_view utf8, winsys::Color, winsys::Font) override {
    // The view is copied because its characters need not outlive the call.
    texts.push_back({x, y, std::string(utf8)});
  }
  void icon(int, int, const winsys::IconImage&) override {}
};

TEST(Mnemonic, TheLetterAfterAnAmpersandIsUnderlinedAndADoubleOneIsLiteral) {
  struct Case {
    std::string text, shown;
    // One entry per expected underline, so an empty list demands that no line is drawn.
    std::vector<std::string> underlined_prefixes;  // the shown text before each underlined letter
  };
  const Case cases[] = {
      {"Search &For ...", "Search For ...", {"Search "}},
      {"&&Items && more", "&Items & more", {}},
      {"Cli&P", "CliP", {"Cli"}},
      {"trailing &", "trailing ", {}},
      {"&\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", {""}},
  };
  // Expected positions come from the same text measure instead of fixed pixel counts, so the cases
  // hold for any font metrics. For "Cli&P" the underline must start at 10 plus the width of "Cli".
  const winsys::TextMeasure& tm = winsys::text_measure();
  for (const Case& c : cases) {
    RecordingCanvas canvas;
    winsys::draw_mnemonic_text(canvas, 10, 5, c.text, winsys::colors::kText);
    // Fatal, because texts[0] is read next. It also requires the shown text to arrive in one
    // piece, not split around the underlined letter.
    ASSERT_EQ(canvas.texts.size(), 1u) << c.text;
    EXPECT_EQ(canvas.texts[0].text, c.shown) << c.text;
    EXPECT_EQ(canvas.texts[0].x, 10) << c.text;
    // The sizes must match before the loop, which uses one index for both vectors.
    ASSERT_EQ(canvas.lines.size(), c.underlined_prefixes.size()) << c.text;
    for (size_t i = 0; i < canvas.lines.size(); ++i) {
      EXPECT_EQ(canvas.lines[i].x0, 10 + tm.width(c.underlined_prefixes[i])) << c.text;
      EXPECT_EQ(canvas.lines[i].y0, canvas.lines[i].y1) << c.text << ": a horizontal line";
      EXPECT_GT(canvas.lines[i].y0, 5) << c.text << ": below the top of the text";
      EXPECT_GT(canvas.lines[i].x1, canvas.lines[i].x0) << c.text;
    }
    // The reported width must leave out the marker ampersands, otherwise callers placing text by
    // it would be off.
    EXPECT_EQ(winsys::mnemonic_text_width(c.text), tm.width(c.shown)) << c.text;
  }
}

class Pictures : public Controls {
 protected:
  // The colour at a point of the parent's client area.
  winsys::Color at(int x, int y) {
    std::string error;
    // Each call renders the whole top-level window again, so the colour reflects the controls'
    // state at that moment. The surface belongs to the caller and must be freed.
    SDL_Surface* s = paint::render_top_level(parent, &error);
    EXPECT_NE(s, nullptr) << error;
    if (!s) return winsys::Color{1, 2, 3};
    // The pitch is in bytes and pixels are read as 32-bit values, hence the division by 4. The
    // point isn't range checked, so it must lie inside the window.
    Uint32 v = static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
    Uint8 r, g, b;
    // Goes through the surface's format, so no channel order is assumed. The format belongs to the
    // surface, which is why the free comes afterwards.
    SDL_GetRGB(v, s->format, &r, &g, &b);
    SDL_FreeSurface(s);
    return winsys::Color{r, g, b};
  }
  // How many pixels of a row range differ between two renders.
  std::vector<Uint32> row(int y, int x0, int x1) {
    // Returns the raw pixels from x0 up to but not including x1; the tests compare two such
    // results. A failed render gives an empty vector.
    std::string error;
    SDL_Surface* s = paint::render_top_level(parent, &error);
    std::vector<Uint32> out;
    if (!s) return out;
    for (int x = x0; x < x1; ++x) out.push_back(static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x]);
    SDL_FreeSurface(s);
    return out;
  }
};

bool same(winsys::Color a, winsys::Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST_F(Pictures, SelectedLinesAreHighlightedAndOnlyTheSelectedOnes) {
  HWND list = make("LISTBOX", WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_EXTENDEDSEL | LBS_NOTIFY, 10, 10, 300, 200, 8);
  // An extent of 2000 is far wider than the 300 pixel control, which leaves room to scroll
  // sideways.
  SendMessage(list, LB_SETHORIZONTALEXTENT, 2000, 0);
  for (int i = 0; i < 40; ++i) {
    std::string s = "C:\\SOME\\PATH\\FILE" + std::to_string(i) + ".TXT";
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  }
  SendMessage(list, LB_SETSEL, TRUE, 1);
  RECT r1{}, r2{};
  SendMessage(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1));
  SendMessage(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r2));
  // Item rectangles are relative to the list, which sits at (10, 10) in the parent, so 10 is added
  // to reach the coordinates at() expects.
  int x = 10 + r1.right - 3;  // right of the text, inside the line
  EXPECT_TRUE(same(at(x, 10 + r1.top + 1), winsys::colors::kHighlight));
  EXPECT_TRUE(same(at(x, 10 + r2.top + 1), winsys::colors::kWindow));
  EXPECT_TRUE(same(at(10, 100), winsys::colors::kDarkShadow)) << "the border";

  // the horizontal scroll bar moves the text, not the highlight
  std::vector<Uint32> before = row(10 + r2.top + (r2.bottom - r2.top) / 2, 12, 200);
  // Works out as (285, 201): in from the right edge by a 1 pixel border, the 16 pixel vertical bar
  // and half an arrow, and up from the bottom by the border and half a bar.
  click(10 + 300 - 1 - 16 - 8, 10 + 200 - 9);  // right arrow
  std::vector<Uint32> after = row(10 + r2.top + (r2.bottom - r2.top) / 2, 12, 200);
  EXPECT_NE(before, after) << "the line's text moved";
  EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 1);
  // Keys go to the focused window, so the list needs the focus before Left is pressed.
  SetFocus(list);
  key(VK_LEFT);  // Left scrolls back by the same step
  EXPECT_EQ(row(10 + r2.top + (r2.bottom - r2.top) / 2, 12, 200), before);
  EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 1);
}

TEST_F(Pictures, TheDroppedListIsDrawnOverTheWindowsBelow) {
  HWND combo = make("COMBOBOX", CBS_DROPDOWNLIST, 200, 20, 150, 130, 7);
  HWND list = make("LISTBOX", WS_BORDER | LBS_EXTENDEDSEL, 10, 60, 380, 200, 8);
  for (const char* s : {"one", "two", "three"}) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  for (int i = 0; i < 10; ++i) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("line"));
  // Index -1 addresses every line, so the area behind the dropped list is highlighted and a change
  // of colour there is unambiguous.
  SendMessage(list, LB_SETSEL, TRUE, -1);  // every line highlighted
  SendMessage(combo, CB_SETCURSEL, 0, 0);
  // Item -1 asks for the height of the closed field, item 0 for that of a line in the dropped
  // list.
  int field = static_cast<int>(SendMessage(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  int item = static_cast<int>(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
  // The middle of the third dropped line. With a field of 24 and items of 16 it would be 20 + 24 +
  // 1 + 32 + 8 = 85, below the list box's top at 60, so both windows claim that point.
  int y_item2 = 20 + field + 1 + 2 * item + item / 2;
  EXPECT_TRUE(same(at(340 - 30, y_item2), winsys::colors::kHighlight)) << "closed: the list shows there";
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(same(at(340 - 30, y_item2), winsys::colors::kWindow)) << "dropped: its third line covers the list";
  // The middle of the first dropped line, which CB_SETCURSEL selected. With the same example
  // heights it is 53, above the list box, so the highlight has to come from the combo box.
  EXPECT_TRUE(same(at(340 - 30, 20 + field + 1 + item / 2), winsys::colors::kHighlight))
      << "the selected line is highlighted";
}

TEST_F(Pictures, EveryControlDrawsInEveryStateWithoutFaults) {
  // a smoke test for the painting code under the sanitizers: all kinds, states and sizes
  HWND def = make("BUTTON", BS_DEFPUSHBUTTON, 5, 5, 90, 30, 2, "&Search");
  make("BUTTON", BS_PUSHBUTTON, 5, 40, 90, 30, 3, "&Cancel");
  HWND check = make("BUTTON", BS_CHECKBOX, 100, 5, 150, 20, 4, "Search &All Fixed Drives");
  HWND radio = make("BUTTON", BS_RADIOBUTTON, 100, 30, 100, 20, 5, "File&Names");
  HWND edit = make("EDIT", WS_BORDER | ES_AUTOHSCROLL | ES_NOHIDESEL, 5, 80, 200, 30, 1, "caf\xE9 \xE2\x82\xAC text");
  HWND label = make("STATIC", SS_LEFT, 5, 115, 100, 15, 101, "&Items Found ...");
  // At 3 by 3 pixels the border and two scroll bars leave no room for content, which exercises
  // empty or negative inner sizes.
  HWND tiny = make("LISTBOX", WS_BORDER | WS_VSCROLL | WS_HSCROLL, 300, 5, 3, 3, 9);
  make("STATIC", SS_LEFT | SS_NOPREFIX, 5, 135, 100, 15, 102, "50 & 50");
  SendMessage(check, BM_SETCHECK, 1, 0);
  SendMessage(radio, BM_SETCHECK, 1, 0);
  // The start is in the low word and the end in the high word. Counted in bytes, 2 to 7 ends
  // inside the three-byte sequence, so painting meets a selection edge within a character.
  SendMessage(edit, EM_SETSEL, 0, MAKELONG(2, 7));
  SendMessage(tiny, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
  SetFocus(def);
  EXPECT_FALSE(same(at(50, 20), winsys::colors::kWindow));
  SetFocus(check);
  EnableWindow(radio, FALSE);
  EnableWindow(label, FALSE);
  // Space stays down across the next render so that the pressed state is painted; releasing first
  // would miss it.
  hold(VK_SPACE);
  EXPECT_FALSE(same(at(6, 15), winsys::colors::kWindow)) << "the pressed check box";
  release(VK_SPACE);
  SetFocus(edit);
  EXPECT_TRUE(same(at(5, 90), winsys::colors::kDarkShadow)) << "the edit box's border";
  MoveWindow(edit, 5, 80, 0, 0, TRUE);
  MoveWindow(def, 5, 5, 1, 1, TRUE);
  // The colour is irrelevant here. The call forces a render with the zero-sized edit box and the 1
  // by 1 button, and at() still fails the test if no surface comes back.
  at(0, 0);
}

}  // namespace
}  // namespace ctltest
