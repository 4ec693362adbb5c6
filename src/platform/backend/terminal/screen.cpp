// Composing the windows into character cells: placement by the outward snap and the cover rule,
// one painter per control class reading the control through its messages, and a cell canvas for
// everything that paints itself (dialog faces, message-box texts, menus).
#include "platform/backend/terminal/screen.h"

#include <wchar.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "base/mnemonic.h"
#include "base/utf8.h"

namespace terminal {
namespace {

namespace colors = winsys::colors;

int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int ceil_div(int a, int b) { return -floor_div(-a, b); }

CellRect intersect(const CellRect& a, const CellRect& b);  // below

bool same(const winsys::Color& a, const winsys::Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// ---------------------------------------------------------------- drawing into owned cells

// Draws one window's picture into the grid, at a cell offset, only into the cells it owns.
struct Pen {
  Grid& grid;
  bool utf8;
  int ox = 0, oy = 0;                     // grid cell of the top level's client origin
  const std::vector<int>* owner = nullptr;  // over the top level's client cells; nullptr: all
  int owner_cols = 0;
  int me = -1;
  bool spill = false;    // may write into cells no control owns
  // Over the same cells as `owner`: who wrote into a cell that no control owns (index + 1, 0 for
  // nobody). Cells nobody wrote into are lent to a text its own cells cannot hold, once every
  // control has painted (`borrow`).
  std::vector<int>* spilled = nullptr;
  bool borrow = false;
  bool cut = false;  // some text of this window was cut short (or a button drawn tight)
  bool ellipsis = true;  // a text cut short ends in "…"
  bool trim_cut = true;  // the dots and blanks before the cut go with it (labels; not list lines)

  int owner_at(int c, int r) const {
    if (c < 0 || r < 0 || c >= owner_cols) return -2;
    const size_t at = static_cast<size_t>(r) * owner_cols + c;
    return at < owner->size() ? (*owner)[at] : -2;
  }
  bool can(int c, int r) const {
    if (!grid.inside(c + ox, r + oy)) return false;
    if (!owner) return true;
    const int o = owner_at(c, r);
    return o == me || (spill && o == -1);
  }
  // The first column from c on where this window may not write (a label runs on through cells
  // that no control owns).
  int reach(int c, int r) const {
    if (!owner) return grid.cols() - ox;
    while (c < owner_cols) {
      const int o = owner_at(c, r);
      if (o != me && o != -1) break;
      ++c;
    }
    return c;
  }
  // How many cells from column c on, going by `step` (-1 left, +1 right), belong to no control and
  // hold nothing drawn yet, at most `most`: room a text may borrow when its own cells are too few.
  int free_cells(int c, int r, int step, int most) const {
    if (!owner || !spilled || !borrow) return 0;
    int n = 0;
    for (int k = c; n < most; k += step, ++n) {
      if (owner_at(k, r) != -1 || !grid.inside(k + ox, r + oy) || (*spilled)[spill_at(k, r)] != 0) break;
    }
    return n;
  }
  size_t spill_at(int c, int r) const { return static_cast<size_t>(r) * owner_cols + c; }
  // Gives back the free cells this window wrote into, blank, before it paints again.
  void unspill() {
    if (!spilled) return;
    for (size_t at = 0; at < spilled->size(); ++at) {
      if ((*spilled)[at] != me + 1) continue;
      (*spilled)[at] = 0;
      const int c = static_cast<int>(at % owner_cols), r = static_cast<int>(at / owner_cols);
      if (grid.inside(c + ox, r + oy)) grid.at(c + ox, r + oy) = Cell{};
    }
  }
  // The columns [c0, c1) widened to hold `need` columns where free cells allow: around them evenly
  // (`centred`), else to the right first.
  std::pair<int, int> widen(int c0, int c1, int r, int need, bool centred) const {
    const int grow = need - (c1 - c0);
    if (grow <= 0) return {c0, c1};
    int left = 0, right = 0;
    if (centred) {
      left = free_cells(c0 - 1, r, -1, grow / 2);
      right = free_cells(c1, r, +1, grow - left);
      left += free_cells(c0 - 1 - left, r, -1, grow - left - right);
    } else {
      right = free_cells(c1, r, +1, grow);
      left = free_cells(c0 - 1, r, -1, grow - right);
    }
    return {c0 - left, c1 + right};
  }
  void put(int c, int r, const std::string& glyph, uint8_t attr) {
    if (!can(c, r)) return;
    if (spilled && owner && owner_at(c, r) == -1) (*spilled)[spill_at(c, r)] = me + 1;
    Cell& cell = grid.at(c + ox, r + oy);
    // A wide character cut in half by this write leaves a blank behind.
    if (cell.glyph.empty() && grid.inside(c + ox - 1, r + oy)) grid.at(c + ox - 1, r + oy).glyph.assign(1, ' ');
    cell.glyph = glyph;
    cell.attr = attr;
  }
  void attr(int c, int r, uint8_t add) {
    if (can(c, r)) grid.at(c + ox, r + oy).attr |= add;
  }
  void fill(const CellRect& cr, uint8_t attr) {
    for (int r = cr.r0; r < cr.r1; ++r)
      for (int c = cr.c0; c < cr.c1; ++c) put(c, r, " ", attr);
  }
  void target(int c, int r, const Target& t) {
    if (can(c, r)) grid.set_target(c + ox, r + oy, t);
  }
  // Writes text from column c, at most `room` columns; answers the columns used. `mnemonic`: "&x"
  // underlines x and "&&" is one "&".
  int text(int c, int r, std::string_view s, uint8_t attr, int room, bool mnemonic = false, int skip = 0) {
    std::string plain;
    int underline_at = -1;  // in characters
    if (mnemonic) {
      base::MnemonicText m = base::parse_mnemonic(s);
      plain = std::move(m.shown);
      if (!m.marked.empty()) underline_at = static_cast<int>(base::utf8_count(std::string_view(plain).substr(0, m.marked[0])));
      s = plain;
    }
    const std::vector<ShownChar> chars = shown_chars(s, utf8);
    int total = 0;
    for (const ShownChar& ch : chars) total += ch.columns;
    if (skip == 0 && total > room) cut = true;
    // A text cut short ends in an ellipsis.
    if (ellipsis && skip == 0 && room >= 2) {
      if (total > room) {
        room -= 1;
        // The dots and blanks the text ends in before the cut go with the cut.
        std::vector<ShownChar> kept;
        int width = 0;
        for (const ShownChar& ch : chars) {
          if (width + ch.columns > room) break;
          kept.push_back(ch);
          width += ch.columns;
        }
        while (trim_cut && !kept.empty() && (kept.back().glyph == "." || kept.back().glyph == " ")) kept.pop_back();
        const int used = text_no_ellipsis(c, r, kept, attr, room, underline_at);
        put(c + used, r, glyphs(utf8).ellipsis, attr);
        return used + 1;
      }
    }
    return text_no_ellipsis(c, r, chars, attr, room, underline_at, skip);
  }
  int text_no_ellipsis(int c, int r, const std::vector<ShownChar>& chars, uint8_t attr, int room, int underline_at,
                       int skip = 0) {
    int col = 0, index = -1, skipped = 0;
    for (const ShownChar& ch : chars) {
      if (ch.columns > 0) ++index;
      if (skipped < skip) {
        skipped += ch.columns;
        continue;
      }
      if (ch.columns == 0) {
        if (col > 0 && can(c + col - 1, r)) grid.at(c + col - 1 + ox, r + oy).glyph += ch.glyph;
        continue;
      }
      if (col + ch.columns > room) break;
      const uint8_t a = attr | (index == underline_at ? kUnderline : 0);
      put(c + col, r, ch.glyph, a);
      if (ch.columns == 2) put(c + col + 1, r, "", a);
      col += ch.columns;
    }
    return col;
  }
  void frame(const CellRect& cr, uint8_t attr, bool dbl) {
    const Glyphs& g = glyphs(utf8);
    if (cr.c1 - cr.c0 < 2 || cr.r1 - cr.r0 < 2) return;
    const int c1 = cr.c1 - 1, r1 = cr.r1 - 1;
    for (int c = cr.c0 + 1; c < c1; ++c) {
      put(c, cr.r0, dbl ? g.dh : g.h, attr);
      put(c, r1, dbl ? g.dh : g.h, attr);
    }
    for (int r = cr.r0 + 1; r < r1; ++r) {
      put(cr.c0, r, dbl ? g.dv : g.v, attr);
      put(c1, r, dbl ? g.dv : g.v, attr);
    }
    put(cr.c0, cr.r0, dbl ? g.dtl : g.tl, attr);
    put(c1, cr.r0, dbl ? g.dtr : g.tr, attr);
    put(cr.c0, r1, dbl ? g.dbl : g.bl, attr);
    put(c1, r1, dbl ? g.dbr : g.br, attr);
  }
};

int text_columns(std::string_view s, bool utf8, bool mnemonic) {
  std::string plain;
  if (mnemonic) {
    plain = base::parse_mnemonic(s).shown;
    s = plain;
  }
  int n = 0;
  for (const ShownChar& ch : shown_chars(s, utf8)) n += ch.columns;
  return n;
}

// ---------------------------------------------------------------- a control's place

struct Placed {
  HWND hwnd = 0;
  winsys::WindowInfo info;
  RECT px{};        // the rectangle that claims cells (a drop-down combo box: its field only)
  CellRect cells;   // snapped outward
  CellRect owned;   // the bounding box of the cells it owns
  int index = 0;
};

std::string send_text(HWND hwnd, UINT get_len, UINT get, WPARAM index) {
  const LRESULT n = SendMessage(hwnd, get_len, index, 0);
  if (n < 0) return std::string();
  std::string s(static_cast<size_t>(n) + 1, '\0');
  const LRESULT got = SendMessage(hwnd, get, index, reinterpret_cast<LPARAM>(s.data()));
  if (got < 0) return std::string();
  s.resize(std::min<size_t>(static_cast<size_t>(got), static_cast<size_t>(n)));
  return s;
}

// The row on which a text drawn with its top at pixel y shows.
int text_row(int y) { return floor_div(y + kCellHeight / 2, kCellHeight); }
int text_col(int x) { return floor_div(x + kCellWidth / 2, kCellWidth); }

// The row of a control's one line of text: where the pixel painting centres it, inside its cells.
int centred_row(const Placed& p) {
  const int h = p.px.bottom - p.px.top;
  const int r = text_row(p.px.top + (h - kCellHeight) / 2);
  return std::clamp(r, p.owned.r0, std::max(p.owned.r0, p.owned.r1 - 1));
}

uint8_t base_attr(const Placed& p) { return p.info.enabled ? 0 : kDim; }

// Sets every owned cell's mouse target to the middle of the pixels that the cell and the control
// share (top-level client coordinates): a click lands on the control, where the cell lies.
void cell_targets(Pen& pen, const Placed& p, HWND top) {
  const CellRect& cr = p.cells;
  for (int r = cr.r0; r < cr.r1; ++r) {
    const int y0 = std::max(p.px.top, r * kCellHeight), y1 = std::min(p.px.bottom, (r + 1) * kCellHeight);
    for (int c = cr.c0; c < cr.c1; ++c) {
      const int x0 = std::max(p.px.left, c * kCellWidth), x1 = std::min(p.px.right, (c + 1) * kCellWidth);
      if (x1 <= x0 || y1 <= y0) continue;
      pen.target(c, r, Target{top, POINT{(x0 + x1 - 1) / 2, (y0 + y1 - 1) / 2}});
    }
  }
}

// A point of a child's own coordinates in its top level's client coordinates.
POINT child_to_top(HWND child, HWND top, POINT pt) {
  ClientToScreen(child, &pt);
  ScreenToClient(top, &pt);
  return pt;
}

// ---------------------------------------------------------------- the cell canvas

// A canvas over cells for whatever paints itself: text lands in the cell where its first
// character's middle falls, a fill in the highlight colour turns its cells to reverse video, other
// fills blank their cells, and what is drawn with lines or pixels inside a nested area (an icon)
// shows as shade blocks.
class CellCanvas final : public winsys::Canvas {
 public:
  CellCanvas(Pen& pen, int cols, int rows) : pen_(pen), cols_(cols), rows_(rows) {
    frames_.push_back(Frame{0, 0, RECT{0, 0, cols * kCellWidth, rows * kCellHeight}});
  }
  ~CellCanvas() override { flush_ink(); }
  // What the window draws from here on at this depth is its face; deeper areas are pictures.
  void begin() { base_ = frames_.size(); }

  void push(const RECT& r) override {
    Frame f = frames_.back();
    const RECT area{r.left + f.ox, r.top + f.oy, r.right + f.ox, r.bottom + f.oy};
    f.ox += r.left;
    f.oy += r.top;
    f.clip = RECT{std::max(f.clip.left, area.left), std::max(f.clip.top, area.top), std::min(f.clip.right, area.right),
                  std::min(f.clip.bottom, area.bottom)};
    frames_.push_back(f);
  }
  void pop() override {
    if (frames_.size() > 1) frames_.pop_back();
  }
  void fill_rect(const RECT& r, winsys::Color c) override {
    const RECT a = clipped(r);
    if (nested() && !same(c, colors::kHighlight)) {
      // Inside a nested area (an icon) a fill is drawing, not background.
      const int lum = (c.r * 3 + c.g * 6 + c.b) / 10;
      if (lum <= 200) {
        for (int y = a.top; y < a.bottom; ++y)
          for (int x = a.left; x < a.right; ++x) ink_[std::make_pair(floor_div(y, kCellHeight), floor_div(x, kCellWidth))] += 1;
      }
      return;
    }
    const uint8_t attr = same(c, colors::kHighlight) ? kReverse : 0;
    for (int row = 0; row < rows_; ++row) {
      const int cy = row * kCellHeight + kCellHeight / 2;
      if (cy < a.top || cy >= a.bottom) continue;
      for (int col = 0; col < cols_; ++col) {
        const int cx = col * kCellWidth + kCellWidth / 2;
        if (cx >= a.left && cx < a.right) pen_.put(col, row, " ", attr);
      }
    }
  }
  void frame_rect(const RECT& r, winsys::Color c) override {
    line(r.left, r.top, r.right - 1, r.top, c);
    line(r.left, r.bottom - 1, r.right - 1, r.bottom - 1, c);
    line(r.left, r.top, r.left, r.bottom - 1, c);
    line(r.right - 1, r.top, r.right - 1, r.bottom - 1, c);
  }
  void line(int x0, int y0, int x1, int y1, winsys::Color c) override {
    if (!nested()) return;  // bevels and frames of the window itself
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= n; ++i) {
      pixel(n ? x0 + (x1 - x0) * i / n : x0, n ? y0 + (y1 - y0) * i / n : y0, c);
    }
  }
  void dotted_rect(const RECT&, winsys::Color) override {}
  void pixel(int x, int y, winsys::Color c) override {
    if (!nested()) return;
    const Frame& f = frames_.back();
    const int px = x + f.ox, py = y + f.oy;
    if (px < f.clip.left || px >= f.clip.right || py < f.clip.top || py >= f.clip.bottom) return;
    const int lum = (c.r * 3 + c.g * 6 + c.b) / 10;
    if (lum > 200) return;  // white and light greys are paper
    ink_[std::make_pair(floor_div(py, kCellHeight), floor_div(px, kCellWidth))] += 1;
  }
  void text(int x, int y, std::string_view utf8, winsys::Color c, winsys::Font font) override {
    const Frame& f = frames_.back();
    const int px = x + f.ox, py = y + f.oy;
    if (py + kCellHeight / 2 < f.clip.top || py + kCellHeight / 2 >= f.clip.bottom) return;
    const int row = text_row(py), col = text_col(px);
    const int last = floor_div(f.clip.right - 1, kCellWidth);
    const int first = std::max(col, ceil_div(f.clip.left, kCellWidth));
    const int skip = first - col;
    uint8_t attr = font == winsys::Font::Bold ? kBold : 0;
    if (same(c, colors::kGrayText)) attr |= kDim;
    if (pen_.can(first, row) && (pen_.grid.at(first + pen_.ox, row + pen_.oy).attr & kReverse)) attr |= kReverse;
    pen_.text(first, row, utf8, attr, last - first + 1, false, skip);
  }
  void icon(int x, int y, const winsys::IconImage& image) override {
    const Frame& f = frames_.back();
    for (int row = 0; row < 32; ++row) {
      for (int col = 0; col < 32; ++col) {
        const uint8_t index = image.pixels[row * 32 + col];
        if (index >= 16) continue;
        const uint32_t p = image.palette[index];
        const int px = x + col + f.ox, py = y + row + f.oy;
        if (px < f.clip.left || px >= f.clip.right || py < f.clip.top || py >= f.clip.bottom) continue;
        const int lum = ((p >> 16 & 0xFF) * 3 + (p >> 8 & 0xFF) * 6 + (p & 0xFF)) / 10;
        if (lum <= 200) ink_[std::make_pair(floor_div(py, kCellHeight), floor_div(px, kCellWidth))] += 1;
      }
    }
  }

 private:
  struct Frame {
    int ox, oy;
    RECT clip;
  };
  RECT clipped(const RECT& r) const {
    const Frame& f = frames_.back();
    return RECT{std::max(f.clip.left, r.left + f.ox), std::max(f.clip.top, r.top + f.oy),
                std::min(f.clip.right, r.right + f.ox), std::min(f.clip.bottom, r.bottom + f.oy)};
  }
  void flush_ink() {
    const Glyphs& g = glyphs(pen_.utf8);
    for (const auto& [cell, count] : ink_) {
      const int area = kCellWidth * kCellHeight;
      if (count * 8 < area) continue;  // a few stray pixels
      if (!pen_.can(cell.second, cell.first)) continue;
      if (pen_.grid.at(cell.second + pen_.ox, cell.first + pen_.oy).glyph != " ") continue;
      pen_.put(cell.second, cell.first, count * 2 >= area ? g.thumb : g.track, 0);
    }
  }

  bool nested() const { return frames_.size() > base_; }

  Pen& pen_;
  int cols_, rows_;
  std::vector<Frame> frames_;
  size_t base_ = 1;
  std::map<std::pair<int, int>, int> ink_;
};

// ---------------------------------------------------------------- the controls

void paint_button(Pen& pen, const Placed& p, HWND top, bool utf8) {
  const Glyphs& g = glyphs(utf8);
  const DWORD kind = p.info.style & 0x0F;
  const bool focused = GetFocus() == p.hwnd;
  const uint8_t base = base_attr(p);
  const CellRect& o = p.owned;
  pen.fill(o, base);
  const int row = centred_row(p);
  const int room = o.c1 - o.c0;
  if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) {
    const bool on = SendMessage(p.hwnd, BM_GETCHECK, 0, 0) != 0;
    const bool radio = kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
    std::string mark = radio ? std::string("(") + (on ? g.radio_on : " ") + ")" : std::string("[") + (on ? g.checked : " ") + "]";
    int used = pen.text(o.c0, row, mark, base, room);
    if (used < room) pen.put(o.c0 + used, row, " ", base), ++used;
    // The label runs on into free cells after the control, as the pixels' narrower letters fit.
    pen.spill = true;
    pen.text(o.c0 + used, row, p.info.text, base | (focused ? kReverse : 0), pen.reach(o.c0 + used, row) - (o.c0 + used), true);
    pen.spill = false;
  } else {
    const bool dflt = kind == BS_DEFPUSHBUTTON;
    const bool pushed = (SendMessage(p.hwnd, BM_GETSTATE, 0, 0) & 0x0004) != 0;
    const int tw = text_columns(p.info.text, utf8, true);
    const uint8_t label = base | (focused || pushed ? kReverse : 0) | (dflt ? kBold : 0);
    if (o.r1 - o.r0 >= 3 && room >= 4) {
      pen.frame(o, base | (dflt ? kBold : 0), dflt);
      const int inner = room - 2;
      const int r = std::clamp(row, o.r0 + 1, o.r1 - 2);
      if (tw <= inner) {
        const int c = o.c0 + 1 + (inner - tw) / 2;
        pen.text(c, r, p.info.text, label, o.c1 - 1 - c, true);
      } else {
        // A label the frame leaves too little room for takes the frame's sides on its row.
        pen.put(o.c0, r, " ", base);
        pen.put(o.c1 - 1, r, " ", base);
        const int c = o.c0 + std::max(0, (room - tw) / 2);
        pen.text(c, r, p.info.text, label, o.c1 - c, true);
      }
    } else {
      // One line: [ Text ], the default button [> Text <]; where that does not fit its cells, the
      // free cells on either side lend room, and where it still does not fit, [Text].
      const auto [b0, b1] = pen.widen(o.c0, o.c1, row, tw + 4, true);
      const int wide = b1 - b0;
      const bool tight = tw + 4 > wide;
      if (tight) pen.cut = true;
      const std::string open = tight ? "[" : dflt ? "[>" : "[ ", close = tight ? "]" : dflt ? "<]" : " ]";
      const int side = static_cast<int>(open.size());
      const int whole = tw + 2 * side;
      int c = b0 + std::max(0, (wide - whole) / 2);
      pen.spill = true;
      pen.text(c, row, open, base | (dflt ? kBold : 0), b1 - c);
      const int text_room = std::max(0, std::min(tw, b1 - c - 2 * side));
      const int used = pen.text(c + side, row, p.info.text, label, text_room, true);
      pen.text(c + side + used, row, close, base | (dflt ? kBold : 0), b1 - (c + side + used));
      pen.spill = false;
    }
  }
  cell_targets(pen, p, top);
}

void paint_static(Pen& pen, const Placed& p, HWND top, bool utf8) {
  const uint8_t base = base_attr(p);
  const CellRect& o = p.owned;
  pen.fill(o, base);
  const DWORD align = p.info.style & 0x0F;
  if (align == SS_ICON) {
    const winsys::IconImage* image = winsys::icon_image(LoadIcon(0, p.info.text.c_str()));
    if (image) {
      CellCanvas canvas(pen, pen.owner_cols, o.r1 + 2);
      canvas.push(RECT{0, 0, 1 << 14, 1 << 14});
      canvas.push(RECT{p.px.left, p.px.top, p.px.right, p.px.bottom});
      canvas.icon(0, 0, *image);
    }
    (void)top;
    return;
  }
  const bool prefix = !(p.info.style & SS_NOPREFIX);
  const int tw = text_columns(p.info.text, utf8, prefix);
  const int room = o.c1 - o.c0;
  int c = o.c0;
  if (align == SS_CENTER) c += std::max(0, (room - tw) / 2);
  if (align == SS_RIGHT) c += std::max(0, room - tw);
  const int row = std::clamp(text_row(p.px.top), o.r0, std::max(o.r0, o.r1 - 1));
  pen.spill = true;
  int reach = pen.reach(c, row) - c;
  // A label that its cells and the free ones after it cannot hold starts earlier, in free cells
  // before it (the label before a combo box ends where the box begins).
  if (align == SS_LEFT && tw > reach) {
    const int before = pen.free_cells(c - 1, row, -1, tw - reach);
    c -= before;
    reach += before;
  }
  pen.text(c, row, p.info.text, base, reach, prefix);
  pen.spill = false;
  // A label lets clicks through to what lies beneath it: its cells keep the parent's targets.
}

void paint_edit(Pen& pen, const Placed& p, HWND top, bool utf8) {
  const uint8_t base = base_attr(p);
  const CellRect& o = p.owned;
  pen.fill(o, base);
  const bool focused = GetFocus() == p.hwnd;
  const bool boxed = o.r1 - o.r0 >= 3 && o.c1 - o.c0 >= 3;
  if (boxed) pen.frame(o, base, false);
  const int c0 = boxed ? o.c0 + 1 : o.c0, c1 = boxed ? o.c1 - 1 : o.c1;
  const int row = boxed ? std::clamp(centred_row(p), o.r0 + 1, o.r1 - 2) : centred_row(p);
  const int room = c1 - c0;
  if (room <= 0) return;
  std::string text(static_cast<size_t>(std::max(0, GetWindowTextLength(p.hwnd))) + 1, '\0');
  text.resize(static_cast<size_t>(std::max(0, GetWindowText(p.hwnd, text.data(), static_cast<int>(text.size())))));
  const LRESULT sel = SendMessage(p.hwnd, EM_GETSEL, 0, 0);
  const size_t s0 = std::min<size_t>(LOWORD(sel), text.size()), s1 = std::min<size_t>(HIWORD(sel), text.size());
  // Columns of each byte offset that starts a character, to place the caret and the selection.
  const std::vector<ShownChar> chars = shown_chars(text, utf8);
  std::vector<int> col_at(text.size() + 1, 0);
  {
    size_t i = 0;
    int col = 0;
    for (const ShownChar& ch : chars) {
      uint32_t cp;
      size_t n = base::utf8_decode(text, i, &cp);
      if (n == 0) n = 1;
      for (size_t k = 0; k <= n && i + k <= text.size(); ++k) col_at[i + k] = col;
      col += ch.columns;
      i += n;
      if (i <= text.size()) col_at[i] = col;
    }
  }
  const int caret = col_at[s1];
  const int total = col_at[text.size()];
  // Scrolled so the caret shows, with the text's end kept in view when it fits.
  int scroll = std::max(0, caret - room + 1);
  scroll = std::min(scroll, std::max(0, total - room + 1));
  if (caret - scroll >= room) scroll = caret - room + 1;
  if (!boxed) {
    for (int c = c0; c < c1; ++c) pen.put(c, row, " ", base | kUnderline);
  }
  const uint8_t field = base | (boxed ? 0 : kUnderline);
  pen.ellipsis = false;
  pen.text(c0, row, text, field, room, false, scroll);
  pen.ellipsis = true;
  if (focused || (p.info.style & ES_NOHIDESEL)) {
    const int a = std::max(col_at[std::min(s0, s1)] - scroll, 0), b = std::min(col_at[std::max(s0, s1)] - scroll, room);
    for (int c = a; c < b; ++c) pen.attr(c0 + c, row, kReverse);
  }
  if (focused && pen.can(c0 + caret - scroll, row)) {
    pen.grid.cursor_on = true;
    pen.grid.cursor_c = c0 + caret - scroll + pen.ox;
    pen.grid.cursor_r = row + pen.oy;
  }
  cell_targets(pen, p, top);
}

// The vertical scroll bar in a column: arrows at the ends, the thumb in proportion.
void scroll_column(Pen& pen, int col, int r0, int r1, int first, int visible, int count, uint8_t base, bool utf8) {
  const Glyphs& g = glyphs(utf8);
  const int len = r1 - r0;
  if (len <= 0) return;
  if (len < 3) {
    for (int r = r0; r < r1; ++r) pen.put(col, r, g.track, base);
    return;
  }
  pen.put(col, r0, g.up, base);
  pen.put(col, r1 - 1, g.down, base);
  const int track = len - 2;
  const int max_first = std::max(1, count - visible);
  int thumb = std::clamp(count > 0 ? track * visible / count : track, 1, track);
  int at = static_cast<int>(static_cast<long long>(track - thumb) * std::clamp(first, 0, max_first) / max_first);
  for (int i = 0; i < track; ++i) pen.put(col, r0 + 1 + i, i >= at && i < at + thumb ? g.thumb : g.track, base);
}

void paint_listbox(Pen& pen, const Placed& p, HWND top, bool utf8) {
  const uint8_t base = base_attr(p);
  const CellRect& o = p.owned;
  pen.fill(o, base);
  const bool focused = GetFocus() == p.hwnd;
  const bool boxed = o.r1 - o.r0 >= 3 && o.c1 - o.c0 >= 3;
  if (boxed) pen.frame(o, base, false);
  const int r0 = boxed ? o.r0 + 1 : o.r0, r1 = boxed ? o.r1 - 1 : o.r1;
  const int c0 = boxed ? o.c0 + 1 : o.c0;
  int c1 = boxed ? o.c1 - 1 : o.c1;
  const int rows = r1 - r0;
  const int count = static_cast<int>(SendMessage(p.hwnd, LB_GETCOUNT, 0, 0));
  const int caret = static_cast<int>(SendMessage(p.hwnd, LB_GETCARETINDEX, 0, 0));
  int first = static_cast<int>(SendMessage(p.hwnd, LB_GETTOPINDEX, 0, 0));
  // The cells may show fewer lines than the control: where the control shows its caret line and
  // the cells would not, they follow it (a list scrolled away from its caret stays where it is).
  RECT client{};
  GetClientRect(p.hwnd, &client);
  const int item_h = std::max(1, static_cast<int>(SendMessage(p.hwnd, LB_GETITEMHEIGHT, 0, 0)));
  const int page = std::max(1, (client.bottom - client.top) / item_h);
  if (rows > 0 && caret >= first && caret < first + page && caret >= first + rows) first = caret - rows + 1;
  first = std::max(0, first);
  const bool bar = (p.info.style & WS_VSCROLL) && count > rows && rows > 0;
  if (bar) {
    // The scroll bar takes the right edge of the frame.
    const int col = o.c1 - 1;
    if (!boxed) c1 = o.c1 - 1;
    scroll_column(pen, col, r0, r1, first, rows, count, base, utf8);
  }
  const int width = c1 - c0;
  cell_targets(pen, p, top);
  for (int k = 0; k < rows; ++k) {
    const int i = first + k;
    if (i >= count) break;
    const bool selected = SendMessage(p.hwnd, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0;
    uint8_t a = base | (selected ? kReverse : 0);
    if (focused && i == caret && !selected) a |= kUnderline;
    if (selected || (focused && i == caret)) {
      for (int c = c0; c < c1; ++c) pen.put(c, r0 + k, " ", a);
    }
    // A line is cut at the edge, blanks and dots before the cut kept.
    pen.trim_cut = false;
    pen.text(c0, r0 + k, send_text(p.hwnd, LB_GETTEXTLEN, LB_GETTEXT, static_cast<WPARAM>(i)), a, width);
    pen.trim_cut = true;
    // A click on the line lands in the middle of the line as the control lays it out.
    RECT item{};
    if (SendMessage(p.hwnd, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)) != LB_ERR) {
      for (int c = c0; c < c1; ++c) {
        const int x = item.left + (c - c0) * kCellWidth + kCellWidth / 2;
        const POINT pt = child_to_top(p.hwnd, top, POINT{std::min(x, item.right - 1), (item.top + item.bottom) / 2});
        pen.target(c, r0 + k, Target{top, pt});
      }
    }
  }
}

void paint_combobox(Pen& pen, const Placed& p, HWND top, bool utf8) {
  const Glyphs& g = glyphs(utf8);
  const uint8_t base = base_attr(p);
  const CellRect& o = p.owned;
  pen.fill(o, base);
  const bool focused = GetFocus() == p.hwnd;
  const bool boxed = o.r1 - o.r0 >= 3 && o.c1 - o.c0 >= 4;
  if (boxed) pen.frame(o, base, false);
  const int row = boxed ? std::clamp(centred_row(p), o.r0 + 1, o.r1 - 2) : centred_row(p);
  const int sel = static_cast<int>(SendMessage(p.hwnd, CB_GETCURSEL, 0, 0));
  const std::string text = sel >= 0 ? send_text(p.hwnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, static_cast<WPARAM>(sel)) : "";
  // The closed field on one line, [Text▼]: where its cells are too few for the text, the free
  // cells after it (else before it) lend room.
  const auto [f0, f1] = boxed ? std::pair<int, int>{o.c0, o.c1}
                              : pen.widen(o.c0, o.c1, row, text_columns(text, utf8, false) + 3, false);
  const int c0 = f0 + 1, c1 = f1 - 1;
  pen.spill = !boxed;
  if (!boxed) {
    pen.put(f0, row, "[", base);
    pen.put(f1 - 1, row, "]", base);
  }
  const int room = c1 - c0 - 1;
  if (room > 0) {
    if (focused)
      for (int c = c0; c < c0 + room; ++c) pen.put(c, row, " ", base | kReverse);
    pen.text(c0, row, text, base | (focused ? kReverse : 0), room);
  }
  if (c1 - 1 >= c0) pen.put(c1 - 1, row, g.drop, base);
  pen.spill = false;
  cell_targets(pen, p, top);
}

// The dropped list of a combo box, over everything of its top level.
void paint_dropped(Pen& pen, const Placed& p, HWND top, bool utf8) {
  RECT list{};
  if (!SendMessage(p.hwnd, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list))) return;
  POINT a{list.left, list.top}, b{list.right, list.bottom};
  ScreenToClient(top, &a);
  ScreenToClient(top, &b);
  // The list opens below the field's cells.
  CellRect cr = snap_outward(RECT{a.x, a.y, b.x, b.y});
  cr.r0 = std::max(cr.r0, p.owned.r1);
  if (cr.r1 - cr.r0 < 3) cr.r1 = cr.r0 + 3;
  const uint8_t base = 0;
  pen.fill(cr, base);
  pen.frame(cr, base, false);
  const int rows = cr.r1 - cr.r0 - 2;
  const int count = static_cast<int>(SendMessage(p.hwnd, CB_GETCOUNT, 0, 0));
  const int sel = static_cast<int>(SendMessage(p.hwnd, CB_GETCURSEL, 0, 0));
  int first = 0;
  if (sel >= rows) first = sel - rows + 1;
  if (count > rows) scroll_column(pen, cr.c1 - 1, cr.r0 + 1, cr.r1 - 1, first, rows, count, base, utf8);
  const winsys::ClassHooks hooks = winsys::window_hooks(p.hwnd);
  for (int k = 0; k < rows && first + k < count; ++k) {
    const int i = first + k;
    const std::string item = send_text(p.hwnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, static_cast<WPARAM>(i));
    const uint8_t at = base | (i == sel ? kReverse : 0);
    if (i == sel)
      for (int c = cr.c0 + 1; c < cr.c1 - 1; ++c) pen.put(c, cr.r0 + 1 + k, " ", at);
    pen.text(cr.c0 + 1, cr.r0 + 1 + k, item, at, cr.c1 - cr.c0 - 2);
    // A click lands where the list itself draws that line; a line it does not show takes none.
    POINT at_px{};
    if (hooks.overlay_line_origin && hooks.overlay_line_origin(p.hwnd, i, &at_px)) {
      // window coordinates to the top level's client coordinates (the window's client origin
      // is its top-left: a combo box has no border of its own)
      const POINT pt = child_to_top(p.hwnd, top, POINT{at_px.x + kCellWidth, at_px.y + kCellHeight / 2});
      for (int c = cr.c0 + 1; c < cr.c1 - 1; ++c) pen.target(c, cr.r0 + 1 + k, Target{top, pt});
    }
  }
}

