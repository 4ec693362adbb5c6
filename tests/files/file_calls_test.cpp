// OpenFile / _lopen / _lread / _llseek / _lclose over DOS paths, and files that misbehave.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "fixture.h"
#include "platform/files/dosfs.h"

namespace {

using files_test::TempTree;

// Drives the DOS-style file calls against a real temporary tree mapped as C:, from plain reading
// to vanished, shrinking, huge and special files. SetUp builds the tree, maps it and counts the
// process's open descriptors; TearDown compares both that count and the table of handles. A test
// must therefore close each handle it gets, or it fails at its end. The last test stands outside
// the fixture because it leaves a file open on purpose.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    t.mkdirp("docs");
    t.wfile("docs/My Letter.txt", "first line\r\nsecond line\r\nend");
    t.wfile("empty.txt", "");
    t.map_as_c();
    // Counted last, so that whatever the set-up itself keeps open belongs to the baseline.
    fds_before = files_test::open_descriptors();
  }
  // Both counts are checked before the reset, which closes open files and would hide a leak.
  void TearDown() override {
    EXPECT_EQ(dosfs::open_file_count(), 0) << "a handle was left open";
    EXPECT_EQ(files_test::open_descriptors(), fds_before) << "a descriptor leaked";
    dosfs::reset();
  }
  std::string read_all(HFILE h) {
    std::string out;
    // Seven bytes are deliberately few: the 28-byte letter takes four reads and a fifth that
    // answers 0. An error also ends the loop, so a failed read shows up as text that is too short.
    char buffer[7];
    for (int n; (n = _lread(h, buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    return out;
  }
  TempTree t;
  int fds_before = 0;
};

TEST_F(Files, ReadSeekAndClose) {
  // The host's "My Letter.txt" is reached by its short name: the blank is dropped, six characters
  // are kept and ~1 is added. Case does not matter.
  const HFILE h = _lopen("c:\\DOCS\\mylett~1.txt", OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(dosfs::open_file_count(), 1);
  char buffer[129];
  const int n = _lread(h, buffer, 128);
  // The three pieces are 12, 13 and 3 bytes long, line ends included.
  ASSERT_EQ(n, 28) << "fewer than asked at the end";
  EXPECT_EQ(std::string(buffer, 10), "first line");
  EXPECT_EQ(_lread(h, buffer, 128), 0) << "0 at the end";
  // Back to just behind the first line feed, as the reader does it (origin 1).
  EXPECT_EQ(_llseek(h, 12 - n, 1), 12);
  // The seek moved by 12 - 28 = -16 from the end, so reading goes on at byte 12, the start of the
  // second line.
  EXPECT_EQ(_lread(h, buffer, 11), 11);
  EXPECT_EQ(std::string(buffer, 11), "second line");
  // Origin 2 counts from the end: 28 - 3 = 25, which leaves three bytes to read.
  EXPECT_EQ(_llseek(h, -3, 2), 25);
  EXPECT_EQ(_lread(h, buffer, 128), 3);
  EXPECT_EQ(_llseek(h, 0, 0), 0);
  // A position before the start and an unknown origin are both refused with -1.
  EXPECT_EQ(_llseek(h, -1, 0), -1);
  EXPECT_EQ(_llseek(h, 0, 3), -1);
  EXPECT_EQ(_lread(h, buffer, 0), 0);
  EXPECT_EQ(_lclose(h), 0);
  // A closed handle is refused by each call, and so are numbers that were not handed out.
  EXPECT_EQ(_lclose(h), HFILE_ERROR);
  EXPECT_EQ(_lread(h, buffer, 1), -1);
  EXPECT_EQ(_llseek(h, 0, 0), -1);
  EXPECT_EQ(_lclose(HFILE(-1)), HFILE_ERROR);
  EXPECT_EQ(_lclose(HFILE(1000)), HFILE_ERROR);

  const HFILE e = _lopen("C:\\EMPTY.TXT", OF_READ);
  ASSERT_NE(e, HFILE_ERROR);
  EXPECT_EQ(_lread(e, buffer, 128), 0);
  _lclose(e);
}

TEST_F(Files, OpenFileAndReopen) {
  OFSTRUCT rec;
  // Filled with junk so that the checks below prove OpenFile writes these fields itself.
  std::memset(&rec, 0x55, sizeof rec);
  const HFILE h = OpenFile("C:\\DOCS\\MYLETT~1.TXT", &rec, OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(rec.cBytes, sizeof(OFSTRUCT));
  EXPECT_EQ(rec.nErrCode, 0);
  EXPECT_EQ(rec.fFixedDisk, 1);
  EXPECT_STREQ(rec.szPathName, "C:\\DOCS\\MYLETT~1.TXT");
  char buffer[64];
  EXPECT_EQ(_lread(h, buffer, 5), 5);
  _lclose(h);
  const HFILE again = OpenFile("C:\\DOCS\\MYLETT~1.TXT", &rec, OF_REOPEN);
  ASSERT_NE(again, HFILE_ERROR);
  // Moving by 0 from the current position only asks where it is.
  EXPECT_EQ(_llseek(again, 0, 1), 0) << "reopened at its start";
  EXPECT_EQ(read_all(again), "first line\r\nsecond line\r\nend");
  _lclose(again);

  OFSTRUCT missing{};
  EXPECT_EQ(OpenFile("C:\\DOCS\\NOPE.TXT", &missing, OF_READ), HFILE_ERROR);
  // 2 means that the folder exists but the file does not; 3, below, means that the folder itself
  // is missing.
  EXPECT_EQ(missing.nErrCode, 2);
  EXPECT_EQ(OpenFile("C:\\NOPE\\X.TXT", &missing, OF_READ), HFILE_ERROR);
  EXPECT_EQ(missing.nErrCode, 3);
  OFSTRUCT blank{};
  EXPECT_EQ(OpenFile(nullptr, &blank, OF_REOPEN), HFILE_ERROR) << "a record that names no file";
  EXPECT_EQ(OpenFile("C:\\DOCS\\MYLETT~1.TXT", nullptr, OF_READ), HFILE_ERROR);
}

TEST_F(Files, ReopenAPathLongerThanTheRecordHolds) {
  // The path grows to 166 characters: 7 for the start, 70 for levels 0 to 9, 80 for levels 10 to
  // 19 and 9 for the file. Each name fits in eight characters, so the DOS path needs no ~1 names.
  std::string rel = "docs", dos = "C:\\DOCS";
  for (int i = 0; i < 20; ++i) {
    rel += "/level" + std::to_string(i);
    dos += "\\LEVEL" + std::to_string(i);
  }
  t.mkdirp(rel);
  t.wfile(rel + "/deep.txt", "deep content");
  dos += "\\DEEP.TXT";
  ASSERT_GT(dos.size(), 128u);
  OFSTRUCT rec;
  const HFILE h = OpenFile(dos.c_str(), &rec, OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(std::strlen(rec.szPathName), 127u) << "the record's path stays within its 128 bytes";
  _lclose(h);
  // The record holds only the first 127 characters, so the reopen has to work from the path passed
  // in.
  const HFILE again = OpenFile(dos.c_str(), &rec, OF_REOPEN);
  ASSERT_NE(again, HFILE_ERROR);
  EXPECT_EQ(read_all(again), "deep content");
  _lclose(again);
}

TEST_F(Files, OnlyRegularFilesOpenAndNothingForWriting) {
  // Opening a FIFO for reading normally waits for a writer, so a call that did not refuse it could
  // hang the test.
  ASSERT_EQ(::mkfifo(t.path("docs/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("My Letter.txt", t.path("docs/letter").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", t.path("docs/broken").c_str()), 0);
  ASSERT_TRUE(files_test::make_socket(t.path("docs/sock")));
  // The new entries must be seen, not a listing remembered from before.
  dosfs::listing_cache_reset();
  OFSTRUCT rec;
  const struct {
    const char* path;
    bool opens;
  } cases[] = {
      {"C:\\DOCS\\PIPE", false},   // a FIFO: never opens, never blocks
      {"C:\\DOCS", false},         // a directory
      {"C:\\", false},
      {"C:\\DOCS\\BROKEN", false},
      {"C:\\DOCS\\SOCK", false},
      {"C:\\DOCS\\LETTER", true},  // a link to a regular file
      {"C:\\DOCS\\MYLETT~1.TXT", true},
  };
  for (const auto& c : cases) {
    const HFILE a = _lopen(c.path, OF_READ);
    EXPECT_EQ(a != HFILE_ERROR, c.opens) << "_lopen " << c.path;
    if (a != HFILE_ERROR) _lclose(a);
    const HFILE b = OpenFile(c.path, &rec, OF_READ);
    EXPECT_EQ(b != HFILE_ERROR, c.opens) << "OpenFile " << c.path;
    if (b != HFILE_ERROR) _lclose(b);
  }
  // A FIFO swapped in behind the listing's back is refused after the open too.
  ASSERT_EQ(::unlink(t.path("empty.txt").c_str()), 0);
  // The cache is not reset this time, so a listing may still show the name as a regular file. The
  // check on the opened file itself has to catch the change.
  ASSERT_EQ(::mkfifo(t.path("empty.txt").c_str(), 0600), 0);
  EXPECT_EQ(_lopen("C:\\EMPTY.TXT", OF_READ), HFILE_ERROR);
  for (int mode : {1, 2, 0x1000, 0x4000}) {
    EXPECT_EQ(_lopen("C:\\DOCS\\MYLETT~1.TXT", mode), HFILE_ERROR) << "mode " << mode;
    EXPECT_EQ(OpenFile("C:\\DOCS\\MYLETT~1.TXT", &rec, uint16_t(mode)), HFILE_ERROR) << "mode " << mode;
  }
  const HFILE shared = _lopen("C:\\DOCS\\MYLETT~1.TXT", OF_READ | 0x20);
  EXPECT_NE(shared, HFILE_ERROR) << "share flags are no request to write";
  _lclose(shared);
}

TEST_F(Files, TheLongestHostNameListsAndOpens) {
  // 251 letters and the extension make 255 bytes, the longest name that common Linux file systems
  // take.
  const std::string host = std::string(251, 'n') + ".txt";
  ASSERT_EQ(host.size(), 255u);
  t.wfile("docs/" + host, "long");
  dosfs::listing_cache_reset();
  EXPECT_EQ(files_test::names(files_test::list_dta("C:\\DOCS\\N*.*", 0)),
            (std::vector<std::string>{"NNNNNN~1.TXT"}));
  const HFILE h = _lopen("C:\\DOCS\\NNNNNN~1.TXT", OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(read_all(h), "long");
  _lclose(h);
}

TEST_F(Files, FileDeletedBetweenListingAndOpening) {
  // Listing the file first makes sure that its name was known before it is deleted.
  EXPECT_EQ(files_test::list_dta("C:\\EMPTY.TXT", 0).size(), 1u);
  ASSERT_EQ(::unlink(t.path("empty.txt").c_str()), 0);
  EXPECT_EQ(_lopen("C:\\EMPTY.TXT", OF_READ), HFILE_ERROR);
  OFSTRUCT rec;
  EXPECT_EQ(OpenFile("C:\\EMPTY.TXT", &rec, OF_READ), HFILE_ERROR);
  EXPECT_EQ(rec.nErrCode, 2);
}

TEST_F(Files, FileThatShrinksWhileRead) {
  t.wfile("docs/grow.txt", std::string(1000, 'x'));
  dosfs::listing_cache_reset();
  const HFILE h = _lopen("C:\\DOCS\\GROW.TXT", OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  char buffer[300];
  EXPECT_EQ(_lread(h, buffer, 300), 300);
  ASSERT_EQ(::truncate(t.path("docs/grow.txt").c_str(), 100), 0);
  // The position stays at 300, now behind the new end of 100 bytes. That answers 0 like a normal
  // end of file, not an error.
  EXPECT_EQ(_lread(h, buffer, 300), 0);
  EXPECT_EQ(_llseek(h, 50, 0), 50);
  // From 50 to the new end at 100 only 50 bytes are left.
  EXPECT_EQ(_lread(h, buffer, 300), 50);
  _lclose(h);
}

TEST_F(Files, SparseFileOfFiveGibibytesReadNearItsEnd) {
  // 5,368,709,120 bytes, more than 32 bits can count, so an offset cut to 32 bits anywhere would
  // land in the wrong place.
  const int64_t size = 5LL << 30;
  {
    const int fd = ::open(t.path("docs/huge.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const bool made = ::ftruncate(fd, size) == 0 && ::pwrite(fd, "TAIL", 4, size - 4) == 4;
    ::close(fd);
    // The descriptor is closed before the skip, because TearDown still runs and would report it as
    // a leak.
    if (!made) GTEST_SKIP() << "this file system holds no 5 GiB sparse file";
  }
  dosfs::listing_cache_reset();
  OFSTRUCT rec;
  const HFILE h = OpenFile("C:\\DOCS\\HUGE.BIN", &rec, OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(_llseek(h, size - 10, 0), size - 10);
  char buffer[128];
  ASSERT_EQ(_lread(h, buffer, 128), 10);
  EXPECT_EQ(std::string(buffer + 6, 4), "TAIL");
  EXPECT_EQ(_llseek(h, -4, 2), size - 4);
  // From size - 4 back by size - 100 gives 96: a relative move of nearly 5 GiB must not be cut
  // short either.
  EXPECT_EQ(_llseek(h, -(size - 100), 1), 96);
  _lclose(h);
  // A chunk offset past 4 GiB after a reopen, as the text scan does it.
  const HFILE again = OpenFile("C:\\DOCS\\HUGE.BIN", &rec, OF_REOPEN);
  ASSERT_NE(again, HFILE_ERROR);
  // The product is 5,353,200,000, past 4 GiB (4,294,967,296) but still inside the file.
  EXPECT_EQ(_llseek(again, 29740LL * 180000, 0), 29740LL * 180000);
  EXPECT_EQ(_lread(again, buffer, 4), 4);
  // The hole that was never written reads as zero bytes.
  EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));
  _lclose(again);
}

TEST_F(Files, InjectedFaults) {
  dosfs::Faults f;
  // Opens are counted across both calls: _lopen is the first, so the OpenFile after it is the one
  // that fails. Each fault strikes once, and later calls work again.
  f.fail_open_number = 2;
  f.fail_read_number = 3;
  dosfs::set_faults(f);
  const HFILE a = _lopen("C:\\DOCS\\MYLETT~1.TXT", OF_READ);
  ASSERT_NE(a, HFILE_ERROR);
  OFSTRUCT rec;
  EXPECT_EQ(OpenFile("C:\\DOCS\\MYLETT~1.TXT", &rec, OF_READ), HFILE_ERROR) << "the second open fails";
  const HFILE c = OpenFile("C:\\DOCS\\MYLETT~1.TXT", &rec, OF_READ);
  EXPECT_NE(c, HFILE_ERROR) << "the third opens again";
  char buffer[8];
  EXPECT_EQ(_lread(a, buffer, 4), 4);
  EXPECT_EQ(_lread(a, buffer, 4), 4);
  EXPECT_EQ(_lread(a, buffer, 4), -1) << "the third read fails";
  EXPECT_EQ(_lread(a, buffer, 4), 4);
  _lclose(a);
  _lclose(c);
}

TEST_F(Files, TheHandleTableIsSmallAndGivesBack) {
  std::vector<HFILE> handles;
  // The limit of 100 ends the loop even if the table never fills, and the size check below then
  // fails.
  for (int i = 0; i < 100; ++i) {
    const HFILE h = _lopen("C:\\DOCS\\MYLETT~1.TXT", OF_READ);
    if (h == HFILE_ERROR) break;
    handles.push_back(h);
  }
  EXPECT_GE(handles.size(), 8u);
  EXPECT_LT(handles.size(), 100u) << "the table is bounded";
  EXPECT_EQ(dosfs::open_file_count(), int(handles.size()));
  for (HFILE h : handles) EXPECT_EQ(_lclose(h), 0);
  // A further open proves that the closed places can be used again.
  const HFILE h = _lopen("C:\\DOCS\\MYLETT~1.TXT", OF_READ);
  EXPECT_NE(h, HFILE_ERROR);
  _lclose(h);
}

TEST(FilesReset, ResetClosesWhatIsOpen) {
  TempTree t;
  t.wfile("a.txt", "a");
  t.map_as_c();
  const int fds = files_test::open_descriptors();
  // The handle is dropped on purpose: only the reset can close this file, and the descriptor count
  // shows that it did.
  ASSERT_NE(_lopen("C:\\A.TXT", OF_READ), HFILE_ERROR);
  dosfs::reset();
  EXPECT_EQ(dosfs::open_file_count(), 0);
  EXPECT_EQ(files_test::open_descriptors(), fds);
}

}  // namespace
