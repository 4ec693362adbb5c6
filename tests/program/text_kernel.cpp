// The text searches' pure parts: eligibility, cleaning, the text score and its worked examples,
// the result line, and the fast scan kernels against the plain scan on random chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "search/score.h"
#include "search/textkernel.h"
#include "search/textsearch.h"
#include "shell/state.h"
#include "text_plain.h"

namespace {

// Copies by the string's length, so zero bytes inside it are kept and no closing zero is added.
std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// The table fixes three rules. The listed endings count anywhere in the name (PLAN.BMP.TXT is
// passed over), a longer ending still matches (.EXEC), and the case matters (photo.bmp is read
// although PICTURE.BMP is not). A name without an ending, or an empty one, is read.
TEST(TextEligibility, ReadsOrPassesOverByName) {
  const struct {
    const char* name;
    bool read;
  } cases[] = {
      {"README.TXT", true},    {"AUTOEXEC.BAT", true}, {"CONFIG.SYS", true},   {"LETTER.DOC", true},
      {"DATA", true},          {"X.CO", true},         {"photo.bmp", true},    {"SETUP.EXE", false},
      {"COMMAND.COM", false},  {"PICTURE.BMP", false}, {"ARCHIVE.ZIP", false}, {"ICON.GX1", false},
      {"PLAN.BMP.TXT", false}, {"A.DLL", false},       {"F.FNT", false},       {"F.FON", false},
      {"G.GRB", false},        {"I.IMG", false},       {"L.LIB", false},       {"L.LNK", false},
      {"O.OBJ", false},        {"O.OVD", false},       {"O.OVL", false},       {"O.OVR", false},
      {"P.PGM", false},        {"P.PIC", false},       {"P.PIF", false},       {"P.PIX", false},
      {"P.PRG", false},        {"T.TIF", false},       {"W.WMF", false},       {"X.EX", true},
      {".EXEC", false},        {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(POSSIBLEASCIFILE(c.name), c.read) << c.name;
}

// A run of blanks at the start or the end also shrinks to one space and is not removed, so "
// lead" keeps one leading space. Control bytes and bytes from 127 up count as blanks.
TEST(TextClean, RunsBecomeOneSpace) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"abc", "abc"},
      {"a  b\t\r\nc", "a b c"},
      {"  lead", " lead"},
      {"trail \r\n", "trail "},
      {std::string("x\x7f\x80y\xff\xfe", 6), "x y "},
      {std::string("\x01\x1f!~", 4), " !~"},
      {"C:\\A ... \r\n text", "C:\\A ... text"},
      {"", ""},
  };
  for (const auto& c : cases) {
    char buffer[600];
    // CLEAN works in place on a zero-terminated buffer, so the closing zero is copied too.
    std::memcpy(buffer, c.in.c_str(), c.in.size() + 1);
    CLEAN(buffer);
    EXPECT_EQ(std::string(buffer), c.out) << "input: " << c.in;
    // The plain version is held to the same table, because later tests use the plain functions as
    // their measure.
    EXPECT_EQ(plain::clean(c.in), c.out) << "oracle, input: " << c.in;
  }
}

TEST(TextClean, EveryByteFrom127To255IsBlank) {
  // The counter is an int because a byte counter would wrap at 255 and the loop would not end.
  for (int b = 127; b < 256; ++b) {
    char buffer[4] = {'a', static_cast<char>(b), 'b', 0};
    CLEAN(buffer);
    EXPECT_STREQ(buffer, "a b") << "byte " << b;
  }
}

