// Small helpers for the file system's tests: a fresh temporary tree mapped as drive C:, and the
// listings that find first / find next give in both record forms.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../common/temp_tree.h"
#include "platform/files/dosfs.h"

namespace files_test {

using TempTree = cvtest::TempTree;

struct Found {
  std::string name;
  int attr;
  bool operator==(const Found& o) const { return name == o.name && attr == o.attr; }
};
inline std::ostream& operator<<(std::ostream& os, const Found& f) {
  return os << f.name << "/0x" << std::hex << f.attr << std::dec;
}

// Everything find first / find next lists for a pattern, through the DTA calls.
inline std::vector<Found> list_dta(const std::string& pattern, uint16_t mask) {
  std::vector<Found> out;
  uint8_t dta[128] = {};
  dos_set_dta(dta);
  for (bool ok = dos_find_first(pattern.c_str(), mask); ok; ok = dos_find_next())
    out.push_back(Found{reinterpret_cast<const char*>(dta + DTA_NAME), dta[DTA_ATTR]});
  return out;
}

// The same through the run time's record and DOSERROR.
inline std::vector<Found> list_rec(const std::string& pattern, uint16_t mask, int* first_error = nullptr) {
  std::vector<Found> out;
  TSEARCHREC rec{};
  FINDFIRST(pattern.c_str(), mask, rec);
  if (first_error) *first_error = DOSERROR;
  while (DOSERROR == 0) {
    out.push_back(Found{rec.NAME, rec.ATTR});
    FINDNEXT(rec);
  }
  return out;
}

inline std::vector<std::string> names(const std::vector<Found>& found) {
  std::vector<std::string> out;
  for (const auto& f : found) out.push_back(f.name);
  return out;
}

// A Unix socket bound at `path` (the socket itself is closed again; its entry stays).
inline bool make_socket(const std::string& path) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    ::close(s);
    return false;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(s);
  return ok;
}

// Descriptors this process holds open.
// The descriptors open now, but the change watch's own (its notification, its poll and the mount
// table), which the file system holds between searches on purpose: the keeper's tests count those.
inline int open_descriptors() {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(e.path(), error).string();
    if (target == "anon_inode:inotify" || target == "anon_inode:[eventpoll]" ||
        (target.size() > 10 && target.compare(target.size() - 10, 10, "/mountinfo") == 0))
      continue;
    ++n;
  }
  return n;
}
// The change watch's notification descriptors open now.
inline int notification_descriptors() {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    n += std::filesystem::read_symlink(e.path(), error).string() == "anon_inode:inotify" ? 1 : 0;
  }
  return n;
}

}  // namespace files_test
