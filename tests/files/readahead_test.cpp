// The read-ahead: a walk through the file calls gives the same listings and the same bytes with
// workers reading ahead as without them, over random trees with skips and stops at random points;
// files and folders that change between the read-ahead and their use are met as a plain call
// meets them; nothing is left running or open when a search ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "platform/files/dosfs.h"

namespace {

using files_test::TempTree;

constexpr int kChunk = 3000;  // the chunks are read as the text searches read theirs: the file
constexpr int kStep = 2900;   // opened again for each, positioned at k x kStep

bool eligible(const char* name) { return std::strstr(name, ".EXE") == nullptr; }

int tasks_now() {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)e;
    ++n;
  }
  return n;
}

// The threads of this process. A joined thread has ended, but the kernel may list it for a moment
// longer while it finishes leaving: the count is taken once it has settled at `expected` (or after
// two seconds, whatever it is then).
int tasks(int expected = -1) {
  int n = tasks_now();
  for (int i = 0; i < 2000 && expected >= 0 && n != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n = tasks_now();
  }
  return n;
}

// Reads one file as the text searches do; every chunk's bytes go to `out`.
int g_open_file_calls = 0;  // the scan's OpenFile calls (both forms)

void read_like_the_scan(const std::string& dos, std::string* out, std::mt19937* rng, int* skip_at) {
  OFSTRUCT rec{};
  ++g_open_file_calls;
  HFILE h = OpenFile(dos.c_str(), &rec, OF_READ);
  *out += "open " + dos + " " + std::to_string(h == HFILE_ERROR ? int(rec.nErrCode) : 0) + "\n";
  for (int64_t k = 0; h != HFILE_ERROR; ++k) {
    std::vector<char> chunk(kChunk);
    const int n = _lread(h, chunk.data(), kChunk);
    _lclose(h);
    out->append(chunk.data(), size_t(std::max(n, 0)));
    *out += "|" + std::to_string(n) + "\n";
    if (n != kChunk) return;
    if (rng && skip_at && (*rng)() % 7 == 0) {
      *skip_at = 1;  // a skip in the middle of a file
      return;
    }
    ++g_open_file_calls;
    h = OpenFile(dos.c_str(), &rec, OF_REOPEN);
    if (h != HFILE_ERROR && _llseek(h, (k + 1) * kStep, 0) != (k + 1) * kStep) {
      _lclose(h);
      h = HFILE_ERROR;
    }
  }
}

// A whole-drive walk in pre-order through the find calls, each folder's eligible files read, with
// skips (the rest of a folder's files) and a stop (the end of the search) at points the seed picks.
std::string walk(uint32_t seed, bool text) {
  std::mt19937 rng(seed);
  std::string out;
  dosfs::begin_drive_search();
  std::vector<std::string> path;
  std::vector<TSEARCHREC> levels(1);
  const auto dir_of = [&] {
    std::string d = "C:\\";
    for (const auto& p : path) d += p + "\\";
    return d;
  };
  bool stopped = false;
  const auto visit = [&] {
    const std::string dir = dir_of();
    out += "visit " + dir + "\n";
    if (text) dosfs::read_ahead_files(FA_ARCHIVE, eligible);
    TSEARCHREC rec{};
    for (FINDFIRST((dir + "*.*").c_str(), FA_ARCHIVE, rec); DOSERROR == 0; FINDNEXT(rec)) {
      if (rng() % 50 == 0) return;  // a skip before a file
      if (rng() % 400 == 0) {
        stopped = true;
        return;
      }
      out += std::string(rec.NAME) + " " + std::to_string(rec.ATTR) + " " + std::to_string(rec.SIZE) + "\n";
      if (!text || !eligible(rec.NAME)) continue;
      int skipped = 0;
      read_like_the_scan(dir + rec.NAME, &out, &rng, &skipped);
      if (skipped) return;
    }
  };
  visit();
  FINDFIRST("C:\\*.*", FA_DIRECTORY, levels[0]);
  while (!stopped) {
    TSEARCHREC& here = levels.back();
    if (DOSERROR != 0) {
      levels.pop_back();
      if (path.empty()) break;
      path.pop_back();
      FINDNEXT(levels.back());
      continue;
    }
    if (here.ATTR == FA_DIRECTORY && here.NAME[0] != '.') {
      path.push_back(here.NAME);
      visit();
      levels.emplace_back();
      FINDFIRST((dir_of() + "*.*").c_str(), FA_DIRECTORY, levels.back());
    } else {
      FINDNEXT(here);
    }
  }
  dosfs::end_drive_search();
  return out;
}

