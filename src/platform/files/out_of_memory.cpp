// The sticky condition "memory ran out in this search": set where a listing or a file could not
// be had for lack of memory, so that a search can stop and say so instead of reporting what it
// did not see as absent.
#include <atomic>

#include "platform/files/dosfs.h"
#include "platform/files/dosfs_internal.h"

namespace dosfs {
namespace {
std::atomic<bool> g_out_of_memory{false};
}  // namespace

bool out_of_memory() { return g_out_of_memory.load(std::memory_order_relaxed); }
void clear_out_of_memory() { g_out_of_memory.store(false, std::memory_order_relaxed); }

namespace detail {
void note_out_of_memory() {
  // What a worker could not prepare, the program's own call reads again: only that call counts.
  if (!t_worker_thread) g_out_of_memory.store(true, std::memory_order_relaxed);
}
}  // namespace detail
}  // namespace dosfs
