// A seeded random tree and random changes to it, for the tests that search a tree again after it
// changed: files, folders, hidden entries, names whose aliases collide, links to files and
// folders; changes that create, delete, rename (within a folder, across folders, a folder above
// others), grow, shrink, touch, chmod, put a folder where a file was, retarget a link, and
// rename or replace the folder a second drive is mapped to.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace cvtest {

class RandomTree {
 public:
  // `root` exists and is empty; `drive_folder` (relative) is the folder a second drive maps.
  RandomTree(std::string root, std::string drive_folder, uint32_t seed)
      : root_(std::move(root)), drive_(std::move(drive_folder)), rng_(seed) {}

  void make(int folders) {
    std::filesystem::create_directories(root_ + "/" + drive_);
    for (int i = 0; i < folders; ++i) {
      const auto dirs = entries(true, false);
      std::filesystem::create_directory(dirs[rng_() % dirs.size()] + "/" + name() + "d");
    }
    for (int i = 0; i < folders * 4; ++i) create_file();
    for (int i = 0; i < folders / 3 + 1; ++i) create_link();
  }

  // One random change; returns what it did (for a failure's message).
  std::string change() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const int op = int(rng_() % 14);
    const auto files = entries(false, true);
    const auto dirs = entries(true, false);
    const auto all = entries(true, true);
    const auto pick = [&](const std::vector<std::string>& v) { return v.empty() ? root_ : v[rng_() % v.size()]; };
    const std::string some_dir = pick(dirs);
    switch (op) {
      case 0:
        return "create " + create_file();
      case 1: {
        const std::string p = some_dir + "/" + name() + "d";
        fs::create_directory(p, ec);
        return "mkdir " + p;
      }
      case 2: {
        const std::string p = pick(files);
        if (p == root_) return "none";
        fs::remove(p, ec);
        return "delete " + p;
      }
      case 3: {
        const std::string p = pick(dirs);
        if (p == root_ || p == root_ + "/" + drive_) return "none";
        fs::remove_all(p, ec);
        return "delete folder " + p;
      }
      case 4: {
        const std::string p = pick(files);
        if (p == root_) return "none";
        const std::string to = fs::path(p).parent_path().string() + "/" + name();
        fs::rename(p, to, ec);
        return "rename " + p + " -> " + to;
      }
      case 5: {
        const std::string p = pick(all);
        const std::string to_dir = pick(dirs);
        if (p == root_ || p == root_ + "/" + drive_ || to_dir.rfind(p, 0) == 0) return "none";
        const std::string to = to_dir + "/" + fs::path(p).filename().string();
        if (fs::exists(fs::symlink_status(to))) return "none";
        fs::rename(p, to, ec);
        return "move " + p + " -> " + to;
      }
      case 6: {
        const std::string p = pick(dirs);
        if (p == root_ || p == root_ + "/" + drive_) return "none";
        const std::string to = fs::path(p).parent_path().string() + "/" + name() + "d";
        fs::rename(p, to, ec);
        return "rename folder " + p + " -> " + to;
      }
      case 7:
      case 8: {
        const std::string p = pick(files);
        if (p == root_ || fs::is_symlink(p)) return "none";
        if (op == 7) {
          std::ofstream(p, std::ios::app) << text(200);
          return "grow " + p;
        }
        fs::resize_file(p, fs::file_size(p, ec) / 2, ec);
        return "shrink " + p;
      }
      case 9: {
        const std::string p = pick(all);
        // a time DOS can show, to the second
        struct timespec times[2] = {{315532800 + long(rng_() % 1500000000), 0}, {0, UTIME_OMIT}};
        times[1] = times[0];
        ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
        return "touch " + p;
      }
      case 10: {
        const std::string p = pick(all);
        if (fs::is_symlink(p)) return "none";
        const bool dir = fs::is_directory(p);
        static const mode_t file_modes[] = {0644, 0444, 0600, 0000};
        static const mode_t dir_modes[] = {0755, 0555, 0700};
        ::chmod(p.c_str(), dir ? dir_modes[rng_() % 3] : file_modes[rng_() % 4]);
        return "chmod " + p;
      }
      case 11: {
        const std::string p = pick(files);
        if (p == root_) return "none";
        fs::remove(p, ec);
        fs::create_directory(p, ec);
        return "file to folder " + p;
      }
      case 12: {
        const auto links = this->links();
        if (links.empty()) return "link " + create_link();
        const std::string p = links[rng_() % links.size()];
        fs::remove(p, ec);
        const std::string target = rng_() % 5 == 0 ? root_ + "/nothing here" : pick(all);
        fs::create_symlink(target, p, ec);
        return "retarget " + p + " -> " + target;
      }
      default: {
        // The second drive's own folder: renamed away (the drive then names nothing), put back,
        // or replaced by a new folder.
        const std::string d = root_ + "/" + drive_, away = root_ + "/" + drive_ + ".away";
        if (fs::exists(away)) {
          if (fs::exists(d)) fs::remove_all(d, ec);
          fs::rename(away, d, ec);
          return "drive folder back";
        }
        fs::rename(d, away, ec);
        if (rng_() % 2) {
          fs::create_directory(d, ec);
          std::ofstream(d + "/" + name()) << text(30);
          return "drive folder replaced";
        }
        return "drive folder renamed away";
      }
    }
  }

  std::string create_file() {
    const auto dirs = entries(true, false);
    const std::string p = dirs[rng_() % dirs.size()] + "/" + name();
    std::ofstream(p) << text(rng_() % 3000);
    return p;
  }

 private:
  std::string create_link() {
    const auto all = entries(true, true);
    const auto dirs = entries(true, false);
    const std::string p = dirs[rng_() % dirs.size()] + "/" + name() + ".lnk";
    std::error_code ec;
    std::filesystem::create_symlink(all[rng_() % all.size()], p, ec);
    return p;
  }

  std::string name() {
    static const char* stems[] = {"readme", "Long File Name", "a", ".hidden", "x.y", "LONGFILENAME", "data", "Zeta"};
    static const char* exts[] = {".txt", ".TXT", ".c", "", ".markdown", ".h"};
    return std::string(stems[rng_() % 8]) + std::to_string(rng_() % 12) + exts[rng_() % 6];
  }

  // Some text with the test's words in it now and then.
  std::string text(size_t n) {
    static const char* words[] = {"tea ", "needle ", "teapot ", "nettle ", "x ", "\r\n", "cup of tea "};
    std::string s;
    while (s.size() < n) s += words[rng_() % 7];
    return s;
  }

  // Folders (never through a link) and other entries under the root, the root included as a folder.
  std::vector<std::string> entries(bool folders, bool others) const {
    std::vector<std::string> out;
    if (folders) out.push_back(root_);
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      const bool dir = it->is_directory(ec) && !it->is_symlink(ec);
      if ((dir && folders) || (!dir && others)) out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());  // the seed decides, not the order the folders list in
    return out;
  }
  std::vector<std::string> links() const {
    std::vector<std::string> out;
    for (const auto& p : entries(false, true))
      if (std::filesystem::is_symlink(p)) out.push_back(p);
    return out;
  }

  std::string root_, drive_;
  std::mt19937 rng_;
};

}  // namespace cvtest
