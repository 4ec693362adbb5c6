// The text searches run by the program in this process, against the plain scan: random files at
// the chunk boundaries, every listed line compared; and the file errors that pass in silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/files/dosfs.h"
#include "platform/window/winsys.h"
#include "shell/shell.h"
#include "shell/state.h"
#include "search_fixture.h"
#include "text_plain.h"

namespace {

namespace fs = std::filesystem;

struct Tree : shelltest::TempTree {
  Tree() : TempTree("cv-text-search.") {}
};

using Outcome = shelltest::SearchOutcome;

// Runs one text search on drive C (the tree) with the match-count item `how_many` (a HINDEX_*
// value, read once the program has started) and gives back what the window shows afterwards.
Outcome run_search(const Tree& tree, const std::string& query, int32_t ShellState::*how_many,
                   const dosfs::Faults& faults = {}) {
  return shelltest::search_once(tree.root(), query, true, how_many, faults);
}

// Files of random text at and around the chunk boundaries, in the order the walk reads them.
struct RandomTree {
  Tree tree;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;  // DOS path, bytes
};

void fill_random_tree(RandomTree& t, std::mt19937& rng, const std::string& alphabet) {
  const size_t sizes[] = {0, 1, 5, 261, 29999, 30000, 30001, 30260, 59480, 59740, 60000, 1000 + rng() % 90000};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::vector<uint8_t> bytes(sizes[i]);
    for (auto& b : bytes) b = static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
    const std::string name = std::string("F") + static_cast<char>('0' + i / 10) + static_cast<char>('0' + i % 10) + ".TXT";
    t.files.emplace_back("C:\\" + name, bytes);
  }
  std::vector<uint8_t> sub(3000);
  for (auto& b : sub) b = static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
  t.files.emplace_back("C:\\SUB\\G.TXT", sub);
}

// Writes the query into some files, in random case, at the places where chunks meet and at the
// files' ends, so that the scan's edges are exercised.
void plant(RandomTree& t, std::mt19937& rng, const std::string& query) {
  const size_t L = query.size();
  for (auto& [path, bytes] : t.files) {
    const size_t n = bytes.size();
    if (n < L || rng() % 3 == 0) continue;
    const size_t places[] = {0, n - L, 29739, 29740, 29745, 30000 - L, 30000 - L + 1, 59480 - 3, 59740 - L, rng() % (n - L + 1)};
    for (size_t at : places) {
      if (at + L > n || rng() % 2 == 0) continue;
      for (size_t i = 0; i < L; ++i) {
        const char c = query[i];
        bytes[at + i] = static_cast<uint8_t>(rng() % 2 ? plain::fold(static_cast<uint8_t>(c)) : std::tolower(c));
      }
    }
  }
}

void write_tree(const RandomTree& t) {
  for (const auto& [path, bytes] : t.files) {
    std::string host = path.substr(3);
    std::replace(host.begin(), host.end(), '\\', '/');
    t.tree.wfile(host, bytes);
  }
}

std::string random_query(std::mt19937& rng, const std::string& alphabet, int longest, int shortest = 1) {
  const int length = shortest + static_cast<int>(rng() % (longest - shortest + 1));
  std::string q;
  while (static_cast<int>(q.size()) < length) {
    const char c = alphabet[rng() % alphabet.size()];
    if (c != 0) q += c;
  }
  return q;
}

const std::string ALPHABETS[] = {
    std::string("tea cupTEA \0\r\n.", 16),
    std::string("aAab \xe9\xff\x80", 8),
    "the lazy dog jumps over",
};

TEST(TextSearchProgram, ExactListsWhatThePlainScanFinds) {
  std::mt19937 rng(23);
  for (int round = 0; round < 6; ++round) {
    const std::string& alphabet = ALPHABETS[round % 3];
    RandomTree t;
    fill_random_tree(t, rng, alphabet);
    // mostly queries planted a few dozen times; one that floods the list up to its limit
    const std::string query = round == 0 ? "a" : random_query(rng, "quiz JOB!\xe9", 2 + round * 2, 2 + round * 2);
    if (round > 0) plant(t, rng, query);
    write_tree(t);
    std::vector<std::string> expected;
    for (const auto& [path, bytes] : t.files) {
      for (auto& line : plain::exact_lines(path, bytes, plain::fold(query))) expected.push_back(line);
    }
    const Outcome out = run_search(t.tree, query, &ShellState::HINDEX_EXACT);
    if (round > 0) {
      EXPECT_LT(expected.size(), 100u) << "round " << round << ": every line compared";
    }
    const size_t shown = std::min<size_t>(expected.size(), 100);
    expected.resize(shown);
    EXPECT_EQ(out.lines, expected) << "round " << round << " query '" << query << "'";
    EXPECT_EQ(out.status, expected.size() >= 100 ? std::string("More Than 100 Matches ... Not All Listed")
                                                 : "Found ..." + std::to_string(shown) + " Texts")
        << "round " << round;
    EXPECT_EQ(out.search_button, "&Search") << "round " << round;
  }
}