std::string random_name(std::mt19937& rng) {
  static const char* stems[] = {"readme", "Report 2024", "a", "notes.final", "x.y.z", "LONGFILENAME", "data"};
  static const char* exts[] = {".txt", ".TXT", ".exe", ".c", "", ".markdown", ".h"};
  return std::string(stems[rng() % 7]) + std::to_string(rng() % 30) + exts[rng() % 7];
}

void make_tree(const TempTree& t, std::mt19937& rng, const std::string& rel, int depth) {
  t.mkdirp(rel);
  const int files = int(rng() % 12);
  for (int i = 0; i < files; ++i) {
    const size_t size = rng() % 10 == 0 ? rng() % 700000 : rng() % 9000;
    std::string text(size, ' ');
    for (auto& c : text) c = char('a' + rng() % 26);
    t.wfile(rel + "/" + random_name(rng), text);
  }
  if (depth < 4) {
    const int subs = int(rng() % 4);
    for (int i = 0; i < subs; ++i) make_tree(t, rng, rel + "/" + random_name(rng) + "d", depth + 1);
  }
}

class ReadAhead : public ::testing::Test {
 protected:
  void SetUp() override {
    std::thread([] {}).join();  // (a sanitizer starts a thread of its own with the first one)
    // The fewest seen over a moment: a thread just joined may still be listed while it leaves.
    tasks_before = tasks_now();
    for (int i = 0; i < 50; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      tasks_before = std::min(tasks_before, tasks_now());
    }
    fds_before = files_test::open_descriptors();
  }
  void TearDown() override {
    dosfs::set_read_ahead(-1, -1);
    dosfs::reset();
    EXPECT_EQ(tasks(tasks_before), tasks_before) << "a worker outlived the search";
    EXPECT_EQ(files_test::open_descriptors(), fds_before) << "a descriptor leaked";
  }
  int tasks_before = 0, fds_before = 0;
};

TEST_F(ReadAhead, SameListingsAndBytesAsThePlainCallsOverRandomTrees) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempTree t;
    std::mt19937 rng(seed);
    make_tree(t, rng, "root", 0);
    for (bool text : {false, true}) {
      dosfs::reset();
      dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.path("root")}});
      dosfs::set_read_ahead(0, 0);
      const std::string plain = walk(seed, text);
      for (int threads : {1, 3, 8}) {
        for (int files : {0, 1}) {
          dosfs::set_read_ahead(threads, files);
          EXPECT_EQ(walk(seed, text), plain) << threads << " workers, text " << text << ", files " << files;
          EXPECT_EQ(dosfs::open_file_count(), 0);
        }
      }
    }
  }
}

