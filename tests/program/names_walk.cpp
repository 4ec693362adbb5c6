// The directory walk over small trees: what it visits, in which order, and how it climbs back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../common/temp_tree.h"
#include "platform/files/dosfs.h"
#include "search/walk.h"
#include "shell/state.h"

namespace fs = std::filesystem;

namespace {

// A fresh tree for each walk.
struct Tree : cvtest::TempTree {
  Tree() : TempTree("cv-walk-") {}
};

char dirsearch[260];
std::vector<std::string> LOG;
uint64_t READS = 0;  // directories read from the disk by the last walk
void (*ON_VISIT)(const std::string&) = nullptr;

PhaseEnd record_files() {
  LOG.push_back(std::string("visit ") + DIRSEARCH_STRING);
  if (ON_VISIT) ON_VISIT(DIRSEARCH_STRING);
  return PhaseEnd::Done;
}
void record_phase_end() { LOG.push_back("phase end"); }
void record_end() { LOG.push_back("end"); }
void record_stop() { LOG.push_back("stop"); }
void record_move() { LOG.push_back(std::string("move ") + DIRSEARCH_STRING); }

// Walks drive C over `tree` and answers the visits (and, with `moves`, every move and end).
std::vector<std::string> walk(const Tree& tree, bool text_walk, bool keep_positions, bool moves = false) {
  reset_program();
  DIRSEARCH_STRING = dirsearch;
  dosfs::reset();
  dosfs::set_drive_map({{'C', DRIVE_FIXED, tree.root()}});
  SEARCHDRIVE = 'C';
  set_walk_keeps_positions(keep_positions);
  LOG.clear();
  WalkHooks hooks;
  hooks.text_walk = text_walk;
  hooks.files_phase = record_files;
  hooks.end_actions = record_end;
  hooks.stop_actions = record_stop;
  if (moves) {
    hooks.after_move = record_move;
    hooks.files_phase_end = record_phase_end;
  }
  const uint64_t before = dosfs::listing_reads();
  WALKDRIVE(hooks);
  READS = dosfs::listing_reads() - before;
  ON_VISIT = nullptr;
  std::vector<std::string> visits;
  for (const std::string& line : LOG) {
    if (moves || line.rfind("visit ", 0) == 0) visits.push_back(moves ? line : line.substr(6));
  }
  if (!moves && (LOG.empty() || LOG.back() != "end")) visits.push_back("(no end: " + (LOG.empty() ? "" : LOG.back()) + ")");
  return visits;
}

using Visits = std::vector<std::string>;

// Every case runs through both walks and both ways of resuming a parent's listing.
void expect_visits(const Tree& tree, const Visits& expected, const char* name) {
  for (bool text_walk : {false, true}) {
    for (bool keep : {false, true}) {
      EXPECT_EQ(walk(tree, text_walk, keep), expected)
          << name << (text_walk ? " (text walk" : " (name walk") << (keep ? ", kept positions)" : ", plain)");
    }
  }
}

TEST(Walk, PreOrderDepthFirst) {
  Tree t;
  t.wfile("ROOT.TXT");
  t.mkdirp("A/X");
  t.wfile("A/X/F.TXT");
  t.mkdirp("B");
  expect_visits(t, {"C:\\*.*", "C:\\A\\*.*", "C:\\A\\X\\*.*", "C:\\B\\*.*"}, "A with X, then B");
}

TEST(Walk, RootWithoutSubdirectories) {
  Tree t;
  t.wfile("ONLY.TXT");
  expect_visits(t, {"C:\\*.*"}, "one visit");
}

TEST(Walk, ClimbsBackAndGoesOnWithTheNextSibling) {
  Tree t;
  t.mkdirp("DOS/UTIL/DEEP");
  t.mkdirp("DOS/ZIP");
  t.mkdirp("WINDOWS/SYSTEM");
  t.wfile("DOS/COMMAND.COM");
  expect_visits(t,
                {"C:\\*.*", "C:\\DOS\\*.*", "C:\\DOS\\UTIL\\*.*", "C:\\DOS\\UTIL\\DEEP\\*.*", "C:\\DOS\\ZIP\\*.*",
                 "C:\\WINDOWS\\*.*", "C:\\WINDOWS\\SYSTEM\\*.*"},
                "DOS subtree then WINDOWS");
}

TEST(Walk, DotEntriesHiddenDirectoriesAndLinksAreNotEntered) {
  Tree t;
  t.mkdirp("A/IN");
  t.mkdirp(".HIDDEN/SUB");
  t.mkdirp("B");
  fs::create_directory_symlink(t.root() + "/A", t.root() + "/LINK");  // attribute 0x11
  fs::create_directory_symlink(t.root() + "/B", t.root() + "/A/BACK");
  expect_visits(t, {"C:\\*.*", "C:\\A\\*.*", "C:\\A\\IN\\*.*", "C:\\B\\*.*"}, "no ., .., hidden or link");
}

TEST(Walk, WholeEightThreeNamesAreEnteredAndToldApart) {
  Tree t;
  t.mkdirp("A.B/IN");
  t.mkdirp("PROJECTS.NEW/N1");
  t.mkdirp("PROJECTS.OLD/O1");
  t.mkdirp("PROJECTS.OLD/O2");
  t.mkdirp("Z");
  expect_visits(t,
                {"C:\\*.*", "C:\\A.B\\*.*", "C:\\A.B\\IN\\*.*", "C:\\PROJECTS.NEW\\*.*", "C:\\PROJECTS.NEW\\N1\\*.*",
                 "C:\\PROJECTS.OLD\\*.*", "C:\\PROJECTS.OLD\\O1\\*.*", "C:\\PROJECTS.OLD\\O2\\*.*", "C:\\Z\\*.*"},
                "A.B, PROJECTS.NEW and PROJECTS.OLD each once");
}

TEST(Walk, SubdirectoryPastTwoHundredFortyCharactersIsSkipped) {
  Tree t;
  // 25 levels of eight-character names: the pattern of the 25th is 3 + 25 * 9 + 3 = 231 long
  std::string chain;
  std::string dos = "C:\\";
  for (int k = 0; k < 25; ++k) {
    char name[9];
    std::snprintf(name, sizeof name, "LEVEL%03d", k);
    chain += std::string(name) + "/";
    dos += std::string(name) + "\\";
  }
  t.mkdirp(chain + "AAAAAAAA.AAA/INSIDE");  // 228 + 12 + 4 = 244: skipped, as the first subdirectory
  t.mkdirp(chain + "ABCDEFGH/INSIDE");      // 240: entered; its INSIDE would be 247: skipped
  t.mkdirp(chain + "ABCDEFGH.IJ");          // 243: skipped, as a next sibling
  t.mkdirp(chain + "B");                    // 233: entered
  Visits expected = {"C:\\*.*"};
  std::string level = "C:\\";
  for (int k = 0; k < 25; ++k) {
    char name[9];
    std::snprintf(name, sizeof name, "LEVEL%03d", k);
    level += std::string(name) + "\\";
    expected.push_back(level + "*.*");
  }
  expected.push_back(dos + "ABCDEFGH\\*.*");
  expected.push_back(dos + "B\\*.*");
  ASSERT_EQ(expected[expected.size() - 2].size(), 240u);
  expect_visits(t, expected, "deep chain");
}

// After the visit of C:\A\X\*.*, X is renamed and the listings are read again: the climb no
// longer finds X in A and ends A's listing; the walk goes on with B.
TEST(Walk, VanishedDirectoryEndsTheResumption) {
  static Tree* tree;
  Tree t;
  tree = &t;
  t.mkdirp("A/X");
  t.mkdirp("A/Y");
  t.mkdirp("B");
  ON_VISIT = [](const std::string& pattern) {
    if (pattern == "C:\\A\\X\\*.*") {
      fs::rename(tree->root() + "/A/X", tree->root() + "/A/W");
      dosfs::listing_cache_reset();
    }
  };
  EXPECT_EQ(walk(t, false, false), (Visits{"C:\\*.*", "C:\\A\\*.*", "C:\\A\\X\\*.*", "C:\\B\\*.*"}));
}

TEST(Walk, MovesAndPhaseEnds) {
  Tree t;
  t.mkdirp("A/X");
  const Visits expected = {"visit C:\\*.*",       "phase end", "move C:\\A\\*.*", "visit C:\\A\\*.*",
                           "phase end",           "move C:\\A\\X\\*.*", "visit C:\\A\\X\\*.*", "phase end",
                           "move C:\\A\\*.*",     "move C:\\*.*", "end"};
  EXPECT_EQ(walk(t, false, true, true), expected);
  EXPECT_EQ(walk(t, true, false, true), expected);
  EXPECT_EQ(DIR_LEV, 0);
  EXPECT_STREQ(DIRSEARCH_STRING, "C:\\*.*");
}

TEST(Walk, StopIsSeenAtTheTopOfTheNextVisit) {
  Tree t;
  t.mkdirp("A/X");
  t.mkdirp("B");
  ON_VISIT = [](const std::string& pattern) {
    if (pattern == "C:\\A\\*.*") ABORT = true;
  };
  walk(t, false, true);
  EXPECT_EQ(LOG, (Visits{"visit C:\\*.*", "visit C:\\A\\*.*", "stop"}));
}

TEST(Walk, SkipLeavesTheFilesOfTheNextTextVisitOnly) {
  Tree t;
  t.mkdirp("A/X");
  ON_VISIT = [](const std::string& pattern) {
    if (pattern == "C:\\*.*") SKIP = true;
  };
  walk(t, true, true, true);
  EXPECT_EQ(LOG, (Visits{"visit C:\\*.*", "phase end", "move C:\\A\\*.*", "phase end", "move C:\\A\\X\\*.*",
                         "visit C:\\A\\X\\*.*", "phase end", "move C:\\A\\*.*", "move C:\\*.*", "end"}));
  EXPECT_FALSE(SKIP);
  // the name walk never looks at SKIP
  ON_VISIT = [](const std::string& pattern) {
    if (pattern == "C:\\*.*") SKIP = true;
  };
  EXPECT_EQ(walk(t, false, true), (Visits{"C:\\*.*", "C:\\A\\*.*", "C:\\A\\X\\*.*"}));
  EXPECT_TRUE(SKIP);
}

TEST(Walk, MissingDriveRootListsNothing) {
  Tree t;
  t.mkdirp("A");
  reset_program();
  DIRSEARCH_STRING = dirsearch;
  dosfs::reset();
  dosfs::set_drive_map({{'C', DRIVE_FIXED, t.root()}});
  SEARCHDRIVE = 'Q';  // no such drive: find first fails, the walk climbs at depth 0
  LOG.clear();
  WalkHooks hooks;
  hooks.files_phase = record_files;
  hooks.end_actions = record_end;
  WALKDRIVE(hooks);
  EXPECT_EQ(LOG, (Visits{"visit Q:\\*.*", "end"}));
}

TEST(Walk, WideDirectoryIsReadOnceAndWalkedInOrder) {
  Tree t;
  Visits expected = {"C:\\*.*"};
  for (int k = 0; k < 300; ++k) {
    char name[9];
    std::snprintf(name, sizeof name, "D%04d", k);
    t.mkdirp(std::string("WIDE/") + name);
  }
  expected.push_back("C:\\WIDE\\*.*");
  for (int k = 0; k < 300; ++k) {
    char name[9];
    std::snprintf(name, sizeof name, "D%04d", k);
    expected.push_back(std::string("C:\\WIDE\\") + name + "\\*.*");
  }
  for (bool keep : {false, true}) {
    EXPECT_EQ(walk(t, false, keep), expected) << (keep ? "kept positions" : "plain");
    EXPECT_EQ(READS, 302u) << "each directory read from the disk once";
  }
}

// Random trees, deep (past the levels whose listings the walk keeps open) and wide, with long
// names, aliases and dotted names: keeping the positions visits exactly what listing the parents
// again visits, moves and phase ends included.
TEST(Walk, KeptPositionsMatchThePlainResumptionOnRandomTrees) {
  const char* parts[] = {"A", "b", "DOC", "Long Name", "x.y", "PROJECTS.OLD", "PROJECTS.NEW", "Q1", "z z", "caf\xC3\xA9"};
  size_t deepest = 0;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    Tree t;
    std::mt19937 random(seed);
    std::vector<std::string> dirs = {""};
    for (int k = 0; k < 160; ++k) {
      // deepen the last directory often, so some paths pass twenty levels
      const std::string& parent = (random() % 3 == 0) ? dirs.back() : dirs[random() % dirs.size()];
      std::string name = std::string(parts[random() % 10]) + (random() % 2 ? std::to_string(random() % 4) : "");
      const std::string path = parent.empty() ? name : parent + "/" + name;
      if (path.size() > 200) continue;
      t.mkdirp(path);
      if (random() % 4 == 0) t.wfile(path + "/F.TXT");
      dirs.push_back(path);
    }
    for (bool text_walk : {false, true}) {
      const Visits plain = walk(t, text_walk, false, true);
      EXPECT_EQ(walk(t, text_walk, true, true), plain) << "seed " << seed << (text_walk ? " text walk" : " name walk");
      EXPECT_GT(plain.size(), 100u) << "seed " << seed;
      size_t depth = 0;
      for (const std::string& line : plain) depth = std::max<size_t>(depth, std::count(line.begin(), line.end(), '\\'));
      deepest = std::max(deepest, depth);
    }
  }
  EXPECT_GT(deepest, 18u) << "the trees reach past the kept levels";
}

}  // namespace

