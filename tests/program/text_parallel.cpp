// The parallel scan: the text searches' per-file tests run by a double of the read-ahead workers,
// the program replaying each file's outcome, against the program scanning every file itself
// (CORVANE_NO_PARALLEL_SCAN=1). Both must show the same at every look at the queue: status line,
// results list, message boxes; over seeded random trees, queries, stops and skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/files/dosfs.h"
#include "platform/window/winsys.h"
#include "scan_double.h"
#include "search/outcome.h"
#include "search/textsearch.h"
#include "search_fixture.h"
#include "shell/shell.h"
#include "shell/state.h"
#include "text_plain.h"

namespace {

using scantest::ScanDouble;

struct Tree : shelltest::TempTree {
  Tree() : TempTree("cv-text-parallel.") {}
};

// ---------------------------------------------------------------- the outcome functions alone

// The chunk and position of every place the plain scan finds, in scan order.
std::vector<std::pair<int32_t, int32_t>> plain_places(const std::vector<uint8_t>& file, const std::string& folded) {
  std::vector<std::pair<int32_t, int32_t>> out;
  int32_t k = 0;
  for (const auto& data : plain::chunks_of(file)) {
    for (int32_t at : plain::exact_positions(plain::Chunk(data), folded)) out.emplace_back(k, at);
    ++k;
  }
  return out;
}

TEST(ParallelScan, ExactOutcomeHoldsThePlainPlacesAsFarAsTheBytesReach) {
  std::mt19937 rng(41);
  const std::string alphabet = "aAb a";
  for (int round = 0; round < 40; ++round) {
    const size_t sizes[] = {0, 1, 2, 29999, 30000, 30001, 59740, 60000, 89480, 5000 + rng() % 100000};
    std::vector<uint8_t> file(sizes[round % std::size(sizes)]);
    for (auto& b : file) b = static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
    // a query whose places are few, or (every fourth round) one found nearly everywhere
    const std::string query = round % 4 == 3 ? "a" : std::string("AB") + (round % 2 ? "A" : " ");
    const std::string folded = plain::fold(query);
    ExactQuery q;
    prepare_exact_query(q, folded.c_str());
    const auto expected = plain_places(file, folded);
    for (size_t prepared : {file.size(), size_t{30000}, size_t{45000}, size_t{59740}, size_t{100000}}) {
      if (prepared > file.size()) continue;
      const bool whole = prepared == file.size();
      std::vector<uint8_t> bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(prepared));
      TextOutcome o;
      exact_outcome(&q, bytes.data(), bytes.size(), whole, &o);
      const std::string name = "round " + std::to_string(round) + " size " + std::to_string(file.size()) +
                               " prepared " + std::to_string(prepared);
      ASSERT_LE(o.places, OUTCOME_PLACES) << name;
      for (int32_t i = 0; i < o.places; ++i) {
        ASSERT_LT(static_cast<size_t>(i), expected.size()) << name;
        EXPECT_EQ(std::make_pair(o.place[i].chunk, o.place[i].position), expected[i]) << name << " place " << i;
      }
      // every place before the point where the outcome stops is in it
      size_t before_resume = expected.size();
      if (!o.complete) {
        before_resume = 0;
        while (before_resume < expected.size() &&
               std::make_pair(expected[before_resume].first, expected[before_resume].second) <
                   std::make_pair(o.resume.chunk, o.resume.position)) {
          ++before_resume;
        }
      }
      EXPECT_EQ(static_cast<size_t>(o.places), before_resume) << name;
      EXPECT_EQ(o.complete, whole && expected.size() <= static_cast<size_t>(OUTCOME_PLACES)) << name;
      if (!o.complete && o.places < OUTCOME_PLACES) {
        EXPECT_EQ(std::make_pair(o.resume.chunk, o.resume.position), std::make_pair(o.chunks, 0)) << name;
      }
    }
  }
}

