// The listing's compact form against a plain reading of the same folders: seeded random folders
// (names that collide by case, long names of one alias family, names that are another's alias,
// UTF-8, hidden names, folders, links, FIFOs) listed through find first / find next and resolved
// through resolve_path, against the host's own view (std::filesystem, stat), the plain alias rule
// (short_names) and the plain wildcard match (wildcard_match); and the same folders kept between
// searches and made again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/files/dosfs.h"
#include "platform/files/dosfs_internal.h"
#include "platform/files/kept.h"

namespace {

using files_test::TempTree;

// What find first / find next gives for one entry.
struct Listed {
  std::string name;
  int attr;
  uint32_t time_date;
  uint32_t size;
  bool operator==(const Listed& o) const {
    return name == o.name && attr == o.attr && time_date == o.time_date && size == o.size;
  }
};
std::ostream& operator<<(std::ostream& os, const Listed& l) {
  return os << l.name << "/0x" << std::hex << l.attr << "/" << l.time_date << std::dec << "/" << l.size;
}

uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

std::vector<Listed> list(const std::string& pattern, uint16_t mask) {
  std::vector<Listed> out;
  uint8_t dta[128] = {};
  dos_set_dta(dta);
  for (bool ok = dos_find_first(pattern.c_str(), mask); ok; ok = dos_find_next())
    out.push_back(Listed{reinterpret_cast<const char*>(dta + DTA_NAME), dta[DTA_ATTR], get32(dta + DTA_TIME),
                         get32(dta + DTA_SIZE)});
  return out;
}

uint32_t dos_time(time_t t) {
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80 || tm.tm_year > 207) return 0;
  return uint32_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2) |
         uint32_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday) << 16;
}

// The plain reading of a folder: its entries in byte order of their host names, each with the
// name the plain alias rule gives it and what the host says of it ("." and ".." first below a
// drive's root). The file system asks the host of a regular file nothing, so its size and time
// are 0.
struct Plain {
  std::vector<std::string> hosts;
  std::vector<Listed> entries;
};
Plain read_plain(const std::string& dir, bool drive_root) {
  Plain p;
  for (const auto& e : std::filesystem::directory_iterator(dir)) p.hosts.push_back(e.path().filename());
  std::sort(p.hosts.begin(), p.hosts.end());
  const std::vector<std::string> short_names = dosfs::short_names(p.hosts);
  if (!drive_root) {
    p.entries.push_back(Listed{".", FA_DIRECTORY, 0, 0});
    p.entries.push_back(Listed{"..", FA_DIRECTORY, 0, 0});
  }
  for (size_t i = 0; i < p.hosts.size(); ++i) {
    const std::string host = dir + "/" + p.hosts[i];
    struct stat l, s;
    EXPECT_EQ(::lstat(host.c_str(), &l), 0) << host;
    Listed e{short_names[i], 0, 0, 0};
    if (S_ISDIR(l.st_mode)) {
      e.attr = FA_DIRECTORY;
      e.time_date = dos_time(l.st_mtime);
    } else if (S_ISREG(l.st_mode)) {
      e.attr = FA_ARCHIVE;
    } else if (S_ISLNK(l.st_mode)) {
      if (::stat(host.c_str(), &s) != 0) {
        e.attr = FA_SYSTEM;
      } else if (S_ISREG(s.st_mode)) {
        e.attr = FA_ARCHIVE;
        e.size = uint32_t(s.st_size);
        e.time_date = dos_time(s.st_mtime);
      } else if (S_ISDIR(s.st_mode)) {
        e.attr = FA_DIRECTORY | FA_READONLY;
      } else {
        e.attr = FA_SYSTEM;
      }
    } else {
      e.attr = FA_SYSTEM;
    }
    if (p.hosts[i][0] == '.') e.attr |= FA_HIDDEN;
    p.entries.push_back(e);
  }
  return p;
}