// A full chunk of 30,000 bytes stops at 29739 whatever the query length. A shorter one stops at n
// - L, for example 29999 - 7 = 29992, and the result does not drop below 0 when the query is
// longer than the data.
TEST(TextScanPositions, LastPositionTested) {
  const struct {
    int32_t n, L, last;
  } cases[] = {
      {30000, 1, 29739}, {30000, 249, 29739}, {29999, 1, 29998}, {29999, 7, 29992}, {261, 249, 12},
      {260, 7, 253},     {7, 7, 0},           {6, 7, 0},         {0, 3, 0},         {1, 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(last_scan_position(c.n, c.L), c.last) << "n=" << c.n << " L=" << c.L;
    // -1 would show that no position was visited. Even with n = 0 the expected last position is 0,
    // so one position is tested.
    int32_t visited_last = -1;
    plain::visit_positions(c.n, c.L, [&](int32_t j) { visited_last = j; });
    EXPECT_EQ(visited_last, c.last) << "oracle, n=" << c.n << " L=" << c.L;
  }
}

// ---------------------------------------------------------------- the text score

struct ScoreCase {
  const char* name;
  std::string query;   // as typed
  // May contain zero bytes, so its length comes from the string's size and not from a terminator.
  std::string window;  // L bytes of file text
  uint16_t score;
};

// The scores are counted from 32768. An equal byte in an equal window adds 4, so 249 of them give
// 32768 + 996 = 33764. A letter that is not found costs 5 and a space 2: TEA CUP against XXXXXXX
// gives 32768 - 6 * 5 - 2 = 32736. A window byte serves once, so AA against AB is 4 - 5 = -1. A
// zero byte ends the window: ABCD against AB, zero, D is 4 + 4 - 5 - 5 = -2.
const ScoreCase SCORE_CASES[] = {
    {"THE CUP", "tea cup", "THE CUP", 32780},
    {"TEA CUP", "tea cup", "TEA CUP", 32796},
    {"TEACUP+space", "tea cup", "TEACUP ", 32786},
    {"CUP TEA", "tea cup", "CUP TEA", 32781},
    {"A TEA C", "tea cup", "A TEA C", 32770},
    {"TEAPOTS", "tea cup", "TEAPOTS", 32768},
    {"seven spaces", "tea cup", "       ", 32738},
    {"XXXXXXX", "tea cup", "XXXXXXX", 32736},
    {"seven zeros", "tea cup", std::string(7, '\0'), 32736},
    {"TEA zero CUP", "tea cup", std::string("TEA\0CUP", 7), 32763},
    {"lower case window", "tea cup", "the cup", 32780},
    {"AA against AB", "aa", "AB", 32767},
    {"ABCD against AB zero D", "abcd", std::string("AB\0D", 4), 32766},
    {"L=1 equal", "q", "Q", 32772},
    {"L=249 equal", std::string(249, 'k'), std::string(249, 'K'), 33764},
    {"spaces against none", "    ", "ABCD", 32768 - 8},
};

// Puts a query where CORRELATE_TEXT reads it. The whole buffer is cleared first, so no tail of a
// longer earlier query stays behind the new one, and the length is stored separately.
void set_text_query(const std::string& typed) {
  const std::string folded = plain::fold(typed);
  std::memset(TEXT_BUFFER, 0, sizeof TEXT_BUFFER);
  std::memcpy(TEXT_BUFFER, folded.data(), folded.size());
  TEXT_LENGTH = static_cast<uint16_t>(folded.size());
}

// CORRELATE_TEXT takes its input from globals and leaves the score in CORREL. When the score beats
// BESTCORRELOFFILE, it also raises that value and sets BETTERFIND, so the three results are
// checked together.
TEST(TextScore, WorkedExamples) {
  for (const auto& c : SCORE_CASES) {
    set_text_query(c.query);
    std::memset(BESTTEXTG_LINE, 0, sizeof BESTTEXTG_LINE);
    // Copied byte by byte because a string copy would stop at the zero bytes in some windows. The
    // window is folded here, as the program's own step for making a window does it.
    for (size_t i = 0; i < c.window.size(); ++i) BESTTEXTG_LINE[i] = plain::fold(static_cast<uint8_t>(c.window[i]));
    BESTCORRELOFFILE = 0;
    CORRELATE_TEXT();
    EXPECT_EQ(CORREL, c.score) << c.name;
    EXPECT_TRUE(BETTERFIND) << c.name << ": the first score of a file is always its best";
    EXPECT_EQ(BESTCORRELOFFILE, c.score) << c.name;
    const std::string q = plain::fold(c.query);
    // The plain score gets the window unfolded and folds it itself, which the lower case row
    // shows.
    EXPECT_EQ(plain::score(reinterpret_cast<const uint8_t*>(q.data()), static_cast<int>(q.size()),
                           reinterpret_cast<const uint8_t*>(c.window.data())),
              c.score)
        << "oracle: " << c.name;
  }
}

TEST(TextScore, OnlyAStrictlyHigherScoreIsANewBest) {
  set_text_query("tea cup");
  // THE CUP scores 32780 for this query, so the three calls below place the earlier best at the
  // score, one below it and ten above it. The window is written anew each time, so no call depends
  // on what the last one left there.
  const auto run = [](uint16_t best) {
    std::memcpy(BESTTEXTG_LINE, "THE CUP", 8);
    BESTCORRELOFFILE = best;
    CORRELATE_TEXT();
  };
  run(32780);
  EXPECT_FALSE(BETTERFIND) << "equal score";
  EXPECT_EQ(BESTCORRELOFFILE, 32780);
  run(32779);
  EXPECT_TRUE(BETTERFIND) << "higher score";
  EXPECT_EQ(BESTCORRELOFFILE, 32780);
  run(32790);
  EXPECT_FALSE(BETTERFIND) << "lower score";
  EXPECT_EQ(BESTCORRELOFFILE, 32790);
}

TEST(TextScore, MatchesTheOracleOnRandomWindows) {
  std::mt19937 rng(7);
  // The length of 13 takes in the literal's closing zero, so two of the thirteen bytes are zero
  // and windows that end early are frequent.
  const std::string alphabet = std::string("aAbBcC ee\0\xff\x80", 13);
  for (int round = 0; round < 3000; ++round) {
    // One round in ten may use lengths up to 249; the others stay at 12 or less, where partial
    // matches are more varied.
    const int L = 1 + static_cast<int>(rng() % (round % 10 == 0 ? 249 : 12));
    std::string query, window;
    for (int i = 0; i < L; ++i) {
      char c;
      // A query holds no zero byte, so zeros are drawn again; the window may have them.
      do c = alphabet[rng() % alphabet.size()];
      while (c == 0);
      query += c;
      window += alphabet[rng() % alphabet.size()];
    }
    set_text_query(query);
    for (int i = 0; i < L; ++i) BESTTEXTG_LINE[i] = plain::fold(static_cast<uint8_t>(window[i]));
    // An earlier, longer window may have left bytes here, so the end is marked for each round.
    BESTTEXTG_LINE[L] = 0;
    BESTCORRELOFFILE = 0;
    CORRELATE_TEXT();
    const std::string q = plain::fold(query);
    ASSERT_EQ(CORREL, plain::score(reinterpret_cast<const uint8_t*>(q.data()), L,
                                   reinterpret_cast<const uint8_t*>(window.data())))
        << "round " << round;
  }
}

// ---------------------------------------------------------------- the result line

struct Buffers {
  // The three arrays stand in for the buffers that the program reaches through global pointers.
  // The constructor aims the pointers at them, so an object has to outlive the calls that use
  // them, and two objects at once would compete for the same pointers. The tests keep it on the
  // heap.
  uint8_t file[FILE_BUFFER_SIZE] = {};
  char open[STRING_BUFFER_SIZE] = {};
  char post[TEXTPOSTSTR_SIZE] = {};
  Buffers() {
    FILE_BUFFER = file;
    OPENSTRING = open;
    TEXTPOSTSTR = post;
  }
  ~Buffers() {
    // Cleared so that the globals do not point into freed memory when the next test starts.
    FILE_BUFFER = nullptr;
    OPENSTRING = nullptr;
    TEXTPOSTSTR = nullptr;
  }
};

TEST(TextScanSteps, OpenStringAndWindows) {
  auto buffers = std::make_unique<Buffers>();
  // The search pattern after the last backslash is replaced by the name in DIRINFO, which gives
  // C:\DOCS\NOTE.TXT below.
  char dir[STRING_BUFFER_SIZE] = "C:\\DOCS\\*.*";
  char window[STRING_BUFFER_SIZE];
  DIRSEARCH_STRING = dir;
  TEXTG_LINE = window;
  // Nine bytes: the eight of the name and its closing zero.
  std::memcpy(DIRINFO.NAME, "NOTE.TXT", 9);
  CREATEOPENSTRING();
  EXPECT_STREQ(OPENSTRING, "C:\\DOCS\\NOTE.TXT");
  // the window: exactly L bytes from JPTR, zero bytes included, "a" to "z" folded only
  const std::string bytes("xa\0z{\xe9`Q", 8);
  std::memcpy(buffers->file, bytes.data(), bytes.size());
  // From position 1, seven bytes give a, zero, z, {, E9, ` and Q. The characters { and ` lie
  // directly beside z and a in the character set, so they would show a folding range that is one
  // too wide.
  TEXT_LENGTH = 7;
  JPTR = 1;
  // The filler makes the closing zero visible: if the window were not terminated, the eighth byte
  // would still be k.
  std::memset(window, 'k', sizeof window);
  MAKETEXTG_LINE();
  EXPECT_EQ(std::string(window, 8), std::string("A\0Z{\xe9`Q\0", 8));
  std::memset(BESTTEXTG_LINE, 'k', sizeof BESTTEXTG_LINE);
  MAKEBESTTEXTG_LINE();
  EXPECT_EQ(std::memcmp(BESTTEXTG_LINE, window, 8), 0);
  // These two point to local arrays that Buffers does not manage, so they are reset before the
  // arrays go out of scope.
  DIRSEARCH_STRING = nullptr;
  TEXTG_LINE = nullptr;
}

const std::string MENU = "Breakfast: toast and tea.\r\nLunch: soup in a tea cup, bread.\r\n";

// Follows one match from the search to the finished line. The last position is 61 - 7 = 54, the
// match is at 44, and a search from 45 on reports -1. The excerpt starts 25 bytes before the
// match, at 19, which is the d of "and"; each CR LF pair comes out as one space.
TEST(TextResultLine, MenuExample) {
  ASSERT_EQ(MENU.size(), 61u);
  auto buffers = std::make_unique<Buffers>();
  std::memcpy(buffers->file, MENU.data(), MENU.size());
  std::strcpy(OPENSTRING, "C:\\NOTES\\MENU.TXT");
  ExactQuery q;
  prepare_exact_query(q, "TEA CUP");
  ASSERT_EQ(next_exact_match(q, buffers->file, 0, last_scan_position(61, 7)), 44);
  ASSERT_EQ(next_exact_match(q, buffers->file, 45, last_scan_position(61, 7)), -1);
  JPTR = 44;
  build_text_result_line();
  EXPECT_STREQ(TEXTPOSTSTR, "C:\\NOTES\\MENU.TXT ... d tea. Lunch: soup in a tea cup, bread. ");
  EXPECT_EQ(plain::result_line("C:\\NOTES\\MENU.TXT", plain::Chunk(bytes_of(MENU)), 44), TEXTPOSTSTR);
}

// The excerpt begins 25 bytes before the match, or at 0 when there are fewer: 26 gives 1, and 111
// gives 86. It is cut so that path, separator and excerpt make 249 characters. The data has no
// blanks, so cleaning does not change the count.
TEST(TextResultLine, ExcerptStartAndLength) {
  auto buffers = std::make_unique<Buffers>();
  for (int i = 0; i < 400; ++i) buffers->file[i] = static_cast<uint8_t>('A' + i % 26);
  std::strcpy(OPENSTRING, "C:\\F");
  const struct {
    int32_t at;
    int32_t first;  // chunk position of the excerpt's first byte
  } cases[] = {{0, 0}, {10, 0}, {25, 0}, {26, 1}, {111, 86}};
  for (const auto& c : cases) {
    JPTR = c.at;
    build_text_result_line();
    std::string expected = "C:\\F ... ";
    // The path and separator take 9 characters, which leaves 240 for the excerpt. The latest
    // start, 86, therefore reads up to 325, still within the 400 bytes filled.
    for (int i = c.first; expected.size() < 249; ++i) expected += static_cast<char>(buffers->file[i]);
    EXPECT_EQ(std::string(TEXTPOSTSTR), expected) << "at " << c.at;
  }
  // a path that leaves no room keeps the path and the separator only
  std::string long_path = "C:\\" + std::string(246, 'P');
  // This path has 3 + 246 = 249 characters and uses up the limit alone. The separator is still
  // added, so the line has 254 characters and a closing zero.
  std::strcpy(OPENSTRING, long_path.c_str());
  JPTR = 0;
  build_text_result_line();
  EXPECT_EQ(std::string(TEXTPOSTSTR), long_path + " ... ");
}

// The plain scan must give the known answers, and the fast scan must then give the same list of
// new bests, not merely the same last one.
TEST(TextBestExamples, TeaPotAndCoffeeInMenu) {
  const plain::Chunk c(bytes_of(MENU));
  const struct {
    const char* query;
    int32_t at;
    uint16_t score;
  } cases[] = {{"tea pot", 44, 32774}, {"coffee", 30, 32752}};
  for (const auto& k : cases) {
    const std::string q = plain::fold(k.query);
    const auto events = plain::best_events(c, q, 0);
    ASSERT_FALSE(events.empty()) << k.query;
    // Each event is a position with a score higher than those before it, so the last event is the
    // best of the chunk.
    EXPECT_EQ(events.back().first, k.at) << k.query;
    EXPECT_EQ(events.back().second, k.score) << k.query;
    const auto owner = std::make_unique<BestQuery>();
    BestQuery& bq = *owner;
    prepare_best_query(bq, reinterpret_cast<const uint8_t*>(q.data()), static_cast<int32_t>(q.size()));
    std::vector<std::pair<int32_t, uint16_t>> fast;
    // The fast scan hands over the positions it cannot rule out. The callback scores them exactly
    // and returns the best so far, which the scan uses as its threshold from there on.
    best_scan_positions(bq, c.bytes.data(), 0, last_scan_position(c.n, bq.length), 0, [&](int32_t j) -> uint16_t {
      const uint16_t best = fast.empty() ? 0 : fast.back().second;
      const uint16_t s = plain::score(bq.text, bq.length, c.bytes.data() + j);
      // Strictly greater, so among equal scores the earliest position stays.
      if (s > best) fast.emplace_back(j, s);
      return fast.empty() ? 0 : fast.back().second;
    });
    EXPECT_EQ(fast, events) << k.query;
  }
}

// ---------------------------------------------------------------- fast kernels against the plain scan

// Random chunk contents and queries drawn from a small alphabet, so that matches, repeated
// letters, spaces, zero bytes and bytes of 128 and more are frequent.
struct RandomCase {
  std::vector<uint8_t> data;
  // The kernels take folded queries, and one of them is prepared from a zero-terminated string, so
  // both conditions are needed.
  std::string query;  // folded, no zero byte
};

// Builds data and a query from the same alphabet. max_length bounds the data and max_query the
// query; the generator is passed by reference, so successive calls continue one repeatable
// sequence.
RandomCase random_case(std::mt19937& rng, int max_length, int max_query) {
  static const std::string alphabets[] = {
      "ab",
      "aAbB ",
      std::string("tea cupTEA\0\r\n", 13),
      std::string("xX\x80\xe9\xff\x01 z", 8),
      "the quick brown fox jumps over the lazy dog THE QUICK",
  };
  const std::string& alphabet = alphabets[rng() % 5];
  RandomCase c;
  // The sizes include empty data and both sides of 250, 1000 and the full chunk of 30,000, where
  // off-by-one mistakes would show.
  const int sizes[] = {0, 1, 2, 7, 249, 250, 999, 1000, 1001, 2500, 29999, 30000};
  int n = sizes[rng() % 12];
  // A size above the caller's limit is replaced by a random one from 0 to the limit.
  if (n > max_length) n = static_cast<int>(rng() % (max_length + 1));
  c.data.resize(n);
  for (auto& b : c.data) b = static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
  const int L = 1 + static_cast<int>(rng() % max_query);
  // half the queries are taken from the data itself, so that they occur
  if (n >= L && rng() % 2 == 0) {
    const int at = static_cast<int>(rng() % (n - L + 1));
    for (int i = 0; i < L; ++i) {
      // A zero byte in the copied piece becomes A, as a query cannot hold one. Such a query need
      // not occur in the data any more, which is harmless because the expected result comes from
      // the plain scan.
      const uint8_t b = c.data[at + i];
      c.query += static_cast<char>(b == 0 ? 'A' : plain::fold(b));
    }
  } else {
    for (int i = 0; i < L; ++i) {
      uint8_t b;
      do b = static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
      while (b == 0);
      c.query += static_cast<char>(plain::fold(b));
    }
  }
  return c;
}

// Collects the matches run by run, with PUMP_INTERVAL positions in each run, so a match whose
// bytes cross from one run into the next is also tested. Only its start has to lie inside the run.
std::vector<int32_t> fast_exact_positions(const plain::Chunk& c, const std::string& query) {
  ExactQuery q;
  prepare_exact_query(q, query.c_str());
  std::vector<int32_t> out;
  const int32_t last = last_scan_position(c.n, q.length);
  for (int32_t run = 0; run <= last; run += PUMP_INTERVAL) {
    // The end is inclusive, hence the - 1; without it the first position of the next run would be
    // reported twice.
    const int32_t to = std::min(last, run + PUMP_INTERVAL - 1);
    for (int32_t at = next_exact_match(q, c.bytes.data(), run, to); at >= 0;
         at = next_exact_match(q, c.bytes.data(), at + 1, to)) {
      out.push_back(at);
    }
  }
  return out;
}

// The new bests that the fast scan finds in a chunk, from `best` on, when the threshold is also
// at least `bar` (the table's lowest entry, which a file's best must beat to enter).
std::vector<std::pair<int32_t, uint16_t>> fast_best_events(const plain::Chunk& c, const std::string& query,
                                                           uint16_t best, uint16_t bar = 0) {
  const auto owner = std::make_unique<BestQuery>();
  BestQuery& q = *owner;
  prepare_best_query(q, reinterpret_cast<const uint8_t*>(query.data()), static_cast<int32_t>(query.size()));
  std::vector<std::pair<int32_t, uint16_t>> out;
  const int32_t last = last_scan_position(c.n, q.length);
  // A window is worth scoring only if it beats both the file's best so far and the bar, so the
  // higher of the two is the threshold.
  const auto threshold = [&] { return std::max(best, bar); };
  for (int32_t run = 0; run <= last; run += PUMP_INTERVAL) {
    // Each run starts with the current threshold, because the best may have risen in the run
    // before.
    best_scan_positions(q, c.bytes.data(), run, std::min(last, run + PUMP_INTERVAL - 1), threshold(),
                        [&](int32_t j) -> uint16_t {
                          const uint16_t s = plain::score(q.text, q.length, c.bytes.data() + j);
                          // Compared with the best alone, not with the bar. A handed-over window
                          // that lies between the two is recorded as well, and callers that use a
                          // bar filter it out with above().
                          if (s > best) {
                            best = s;
                            out.emplace_back(j, s);
                          }
                          return threshold();
                        });
  }
  return out;
}

// Those of the new bests that beat `bar`.
std::vector<std::pair<int32_t, uint16_t>> above(std::vector<std::pair<int32_t, uint16_t>> events, uint16_t bar) {
  // A score equal to the bar goes too, since an entry has to be strictly higher to get into the
  // table.
  std::erase_if(events, [bar](const auto& e) { return e.second <= bar; });
  return events;
}

// Every fourth round allows queries up to 249 bytes; the short ones in the other rounds occur
// often enough to give many matches in a chunk.
TEST(TextKernels, ExactMatchesThePlainScan) {
  std::mt19937 rng(11);
  for (int round = 0; round < 600; ++round) {
    const RandomCase rc = random_case(rng, 30000, round % 4 == 0 ? 249 : 6);
    const plain::Chunk c(rc.data);
    ASSERT_EQ(fast_exact_positions(c, rc.query), plain::exact_positions(c, rc.query))
        << "round " << round << " n=" << c.n << " L=" << rc.query.size();
  }
}

// A short chunk is searched to its last byte: 4993 + 7 = 5000. A full chunk stops at 29739, so the
// occurrences at 29740 and 29993 must not be reported from it.
TEST(TextKernels, ExactAtChunkEdges) {
  // an occurrence ending on the data's last byte, in a short and in a full chunk
  const struct {
    const char* name;
    int32_t n;
    int32_t at;
    bool found;
  } cases[] = {
      {"ends on the last byte of a short chunk", 5000, 4993, true},
      {"at position 0 of a short chunk", 7, 0, true},
      {"at 29739 of a full chunk", 30000, 29739, true},
      {"at 29740 of a full chunk (left to the next)", 30000, 29740, false},
      {"ends on the last byte of a full chunk", 30000, 29993, false},
  };
  for (const auto& k : cases) {
    std::vector<uint8_t> data(k.n, '.');
    // Mixed case in the data against an upper case query also shows that the scan folds what it
    // reads.
    std::memcpy(data.data() + k.at, "Tea Cup", 7);
    const plain::Chunk c(data);
    const auto fast = fast_exact_positions(c, "TEA CUP");
    EXPECT_EQ(fast, plain::exact_positions(c, "TEA CUP")) << k.name;
    EXPECT_EQ(fast.size(), k.found ? 1u : 0u) << k.name;
  }
}

TEST(TextKernels, BestMatchesThePlainScan) {
  std::mt19937 rng(13);
  for (int round = 0; round < 400; ++round) {
    // long queries on short chunks, short queries up to full chunks: the plain score is slow
    const bool long_query = round % 4 == 0;
    const RandomCase rc = random_case(rng, long_query ? 1500 : 30000, long_query ? 249 : 12);
    const plain::Chunk c(rc.data);
    // A third of the rounds start with no best. The others start from 0 to 19 above 32768 - 2L,
    // close to the scores of weak partial matches, so that some windows are ruled out from the
    // beginning.
    const uint16_t start = round % 3 == 0 ? 0 : static_cast<uint16_t>(32768 - 2 * rc.query.size() + rng() % 20);
    const auto expected = plain::best_events(c, rc.query, start);
    // with the wide first look where the processor has it, and byte by byte
    for (const bool wide : {true, false}) {
      // The switch is global, so it is turned on again after the loop for the tests that follow.
      use_wide_first_look(wide);
      ASSERT_EQ(fast_best_events(c, rc.query, start), expected)
          << "round " << round << " n=" << c.n << " L=" << rc.query.size() << " start=" << start << " wide=" << wide;
    }
    use_wide_first_look(true);
  }
}

TEST(TextKernels, BestAboveTheTablesBarMatchesThePlainScan) {
  // With the table's lowest entry as a bar, the windows that cannot beat it are passed over: the
  // new bests above the bar, and so the file's entry when it has one, are the plain scan's.
  std::mt19937 rng(31);
  for (int round = 0; round < 400; ++round) {
    const bool long_query = round % 4 == 0;
    const RandomCase rc = random_case(rng, long_query ? 1500 : 30000, long_query ? 249 : 12);
    const plain::Chunk c(rc.data);
    const int32_t L = static_cast<int32_t>(rc.query.size());
    const auto expected = plain::best_events(c, rc.query, 0);
    const uint16_t top = expected.empty() ? 0 : expected.back().second;
    // bars below, at and above the chunk's best, up to the highest score a query of L allows
    const uint16_t bars[] = {0,
                             static_cast<uint16_t>(32768 - 5 * L),
                             static_cast<uint16_t>(top - 1 - rng() % 8),
                             static_cast<uint16_t>(top - 1),
                             top,
                             static_cast<uint16_t>(top + 1),
                             static_cast<uint16_t>(32768 + 4 * L - 1),
                             static_cast<uint16_t>(32768 + 4 * L)};
    for (const bool wide : {true, false}) {
      use_wide_first_look(wide);
      for (uint16_t bar : bars) {
        // Both lists are filtered. The plain scan also records new bests at or below the bar,
        // which the fast scan is free to skip, so the lists must agree only above it.
        ASSERT_EQ(above(fast_best_events(c, rc.query, 0, bar), bar), above(expected, bar))
            << "round " << round << " n=" << c.n << " L=" << L << " bar=" << bar << " wide=" << wide;
      }
    }
    use_wide_first_look(true);
  }
}

TEST(TextKernels, WideFirstLookGivesThePlainTotals) {
  // The running totals and first-byte corrections, array for array, over runs of every length
  // up to the longest (a run of positions and a window behind it), queries of 1 to 249 bytes.
  if (!wide_first_look_available()) GTEST_SKIP() << "this processor has no AVX2: there is no wide first look to compare";
  using textkernel_detail::RUN;
  std::mt19937 rng(43);
  for (int round = 0; round < 600; ++round) {
    const RandomCase rc = random_case(rng, 30000, round % 3 == 0 ? 249 : 20);
    const auto owner = std::make_unique<BestQuery>();
    BestQuery& q = *owner;
    prepare_best_query(q, reinterpret_cast<const uint8_t*>(rc.query.data()), static_cast<int32_t>(rc.query.size()));
    ASSERT_TRUE(q.wide_ok) << "round " << round;
    std::vector<uint8_t> bytes = rc.data;
    // The zero padding lets a run start at the very end of the data. The longest one covers RUN +
    // 248 bytes, so RUN + 300 is enough.
    bytes.resize(bytes.size() + RUN + 300, 0);
    const int32_t longest = RUN + q.length - 1;
    // The first forty rounds take the lengths 1 to 40 in turn, so that short remainders are
    // certain to be tested; after that the length is random up to the longest.
    const int32_t covered = round < 40 ? 1 + round : 1 + static_cast<int32_t>(rng() % longest);
    const int32_t from = static_cast<int32_t>(rng() % (rc.data.size() + 1));
    // Both sides start out filled with the same value. A total written by one version and not by
    // the other, even behind the covered part, therefore makes the arrays differ.
    std::vector<uint32_t> total_plain(RUN + 252, 7), total_wide(RUN + 252, 7);
    std::vector<int32_t> first_plain(RUN + 252, 7), first_wide(RUN + 252, 7);
    textkernel_detail::first_look_totals_plain(q, bytes.data() + from, covered, total_plain.data(), first_plain.data());
    textkernel_detail::first_look_totals_wide(q, bytes.data() + from, covered, total_wide.data(), first_wide.data());
    ASSERT_EQ(total_wide, total_plain) << "round " << round << " covered=" << covered << " L=" << q.length;
    ASSERT_EQ(first_wide, first_plain) << "round " << round << " covered=" << covered << " L=" << q.length;
    // and the positions whose first-look bound beats a threshold, with the capped values' excess
    // of long queries taken off, for thresholds that pass every window, some of them, or none
    const int32_t positions = covered - q.length + 1;
    if (positions < 1 || positions > RUN) continue;
    std::vector<uint8_t> over_matched(RUN + 16), over_space(RUN + 16);
    textkernel_detail::capped_excess(q, bytes.data(), from, positions, covered, over_matched.data(), over_space.data());
    const int32_t L = q.length;
    for (const int32_t threshold : {-100000, 0, L, 2 * L, 4 * L, 6 * L, 8 * L, static_cast<int32_t>(rng() % (9 * L + 1))}) {
      // One bit for each position, 64 to a word.
      std::vector<uint64_t> pass_plain(RUN / 64 + 1, 7), pass_wide(RUN / 64 + 1, 7);
      textkernel_detail::first_look_pass_plain(q, total_plain.data(), first_plain.data(), over_matched.data(),
                                               over_space.data(), positions, threshold, pass_plain.data());
      // This version gets the plain totals too and not the wide ones, so a difference here comes
      // from the comparison step alone.
      textkernel_detail::first_look_pass_wide(q, total_plain.data(), first_plain.data(), over_matched.data(),
                                              over_space.data(), positions, threshold, pass_wide.data());
      ASSERT_EQ(pass_wide, pass_plain) << "round " << round << " positions=" << positions << " L=" << L
                                       << " threshold=" << threshold;
    }
  }
}

// The fast scan may pass over a window when its bound does not beat the threshold. A bound that is
// too high costs only an extra scoring, but one below the real score could lose a best match.
TEST(TextKernels, BoundIsNeverBelowTheScore) {
  std::mt19937 rng(17);
  // One object serves all rounds, so preparing a query must also replace everything left from a
  // longer one.
  auto q = std::make_unique<BestQuery>();
  for (int round = 0; round < 300; ++round) {
    const RandomCase rc = random_case(rng, 3000, round % 3 == 0 ? 249 : 16);
    const plain::Chunk c(rc.data);
    prepare_best_query(*q, reinterpret_cast<const uint8_t*>(rc.query.data()), static_cast<int32_t>(rc.query.size()));
    const int32_t last = last_scan_position(c.n, q->length);
    // Steps of 1 to 7 positions keep the slow plain score affordable and still reach every
    // alignment over the rounds.
    for (int32_t j = 0; j <= last; j += 1 + static_cast<int32_t>(rng() % 7)) {
      const uint16_t s = plain::score(q->text, q->length, c.bytes.data() + j);
      ASSERT_GE(best_window_bound(*q, c.bytes.data(), j), s)
          << "round " << round << " position " << j << " L=" << q->length;
    }
  }
}

TEST(TextKernels, WindowScoreIsThePlainScore) {
  // every kind of window: zero bytes (which end it), the byte 255 on either side, letters of both
  // cases, bytes above 127, repeated letters, queries of 1 to 249 bytes
  std::mt19937 rng(41);
  auto q = std::make_unique<BestQuery>();
  // The last literal is split because a is a hexadecimal digit and would otherwise be read as part
  // of the escape before it. The second has an explicit length to keep its zero byte.
  const std::string alphabets[] = {"ab", std::string("aAbB \xff\xe9\0", 8), "the lazy dog JUMPS", std::string("\xff\xff" "a", 3)};
  for (int round = 0; round < 3000; ++round) {
    const std::string& alphabet = alphabets[round % 4];
    const int L = 1 + static_cast<int>(rng() % (round % 5 == 0 ? 249 : 70));
    std::string query;
    while (static_cast<int>(query.size()) < L) {
      const char c = alphabet[rng() % alphabet.size()];
      // Zero bytes are dropped and the loop goes on until the query has L bytes.
      if (c != 0) query += static_cast<char>(plain::fold(static_cast<uint8_t>(c)));
    }
    // At least L bytes, so position 0 is tested in every round, and up to 39 more for later
    // positions.
    std::vector<uint8_t> data(L + rng() % 40);
    for (auto& b : data) b = static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
    const plain::Chunk c(data);
    prepare_best_query(*q, reinterpret_cast<const uint8_t*>(query.data()), L);
    for (int32_t j = 0; j + L <= c.n; j += 1 + static_cast<int32_t>(rng() % 5)) {
      ASSERT_EQ(window_score(*q, c.bytes.data(), j), plain::score(q->text, L, c.bytes.data() + j))
          << "round " << round << " position " << j << " L=" << L;
    }
  }
}

// Only the bound is compared here, not the exact score: it may be higher than the score but not
// lower.
TEST(TextKernels, QueriesWithTheUsedMark) {
  // the byte 255 in the query also matches window bytes used before: the bound still holds
  std::mt19937 rng(19);
  auto q = std::make_unique<BestQuery>();
  const std::string alphabet = "\xff\xff" "ab";
  for (int round = 0; round < 2000; ++round) {
    const int L = 1 + static_cast<int>(rng() % 8);
    std::string query, window;
    for (int i = 0; i < L; ++i) {
      // Two of the four bytes in the alphabet are 255, so about half of the query and of the
      // window consists of it.
      query += alphabet[rng() % 4];
      window += alphabet[rng() % 4];
    }
    query = plain::fold(query);
    std::vector<uint8_t> data(window.begin(), window.end());
    const plain::Chunk c(data);
    prepare_best_query(*q, reinterpret_cast<const uint8_t*>(query.data()), L);
    // The data is exactly as long as the query, so position 0 is the one window there is.
    ASSERT_GE(best_window_bound(*q, c.bytes.data(), 0), plain::score(q->text, L, c.bytes.data()))
        << "round " << round;
  }
}

}  // namespace