// Faults armed for the program's own calls strike the same calls whichever layers answer them: a
// walk under faults gives the same output plainly (no workers, nothing kept) as with the
// read-ahead's workers, with file read-ahead or without, and with every listing kept from an
// earlier search.
TEST_F(ReadAhead, FaultsStrikeTheSameCallsInEveryCombinationOfLayers) {
  dosfs::Faults opens_and_reads;
  opens_and_reads.fail_open_number = 3;
  opens_and_reads.fail_read_number = 5;
  dosfs::Faults listings;
  listings.fail_listing_after_entries = 6;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    TempTree t;
    std::mt19937 rng(seed);
    make_tree(t, rng, "root", 1);
    for (bool text : {false, true}) {
      for (const dosfs::Faults& f : {opens_and_reads, listings}) {
        const auto faulted_walk = [&](int threads, int files, int keep) {
          dosfs::reset();
          dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.path("root")}});
          dosfs::set_keep_listings(keep);
          dosfs::set_read_ahead(threads, files);
          walk(seed, text);  // what a later search may answer from
          dosfs::set_faults(f);
          const std::string out = walk(seed, text);
          dosfs::set_faults({});
          return out;
        };
        const std::string plain = faulted_walk(0, 0, 0);
        for (int threads : {0, 3}) {
          for (int files : {0, 1}) {
            for (int keep : {0, 1}) {
              EXPECT_EQ(faulted_walk(threads, files, keep), plain)
                  << "seed " << seed << ", text " << text << ", listing fault " << f.fail_listing_after_entries
                  << ", " << threads << " workers, files " << files << ", kept " << keep;
            }
          }
        }
      }
    }
  }
  dosfs::set_keep_listings(-1);
}

// Which calls a search makes on the host, recorded from every thread: no folder is read twice
// within one per-drive search; with file read-ahead no file is opened twice either; without it
// the host's opens are the scan's own OpenFile calls, one a chunk. Each setting runs two searches,
// the second with what the first kept. The trees are small enough (at most 4 folders and 48
// files) that the read-ahead never reaches its budget: past it, what was prepared for later is
// given up and prepared again when the walk comes near.
TEST_F(ReadAhead, ASearchReadsEachFolderOnceAndOpensFilesAsItsLayersSay) {
  std::mutex mutex;
  std::map<std::string, int> listed, opened;
  dosfs::set_host_recorder([&](char call, const std::string& host_path) {
    std::lock_guard<std::mutex> lock(mutex);
    ++(call == 'L' ? listed : opened)[host_path];
  });
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    TempTree t;
    std::mt19937 rng(seed);
    make_tree(t, rng, "root", 3);
    for (bool text : {false, true}) {
      for (int threads : {0, 1, 3, 8}) {
        for (int files : {0, 1}) {
          for (int keep : {0, 1}) {
            dosfs::reset();
            dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.path("root")}});
            dosfs::set_read_ahead(threads, files);
            dosfs::set_keep_listings(keep);
            for (int search = 1; search <= 2; ++search) {
              SCOPED_TRACE("seed " + std::to_string(seed) + ", text " + std::to_string(text) + ", " +
                           std::to_string(threads) + " workers, files " + std::to_string(files) + ", kept " +
                           std::to_string(keep) + ", search " + std::to_string(search));
              listed.clear();
              opened.clear();
              g_open_file_calls = 0;
              walk(seed, text);
              for (const auto& [path, n] : listed) EXPECT_EQ(n, 1) << "listed " << path;
              int opens = 0;
              for (const auto& [path, n] : opened) {
                opens += n;
                if (threads > 0 && files == 1) {
                  EXPECT_EQ(n, 1) << "opened " << path;
                }
              }
              if (!text) {
                EXPECT_EQ(opens, 0);
              }
              if (threads == 0 || files == 0) {
                EXPECT_EQ(opens, g_open_file_calls);
              }
            }
          }
        }
      }
    }
  }
  dosfs::set_host_recorder(nullptr);
  dosfs::set_keep_listings(-1);
}

// A search with the workers done preparing; `change` runs before the program's own call.
class Changes : public ReadAhead {
 protected:
  void SetUp() override {
    ReadAhead::SetUp();
    t.mkdirp("sub");
    t.wfile("sub/INNER.TXT", "inner");
    big = std::string(10000, 'b');
    t.wfile("FILE.TXT", big);
    dosfs::reset();
    dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.root()}});
  }
  std::string read_now() {
    std::string out;
    read_like_the_scan("C:\\FILE.TXT", &out, nullptr, nullptr);
    return out;
  }
  void prepare(int threads) {
    dosfs::set_read_ahead(threads, 1);
    dosfs::begin_drive_search();
    dosfs::read_ahead_files(FA_ARCHIVE, eligible);
    TSEARCHREC rec{};
    FINDFIRST("C:\\*.*", FA_ARCHIVE, rec);
    dosfs::read_ahead_wait_idle();
  }

 public:
  TempTree t;
  std::string big;
};

