// Memory of one directory's listing: a folder with many entries listed through find first, with
// the heap held by the listing afterwards (per entry) and the growth of the peak resident size
// while it was read, and of the peak of the address space (what `ulimit -v` limits).
//
// usage: listing_memory FOLDER
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/files/dosfs.h"

namespace {
// VmPeak in bytes: the largest the address space has been.
double address_space_peak() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmPeak:", 0) == 0) return std::stod(line.substr(7)) * 1024.0;
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: listing_memory FOLDER\n");
    return 2;
  }
  dosfs::reset();
  dosfs::set_drive_map({dosfs::Drive{'C', DRIVE_FIXED, argv[1]}});
  rusage before_usage{};
  getrusage(RUSAGE_SELF, &before_usage);
  const double before_peak = address_space_peak();
  const struct mallinfo2 before = mallinfo2();
  TSEARCHREC rec{};
  FINDFIRST("C:\\*.*", 0x16, rec);
  const struct mallinfo2 after = mallinfo2();
  rusage after_usage{};
  getrusage(RUSAGE_SELF, &after_usage);
  const double space = address_space_peak() - before_peak;
  long entries = 0;
  for (; DOSERROR == 0; FINDNEXT(rec)) ++entries;
  const double held = double(after.uordblks + after.hblkhd) - double(before.uordblks + before.hblkhd);
  const double peak = double(after_usage.ru_maxrss - before_usage.ru_maxrss) * 1024.0;
  std::printf("entries %ld  held %.1f bytes/entry  peak resident growth %.1f bytes/entry  peak address space "
              "growth %.1f bytes/entry\n",
              entries, entries ? held / double(entries) : 0.0, entries ? peak / double(entries) : 0.0,
              entries ? space / double(entries) : 0.0);
  dosfs::reset();
  return 0;
}