// ---------------------------------------------------------------- top levels

struct TopPlace {
  int ox = 0, oy = 0;    // grid cell of the client origin
  int cols = 0, rows = 0;
  int width = 0, height = 0;  // the client area in pixels
};

bool is_dialog(const winsys::WindowInfo& info) {
  return (info.style & WS_CAPTION) == WS_CAPTION && (info.style & WS_POPUP);
}
bool is_menu(const winsys::WindowInfo& info) {
  return (info.style & WS_POPUP) && (info.style & WS_CAPTION) != WS_CAPTION;
}

void paint_children(Grid& grid, HWND top, const TopPlace& tp, bool utf8) {
  std::vector<Placed> placed;
  for (HWND child : winsys::child_windows(top)) {
    Placed p;
    if (!winsys::window_info(child, &p.info) || !p.info.visible) continue;
    p.hwnd = child;
    p.px = p.info.rect;
    if (p.info.class_name == "COMBOBOX" && (p.info.style & 0x3) != CBS_SIMPLE) {
      const LRESULT field = SendMessage(child, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
      if (field > 0) p.px.bottom = std::min<int>(p.px.bottom, p.px.top + static_cast<int>(field));
    }
    p.cells = snap_outward(p.px);
    p.index = static_cast<int>(placed.size());
    placed.push_back(p);
  }
  std::vector<RECT> rects;
  for (const Placed& p : placed) rects.push_back(p.px);
  const std::vector<int> owner = cell_owners(rects, tp.cols, tp.rows);
  const std::vector<CellRect> owned = owned_rects(rects);
  for (Placed& p : placed) {
    const CellRect& o = owned[static_cast<size_t>(p.index)];
    p.owned = intersect(o, CellRect{0, 0, tp.cols, tp.rows});
  }
  std::vector<int> spilled(owner.size(), 0);
  std::vector<bool> cut(placed.size(), false);
  for (const Placed& p : placed) {
    if (p.owned.empty()) continue;
    Pen pen{grid, utf8, tp.ox, tp.oy, &owner, tp.cols, p.index};
    pen.spilled = &spilled;
    const std::string& cls = p.info.class_name;
    if (cls == "BUTTON") {
      paint_button(pen, p, top, utf8);
    } else if (cls == "STATIC") {
      paint_static(pen, p, top, utf8);
    } else if (cls == "EDIT") {
      paint_edit(pen, p, top, utf8);
    } else if (cls == "LISTBOX") {
      paint_listbox(pen, p, top, utf8);
    } else if (cls == "COMBOBOX") {
      paint_combobox(pen, p, top, utf8);
    } else {
      const winsys::ClassHooks hooks = winsys::window_hooks(p.hwnd);
      pen.fill(p.owned, base_attr(p));
      if (hooks.paint) {
        CellCanvas canvas(pen, tp.cols, tp.rows);
        canvas.push(p.px);
        canvas.begin();
        hooks.paint(p.hwnd, canvas);
      }
      cell_targets(pen, p, top);
    }
    cut[static_cast<size_t>(p.index)] = pen.cut;
  }
  // Labels, buttons and combo fields whose text their cells cannot hold paint again, now that
  // every control has taken its cells: the free cells that nobody wrote into lend them room.
  for (const Placed& p : placed) {
    const std::string& cls = p.info.class_name;
    if (p.owned.empty() || !cut[static_cast<size_t>(p.index)] ||
        (cls != "BUTTON" && cls != "STATIC" && cls != "COMBOBOX")) {
      continue;
    }
    Pen pen{grid, utf8, tp.ox, tp.oy, &owner, tp.cols, p.index};
    pen.spilled = &spilled;
    pen.borrow = true;
    pen.unspill();
    if (cls == "BUTTON") {
      paint_button(pen, p, top, utf8);
    } else if (cls == "STATIC") {
      paint_static(pen, p, top, utf8);
    } else {
      paint_combobox(pen, p, top, utf8);
    }
  }
  // Dropped lists over everything else of the top level.
  for (const Placed& p : placed) {
    if (p.info.class_name != "COMBOBOX" || !SendMessage(p.hwnd, CB_GETDROPPEDSTATE, 0, 0)) continue;
    Pen pen{grid, utf8, tp.ox, tp.oy, nullptr, tp.cols, -1};
    paint_dropped(pen, p, top, utf8);
  }
}

void client_targets(Grid& grid, HWND top, const TopPlace& tp) {
  for (int r = 0; r < tp.rows; ++r)
    for (int c = 0; c < tp.cols; ++c)
      if (grid.inside(c + tp.ox, r + tp.oy))
        grid.set_target(c + tp.ox, r + tp.oy,
                        Target{top, POINT{(c * kCellWidth + std::min(tp.width, (c + 1) * kCellWidth) - 1) / 2,
                                          (r * kCellHeight + std::min(tp.height, (r + 1) * kCellHeight) - 1) / 2}});
}

void paint_face(Grid& grid, HWND top, const TopPlace& tp, bool utf8) {
  Pen pen{grid, utf8, tp.ox, tp.oy, nullptr, tp.cols, -1};
  pen.fill(CellRect{0, 0, tp.cols, tp.rows}, 0);
  const winsys::ClassHooks hooks = winsys::window_hooks(top);
  if (hooks.paint) {
    CellCanvas canvas(pen, tp.cols, tp.rows);
    hooks.paint(top, canvas);
  }
  client_targets(grid, top, tp);
}

}  // namespace