TEST_F(Changes, AFileChangedAfterItWasReadAheadIsMetAsAPlainReadMeetsIt) {
  struct Case {
    const char* name;
    std::function<void(Changes&)> change;
  };
  const Case cases[] = {
      {"unchanged", [](Changes&) {}},
      {"grown", [](Changes& c) { c.t.wfile("FILE.TXT", c.big + "more at the end"); }},
      {"shrunk", [](Changes& c) { c.t.wfile("FILE.TXT", "short"); }},
      {"rewritten, same size", [](Changes& c) {
         c.t.wfile("FILE.TXT", std::string(10000, 'c'));
         struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
         ::utimensat(AT_FDCWD, c.t.path("FILE.TXT").c_str(), times, 0);
       }},
      {"replaced by another file", [](Changes& c) {
         c.t.wfile("other", "another file");
         std::filesystem::rename(c.t.path("other"), c.t.path("FILE.TXT"));
       }},
      {"deleted", [](Changes& c) { std::filesystem::remove(c.t.path("FILE.TXT")); }},
      {"swapped for a link to a FIFO", [](Changes& c) {
         ::mkfifo(c.t.path("fifo").c_str(), 0600);
         std::filesystem::remove(c.t.path("FILE.TXT"));
         std::filesystem::create_symlink(c.t.path("fifo"), c.t.path("FILE.TXT"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string seen[2];
    for (int threads : {0, 4}) {
      t.wfile("FILE.TXT", big);
      std::filesystem::remove(t.path("fifo"));
      dosfs::reset();
      dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.root()}});
      prepare(threads);
      c.change(*this);
      seen[threads ? 1 : 0] = read_now();
      dosfs::end_drive_search();
      std::filesystem::remove(t.path("FILE.TXT"));
    }
    EXPECT_EQ(seen[1], seen[0]);
  }
}

TEST_F(Changes, AFileReplacedBetweenItsChunksIsMetAsAPlainReopenMeetsIt) {
  for (int threads : {0, 4}) {
    SCOPED_TRACE(threads);
    t.wfile("FILE.TXT", big);
    dosfs::reset();
    dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.root()}});
    prepare(threads);
    OFSTRUCT rec{};
    HFILE h = OpenFile("C:\\FILE.TXT", &rec, OF_READ);
    ASSERT_NE(h, HFILE_ERROR);
    char chunk[kChunk];
    EXPECT_EQ(_lread(h, chunk, kChunk), kChunk);
    _lclose(h);
    t.wfile("other", std::string(8000, 'n'));
    std::filesystem::rename(t.path("other"), t.path("FILE.TXT"));
    h = OpenFile(nullptr, &rec, OF_REOPEN);
    ASSERT_NE(h, HFILE_ERROR);
    ASSERT_EQ(_llseek(h, kStep, 0), kStep);
    ASSERT_EQ(_lread(h, chunk, kChunk), kChunk);
    EXPECT_EQ(chunk[0], 'n') << "the new file, as a plain reopen meets it";
    _lclose(h);
    std::filesystem::remove(t.path("FILE.TXT"));
    ASSERT_EQ(OpenFile(nullptr, &rec, OF_REOPEN), HFILE_ERROR) << "gone, as for a plain reopen";
    dosfs::end_drive_search();
  }
}

TEST_F(Changes, AFolderRemovedAfterItWasReadAheadIsNotListed) {
  for (int threads : {0, 4}) {
    SCOPED_TRACE(threads);
    t.mkdirp("sub");
    t.wfile("sub/INNER.TXT", "inner");
    dosfs::reset();
    dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.root()}});
    prepare(threads);
    std::filesystem::remove_all(t.path("sub"));
    TSEARCHREC rec{};
    FINDFIRST("C:\\SUB\\*.*", 0, rec);
    EXPECT_EQ(DOSERROR, 3);
    dosfs::end_drive_search();
  }
}

