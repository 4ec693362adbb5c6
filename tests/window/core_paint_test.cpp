// The pictures of the core's own windows: message boxes (face, icon, text) and the system menu.
#include "core_fixture.h"
#include "platform/backend/paint/surface.h"

namespace coretest {
namespace {

class CorePaint : public Core {
 protected:
  // The cache goes first, so none of its surfaces outlives the test's own teardown.
  void TearDown() override {
    paint::clear_line_cache();  // its rendered lines are SDL surfaces
    Core::TearDown();
  }
};

// Expects 4 bytes a pixel and does not check x or y, so callers must clip. The pitch is in bytes
// and may include padding, so a row is pitch / 4 pixels long: with a pitch of 2560, (3, 2) is at
// index 1283.
winsys::Color pixel_at(SDL_Surface* s, int x, int y) {
  Uint32 p = static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
  Uint8 r, g, b;
  SDL_GetRGB(p, s->format, &r, &g, &b);
  return winsys::Color{r, g, b};
}

bool same(winsys::Color a, winsys::Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Right and bottom are exclusive, and the rectangle is clipped to the surface, so one that lies
// outside gives 0. Only exact matches count; blended edge pixels do not.
int count_colour(SDL_Surface* s, const RECT& r, winsys::Color c) {
  int n = 0;
  for (int y = std::max(0, r.top); y < std::min(s->h, r.bottom); ++y) {
    for (int x = std::max(0, r.left); x < std::min(s->w, r.right); ++x) n += same(pixel_at(s, x, y), c);
  }
  return n;
}

// Pixels of text: dark, whatever the font's smoothing.
int count_dark(SDL_Surface* s, const RECT& r) {
  int n = 0;
  for (int y = std::max(0, r.top); y < std::min(s->h, r.bottom); ++y) {
    for (int x = std::max(0, r.left); x < std::min(s->w, r.right); ++x) {
      winsys::Color c = pixel_at(s, x, y);
      // The sum runs to 765: grey 99 (297) counts and grey 100 does not. Pure red (255) counts
      // too, so a rectangle for text must leave out the icon.
      n += c.r + c.g + c.b < 300;
    }
  }
  return n;
}

TEST_F(CorePaint, MessageBoxShowsFaceIconAndText) {
  HWND w = top("W", 640, 480);
  pump();
  struct Case {
    const char* name;
    UINT style;
    winsys::Color icon_colour;  // the picture's main colour
  };
  const Case cases[] = {
      {"exclamation", MB_OK | MB_ICONEXCLAMATION, winsys::Color{255, 255, 0}},
      {"hand", MB_OK | MB_ICONHAND, winsys::Color{255, 0, 0}},
      {"question", MB_YESNO | MB_ICONQUESTION, winsys::Color{255, 255, 255}},
  };
  for (const Case& c : cases) {
    // The -1 stays if the handler does not run or stops at its ASSERT, and the checks after the
    // box then fail.
    int icon_pixels = -1, text_pixels = -1, face_pixels = -1, buttons = 0;
    host.on_message_box = [&](const headless::MessageBoxRecord& r) {
      std::string error;
      SDL_Surface* s = paint::render_top_level(r.box, &error);
      ASSERT_NE(s, nullptr) << c.name << ": " << error;
      // The icon's square is 32 by 32, or 1024 pixels, of which more than 100 must have the main
      // colour. The text is looked for from x = 56, clear of the icon's right edge at 44.
      icon_pixels = count_colour(s, RECT{12, 12, 44, 44}, c.icon_colour);
      text_pixels = count_dark(s, RECT{56, 12, s->w - 12, 44});
      if (getenv("CORE_PAINT_DUMP")) winsys::write_png(r.box, std::string("/tmp/box_") + c.name + ".png", nullptr);
      face_pixels = count_colour(s, RECT{0, 0, s->w, 12}, winsys::colors::kFace);
      EXPECT_EQ(face_pixels, s->w * 12) << c.name << ": the margin is the face colour";
      // The rendered surface belongs to the caller and is freed in each pass.
      SDL_FreeSurface(s);
      buttons = static_cast<int>(winsys::child_windows(r.box).size());
    };
    MessageBox(w, "Sorry,  not enough Memory", "", c.style);
    EXPECT_GT(icon_pixels, 100) << c.name;
    EXPECT_GT(text_pixels, 20) << c.name << ": the text is drawn beside the icon";
    // The low four bits hold the set of buttons; the icon flags lie above them and must be masked
    // off.
    EXPECT_EQ(buttons, (c.style & 0x0F) == MB_YESNO ? 2 : 1) << c.name;
  }
}

TEST_F(CorePaint, MessageBoxButtonsAreCentred) {
  HWND w = top("W", 640, 480);
  pump();
  host.on_message_box = [&](const headless::MessageBoxRecord& r) {
    RECT client;
    GetClientRect(r.box, &client);
    std::vector<HWND> buttons = winsys::child_windows(r.box);
    ASSERT_EQ(buttons.size(), 2u);
    winsys::WindowInfo yes, no;
    winsys::window_info(buttons[0], &yes);
    winsys::window_info(buttons[1], &no);
    EXPECT_EQ(yes.text, "&Yes");
    EXPECT_EQ(no.text, "&No");
    // The low bits of a button's style are its kind: 0 is a plain push button, so anything else
    // marks the default.
    EXPECT_NE(no.style & 0x0F, 0u) << "MB_DEFBUTTON2 makes No the default push button";
    // The space left of Yes must equal the space right of No. One pixel is allowed because an odd
    // remainder cannot be split: 101 gives 50 and 51.
    EXPECT_LE(std::abs((yes.rect.left - client.left) - (client.right - no.rect.right)), 1);
    EXPECT_EQ(GetFocus(), buttons[1]);
  };
  EXPECT_EQ(MessageBox(w, "A rather long question for a box?", "", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2),
            IDNO);
}

TEST_F(CorePaint, SystemMenuHighlightsItsSelectedItem) {
  HWND w = top("W", 640, 480);
  pump();
  AppendMenu(GetSystemMenu(w, FALSE), MF_SEPARATOR, 0, nullptr);
  AppendMenu(GetSystemMenu(w, FALSE), MF_STRING, 10, "&About ...");
  int highlight_rows_before = 0, highlight_rows_after = 0;
  int turn = 0;
  // Looks at the middle column only, which is enough to measure the bar's height and place.
  auto highlighted_rows = [](SDL_Surface* s) {
    int rows = 0;
    for (int y = 0; y < s->h; ++y) rows += same(pixel_at(s, s->w / 2, y), winsys::colors::kHighlight);
    return rows;
  };
  int first_row_before = -1, first_row_after = -1;
  host.on_idle = [&] {
    HWND popup = winsys::modal_top();
    ASSERT_NE(popup, 0);
    std::string error;
    SDL_Surface* s = paint::render_top_level(popup, &error);
    ASSERT_NE(s, nullptr) << error;
    int rows = highlighted_rows(s);
    if (getenv("CORE_PAINT_DUMP")) winsys::write_png(popup, "/tmp/sysmenu.png", nullptr);
    int first = -1;
    for (int y = 0; y < s->h && first < 0; ++y) {
      if (same(pixel_at(s, s->w / 2, y), winsys::colors::kHighlight)) first = y;
    }
    EXPECT_GT(count_colour(s, RECT{0, 0, s->w, s->h}, winsys::colors::kGrayText), 50) << "greyed items";
    SDL_FreeSurface(s);
    // Each idle call draws the menu before sending a key. The first sees the bar on Close and
    // sends Down; the second sees it moved and sends Esc, which ends the loop.
    if (turn++ == 0) {
      highlight_rows_before = rows;
      first_row_before = first;
      press(VK_DOWN);
    } else {
      highlight_rows_after = rows;
      first_row_after = first;
      press(VK_ESCAPE);
    }
  };
  SendMessage(w, WM_SYSCOMMAND, SC_KEYMENU, ' ');
  EXPECT_EQ(turn, 2);
  EXPECT_GT(highlight_rows_before, 10);
  // The bar keeps its height when it moves, so only its first row should differ.
  EXPECT_EQ(highlight_rows_after, highlight_rows_before);
  EXPECT_GT(first_row_after, first_row_before) << "Down moves the bar from Close to About";
}

}  // namespace
}  // namespace coretest