// ---------------------------------------------------------------- public

CellRect snap_outward(const RECT& px) {
  if (px.right <= px.left || px.bottom <= px.top) return CellRect{};
  return CellRect{floor_div(px.left, kCellWidth), floor_div(px.top, kCellHeight), ceil_div(px.right, kCellWidth),
                  ceil_div(px.bottom, kCellHeight)};
}

namespace {

// Pixels of a rectangle inside a cell rectangle.
long long cover(const RECT& px, const CellRect& cr) {
  const long long w = std::min(px.right, cr.c1 * kCellWidth) - std::max(px.left, cr.c0 * kCellWidth);
  const long long h = std::min(px.bottom, cr.r1 * kCellHeight) - std::max(px.top, cr.r0 * kCellHeight);
  return w > 0 && h > 0 ? w * h : 0;
}

CellRect intersect(const CellRect& a, const CellRect& b) {
  CellRect i{std::max(a.c0, b.c0), std::max(a.r0, b.r0), std::min(a.c1, b.c1), std::min(a.r1, b.r1)};
  return i.empty() ? CellRect{} : i;
}

// The loser of an overlap gives up its rows or columns there: the whole band, on the side where
// the overlap lies, along the thinner side of the overlap.
void give_up(CellRect* loser, const CellRect& o) {
  const bool full_height = o.r0 <= loser->r0 && o.r1 >= loser->r1;
  const bool full_width = o.c0 <= loser->c0 && o.c1 >= loser->c1;
  bool cut_columns;
  if (full_height != full_width) {
    cut_columns = full_height;
  } else {
    cut_columns = (o.c1 - o.c0) <= (o.r1 - o.r0);
  }
  if (cut_columns) {
    if (o.c0 <= loser->c0) loser->c0 = std::min(loser->c1, o.c1);
    else if (o.c1 >= loser->c1) loser->c1 = std::max(loser->c0, o.c0);
    else return;  // in the middle: cells go by the cover map alone
  } else {
    if (o.r0 <= loser->r0) loser->r0 = std::min(loser->r1, o.r1);
    else if (o.r1 >= loser->r1) loser->r1 = std::max(loser->r0, o.r0);
    else return;
  }
  if (loser->empty()) *loser = CellRect{};
}

}  // namespace

