// The 8.3 alias rule and the DOS wildcard rule, as tables of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/files/dosfs.h"

namespace {

// Pins down how long host names become 8.3 aliases and how DOS wildcards match them. Hand-written
// tables give the expected results, two bulk tests check uniqueness and length over large
// directories, and the last test compares dosfs::short_names with a slow second implementation on
// pseudo-random directories. In that implementation, plain_short_names keeps a name that is
// already valid and free, and otherwise cleans its base and extension and counts up to a free
// number. An alias depends on the names before it, so the order of a directory's hosts is part of
// the input.
struct AliasCase {
  std::vector<std::string> hosts;     // one directory, in listing order
  std::vector<std::string> expected;  // their 8.3 names
};

TEST(ShortNames, AliasRuleTable) {
  // Order decides the outcome: "Long Name" first takes LONGNA~1, so a later "longna~1", though a
  // valid 8.3 name itself, is cut to LONGNA and gets ~2.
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
      {{std::string(251, 'n') + ".txt"}, {"NNNNNN~1.TXT"}},  // 255 bytes, the longest host name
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
  // Starting at 100 keeps the hosts equally long and alike in their first six cleaned letters, so
  // all thirty compete for the same base.
  for (int i = 0; i < 30; ++i) hosts.push_back("Long name number " + std::to_string(100 + i));
  const auto got = dosfs::short_names(hosts);
  // The fixed indexes below are only valid with thirty results, so a wrong count ends the test
  // here.
  ASSERT_EQ(got.size(), 30u);
  EXPECT_EQ(got[0], "LONGNA~1");
  EXPECT_EQ(got[8], "LONGNA~9");
  // "~10" takes three of the eight places, which leaves five for the base: LONGN.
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
      // These look like aliases the other hosts would be given, so numbers are already occupied.
      // Only ten different names come out of this case.
      case 1: h = "SAMEPR~" + std::to_string(i % 50) + ".TXT"; break;
      // The resize cuts the number off again, leaving 255 equal letters, so this case yields just
      // 26 different names.
      case 2: h = std::string(255, char('a' + i % 26)) + std::to_string(i); h.resize(255); break;
      case 3: h = "\xFF\xFE " + std::to_string(i) + " .. ."; break;
      default: h = "sameprefix" + std::to_string(i); break;
    }
    hosts.push_back(h);
  }
  std::sort(hosts.begin(), hosts.end());
  // A directory can't hold the same name twice. std::unique drops only neighbouring equals, so the
  // sort has to come first.
  hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
  const auto got = dosfs::short_names(hosts);
  EXPECT_EQ(got, dosfs::short_names(hosts)) << "the same directory gives the same names";
  std::set<std::string> seen;
  for (size_t i = 0; i < got.size(); ++i) {
    const std::string& n = got[i];
    EXPECT_TRUE(seen.insert(n).second) << "duplicate " << n << " for " << hosts[i];
    EXPECT_EQ(n.find(' '), std::string::npos) << n;
    const size_t dot = n.find('.');
    // Without a dot, find gives npos and substr returns the whole name, so the limit of 8 then
    // applies to all of it.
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
  // The rows fit a comparison of blank-filled fields, 8 places for the base and 3 for the
  // extension. "A?" meets "A" because ? accepts the blank in place two, but not "ABC", whose C
  // stands where the pattern has a blank.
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
  // Eight base places and three extension places with no terminator, which is why the strings
  // below are built with an explicit length.
  char f[11];
  ASSERT_TRUE(dosfs::pattern_fields("ab*.t", f));
  // The star fills the six places left in the base with ?, while the extension "t" is padded with
  // two blanks.
  EXPECT_EQ(std::string(f, 11), "AB??????T  ");
  ASSERT_TRUE(dosfs::pattern_fields("*.*", f));
  EXPECT_EQ(std::string(f, 11), "???????????");
  ASSERT_TRUE(dosfs::pattern_fields("A", f));
  EXPECT_EQ(std::string(f, 11), "A          ");
}

}  // namespace

