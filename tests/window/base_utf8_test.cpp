// The platform's one UTF-8 helper: which bytes start a character and how long it is, and the
// steps over text that may not be UTF-8 at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/mnemonic.h"
#include "base/utf8.h"

namespace {

TEST(Utf8, SequencesAreWellFormedOrAByteOfTheirOwn) {
  struct Case {
    std::string bytes;
    size_t sequence;  // utf8_sequence_length at 0
  };
  const Case cases[] = {
      {"a", 1},
      {"\x7F", 1},
      {"\xC2\x80", 2},           // the first two-byte character
      {"\xC1\xBF", 0},           // an overlong form
      {"\xDF\xBF", 2},
      {"\xE0\xA0\x80", 3},
      {"\xE0\x9F\xBF", 0},       // overlong
      {"\xED\x9F\xBF", 3},
      {"\xED\xA0\x80", 0},       // a surrogate
      {"\xEF\xBF\xBD", 3},       // U+FFFD
      {"\xF0\x90\x80\x80", 4},
      {"\xF0\x8F\xBF\xBF", 0},   // overlong
      {"\xF4\x8F\xBF\xBF", 4},   // U+10FFFF
      {"\xF4\x90\x80\x80", 0},   // above U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\x80", 0},               // a continuation byte alone
      {"\xE2\x82", 0},           // cut short
      {"\xE2\x82\x41", 0},       // a third byte that continues nothing
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::utf8_sequence_length(c.bytes, 0), c.sequence) << testing::PrintToString(c.bytes);
    EXPECT_EQ(base::utf8_char_length(c.bytes, 0), c.bytes.empty() ? 0 : c.sequence ? c.sequence : 1);
  }
}

TEST(Utf8, StepsAndPrefixesNeverSplitACharacter) {
  // a, e-acute, a stray byte, the euro sign, a face, a cut-short sequence at the end
  const std::string s = "a\xC3\xA9\xFF\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x82";
  const std::vector<size_t> starts = {0, 1, 3, 4, 7, 11, 12, 13};
  std::vector<size_t> forward;
  for (size_t i = 0; i < s.size(); i = base::utf8_next(s, i)) forward.push_back(i);
  forward.push_back(s.size());
  EXPECT_EQ(forward, starts);
  std::vector<size_t> backward;
  for (size_t i = s.size(); i > 0; i = base::utf8_prev(s, i)) backward.insert(backward.begin(), i);
  backward.insert(backward.begin(), 0);
  EXPECT_EQ(backward, starts);
  for (size_t limit = 0; limit <= s.size() + 2; ++limit) {
    size_t n = base::utf8_prefix(s, limit);
    EXPECT_LE(n, limit);
    size_t expected = 0;
    for (size_t st : starts) {
      if (st <= limit) expected = st;
    }
    EXPECT_EQ(n, std::min(expected, s.size())) << "limit " << limit;
  }
}

TEST(Utf8, CodePointsAndPackedCharactersGoBothWays) {
  struct Case {
    uint32_t cp;
    std::string bytes;
  };
  const Case cases[] = {
      {'a', "a"},           {0x7F, "\x7F"},          {0x80, "\xC2\x80"},          {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},  {0x20AC, "\xE2\x82\xAC"}, {0xFFFD, "\xEF\xBF\xBD"},   {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    const std::string name = testing::PrintToString(c.bytes);
    EXPECT_EQ(base::utf8_encode(c.cp), c.bytes) << name;
    uint32_t cp = 0;
    EXPECT_EQ(base::utf8_decode(c.bytes, 0, &cp), c.bytes.size()) << name;
    EXPECT_EQ(cp, c.cp) << name;
    EXPECT_EQ(base::unpack_char(base::pack_char(c.bytes)), c.bytes) << name;
    EXPECT_EQ(base::pack_char(c.bytes) & 0xFF, static_cast<unsigned char>(c.bytes[0])) << name;  // first byte lowest
  }
  // what no character is comes out as U+FFFD; bytes that start no sequence decode to nothing
  EXPECT_EQ(base::utf8_encode(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(base::utf8_encode(0x110000), "\xEF\xBF\xBD");
  uint32_t cp = 7;
  EXPECT_EQ(base::utf8_decode("\xC0\x80", 0, &cp), 0u);
  EXPECT_EQ(cp, 7u);
  EXPECT_EQ(base::unpack_char(0), "");
  EXPECT_EQ(base::unpack_char(0x4100), "");  // the bytes end at the first zero
  // a stray byte, and each byte of a cut-short sequence, is a character of its own
  EXPECT_EQ(base::utf8_count("a\xC3\xA9\x80\xE2\x82"), 5u);
  EXPECT_EQ(base::utf8_count(""), 0u);
}

TEST(Utf8, AnUnfinishedSequenceIsTheStartOfOneCutShort) {
  struct Case {
    std::string bytes;
    bool unfinished;
  };
  const Case cases[] = {
      {"\xC3", true},          {"\xE2\x82", true},   {"\xF0\x9F\x98", true}, {"\xF4\x8F", true},
      {"\xC3\xA9", false},     // whole
      {"a", false},             {"", false},
      {"\x80", false},          // starts nothing
      {"\xE0\x80", false},      // could only go on as an overlong form
      {"\xED\xA0", false},      // a surrogate's start
      {"\xF4\x90", false},      // above U+10FFFF
      {"\xE2\x41", false},      // a second byte that continues nothing
      {"\xF5", false},
  };
  for (const Case& c : cases) EXPECT_EQ(base::utf8_unfinished(c.bytes), c.unfinished) << testing::PrintToString(c.bytes);
}

TEST(Mnemonic, MarksShowTheirCharacterAndNameTheKey) {
  struct Case {
    std::string text, shown;
    std::vector<size_t> marked;
    char key;
  };
  const Case cases[] = {
      {"&Search", "Search", {0}, 'S'},
      {"Cl&ose", "Close", {2}, 'O'},
      {"&&Items && m&ore", "&Items & more", {10}, 'O'},
      {"&a&b", "ab", {0, 1}, 'A'},
      {"&\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", {0}, '\xC3'},
      {"trailing &", "trailing ", {}, 0},
      {"none", "none", {}, 0},
      {"", "", {}, 0},
  };
  for (const Case& c : cases) {
    const base::MnemonicText m = base::parse_mnemonic(c.text);
    EXPECT_EQ(m.shown, c.shown) << c.text;
    EXPECT_EQ(m.marked, c.marked) << c.text;
    EXPECT_EQ(base::mnemonic_key(c.text), c.key) << c.text;
  }
  EXPECT_EQ(base::ascii_upper("listbox \xC3\xA9z_9"), "LISTBOX \xC3\xA9Z_9");  // ASCII letters only
}

}  // namespace
