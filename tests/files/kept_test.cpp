// Listings kept across searches: whole-drive walks through find first / find next, with the
// folders' files opened and read, after random changes to the tree, each walk compared with the
// same walk with keeping off (every folder read afresh), with and without read-ahead workers;
// the watch budget reached, the event queue overflowed, a mount on a kept folder, and what is
// left once the file system is let go.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../common/tree_changes.h"
#include "fixture.h"
#include "platform/files/dosfs.h"

namespace {

using files_test::TempTree;

// Everything a walk of `drive` meets, in the walk's pre-order: every entry of every folder with
// its attribute, size, time and date (all attributes asked for), and the first bytes of each
// file as OpenFile and _lread give them.
std::string walk(char drive) {
  std::string out;
  dosfs::begin_drive_search();
  std::function<void(const std::string&)> visit = [&](const std::string& dir) {
    TSEARCHREC rec{};
    std::vector<std::string> subs;
    FINDFIRST((dir + "*.*").c_str(), FA_ARCHIVE | FA_DIRECTORY | FA_HIDDEN | FA_SYSTEM | FA_READONLY, rec);
    if (DOSERROR != 0) out += dir + " error " + std::to_string(DOSERROR) + "\n";
    for (; DOSERROR == 0; FINDNEXT(rec)) {
      out += dir + rec.NAME + " " + std::to_string(rec.ATTR) + " " + std::to_string(rec.SIZE) + " " +
             std::to_string(rec.TIME) + "\n";
      if (rec.ATTR == FA_DIRECTORY && rec.NAME[0] != '.') subs.push_back(rec.NAME);
      if (rec.ATTR & FA_ARCHIVE) {
        OFSTRUCT of{};
        const HFILE h = OpenFile((dir + rec.NAME).c_str(), &of, OF_READ);
        char bytes[64] = {};
        const int n = h == HFILE_ERROR ? -1 : _lread(h, bytes, sizeof bytes);
        if (h != HFILE_ERROR) _lclose(h);
        out += "  " + std::to_string(n) + " " + std::string(bytes, size_t(std::max(n, 0))) + "\n";
      }
    }
    for (const auto& s : subs) visit(dir + s + "\\");
  };
  visit(std::string(1, drive) + ":\\");
  dosfs::end_drive_search();
  return out;
}

// The walk with listings kept, and with keeping off: both must be the same.
void expect_as_fresh(char drive, const std::string& what) {
  dosfs::set_keep_listings(1);
  const std::string kept = walk(drive);
  dosfs::set_keep_listings(0);
  const std::string fresh = walk(drive);
  dosfs::set_keep_listings(1);
  ASSERT_EQ(kept, fresh) << what;
}

class KeptListings : public ::testing::Test {
 protected:
  void SetUp() override {
    notification_before = files_test::notification_descriptors();
    fds_before = files_test::open_descriptors();
  }
  void TearDown() override {
    dosfs::set_read_ahead(-1, -1);
    dosfs::reset();
    EXPECT_EQ(files_test::notification_descriptors(), notification_before) << "a change watch was left";
    EXPECT_EQ(files_test::open_descriptors(), fds_before) << "a descriptor leaked";
  }
  void map(const TempTree& t) {
    dosfs::reset();
    dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.path("root")}, dosfs::Drive{'D', DRIVE_FIXED, t.path("root/dd")}});
  }
  int notification_before = 0, fds_before = 0;
};

TEST_F(KeptListings, WalksAfterRandomChangesAreWhatAFreshReadGives) {
  for (const int workers : {0, 4}) {
    for (const uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE("workers " + std::to_string(workers) + ", seed " + std::to_string(seed));
      TempTree t;
      t.mkdirp("root");
      cvtest::RandomTree tree(t.path("root"), "dd", seed);
      tree.make(14);
      map(t);
      dosfs::set_read_ahead(workers, 1);
      std::string changes;
      for (int round = 0; round < 14; ++round) {
        const char drive = round % 3 == 2 ? 'D' : 'C';
        expect_as_fresh(drive, changes);
        if (HasFatalFailure()) return;
        for (int n = int(seed + round) % 4; n > 0; --n) changes += tree.change() + "\n";
      }
      EXPECT_GT(dosfs::kept_counts().folders, 0u);
    }
  }
}