TEST_F(Changes, InjectedFaultsStrikeTheProgramsOwnCalls) {
  for (int threads : {0, 4}) {
    SCOPED_TRACE(threads);
    dosfs::reset();
    dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.root()}});
    dosfs::Faults f;
    f.fail_open_number = 2;
    f.fail_read_number = 2;
    dosfs::set_faults(f);
    prepare(threads);
    OFSTRUCT rec{};
    std::vector<int> results;
    for (int i = 0; i < 3; ++i) {
      const HFILE h = OpenFile("C:\\FILE.TXT", &rec, OF_READ);
      char chunk[16];
      results.push_back(h == HFILE_ERROR ? -100 : _lread(h, chunk, sizeof chunk));
      if (h != HFILE_ERROR) _lclose(h);
    }
    EXPECT_EQ(results, (std::vector<int>{16, -100, -1}));
    dosfs::end_drive_search();
    f = {};
    f.fail_listing_after_entries = 1;
    dosfs::set_faults(f);
    t.wfile("sub/SECOND.TXT", "second");
    prepare(threads);
    TSEARCHREC rec2{};
    FINDFIRST("C:\\SUB\\*.*", 0, rec2);
    EXPECT_EQ(DOSERROR, 3) << "the listing fault strikes";
    dosfs::end_drive_search();
    dosfs::set_faults({});
  }
}

TEST_F(ReadAhead, DescriptorsStayBoundedWhileASearchReadsManyFiles) {
  TempTree t;
  t.mkdirp("many/sub");
  for (int i = 0; i < 1500; ++i) t.wfile("many/f" + std::to_string(i) + ".txt", "text " + std::to_string(i));
  dosfs::reset();
  dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.path("many")}});
  for (bool hand_over : {false, true}) {  // files read ahead, or only opened by the program
    SCOPED_TRACE(hand_over);
    dosfs::set_read_ahead(4, 1);
    dosfs::begin_drive_search();
    if (hand_over) dosfs::read_ahead_files(FA_ARCHIVE, eligible);
    int most = 0;
    TSEARCHREC rec{};
    int files = 0;
    for (FINDFIRST("C:\\*.*", FA_ARCHIVE, rec); DOSERROR == 0; FINDNEXT(rec)) {
      std::string text;
      read_like_the_scan(std::string("C:\\") + rec.NAME, &text, nullptr, nullptr);
      EXPECT_NE(text.find("text "), std::string::npos) << rec.NAME;
      most = std::max(most, files_test::open_descriptors());
      ++files;
    }
    EXPECT_EQ(files, 1500);
    EXPECT_LT(most, fds_before + 400) << "descriptors piled up";
    dosfs::end_drive_search();
    EXPECT_EQ(files_test::open_descriptors(), fds_before);
  }
}

TEST_F(ReadAhead, AnEndedSearchLeavesNoWorkerAndNoDescriptor) {
  TempTree t;
  std::mt19937 rng(99);
  make_tree(t, rng, "root", 0);
  dosfs::reset();
  dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.path("root")}});
  dosfs::set_read_ahead(8, 1);
  for (int round = 0; round < 20; ++round) {
    dosfs::begin_drive_search();
    dosfs::read_ahead_files(FA_ARCHIVE, eligible);
    TSEARCHREC rec{};
    FINDFIRST("C:\\*.*", FA_DIRECTORY, rec);  // the workers start on the tree ...
    dosfs::end_drive_search();                // ... and are stopped at once
    EXPECT_EQ(tasks(tasks_before), tasks_before);
    EXPECT_EQ(files_test::open_descriptors(), fds_before);
  }
}

