// Descriptors: the share of what this process may open that the read-ahead and the kept folders
// take, and the program's own opens when descriptors run out. What read-ahead holds is only ever
// a way to be quicker: the program's own call always finds room, by a reserve kept free for it
// and, should that not do, by having everything kept given back before it tries once more.
#pragma once

#include <cerrno>
#include <cstddef>

namespace dosfs::detail {

// What a drive search may hold beyond what the process has open when it starts.
struct DescriptorPlan {
  int workers = 0;     // read-ahead workers
  int held = 0;        // descriptors of prepared folders and files (the engine's budget)
  int disposed = 0;    // finished files waiting for a worker to close them
  size_t folders = 0;  // folder descriptors kept for the walk
};

// Kept free for the program's own calls: the file it reads, the folder chain it opens again from
// a drive's root (two at once), a link's resolution (three more), and what the window system and
// the instance lock's listener open meanwhile.
constexpr int kDescriptorReserve = 8;
// What one worker has open at once while it prepares a job (the folder chain, a link's
// resolution, the file), beyond what it hands over.
constexpr int kWorkerDescriptors = 4;

// The plan for a limit (`limit` < 0: none), the descriptors in use and the workers asked for.
DescriptorPlan plan_descriptors(long limit, int in_use, int wanted_workers);
// Measures the limit and what is open now, and keeps the plan for the search that begins.
const DescriptorPlan& plan_search_descriptors(int wanted_workers);
const DescriptorPlan& descriptor_plan();

// The program's own open ran out of descriptors (EMFILE or ENFILE in errno, on the program's
// thread): stops the read-ahead (its prepared files and folders, the files kept for a reopen)
// and closes the kept folder descriptors, keeping none for the rest of the search. True when the
// caller should try once more.
bool give_back_descriptors();
// The program's own open failed again for lack of descriptors: the search cannot go on (it ends
// as for lack of memory, see dosfs::out_of_memory).
void out_of_descriptors();

// Runs `open` (answering a descriptor or -1 with errno set); when the program's own call fails
// for lack of descriptors, gives back what is kept and runs it once more, and if that fails too
// notes that the search cannot go on. On a worker it runs once (the program reads it itself).
template <class Open>
int open_or_give_back(Open&& open) {
  errno = 0;
  int fd = open();
  if (fd >= 0 || !give_back_descriptors()) return fd;
  errno = 0;
  fd = open();
  if (fd < 0) out_of_descriptors();
  return fd;
}

}  // namespace dosfs::detail
