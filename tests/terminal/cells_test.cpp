// The cell picture's rules on their own: the outward snap, who owns a cell two rectangles claim,
// how text shows in cells, the OSC 52 payload and the double-click count.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend/terminal/keys.h"
#include "platform/backend/terminal/screen.h"

namespace {

using terminal::CellRect;

TEST(TerminalCells, SnapOutward) {
  struct Case {
    RECT px;
    CellRect want;
  } cases[] = {
      {{0, 0, 8, 16}, {0, 0, 1, 1}},          // exactly one cell
      {{1, 1, 7, 15}, {0, 0, 1, 1}},          // inside one cell
      {{7, 15, 9, 17}, {0, 0, 2, 2}},         // two pixels across a corner take four cells
      {{545, 15, 635, 45}, {68, 0, 80, 3}},   // the Search button at 640 x 480
      {{-3, -20, 5, 2}, {-1, -2, 1, 1}},      // left of and above the origin
      {{10, 10, 10, 30}, {0, 0, 0, 0}},       // no width: no cells
      {{10, 30, 20, 10}, {0, 0, 0, 0}},       // inverted
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal::snap_outward(c.px), c.want) << c.px.left << "," << c.px.top << " " << c.px.right << "," << c.px.bottom;
  }
}

TEST(TerminalCells, SharedCellGoesToTheLargerCoverThenToTheLater) {
  struct Case {
    const char* name;
    std::vector<RECT> rects;
    int col, row;
    int owner;
  } cases[] = {
      // A label (5..20) above a field (25..55): row 1 is 4 pixels of the label, 7 of the field.
      {"label over field, shared row", {{0, 5, 80, 20}, {0, 25, 80, 55}}, 2, 1, 1},
      {"label over field, label's own row", {{0, 5, 80, 20}, {0, 25, 80, 55}}, 2, 0, 0},
      {"same order reversed", {{0, 25, 80, 55}, {0, 5, 80, 20}}, 2, 1, 0},
      // Side by side in one column: 6 pixels of the first against 2 of the second.
      {"side by side", {{0, 0, 14, 16}, {14, 0, 40, 16}}, 1, 0, 0},
      // Equal cover: the later one.
      {"equal cover", {{0, 0, 12, 16}, {12, 0, 40, 16}}, 1, 0, 1},
      {"overlapping whole cells", {{0, 0, 80, 64}, {16, 16, 48, 48}}, 3, 2, 1},
      {"a cell nobody claims", {{0, 0, 8, 16}}, 5, 0, -1},
  };
  for (const Case& c : cases) {
    const std::vector<int> owner = terminal::cell_owners(c.rects, 10, 4);
    EXPECT_EQ(owner[static_cast<size_t>(c.row) * 10 + c.col], c.owner) << c.name;
  }
  // Cells past the grid are dropped, not written out of bounds.
  const std::vector<int> small = terminal::cell_owners({{-100, -100, 1000, 1000}}, 3, 2);
  ASSERT_EQ(small.size(), 6u);
  for (int o : small) EXPECT_EQ(o, 0);
}

