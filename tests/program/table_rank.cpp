// The best-match table: fill order, insertion rules, and the sort, against a plain twin that
// exchanges the rows through row 101 one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "results/table.h"
#include "search/score.h"
#include "shell/state.h"

namespace {

char text_line[522];

void start_table(uint8_t maxbest) {
  reset_program();
  TEXTPOSTSTR = text_line;
  MAXBEST = maxbest;
  MAXBESTX2 = static_cast<uint8_t>(2 * maxbest);
  EMPTYTABLE();
}

void offer(uint16_t score, const std::string& line) {
  BESTCORRELOFFILE = score;
  std::memset(text_line, 0, sizeof text_line);
  std::memcpy(text_line, line.data(), line.size());
  ADDTOMATRIX(BESTCORRELOFFILE, TEXTPOSTSTR);
}

std::string slots() {
  std::string out;
  for (int slot = 1; slot <= MAXBEST; ++slot) {
    if (slot > 1) out += ' ';
    out += std::string(FIND_LINE[slot]) + "=" + std::to_string(CORREL_OF_FIND[slot]);
  }
  return out;
}

// The sort as the table's procedure is written: every exchange moves the rows through row 101.
void plain_quicksort(int16_t L, int16_t R) {
  int16_t I = L, J = R;
  const uint16_t X = CORREL_OF_FIND[(L + R) / 2];
  do {
    while (CORREL_OF_FIND[I] > X) ++I;
    while (X > CORREL_OF_FIND[J]) --J;
    if (I <= J) {
      const uint16_t Y = CORREL_OF_FIND[I];
      std::memmove(FIND_LINE[101], FIND_LINE[I], 255);
      CORREL_OF_FIND[I] = CORREL_OF_FIND[J];
      std::memmove(FIND_LINE[I], FIND_LINE[J], 255);
      CORREL_OF_FIND[J] = Y;
      std::memmove(FIND_LINE[J], FIND_LINE[101], 255);
      ++I;
      --J;
    }
  } while (I <= J);
  if (L < J) plain_quicksort(L, J);
  if (I < R) plain_quicksort(I, R);
}

TEST(BestTable, FillOrderIsOneFiveFourThreeTwo) {
  start_table(5);
  const char* names[] = {"A", "B", "C", "D", "E"};
  std::vector<int> slot_of;
  for (int k = 0; k < 5; ++k) {
    const int slot = MIN_FIND / 2 + 1;
    slot_of.push_back(slot);
    offer(static_cast<uint16_t>(100 + k), names[k]);
  }
  EXPECT_EQ(slot_of, (std::vector<int>{1, 5, 4, 3, 2}));
  EXPECT_EQ(slots(), "A=100 E=104 D=103 C=102 B=101");
}

TEST(BestTable, InsertionRules) {
  struct Step {
    uint16_t score;
    const char* line;
  };
  struct Case {
    const char* name;
    uint8_t maxbest;
    std::vector<Step> offers;
    const char* expected;
  };
  const Case cases[] = {
      {"an equal score does not enter a full table", 2, {{7, "FIRST"}, {9, "NINE"}, {7, "SECOND"}}, "NINE=9 FIRST=7"},
      {"score 0 never enters", 3, {{0, "ZERO"}, {5, "FIVE"}}, "FIVE=5 =0 =0"},
      {"MAXBEST 1 keeps the first of the highest", 1, {{5, "A"}, {9, "B"}, {9, "C"}, {3, "D"}}, "B=9"},
      {"unsigned comparison: top bit set ranks above", 1, {{0x7FFF, "LOW"}, {0x8001, "HIGH"}}, "HIGH=32769"},
      {"the lowest is replaced, also when it was not the last filled", 3,
       {{5, "A"}, {6, "B"}, {7, "C"}, {8, "D"}}, "D=8 C=7 B=6"},
  };
  for (const Case& c : cases) {
    start_table(c.maxbest);
    for (const Step& s : c.offers) offer(s.score, s.line);
    QUICKSORT(1, MAXBEST);
    EXPECT_EQ(slots(), c.expected) << c.name;
  }
}

// The line the callers hand over must fit a row of 255 bytes with its zero byte; the score alone
// does not let it in.
TEST(BestTable, OfferedLinesFitTheirRow) {
  struct Case {
    const char* name;
    size_t directory;  // bytes of the directory part ("D" repeated), name searches only
    size_t line;       // bytes of the name (name search) or of the whole line (text search)
    bool name_search;
    bool kept;
  };
  const Case cases[] = {
      {"text line of 254 bytes", 0, 254, false, true},
      {"text line of 255 bytes", 0, 255, false, false},
      {"directory and name of 254 bytes", 242, 12, true, true},
      {"directory and name of 255 bytes", 243, 12, true, false},
      {"name alone", 0, 12, true, true},
  };
  for (const Case& c : cases) {
    start_table(1);
    const std::string directory(c.directory, 'D');
    const std::string line(c.line, 'N');
    if (c.name_search) {
      ADDNAMETOMATRIX(900, directory, line);
    } else {
      offer(900, line);
    }
    EXPECT_EQ(CORREL_OF_FIND[1], c.kept ? 900 : 0) << c.name;
    EXPECT_EQ(std::string(FIND_LINE[1]), c.kept ? directory + line : "") << c.name;
  }
}

// The name line is the directory part and the name, joined and ended by a zero byte, whatever
// the row held before.
TEST(BestTable, NameLineReplacesALongerRow) {
  start_table(1);
  ADDNAMETOMATRIX(5, "C:\\LONG\\", "LONGNAME.TXT");
  ADDNAMETOMATRIX(6, "C:\\", "A");
  EXPECT_STREQ(FIND_LINE[1], "C:\\A");
  EXPECT_EQ(CORREL_OF_FIND[1], 6);
  ADDNAMETOMATRIX(6, "C:\\", "B");  // an equal score does not enter
  EXPECT_STREQ(FIND_LINE[1], "C:\\A");
}

TEST(BestTable, RowBehindTheZeroKeepsItsBytes) {
  start_table(1);
  offer(5, "LONGLINE");
  offer(6, "AB");
  EXPECT_EQ(std::string(FIND_LINE[1], 8), std::string("AB\0GLINE", 8));
}

TEST(BestTable, EqualScoresComeOutInTheFillAndSortOrder) {
  start_table(5);
  offer(10, "A");
  offer(20, "B");
  offer(20, "C");
  offer(20, "D");
  offer(10, "E");
  EXPECT_EQ(slots(), "A=10 E=10 D=20 C=20 B=20");
  QUICKSORT(1, 5);
  EXPECT_EQ(slots(), "C=20 B=20 D=20 A=10 E=10");
  EXPECT_STREQ(FIND_LINE[101], "E");  // the last exchange passed slot 4's line, E, through row 101
  // neither stable order: by offer (B C D A E) nor by slot (D C B A E)
}

TEST(BestTable, AfterASortTheLowestSlotIsReplaced) {
  start_table(3);
  offer(30, "X");
  offer(10, "Y");
  offer(20, "Z");
  QUICKSORT(1, 3);
  MIN_FIND = 2 * (MAXBEST - 1);  // as the listing leaves it
  EXPECT_EQ(slots(), "X=30 Z=20 Y=10");
  offer(15, "W");
  EXPECT_EQ(slots(), "X=30 Z=20 W=15");
  offer(12, "V");
  EXPECT_EQ(slots(), "X=30 Z=20 W=15");  // 12 is below the lowest, 15
}

TEST(BestTable, SortMatchesThePlainTwinOnRandomTables) {
  std::mt19937 random(7);
  for (int round = 0; round < 1000; ++round) {
    const int maxbest = std::vector<int>{1, 5, 10, 20, 100}[round % 5];
    start_table(static_cast<uint8_t>(maxbest));
    const int spread = 1 + static_cast<int>(random() % 6);  // few distinct scores: many ties
    for (int slot = 1; slot <= 100; ++slot) {
      CORREL_OF_FIND[slot] = static_cast<uint16_t>(round % 3 == 0 ? random() : 32760 + random() % spread);
      for (int b = 0; b < 255; ++b) FIND_LINE[slot][b] = static_cast<char>(random());
    }
    if (round % 7 == 0) std::fill(CORREL_OF_FIND + 1, CORREL_OF_FIND + 101, 0);
    const int R = 1 + static_cast<int>(random() % maxbest);
    TableState expected = TABLE_STATE;
    std::swap(expected, TABLE_STATE);
    plain_quicksort(1, static_cast<int16_t>(R));
    std::swap(expected, TABLE_STATE);
    QUICKSORT(1, static_cast<int16_t>(R));
    ASSERT_EQ(std::memcmp(CORREL_OF_FIND, expected.CORREL_OF_FIND, sizeof CORREL_OF_FIND), 0) << "round " << round;
    ASSERT_EQ(std::memcmp(FIND_LINE, expected.FIND_LINE, sizeof FIND_LINE), 0) << "round " << round;
  }
}

}  // namespace
