// The CORVANE_DRIVES parser on any value: accepted exactly when a twin of the grammar accepts it
// (entries "L=PATH" or "L:TYPE=PATH" separated by ";", one letter of either case, a type fixed,
// removable, remote or cdrom, each letter once, PATH absolute and an existing directory), the map
// then as written and sorted by letter; a refused value leaves the caller's map untouched and is
// never half-applied: with the value in the environment the map in force is then the mounts',
// and it is reported on standard error once.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "base/escape.h"
#include "platform/files/dosfs.h"

namespace {

bool same(const std::vector<dosfs::Drive>& a, const std::vector<dosfs::Drive>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].letter != b[i].letter || a[i].type != b[i].type || a[i].root != b[i].root) return false;
  return true;
}

bool twin(const std::string& spec, std::vector<dosfs::Drive>* out) {
  std::vector<dosfs::Drive> drives;
  std::set<char> letters;
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(spec.find(';', start), spec.size());
    const std::string entry = spec.substr(start, end - start);
    if (!entry.empty()) {
      const size_t eq = entry.find('=');
      if (eq == std::string::npos || eq == 0) return false;
      const std::string head = entry.substr(0, eq), path = entry.substr(eq + 1);
      const char l = head[0];
      if (!((l >= 'A' && l <= 'Z') || (l >= 'a' && l <= 'z'))) return false;
      const char letter = static_cast<char>(l >= 'a' ? l - 32 : l);
      unsigned type = DRIVE_FIXED;
      if (head.size() > 1) {
        const std::string t = head.substr(1);
        if (t == ":fixed") type = DRIVE_FIXED;
        else if (t == ":removable") type = DRIVE_REMOVABLE;
        else if (t == ":remote") type = DRIVE_REMOTE;
        else if (t == ":cdrom") type = DRIVE_CDROM;
        else return false;
      }
      if (!letters.insert(letter).second) return false;
      struct stat st;
      if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
      drives.push_back({letter, type, path});
    }
    if (end == spec.size()) break;
    start = end + 1;
  }
  if (drives.empty()) return false;
  std::sort(drives.begin(), drives.end(), [](const auto& a, const auto& b) { return a.letter < b.letter; });
  *out = drives;
  return true;
}

std::vector<dosfs::Drive> g_mounts;  // the map from the mounts, without CORVANE_DRIVES
int g_capture = -1;                  // standard error while the map is chosen

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::unsetenv("CORVANE_DRIVES");
  dosfs::reset();
  g_mounts = dosfs::drive_map();
  g_capture = ::memfd_create("stderr", MFD_CLOEXEC);
  if (g_capture < 0) fuzz::broken("memfd_create");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string spec(reinterpret_cast<const char*>(data), size);
  const std::vector<dosfs::Drive> sentinel = {{'Q', 99, "untouched"}};
  std::vector<dosfs::Drive> got = sentinel, expected;
  std::string error;
  const bool ok = dosfs::parse_drive_spec(spec, &got, &error);
  const bool twin_ok = twin(spec, &expected);
  fuzz::check(ok == twin_ok, ok ? "accepted a value the grammar refuses" : "refused a value the grammar accepts", fuzz::shown(spec));
  if (!ok) {
    fuzz::check(same(got, sentinel), "a refused value leaves the map untouched");
    fuzz::check(!error.empty(), "a refused value is explained");
  } else {
    fuzz::check(same(got, expected), "the map as written, sorted by letter", fuzz::shown(spec));
  }
  // the value in the environment: the map in force is all of it or none of it
  if (spec.find('\0') != std::string::npos) return 0;
  ::setenv("CORVANE_DRIVES", spec.c_str(), 1);
  dosfs::reset();
  const int saved = ::dup(2);
  ::ftruncate(g_capture, 0);
  ::lseek(g_capture, 0, SEEK_SET);
  ::dup2(g_capture, 2);
  dosfs::init_drive_map();
  dosfs::init_drive_map();
  ::dup2(saved, 2);
  ::close(saved);
  const std::vector<dosfs::Drive> in_force = dosfs::drive_map();
  ::unsetenv("CORVANE_DRIVES");
  static char report[1 << 16];
  const ssize_t n = ::pread(g_capture, report, sizeof report, 0);
  const std::string said(report, n > 0 ? static_cast<size_t>(n) : 0);
  fuzz::check(same(in_force, ok ? expected : g_mounts), "the map in force is the value's or the mounts'", fuzz::shown(spec));
  // the report shows the explanation escaped: no control byte of the value reaches the terminal
  const std::string once = "corvane: CORVANE_DRIVES ignored, the mounted disks are used: " + base::escape_text(error) + "\n";
  fuzz::check(said == (ok ? "" : once), "a refused value is reported once, an accepted one not at all", fuzz::shown(said));
  for (size_t i = 0; i + 1 < said.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(said[i]);
    fuzz::check(b >= 0x20 && b != 0x7F, "the report holds no control byte but its final line feed", fuzz::shown(said));
  }
  return 0;
}