TEST(ParallelScan, BestOutcomeIsTheFastScansBestAgainstTheBar) {
  std::mt19937 rng(43);
  const std::string alphabet = "the data file TEA aAb \xe9\xff";
  for (int round = 0; round < 30; ++round) {
    const size_t sizes[] = {0, 3, 250, 29739, 30000, 30001, 30261, 60000, 1000 + rng() % 70000};
    std::vector<uint8_t> file(sizes[round % std::size(sizes)]);
    for (auto& b : file) b = static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
    const int L = 1 + static_cast<int>(rng() % (round % 3 == 0 ? 40 : 9));
    std::string query;
    while (static_cast<int>(query.size()) < L) query += alphabet[rng() % alphabet.size()];
    const std::string folded = plain::fold(query);
    // the best at a chunk's edge: the query planted at the last position of chunk 0 and the first
    // of chunk 1
    for (size_t at : {size_t{29739}, size_t{29740}}) {
      if (round % 2 == 0 && at + folded.size() <= file.size()) std::copy(folded.begin(), folded.end(), file.begin() + at);
    }
    // the plain best: its score, and the first place where the scan reaches it
    uint16_t top = 0;
    std::pair<int32_t, int32_t> top_at{-1, -1};
    int32_t k = 0;
    for (const auto& data : plain::chunks_of(file)) {
      for (auto [at, s] : plain::best_events(plain::Chunk(data), folded, top)) {
        top = s;
        top_at = {k, at};
      }
      ++k;
    }
    for (bool wide : {false, true}) {
      BestContext ctx;
      prepare_best_query(ctx.query, reinterpret_cast<const uint8_t*>(folded.data()), L);
      ctx.wide = wide && wide_first_look_available();
      for (uint16_t bar : {uint16_t{0}, static_cast<uint16_t>(top - 1), top, static_cast<uint16_t>(top + 1)}) {
        ctx.bar = bar;
        TextOutcome o;
        best_outcome(&ctx, file.data(), file.size(), true, &o);
        const std::string name = "round " + std::to_string(round) + " bar " + std::to_string(bar) + (wide ? " wide" : "");
        EXPECT_TRUE(o.complete) << name;
        if (top > bar) {
          ASSERT_EQ(o.places, 1) << name;
          EXPECT_EQ(o.place[0].score, top) << name;
          EXPECT_EQ(std::make_pair(o.place[0].chunk, o.place[0].position), top_at) << name;
        } else {
          EXPECT_EQ(o.places, 0) << name << ": a best at or below the bar enters nothing";
        }
      }
    }
  }
}

// ---------------------------------------------------------------- the program replaying

struct Traced {
  std::vector<std::string> at_pumps;  // status line, list and message boxes at every look
  std::vector<std::string> ends;      // the same after each request
};

struct Request {
  std::string query;
  int32_t ShellState::*how_many;
  int stop_at = -1;  // the look at the queue at which Stop is pressed (-1: none)
  int skip_at = -1;  // ... at which Next (skip the directory's files) is pressed
};

struct Session {
  std::vector<std::pair<char, std::string>> drives;  // letter, host folder
  bool all_drives = false;
  int list_capacity = 0;  // 0: the list's own
  std::vector<Request> requests;
};

std::string seen(const shelltest::ProgramRun& run) {
  std::string out = shelltest::text_of(MESSAGEWND) + "|" + shelltest::text_of(SEARCHWND) + "|" +
                    std::to_string(run.host.message_boxes.size());
  for (const auto& line : shelltest::list_lines(FOUNDWND)) out += "\n" + line;
  return out;
}

// The file system's own read-ahead workers running the handed-over tests, reached through a
// source that forwards to the platform's calls and counts the outcomes it answered.
struct RealWorkers {
  int workers = 3;
  bool hand_over = true;  // false: CORVANE_NO_PARALLEL_SCAN=1 (the files are still read ahead)
  // before each open of a file the program waits until the workers have prepared all they may,
  // so that every file they reach comes with its outcome (else: as the timing falls)
  bool wait = false;
  std::function<void(const std::string& host)> on_open;  // after the wait
  int handed = 0, answered = 0;

