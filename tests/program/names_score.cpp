// The file-name similarity score: the character steps and CORRELATE's offer to the table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "results/table.h"
#include "search/score.h"
#include "search/walk.h"
#include "shell/state.h"

namespace {

uint16_t steps(const std::string& query, const std::string& guess) {
  uint8_t g[260] = {};
  std::memcpy(g, guess.data(), guess.size());
  return CORRELATE_STEPS(reinterpret_cast<const uint8_t*>(query.data()), static_cast<uint8_t>(query.size()), g,
                         static_cast<uint8_t>(guess.size()));
}

// CORRELATE on a find record filled by hand, with the table taking one candidate.
uint16_t correlate(const std::string& query, const std::string& name) {
  reset_program();
  std::memset(T_BUFFER, 0, sizeof T_BUFFER);
  std::memcpy(T_BUFFER, query.data(), query.size());
  std::memset(DTA, 0, sizeof DTA);
  std::memcpy(DTA + DTA_NAME, name.data(), name.size());
  static char pattern[260] = "C:\\DOCS\\*.*";
  SEARCH_STRING = pattern;
  MAXBEST = 1;
  MAXBESTX2 = 2;
  EMPTYTABLE();
  CORRELATE();
  return CORREL;
}

struct Case {
  const char* query;
  const char* name;
  uint16_t score;
};

const Case kCases[] = {
    {"LETTER", "LETTER", 32792},       {"LETTER", "LETTER.DOC", 32784}, {"LETTER", "LETTERS.TXT", 32782},
    {"LETTER", "MYLETTER.TXT", 32771}, {"LETTER", "LTR", 32763},        {"LETTER", "TRELLE", 32763},
    {"ABC", "ABC", 32780},             {"ABC", "AB", 32773},            {"ABC", "A.BC", 32773},
    {"ABC", "ABC.TXT", 32772},         {"ABC", "CAB", 32771},           {"ABC", "XYZ", 32753},
    {"AB", "XAB", 32769},              {"AB", "XXAB", 32767},           {"AB", "XXXAB", 32762},
    {"MY FILE", "MYFILE.TXT", 32777},  {"A", "A", 32772},               {"AAAAAAAAAAAA", "A", 32739},
    // the bounds for names and queries of 1 to 12 characters
    {"ZZZZZZZZZZZZ", "ABCDEFGH.IJK", 32708}, {"ABCDEFGH.IJK", "ABCDEFGH.IJK", 32816},
};

TEST(NameScore, WorkedExamples) {
  for (const Case& c : kCases) {
    EXPECT_EQ(steps(c.query, c.name), c.score) << c.query << " vs " << c.name << " (steps)";
    EXPECT_EQ(correlate(c.query, c.name), c.score) << c.query << " vs " << c.name << " (CORRELATE)";
  }
}

TEST(NameScore, MatchedBytesAreUsedUpAndSlantFollowsTheLastMatch) {
  uint8_t g[13] = "LTR";
  EXPECT_EQ(CORRELATE_STEPS(reinterpret_cast<const uint8_t*>("LETTER"), 6, g, 3), 32763);
  EXPECT_EQ(g[0], 255);
  EXPECT_EQ(g[1], 255);
  EXPECT_EQ(g[2], 255);
  EXPECT_EQ(g[3], 0);
  EXPECT_EQ(SLANT, 3);  // R matched at 2
}

TEST(NameScore, SearchStopsAtTheGuessFirstZeroByte) {
  // the text score's window: D sits behind a zero byte and is not found (ABCD vs AB, 0, D)
  uint8_t window[5] = {'A', 'B', 0, 'D', 0};
  EXPECT_EQ(CORRELATE_STEPS(reinterpret_cast<const uint8_t*>("ABCD"), 4, window, 4), 32766);
  EXPECT_EQ(window[3], 'D');
}

TEST(NameScore, SixteenBitUnsignedArithmetic) {
  // 249 query bytes none of which is found, against 249 window bytes: 32768 - 3*249 - 2*249
  std::string query(249, 'Q');
  std::string window(249, 'W');
  EXPECT_EQ(steps(query, window), 32768 - 5 * 249);
  std::string same(249, 'Q');
  EXPECT_EQ(steps(query, same), 32768 + 4 * 249);
}

TEST(NameScore, OfferedLineIsTheDirectoryAndTheName) {
  correlate("LETTER", "MYLETTER.TXT");
  EXPECT_EQ(CORREL_OF_FIND[1], 32771);
  EXPECT_STREQ(FIND_LINE[1], "C:\\DOCS\\MYLETTER.TXT");
  EXPECT_STREQ(SAVE_GUESS, "MYLETTER.TXT");
  EXPECT_EQ(G_LENGTH, 12);
  EXPECT_EQ(T_LENGTH, 6);
}

TEST(NameScore, QueryIsReadOnlyUpToItsZeroByte) {
  // bytes behind the terminator, left by an earlier query, are not part of the query
  reset_program();
  std::memcpy(T_BUFFER, "AB\0XYZXYZXY", 12);
  std::memset(DTA, 0, sizeof DTA);
  std::memcpy(DTA + DTA_NAME, "XAB", 3);
  static char pattern[260] = "C:\\*.*";
  SEARCH_STRING = pattern;
  MAXBEST = 1;
  MAXBESTX2 = 2;
  EMPTYTABLE();
  CORRELATE();
  EXPECT_EQ(CORREL, 32769);
  EXPECT_STREQ(FIND_LINE[1], "C:\\XAB");
}

}  // namespace