std::vector<CellRect> owned_rects(const std::vector<RECT>& rects) {
  std::vector<CellRect> cells;
  for (const RECT& px : rects) cells.push_back(snap_outward(px));
  for (size_t j = 1; j < cells.size(); ++j) {
    for (size_t i = 0; i < j; ++i) {
      const CellRect o = intersect(cells[i], cells[j]);
      if (o.empty()) continue;
      // More pixels in the overlap wins it; on a tie the later one, which paints over the other.
      if (cover(rects[i], o) > cover(rects[j], o)) {
        give_up(&cells[j], o);
      } else {
        give_up(&cells[i], o);
      }
    }
  }
  return cells;
}

std::vector<int> cell_owners(const std::vector<RECT>& rects, int cols, int rows) {
  std::vector<int> owner(static_cast<size_t>(std::max(0, cols)) * std::max(0, rows), -1);
  const std::vector<CellRect> cells = owned_rects(rects);
  for (size_t i = 0; i < cells.size(); ++i) {
    const CellRect& cr = cells[i];
    for (int r = std::max(0, cr.r0); r < std::min(rows, cr.r1); ++r)
      for (int c = std::max(0, cr.c0); c < std::min(cols, cr.c1); ++c)
        owner[static_cast<size_t>(r) * cols + c] = static_cast<int>(i);  // what is left: the later one
  }
  return owner;
}