TEST(TerminalCells, TextAsShown) {
  std::setlocale(LC_ALL, "C.UTF-8");
  struct Case {
    const char* name;
    std::string in;
    bool utf8;
    std::vector<std::string> glyphs;
    std::vector<int> columns;
  } cases[] = {
      {"plain", "ab", true, {"a", "b"}, {1, 1}},
      {"a byte that starts nothing", "a\xFF" "b", true, {"a", "\xEF\xBF\xBD", "b"}, {1, 1, 1}},
      {"a cut-off sequence", "a\xE2\x94", true, {"a", "\xEF\xBF\xBD", "\xEF\xBF\xBD"}, {1, 1, 1}},
      {"control characters", "a\x01\tb", true, {"a", "\xC2\xB7", " ", "b"}, {1, 1, 1, 1}},
      {"control characters, ASCII output", "a\x01\tb", false, {"a", "?", " ", "b"}, {1, 1, 1, 1}},
      {"a wide character", "\xE6\x96\x87x", true, {"\xE6\x96\x87", "x"}, {2, 1}},
      {"a combining mark joins", "e\xCC\x81", true, {"e", "\xCC\x81"}, {1, 0}},
      {"ASCII output", "\xC3\xA9t\xC3\xA9", false, {"?", "t", "?"}, {1, 1, 1}},
      {"ASCII output, invalid byte", "\xFF", false, {"?"}, {1}},
      // the bidi controls and the zero-width characters act unseen in a terminal: shown as controls
      {"right-to-left override and pop", "a\xE2\x80\xAE" "b\xE2\x80\xAC", true, {"a", "\xC2\xB7", "b", "\xC2\xB7"}, {1, 1, 1, 1}},
      {"embedding and override, the first", "\xE2\x80\xAA", true, {"\xC2\xB7"}, {1}},
      {"isolates, first and last", "\xE2\x81\xA6\xE2\x81\xA9", true, {"\xC2\xB7", "\xC2\xB7"}, {1, 1}},
      {"zero-width space to right-to-left mark", "\xE2\x80\x8B\xE2\x80\x8F", true, {"\xC2\xB7", "\xC2\xB7"}, {1, 1}},
      {"byte order mark", "x\xEF\xBB\xBF", true, {"x", "\xC2\xB7"}, {1, 1}},
      {"Arabic letter mark", "\xD8\x9C", true, {"\xC2\xB7"}, {1}},
      {"bidi control, ASCII output", "\xE2\x80\xAE", false, {"?"}, {1}},
      {"next to them, drawn as they are", "\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xAF", true,
       {"\xE2\x80\x8A", "\xE2\x80\x90", "\xE2\x80\xAF"}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    const auto shown = terminal::shown_chars(c.in, c.utf8);
    ASSERT_EQ(shown.size(), c.glyphs.size()) << c.name;
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].glyph, c.glyphs[i]) << c.name << " " << i;
      EXPECT_EQ(shown[i].columns, c.columns[i]) << c.name << " " << i;
    }
  }
}

TEST(TerminalCells, AsciiGlyphsAreAscii) {
  const terminal::Glyphs& g = terminal::glyphs(false);
  for (const char* s : {g.h, g.v, g.tl, g.tr, g.bl, g.br, g.dh, g.dv, g.dtl, g.dtr, g.dbl, g.dbr, g.track, g.thumb,
                        g.up, g.down, g.drop, g.checked, g.radio_on, g.replacement, g.ellipsis}) {
    ASSERT_EQ(std::strlen(s), 1u) << s;
    EXPECT_LT(static_cast<unsigned char>(s[0]), 0x80u) << s;
  }
}

TEST(TerminalCells, Osc52CarriesTheBytesInBase64) {
  struct Case {
    std::string text, payload;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"C:\\LETTER.TXT\r\n", "QzpcTEVUVEVSLlRYVA0K"},
      {"\xC3\xA9\xFF", "w6n/"},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal::osc52(c.text), "\x1b]52;c;" + c.payload + "\a") << c.text;
}

TEST(TerminalCells, DoubleClicks) {
  struct Press {
    int button, col, row;
    uint64_t ms;
    bool dbl;
  };
  const std::vector<Press> presses = {
      {1, 5, 5, 1000, false}, {1, 5, 5, 1200, true},   // a double click
      {1, 5, 5, 1300, false},                          // the third press starts over
      {1, 5, 5, 1900, false},                          // too late after the last
      {1, 6, 5, 2000, false},                          // another cell
      {3, 6, 5, 2100, false}, {1, 6, 5, 2200, false},  // another button in between
      {1, 6, 5, 2200 + terminal::kDoubleClickMs, true},
  };
  terminal::ClickCounter counter;
  for (size_t i = 0; i < presses.size(); ++i) {
    const Press& p = presses[i];
    EXPECT_EQ(counter.press(p.button, p.col, p.row, p.ms), p.dbl) << "press " << i;
  }
}

}  // namespace
