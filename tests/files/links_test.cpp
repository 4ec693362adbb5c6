// Links to files are read only where their target, resolved one component at a time, stays in
// the drive's folder, on its file system, and is a regular file: links inside, out of the drive,
// through ".." above its root, chains, loops, absolute links, another file system, a link swapped
// while it is resolved, and what corvane-path's resolution names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/files/links.h"

namespace {

using files_test::list_rec;
using files_test::names;
using files_test::TempTree;

std::string read_dos(const std::string& dos_path) {
  const HFILE h = _lopen(dos_path.c_str(), OF_READ);
  if (h == HFILE_ERROR) return "(cannot open)";
  std::string out;
  char buffer[4096];
  for (int n; (n = _lread(h, buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
  _lclose(h);
  return out;
}

class Links : public ::testing::Test {
 protected:
  void SetUp() override {
    t.wfile("drive/SUB/REAL.TXT", "inside");
    t.wfile("drive/TOP.TXT", "top");
    t.wfile("outside/data.txt", "OUTSIDE");
    t.mkdirp("drive/SUB/DEEP");
    link("sub/../TOP.TXT", "drive/NOSUCH.TXT");  // "sub" is "SUB" only by its 8.3 name
    link("SUB/REAL.TXT", "drive/IN.TXT");
    link(t.path("drive/SUB/REAL.TXT"), "drive/ABS.TXT");
    link(t.path("outside/data.txt"), "drive/OUT.TXT");
    link("/etc/passwd", "drive/PASSWD.TXT");
    link("../outside/data.txt", "drive/UP.TXT");
    link("../drive/TOP.TXT", "drive/BACKIN.TXT");
    link("../TOP.TXT", "drive/SUB/UPIN.TXT");
    link("DEEP/../../TOP.TXT", "drive/SUB/DEEPUP.TXT");
    link("../../../outside/data.txt", "drive/SUB/DEEP/FAR.TXT");
    link("IN.TXT", "drive/CHAIN.TXT");
    link("OUT.TXT", "drive/CHNOUT.TXT");
    link("SUB", "drive/DIRLINK");
    link("DIRLINK/REAL.TXT", "drive/VIADIR.TXT");
    link(t.path("outside"), "drive/OUTDIR");
    link("OUTDIR/data.txt", "drive/VIAOUT.TXT");
    link(t.path("drive/SUB/../../outside/data.txt"), "drive/ABSUP.TXT");
    link("SUB/", "drive/SLASH.TXT");
    link("TOP.TXT/", "drive/FSLASH.TXT");
    link("LOOP2.TXT", "drive/LOOP1.TXT");
    link("LOOP1.TXT", "drive/LOOP2.TXT");
    dosfs::reset();
    dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, t.path("drive")}});
  }
  void TearDown() override {
    dosfs::set_open_hook({});
    EXPECT_EQ(dosfs::open_file_count(), 0);
    dosfs::reset();
  }
  void link(const std::string& target, const std::string& rel) {
    ASSERT_EQ(::symlink(target.c_str(), t.path(rel).c_str()), 0) << rel;
  }
  TempTree t;
};

TEST_F(Links, AreReadOnlyWhereTheyStayInTheDrive) {
  struct Case {
    const char* dos;
    const char* read;  // what the file reads, or "(cannot open)"
    bool named;        // corvane-path names it: a link to a file only where it may be read; a
                       // link to a folder, a dangling link or a loop always (as links)
  };
  const char* const no = "(cannot open)";
  const Case cases[] = {
      {"C:\\IN.TXT", "inside", true},             // relative, inside
      {"C:\\ABS.TXT", "inside", true},            // absolute, into the drive
      {"C:\\SUB\\UPIN.TXT", "top", true},         // ".." up to the root, not above it
      {"C:\\SUB\\DEEPUP.TXT", "top", true},       // a folder and ".." twice
      {"C:\\CHAIN.TXT", "inside", true},          // a link to a link inside
      {"C:\\VIADIR.TXT", "inside", true},         // through a link to a folder inside
      {"C:\\OUT.TXT", no, false},                 // absolute, out of the drive
      {"C:\\PASSWD.TXT", no, false},              // /etc/passwd
      {"C:\\UP.TXT", no, false},                  // ".." above the root
      {"C:\\BACKIN.TXT", no, false},              // above the root and back in: it left the drive
      {"C:\\SUB\\DEEP\\FAR.TXT", no, false},
      {"C:\\CHNOUT.TXT", no, false},              // a link inside to a link out
      {"C:\\VIAOUT.TXT", no, false},              // through a link to a folder out
      {"C:\\ABSUP.TXT", no, false},               // absolute, into the drive, then ".." out of it
      {"C:\\NOSUCH.TXT", no, true},               // host names are exact: dangling
      {"C:\\SLASH.TXT", no, true},                // a folder
      {"C:\\FSLASH.TXT", no, true},               // a file asked for as a folder: dangling
      {"C:\\LOOP1.TXT", no, true},                // a loop
  };
  const int before = files_test::open_descriptors();
  for (const Case& c : cases) {
    EXPECT_EQ(read_dos(c.dos), c.read) << c.dos;
    OFSTRUCT record{};
    const HFILE h = OpenFile(c.dos, &record, OF_READ);
    EXPECT_EQ(h != HFILE_ERROR, std::string(c.read) != "(cannot open)") << c.dos << " by OpenFile";
    if (h != HFILE_ERROR) _lclose(h);
    // corvane-path names a link to a file only where it may be read.
    std::string host;
    bool leads_out = false;
    EXPECT_EQ(dosfs::resolve_path(c.dos, &host, &leads_out), c.named) << c.dos << " named";
    EXPECT_EQ(leads_out, !c.named) << c.dos;
  }
  EXPECT_EQ(files_test::open_descriptors(), before) << "a descriptor leaked";
  // Still listed by the name searches, as files.
  const auto listed = names(list_rec("C:\\*.TXT", 0));
  for (const char* name : {"OUT.TXT", "PASSWD.TXT", "UP.TXT", "CHNOUT.TXT", "VIAOUT.TXT"})
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name << " is listed";
  std::string host;
  EXPECT_TRUE(dosfs::resolve_path("C:\\OUTDIR", &host)) << "a link to a folder is still named";
}

TEST_F(Links, AChainIsFollowedFortyLinksDeepAndNoFurther) {
  // L0 -> L1 -> ... -> L40 -> TOP.TXT: L1 takes 40 links to reach the file, L0 41.
  for (int i = 0; i <= 40; ++i)
    link(i == 40 ? "TOP.TXT" : "L" + std::to_string(i + 1), "drive/L" + std::to_string(i));
  EXPECT_EQ(read_dos("C:\\L1"), "top");
  EXPECT_EQ(read_dos("C:\\L0"), "(cannot open)");
}

TEST_F(Links, ALinkSwappedWhileItIsResolvedIsNeverFollowedOut) {
  // IN.TXT -> SUB/REAL.TXT: just before SUB is looked at, SUB becomes a link out of the drive.
  t.wfile("outside/REAL.TXT", "OUTSIDE");
  bool swapped = false;
  dosfs::set_open_hook([&](const std::string& host) {
    if (swapped || host != t.path("drive/SUB")) return;
    swapped = true;
    ASSERT_EQ(::rename(t.path("drive/SUB").c_str(), t.path("drive/SUB.gone").c_str()), 0);
    link(t.path("outside"), "drive/SUB");
  });
  EXPECT_EQ(read_dos("C:\\IN.TXT"), "(cannot open)");
  EXPECT_TRUE(swapped) << "the hook ran";
  dosfs::set_open_hook({});
  std::remove(t.path("drive/SUB").c_str());
  ASSERT_EQ(::rename(t.path("drive/SUB.gone").c_str(), t.path("drive/SUB").c_str()), 0);
  EXPECT_EQ(read_dos("C:\\IN.TXT"), "inside") << "and read once it is back";
}

// The folders from "/" down to `path`, as the resolution takes them.
std::vector<dosfs::detail::FolderId> chain_to(const std::string& path, std::string* root_part, size_t root_depth) {
  std::vector<dosfs::detail::FolderId> chain;
  std::string at = "/";
  size_t depth = 0;
  size_t from = 1;
  for (;;) {
    struct stat st;
    if (::stat(at.c_str(), &st) != 0) return {};
    if (depth >= root_depth) chain.push_back({st.st_dev, st.st_ino});
    if (depth == root_depth) *root_part = at;
    if (from >= path.size()) break;
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    at = path.substr(0, slash);
    from = slash + 1;
    ++depth;
  }
  return chain;
}

TEST_F(Links, ATargetOnAnotherFileSystemInsideTheDriveIsNotRead) {
  // The drive is the host's root; /dev/shm (or /proc) is inside its folder but another file system.
  struct stat root_st, shm_st;
  ASSERT_EQ(::stat("/", &root_st), 0);
  ASSERT_EQ(::stat(t.root().c_str(), &shm_st), 0);
  if (shm_st.st_dev != root_st.st_dev) GTEST_SKIP() << "the temporary folder is not on the root's file system";
  std::string other = "/proc/version";
  if (::stat("/dev/shm", &shm_st) == 0 && shm_st.st_dev != root_st.st_dev) {
    other = "/dev/shm/corvane-links-" + std::to_string(getpid());
    std::FILE* f = std::fopen(other.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("other", f);
    std::fclose(f);
  }
  link(other, "drive/OTHER.TXT");
  std::string root_part;
  const auto chain = chain_to(t.path("drive"), &root_part, 0);
  ASSERT_FALSE(chain.empty());
  const int dir = ::open(t.path("drive").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  struct Case {
    const char* name;
    dosfs::detail::LinkEnd end;
  };
  const Case cases[] = {
      {"OTHER.TXT", dosfs::detail::LinkEnd::outside},
      {"PASSWD.TXT", dosfs::detail::LinkEnd::file},  // with "/" as the drive, /etc/passwd is inside
      {"OUT.TXT", dosfs::detail::LinkEnd::file},
      {"LOOP1.TXT", dosfs::detail::LinkEnd::other},
      {"SLASH.TXT", dosfs::detail::LinkEnd::other},
  };
  for (const Case& c : cases) {
    dosfs::detail::LinkEnd end;
    const int fd = dosfs::detail::open_link_in_drive(dir, t.path("drive"), c.name, chain, O_RDONLY | O_CLOEXEC, &end);
    EXPECT_EQ(end, c.end) << c.name;
    EXPECT_EQ(fd >= 0, c.end == dosfs::detail::LinkEnd::file) << c.name;
    if (fd >= 0) ::close(fd);
  }
  ::close(dir);
  if (other.rfind("/dev/shm/", 0) == 0) std::remove(other.c_str());
}

TEST(LinksOnProc, ADriveOnProcReadsNothingThroughItsLinks) {
  // /proc/PID/exe and /proc/PID/map_files/* name files on the disk: never read from a drive on proc.
  dosfs::reset();
  dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, "/proc"}});
  const std::string pid = std::to_string(getpid());
  ASSERT_LE(pid.size(), 8u);
  EXPECT_EQ(read_dos("C:\\" + pid + "\\EXE"), "(cannot open)");
  std::string host;
  EXPECT_FALSE(dosfs::resolve_path("C:\\" + pid + "\\EXE", &host));
  const auto mapped = names(list_rec("C:\\" + pid + "\\MAP_FI~1\\*.*", 0));
  int tried = 0;
  for (const std::string& name : mapped) {
    if (tried++ == 20) break;
    EXPECT_EQ(read_dos("C:\\" + pid + "\\MAP_FI~1\\" + name), "(cannot open)") << name;
  }
  dosfs::reset();
}

}  // namespace
