// Trees that fight back: host paths past the kernel's path limit, folders and files swapped
// between a listing and an open, files on pseudo file systems, and memory running out inside the
// file system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/files/dosfs.h"

// ---------------------------------------------------------------- memory that runs out
// Every allocation of this test program goes through here; while armed, the allocation that
// brings the count to zero fails.
namespace {
// While this is zero or more, each allocation takes one off it. Armed with 2, the next two
// allocations succeed and leave 1 and 0; the third finds 0, fails and leaves -1. So one arming
// gives one failure, and the code that cleans up after it can allocate again.
std::atomic<long> g_allocations_left{-1};  // -1: never fail
// Records that the chosen allocation was reached. The counter cannot tell this, since it is -1
// both after a failure and when disarmed, and the exception may be caught inside the code under
// test.
std::atomic<bool> g_allocation_failed{false};
}  // namespace

// (gcc takes the free() below for a mismatch with the new that called malloc)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  // The load comes first so that an unarmed counter stays at -1 instead of sinking with every
  // allocation. fetch_sub gives the value from before the subtraction, so zero marks the
  // allocation picked to fail.
  if (g_allocations_left.load(std::memory_order_relaxed) >= 0 && g_allocations_left.fetch_sub(1) == 0) {
    g_allocation_failed = true;
    throw std::bad_alloc();
  }
  // malloc(0) may answer null, which would pass for exhausted memory, so a request for zero bytes
  // asks for one.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    // Going through the throwing form counts the allocation once and lets it be the one that
    // fails; the catch turns that failure into the null a nothrow caller expects.
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// The replaced forms of new take their memory from malloc, so the matching forms of delete have to
// give it back with free.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

using files_test::list_rec;
using files_test::names;
using files_test::TempTree;

// Runs `call` with the n-th allocation (0-based) failing; true when that allocation was reached.
template <typename Call>
bool with_failing_allocation(long n, Call call) {
  g_allocation_failed = false;
  // The flag is cleared before the counter is armed, and from here on every allocation counts, so
  // nothing but the call may stand between arming and disarming. An exception that leaves the call
  // is not caught here.
  g_allocations_left = n;
  call();
  // If the call made n allocations or fewer, the counter is still zero or more, and a later
  // allocation of the test itself would fail unless it is disarmed here.
  g_allocations_left = -1;
  return g_allocation_failed;
}

