// The lines of a list and what is selected of them: the list box's lines and selection ranges,
// and the combo box's dropped list. The lines are byte strings (no zero byte kept) stored one
// after the other; a search empties and refills a list over and over, so emptying keeps the room
// and refilling allocates nothing. A deleted line leaves its bytes behind until they make up half
// of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace controls {

class ListModel {
 public:
  int count() const { return static_cast<int>(lines_.size()); }
  bool valid(int i) const { return i >= 0 && i < count(); }
  std::string_view line(int i) const { return std::string_view(text_.data() + lines_[i].at, lines_[i].size); }
  size_t line_size(int i) const { return lines_[i].size; }

  // index in 0..count(); s may be null (an empty line). The new line is not selected. False,
  // with nothing changed, when the memory for it is not there.
  bool add_line(int index, const char* s);
  void remove_line(int index);
  void clear_lines();

  // ---- the selection: one byte a line, 0 or 1
  std::vector<uint8_t> sel;  // parallel to the lines
  void clear_selection();
  void select_only(int index);  // nothing when index is not a line

  // A range of lines set to one state while the lines outside it keep a base: the range a drag
  // or Shift sets from the anchor grows and shrinks, and what it leaves goes back to the base.
  void begin_range(bool keep_outside, uint8_t state);  // the base: the selection now, or nothing
  void set_range(int a, int b);                        // lo..hi (either order) to the range's state
  void end_range();                                    // the range becomes plain selection
  bool range_valid = false;

  // ---- type-select
  // The first line, going round from `start + first` (start may be -1), whose bytes begin with
  // `prefix`, letters "A" to "Z" in either case; -1 when none does.
  int next_starting_with(std::string_view prefix, int start, int first) const;

 private:
  struct Line {
    size_t at = 0;
    size_t size = 0;
  };
  void compact();
  uint8_t base_of(int i) const { return i < static_cast<int>(base_.size()) ? base_[i] : 0; }

  std::vector<char> text_;
  std::vector<Line> lines_;
  size_t dead_ = 0;  // bytes in text_ no line uses
  uint8_t range_state_ = 1;
  int range_lo_ = 0, range_hi_ = 0;  // the range set now
  std::vector<uint8_t> base_;        // the selection outside the range (empty: nothing selected)
};

}  // namespace controls
