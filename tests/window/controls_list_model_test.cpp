// The list model the list box and the combo box's dropped list share: type-select going round
// from a start, and selection ranges that give back what they leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/controls/list_model.h"

namespace {

controls::ListModel model_of(const std::vector<std::string>& lines) {
  controls::ListModel m;
  for (const std::string& s : lines) m.add_line(m.count(), s.c_str());
  return m;
}

TEST(ListModel, TypeSelectGoesRoundFromTheStartFoldingOnlyAsciiLetters) {
  const controls::ListModel m = model_of({"C:\\A.TXT", "b.txt", "c:\\lower", "\xC3\xA9t\xC3\xA9", "[x]", "{x}", ""});
  struct Case {
    std::string prefix;
    int start, first;
    int found;
  };
  const Case cases[] = {
      {"c", 0, 1, 2},           // after the start
      {"c", 0, 0, 0},           // the start itself when first is 0
      {"C", 2, 1, 0},           // round past the end, either case
      {"b", -1, 1, 1},          // from before the first line
      {"\xC3\xA9", 0, 1, 3},    // a character of several bytes, compared byte for byte
      {"\xC3\x89", 0, 1, -1},   // no folding beyond "A" to "Z"
      {"[", 0, 1, 4},
      {"{", 0, 1, 5},           // "{" is not "[" folded
      {"C:\\A.TXT!", 0, 0, -1}, // longer than every line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m.next_starting_with(c.prefix, c.start, c.first), c.found) << c.prefix << " from " << c.start;
  }
  EXPECT_EQ(controls::ListModel().next_starting_with("a", -1, 1), -1) << "an empty list";
}

TEST(ListModel, ARangeSetsItsLinesAndGivesBackWhatItLeaves) {
  controls::ListModel m = model_of({"0", "1", "2", "3", "4", "5", "6", "7"});
  m.sel = {1, 0, 0, 1, 0, 0, 0, 1};
  m.begin_range(true, 0);  // Ctrl held: the outside keeps its selection, the range clears
  struct Step {
    int a, b;
    std::vector<uint8_t> sel;
  };
  const Step steps[] = {
      {2, 4, {1, 0, 0, 0, 0, 0, 0, 1}},
      {2, 6, {1, 0, 0, 0, 0, 0, 0, 1}},
      {2, 2, {1, 0, 0, 1, 0, 0, 0, 1}},  // line 3 left the range: its own selection again
      {2, 0, {0, 0, 0, 1, 0, 0, 0, 1}},
  };
  for (const Step& s : steps) {
    m.set_range(s.a, s.b);
    EXPECT_EQ(m.sel, s.sel) << s.a << ".." << s.b;
  }
  m.end_range();
  m.begin_range(false, 1);  // a plain range: nothing outside it
  m.set_range(5, 6);
  EXPECT_EQ(m.sel, (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 1, 0}));
}

}  // namespace