Grid::Grid(int cols, int rows)
    : cols_(std::max(0, cols)),
      rows_(std::max(0, rows)),
      cells_(static_cast<size_t>(cols_) * rows_),
      targets_(static_cast<size_t>(cols_) * rows_) {}

std::string Grid::row_text(int r) const {
  std::string out;
  for (int c = 0; c < cols_; ++c) out += at(c, r).glyph;
  return out;
}

const Glyphs& glyphs(bool utf8) {
  static const Glyphs unicode{"─", "│", "┌", "┐", "└", "┘", "═", "║", "╔", "╗", "╚", "╝",
                              "░", "█", "▲", "▼", "▼", "x", "•", "\xEF\xBF\xBD", "…"};
  static const Glyphs ascii{"-", "|", "+", "+", "+", "+", "=", "#", "#", "#", "#", "#",
                            ":", "#", "^", "v", "v", "x", "*", "?", "~"};
  return utf8 ? unicode : ascii;
}

namespace {

// Characters that a terminal would act on without drawing anything: the bidi embeddings,
// overrides, isolates and marks (they would reorder the cells after them) and the zero-width
// characters. They are shown as the other controls are.
bool invisible_format(uint32_t cp) {
  return cp == 0x061C || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

}  // namespace

std::vector<ShownChar> shown_chars(std::string_view s, bool utf8_out) {
  std::vector<ShownChar> out;
  const char* replacement = glyphs(utf8_out).replacement;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    const size_t n = base::utf8_decode(s, i, &cp);
    if (n == 0) {
      out.push_back(ShownChar{replacement, 1});
      ++i;
      continue;
    }
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || invisible_format(cp)) {
      out.push_back(ShownChar{cp == '\t' ? " " : utf8_out ? "\xC2\xB7" : "?", 1});
    } else if (cp < 0x80) {
      out.push_back(ShownChar{std::string(1, static_cast<char>(cp)), 1});
    } else if (!utf8_out) {
      out.push_back(ShownChar{"?", 1});
    } else {
      const int w = wcwidth(static_cast<wchar_t>(cp));
      if (w < 0 || (w == 0 && out.empty())) {
        out.push_back(ShownChar{replacement, 1});  // unprintable, or a combining mark with nothing to join
      } else {
        out.push_back(ShownChar{std::string(s.substr(i, n)), std::min(w, 2)});
      }
    }
    i += n;
  }
  return out;
}

