// Listing speed: a whole tree walked through find first / find next (the name walk's way: one
// record, the parent listed again after each subdirectory) against `find TREE -printf ''`, timed
// in the same run, best of three each.
//
// usage: bench_listing TREE
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/dosfs.h"

namespace {

struct Counts {
  long directories = 0;
  long files = 0;
};

// Depth first, pre-order: the files phase of a directory, then its subdirectories, each found
// again by its name in the parent's listing after its subtree is done.
Counts walk() {
  Counts counts;
  uint8_t dta[128] = {};
  dos_set_dta(dta);
  std::vector<std::string> path;
  std::string resume;
  const auto is_sub = [&] { return dta[DTA_ATTR] == FA_DIRECTORY && dta[DTA_NAME] != '.'; };
  for (;;) {
    std::string pattern = "C:\\";
    for (const auto& n : path) pattern += n + "\\";
    pattern += "*.*";
    if (resume.empty()) {
      ++counts.directories;
      for (bool ok = dos_find_first(pattern.c_str(), 0); ok; ok = dos_find_next()) ++counts.files;
    }
    bool found = dos_find_first(pattern.c_str(), FA_DIRECTORY);
    if (!resume.empty()) {
      while (found && !(is_sub() && resume == reinterpret_cast<char*>(dta + DTA_NAME))) found = dos_find_next();
      if (found) found = dos_find_next();
    }
    while (found && !is_sub()) found = dos_find_next();
    if (found) {
      path.push_back(reinterpret_cast<char*>(dta + DTA_NAME));
      resume.clear();
      continue;
    }
    if (path.empty()) break;
    resume = path.back();
    path.pop_back();
  }
  return counts;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs find with its output through a pipe that this program reads to the end.
double time_find(const std::string& tree) {
  const auto start = std::chrono::steady_clock::now();
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execlp("find", "find", tree.c_str(), "-printf", "", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buffer[65536];
  while (read(fds[0], buffer, sizeof buffer) > 0) {
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_listing TREE\n");
    return 2;
  }
  const std::string tree = argv[1];
  dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, tree}});
  double best_ours = 1e9, best_find = 1e9;
  Counts counts;
  for (int round = 0; round < 3; ++round) {
    const double f = time_find(tree);
    if (f < 0) {
      std::fprintf(stderr, "bench_listing: find failed\n");
      return 1;
    }
    best_find = std::min(best_find, f);
    dosfs::listing_cache_reset();  // a search starts: nothing cached
    const auto start = std::chrono::steady_clock::now();
    counts = walk();
    best_ours = std::min(best_ours, seconds_since(start));
    dosfs::listing_cache_reset();
  }
  std::printf("tree: %s (%ld directories, %ld plain files walked)\n", tree.c_str(), counts.directories,
              counts.files);
  std::printf("find first/next walk: %.3f s (best of 3)\n", best_ours);
  std::printf("find -printf '':      %.3f s (best of 3)\n", best_find);
  std::printf("ratio: %.2f (target <= 1.20)\n", best_ours / best_find);
  return 0;
}