TEST_F(KeptListings, AnUnchangedTreeIsAnsweredWithoutAReadAndAChangedFolderIsReadAgain) {
  TempTree t;
  t.mkdirp("root");
  cvtest::RandomTree tree(t.path("root"), "dd", 7);
  tree.make(10);
  map(t);
  dosfs::set_read_ahead(0, 0);
  dosfs::set_keep_listings(1);
  const std::string first = walk('C');
  uint64_t before = dosfs::listing_reads();
  EXPECT_EQ(walk('C'), first);
  EXPECT_EQ(dosfs::listing_reads(), before) << "every folder answered from what was kept";
  t.wfile("root/dd/new file.txt", "tea");
  before = dosfs::listing_reads();
  const std::string kept = walk('C');
  EXPECT_EQ(dosfs::listing_reads() - before, 2u) << "the folder changed, and its parent (its entry holds the folder's time)";
  dosfs::set_keep_listings(0);
  EXPECT_EQ(walk('C'), kept);
}

// A subfolder's entry holds the subfolder's time, which changes with no event on the parent: true
// all the same for a folder the walk does not enter (hidden: never watched), and for one changed
// after its parent was read but before its own watch began.
TEST_F(KeptListings, SubfolderTimesStayTrue) {
  for (const bool hidden : {true, false}) {
    SCOPED_TRACE(hidden ? "a hidden folder changed" : "a folder changed before its watch");
    TempTree t;
    const std::string sub = hidden ? "root/.hid" : "root/sub";
    t.mkdirp(sub);
    t.wfile(sub + "/a.txt", "a");
    t.wfile("root/b.txt", "b");
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, t.path(sub).c_str(), old, 0);
    map(t);
    dosfs::set_read_ahead(0, 0);
    dosfs::set_keep_listings(1);
    if (!hidden) {
      dosfs::set_open_hook([&t, sub, done = false](const std::string& host) mutable {
        if (!done && host == t.path(sub)) {
          done = true;
          std::ofstream(t.path(sub) + "/between.txt") << "x";
        }
      });
    }
    walk('C');
    dosfs::set_open_hook({});
    if (hidden) t.wfile(sub + "/c.txt", "c");
    expect_as_fresh('C', "");
  }
}

TEST_F(KeptListings, PastTheWatchBudgetTheRestIsReadEachTime) {
  TempTree t;
  t.mkdirp("root");
  cvtest::RandomTree tree(t.path("root"), "dd", 11);
  tree.make(20);
  map(t);
  dosfs::set_read_ahead(4, 0);
  dosfs::set_keep_listings(1, 0, 5);
  std::string changes;
  for (int round = 0; round < 6; ++round) {
    expect_as_fresh('C', changes);
    if (HasFatalFailure()) return;
    EXPECT_LE(dosfs::kept_counts().watches, 5u);
    changes += tree.change() + "\n";
  }
  EXPECT_GT(dosfs::kept_counts().folders, 0u);
}

TEST_F(KeptListings, AnOverflowedQueueDropsEverything) {
  long long queued = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
  if (queued > 100000) GTEST_SKIP() << "the event queue holds " << queued << " events";
  TempTree t;
  t.mkdirp("root");
  cvtest::RandomTree tree(t.path("root"), "dd", 5);
  tree.make(8);
  map(t);
  dosfs::set_read_ahead(0, 0);
  expect_as_fresh('C', "");
  // More events than the queue holds, all in one kept folder: then a name changes elsewhere.
  for (long long i = 0; i <= queued / 2 + 10; ++i) {
    const std::string p = t.path("root/dd/f" + std::to_string(i));
    std::ofstream(p) << "x";
    std::filesystem::remove(p);
  }
  tree.change();
  tree.change();
  expect_as_fresh('C', "after the overflow");
  expect_as_fresh('D', "after the overflow");
}

TEST_F(KeptListings, AMountOnAKeptFolderIsSeen) {
  // A mount needs a mount namespace of its own, made in a child process (one thread) where the
  // kernel allows it; the child's outcome is its exit status.
  TempTree t;
  t.mkdirp("root");
  cvtest::RandomTree tree(t.path("root"), "dd", 9);
  tree.make(6);
  t.mkdirp("root/mnt here");
  t.wfile("root/mnt here/under.txt", "under the mount");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    dosfs::reset();
    dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.path("root")}});
    dosfs::set_read_ahead(0, 0);
    dosfs::set_keep_listings(1);
    const auto same = [] {
      dosfs::set_keep_listings(1);
      const std::string kept = walk('C');
      dosfs::set_keep_listings(0);
      const std::string fresh = walk('C');
      dosfs::set_keep_listings(1);
      return kept == fresh;
    };
    if (!same()) _exit(1);
    if (::mount("none", t.path("root/mnt here").c_str(), "tmpfs", 0, "size=1m") != 0) _exit(77);
    std::ofstream(t.path("root/mnt here/on the mount.txt")) << "on it";
    if (!same()) _exit(2);
    if (::umount(t.path("root/mnt here").c_str()) != 0) _exit(3);
    if (!same()) _exit(4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace of our own here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: before the mount, 2: with it, 3: the unmount, 4: after it";
}

}  // namespace
