// The 8.3 alias rule and the DOS wildcard rule, as tables of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/files/dosfs.h"

namespace {

struct AliasCase {
  std::vector<std::string> hosts;     // one directory, in listing order
  std::vector<std::string> expected;  // their 8.3 names
};

TEST(ShortNames, AliasRuleTable) {
  const std::vector<AliasCase> cases = {
      {{"My Letter.txt"}, {"MYLETT~1.TXT"}},
      {{"x.tar.gz"}, {"XTAR~1.GZ"}},
      {{"caf\xC3\xA9.txt"}, {"CAF_~1.TXT"}},
      {{"Long Directory Name"}, {"LONGDI~1"}},
      {{"A.TXT", "a.txt"}, {"A.TXT", "A~1.TXT"}},
      {{"readme.txt", "README"}, {"README.TXT", "README"}},
      {{"AUTOEXEC.BAT"}, {"AUTOEXEC.BAT"}},
      {{"hello.html"}, {"HELLO~1.HTM"}},
      {{".txt"}, {"_~1.TXT"}},
      {{".bashrc"}, {"_~1.BAS"}},
      {{"a.b.c.d.e"}, {"ABCD~1.E"}},
      {{"...."}, {"_~1"}},
      {{"x."}, {"X~1"}},
      {{"a+b=c.txt"}, {"A_B_C~1.TXT"}},
      {{"  spaced  out .t x t"}, {"SPACED~1.TXT"}},
      // a stray byte that starts no UTF-8 sequence is one "_" each
      {{"ab\xFF\xFE.txt"}, {"AB__~1.TXT"}},
      // a whole sequence is one "_": Greek alpha (2 bytes), a CJK ideograph (3), an emoji (4)
      {{"\xCE\xB1\xE4\xB8\xAD\xF0\x9F\x98\x80"}, {"___~1"}},
      // an overlong form is not UTF-8: both bytes count
      {{"\xC0\xAF"}, {"__~1"}},
      {{"LONGNA~1", "Long Name"}, {"LONGNA~1", "LONGNA~2"}},
      {{"Long Name", "longna~1"}, {"LONGNA~1", "LONGNA~2"}},
      {{"Report 1.doc", "Report 2.doc", "Report 3.doc"}, {"REPORT~1.DOC", "REPORT~2.DOC", "REPORT~3.DOC"}},
      // different extensions do not share numbers
      {{"Report 1.doc", "Report 1.txt"}, {"REPORT~1.DOC", "REPORT~1.TXT"}},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& h : c.hosts) label += "[" + h + "]";
    EXPECT_EQ(dosfs::short_names(c.hosts), c.expected) << label;
  }
}

TEST(ShortNames, NumbersPastNineShortenTheBase) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 30; ++i) hosts.push_back("Long name number " + std::to_string(100 + i));
  const auto got = dosfs::short_names(hosts);
  ASSERT_EQ(got.size(), 30u);
  EXPECT_EQ(got[0], "LONGNA~1");
  EXPECT_EQ(got[8], "LONGNA~9");
  EXPECT_EQ(got[9], "LONGN~10");
  EXPECT_EQ(got[29], "LONGN~30");
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), 30u) << "names must be unique";
  for (const auto& n : got) EXPECT_LE(n.size(), 8u) << n;
}

TEST(ShortNames, UniqueStableAndWithoutBlanksOverManyAwkwardNames) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 2000; ++i) {
    std::string h;
    switch (i % 5) {
      case 0: h = "same prefix " + std::to_string(i) + ".txt"; break;
      case 1: h = "SAMEPR~" + std::to_string(i % 50) + ".TXT"; break;
      case 2: h = std::string(255, char('a' + i % 26)) + std::to_string(i); h.resize(255); break;
      case 3: h = "\xFF\xFE " + std::to_string(i) + " .. ."; break;
      default: h = "sameprefix" + std::to_string(i); break;
    }
    hosts.push_back(h);
  }
  std::sort(hosts.begin(), hosts.end());
  hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
  const auto got = dosfs::short_names(hosts);
  EXPECT_EQ(got, dosfs::short_names(hosts)) << "the same directory gives the same names";
  std::set<std::string> seen;
  for (size_t i = 0; i < got.size(); ++i) {
    const std::string& n = got[i];
    EXPECT_TRUE(seen.insert(n).second) << "duplicate " << n << " for " << hosts[i];
    EXPECT_EQ(n.find(' '), std::string::npos) << n;
    const size_t dot = n.find('.');
    EXPECT_LE(n.substr(0, dot).size(), 8u) << n;
    if (dot != std::string::npos) {
      EXPECT_LE(n.size() - dot - 1, 3u) << n;
    }
    for (unsigned char c : n) EXPECT_TRUE(c > 0x20 && c < 0x7F && !(c >= 'a' && c <= 'z')) << n;
  }
}

struct WildCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(Wildcards, EightThreeRuleTable) {
  const WildCase cases[] = {
      {"*.*", "README.TXT", true},
      {"*.*", "MAKEFILE", true},
      {"*", "MAKEFILE", true},
      {"*", "README.TXT", false},  // no dot: only names without an extension
      {"LETTER", "LETTER", true},
      {"LETTER", "LETTER.DOC", false},
      {"LETTER.*", "LETTER", true},
      {"LETTER.*", "LETTER.DOC", true},
      {"L?TTER.DOC", "LATTER.DOC", true},
      {"L?TTER.DOC", "LETTER.DOC", true},
      {"*.TXT", "A.TXT", true},
      {"*.TXT", "A.TX", false},
      {"*.bat", "AUTOEXEC.BAT", true},  // case ignored
      {"a?", "A", true},                // ? matches the blank fill
      {"A?", "AB", true},
      {"A?", "ABC", false},
      {"???.TXT", "A.TXT", true},
      {"???.TXT", "ABCD.TXT", false},
      {"ABCDEFGHIJ", "ABCDEFGH", true},  // characters past 8 are not read
      {"ABCDEFGH.TXTX", "ABCDEFGH.TXT", true},
      {"A*B", "AXYZ", true},  // characters after * in its field are ignored
      {"A*B", "A", true},
      {"*A", "XYZ", true},
      {"A B", "AB", true},  // a blank inside is dropped
      {"A B.T T", "AB.TT", true},
      {" A", "A", false},  // a leading blank: refused
      {"   ", "A", false},
      {"", "A", false},
      {"A.B.C", "A.B", false},  // two dots: refused
      {"A<B", "A", false},
      {"A|B", "A", false},
      {"A\x01", "A", false},
      {"caf\xC3\xA9", "CAF_~1", false},
      {"A+B", "A_B", false},  // no 8.3 name holds "+"
      {"MYLETT~1.TXT", "MYLETT~1.TXT", true},
      {"myl*.t?t", "MYLETT~1.TXT", true},
      {".*", "README.TXT", false},  // an empty base: only blanks
      {"*.", "MAKEFILE", true},     // a dot with nothing after: blank extension
      {"*.", "A.TXT", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dosfs::wildcard_match(c.pattern, c.name), c.matches)
        << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
}

TEST(Wildcards, PatternFields) {
  char f[11];
  ASSERT_TRUE(dosfs::pattern_fields("ab*.t", f));
  EXPECT_EQ(std::string(f, 11), "AB??????T  ");
  ASSERT_TRUE(dosfs::pattern_fields("*.*", f));
  EXPECT_EQ(std::string(f, 11), "???????????");
  ASSERT_TRUE(dosfs::pattern_fields("A", f));
  EXPECT_EQ(std::string(f, 11), "A          ");
}

}  // namespace