// Reads from the current position until a read gives zero or less, so a failed read ends the text
// just as the end of the file does. The handle stays open and belongs to the caller.
std::string read_all(HFILE h) {
  std::string out;
  char buffer[4096];
  for (int n; (n = _lread(h, buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
  return out;
}

// A file that cannot be opened gives a marker text, which keeps it apart from an empty file and
// lets a test compare a refusal and a content in the same way.
std::string read_dos(const std::string& dos_path) {
  const HFILE h = _lopen(dos_path.c_str(), OF_READ);
  if (h == HFILE_ERROR) return "(cannot open)";
  std::string text = read_all(h);
  _lclose(h);
  return text;
}

// Removes a tree whose paths may be longer than the kernel takes, one folder at a time.
void remove_at(int dir, const char* name) {
  // A link or a plain file fails this open, because of O_NOFOLLOW and O_DIRECTORY, and goes to the
  // else branch, which unlinks the entry itself. What a link points to is therefore never emptied.
  const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    std::vector<std::string> entries;
    // fdopendir takes over the descriptor it is given and closedir closes it. The duplicate leaves
    // fd open for the removals below, which are made relative to it.
    if (DIR* d = ::fdopendir(::dup(fd))) {
      // The names are gathered and the stream closed before anything is removed, so the folder
      // does not change while it is being read and each level of the recursion holds just one
      // descriptor.
      while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) entries.push_back(e->d_name);
      ::closedir(d);
    }
    for (const auto& e : entries) remove_at(fd, e.c_str());
    ::close(fd);
    ::unlinkat(dir, name, AT_REMOVEDIR);
  } else {
    ::unlinkat(dir, name, 0);
  }
}

// Creates or empties one file relative to an open folder, so the length of the folder's full host
// path does not matter. A short write counts as a failure.
bool write_at(int dir, const std::string& name, const std::string& text) {
  const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  ::close(fd);
  return ok;
}

// ---------------------------------------------------------------- long host paths
TEST(LongHostPaths, EveryLevelOfFoldersWith255ByteNamesIsListedAndRead) {
  TempTree t;
  t.mkdirp("deep");
  int fd = ::open(t.path("deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  size_t host_length = t.path("deep").size();
  const std::string long_file = std::string(242, 'q') + ".txt";
  for (int i = 1; i <= 25; ++i) {
    // 250 letters and five digits make 255 bytes, the longest name common Linux file systems take;
    // the first is 250 times 'b' and then 10001. With its slash each level adds 256 bytes, so 25
    // levels add 6400.
    const std::string name = std::string(250, char('a' + i % 26)) + std::to_string(10000 + i);
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    // The next folder is opened relative to the current one by its single name, so no call here is
    // handed a path near the limit.
    const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(sub, 0);
    fd = sub;
    host_length += 1 + name.size();
    ASSERT_TRUE(write_at(fd, "LN" + std::to_string(i) + ".TXT", "line " + std::to_string(i)));
    // Fifteen levels add 3840 bytes, and a slash and the 246-byte file name add 247. That makes
    // 4087 before the root's own path is counted, so this file lies close to the 4096 limit.
    if (i == 15) {
      ASSERT_TRUE(write_at(fd, long_file, "the long one"));
    }
  }
  ::close(fd);
  ASSERT_GT(host_length, 4096u) << "the tree must pass the kernel's path limit";
  dosfs::reset();
  dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.path("deep")}});

  std::string dir = "C:\\";
  int levels = 0;
  for (int i = 1; i <= 25; ++i) {
    const auto subs = names(list_rec(dir + "*.*", FA_DIRECTORY));
    std::string sub;
    // The mask lets plain files through as well, so the last name is the folder only because
    // listings follow the byte order of the host names. "LN..." sorts before the lower-case folder
    // names, and at depth 15 the long file has a '.' where the folder beside it still has a 'q'.
    for (const auto& n : subs)
      if (n != "." && n != "..") sub = n;
    ASSERT_FALSE(sub.empty()) << "no folder listed in " << dir;
    dir += sub + "\\";
    const std::string file = "LN" + std::to_string(i) + ".TXT";
    const auto files = names(list_rec(dir + "LN*.TXT", 0));
    // The file's number is its depth, so a listing or a read that landed on another level would
    // give a different name or text.
    ASSERT_EQ(files, std::vector<std::string>{file}) << "at depth " << i;
    EXPECT_EQ(read_dos(dir + file), "line " + std::to_string(i)) << "at depth " << i;
    if (i == 15) {
      const auto long_names = names(list_rec(dir + "Q*.*", 0));
      ASSERT_EQ(long_names.size(), 1u);
      EXPECT_EQ(read_dos(dir + long_names[0]), "the long one");
      OFSTRUCT rec{};
      const HFILE h = OpenFile((dir + long_names[0]).c_str(), &rec, OF_READ);
      ASSERT_NE(h, HFILE_ERROR);
      _lclose(h);
      // With a null name the record is all that says which file to open, so it has to be the one
      // filled by the open just above.
      const HFILE again = OpenFile(nullptr, &rec, OF_REOPEN);
      ASSERT_NE(again, HFILE_ERROR) << "reopened through the kept entry";
      EXPECT_EQ(read_all(again), "the long one");
      _lclose(again);
    }
    ++levels;
  }
  EXPECT_EQ(levels, 25);
  dosfs::reset();
  // The lower levels cannot be reached by a full path, so the tree is taken down one name at a
  // time.
  remove_at(AT_FDCWD, t.path("deep").c_str());
}