namespace {

// The alias rule written plainly, straight from its description, as the oracle for the fast one.
bool plain_valid_char(unsigned char c) {
  const std::string others = "!#$%&'()-@^_`{}~";
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         (c != 0 && others.find(char(c)) != std::string::npos);
}

std::string plain_upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

bool plain_valid_83(const std::string& name) {
  // Splitting at the first dot leaves a second one in the extension: "a.b.c" gives "b.c", which
  // passes the length check but fails on its dot.
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  // A dot must be followed by something, so "x." is not valid as it stands and gets an alias,
  // while "README" passes without an extension.
  if (dot != std::string::npos && (ext.empty() || ext.size() > 3)) return false;
  for (unsigned char c : base + ext)
    if (!plain_valid_char(c)) return false;
  return true;
}

// How many bytes the well-formed UTF-8 character at s[i] takes, 0 when none starts there.
size_t plain_utf8(const std::string& s, size_t i) {
  for (size_t n = 2; n <= 4; ++n) {
    // Lengths are tried in rising order, so once one runs past the end the longer ones would too.
    if (i + n > s.size()) break;
    uint32_t cp;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (n == 2 && (c & 0xE0) == 0xC0) cp = c & 0x1F;
    else if (n == 3 && (c & 0xF0) == 0xE0) cp = c & 0x0F;
    else if (n == 4 && (c & 0xF8) == 0xF0) cp = c & 0x07;
    else continue;
    bool ok = true;
    for (size_t k = 1; k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      ok = ok && (d & 0xC0) == 0x80;
      // Each continuation byte adds six bits: CE B1 starts as 0x0E and becomes 0x0E << 6 | 0x31 =
      // 0x3B1.
      cp = cp << 6 | (d & 0x3F);
    }
    // The smallest code point that needs n bytes. C0 AF decodes to 0x2F, below 0x80, so it is
    // refused as overlong and its bytes are counted singly.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && cp >= least[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) return n;
  }
  return 0;
}

std::string plain_clean(const std::string& part) {
  std::string out;
  for (size_t i = 0; i < part.size();) {
    const unsigned char c = static_cast<unsigned char>(part[i]);
    // Blanks and dots vanish without leaving a "_", so "x.tar" becomes XTAR.
    if (c == ' ' || c == '.') {
      ++i;
    } else if (plain_valid_char(c)) {
      out += plain_upper(std::string(1, char(c)));
      ++i;
    } else {
      const size_t n = plain_utf8(part, i);
      out += '_';
      // Moving on by at least one byte keeps the loop going when no sequence starts here, as with
      // "+" or a stray 0xFF.
      i += n > 0 ? n : 1;
    }
  }
  return out;
}

std::vector<std::string> plain_short_names(const std::vector<std::string>& hosts) {
  std::set<std::string> taken;
  std::vector<std::string> out;
  for (const auto& h : hosts) {
    // A valid name that is already taken falls through to numbering: after "A.TXT", "a.txt"
    // becomes A~1.TXT.
    if (plain_valid_83(h) && !taken.count(plain_upper(h))) {
      taken.insert(plain_upper(h));
      out.push_back(plain_upper(h));
      continue;
    }
    // The last dot separates the extension here, unlike in the validity check: "x.tar.gz" gives
    // base XTAR and extension GZ.
    const size_t dot = h.rfind('.');
    std::string base = plain_clean(h.substr(0, dot));
    // Cleaning comes before the cut to three, so blanks use up no places: "t x t" gives TXT.
    std::string ext = dot == std::string::npos ? "" : plain_clean(h.substr(dot + 1)).substr(0, 3);
    // ".bashrc" has nothing before its dot, and the alias still needs a base: _~1.BAS.
    if (base.empty()) base = "_";
    for (int n = 1;; ++n) {
      const std::string number = "~" + std::to_string(n);
      const std::string name = base.substr(0, 8 - number.size()) + number + (ext.empty() ? "" : "." + ext);
      // The whole name is looked up, extension included, so REPORT~1.DOC doesn't stop REPORT~1.TXT
      // from being used.
      if (!taken.count(name)) {
        taken.insert(name);
        out.push_back(name);
        break;
      }
    }
  }
  return out;
}

TEST(ShortNames, SameAsThePlainRuleOnRandomDirectories) {
  // Chosen to collide and to break up badly: "LONGNA" and "~1" can join into a ready-made alias,
  // and "\xE4\xB8" is a three-byte character lacking its last byte.
  const std::vector<std::string> pieces = {"a", "B", "long name", ".", " ", "~1", "~", "caf\xC3\xA9",
                                           "\xFF", "\xE4\xB8", "x.tar", "LONGNA", "1", "txt", "+", "_"};
  // A fixed seed gives the same directories on every run, so the number in a failure message is
  // enough to find the case again.
  uint32_t seed = 12345;
  const auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are dropped before the
    // % operations.
    return seed >> 8;
  };
  for (int dir = 0; dir < 400; ++dir) {
    std::set<std::string> unique;
    // Every fiftieth directory may draw up to 300 names, giving numbers past nine a chance to
    // occur. The set merges repeats, so count is an upper limit.
    const int count = 1 + int(next() % (dir % 50 == 0 ? 300 : 30));
    for (int i = 0; i < count; ++i) {
      std::string name;
      const int parts = 1 + int(next() % 5);
      for (int p = 0; p < parts; ++p) name += pieces[next() % pieces.size()];
      if (name != "." && name != "..") unique.insert(name);
    }
    const std::vector<std::string> hosts(unique.begin(), unique.end());
    ASSERT_EQ(dosfs::short_names(hosts), plain_short_names(hosts)) << "directory " << dir;
  }
}

}  // namespace