TEST(TextSearchProgram, BestListsEachFilesPlainCandidate) {
  std::mt19937 rng(29);
  for (int round = 0; round < 4; ++round) {
    const std::string& alphabet = ALPHABETS[round % 3];
    RandomTree t;
    fill_random_tree(t, rng, alphabet);
    const std::string query = random_query(rng, alphabet, round % 2 ? 10 : 40);
    if (round % 2) plant(t, rng, query);
    write_tree(t);
    std::map<std::string, uint16_t> score_of_line;
    std::multiset<std::string> expected;
    for (const auto& [path, bytes] : t.files) {
      const auto [score, line] = plain::best_candidate(path, bytes, plain::fold(query));
      expected.insert(line);
      score_of_line[line] = score;
    }
    const Outcome out = run_search(t.tree, query, &ShellState::HINDEX_20);
    ASSERT_EQ(out.lines.size(), 20u) << "round " << round;
    std::multiset<std::string> listed;
    uint16_t previous = 0xffff;
    for (size_t i = 0; i < t.files.size(); ++i) {
      listed.insert(out.lines[i]);
      ASSERT_TRUE(score_of_line.count(out.lines[i])) << "round " << round << " line " << out.lines[i];
      const uint16_t score = score_of_line[out.lines[i]];
      EXPECT_LE(score, previous) << "round " << round << ": listed best first";
      previous = score;
    }
    for (size_t i = t.files.size(); i < 20; ++i) EXPECT_EQ(out.lines[i], "") << "round " << round;
    EXPECT_EQ(listed, expected) << "round " << round << " query '" << query << "'";
    EXPECT_EQ(out.status, "Search Completed.   Click on item to highlight") << "round " << round;
  }
}

// One best-match search with what the window shows at every look at the queue that the program
// makes (before each file and at every 1000 positions): the status line and the results list.
struct Traced {
  Outcome end;
  std::vector<std::string> at_pumps;
};

Traced traced_search(const Tree& tree, const std::string& query, int32_t ShellState::*how_many, bool plain_score) {
  if (plain_score) {
    setenv("CORVANE_PLAIN_SCORE", "1", 1);
  } else {
    unsetenv("CORVANE_PLAIN_SCORE");
  }
  Traced out;
  shelltest::ProgramRun run;
  run.steps = {
      [&] {
        dosfs::set_drive_map({{'C', DRIVE_FIXED, tree.root()}});
        dosfs::set_working_directory(tree.root());
        SetWindowText(EDITWND, query.c_str());
        SendMessage(TEXTWND, BM_SETCHECK, 1, 0);
        SendMessage(NAMESWND, BM_SETCHECK, 0, 0);
        SendMessage(HOWMANYWND, CB_SETCURSEL, static_cast<WPARAM>(SHELL.*how_many), 0);
        winsys::set_program_peek_hook([&] {
          std::string seen = shelltest::text_of(MESSAGEWND);
          for (const auto& line : shelltest::list_lines(FOUNDWND)) seen += "\n" + line;
          out.at_pumps.push_back(seen);
        });
        shelltest::post_command(IDSEARCH);
      },
      [&] {
        winsys::set_program_peek_hook(nullptr);
        out.end.lines = shelltest::list_lines(FOUNDWND);
        out.end.status = shelltest::text_of(MESSAGEWND);
        out.end.search_button = shelltest::text_of(SEARCHWND);
        shelltest::post_command(IDCANCEL_);
      },
  };
  run.start();
  unsetenv("CORVANE_PLAIN_SCORE");
  return out;
}

