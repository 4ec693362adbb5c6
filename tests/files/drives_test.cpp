// The drive map: from a mountinfo text, from CORVANE_DRIVES, and the current drive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "fixture.h"
#include "platform/files/dosfs.h"

namespace {

using files_test::TempTree;

// Checks how the drive map is built from mount lines, from a drive specification and from the
// environment, and how the current drive follows from it. describe flattens a map into one string
// of letter, type number and root, so that order, types and roots are compared at once. The map
// and the working directory are state shared by the whole process, so the tests that set them call
// reset before and after.
std::string describe(const std::vector<dosfs::Drive>& drives) {
  std::string out;
  for (const auto& d : drives) out += std::string(1, d.letter) + ":" + std::to_string(d.type) + "=" + d.root + ";";
  return out;
}

TEST(DrivesFromMountinfo, LettersTypesAndWhatIsNoDrive) {
  // Letters go to the surviving mounts in the order of the text, C to L. The kernel's own file
  // systems, tmpfs, the bind-mounted file and the malformed line get none. /srv/ann is dropped
  // because its device already has a drive. Three mounts share device 0:62: /@ and /@home become K
  // and L, but /@home/ann lies inside /@home and gets no letter. The \040 in a path is turned back
  // into a blank.
  const std::string text =
      "21 1 0:20 / /proc rw,nosuid - proc proc rw\n"
      "22 1 0:21 / /sys rw - sysfs sysfs rw\n"
      "1 0 0:30 / / rw,relatime - overlay overlay rw,lowerdir=/a\n"
      "23 1 0:5 / /dev rw - devtmpfs udev rw\n"
      "24 1 8:1 / /home rw shared:1 - ext4 /dev/sda1 rw\n"
      "25 1 8:17 / /media/usb\\040stick rw - vfat /dev/sdb1 rw\n"
      "26 1 0:40 / /mnt/share rw - nfs4 server:/x rw\n"
      "27 1 11:0 / /media/cd rw - iso9660 /dev/sr0 ro\n"
      "28 1 8:1 /ann /srv/ann rw - ext4 /dev/sda1 rw\n"        // the same device again
      "29 1 8:2 /etc/hosts /etc/hosts rw - ext4 /dev/sda2 rw\n"  // a file bind-mounted
      "30 1 0:50 / /tmp rw - tmpfs tmpfs rw\n"
      "31 1 0:51 / /sys/fs/cgroup rw - cgroup2 cgroup rw\n"
      "32 1 8:3 / /data rw - xfs /dev/sda3 rw\n"
      "33 1 0:60 / /mnt/ssh rw - fuse.sshfs host: rw\n"
      "34 1 0:61 / /srv/btr rw - btrfs /dev/sdc rw\n"
      "35 1 0:62 /@ /mnt/fedora rw - btrfs /dev/sdd rw,subvolid=256,subvol=/@\n"
      "36 1 0:62 /@home /mnt/fedora-home rw - btrfs /dev/sdd rw,subvolid=257,subvol=/@home\n"
      "37 1 0:62 /@home/ann /mnt/ann rw - btrfs /dev/sdd rw,subvolid=257,subvol=/@home\n"
      "not a mount line\n";
  // The two callbacks answer what the text cannot tell. The device number alone makes the USB
  // stick type 2 instead of 3.
  const auto removable = [](const std::string& dev) { return dev == "8:17"; };
  const auto is_dir = [](const std::string& point) { return point != "/etc/hosts"; };
  const auto drives = dosfs::drives_from_mountinfo(text, removable, is_dir);
  EXPECT_EQ(describe(drives),
            "C:3=/;D:3=/home;E:2=/media/usb stick;F:4=/mnt/share;G:5=/media/cd;H:3=/data;"
            "I:4=/mnt/ssh;J:3=/srv/btr;K:3=/mnt/fedora;L:3=/mnt/fedora-home;");
}

TEST(DrivesFromMountinfo, EmptyTextAndRootOverNetwork) {
  EXPECT_TRUE(dosfs::drives_from_mountinfo("", [](const std::string&) { return false; },
                                           [](const std::string&) { return true; })
                  .empty());
  // The root becomes C: whatever it is mounted from, so C: is not necessarily a fixed drive.
  const auto drives = dosfs::drives_from_mountinfo("1 0 0:30 / / rw - nfs srv:/ rw\n",
                                                   [](const std::string&) { return false; },
                                                   [](const std::string&) { return true; });
  EXPECT_EQ(describe(drives), "C:4=/;");
}

TEST(DrivesFromMountinfo, ThisMachineHasDriveC) {
  dosfs::reset();
  // With the variable set, the map would come from it and not from the mounts.
  unsetenv("CORVANE_DRIVES");
  dosfs::init_drive_map();
  ASSERT_FALSE(dosfs::drive_map().empty());
  EXPECT_EQ(dosfs::drive_map().front().letter, 'C');
  EXPECT_EQ(dosfs::drive_map().front().root, "/");
  std::set<char> letters;
  // insert reports false in second for a letter already seen, which catches two drives with one
  // letter.
  for (const auto& d : dosfs::drive_map()) EXPECT_TRUE(letters.insert(d.letter).second) << d.letter;
  dosfs::reset();
}

TEST(DriveSpec, AcceptedAndRejectedTable) {
  TempTree t;
  t.mkdirp("a b");
  t.mkdirp("data");
  t.wfile("file");
  const std::string a = t.path("a b"), d = t.path("data");
  struct Case {
    std::string spec;
    std::string expected;  // describe() of the map, or "" when refused
  };
  // A missing type means fixed, letters are folded to upper case, and the result is sorted by
  // letter: E before d in the text still gives D first. Empty entries between semicolons are
  // skipped, but a value without a single real entry is refused. Type words must be lower case.
  const std::vector<Case> cases = {
      {"C=" + a, "C:3=" + a + ";"},
      {"c=" + a + ";D=" + d, "C:3=" + a + ";D:3=" + d + ";"},
      {"E:removable=" + a + ";d:remote=" + d, "D:4=" + d + ";E:2=" + a + ";"},
      {"X:cdrom=" + a + ";Y:fixed=" + d + ";", "X:5=" + a + ";Y:3=" + d + ";"},
      {"C=" + d + "/", "C:3=" + d + "/;"},  // taken as written
      {"C=" + a + ";;D=" + d, "C:3=" + a + ";D:3=" + d + ";"},
      {"", ""},
      {";", ""},
      {"C", ""},
      {"C" + a, ""},
      {"=" + a, ""},
      {"CD=" + a, ""},
      {"1=" + a, ""},
      {" C=" + a, ""},
      {"C:floppy=" + a, ""},
      {"C:Fixed=" + a, ""},
      {"C:=" + a, ""},
      {"C=" + a + ";c=" + d, ""},  // the same letter twice
      {"C=relative/path", ""},
      {"C=", ""},
      {"C=" + t.path("missing"), ""},
      {"C=" + t.path("file"), ""},
      {"C=" + a + ";D=" + t.path("missing"), ""},  // one bad entry refuses the whole value
  };
  for (const auto& c : cases) {
    // The map is filled beforehand so that a refusal can be seen to leave it alone, even when the
    // first entry was good and only the second failed.
    std::vector<dosfs::Drive> out = {dosfs::Drive{'Q', 3, "/untouched"}};
    std::string error;
    const bool ok = dosfs::parse_drive_spec(c.spec, &out, &error);
    if (c.expected.empty()) {
      EXPECT_FALSE(ok) << "spec \"" << c.spec << "\"";
      EXPECT_FALSE(error.empty()) << "spec \"" << c.spec << "\"";
      EXPECT_EQ(describe(out), "Q:3=/untouched;") << "spec \"" << c.spec << "\" must leave the map alone";
    } else {
      EXPECT_TRUE(ok) << "spec \"" << c.spec << "\": " << error;
      EXPECT_EQ(describe(out), c.expected) << "spec \"" << c.spec << "\"";
    }
  }
}

TEST(DriveSpec, EnvironmentReplacesTheMapOrIsReportedOnceAndIgnored) {
  TempTree t;
  t.mkdirp("d");
  dosfs::reset();
  setenv("CORVANE_DRIVES", ("C=" + t.root() + ";D:removable=" + t.path("d")).c_str(), 1);
  dosfs::init_drive_map();
  EXPECT_EQ(describe(dosfs::drive_map()), "C:3=" + t.root() + ";D:2=" + t.path("d") + ";");
  // Drives are numbered from 0 for A, so 3 is D and 4 is the unmapped E. Numbers outside 0 to 25
  // answer 0 as well.
  EXPECT_EQ(GetDriveType(3), DRIVE_REMOVABLE);
  EXPECT_EQ(GetDriveType(4), 0u);
  EXPECT_EQ(GetDriveType(-1), 0u);
  EXPECT_EQ(GetDriveType(26), 0u);

  // The second entry is not an absolute path, so the whole value is refused, its valid C included.
  setenv("CORVANE_DRIVES", ("C=" + t.root() + ";D=nowhere").c_str(), 1);
  testing::internal::CaptureStderr();
  dosfs::reset();
  dosfs::init_drive_map();
  // The second call, and the GetDriveType after it, must not repeat the report.
  dosfs::init_drive_map();
  (void)GetDriveType(2);
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("CORVANE_DRIVES");
  EXPECT_NE(err.find("CORVANE_DRIVES"), std::string::npos) << err;
  // The first and the last occurrence are at the same place only if the name appears once.
  EXPECT_EQ(err.find("CORVANE_DRIVES"), err.rfind("CORVANE_DRIVES")) << "reported once: " << err;
  ASSERT_FALSE(dosfs::drive_map().empty());
  EXPECT_EQ(dosfs::drive_map().front().root, "/") << "the mounts apply, not half the value";
  dosfs::reset();
}

TEST(CurrentDrive, LongestRootHoldingTheWorkingDirectory) {
  TempTree t;
  t.mkdirp("inner/deeper");
  t.mkdirp("other");
  dosfs::reset();
  dosfs::set_drive_map({{'C', DRIVE_FIXED, t.root()}, {'E', DRIVE_FIXED, t.path("inner")},
                        {'F', DRIVE_REMOTE, t.path("other")}});
  // The numbers again start at A: C is 2, E is 4, F is 5. inner/deeper lies under the roots of
  // both C and E, and the longer one wins. "/inn" is only the beginning of the name "inner", so it
  // belongs to C. "/" lies under no root and falls back to the first drive.
  const struct {
    std::string cwd;
    int drive;
  } cases[] = {
      {t.path("inner/deeper"), 4}, {t.path("inner"), 4}, {t.root(), 2},
      {t.path("other"), 5},        {"/", 2},             {t.root() + "/inn", 2},
  };
  for (const auto& c : cases) {
    dosfs::set_working_directory(c.cwd);
    EXPECT_EQ(dos_current_drive(), c.drive) << c.cwd;
  }
  dosfs::set_drive_map({{'E', DRIVE_FIXED, t.path("inner")}, {'F', DRIVE_FIXED, t.path("other")}});
  dosfs::set_working_directory("/");
  EXPECT_EQ(dos_current_drive(), 4) << "no root holds it: the first drive";
  dosfs::reset();
}

}  // namespace