  static RealWorkers*& self() {
    static RealWorkers* current = nullptr;
    return current;
  }
  void install() {
    self() = this;
    source_.read_ahead_tests = [](uint16_t mask, bool (*eligible)(const char*), ScanTest test, const void* context,
                                  size_t size) {
      ++self()->handed;
      dosfs::read_ahead_tests(mask, eligible, test, context, size);
    };
    source_.prepared_outcome = [](HFILE h) -> const void* {
      const void* o = dosfs::prepared_outcome(h);
      if (o) ++self()->answered;
      return o;
    };
    set_scan_outcome_source(&source_);
    dosfs::set_read_ahead(workers, 1);
    if (hand_over) {
      unsetenv("CORVANE_NO_PARALLEL_SCAN");
    } else {
      setenv("CORVANE_NO_PARALLEL_SCAN", "1", 1);
    }
    if (wait || on_open) {
      dosfs::set_open_hook([this](const std::string& host) {
        if (wait) dosfs::read_ahead_wait_idle();
        if (on_open) on_open(host);
      });
    }
  }
  void uninstall() {
    dosfs::set_open_hook(nullptr);
    set_scan_outcome_source(nullptr);
    dosfs::set_read_ahead(-1, -1);
    unsetenv("CORVANE_NO_PARALLEL_SCAN");
    self() = nullptr;
  }

 private:
  ScanOutcomeSource source_;
};

// The requests one after another, each traced at every look at the queue; `outcomes`: the double
// in use, or `real`: the file system's own workers (neither: the program scans every file itself,
// CORVANE_NO_PARALLEL_SCAN=1, and nothing is read ahead).
Traced traced(const Session& r, ScanDouble* outcomes, RealWorkers* real = nullptr) {
  if (outcomes) {
    unsetenv("CORVANE_NO_PARALLEL_SCAN");
    outcomes->install();
  } else if (real) {
    real->install();
  } else {
    setenv("CORVANE_NO_PARALLEL_SCAN", "1", 1);
    dosfs::set_read_ahead(0, 0);
  }
  Traced out;
  shelltest::ProgramRun run;
  int look = 0;
  const Request* current = nullptr;
  const auto start = [&](const Request& q) {
    current = &q;
    look = 0;
    SetWindowText(EDITWND, q.query.c_str());
    SendMessage(TEXTWND, BM_SETCHECK, 1, 0);
    SendMessage(NAMESWND, BM_SETCHECK, 0, 0);
    SendMessage(ALLWND, BM_SETCHECK, r.all_drives ? 1 : 0, 0);
    SendMessage(HOWMANYWND, CB_SETCURSEL, static_cast<WPARAM>(SHELL.*q.how_many), 0);
    shelltest::post_command(IDSEARCH);
  };
  run.steps.push_back([&] {
    std::vector<dosfs::Drive> drives;
    for (const auto& [letter, root] : r.drives) drives.push_back({letter, DRIVE_FIXED, root});
    dosfs::set_drive_map(drives);
    dosfs::set_working_directory(r.drives[0].second);
    winsys::set_program_peek_hook([&] {
      out.at_pumps.push_back(seen(run));
      if (look == current->stop_at) shelltest::post_command(IDSEARCH);
      if (look == current->skip_at) shelltest::post_command(IDNEXT);
      ++look;
    });
    start(r.requests[0]);
  });
  for (size_t i = 1; i <= r.requests.size(); ++i) {
    run.steps.push_back([&, i] {
      out.ends.push_back(seen(run));
      out.at_pumps.push_back("-- request over");
      if (i < r.requests.size()) {
        start(r.requests[i]);
      } else {
        winsys::set_program_peek_hook(nullptr);
        shelltest::post_command(IDCANCEL_);
      }
    });
  }
  // the program's start with the list's capacity set before its windows are made
  reset_program();
  if (r.list_capacity > 0) winsys::set_listbox_capacity(r.list_capacity);
  winsys::set_backend(&run.host);
  register_corvane_resources();
  run.host.on_idle = [&run] {
    if (run.next >= run.steps.size()) throw shelltest::OutOfSteps{};
    run.steps[run.next++]();
  };
  run_program({});
  winsys::set_program_peek_hook(nullptr);
  if (outcomes) outcomes->uninstall();
  if (real) real->uninstall();
  dosfs::set_read_ahead(-1, -1);
  unsetenv("CORVANE_NO_PARALLEL_SCAN");
  EXPECT_EQ(dosfs::open_file_count(), 0);
  return out;
}

