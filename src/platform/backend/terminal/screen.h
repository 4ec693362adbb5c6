// The terminal backend's picture of the windows: a grid of character cells, one cell standing for
// 8 x 16 pixels of the window system, composed from the windows' public state (class, text, style,
// the controls' messages). Nothing here touches the terminal, so the picture is tested as it is.
//
// Placement: a control's rectangle snaps outward to whole cells (left and top down, right and
// bottom up). Where two controls' cells then overlap, the overlap goes to the control with more
// pixels in it, on equal cover to the one painted later (the later sibling, which covers the
// other in pixels too); the other gives up the whole rows or columns of the overlap (across the
// overlap's thinner side), so that each control keeps a rectangle of cells. A control draws only
// into its own cells; a label's text may run on into cells that no control has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/winsys.h"

namespace terminal {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

enum Attr : uint8_t { kBold = 1, kReverse = 2, kDim = 4, kUnderline = 8 };

struct Cell {
  std::string glyph = " ";  // one character of one column (UTF-8); "" for the right half of a wide one
  uint8_t attr = 0;
  bool operator==(const Cell&) const = default;
};

// Where a mouse event on a cell goes: the top-level window and a point in its client coordinates.
struct Target {
  HWND top = 0;
  POINT pt{0, 0};
  bool operator==(const Target& o) const { return top == o.top && pt.x == o.pt.x && pt.y == o.pt.y; }
};

// A cell rectangle: columns [c0, c1), rows [r0, r1).
struct CellRect {
  int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
  bool empty() const { return c1 <= c0 || r1 <= r0; }
  bool operator==(const CellRect&) const = default;
};
CellRect snap_outward(const RECT& px);

// For pixel rectangles in painting order, the cell rectangle each keeps by the rule above, and
// the owner of every cell: owner[r * cols + c] is the index of the rectangle or -1. Cells outside
// cols x rows are dropped. (Where one rectangle lies inside another, the later one has the cells.)
std::vector<CellRect> owned_rects(const std::vector<RECT>& rects);
std::vector<int> cell_owners(const std::vector<RECT>& rects, int cols, int rows);

class Grid {
 public:
  Grid(int cols = 0, int rows = 0);
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  const Cell& at(int c, int r) const { return cells_[static_cast<size_t>(r) * cols_ + c]; }
  Cell& at(int c, int r) { return cells_[static_cast<size_t>(r) * cols_ + c]; }
  const Target& target(int c, int r) const { return targets_[static_cast<size_t>(r) * cols_ + c]; }
  void set_target(int c, int r, const Target& t) { targets_[static_cast<size_t>(r) * cols_ + c] = t; }
  bool inside(int c, int r) const { return c >= 0 && r >= 0 && c < cols_ && r < rows_; }
  // The text of a row as it shows, wide characters once (for tests and the README capture).
  std::string row_text(int r) const;
  // The terminal cursor: where the caret of the focused edit is, or none.
  bool cursor_on = false;
  int cursor_c = 0, cursor_r = 0;

 private:
  int cols_, rows_;
  std::vector<Cell> cells_;
  std::vector<Target> targets_;
};

// The drawing characters: box lines and marks, in Unicode or in plain ASCII.
struct Glyphs {
  const char *h, *v, *tl, *tr, *bl, *br;      // single frame
  const char *dh, *dv, *dtl, *dtr, *dbl, *dbr;  // double frame (the default button)
  const char *track, *thumb, *up, *down, *drop;
  const char *checked, *radio_on, *replacement, *ellipsis;
};
const Glyphs& glyphs(bool utf8);

// Composes every visible top-level window of ours into the grid: the main window over all of it,
// dialogs and message boxes centred over it with a frame and their caption, menus at their place.
void compose(Grid& grid, bool utf8);

// The text measure of the terminal: 8 pixels a character, lines 16 pixels high.
class CellMeasure final : public winsys::TextMeasure {
 public:
  int width(std::string_view utf8, winsys::Font font = winsys::Font::Normal) const override;
  int line_height(winsys::Font font = winsys::Font::Normal) const override;
};

// The characters of a UTF-8 text, each as shown: invalid bytes as the replacement glyph, control
// characters as a middle dot ("?" in ASCII) and, for ASCII output, every character past ASCII as "?". Wide characters are
// flagged so they take two columns.
struct ShownChar {
  std::string glyph;
  int columns;  // 1 or 2 (0 for a combining mark, which joins the character before it)
};
std::vector<ShownChar> shown_chars(std::string_view utf8, bool utf8_out);

}  // namespace terminal
