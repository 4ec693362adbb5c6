// The drive map: letters over host directories, from CORVANE_DRIVES or from the mounts.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "base/ascii.h"
#include "base/escape.h"
#include "platform/files/dosfs.h"
#include "platform/files/dosfs_internal.h"

namespace dosfs {
namespace {

// Drive letters are mapped over host directories here and questions about them are answered. The
// map is made on first use: drive_map calls init_drive_map, which takes CORVANE_DRIVES if it
// parses and otherwise derives letters from the kernel's mount table. Either way the result goes
// through set_drive_map, which sorts it by letter and drops the cached listings that belonged to
// the old map. Lookups by number, the current drive and GetDriveType read that one shared state,
// and reset_drives puts it back to unmade.
struct DriveState {
  bool initialised = false;
  std::vector<Drive> drives;
  // While false, current_drive asks the process for its directory on each call; once true, `cwd`
  // stands in for it, even if it is empty.
  bool cwd_set = false;
  std::string cwd;
  bool spec_reported = false;  // a malformed CORVANE_DRIVES is reported once
};
DriveState& state() {
  static DriveState s;
  return s;
}

bool is_existing_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mountinfo writes blanks, tabs, newlines and backslashes of its paths as \ooo.
std::string decode_mount_field(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out += char((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// The three type tables decide which mounts get a letter: a type in none of them (tmpfs, proc,
// overlay) gets no drive, unless it is mounted on "/".
const std::set<std::string>& local_disk_types() {
  static const std::set<std::string> types = {
      "ext2", "ext3",  "ext4",    "xfs",   "btrfs",    "vfat",  "msdos", "exfat",
      "ntfs", "ntfs3", "fuseblk", "f2fs",  "jfs",      "reiserfs", "zfs", "hfs",
      "hfsplus", "nilfs2", "bcachefs", "ufs", "minix"};
  return types;
}
const std::set<std::string>& remote_types() {
  static const std::set<std::string> types = {
      "nfs",  "nfs4",      "cifs",           "smb3", "smbfs",      "ncpfs",
      "afs",  "ceph",      "sshfs",          "fuse.sshfs",         "glusterfs",
      "fuse.glusterfs",    "davfs",          "fuse.davfs2",        "9p",
      "lustre", "gpfs",    "fuse.rclone"};
  return types;
}
const std::set<std::string>& cdrom_types() {
  static const std::set<std::string> types = {"iso9660", "udf"};
  return types;
}

// `majmin` is the "major:minor" text of mountinfo, which is also the name of the device's link
// under /sys/dev/block. A flag that cannot be read counts as not removable.
bool sysfs_removable(const std::string& majmin) {
  const auto read_flag = [](const std::string& file) {
    std::ifstream in(file);
    char c = 0;
    return in.get(c) && c == '1';
  };
  const std::string link = "/sys/dev/block/" + majmin;
  if (read_flag(link + "/removable")) return true;
  // A partition has no flag of its own: its disk, the parent folder in sysfs, has it.
  char resolved[PATH_MAX];
  // The link has to be resolved first: the text parent of the link's own path would be
  // /sys/dev/block, not the disk that holds the partition.
  if (::realpath(link.c_str(), resolved) == nullptr) return false;
  std::string parent(resolved);
  const size_t slash = parent.rfind('/');
  if (slash == std::string::npos || slash == 0) return false;
  parent.resize(slash);
  return read_flag(parent + "/removable");
}

// Compares whole components: "/mnt/data" holds "/mnt/data" and "/mnt/data/x" but not
// "/mnt/database". Both paths are taken as text, so the caller resolves links if they matter.
bool root_holds(const std::string& root, const std::string& path) {
  std::string r = root;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  // "/" needs its own case, because the test below expects a slash just after the root, and in
  // "/home" the character at position 1 is 'h'.
  if (r == "/") return !path.empty() && path[0] == '/';
  return path.compare(0, r.size(), r) == 0 && (path.size() == r.size() || path[r.size()] == '/');
}

}  // namespace

// Reads entries of the form LETTER[:type]=/path separated by ';', for example
// "C=/home/me/dos;d:cdrom=/media/disc", which gives a fixed C and a CD-ROM D. The first bad entry
// rejects the whole text, and *out is written only on success, so the caller's list stays as it
// was after a failure. `error` may be null.
bool parse_drive_spec(const std::string& spec, std::vector<Drive>* out, std::string* error) {
  std::vector<Drive> drives;
  std::set<char> letters;
  const auto fail = [&](const std::string& entry, const std::string& why) {
    if (error) *error = "drive entry \"" + entry + "\": " + why;
    return false;
  };
  size_t start = 0;
  while (start <= spec.size()) {
    size_t end = spec.find(';', start);
    if (end == std::string::npos) end = spec.size();
    const std::string entry = spec.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;  // ";;" or a closing ";"
    // The split is at the first '=', so a path may hold further '=' signs, but it cannot hold a
    // ';'.
    const size_t eq = entry.find('=');
    if (eq == std::string::npos) return fail(entry, "no '='");
    const std::string head = entry.substr(0, eq);
    const std::string path = entry.substr(eq + 1);
    if (head.empty()) return fail(entry, "no drive letter");
    char letter = head[0];
    letter = base::ascii_upper(letter);
    if (letter < 'A' || letter > 'Z') return fail(entry, "the drive letter must be A to Z");
    unsigned type = DRIVE_FIXED;
    if (head.size() > 1) {
      if (head[1] != ':') return fail(entry, "the drive letter must be one letter");
      const std::string t = head.substr(2);
      if (t == "fixed") type = DRIVE_FIXED;
      else if (t == "removable") type = DRIVE_REMOVABLE;
      else if (t == "remote") type = DRIVE_REMOTE;
      else if (t == "cdrom") type = DRIVE_CDROM;
      else return fail(entry, "unknown drive type \"" + head.substr(2) + "\" (fixed, removable, remote, cdrom)");
    }
    // The letter is already in upper case here, so "c=/a;C=/b" is caught as a duplicate.
    if (!letters.insert(letter).second) return fail(entry, std::string("drive ") + letter + ": given twice");
    if (path.empty() || path[0] != '/') return fail(entry, "the path must be absolute");
    if (!is_existing_directory(path)) return fail(entry, "no such directory");
    drives.push_back(Drive{letter, type, path});
    if (end == spec.size()) break;
  }
  // Reached by an empty text or one of separators alone, which is an error rather than an empty
  // map.
  if (drives.empty()) {
    if (error) *error = "no drive given";
    return false;
  }
  std::sort(drives.begin(), drives.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
  *out = std::move(drives);
  return true;
}

// Gives "/" the letter C and the other usable mounts D onwards, in the order of the mount table.
// The two callbacks stand for the questions put to the host, so the result depends on the text and
// their answers alone. With "/" on 8:2, "/data" on 8:3 and "/srv" on 8:2 again, the map is C: "/"
// and D: "/data".
std::vector<Drive> drives_from_mountinfo(const std::string& mountinfo,
                                         const std::function<bool(const std::string&)>& is_removable,
                                         const std::function<bool(const std::string&)>& is_directory) {
  struct Mount {
    std::string device;  // what "mounted twice" compares: major:minor, and a btrfs subvolume
    std::string majmin;
    std::string point, type;
  };
  std::vector<Mount> mounts;
  std::istringstream lines(mountinfo);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    // id parent major:minor root mount-point options [optional fields...] - type source super
    size_t dash = 6;
    while (dash < w.size() && w[dash] != "-") ++dash;
    if (w.size() < 5 || dash + 1 >= w.size()) continue;
    // A btrfs subvolume (Fedora's /home) is a file system of its own on the same device: its
    // subvolume id tells it apart from a bind mount of a folder, which shares the id.
    std::string device = w[2];
    if (w[dash + 1] == "btrfs" && dash + 3 < w.size()) {
      const std::string& super = w[dash + 3];
      const size_t at = ("," + super).find(",subvolid=");
      // The comma put in front lets the option match at the very start too, and makes `at` the
      // option's own position in `super`. For device 0:38 and "rw,subvolid=257,subvol=/home", `at`
      // is 3, the number runs from 12 to 15, and the device becomes "0:38/257".
      if (at != std::string::npos) device += "/" + super.substr(at + 9, super.find(',', at + 9) - (at + 9));
    }
    mounts.push_back(Mount{device, w[2], decode_mount_field(w[4]), w[dash + 1]});
  }
  const auto type_of = [&](const Mount& m) -> unsigned {
    if (remote_types().count(m.type)) return DRIVE_REMOTE;
    if (cdrom_types().count(m.type)) return DRIVE_CDROM;
    if (local_disk_types().count(m.type)) return is_removable(m.majmin) ? DRIVE_REMOVABLE : DRIVE_FIXED;
    // 0 means no letter; the root mount alone turns it into DRIVE_FIXED.
    return 0;
  };
  std::vector<Drive> drives;
  std::set<std::string> devices;
  // "/" is C: whatever it is (in a container it is an overlay); the last mount on it is the one
  // in force.
  const Mount* root = nullptr;
  for (const auto& m : mounts)
    if (m.point == "/") root = &m;
  if (root) {
    unsigned t = type_of(*root);
    if (t == 0) t = DRIVE_FIXED;
    drives.push_back(Drive{'C', t, "/"});
    // The root's device is noted before the others are looked at, so a bind mount of one of its
    // folders does not get a second letter.
    devices.insert(root->device);
  }
  char next = 'D';
  for (const auto& m : mounts) {
    if (next > 'Z') break;
    if (m.point == "/" || m.point.empty() || m.point[0] != '/') continue;
    const unsigned t = type_of(m);
    if (t == 0) continue;
    if (devices.count(m.device)) continue;  // a device mounted twice: one letter, the first
    if (!is_directory(m.point)) continue;   // a file bind-mounted into a container
    // Noted only once the mount has passed the directory test: a file bind-mounted from a device
    // must not use up the letter of a real mount of that device further down.
    devices.insert(m.device);
    drives.push_back(Drive{next++, t, m.point});
  }
  return drives;
}

std::vector<Drive> drives_from_mountinfo(const std::string& mountinfo,
                                         const std::function<bool(const std::string&)>& is_removable) {
  return drives_from_mountinfo(mountinfo, is_removable, is_existing_directory);
}

void init_drive_map() {
  auto& s = state();
  if (const char* spec = std::getenv("CORVANE_DRIVES")) {
    std::vector<Drive> drives;
    std::string error;
    if (parse_drive_spec(spec, &drives, &error)) {
      // set_drive_map also marks the map as made, so returning here leaves the mount table unread.
      set_drive_map(drives);
      return;
    }
    if (!s.spec_reported) {
      // The error quotes text from the environment, hence the escaping before it reaches the
      // terminal.
      std::fprintf(stderr, "corvane: CORVANE_DRIVES ignored, the mounted disks are used: %s\n",
                   base::escape_text(error).c_str());
      s.spec_reported = true;
    }
  }
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  set_drive_map(drives_from_mountinfo(text.str(), sysfs_removable));
  s.initialised = true;
}

// Replaces the whole map, whether it was made before or not. Pointers from drive_at and references
// into drive_map must not be kept across this call.
void set_drive_map(const std::vector<Drive>& drives) {
  auto& s = state();
  s.drives = drives;
  std::sort(s.drives.begin(), s.drives.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
  s.initialised = true;
  // Cached listings were read under the old roots, so they go with the old map.
  listing_cache_reset();
}

const std::vector<Drive>& drive_map() {
  auto& s = state();
  if (!s.initialised) init_drive_map();
  return s.drives;
}

void set_working_directory(const std::string& host_path) {
  auto& s = state();
  s.cwd = host_path;
  s.cwd_set = true;
}

namespace detail {

// Makes the map if need be. The pointer is into the map itself, and null means a number outside 0
// to 25 or a letter with no drive.
const Drive* drive_at(int n) {
  if (n < 0 || n > 25) return nullptr;
  for (const auto& d : drive_map())
    if (d.letter == 'A' + n) return &d;
  return nullptr;
}

// Chooses the drive with the longest root that holds the working directory: with C on "/" and D on
// "/data", "/data/games" is on D and "/home" on C. If no root holds it, the first drive in letter
// order is taken.
int current_drive() {
  auto& s = state();
  const auto& drives = drive_map();
  // With no drives there is nothing to choose from, and the answer is C (2), for which drive_at
  // then gives null.
  if (drives.empty()) return 2;
  std::string cwd = s.cwd;
  if (!s.cwd_set) {
    char buffer[PATH_MAX];
    cwd = ::getcwd(buffer, sizeof buffer) ? buffer : "";
  }
  char resolved[PATH_MAX];
  const std::string real_cwd = ::realpath(cwd.c_str(), resolved) ? resolved : cwd;
  const Drive* best = nullptr;
  size_t best_length = 0;
  for (const auto& d : drives) {
    std::string root = d.root;
    const std::string real_root = ::realpath(root.c_str(), resolved) ? resolved : root;
    // Each root is tried as written and with links resolved on both sides, so a drive whose root
    // is a link is matched whichever way the working directory is spelled.
    for (const auto& [r, c] : {std::pair{root, cwd}, std::pair{real_root, real_cwd}}) {
      if (root_holds(r, c) && (!best || r.size() > best_length)) {
        best = &d;
        best_length = r.size();
      }
    }
  }
  return (best ? best : &drives.front())->letter - 'A';
}

// Also forgets a set working directory and that a malformed CORVANE_DRIVES was reported; the next
// lookup makes the map anew.
void reset_drives() { state() = DriveState{}; }

}  // namespace detail
}  // namespace dosfs

unsigned GetDriveType(int n) {
  const dosfs::Drive* d = dosfs::detail::drive_at(n);
  return d ? d->type : 0;
}

int dos_current_drive() { return dosfs::detail::current_drive(); }