// The worker count from its inputs: the test override before every limit, then the address-space
// limit, the setting, and the cores and load.
TEST(ReadAheadWorkers, CountFollowsOverrideLimitSettingCoresAndLoad) {
  struct Case {
    const char* name;
    int test_override;
    const char* setting;
    bool limited;
    int cores;
    double load;
    int workers;
  };
  const Case cases[] = {
      {"override under a limit", 3, "", true, 2, 9.0, 3},
      {"override capped at 8", 20, "0", false, 16, 0.0, 8},
      {"override 0 beats the setting", 0, "5", false, 16, 0.0, 0},
      {"address-space limit beats the setting", -1, "5", true, 16, 0.0, 0},
      {"setting 0", -1, "0", false, 16, 0.0, 0},
      {"setting N on few cores and a full load", -1, "3", false, 2, 9.0, 3},
      {"setting capped at 8", -1, "12", false, 16, 0.0, 8},
      {"quiet 16 cores", -1, "", false, 16, 0.0, 8},
      {"quiet 32 cores: at most 8", -1, "", false, 32, 0.0, 8},
      {"quiet 6 cores: all but the program's", -1, "", false, 6, 0.0, 5},
      {"quiet 4 cores", -1, "", false, 4, 0.0, 3},
      {"3 cores: off", -1, "", false, 3, 0.0, 0},
      {"load unknown: all idle", -1, "", false, 8, -1.0, 7},
      {"the idle cores", -1, "", false, 16, 10.2, 5},
      {"a moderate load: still 3", -1, "", false, 8, 5.5, 3},
      {"a full load: still 3", -1, "", false, 15, 14.0, 3},
      {"an overloaded machine: still 3", -1, "", false, 15, 40.0, 3},
      {"4 idle of 8", -1, "", false, 8, 4.0, 4},
      {"an unreadable setting is the default", -1, "x", false, 16, 0.0, 8},
  };
  for (const Case& c : cases) {
    dosfs::ReadAheadInputs in;
    in.test_override = c.test_override;
    in.setting = c.setting;
    in.address_space_limited = c.limited;
    in.cores = c.cores;
    in.load = c.load;
    EXPECT_EQ(dosfs::read_ahead_workers(in), c.workers) << c.name;
  }
}

}  // namespace

namespace {

// Under a small limit on open descriptors (set in this process) the walk gives what the plain
// calls give: read-ahead keeps its share of the descriptors, and when the program's own open
// meets the limit it ends for the search and lets the program try again, so that the limit
// decides as it would without read-ahead.
TEST_F(ReadAhead, ASmallDescriptorLimitChangesNothing) {
  struct rlimit was;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
  TempTree t;
  std::mt19937 rng(5);
  make_tree(t, rng, "root", 0);
  // many folders, and files past what read-ahead keeps of a file (each holds a descriptor)
  for (int d = 0; d < 12; ++d) {
    for (int f = 0; f < 6; ++f) {
      std::string text(300000 + 1000 * size_t(f), ' ');
      for (size_t i = 0; i < text.size(); i += 97) text[i] = char('a' + (d + f + int(i)) % 26);
      t.wfile("root/many" + std::to_string(d) + "/sub/f" + std::to_string(f) + ".txt", text);
      t.wfile("root/many" + std::to_string(d) + "/g" + std::to_string(f) + ".txt", text.substr(0, 500));
    }
  }
  for (rlim_t limit : {rlim_t{16}, rlim_t{20}, rlim_t{32}}) {
    // what this process holds already, so that the limit leaves the same few for the search
    const rlim_t held = rlim_t(files_test::open_descriptors());
    struct rlimit small = was;
    small.rlim_cur = std::min(was.rlim_max, held + limit - 3);
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      for (bool text : {false, true}) {
        dosfs::reset();
        dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.path("root")}});
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &small), 0);
        dosfs::set_read_ahead(0, 0);
        const std::string plain = walk(seed, text);
        for (int threads : {1, 8}) {
          dosfs::set_read_ahead(threads, 1);
          EXPECT_EQ(walk(seed, text), plain) << "limit " << limit << ", seed " << seed << ", " << threads
                                             << " workers, text " << text;
        }
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &was), 0);
      }
    }
  }
}

}  // namespace