int CellMeasure::width(std::string_view utf8, winsys::Font) const {
  return static_cast<int>(base::utf8_count(utf8)) * kCellWidth;
}

int CellMeasure::line_height(winsys::Font) const { return kCellHeight; }

void compose(Grid& grid, bool utf8) {
  grid = Grid(grid.cols(), grid.rows());
  const Glyphs& g = glyphs(utf8);
  std::map<HWND, TopPlace> places;
  for (HWND top : winsys::top_level_windows()) {
    winsys::WindowInfo info;
    if (!winsys::window_info(top, &info) || !info.visible) continue;
    const int w = info.rect.right - info.rect.left, h = info.rect.bottom - info.rect.top;
    TopPlace tp;
    tp.width = w;
    tp.height = h;
    tp.cols = std::max(0, ceil_div(w, kCellWidth));
    tp.rows = std::max(0, ceil_div(h, kCellHeight));
    if (is_dialog(info)) {
      // Centred over everything, in a frame whose top line carries the caption.
      tp.ox = std::max(1, (grid.cols() - tp.cols) / 2);
      tp.oy = std::max(1, (grid.rows() - tp.rows) / 2);
      Pen pen{grid, utf8, 0, 0, nullptr, 0, -1};
      const CellRect box{tp.ox - 1, tp.oy - 1, tp.ox + tp.cols + 1, tp.oy + tp.rows + 1};
      pen.fill(box, 0);
      pen.frame(box, kBold, true);
      for (int r = box.r0; r < box.r1; ++r)
        for (int c = box.c0; c < box.c1; ++c) pen.target(c, r, Target{});
      if (!info.text.empty() && box.c1 - box.c0 > 6) {
        const std::string caption = " " + info.text + " ";
        const int tw = text_columns(caption, utf8, false);
        const int c = box.c0 + std::max(1, (box.c1 - box.c0 - tw) / 2);
        pen.text(c, box.r0, caption, kBold | kReverse, box.c1 - 1 - c);
      }
    } else if (is_menu(info)) {
      // At its place beside its owner, in a frame, kept on the screen.
      winsys::WindowInfo owner;
      auto it = places.find(info.owner);
      if (it != places.end() && winsys::window_info(info.owner, &owner)) {
        tp.ox = it->second.ox + floor_div(info.rect.left - owner.rect.left, kCellWidth) + 1;
        tp.oy = it->second.oy + floor_div(info.rect.top - owner.rect.top, kCellHeight) + 1;
      } else {
        tp.ox = tp.oy = 1;
      }
      tp.ox = std::clamp(tp.ox, 1, std::max(1, grid.cols() - tp.cols - 1));
      tp.oy = std::clamp(tp.oy, 1, std::max(1, grid.rows() - tp.rows - 1));
      Pen pen{grid, utf8, 0, 0, nullptr, 0, -1};
      const CellRect box{tp.ox - 1, tp.oy - 1, tp.ox + tp.cols + 1, tp.oy + tp.rows + 1};
      pen.fill(box, 0);
      pen.frame(box, 0, false);
      for (int r = box.r0; r < box.r1; ++r)
        for (int c = box.c0; c < box.c1; ++c) pen.target(c, r, Target{top, POINT{-1, -1}});
    } else {
      tp.ox = tp.oy = 0;
    }
    places[top] = tp;
    paint_face(grid, top, tp, utf8);
    paint_children(grid, top, tp, utf8);
    (void)g;
  }
}

}  // namespace terminal
