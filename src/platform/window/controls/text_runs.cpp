// The run widths of a line of text; see text_runs.h.
#include "platform/window/controls/text_runs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/window/controls/controls.h"

namespace controls {

size_t TextRuns::run_bytes() {
  static const size_t bytes = [] {
    const char* v = std::getenv("CORVANE_WHOLE_TEXT_WIDTHS");
    return v && std::strcmp(v, "1") == 0 ? static_cast<size_t>(-1) : static_cast<size_t>(256);
  }();
  return bytes;
}

// Runs of up to run_bytes() over text[from, to), each ending at a character start, measured.
std::vector<TextRuns::Run> TextRuns::split(std::string_view text, size_t from, size_t to) const {
  std::vector<Run> out;
  const winsys::TextMeasure& tm = winsys::text_measure();
  const size_t most = run_bytes();
  while (from < to) {
    size_t end = to - from <= most ? to : from + utf8_prefix(text.substr(from, to - from), most);
    if (end == from) end = utf8_next(text, from);  // never an empty run
    Run r;
    r.start = from;
    r.bytes = end - from;
    // A run followed by another is as wide as its glyphs advance, not as far as its last glyph's
    // ink reaches (U+FFFD reaches a pixel past its advance): measured with the next character and
    // that character taken off, so the next run starts where it stands in the whole text.
    const size_t next = end < text.size() ? utf8_next(text, end) : end;
    r.width = next > end ? tm.width(text.substr(from, next - from)) - tm.width(text.substr(end, next - end))
                         : tm.width(text.substr(from, end - from));
    out.push_back(r);
    from = end;
  }
  return out;
}

void TextRuns::place_from(size_t index) {
  for (size_t i = index; i < runs_.size(); ++i) {
    runs_[i].start = i == 0 ? 0 : runs_[i - 1].start + runs_[i - 1].bytes;
    runs_[i].x = i == 0 ? 0 : runs_[i - 1].x + runs_[i - 1].width;
  }
}

void TextRuns::reset(std::string_view text) {
  runs_ = split(text, 0, text.size());
  place_from(0);
  generation_ = winsys::text_measure_generation();
  measured_ = true;
}

void TextRuns::check_measure(std::string_view text) {
  if (!measured_ || generation_ != winsys::text_measure_generation()) reset(text);
}

size_t TextRuns::run_at(size_t pos) const {
  // the last run starting at or before pos
  auto it = std::upper_bound(runs_.begin(), runs_.end(), pos, [](size_t p, const Run& r) { return p < r.start; });
  return it == runs_.begin() ? 0 : static_cast<size_t>(it - runs_.begin()) - 1;
}

void TextRuns::replaced(std::string_view text, size_t at, size_t removed, size_t inserted) {
  if (!measured_ || generation_ != winsys::text_measure_generation() || runs_.empty()) {
    reset(text);
    return;
  }
  // The runs the replaced bytes touch, measured again with what took their place; a run that
  // comes out short takes its neighbour in, so the runs stay few. The run before them is measured
  // again too: its width depends on the character that follows it.
  size_t first = run_at(at);
  size_t last = removed ? run_at(at + removed - 1) : first;
  if (first > 0) --first;
  size_t from = runs_[first].start;
  size_t old_end = runs_[last].start + runs_[last].bytes;
  size_t to = old_end - removed + inserted;
  if (to - from < run_bytes()) {
    if (last + 1 < runs_.size()) {
      ++last;
      to += runs_[last].bytes;
    } else if (first > 0) {
      --first;
      from = runs_[first].start;
    }
  }
  std::vector<Run> fresh = split(text, from, to);
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(first), runs_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(first), fresh.begin(), fresh.end());
  place_from(first);
}

int TextRuns::prefix(std::string_view text, size_t n) {
  check_measure(text);
  if (runs_.empty() || n == 0) return 0;
  if (n >= text.size()) return runs_.back().x + runs_.back().width;
  // Measured within the run that holds the character before n, so that the prefix reaches as far
  // as its last glyph does, as the whole prefix measured in one piece would.
  const Run& r = runs_[run_at(n - 1)];
  return r.x + winsys::text_measure().width(text.substr(r.start, n - r.start));
}

int TextRuns::total(std::string_view text) {
  check_measure(text);
  return runs_.empty() ? 0 : runs_.back().x + runs_.back().width;
}

const std::vector<TextRuns::Run>& TextRuns::runs(std::string_view text) {
  check_measure(text);
  return runs_;
}

}  // namespace controls