// Random text with the query planted at the chunks' edges; copies of earlier files (equal bests,
// ties at the table's bar); one file with more places than an outcome holds.
void fill(const Tree& tree, std::mt19937& rng, const std::string& query, int files, bool big) {
  static constexpr char LETTERS[] = "the data file report TEA aAb \xe9\xff\0\r\n";
  const std::string alphabet(LETTERS, sizeof LETTERS - 1);
  std::vector<std::vector<uint8_t>> made;
  for (int i = 0; i < files; ++i) {
    const size_t sizes[] = {0, 1, 3, 60, 249, 700, 1500, 2600, 29999, 30000, 30001, 30261, 59740, 61000};
    std::vector<uint8_t> bytes(sizes[rng() % (big ? std::size(sizes) : 8)]);
    for (auto& b : bytes) b = static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
    if (i % 5 == 4) bytes = made[rng() % made.size()];
    const size_t L = query.size();
    for (size_t at : {size_t{0}, size_t{29739}, size_t{29740}, size_t{30000} - L, bytes.size() - L, rng() % 70000}) {
      if (bytes.size() < L || at + L > bytes.size() || rng() % 3 != 0) continue;
      for (size_t j = 0; j < L; ++j) {
        bytes[at + j] = static_cast<uint8_t>(rng() % 2 ? query[j] : std::tolower(static_cast<unsigned char>(query[j])));
      }
    }
    made.push_back(bytes);
    const std::string name = std::string(i % 3 == 0 ? "SUB/" : "") + "F" + std::to_string(i) + ".TXT";
    tree.wfile(name, made.back());
  }
  if (big) {
    // 130 places in the first chunk, more in the second: beyond what an outcome holds
    std::vector<uint8_t> many(70000, ' ');
    for (size_t at = 100; at + query.size() < many.size(); at += 229) std::copy(query.begin(), query.end(), many.begin() + at);
    tree.wfile("SUB/MANY.TXT", many);
  }
}

const ScanDouble::Mode MODES[] = {ScanDouble::Mode::OnOpen, ScanDouble::Mode::AtHandOver, ScanDouble::Mode::Workers};
const char* const MODE_NAMES[] = {"on open", "at hand-over", "workers"};