// A random host name from one of the kinds that make the alias rule work.
std::string random_name(std::mt19937& rng) {
  const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  static const char* const kExt[] = {"txt", "TXT", "c", "doc", "tar.gz", "html", "", "jpeg"};
  static const char* const kLong[] = {"My Letter", "Report number", "report", "a", "Program Files", "caf\xc3\xa9",
                                      ".hidden", "x.y", "  spaced  "};
  const std::string ext = kExt[pick(8)];
  const std::string dot_ext = ext.empty() ? "" : "." + ext;
  switch (pick(7)) {
    case 0: {  // a valid 8.3 name in either case
      std::string base;
      for (int i = 0, n = 1 + pick(8); i < n; ++i) base += char((pick(2) ? 'a' : 'A') + pick(3));
      return base + (ext.size() <= 3 ? dot_ext : "");
    }
    case 1:  // one of a few long families, numbered
      return std::string(kLong[pick(9)]) + " " + std::to_string(pick(40)) + dot_ext;
    case 2:  // another's alias
      return "MYLETT~" + std::to_string(1 + pick(4)) + ".TXT";
    case 3:  // a long name of its own
      return std::string(size_t(20 + pick(180)), char('b' + pick(20))) + dot_ext;
    case 4:  // bytes no 8.3 name holds
      return std::string("\xe2\x82\xac") + char('0' + pick(10)) + "\xff~" + dot_ext;
    case 5:  // a name with its base's six first characters shared
      return "shared" + std::to_string(pick(200)) + dot_ext;
    default:
      return "F" + std::to_string(pick(100000)) + dot_ext;
  }
}

// A random pattern: one that matches many, an entry's own name, or one of its parts wildcarded.
std::string random_pattern(std::mt19937& rng, const std::vector<Listed>& entries) {
  static const char* const kFixed[] = {"*.*", "*", "?", "*.", "????????.???", "S*.*", "*.TXT", "MYLETT~?.*", "F?????.*",
                                       "*.T?T", "..", ".", "*.TAR", "A*", "?.C", "x y", "*~1*"};
  const unsigned n = sizeof kFixed / sizeof kFixed[0];
  if (entries.empty() || rng() % 2) return kFixed[rng() % n];
  std::string name = entries[rng() % entries.size()].name;
  switch (rng() % 4) {
    case 0:
      return name;
    case 1:
      for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
      return name;
    case 2:
      name[rng() % name.size()] = '?';
      return name;
    default:
      return name.substr(0, rng() % name.size()) + "*";
  }
}

// Names that are near an entry's own but are not it, and the entry's own in lower case.
std::vector<std::string> near_names(const std::string& name) {
  std::string lower = name;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  const size_t dot = name.find('.');
  std::vector<std::string> out = {lower, name + " ", " " + name, name + ".", name + "X", name + ".X", "X" + name};
  if (dot != std::string::npos) out.push_back(name.substr(0, dot) + " " + name.substr(dot));
  if (name.size() > 1) out.push_back(name.substr(0, name.size() - 1));
  return out;
}

// A random folder of `count` entries at `dir` of the tree ("" its root), AUTOEXEC.BAT among them.
void make_random_folder(std::mt19937& rng, const TempTree& t, const std::string& dir, int count) {
  if (!dir.empty()) t.mkdirp(dir);
  const std::string host_dir = t.path(dir);
  for (int i = 0; i < count; ++i) {
    const std::string name = random_name(rng);
    const std::string path = host_dir + "/" + name;
    if (std::filesystem::exists(std::filesystem::symlink_status(path))) continue;
    switch (rng() % 12) {
      case 0:
        std::filesystem::create_directory(path);
        break;
      case 1:
        ASSERT_EQ(::symlink("AUTOEXEC.BAT", path.c_str()), 0);
        break;
      case 2:
        ASSERT_EQ(::symlink(".", path.c_str()), 0);
        break;
      case 3:
        ASSERT_EQ(::symlink("nowhere", path.c_str()), 0);
        break;
      case 4:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
      default:
        t.wfile(dir.empty() ? name : dir + "/" + name, std::string(rng() % 50, 'x'));
    }
  }
  t.wfile(dir.empty() ? "AUTOEXEC.BAT" : dir + "/AUTOEXEC.BAT", "@echo off");
}

