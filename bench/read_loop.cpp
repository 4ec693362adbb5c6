// The floor for reading a tree: every regular file opened and read to its end in 64 KB reads, on
// one thread, in the order nftw walks the tree. Prints the files and bytes read.
//
// usage: read_loop TREE
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdio>

namespace {
long g_files = 0;
long long g_bytes = 0;
char g_buffer[65536];

int visit(const char* path, const struct stat*, int type, struct FTW*) {
  if (type != FTW_F) return 0;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  for (ssize_t n; (n = ::read(fd, g_buffer, sizeof g_buffer)) > 0;) g_bytes += n;
  ::close(fd);
  ++g_files;
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_loop TREE\n");
    return 2;
  }
  if (nftw(argv[1], visit, 64, FTW_PHYS) != 0) return 1;
  std::printf("%ld files, %lld bytes\n", g_files, g_bytes);
  return 0;
}