// The plain run, then the replay with every mode of the double and some prepared lengths.
void compare(const Session& r, const std::string& name, bool expect_replayed = true) {
  const Traced plain_run = traced(r, nullptr);
  ASSERT_FALSE(plain_run.at_pumps.empty()) << name;
  for (size_t m = 0; m < std::size(MODES); ++m) {
    const size_t prepared_lengths[] = {size_t{256} << 10, size_t{45000}, size_t{20000}};
    for (size_t p = 0; p < std::size(prepared_lengths); ++p) {
      const size_t prepared = prepared_lengths[p];
      ScanDouble d;
      d.mode = MODES[m];
      d.prepared = prepared;
      d.threads = std::array<int, 3>{1, 3, 8}[(m + p) % 3];
      for (const auto& drive : r.drives) d.roots.push_back(drive.second);
      d.seed = static_cast<uint32_t>(prepared + m);
      const Traced replayed = traced(r, &d);
      const std::string how = name + " (" + MODE_NAMES[m] + ", " + std::to_string(prepared) + " bytes prepared)";
      if (expect_replayed) {
        EXPECT_GT(d.handed, 0) << how;
        EXPECT_GT(d.answered, 0) << how << ": outcomes were replayed";
      }
      ASSERT_EQ(replayed.at_pumps.size(), plain_run.at_pumps.size()) << how;
      for (size_t i = 0; i < plain_run.at_pumps.size(); ++i) {
        ASSERT_EQ(replayed.at_pumps[i], plain_run.at_pumps[i]) << how << ": look " << i;
      }
      EXPECT_EQ(replayed.ends, plain_run.ends) << how;
    }
  }
  // the file system's own workers: 1, 3 and 8 of them, waited for (every file they reach comes
  // with its outcome) or not, and with the hand-over switched off (files read ahead, tested here)
  const struct {
    int workers;
    bool wait, hand_over;
  } reals[] = {{1, true, true}, {3, false, true}, {8, true, true}, {8, false, true}, {3, true, false}};
  for (const auto& c : reals) {
    RealWorkers w;
    w.workers = c.workers;
    w.wait = c.wait;
    w.hand_over = c.hand_over;
    const Traced replayed = traced(r, nullptr, &w);
    const std::string how = name + " (" + std::to_string(c.workers) + " real workers" + (c.wait ? ", waited for" : "") +
                            (c.hand_over ? "" : ", no hand-over") + ")";
    if (expect_replayed && c.hand_over && c.wait) {
      EXPECT_GT(w.handed, 0) << how;
      EXPECT_GT(w.answered, 0) << how << ": outcomes were replayed";
    }
    if (!c.hand_over) {
      EXPECT_EQ(w.answered, 0) << how;
    }
    ASSERT_EQ(replayed.at_pumps.size(), plain_run.at_pumps.size()) << how;
    for (size_t i = 0; i < plain_run.at_pumps.size(); ++i) {
      ASSERT_EQ(replayed.at_pumps[i], plain_run.at_pumps[i]) << how << ": look " << i;
    }
    EXPECT_EQ(replayed.ends, plain_run.ends) << how;
  }
}

TEST(ParallelScan, ReplayShowsWhatThePlainScanShowsAtEveryLook) {
  std::mt19937 rng(47);
  const struct {
    const char* name;
    std::string query;
    int32_t ShellState::*how_many;
  } cases[] = {
      {"exact, a word", "QUIZ", &ShellState::HINDEX_EXACT},
      {"exact, a word of the text (the limit of 100 lines)", "TEA", &ShellState::HINDEX_EXACT},
      {"exact, one letter (the limit of 100 lines)", "A", &ShellState::HINDEX_EXACT},
      {"exact, blanks and a byte above 127", "Q \xe9Z", &ShellState::HINDEX_EXACT},
      {"best of 1", "DATA", &ShellState::HINDEX_1},
      {"best of 5", "the data", &ShellState::HINDEX_5},
      {"best of 10", "e", &ShellState::HINDEX_10},
      {"best of 20", "REPORT TEA", &ShellState::HINDEX_20},
      {"best of 100", "aab file", &ShellState::HINDEX_100},
  };
  for (const auto& c : cases) {
    Tree tree;
    fill(tree, rng, plain::fold(c.query), 28, true);
    Session r;
    r.drives = {{'C', tree.root()}};
    r.requests = {{c.query, c.how_many}};
    compare(r, c.name);
  }
}

