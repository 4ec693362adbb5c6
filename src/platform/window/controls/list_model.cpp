// The lines and selection of a list; see list_model.h.
#include "platform/window/controls/list_model.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace controls {

// Line bytes are appended to one shared buffer in order of arrival, while the line records and
// selection bytes shift together to keep list order. Removal only counts the dead bytes until
// compaction rewrites the buffer and every offset. A range starts with begin_range, is redrawn by
// set_range against the saved base, and ends with end_range.
bool ListModel::add_line(int index, const char* s) {
  size_t n = s ? std::strlen(s) : 0;
  size_t at = text_.size();
  // One element inserted into a vector of plain values changes nothing when it throws.
  try {
    text_.insert(text_.end(), s, s + n);
    lines_.insert(lines_.begin() + index, Line{at, n});
  } catch (const std::bad_alloc&) {
    text_.resize(at);
    return false;
  }
  try {
    sel.insert(sel.begin() + index, 0);
  } catch (const std::bad_alloc&) {
    lines_.erase(lines_.begin() + index);
    text_.resize(at);
    return false;
  }
  return true;
}

void ListModel::remove_line(int index) {
  dead_ += lines_[index].size;
  lines_.erase(lines_.begin() + index);
  sel.erase(sel.begin() + index);
  // Small lists skip compaction: with 10000 bytes held, it runs once more than 5000 are dead.
  if (dead_ > 4096 && dead_ > text_.size() / 2) compact();
}

void ListModel::clear_lines() {
  text_.clear();
  lines_.clear();
  sel.clear();
  dead_ = 0;
}

// Moves the lines' bytes together, dropping what deleted lines left behind.
void ListModel::compact() {
  std::vector<char> packed;
  packed.reserve(text_.size() - dead_);
  for (Line& l : lines_) {
    size_t at = packed.size();
    packed.insert(packed.end(), text_.begin() + static_cast<std::ptrdiff_t>(l.at),
                  text_.begin() + static_cast<std::ptrdiff_t>(l.at + l.size));
    l.at = at;
  }
  text_.swap(packed);
  dead_ = 0;
}

void ListModel::clear_selection() { std::fill(sel.begin(), sel.end(), 0); }

void ListModel::select_only(int index) {
  clear_selection();
  if (valid(index)) sel[index] = 1;
}

void ListModel::begin_range(bool keep_outside, uint8_t state) {
  range_state_ = state;
  // Forgets the previous range, so the first set_range doesn't reset its lines to the new base.
  range_valid = false;
  if (keep_outside) {
    base_ = sel;
  } else {
    base_.clear();
    clear_selection();
  }
}

void ListModel::set_range(int a, int b) {
  int lo = std::min(a, b), hi = std::max(a, b);
  int from = lo, to = hi;
  if (range_valid) {
    // Covers the old range too, so lines it leaves return to the base: going from 5..9 to 5..7
    // rewrites 5 to 9 and restores 8 and 9.
    from = std::min(from, range_lo_);
    to = std::max(to, range_hi_);
  }
  from = std::max(from, 0);
  to = std::min(to, count() - 1);
  for (int i = from; i <= to; ++i) sel[i] = (i >= lo && i <= hi) ? range_state_ : base_of(i);
  range_valid = true;
  range_lo_ = lo;
  range_hi_ = hi;
}

void ListModel::end_range() {
  range_valid = false;
  base_.clear();
  base_.shrink_to_fit();
}

int ListModel::next_starting_with(std::string_view prefix, int start, int first) const {
  int n = count();
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (int k = first; k < first + n; ++k) {
    // start + first must not be negative. With 5 lines, start 3 and first 1, the order is 4, 0, 1,
    // 2, 3; an empty list never reaches the modulo.
    int i = (start + k) % n;
    std::string_view s = line(i);
    if (s.size() < prefix.size()) continue;
    bool same = true;
    for (size_t j = 0; j < prefix.size() && same; ++j) same = lower(s[j]) == lower(prefix[j]);
    if (same) return i;
  }
  return -1;
}

}  // namespace controls
