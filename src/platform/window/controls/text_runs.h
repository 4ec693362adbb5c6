// The widths of a single line of text kept in runs of a few hundred bytes, each measured on its
// own. The width of a prefix is the sum of the runs before it plus the measure of the rest inside
// its run, so a caret move or a keystroke measures at most a few runs however long the text is,
// and painting draws only the runs in view. A text of one run (every text that fits a box) is
// measured and drawn whole. CORVANE_WHOLE_TEXT_WIDTHS=1 keeps the whole text as one run.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace controls {

class TextRuns {
 public:
  struct Run {
    size_t start = 0;  // byte offset in the text, at a character start
    size_t bytes = 0;
    int x = 0;         // the widths of the runs before it
    int width = 0;
  };

  // Measures `text` afresh.
  void reset(std::string_view text);
  // `text` is the text after `removed` bytes at `at` were replaced by `inserted` bytes.
  void replaced(std::string_view text, size_t at, size_t removed, size_t inserted);
  // The width of text[0, n); n at a character start. Measures afresh when the window system's
  // measure changed since.
  int prefix(std::string_view text, size_t n);
  int total(std::string_view text);
  // The runs, their widths up to date.
  const std::vector<Run>& runs(std::string_view text);

  // The largest run in bytes (a run ends at a character start at or before it).
  static size_t run_bytes();

 private:
  void check_measure(std::string_view text);
  void place_from(size_t index);  // start and x of the runs from `index` on
  std::vector<Run> split(std::string_view text, size_t from, size_t to) const;
  size_t run_at(size_t pos) const;  // the run holding byte pos (the last run for pos == size)

  std::vector<Run> runs_;
  unsigned generation_ = 0;
  bool measured_ = false;
};

}  // namespace controls
