// Descriptors (see descriptors.h).
#include "platform/files/descriptors.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/files/dosfs_internal.h"
#include "platform/files/file_system.h"

namespace dosfs::detail {
namespace {

DescriptorPlan g_plan = plan_descriptors(-1, 0, 0);  // the program's thread only

// The descriptors open now below `limit` (a new one takes the lowest free number, so only those
// count against it; the one this count reads /proc through is left out); -1 when /proc cannot be
// read.
int descriptors_in_use(long limit) {
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return -1;
  const int own = ::dirfd(d);
  int n = 0;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const long fd = std::strtol(e->d_name, nullptr, 10);
    if (fd != own && (limit < 0 || fd < limit)) ++n;
  }
  ::closedir(d);
  return n;
}

bool short_of_descriptors() { return !t_worker_thread && (errno == EMFILE || errno == ENFILE); }

}  // namespace

DescriptorPlan plan_descriptors(long limit, int in_use, int wanted_workers) {
  constexpr long kUnlimited = 1 << 16;
  if (limit < 0 || limit > kUnlimited) limit = kUnlimited;
  DescriptorPlan plan;
  const long room = std::max(0L, limit - std::max(in_use, 3) - kDescriptorReserve);
  // Half of the room (and never more than half the limit) for the folders the walk keeps open.
  plan.folders = size_t(std::min({room / 2, limit / 2, 4096L}));
  long rest = room - long(plan.folders);
  // Each worker: what it has open while it works, and what it may finish beyond the budget (it
  // takes a few files at once); the files kept for the program's reopen and the finished files
  // waiting to be closed come out of the rest too, and what is left is the budget, at least one a
  // worker, else fewer workers.
  constexpr long kPerWorker = kWorkerDescriptors + 4;
  constexpr long kParked = 8;
  int workers = std::max(wanted_workers, 0);
  while (workers > 0 && rest - workers * (kPerWorker + 1) - kParked - 2 < 0) --workers;
  if (workers == 0) return plan;
  rest -= workers * kPerWorker + kParked;
  plan.workers = workers;
  plan.disposed = int(std::min(320L, std::max(1L, rest / 2)));
  rest -= plan.disposed;
  // At most a quarter of the limit, and 1,024 (more than 256 took a tenth off a text search).
  plan.held = int(std::clamp(std::min(1024L, limit / 4), 1L, std::max(rest, 1L)));
  return plan;
}

const DescriptorPlan& plan_search_descriptors(int wanted_workers) {
  struct rlimit rl;
  long limit = -1;
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) limit = long(rl.rlim_cur);
  int in_use = descriptors_in_use(limit);
  if (in_use < 0) in_use = limit < 0 ? 64 : int(std::min(limit, 64L));  // no /proc: guess high
  g_plan = plan_descriptors(limit, in_use, wanted_workers);
  return g_plan;
}

const DescriptorPlan& descriptor_plan() { return g_plan; }

bool give_back_descriptors() {
  if (!short_of_descriptors()) return false;
  const int saved = errno;
  // The workers are joined before any folder descriptor closes (they may be using one); listings
  // still held open their folder again from the drive's root when they are next needed.
  FileSystem& f = fs();
  f.ahead.end();
  f.plain.close_kept_folders();
  g_plan.folders = 0;
  errno = saved;
  return true;
}

void out_of_descriptors() {
  if (short_of_descriptors()) note_out_of_memory();
}

}  // namespace dosfs::detail