// ---------------------------------------------------------------- swaps between listing and open
class Swaps : public ::testing::Test {
 protected:
  void SetUp() override {
    t.mkdirp("drive/A/B");
    t.wfile("drive/A/B/IN.TXT", "inside");
    t.wfile("drive/PLAIN.TXT", "plain text");
    // The outside tree repeats B/IN.TXT, so a followed link would find the same path and give
    // "OUTSIDE" rather than just fail. OUT.TXT exists only outside, and so betrays a listing that
    // went there.
    t.mkdirp("outside/B");
    t.wfile("outside/B/IN.TXT", "OUTSIDE");
    t.wfile("outside/B/OUT.TXT", "OUTSIDE");
    t.wfile("outside/data.txt", "OUTSIDE");
    ASSERT_EQ(::symlink(t.path("outside/data.txt").c_str(), t.path("drive/LINK.TXT").c_str()), 0);
    dosfs::reset();
    dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.path("drive")}});
    // Taken after the drive is mapped and compared before the final reset, so both counts are made
    // with a drive mapped.
    fds_before = files_test::open_descriptors();
  }
  void TearDown() override {
    dosfs::set_open_hook({});
    EXPECT_EQ(dosfs::open_file_count(), 0);
    EXPECT_EQ(files_test::open_descriptors(), fds_before) << "a descriptor leaked";
    dosfs::reset();
  }
  // Once, when the file system is about to open a host path ending in `suffix`, runs `swap`.
  void swap_before_open(const std::string& suffix, std::function<void()> swap) {
    // The flag is shared because std::function may copy the callable, and the copies must agree
    // that the swap was made. It also lets the lambda, whose call operator is const, change it.
    dosfs::set_open_hook([suffix, swap, done = std::make_shared<bool>(false)](const std::string& host) {
      // The size test keeps the subtraction from wrapping on a path shorter than the suffix.
      // "/A/B" matches a path ending in drive/A/B, but not drive/A or drive/A/B/IN.TXT.
      if (!*done && host.size() >= suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0) {
        *done = true;
        swap();
      }
    });
  }
  void swap_for_link(const std::string& rel, const std::string& target) {
    // The original is kept beside the link as ".gone", so a test can put it back.
    ASSERT_EQ(::rename(t.path(rel).c_str(), t.path(rel + ".gone").c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), t.path(rel).c_str()), 0);
  }
  TempTree t;
  int fds_before = 0;
};

TEST_F(Swaps, AFolderHigherUpSwappedForALinkOutsideIsNeverFollowed) {
  struct Case {
    const char* name;
    const char* before;  // the host path about to be opened when the swap is made
    const char* call;    // "list" or "read"
  };
  const Case cases[] = {
      {"swapped before the inner folder is listed", "/A/B", "list"},
      {"swapped before the file is opened", "/A/B/IN.TXT", "read"},
      {"swapped before the outer folder is listed", "/A", "list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A listing still in the cache would be answered without going to the disk, and the hook would
    // have nothing to act on.
    dosfs::listing_cache_reset();
    swap_before_open(c.before, [&] { swap_for_link("drive/A", t.path("outside")); });
    if (std::string(c.call) == "list") {
      for (const auto& n : names(list_rec("C:\\A\\B\\*.*", 0))) EXPECT_NE(n, "OUT.TXT") << "listed outside";
      EXPECT_NE(read_dos("C:\\A\\B\\OUT.TXT"), "OUTSIDE");
    } else {
      // Either outcome is accepted: the open may be refused, or it may give "inside" from the real
      // folder.
      EXPECT_NE(read_dos("C:\\A\\B\\IN.TXT"), "OUTSIDE") << "read outside";
    }
    dosfs::set_open_hook({});
    dosfs::reset();
    dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.path("drive")}});
    EXPECT_EQ(read_dos("C:\\A\\B\\OUT.TXT"), "(cannot open)") << "a fresh search does not follow the link either";
    // remove takes away the link and not its target. It has to come first, since a folder cannot
    // be renamed over a link.
    std::remove(t.path("drive/A").c_str());
    std::filesystem::rename(t.path("drive/A.gone"), t.path("drive/A"));
  }
}

// Counts the opens of a file (inotify), to show that something was never opened at all.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) {
    // Non-blocking, so that asking when no event has come answers at once instead of waiting.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) ::inotify_add_watch(fd_, path.c_str(), IN_OPEN);
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // Reading takes the waiting events out of the queue, so a second call answers true only if the
  // file was opened again in between.
  bool opened() {
    alignas(inotify_event) char buffer[4096];
    return ::read(fd_, buffer, sizeof buffer) > 0;
  }

 private:
  int fd_ = -1;
};