TEST(CompactListing, AgreesWithThePlainReadingOnRandomFolders) {
  for (unsigned seed = 1; seed <= 24; ++seed) {
    std::mt19937 rng(seed);
    TempTree t;
    const std::string dir = seed % 4 == 0 ? "" : "D";  // every fourth a drive's root
    const std::string host_dir = t.path(dir);
    const int count = seed % 6 == 5 ? 3000 : int(rng() % 300);
    make_random_folder(rng, t, dir, count);
    t.map_as_c();
    const Plain plain = read_plain(host_dir, dir.empty());
    const std::string prefix = dir.empty() ? "C:\\" : "C:\\" + dir + "\\";
    const std::string label = "seed " + std::to_string(seed);
    // Everything, in order, with attributes, times and sizes.
    ASSERT_EQ(list(prefix + "*.*", 0x16), plain.entries) << label;
    // Patterns and masks: the plain match over the plain entries.
    for (int q = 0; q < 40; ++q) {
      const std::string pattern = random_pattern(rng, plain.entries);
      const uint16_t mask = uint16_t(std::vector<int>{0, 0x02, 0x04, 0x10, 0x16, 0x06}[rng() % 6]);
      const uint8_t refused = uint8_t(~mask & (FA_HIDDEN | FA_SYSTEM | FA_DIRECTORY));
      std::vector<Listed> want;
      for (const Listed& e : plain.entries)
        if ((e.attr & refused) == 0 && dosfs::wildcard_match(pattern, e.name)) want.push_back(e);
      EXPECT_EQ(list(prefix + pattern, mask), want) << label << " pattern " << pattern << " mask " << mask;
    }
    // Every name resolves to its own host name; names near it resolve only where they are
    // another entry's name (in any case).
    std::map<std::string, std::string> by_name;
    for (size_t i = 0; i < plain.hosts.size(); ++i)
      by_name.emplace(plain.entries[i + (dir.empty() ? 0 : 2)].name, host_dir + "/" + plain.hosts[i]);
    for (const auto& [name, host] : by_name) {
      std::string got;
      ASSERT_TRUE(dosfs::resolve_path(prefix + name, &got)) << label << " " << name;
      EXPECT_EQ(got, host) << label << " " << name;
      for (const std::string& near : near_names(name)) {
        std::string upper = near;
        for (char& c : upper)
          if (c >= 'a' && c <= 'z') c = char(c - 32);
        const auto it = by_name.find(upper);
        std::string at;
        const bool found = dosfs::resolve_path(prefix + near, &at);
        EXPECT_EQ(found, it != by_name.end()) << label << " " << near;
        if (found && it != by_name.end()) {
          EXPECT_EQ(at, it->second) << label << " " << near;
        }
      }
    }
  }
  dosfs::reset();
}

// The kept form of random folders made again is the listing read, byte for byte, and finds every
// name where the listing read does.
TEST(CompactListing, KeptRandomFoldersMadeAgainAreTheListingsRead) {
  using dosfs::detail::KeptListing;
  using dosfs::detail::read_listing_from;
  for (unsigned seed = 101; seed <= 108; ++seed) {
    std::mt19937 rng(seed);
    TempTree t;
    make_random_folder(rng, t, "", int(rng() % 200));
    make_random_folder(rng, t, "D", int(rng() % 400));
    const auto root = read_listing_from(nullptr, {}, t.root());
    ASSERT_TRUE(root && root->ok);
    const auto sub = read_listing_from(root, "D", t.path("D"));
    ASSERT_TRUE(sub && sub->ok);
    for (const auto& read : {root, sub}) {
      const std::string label = "seed " + std::to_string(seed) + " " + read->host_dir;
      const auto kept = KeptListing::from(*read);
      ASSERT_NE(kept, nullptr) << label;
      const auto again = kept->expand(read->parent, read->host_dir);
      ASSERT_NE(again, nullptr) << label;
      EXPECT_EQ(again->names, read->names) << label;
      ASSERT_EQ(again->entries.size(), read->entries.size()) << label;
      EXPECT_EQ(std::memcmp(again->entries.data(), read->entries.data(), read->entries.size() * sizeof(read->entries[0])), 0)
          << label;
      ASSERT_EQ(again->stats.size(), read->stats.size()) << label;
      for (size_t i = 0; i < read->stats.size(); ++i) {
        EXPECT_EQ(again->stats[i].index, read->stats[i].index) << label;
        EXPECT_EQ(again->stats[i].size, read->stats[i].size) << label;
        EXPECT_EQ(again->stats[i].time_date, read->stats[i].time_date) << label;
      }
      for (size_t i = 0; i < read->entries.size(); ++i) {
        const std::string name = read->entries[i].name().c_str();
        const auto* mine = read->find(name);
        const auto* its = again->find(name);
        ASSERT_TRUE(mine && its) << label << " " << name;
        EXPECT_EQ(mine - read->entries.data(), its - again->entries.data()) << label << " " << name;
      }
    }
  }
  dosfs::reset();
}

}  // namespace