TEST(ParallelScan, StopsSkipsRefusedLinesDrivesAndRequests) {
  std::mt19937 rng(53);
  Tree c_drive, d_drive;
  fill(c_drive, rng, "QUIZ", 20, true);
  fill(d_drive, rng, "QUIZ", 12, false);
  const std::vector<std::pair<char, std::string>> one = {{'C', c_drive.root()}};
  const std::vector<std::pair<char, std::string>> two = {{'C', c_drive.root()}, {'D', d_drive.root()}};
  struct Case {
    const char* name;
    Session run;
  };
  const Case cases[] = {
      {"exact, stopped in a file", {one, false, 0, {{"QUIZ", &ShellState::HINDEX_EXACT, 9}}}},
      {"best, stopped in a file", {one, false, 0, {{"TEA", &ShellState::HINDEX_5, 14}}}},
      {"exact, a directory skipped", {one, false, 0, {{"QUIZ", &ShellState::HINDEX_EXACT, -1, 3}}}},
      {"best, a directory skipped", {one, false, 0, {{"tea", &ShellState::HINDEX_10, -1, 2}}}},
      {"exact, a list that refuses lines", {one, false, 12, {{"A", &ShellState::HINDEX_EXACT}}}},
      {"best, a list that refuses lines", {one, false, 3, {{"TEA", &ShellState::HINDEX_5}}}},
      {"exact, all drives", {two, true, 0, {{"QUIZ", &ShellState::HINDEX_EXACT}}}},
      {"exact, all drives past the limit", {two, true, 0, {{"A", &ShellState::HINDEX_EXACT}}}},
      {"best, all drives", {two, true, 0, {{"TEA", &ShellState::HINDEX_10}}}},
      {"a second request right after a first",
       {two, true, 0, {{"TEA", &ShellState::HINDEX_5}, {"data", &ShellState::HINDEX_1}, {"QUIZ", &ShellState::HINDEX_EXACT}}}},
  };
  for (const auto& c : cases) compare(c.run, c.name);
}

TEST(ParallelScan, AFileChangedAfterItWasOpenedIsScannedAsItIsThen) {
  // The file changes between its first open (where the outcome still stood for it) and the
  // reopen for its second chunk: the program, finding that chunk other than the outcome saw it,
  // scans it itself, as the plain scan does.
  Tree tree;
  const auto text = [](size_t size, std::vector<size_t> places) {
    std::string t(size, ' ');
    for (size_t at : places) t.replace(at, 4, "quiz");
    return t;
  };
  const struct {
    const char* name;
    std::string before, after;
    size_t lines;  // as the plain scan lists them: the first chunk's place, then the changed chunk's
  } cases[] = {
      {"grown", text(40000, {100, 35000}), text(52000, {100, 31000, 45000}), 3},
      {"shrunk", text(40000, {100, 35000}), text(32000, {100, 30500}), 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> runs[2];
    for (int replay = 0; replay < 2; ++replay) {
      tree.wfile("A.TXT", c.before);
      int opens = 0;
      const auto change = [&](const std::string& host) {
        if (host == tree.path("A.TXT") && ++opens == 2) tree.wfile("A.TXT", c.after);
      };
      ScanDouble d;
      d.roots = {tree.root()};
      d.on_open = change;
      if (replay) {
        d.install();
      } else {
        setenv("CORVANE_NO_PARALLEL_SCAN", "1", 1);
        dosfs::set_read_ahead(0, 0);
        dosfs::set_open_hook(change);
      }
      const shelltest::SearchOutcome out = shelltest::search_once(tree.root(), "QUIZ", true, &ShellState::HINDEX_EXACT);
      runs[replay] = out.lines;
      runs[replay].push_back(out.status);
      if (replay) {
        EXPECT_EQ(d.answered, 1) << c.name;
        d.uninstall();
      } else {
        dosfs::set_open_hook(nullptr);
        dosfs::set_read_ahead(-1, -1);
        unsetenv("CORVANE_NO_PARALLEL_SCAN");
      }
    }
    EXPECT_EQ(runs[1], runs[0]) << c.name;
    EXPECT_EQ(runs[0].size(), c.lines + 1) << c.name;
  }
}

TEST(ParallelScan, TheSwitchKeepsEveryTestOnTheProgramsThread) {
  Tree tree;
  tree.wfile("A.TXT", std::string("tea for two"));
  Session r;
  r.drives = {{'C', tree.root()}};
  r.requests = {{"QUIZ", &ShellState::HINDEX_EXACT}, {"TEA", &ShellState::HINDEX_5}};
  setenv("CORVANE_NO_PARALLEL_SCAN", "1", 1);
  ScanDouble d;
  d.roots = {tree.root()};
  d.install();
  // traced() sets the switch only for its plain run: here the double is installed by hand
  shelltest::SearchOutcome out = shelltest::search_once(tree.root(), "TEA", true, &ShellState::HINDEX_EXACT);
  EXPECT_EQ(out.lines, std::vector<std::string>{"C:\\A.TXT ... tea for two "});
  EXPECT_EQ(d.handed, 0);
  EXPECT_EQ(d.answered, 0);
  d.uninstall();
  unsetenv("CORVANE_NO_PARALLEL_SCAN");
}

}  // namespace