TEST_F(Swaps, AFileSwappedForADeviceOrFifoIsNeverOpenedOrRead) {
  ASSERT_EQ(::mkfifo(t.path("fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    const char* dos;
    std::function<void()> swap;
    bool never_opened;  // a FIFO put in the file's place by rename opens (without blocking) but is never read
  };
  const Case cases[] = {
      {"a file swapped for a link to a FIFO", "C:\\PLAIN.TXT", [&] { swap_for_link("drive/PLAIN.TXT", t.path("fifo")); }, true},
      {"a file swapped for a link to /dev/zero", "C:\\PLAIN.TXT", [&] { swap_for_link("drive/PLAIN.TXT", "/dev/zero"); }, true},
      {"a link to a file turned to a FIFO", "C:\\LINK.TXT",
       [&] {
         std::remove(t.path("drive/LINK.TXT").c_str());
         ASSERT_EQ(::symlink(t.path("fifo").c_str(), t.path("drive/LINK.TXT").c_str()), 0);
       },
       true},
      {"a link to a file turned to /dev/zero", "C:\\LINK.TXT",
       [&] {
         std::remove(t.path("drive/LINK.TXT").c_str());
         ASSERT_EQ(::symlink("/dev/zero", t.path("drive/LINK.TXT").c_str()), 0);
       },
       true},
      {"a file swapped for a FIFO", "C:\\PLAIN.TXT",
       [&] {
         // The FIFO is made under another name and renamed over the file, so PLAIN.TXT is never
         // missing. It is a second FIFO, not the one being watched.
         ASSERT_EQ(::mkfifo(t.path("fifo2").c_str(), 0600), 0);
         ASSERT_EQ(::rename(t.path("fifo2").c_str(), t.path("drive/PLAIN.TXT").c_str()), 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.wfile("drive/PLAIN.TXT", "plain text");
    std::remove(t.path("drive/LINK.TXT").c_str());
    ASSERT_EQ(::symlink(t.path("outside/data.txt").c_str(), t.path("drive/LINK.TXT").c_str()), 0);
    dosfs::reset();
    dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.path("drive")}});
    // A writer holds the FIFO with bytes in it: a read would take them.
    const int reader = ::open(t.path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A non-blocking open for writing fails while a FIFO has no reader, so the reader above has to
    // be opened first.
    const int writer = ::open(t.path("fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "FIFO", 4), 4);
    // The watch starts after the test's own two opens of the FIFO, which would otherwise be
    // counted.
    OpenWatch watch(t.path("fifo"));
    ASSERT_TRUE(watch.ok());
    // Drops "C:\", leaving PLAIN.TXT or LINK.TXT, which is also the entry's name on the host.
    const std::string host_name = std::string(c.dos).substr(3);
    swap_before_open("/" + host_name, c.swap);
    OFSTRUCT rec{};
    const HFILE h = OpenFile(c.dos, &rec, OF_READ);
    EXPECT_EQ(h, HFILE_ERROR);
    if (h != HFILE_ERROR) _lclose(h);
    // 5 is the DOS code for access denied: the name was found but the open was refused.
    EXPECT_EQ(rec.nErrCode, 5);
    if (c.never_opened) {
      EXPECT_FALSE(watch.opened()) << "the FIFO was opened";
    }
    char left[8] = {};
    EXPECT_EQ(::read(reader, left, sizeof left), 4) << "the FIFO's bytes were taken";
    ::close(writer);
    ::close(reader);
    dosfs::set_open_hook({});
    // The name may now be a link or a FIFO, and the next round's write of PLAIN.TXT could go
    // through it.
    std::remove(t.path("drive/PLAIN.TXT").c_str());
    std::remove(t.path("drive/PLAIN.TXT.gone").c_str());
  }
}

// ---------------------------------------------------------------- pseudo file systems
TEST(PseudoFiles, AreListedButNeverOpened) {
  TempTree t;
  t.mkdirp("drive");
  t.wfile("drive/REAL.TXT", "real");
  ASSERT_EQ(::symlink("/proc/version", t.path("drive/VERSION.TXT").c_str()), 0);
  ASSERT_EQ(::symlink("/sys/kernel/uevent_seqnum", t.path("drive/SEQNUM.TXT").c_str()), 0);
  struct Case {
    const char* name;
    std::string root;
    const char* dos;
  };
  const Case cases[] = {
      {"a link to a file of proc", t.path("drive"), "C:\\VERSION.TXT"},
      {"a link to a file of sysfs", t.path("drive"), "C:\\SEQNUM.TXT"},
      {"a drive mapped onto proc", "/proc/self", "C:\\STATUS"},
      {"a drive mapped onto sysfs", "/sys/kernel", "C:\\*.*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::access(c.root.c_str(), R_OK), 0);
    dosfs::reset();
    dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, c.root}});
    const auto listed = list_rec(c.dos, 0);
    ASSERT_FALSE(listed.empty()) << "still listed";
    // Keeps the part up to the last backslash, so "C:\*.*" gives "C:\" and each listed name can be
    // opened in turn.
    const std::string dir = std::string(c.dos).substr(0, std::string(c.dos).rfind('\\') + 1);
    for (const auto& f : listed) {
      SCOPED_TRACE(f.name);
      EXPECT_EQ(f.attr & (FA_ARCHIVE | FA_SYSTEM | FA_DIRECTORY), FA_ARCHIVE) << "listed as a file";
      EXPECT_EQ(_lopen((dir + f.name).c_str(), OF_READ), HFILE_ERROR);
      OFSTRUCT rec{};
      EXPECT_EQ(OpenFile((dir + f.name).c_str(), &rec, OF_READ), HFILE_ERROR);
      EXPECT_EQ(rec.nErrCode, 5);
    }
  }
  dosfs::reset();
  dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.path("drive")}});
  EXPECT_EQ(read_dos("C:\\REAL.TXT"), "real") << "a file on a disk file system still reads";
  dosfs::reset();
}

