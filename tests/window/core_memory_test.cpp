// How much memory the host still has for the process: the address-space limit caps it, and what
// the process maps counts against the limit.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/window/winapi.h"

namespace {

constexpr long long kMiB = 1024 * 1024;

long long mapped_bytes() {
  long long pages = -1;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lld", &pages) != 1) pages = -1;
    std::fclose(f);
  }
  return pages * sysconf(_SC_PAGESIZE);
}

// Runs `body` in a child under an address-space limit of what is mapped now plus `headroom`;
// the child's exit code is body's answer (0 when every expectation held).
int under_limit(long long headroom, int (*body)(long long headroom)) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const long long used = mapped_bytes();
    if (used <= 0) _exit(90);
    struct rlimit limit {};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = static_cast<rlim_t>(used + headroom);
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(91);
    _exit(body(headroom));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(HostMemory, TheAddressSpaceLimitCapsWhatIsLeft) {
  // With no limit the host's available memory answers (every Linux has MemAvailable).
  EXPECT_GT(HostAvailableMemory(), 0);

  // Under a limit the answer is what the limit leaves, and a mapping of 32 MiB takes its size off.
  EXPECT_EQ(under_limit(96 * kMiB, [](long long headroom) {
              const long long before = HostAvailableMemory();
              if (before > headroom || before < headroom - 8 * kMiB) return 1;
              void* p = mmap(nullptr, 32 * kMiB, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
              if (p == MAP_FAILED) return 2;
              const long long after = HostAvailableMemory();
              if (after > before - 32 * kMiB || after < before - 40 * kMiB) return 3;
              return 0;
            }),
            0);

  // A limit already used up leaves nothing, never a negative amount.
  EXPECT_EQ(under_limit(0, [](long long) {
              struct rlimit limit {};
              getrlimit(RLIMIT_AS, &limit);
              limit.rlim_cur = 4096;
              setrlimit(RLIMIT_AS, &limit);
              return HostAvailableMemory() == 0 ? 0 : 1;
            }),
            0);
}

}  // namespace