namespace {

TEST(ParallelScan, FilesChangedBetweenTheirReadAheadAndTheirOpenAreScannedAsTheyAreThen) {
  // The workers read and test every file before the program opens it; at its open a file is
  // rewritten (the same size with the query moved, grown, shrunk, emptied): the outcome kept
  // for the bytes read ahead no longer stands, and the program scans what the file holds then.
  const auto text = [](size_t size, std::vector<size_t> places) {
    std::string t(size, ' ');
    for (size_t at : places) t.replace(at, 4, "quiz");
    return t;
  };
  const struct {
    const char* name;
    std::string before, after;
  } cases[] = {
      {"the same size, the query moved", text(5000, {100}), text(5000, {4000})},
      {"grown", text(5000, {100}), text(40000, {100, 31000})},
      {"shrunk", text(40000, {100, 35000}), text(300, {10})},
      {"emptied", text(5000, {100}), ""},
      {"the query gone", text(5000, {100, 200}), text(5000, {})},
  };
  for (const auto& c : cases) {
    for (int32_t ShellState::*how_many : {&ShellState::HINDEX_EXACT, &ShellState::HINDEX_5}) {
      std::vector<std::string> runs[2];
      for (int real = 0; real < 2; ++real) {
        Tree tree;
        for (int i = 0; i < 6; ++i) {
          tree.wfile("F" + std::to_string(i) + ".TXT", c.before);
          // written an hour ago: a rewrite within the clock's tick still moves the file's times
          std::filesystem::last_write_time(tree.path("F" + std::to_string(i) + ".TXT"),
                                           std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        }
        // every other file changes as the program is about to open it the first time
        std::vector<std::string> changed;
        const auto change = [&](const std::string& host) {
          for (int i = 0; i < 6; i += 2) {
            const std::string file = tree.path("F" + std::to_string(i) + ".TXT");
            if (host != file || std::find(changed.begin(), changed.end(), file) != changed.end()) continue;
            changed.push_back(file);
            tree.wfile("F" + std::to_string(i) + ".TXT", c.after);
          }
        };
        RealWorkers w;
        w.wait = true;
        w.on_open = change;
        if (real) {
          w.install();
        } else {
          setenv("CORVANE_NO_PARALLEL_SCAN", "1", 1);
          dosfs::set_read_ahead(0, 0);
          dosfs::set_open_hook(change);
        }
        const shelltest::SearchOutcome out = shelltest::search_once(tree.root(), "QUIZ", true, how_many);
        runs[real] = out.lines;
        runs[real].push_back(out.status);
        if (real) {
          // the files left as they were are replayed
          EXPECT_GT(w.answered, 0) << c.name;
          w.uninstall();
        } else {
          dosfs::set_open_hook(nullptr);
          dosfs::set_read_ahead(-1, -1);
          unsetenv("CORVANE_NO_PARALLEL_SCAN");
        }
        EXPECT_EQ(dosfs::open_file_count(), 0) << c.name;
      }
      EXPECT_EQ(runs[1], runs[0]) << c.name;
    }
  }
}

}  // namespace
