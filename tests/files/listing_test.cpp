// Listings, masks, find first / find next in both record forms, path resolution, the listing
// cache, and directories that are hard to list.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "fixture.h"
#include "platform/files/dosfs.h"

namespace {

using files_test::Found;
using files_test::list_dta;
using files_test::list_rec;
using files_test::names;
using files_test::TempTree;

// A tree with one of every kind of entry.
class MixedTree : public ::testing::Test {
 protected:
  // The names bring in the cases the listings must tell apart: names too long for DOS, leading
  // dots, links to a folder, to a file and to nothing, and entries that are neither files nor
  // folders. Mapping comes last, when the tree is complete.
  void SetUp() override {
    t.wfile("AUTOEXEC.BAT", "@echo off\r\n");
    t.wfile("My Letter.txt", "Dear Ann");
    t.wfile(".hidden");
    t.mkdirp("docs/sub");
    t.wfile("docs/readme.txt", "read me");
    t.mkdirp("Long Directory Name");
    t.mkdirp(".git");
    ASSERT_EQ(::symlink("docs", t.path("link-to-docs").c_str()), 0);
    ASSERT_EQ(::symlink("AUTOEXEC.BAT", t.path("link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", t.path("dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo(t.path("fifo").c_str(), 0600), 0);
    ASSERT_TRUE(files_test::make_socket(t.path("sock")));
    t.map_as_c();
  }
  void TearDown() override { dosfs::reset(); }
  TempTree t;
};

TEST_F(MixedTree, AttributesAndMasks) {
  // The order is the byte order of the host names, so capitals come before small letters: "My
  // Letter.txt" precedes "dangling". A link to a folder is directory plus read-only, 0x11; a
  // dangling link, a FIFO and a socket are system entries, 0x04.
  const std::vector<Found> everything = {
      {"_~1.GIT", 0x12},  {"_~1.HID", 0x22},      {"AUTOEXEC.BAT", 0x20}, {"LONGDI~1", 0x10},
      {"MYLETT~1.TXT", 0x20}, {"DANGLING", 0x04}, {"DOCS", 0x10},         {"FIFO", 0x04},
      {"LINK-T~1", 0x11}, {"LINK-T~2", 0x20},     {"SOCK", 0x04},
  };
  // LINK-T~2 keeps its number although LINK-T~1 is filtered out, so aliases are given over the
  // whole folder before the mask is applied.
  const std::vector<Found> plain = {{"AUTOEXEC.BAT", 0x20}, {"MYLETT~1.TXT", 0x20}, {"LINK-T~2", 0x20}};
  const std::vector<Found> with_dirs = {{"AUTOEXEC.BAT", 0x20}, {"LONGDI~1", 0x10}, {"MYLETT~1.TXT", 0x20},
                                        {"DOCS", 0x10},         {"LINK-T~1", 0x11}, {"LINK-T~2", 0x20}};
  const struct {
    uint16_t mask;
    std::vector<Found> expected;
  } cases[] = {
      {0, plain},
      {FA_ARCHIVE, plain},
      {FA_READONLY, plain},
      {FA_DIRECTORY, with_dirs},
      {FA_HIDDEN | FA_SYSTEM | FA_DIRECTORY, everything},
  };
  // Hidden, system and directory entries appear only when the mask asks for them, and plain files
  // appear under every mask here. Archive and read-only in the mask change nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(list_dta("C:\\*.*", c.mask), c.expected) << "DTA, mask " << c.mask;
    EXPECT_EQ(list_rec("c:\\*.*", c.mask), c.expected) << "record, mask " << c.mask;
  }
  // A subdirectory lists "." and ".." first.
  EXPECT_EQ(list_dta("C:\\DOCS\\*.*", FA_DIRECTORY),
            (std::vector<Found>{{".", 0x10}, {"..", 0x10}, {"README.TXT", 0x20}, {"SUB", 0x10}}));
  // "*" without a dot matches only names that have no extension, so README.TXT drops out, while
  // "*.*" above matches names with and without one.
  EXPECT_EQ(list_dta("C:\\DOCS\\*", FA_DIRECTORY),
            (std::vector<Found>{{".", 0x10}, {"..", 0x10}, {"SUB", 0x10}}));
}

TEST_F(MixedTree, PatternsAndErrors) {
  EXPECT_EQ(names(list_dta("C:\\*.TXT", 0)), (std::vector<std::string>{"MYLETT~1.TXT"}));
  EXPECT_EQ(names(list_dta("C:\\a*.bat", 0)), (std::vector<std::string>{"AUTOEXEC.BAT"}));
  EXPECT_EQ(names(list_dta("C:\\LONGDI~1\\*.*", FA_DIRECTORY)), (std::vector<std::string>{".", ".."}));
  // From DOCS\SUB the three ".." lead to DOCS, to the root and to the root again, and DOCS is then
  // entered from there.
  EXPECT_EQ(names(list_dta("c:\\docs\\sub\\..\\..\\..\\DOCS\\r*.*", 0)),
            (std::vector<std::string>{"README.TXT"}))
      << ".. never climbs above the root";
  EXPECT_EQ(names(list_dta("*.BAT", 0)), (std::vector<std::string>{"AUTOEXEC.BAT"})) << "current drive";
  EXPECT_EQ(names(list_dta("C:*.BAT", 0)), (std::vector<std::string>{"AUTOEXEC.BAT"}));

  int error = -1;
  EXPECT_TRUE(list_rec("C:\\NOPE\\*.*", FA_DIRECTORY, &error).empty());
  // Error 3 means that a folder on the way cannot be reached. Error 2, below, means that the
  // folder was reached but nothing in it matched.
  EXPECT_EQ(error, 3);
  EXPECT_TRUE(list_rec("D:\\*.*", FA_DIRECTORY, &error).empty());
  EXPECT_EQ(error, 3);
  EXPECT_TRUE(list_rec("C:\\*.XYZ", FA_DIRECTORY, &error).empty());
  EXPECT_EQ(error, 2);
  EXPECT_TRUE(list_rec("C:\\A.B.C", FA_DIRECTORY, &error).empty());
  EXPECT_EQ(error, 2);
  // Links to directories and files that are not directories are never entered.
  EXPECT_TRUE(list_rec("C:\\LINK-T~1\\*.*", FA_DIRECTORY, &error).empty());
  EXPECT_EQ(error, 3);
  EXPECT_TRUE(list_rec("C:\\AUTOEXEC.BAT\\*.*", FA_DIRECTORY, &error).empty());
  EXPECT_TRUE(list_rec("C:\\DOCS\\\\*.*", FA_DIRECTORY, &error).empty()) << "empty component";

  // The end of a listing is DOS error 18, and stays so.
  TSEARCHREC rec{};
  FINDFIRST("C:\\AUTOEXEC.BAT", 0, rec);
  EXPECT_EQ(DOSERROR, 0);
  EXPECT_STREQ(rec.NAME, "AUTOEXEC.BAT");
  FINDNEXT(rec);
  EXPECT_EQ(DOSERROR, 18);
  FINDNEXT(rec);
  EXPECT_EQ(DOSERROR, 18);
  // A long pattern is used whole, not cut at 79 characters.
  std::string long_pattern = "C:\\DOCS\\SUB\\..";
  while (long_pattern.size() < 200) long_pattern += "\\.";
  // The loop stops at exactly 200 characters, since it starts from 14 and adds two at a time. With
  // this name the pattern has 211, and a cut anywhere before the name would lose README.TXT.
  long_pattern += "\\README.TXT";
  EXPECT_EQ(names(list_rec(long_pattern, 0)), (std::vector<std::string>{"README.TXT"}));
}

TEST_F(MixedTree, PathsResolveThroughTheAliases) {
  const struct {
    const char* dos;
    std::string host;  // "" when it names nothing
  } cases[] = {
      {"C:\\MYLETT~1.TXT", t.path("My Letter.txt")},
      {"c:\\mylett~1.txt", t.path("My Letter.txt")},
      {"C:\\DOCS\\README.TXT", t.path("docs/readme.txt")},
      {"C:\\DOCS\\SUB", t.path("docs/sub")},
      {"C:\\DOCS\\..\\..\\AUTOEXEC.BAT", t.path("AUTOEXEC.BAT")},
      {"C:\\", t.root()},
      {"C:\\LONGDI~1", t.path("Long Directory Name")},
      {"C:\\My Letter.txt", ""},  // host names are not DOS names
      {"C:\\DOCS\\NOPE.TXT", ""},
      {"C:\\LINK-T~1\\README.TXT", ""},
      {"Q:\\AUTOEXEC.BAT", ""},
      {"C:\\DOCS\\README.TXT\\X", ""},
  };
  for (const auto& c : cases) {
    std::string host;
    const bool ok = dosfs::resolve_path(c.dos, &host);
    // An empty host in the table stands for a path that must not resolve, so the result is
    // compared with that first and the text only when there is one.
    EXPECT_EQ(ok, !c.host.empty()) << c.dos;
    if (ok) {
      EXPECT_EQ(host, c.host) << c.dos;
    }
  }
}

// The walk as the program does it: one record for every listing, the parent listed again from
// its start after each subdirectory and skipped forward to the one just finished.
std::vector<std::string> walk(char drive, const std::function<bool(uint8_t*)>& first,
                              const std::function<bool(uint8_t*)>& next, uint8_t* dta,
                              std::string* pattern_out) {
  std::vector<std::string> visited;
  std::vector<std::string> path;  // names below the root
  // With DOCS and SUB in path this gives "C:\DOCS\SUB\*.*", and with an empty path "C:\*.*".
  const auto dir_pattern = [&] {
    std::string p = std::string(1, drive) + ":\\";
    for (const auto& n : path) p += n + "\\";
    return p + "*.*";
  };
  // The attribute must be exactly that of a directory, which leaves out links to folders (0x11)
  // and mounts with the system bit. The test for a dot leaves out "." and "..", which would send
  // the walk round in circles.
  const auto is_sub = [&] {
    return dta[DTA_ATTR] == FA_DIRECTORY && dta[DTA_NAME] != '.';
  };
  std::string resume;  // the subdirectory just finished, "" when entering
  for (;;) {
    *pattern_out = dir_pattern();
    // The callbacks take the pattern from the string behind pattern_out, so it has to be set
    // before this call.
    bool found = first(dta);
    // A folder counts as visited only when it is entered, not when it is listed again on the way
    // back up.
    if (resume.empty()) {
      visited.push_back(*pattern_out);
    } else {
      while (found && !(is_sub() && resume == reinterpret_cast<char*>(dta + DTA_NAME))) found = next(dta);
      // The skip stops on the finished folder itself; without this further step it would be
      // entered again.
      if (found) found = next(dta);
    }
    while (found && !is_sub()) found = next(dta);
    if (found) {
      // The name must be copied before the next search begins, because that search writes over the
      // same record. The path is kept here instead of on the call stack, so depth costs no
      // recursion.
      path.push_back(reinterpret_cast<char*>(dta + DTA_NAME));
      resume.clear();
      continue;
    }
    if (path.empty()) return visited;
    // On leaving A\B, "B" becomes the name to skip to when A is listed again. An empty path means
    // that the root itself has run out.
    resume = path.back();
    path.pop_back();
  }
}

std::vector<std::string> walk_dta(char drive) {
  uint8_t dta[128] = {};
  std::string pattern;
  return walk(
      drive,
      [&](uint8_t* d) {
        // The find calls use whichever DTA was set last, so it is set again before each of them.
        dos_set_dta(d);
        return dos_find_first(pattern.c_str(), FA_DIRECTORY);
      },
      [&](uint8_t* d) {
        dos_set_dta(d);
        return dos_find_next();
      },
      dta, &pattern);
}

// The same walk over a search record. The record is passed as bytes, which relies on its attribute
// and name lying at the same offsets as in a DTA.
std::vector<std::string> walk_rec(char drive) {
  TSEARCHREC rec{};
  std::string pattern;
  return walk(
      drive,
      [&](uint8_t*) {
        FINDFIRST(pattern.c_str(), FA_DIRECTORY, rec);
        return DOSERROR == 0;
      },
      [&](uint8_t*) {
        FINDNEXT(rec);
        return DOSERROR == 0;
      },
      reinterpret_cast<uint8_t*>(&rec), &pattern);
}

TEST_F(MixedTree, TheWalkReadsEveryDirectoryOnceBetweenCacheResets) {
  t.mkdirp("docs/sub/a");
  t.mkdirp("docs/sub/b");
  t.mkdirp("zeta");
  dosfs::listing_cache_reset();
  const std::vector<std::string> expected = {
      "C:\\*.*",           "C:\\LONGDI~1\\*.*",        "C:\\DOCS\\*.*",  "C:\\DOCS\\SUB\\*.*",
      "C:\\DOCS\\SUB\\A\\*.*", "C:\\DOCS\\SUB\\B\\*.*", "C:\\ZETA\\*.*",
  };
  // The counter is a running total, so the test works with differences. Seven folders cost seven
  // reads, although the root and DOCS are listed again after each subfolder.
  const uint64_t before = dosfs::listing_reads();
  EXPECT_EQ(walk_dta('C'), expected);
  EXPECT_EQ(dosfs::listing_reads() - before, expected.size()) << "each directory read from disk once";
  EXPECT_EQ(walk_rec('C'), expected);
  EXPECT_EQ(dosfs::listing_reads() - before, expected.size()) << "a second walk in the same search hits";

  // A new search sees what changed.
  t.mkdirp("docs/new");
  EXPECT_EQ(walk_dta('C').size(), expected.size()) << "still the cached listings";
  dosfs::listing_cache_reset();
  EXPECT_EQ(walk_dta('C').size(), expected.size() + 1);
  EXPECT_LE(dosfs::find_searches_in_use(), 2);
}

TEST_F(MixedTree, AbandonedSearchesDoNotPileUp) {
  std::vector<TSEARCHREC> records(200);
  for (auto& r : records) {
    FINDFIRST("C:\\*.*", FA_DIRECTORY, r);
    ASSERT_EQ(DOSERROR, 0);
  }
  // None of the 200 searches was run to its end, so the number in use stays bounded only because
  // older ones are given up.
  EXPECT_LE(dosfs::find_searches_in_use(), 64);
  // The newest searches still go on; the oldest were given up and end quietly.
  FINDNEXT(records.back());
  EXPECT_EQ(DOSERROR, 0);
  FINDNEXT(records.front());
  EXPECT_EQ(DOSERROR, 18);
  // A record whose bytes are garbage ends too.
  TSEARCHREC junk;
  std::memset(&junk, 0xC5, sizeof junk);
  FINDNEXT(junk);
  EXPECT_EQ(DOSERROR, 18);
  // A copy of a record goes on from its own position, as on DOS.
  TSEARCHREC a{};
  FINDFIRST("C:\\*.*", 0x16, a);
  FINDNEXT(a);
  // The copy is made at the second entry. Moving b on to the third must not move a, whose own next
  // step then gives that third entry too.
  TSEARCHREC b = a;
  FINDNEXT(b);
  const std::string after_b = b.NAME;
  FINDNEXT(a);
  EXPECT_EQ(std::string(a.NAME), after_b);
  // The same record used again and again holds one slot.
  dosfs::reset();
  t.map_as_c();
  TSEARCHREC rec{};
  // Each search starts before the last one has ended, so the slot must be found again through the
  // record and not taken anew.
  for (int i = 0; i < 1000; ++i) FINDFIRST("C:\\*.*", FA_DIRECTORY, rec);
  EXPECT_EQ(dosfs::find_searches_in_use(), 1);
  while (DOSERROR == 0) FINDNEXT(rec);
  EXPECT_EQ(dosfs::find_searches_in_use(), 0) << "a search run to its end lets go";
}

TEST_F(MixedTree, AListingThatFailsMidwayListsNothing) {
  dosfs::Faults f;
  f.fail_listing_after_entries = 3;
  dosfs::set_faults(f);
  int error = 0;
  // The three entries read before the failure are not shown: a listing is whole or it is an error.
  EXPECT_TRUE(list_rec("C:\\*.*", 0x16, &error).empty());
  EXPECT_EQ(error, 3);
  EXPECT_TRUE(list_rec("C:\\*.*", 0x16, &error).empty()) << "the failed listing holds for the search";
  dosfs::set_faults({});
  // Clearing the fault is not enough, since the failed listing is still cached and would be
  // answered again.
  dosfs::listing_cache_reset();
  EXPECT_EQ(list_rec("C:\\*.*", 0x16).size(), 11u);
  // A listing shorter than the limit is read whole.
  f.fail_listing_after_entries = 3;
  dosfs::set_faults(f);
  // DOCS has only two entries of its own, fewer than the limit of three, and "." and ".." do not
  // count towards it. It has not been read since the cache was reset, so the fault is in force
  // here.
  EXPECT_EQ(names(list_rec("C:\\DOCS\\*.*", 0x16)), (std::vector<std::string>{".", "..", "README.TXT", "SUB"}));
}

TEST(HardDirectories, TwentyThousandEntries) {
  TempTree t;
  t.mkdirp("big");
  // The names share a long beginning and differ only near the end, so their aliases cannot be told
  // apart by their first letters alone.
  for (int i = 0; i < 20000; ++i) t.wfile("big/a rather long file name " + std::to_string(i) + ".text", "");
  t.map_as_c();
  const auto found = list_dta("C:\\BIG\\*.*", 0);
  ASSERT_EQ(found.size(), 20000u);
  std::set<std::string> unique;
  for (const auto& f : found) unique.insert(f.name);
  EXPECT_EQ(unique.size(), 20000u) << "no name listed twice";
  // In byte order of the host names, each with the name the alias rule gives it there.
  std::vector<std::string> on_disk;
  for (const auto& e : std::filesystem::directory_iterator(t.path("big"))) on_disk.push_back(e.path().filename());
  // The iterator gives names in no set order, and an alias depends on its place among the others,
  // so they are sorted before short_names is applied.
  std::sort(on_disk.begin(), on_disk.end());
  EXPECT_EQ(names(found), dosfs::short_names(on_disk));
  // Every one of them resolves back to its own file.
  std::set<std::string> hosts;
  // Steps of 997 take samples from the whole range without resolving all 20000: indexes 0 to
  // 19940, which is 21 names.
  for (size_t i = 0; i < found.size(); i += 997) {
    std::string host;
    ASSERT_TRUE(dosfs::resolve_path("C:\\BIG\\" + found[i].name, &host)) << found[i].name;
    hosts.insert(host);
  }
  // The rounded-up division gives the number of samples, 20996 / 997 = 21. As many different host
  // paths mean that no two aliases led to the same file.
  EXPECT_EQ(hosts.size(), (found.size() + 996) / 997);
  dosfs::reset();
}

TEST(HardDirectories, ThreeHundredLevelsDeep) {
  TempTree t;
  std::string rel = "d";
  for (int i = 1; i < 300; ++i) rel += "/d";
  t.mkdirp(rel);
  t.wfile(rel + "/bottom.txt", "deep");
  t.map_as_c();
  const int fds = files_test::open_descriptors();
  const auto visited = walk_dta('C');
  // The root and 300 folders. The last one entered is the deepest, and its pattern has one
  // backslash after the drive and one after each folder, 301 in all.
  ASSERT_EQ(visited.size(), 301u);
  EXPECT_EQ(std::count(visited.back().begin(), visited.back().end(), '\\'), 301);
  std::string dos = "C:";
  for (int i = 0; i < 300; ++i) dos += "\\D";
  std::string host;
  ASSERT_TRUE(dosfs::resolve_path(dos + "\\BOTTOM.TXT", &host));
  EXPECT_EQ(host, t.path(rel + "/bottom.txt"));
  EXPECT_EQ(files_test::open_descriptors(), fds);
  dosfs::reset();
}

// The checks of an unreadable directory; answers a text naming what failed, "" when all held.
std::string check_unreadable(const TempTree& t) {
  t.map_as_c();
  // Failures are gathered as text instead of being reported through the test library, because
  // these checks may run in a forked child, from which only the exit status comes back.
  std::string failed;
  if (list_dta("C:\\*.*", FA_DIRECTORY) != std::vector<Found>{{"LOCKED", 0x10}}) failed += "parent listing; ";
  int error = 0;
  if (!list_rec("C:\\LOCKED\\*.*", FA_DIRECTORY, &error).empty() || error != 3) failed += "locked listing; ";
  std::string host;
  if (dosfs::resolve_path("C:\\LOCKED\\INNER", &host)) failed += "resolved inside; ";
  if (_lopen("C:\\LOCKED\\INNER\\A.TXT", OF_READ) != HFILE_ERROR) failed += "opened inside; ";
  dosfs::reset();
  return failed;
}

TEST(HardDirectories, UnreadableDirectory) {
  TempTree t;
  t.mkdirp("locked/inner");
  t.wfile("locked/inner/a.txt");
  ::chmod(t.root().c_str(), 0755);
  ::chmod(t.path("locked").c_str(), 0);
  if (::geteuid() != 0) {
    EXPECT_EQ(check_unreadable(t), "");
  } else {
    // Root reads every directory: the checks run in a child that gives up its privileges.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The group is changed first, since a process that has given up root can no longer change
      // it. Status 2 means that this step failed and 1 that a check did. _exit keeps the child
      // from running the exit handlers it shares with the parent.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      ::_exit(check_unreadable(t).empty() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::chmod(t.path("locked").c_str(), 0700);
    // GTEST_SKIP leaves the test at once, so the folder gets its permissions back before this
    // line.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot give up root here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  ::chmod(t.path("locked").c_str(), 0700);
}

TEST(HardDirectories, LinkLoopsAreNeverWalked) {
  TempTree t;
  t.mkdirp("a/b");
  // The two links point at each other and lead to nothing, so they are listed as system entries.
  // The links made below them lead back up to real folders, and following either would make the
  // walk endless.
  ASSERT_EQ(::symlink("loop2", t.path("loop1").c_str()), 0);
  ASSERT_EQ(::symlink("loop1", t.path("loop2").c_str()), 0);
  ASSERT_EQ(::symlink("..", t.path("a/b/up").c_str()), 0);
  ASSERT_EQ(::symlink(t.root().c_str(), t.path("a/root").c_str()), 0);
  t.map_as_c();
  EXPECT_EQ(list_dta("C:\\*.*", 0x16), (std::vector<Found>{{"A", 0x10}, {"LOOP1", 0x04}, {"LOOP2", 0x04}}));
  EXPECT_EQ(walk_dta('C'), (std::vector<std::string>{"C:\\*.*", "C:\\A\\*.*", "C:\\A\\B\\*.*"}));
  dosfs::reset();
}

TEST(HardDirectories, AnotherMountIsASystemEntryNeverEntered) {
  struct stat root_st, proc_st;
  // The test needs /proc to be a file system of its own, which shows in a device number different
  // from that of the root.
  if (::stat("/", &root_st) != 0 || ::stat("/proc", &proc_st) != 0 || root_st.st_dev == proc_st.st_dev)
    GTEST_SKIP() << "/proc is not a mount of its own here";
  dosfs::reset();
  dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, "/"}});
  const auto all = list_dta("C:\\PROC", 0x16);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].attr & (FA_SYSTEM | FA_DIRECTORY), FA_SYSTEM | FA_DIRECTORY);
  // The entry also carries the system bit, so a mask that asks only for directories hides it.
  // Naming it outright in a path does not get inside either.
  EXPECT_TRUE(list_dta("C:\\PROC", FA_DIRECTORY).empty());
  EXPECT_TRUE(list_dta("C:\\PROC\\*.*", FA_DIRECTORY).empty());
  std::string host;
  EXPECT_FALSE(dosfs::resolve_path("C:\\PROC\\SELF\\STATUS", &host));
  dosfs::reset();
}

}  // namespace