// ---------------------------------------------------------------- memory that runs out
TEST(MemoryRunsOut, EveryAllocationOfAListingOrOpenFailsQuietly) {
  TempTree t;
  t.mkdirp("wide/sub");
  for (int i = 0; i < 300; ++i) t.wfile("wide/file number " + std::to_string(i) + ".text", "x");
  t.wfile("wide/sub/NOTE.TXT", "note");
  dosfs::reset();
  dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.path("wide")}});
  const int fds_before = files_test::open_descriptors();
  const auto full = list_rec("C:\\*.*", 0x16);
  // 300 files and SUB; the root has no "." or "..". The mask 0x16 adds hidden, system and
  // directory entries to the plain ones.
  ASSERT_EQ(full.size(), 301u);
  dosfs::listing_cache_reset();
  int failures_met = 0;
  // The loop has no fixed end: if the call makes ten allocations, rounds 0 to 9 each fail one of
  // them, and round 10 runs undisturbed, checks the full result and leaves.
  for (long n = 0;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    // Each round must start with no cached listing, or it would skip allocations made by the round
    // before.
    dosfs::listing_cache_reset();
    TSEARCHREC rec{};
    int error = -1;
    const bool failed = with_failing_allocation(n, [&] {
      FINDFIRST("C:\\SUB\\*.TXT", 0, rec);
      error = DOSERROR;
    });
    if (!failed) {
      EXPECT_EQ(error, 0);
      EXPECT_STREQ(rec.NAME, "NOTE.TXT");
      break;
    }
    ++failures_met;
    // The search may get by without the failed allocation, or end as path not found; no other code
    // is accepted.
    EXPECT_TRUE(error == 0 || error == 3) << "DOSERROR " << error;
    EXPECT_EQ(files_test::open_descriptors(), fds_before);
  }
  // Guards against a loop that ends early because the call hardly allocated.
  EXPECT_GT(failures_met, 3);
  for (long n = 0;; ++n) {
    SCOPED_TRACE("open, allocation " + std::to_string(n));
    dosfs::listing_cache_reset();
    OFSTRUCT rec{};
    HFILE h = HFILE_ERROR;
    const bool failed = with_failing_allocation(n, [&] { h = OpenFile("C:\\SUB\\NOTE.TXT", &rec, OF_READ); });
    // An open may succeed in spite of the failure, but then it must give the whole text. It is
    // closed here so that the counts below can be zero leaks.
    if (h != HFILE_ERROR) {
      EXPECT_EQ(read_all(h), "note");
      _lclose(h);
    }
    if (!failed) {
      EXPECT_NE(h, HFILE_ERROR);
      break;
    }
    EXPECT_EQ(dosfs::open_file_count(), 0);
    EXPECT_EQ(files_test::open_descriptors(), fds_before);
  }
  // Afterwards everything works as before.
  dosfs::listing_cache_reset();
  EXPECT_EQ(list_rec("C:\\*.*", 0x16), full);
  dosfs::reset();
}

}  // namespace
