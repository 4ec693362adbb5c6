// The run widths of the edit box against their plain twin, the measure of the whole prefix, over
// seeded random texts (valid and broken UTF-8) and random replacements.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/utf8.h"
#include "platform/window/controls/controls.h"
#include "platform/window/controls/text_runs.h"
#include "platform/window/winsys.h"

namespace {

// The plain twin: the width of the whole prefix, measured in one piece.
int plain_prefix(const std::string& text, size_t n) { return winsys::text_measure().width(std::string_view(text).substr(0, n)); }

std::string random_text(std::mt19937& rng, size_t n) {
  static const char* const pieces[] = {"a", "b", " ", "\\", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "\xC3", "\x01"};
  std::string s;
  while (s.size() < n) s += pieces[rng() % 10];
  return s;
}

// A position at a character start in [0, size].
size_t random_start(std::mt19937& rng, const std::string& s) {
  size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
  size_t i = 0;
  while (i < pos) {
    size_t next = controls::utf8_next(s, i);
    if (next > pos) break;
    i = next;
  }
  return i;
}

TEST(TextRuns, PrefixWidthsEqualTheWholePrefixMeasuredAfterEveryReplacement) {
  winsys::set_text_measure(nullptr);  // the fixed measure: a prefix's width is the sum of its runs'
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    std::string text = random_text(rng, rng() % 2000);
    controls::TextRuns runs;
    runs.reset(text);
    for (int step = 0; step < 60; ++step) {
      size_t a = random_start(rng, text), b = random_start(rng, text);
      if (a > b) std::swap(a, b);
      if (rng() % 4 == 0) b = a;  // an insertion
      std::string ins = rng() % 3 == 0 ? std::string() : random_text(rng, rng() % 8 == 0 ? 700 : rng() % 6);
      if (a == b && ins.empty()) continue;
      text.replace(a, b - a, ins);
      runs.replaced(text, a, b - a, ins.size());
      // the runs cover the text, one after the other, each ending at a character start
      size_t at = 0;
      for (const controls::TextRuns::Run& r : runs.runs(text)) {
        ASSERT_EQ(r.start, at) << "seed " << seed << " step " << step;
        ASSERT_GT(r.bytes, 0u);
        ASSERT_TRUE(r.bytes <= controls::TextRuns::run_bytes() || r.bytes <= 4);
        at += r.bytes;
      }
      ASSERT_EQ(at, text.size()) << "seed " << seed << " step " << step;
      for (size_t n = 0; n <= text.size(); n = controls::utf8_next(text, n)) {
        ASSERT_EQ(runs.prefix(text, n), plain_prefix(text, n)) << "seed " << seed << " step " << step << " at " << n;
        if (n == text.size()) break;
      }
      ASSERT_EQ(runs.total(text), plain_prefix(text, text.size()));
    }
  }
}

// A measure like a TrueType font's: a text is as wide as its characters advance (7 pixels each)
// plus what the last one's ink reaches past its advance (1 pixel for a byte outside UTF-8, drawn
// as U+FFFD). Widths of pieces do not add up to the width of the whole.
class Overhang : public winsys::TextMeasure {
 public:
  int width(std::string_view utf8, winsys::Font) const override {
    int w = 0;
    size_t last = 0;
    for (size_t i = 0; i < utf8.size(); i = controls::utf8_next(utf8, i)) {
      w += 7;
      last = i;
    }
    if (!utf8.empty() && base::utf8_sequence_length(utf8, last) == 0) ++w;
    return w;
  }
  int line_height(winsys::Font) const override { return 16; }
};

TEST(TextRuns, PrefixWidthsEqualTheWholePrefixWhenPiecesDoNotAddUp) {
  Overhang overhang;
  winsys::set_text_measure(&overhang);
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    // 257 bytes 0xE9 and longer, and random texts with broken bytes
    std::string text = seed == 1 ? std::string(257, '\xE9') : random_text(rng, 300 + rng() % 1500);
    controls::TextRuns runs;
    runs.reset(text);
    for (int step = 0; step < 30; ++step) {
      for (size_t n = 0; n <= text.size(); n = controls::utf8_next(text, n)) {
        ASSERT_EQ(runs.prefix(text, n), plain_prefix(text, n)) << "seed " << seed << " step " << step << " at " << n;
        if (n == text.size()) break;
      }
      ASSERT_EQ(runs.total(text), plain_prefix(text, text.size())) << "seed " << seed << " step " << step;
      // each run starts where its first character stands in the whole text
      for (const controls::TextRuns::Run& r : runs.runs(text)) {
        const size_t first_end = controls::utf8_next(text, r.start);
        ASSERT_EQ(r.x, plain_prefix(text, first_end) - overhang.width(std::string_view(text).substr(r.start, first_end - r.start), winsys::Font::Normal))
            << "seed " << seed << " step " << step << " run at " << r.start;
      }
      size_t a = random_start(rng, text), b = random_start(rng, text);
      if (a > b) std::swap(a, b);
      if (rng() % 3 == 0) b = a;
      std::string ins = rng() % 3 == 0 ? std::string() : (rng() % 2 ? std::string(1 + rng() % 300, '\xE9') : random_text(rng, rng() % 6));
      if (a == b && ins.empty()) continue;
      text.replace(a, b - a, ins);
      runs.replaced(text, a, b - a, ins.size());
    }
  }
  winsys::set_text_measure(nullptr);
}

// A measure of its own, to see that the runs measure again when the measure changes.
class Wide : public winsys::TextMeasure {
 public:
  int width(std::string_view utf8, winsys::Font) const override { return 10 * static_cast<int>(utf8.size()); }
  int line_height(winsys::Font) const override { return 16; }
};

TEST(TextRuns, AChangedMeasureIsMeasuredAgain) {
  winsys::set_text_measure(nullptr);
  const std::string text(1000, 'x');
  controls::TextRuns runs;
  runs.reset(text);
  EXPECT_EQ(runs.total(text), 7000);
  Wide wide;
  winsys::set_text_measure(&wide);
  EXPECT_EQ(runs.total(text), 10000);
  EXPECT_EQ(runs.prefix(text, 300), 3000);
  winsys::set_text_measure(nullptr);
  EXPECT_EQ(runs.prefix(text, 300), 2100);
}

}  // namespace
