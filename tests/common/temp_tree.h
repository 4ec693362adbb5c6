// A fresh temporary folder for a test's files, removed with everything in it at the end; the
// one tree helper of the file system's and the program's tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/dosfs.h"

namespace cvtest {

class TempTree {
 public:
  // The folder is /tmp/<prefix> followed by six random characters.
  explicit TempTree(const std::string& prefix = "corvane-files-") {
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    if (const char* made = ::mkdtemp(pattern.data())) root_ = made;
  }
  ~TempTree() {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }
  void mkdirp(const std::string& rel) const { std::filesystem::create_directories(path(rel)); }
  // A file of the given bytes; the folders on its way are made as needed.
  void wfile(const std::string& rel, std::string_view bytes = "x") const {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path(), ec);
    std::ofstream(path(rel), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void wfile(const std::string& rel, const std::vector<uint8_t>& bytes) const {
    wfile(rel, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  // The file system forgets its state and maps this tree as drive C: (and only it).
  void map_as_c() const {
    dosfs::reset();
    dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, root_}});
    dosfs::set_working_directory(root_);
  }

 private:
  std::string root_;
};

}  // namespace cvtest
