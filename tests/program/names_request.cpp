// The search request's pure parts: the match count's mapping and the upper-casing of the queries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "search/names.h"
#include "search/request.h"
#include "shell/state.h"

namespace {

TEST(Request, MatchCountFromTheComboPosition) {
  reset_program();
  // The cases below depend on these positions: selection 3 equals HINDEX_20 and gives 20. CB_ERR
  // is -1, whose low byte 0xFF matches none of them, so it gives 100; 0x100 has low byte 0, which
  // is HINDEX_1, so it gives 1.
  HINDEX_1 = 0, HINDEX_5 = 1, HINDEX_10 = 2, HINDEX_20 = 3, HINDEX_100 = 4, HINDEX_EXACT = 5;
  const struct {
    LRESULT selection;
    uint8_t maxbest;
    const char* name;
  } cases[] = {
      {0, 1, "1 best"},      {1, 5, "5 best"},   {2, 10, "10 best"}, {3, 20, "20 best"},
      {4, 100, "100 best"}, {CB_ERR, 100, "nothing selected"}, {0x100, 1, "only the low byte counts"},
  };
  for (const auto& c : cases) EXPECT_EQ(best_count_for_selection(c.selection), c.maxbest) << c.name;
}

TEST(Request, UpperCasingRaisesOnlyAToZInEveryByte) {
  reset_program();
  const std::string query = "Gr\xC3\xB6\xC3\x9F" "e {x}~ 1a";  // Größe {x}~ 1a
  // Lower-case filler behind the query lets the check at index 249 show whether raising goes past
  // the terminator.
  std::memset(TEXT_BUFFER, 'q', sizeof TEXT_BUFFER);
  std::memcpy(TEXT_BUFFER, query.c_str(), query.size() + 1);
  CAPITALIZE_TEXT_BUFFER();
  EXPECT_STREQ(TEXT_BUFFER, "GR\xC3\xB6\xC3\x9F" "E {X}~ 1A");
  EXPECT_EQ(TEXT_BUFFER[249], 'Q') << "bytes behind the zero are raised too";

  // The 13 bytes take in the inner zero and the closing one, so the result is compared by length,
  // not as a C string.
  std::memcpy(T_BUFFER, "letter\0ab.cd", 13);
  CAPITALIZE_T_BUFFER();
  EXPECT_EQ(std::string(T_BUFFER, 13), std::string("LETTER\0AB.CD\0", 13));
}

}  // namespace