TEST(TextSearchProgram, FastBestShowsWhatThePlainShowsAtEveryPump) {
  // Files that fill the table several times over, some of them alike (equal scores, whose order
  // the fill order and the sort decide), the query planted in some, and queries of every kind;
  // the fast scan passes over windows, the plain one (CORVANE_PLAIN_SCORE=1) scores them all.
  std::mt19937 rng(37);
  const std::string words = "the data file report window ";
  const struct {
    const char* name;
    std::string query;
    int32_t ShellState::*how_many;
    bool large;  // files across chunk boundaries too (the plain score of a long query is slow)
  } cases[] = {
      {"one character", "e", &ShellState::HINDEX_5, true},
      {"two characters", "Da", &ShellState::HINDEX_1, true},
      {"common words", "the data file", &ShellState::HINDEX_10, true},
      {"one repeated letter", std::string(30, 'a'), &ShellState::HINDEX_5, false},
      {"blanks", "   ", &ShellState::HINDEX_5, true},
      {"blanks between", "a  b c", &ShellState::HINDEX_20, true},
      {"bytes above 127", "caf\xe9 \xff\x80na\xefve", &ShellState::HINDEX_10, false},
      {"248 characters", random_query(rng, words, 248, 248), &ShellState::HINDEX_5, false},
      {"249 characters", random_query(rng, words, 249, 249), &ShellState::HINDEX_10, false},
      {"longer than most files", random_query(rng, "abc \xe9", 120, 120), &ShellState::HINDEX_1, false},
  };
  static constexpr char LETTERS[] = "the data file report window TEA aAb \xe9\xff\x80\0\r\n";
  const std::string alphabet(LETTERS, sizeof LETTERS - 1);
  for (const auto& c : cases) {
    RandomTree t;
    for (int i = 0; i < 36; ++i) {
      const size_t sizes[] = {0, 1, 3, 60, 249, 250, 700, 1500, 2600};
      std::vector<uint8_t> bytes(sizes[rng() % std::size(sizes)]);
      for (auto& b : bytes) b = static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
      // every fourth file is like an earlier one
      if (i % 4 == 3) bytes = t.files[rng() % t.files.size()].second;
      const std::string name = std::string(i % 3 == 0 ? "C:\\SUB\\H" : "C:\\H") + static_cast<char>('0' + i / 10) +
                               static_cast<char>('0' + i % 10) + ".TXT";
      t.files.emplace_back(name, bytes);
    }
    if (c.large) {
      for (size_t n : {size_t{30001}, size_t{30300}}) {
        std::vector<uint8_t> bytes(n);
        for (auto& b : bytes) b = static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
        t.files.emplace_back("C:\\BIG" + std::to_string(n % 10) + ".TXT", bytes);
      }
    }
    plant(t, rng, c.query);
    write_tree(t);
    const Traced fast = traced_search(t.tree, c.query, c.how_many, false);
    const Traced plain_run = traced_search(t.tree, c.query, c.how_many, true);
    // and the fast scan with its first look byte by byte (CORVANE_NO_AVX2=1)
    setenv("CORVANE_NO_AVX2", "1", 1);
    const Traced narrow = traced_search(t.tree, c.query, c.how_many, false);
    unsetenv("CORVANE_NO_AVX2");
    EXPECT_EQ(narrow.at_pumps, plain_run.at_pumps) << c.name << " (first look byte by byte)";
    EXPECT_EQ(narrow.end.lines, plain_run.end.lines) << c.name << " (first look byte by byte)";
    EXPECT_GT(fast.at_pumps.size(), t.files.size()) << c.name << ": a look before every file at least";
    EXPECT_EQ(fast.at_pumps, plain_run.at_pumps) << c.name;
    EXPECT_EQ(fast.end.lines, plain_run.end.lines) << c.name;
    EXPECT_EQ(fast.end.status, plain_run.end.status) << c.name;
    EXPECT_EQ(fast.end.search_button, plain_run.end.search_button) << c.name;
    EXPECT_EQ(fast.end.status, "Search Completed.   Click on item to highlight") << c.name;
  }
}

TEST(TextSearchProgram, FileErrorsPassInSilence) {
  Tree tree;
  tree.wfile("A.TXT", {'t', 'e', 'a'});
  tree.wfile("B.TXT", {'T', 'E', 'A'});
  const struct {
    const char* name;
    dosfs::Faults faults;
    int32_t ShellState::*how_many;
    std::vector<std::string> lines;
  } cases[] = {
      {"open fails: exact", {.fail_open_number = 1}, &ShellState::HINDEX_EXACT, {"C:\\B.TXT ... TEA "}},
      {"read fails: exact", {.fail_read_number = 1}, &ShellState::HINDEX_EXACT, {"C:\\B.TXT ... TEA "}},
      {"open fails: best", {.fail_open_number = 1}, &ShellState::HINDEX_5, {"C:\\B.TXT ... TEA ", "", "", "", ""}},
      // a file that cannot be read offers the score of a window of zero bytes, below B's
      {"read fails: best", {.fail_read_number = 1}, &ShellState::HINDEX_5,
       {"C:\\B.TXT ... TEA ", "C:\\A.TXT ... ", "", "", ""}},
  };
  for (const auto& c : cases) {
    const Outcome out = run_search(tree, "tea", c.how_many, c.faults);
    EXPECT_EQ(out.lines, c.lines) << c.name;
    EXPECT_EQ(dosfs::open_file_count(), 0) << c.name;
  }
}

}  // namespace
