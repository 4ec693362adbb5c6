// The read-ahead layer (see readahead.h). One queue of work in the walk's pre-order: a folder's
// listing comes before its files, its files before its subfolders, each subfolder's whole subtree
// before the next one. Workers always take the earliest job, so they stay just ahead of the
// walk; whatever the walk has passed by is thrown away.
#include "platform/files/readahead.h"

#include "platform/files/descriptors.h"
#include "platform/files/dosfs_internal.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace dosfs::detail {

thread_local bool t_worker_thread = false;

// The engine's parts, named apart from the rest of the file system.
namespace readahead {

using Order = std::vector<uint32_t>;

// The place in the walk's pre-order of the entry `index` of a folder placed at `folder`: a
// folder's files (0) come before its subfolders (1), each in the order of its entries.
Order place_of(const Order& folder, bool subfolder, uint32_t index) {
  Order place;
  place.reserve(folder.size() + 2);
  place = folder;
  place.push_back(subfolder ? 1 : 0);
  place.push_back(index);
  return place;
}

constexpr size_t kMaxHeld = 64u << 20;      // bytes of listings and file starts held at once
constexpr size_t kFileStart = 256u << 10;   // the most of one file read ahead and kept
// A larger file, up to this size, is read whole for the search's test (and only its start kept),
// while the bytes fit in the budget beside what is held.
constexpr size_t kFileTested = 8u << 20;
// Descriptors read-ahead may hold at once (folders ahead, files not read whole), and at most a
// quarter of the process's limit: measured here, 1024 rather than 256 let the workers keep far
// enough ahead of the walk that the program waits for none (10 % off a text search).
constexpr int kMaxFds = 1024;
constexpr int kBatch = 7;           // files a worker takes at once beyond the first
constexpr size_t kMaxTrash = 256;  // finished files and listings waiting for a worker to let go

// A job's state moves Pending -> Running (a worker took it) -> Done or Failed; a job the walk has
// passed while it runs is Dropped, and its worker throws the result away; a file job the program
// has come to is Taken (from Pending: it reads the file itself; from Done: it has the result).
// Who changes it, and how, is the engine's invariant (see Engine).
enum State { Pending, Running, Done, Failed, Dropped, Taken };

// The bytes and descriptors that Done jobs hold, against the budget (kMaxHeld, Engine::max_fds).
struct Budget {
  std::atomic<size_t> bytes{0};
  std::atomic<int> fds{0};
};

// One Done job's share of the budget: its bytes and its descriptor (a folder's, or a file's that
// was not read whole),
// counted from take() until release() or the hold's end, whichever comes first; release() twice
// gives back once. The job's own thread of the moment uses it (see Engine): a worker before it
// publishes Done and after a failed publication, else whoever holds the engine's lock.
class BudgetHold {
 public:
  BudgetHold() = default;
  BudgetHold(const BudgetHold&) = delete;
  BudgetHold& operator=(const BudgetHold&) = delete;
  ~BudgetHold() { release(); }
  void take(Budget& budget, size_t bytes, int fds = 1) {
    release();
    budget_ = &budget;
    bytes_ = bytes;
    fds_ = fds;
    budget.bytes += bytes;
    budget.fds += fds;
  }
  // Given back later, with others at once (the budget's counters are shared by every worker):
  // adds what it holds to `bytes` and `fds` and holds nothing.
  void release_into(size_t* bytes, int* fds) {
    if (!budget_) return;
    *bytes += bytes_;
    *fds += fds_;
    budget_ = nullptr;
    bytes_ = 0;
    fds_ = 0;
  }
  void release() {
    if (!budget_) return;
    budget_->bytes -= bytes_;
    budget_->fds -= fds_;
    budget_ = nullptr;
    bytes_ = 0;
    fds_ = 0;
  }

 private:
  Budget* budget_ = nullptr;
  size_t bytes_ = 0;
  int fds_ = 0;
};

struct Job {
  Order order;
  bool is_file = false;
  ListingPtr parent;   // the folder the entry is in
  uint32_t index = 0;  // the entry
  std::string host;    // a folder's host path
  std::atomic<int> state{Pending};
  ListingPtr listing;                // a folder's result
  std::unique_ptr<HostFile> file;   // a file's result
  BudgetHold hold;                   // what the result counts against the budget while Done
  bool (*files_with)(const char*) = nullptr;  // a folder's: the filter its files were queued with
};
using JobPtr = std::shared_ptr<Job>;

// A listing's jobs (its files' and its subfolders') by entry (Listing::file_jobs): weak, so that a
// job (which holds its listing) and the listing do not keep each other.
struct FileJobs {
  std::vector<std::weak_ptr<Job>> by_entry;
};

// What a worker runs over the files it reads: the search's test, taken with the job.
struct FileTest {
  ReadAheadTest test = nullptr;
  const void* context = nullptr;
  size_t size = 0;
};

}  // namespace readahead
using namespace readahead;

// The engine's concurrency protocol. The program's thread and the workers share the engine's
// tables and each job's state; Engine below is the one class that touches them (the read-ahead
// layer calls its methods and reads its published flags), and this is what keeps the two sides
// apart.
//  - The tables (jobs, pending), idle, full's refill, mask, eligible, the test and the trash
//    lists are read and written under `mutex` only.
//  - A job's state: Pending -> Running by compare-and-swap when a worker takes it out of
//    `pending`, under the lock. Running -> Done for a folder under the lock (its listing's
//    subfolders are queued in the same turn); Running -> Done or Failed for a file by
//    compare-and-swap without the lock (the file's read and test are the slow part). Running ->
//    Dropped, or Done -> Dropped, by compare-and-swap under the lock when the walk has passed the
//    job (remove()); a worker whose swap then fails throws its result away. Done -> Running ->
//    Pending (evict_later) under the lock, the first step a compare-and-swap. A Done job's result
//    (listing, file, hold) is written by its worker before the state is published (release) and
//    read by others only after they saw Done (acquire); whoever swaps a job out of Done owns its
//    result and its hold.
//  - The program takes a job without the lock, from the job table of the listing it is an entry
//    of (Listing::file_jobs, set before the listing is shared): Pending -> Taken or Done -> Taken
//    by compare-and-swap (a worker then finds a Taken job in `pending` and leaves it); while it is
//    Running the program spins, yields and then sleeps a little until it is not (a read is short,
//    and a program waiting on a condition would have to be woken). A Taken job stays in the
//    tables until a later turn of the program at the lock, at a folder it takes, passes it
//    (after_take: every 64 takes, or at once where the budget is to be refilled or a listing's
//    files queued).
//  - No wake-up is lost for wait_idle() (tests): it raises `waiting` and then reads the states; a
//    file's worker swaps the state and then reads `waiting` (wake_waiters). Both are sequentially
//    consistent, so at least one side sees the other's write: either the waiter sees the final
//    state and does not wait, or the worker sees `waiting` > 0 and notifies under the lock, which
//    the waiter holds from its increment until it sleeps in the wait. Weakening either side to
//    acquire/release loses wake-ups.
//  - The budget (`budget`) is counted only through each job's BudgetHold: taken as the job
//    becomes Done, given back as the program takes the result, the walk passes the job or a
//    later job evicts it; a job's end gives back whatever it still holds. With no job left the
//    budget is zero. The descriptors of files read-ahead keeps open are counted apart
//    (`fds_out`, by each HostFile whose `share` it is, until it closes them), so that both
//    together stay within max_fds.
//  - stop() joins every worker before it lets go of any job, prepared file or listing, and the
//    layer (ReadAheadHost::end) only then tells the layers below that they are the program's alone again; the plain
//    layer closes the folders' kept descriptors (close_kept_folders) only after that: no worker
//    ever uses a descriptor that is closed or reused.
struct Engine {
  explicit Engine(Host& host) : below(host) {}
  Host& below;    // what the workers call
  Budget budget;  // first of the rest: the jobs' holds give back into it as the tables go
  std::mutex mutex;
  std::condition_variable work;  // workers wait here
  std::condition_variable done;  // the program (and tests) wait here for a running job
  std::map<Order, JobPtr> jobs;     // everything neither taken nor passed, in the walk's order
  std::map<Order, JobPtr> pending;  // of those, what no worker has taken yet
  std::vector<std::thread> threads;
  std::atomic<bool> stopping{false};
  std::atomic<bool> active{false};
  std::atomic<bool> with_files{false};  // file contents too, and descriptors kept across reopens
  std::atomic<int> waiting{0};       // wait_idle() calls waiting for the workers
  // Descriptors of files that read-ahead keeps open (a worker's, one parked across a close, one
  // waiting to be let go) and of folders a worker is reading: with the Done folders' in `budget`,
  // at most max_fds, so that the rest of the process's limit stays the program's own.
  std::atomic<int> fds_out{0};
  int idle = 0;                      // workers waiting for work
  // The budget was reached: the workers wait until the program has taken half of what is held,
  // then refill it together (one wake-up for many files, not one for each).
  std::atomic<bool> full{false};
  int max_fds = kMaxFds;
  uint16_t mask = 0;
  bool (*eligible)(const char*) = nullptr;
  // The search's per-file test, run over each file read ahead (null: none); set once a search.
  ReadAheadTest test = nullptr;
  const void* test_context = nullptr;
  size_t outcome_size = 0;
  // What the program has finished with, let go by the workers (closing and freeing off the
  // program's thread).
  std::vector<JobPtr> trash_jobs;
  std::vector<std::unique_ptr<HostFile>> trash_files;
  std::vector<ListingPtr> trash_listings;

  // The program's thread only:
  // what it has finished with, handed to the workers to let go a few at a time;
  std::vector<std::unique_ptr<HostFile>> disposed;
  std::vector<ListingPtr> disposed_listings;
  // its takes since its last turn at the lock, and their budget not yet given back;
  int takes_since_lock = 0;
  size_t taken_bytes = 0;
  int taken_fds = 0;
  bool (*files_with)(const char*) = nullptr;  // the file filter

  // The search's start (the workers run; false when none could be had) and end (every worker
  // joined, everything held let go; true when workers ran).
  bool start(int workers, int fds, bool files);
  bool stop();
  // The program's side: what it has finished with, let go by the workers.
  void dispose(std::unique_ptr<HostFile> file);
  void dispose(ListingPtr listing);
  // The files a text search reads, and the test run over them.
  void set_file_filter(uint16_t files_mask, bool (*files_eligible)(const char*));
  void set_file_test(uint16_t files_mask, bool (*files_eligible)(const char*), ReadAheadTest file_test,
                     const void* context, size_t size);
  void wait_idle();  // tests

  // The workers' side.
  void worker();
  std::unique_ptr<HostFile> read_file_start(const JobPtr& job);
  void read_file_job(const JobPtr& job, const FileTest& t);
  bool evict_later(const Order& earliest, std::vector<JobPtr>* dropped_jobs,
                   std::vector<std::unique_ptr<HostFile>>* dropped_files);
  void wake_waiters();
  // The program's side.
  bool take_job(const ListingPtr& listing, uint32_t index, JobPtr* taken);
  void after_take(const Order* passed, const ListingPtr& files_of);
  ListingPtr take_listing(const ListingPtr& parent, uint32_t index, const Order& order);
  void listing_available(const ListingPtr& listing);
  HostFile* take_file(const ListingPtr& listing, uint32_t index);
  // Either side's, the lock held where it says so.
  bool reserve_fd();
  void remove(const JobPtr& j, std::vector<JobPtr>* garbage, bool first = false);
  void pass(const Order& order, std::vector<JobPtr>* garbage);
  void maybe_refill();
  void hand_over_disposed();
  void add_jobs(std::vector<JobPtr>& kids);
};

namespace {

// The tests' settings (set_read_ahead_threads).
int g_threads_override = -1;
int g_files_override = -1;

// File contents are read ahead whenever workers run (CORVANE_READAHEAD_FILES=0 keeps them to the
// listings): with the search's per-file test run beside the read, a file comes to the program's
// thread already scanned.
bool files_wanted() {
  if (g_files_override >= 0) return g_files_override == 1;
  const char* env = std::getenv("CORVANE_READAHEAD_FILES");
  return !(env && std::strcmp(env, "0") == 0);
}

// The engine's lock is held for short moments by up to nine threads; a thread that finds it taken
// spins a little before it sleeps, so that letting it go seldom has to wake a sleeper.
std::unique_lock<std::mutex> hold(std::mutex& m) {
  for (int i = 0; i < 200; ++i) {
    if (m.try_lock()) return std::unique_lock<std::mutex>(m, std::adopt_lock);
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  return std::unique_lock<std::mutex>(m);
}

// The worker count from what the machine says now (see read_ahead_workers).
int wanted_threads() {
  ReadAheadInputs in;
  in.test_override = g_threads_override;
  const char* env = std::getenv("CORVANE_READAHEAD");
  in.setting = env ? env : "";
  struct rlimit as;
  in.address_space_limited = getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) in.cores = CPU_COUNT(&set);
  double load = 0;
  if (getloadavg(&load, 1) == 1) in.load = load;
  return read_ahead_workers(in);
}

}  // namespace

// A descriptor more for read-ahead, if the budget allows one.
bool Engine::reserve_fd() {
  if (budget.fds.load() + fds_out.fetch_add(1) >= max_fds) {
    --fds_out;
    return false;
  }
  return true;
}

// Takes a job out of every table; the lock is held. A Done job's budget is given back, a running
// one is marked Dropped. The job itself goes to `garbage`, let go after the lock.
void Engine::remove(const JobPtr& j, std::vector<JobPtr>* garbage, bool first) {
  if (first) {
    jobs.erase(jobs.begin());  // `j` is the earliest: no search
  } else {
    jobs.erase(j->order);
  }
  // only a job no worker has taken is still waiting
  const int state = j->state.load();
  if (state == Pending || state == Taken) pending.erase(j->order);
  int expected = Running;
  if (!j->state.compare_exchange_strong(expected, Dropped) && expected == Done &&
      j->state.compare_exchange_strong(expected, Dropped)) {
    j->hold.release();
  }
  garbage->push_back(j);
}

// Everything before `order` has been passed by the walk; the lock is held.
void Engine::pass(const Order& order, std::vector<JobPtr>* garbage) {
  while (!jobs.empty() && jobs.begin()->first < order) {
    const JobPtr j = jobs.begin()->second;
    remove(j, garbage, true);
  }
}

// After the program took something: wakes the workers once half the budget is free again; the
// lock is held.
void Engine::maybe_refill() {
  if (full && budget.fds <= max_fds / 2 && budget.bytes <= kMaxHeld / 2) {
    full = false;
    if (idle > 0) work.notify_all();
  }
}

namespace {
// The jobs for the subfolders the walk will enter and, for a text search, the files it will read.
std::vector<JobPtr> children(const ListingPtr& listing, uint16_t mask, bool (*eligible)(const char*),
                             bool files_only = false) {
  std::vector<JobPtr> out;
  if (!listing || !listing->ok) return out;
  std::shared_ptr<FileJobs> by_entry;
  const uint8_t refused = uint8_t(~mask & (FA_HIDDEN | FA_SYSTEM | FA_DIRECTORY));
  try {
    for (uint32_t i = 0; i < listing->entries.size(); ++i) {
      const Entry& en = listing->entries[i];
      const bool folder = !files_only && en.attr == FA_DIRECTORY && en.fields[0] != '.';
      const bool file = eligible && (en.attr & refused) == 0 && (en.attr & FA_ARCHIVE) &&
                        !(en.attr & FA_DIRECTORY) && eligible(en.name().c_str());
      if (!folder && !file) continue;
      auto job = std::make_shared<Job>();
      job->order = place_of(listing->order, folder, i);
      job->is_file = file;
      job->parent = listing;
      job->index = i;
      if (folder) job->host = join_host(listing->host_dir, listing->host_name(en));
      if (!by_entry) {
        by_entry = std::make_shared<FileJobs>();
        // files queued after the folders keep the folders' jobs
        if (const auto* before = static_cast<const FileJobs*>(listing->file_jobs.get())) *by_entry = *before;
        by_entry->by_entry.resize(listing->entries.size());
      }
      by_entry->by_entry[i] = job;
      out.push_back(std::move(job));
    }
  } catch (const std::bad_alloc&) {
    // what could not be queued is read the plain way
    out.clear();
    by_entry.reset();
  }
  // before anyone can look for them: the listing is not shared yet, or only its other fields are
  if (by_entry) listing->file_jobs = std::move(by_entry);
  return out;
}
}  // namespace


// What the program has finished with goes to the workers, and one of them is woken to let it go
// once there is a fair amount; the lock is held.
void Engine::hand_over_disposed() {
  // The workers are behind, or the finished files' descriptors would pass their share (half of it
  // here, the other half for the files the program gathers before it hands them over again).
  if (trash_files.size() + trash_listings.size() >= kMaxTrash ||
      trash_files.size() + disposed.size() > size_t(descriptor_plan().disposed) / 2)
    return;
  try {
    for (auto& d : disposed) trash_files.push_back(std::move(d));
  } catch (const std::bad_alloc&) {
  }
  disposed.clear();
  try {
    for (auto& d : disposed_listings) trash_listings.push_back(std::move(d));
  } catch (const std::bad_alloc&) {
  }
  disposed_listings.clear();
  if (idle > 0 && trash_files.size() + trash_jobs.size() + trash_listings.size() >= 32) {
    work.notify_one();
  }
}

// Adds jobs; the lock is held.
void Engine::add_jobs(std::vector<JobPtr>& kids) {
  try {
    for (JobPtr& j : kids) {
      if (!jobs.emplace(j->order, j).second) continue;
      pending.emplace(j->order, j);
    }
  } catch (const std::bad_alloc&) {
  }
  if (idle > 0 && !full && !kids.empty()) work.notify_all();
}

std::unique_ptr<HostFile> Engine::read_file_start(const JobPtr& job) {
  if (!reserve_fd()) return nullptr;  // the program opens it itself
  uint16_t error;
  std::unique_ptr<HostFile> f = below.open(FileRef{job->parent, job->index}, false, &error);
  if (!f) {
    --fds_out;
    return nullptr;
  }
  f->share = &fds_out;
  const size_t want = f->st.st_size < off_t(kFileStart) ? size_t(f->st.st_size) + 1 : kFileStart;
  f->data = static_cast<char*>(std::malloc(want));
  if (!f->data) return nullptr;
  size_t got = 0;
  while (got < want && !stopping.load(std::memory_order_relaxed)) {
    const int n = below.read(*f, f->data + got, unsigned(want - got), got);
    if (n < 0) return nullptr;
    got += size_t(n);
    if (size_t(n) < want - (got - size_t(n))) {
      f->whole = true;  // a read comes short only at the end of the file
      break;
    }
  }
  if (stopping.load(std::memory_order_relaxed)) return nullptr;
  f->length = got;
  return f;
}

// With the budget spent, a file prepared for later than the earliest job waiting is given up (it
// waits again), so that what the walk needs first is prepared first; the lock is held. Looks at
// the few latest jobs only.
bool Engine::evict_later(const Order& earliest, std::vector<JobPtr>* dropped_jobs,
                         std::vector<std::unique_ptr<HostFile>>* dropped_files) {
  int looked = 0;
  for (auto it = jobs.rbegin(); it != jobs.rend() && looked < 16; ++it, ++looked) {
    if (!(earliest < it->first)) return false;
    const JobPtr& j = it->second;
    // A folder is not given up: the jobs of its entries hold its listing (and its descriptor)
    // whatever becomes of its own job, so giving it up would free nothing and read it twice.
    if (!j->is_file) continue;
    int expected = Done;
    if (!j->state.compare_exchange_strong(expected, Running)) continue;  // now this worker's
    j->hold.release();
    try {
      if (j->file) dropped_files->push_back(std::move(j->file));
    } catch (const std::bad_alloc&) {
    }
    j->file.reset();
    j->listing.reset();
    j->state = Pending;
    try {
      pending.emplace(j->order, j);
    } catch (const std::bad_alloc&) {
      remove(j, dropped_jobs);
    }
    return true;
  }
  return false;
}

void Engine::wake_waiters() {
  if (waiting.load() > 0) {
    auto lock = hold(mutex);
    done.notify_all();
  }
}

// Reads a file job's start and runs the search's test over it; no lock is held.
void Engine::read_file_job(const JobPtr& job, const FileTest& t) {
  std::unique_ptr<HostFile> file = read_file_start(job);
  if (file && t.test) {
    // a failure to get memory only leaves the file without an outcome (the program then scans
    // it itself)
    file->outcome = std::malloc(t.size);
    if (file->outcome) {
      const char* bytes = file->data;
      size_t length = file->length;
      bool whole = file->whole;
      // a file past what is kept of it is read whole for the test, its bytes counted against the
      // budget while they are held, and then let go
      // (mapped apart from the heap, so that its pages go back to the system when it is let go)
      char* all = nullptr;
      const size_t size = size_t(file->st.st_size);
      if (!whole && size <= kFileTested && budget.bytes.fetch_add(size + 1) + size + 1 <= kMaxHeld) {
        void* m = ::mmap(nullptr, size + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m != MAP_FAILED) all = static_cast<char*>(m);
      }
      if (all) {
        std::memcpy(all, file->data, length);
        while (length < size + 1 && !stopping.load(std::memory_order_relaxed)) {
          const unsigned ask = unsigned(size + 1 - length);
          const int n = below.read(*file, all + length, ask, length);
          if (n < 0) break;
          length += size_t(n);
          if (unsigned(n) < ask) {
            whole = true;  // short only at the end of the file
            break;
          }
        }
        bytes = all;
      }
      if (whole || !all) t.test(t.context, reinterpret_cast<const uint8_t*>(bytes), length, whole, file->outcome);
      if (!whole && all) {
        // grown while it was read: the test over its start as kept
        t.test(t.context, reinterpret_cast<const uint8_t*>(file->data), file->length, file->whole, file->outcome);
      }
      if (all) ::munmap(all, size + 1);
      if (!file->whole && size <= kFileTested) budget.bytes -= size + 1;
    }
  }
  if (file && stopping.load(std::memory_order_relaxed)) file.reset();
  // A file read whole needs its descriptor no more: the program's open checks that the name still
  // stands for the file as it was read, and every read comes from the bytes. One that is not
  // keeps it, within the budget (else the program opens it itself).
  if (file && file->whole) {
    ::close(file->fd);
    file->fd = -1;
    file->share = nullptr;
    --fds_out;
  }
  if (!file) {
    int expected = Running;
    job->state.compare_exchange_strong(expected, Failed);
  } else {
    // Counted first, so that whoever removes the Done job gives back what was counted.
    // (its descriptor, if it keeps one, is counted in fds_out)
    job->hold.take(budget, file->length + sizeof(HostFile) + (file->outcome ? t.size : 0), 0);
    job->file = std::move(file);
    int expected = Running;
    if (!job->state.compare_exchange_strong(expected, Done)) {
      job->hold.release();  // passed meanwhile
      job->file.reset();
    }
  }
  wake_waiters();
}

void Engine::worker() {
  t_worker_thread = true;
  pthread_setname_np(pthread_self(), "read-ahead");  // apart from the program's thread in a profile
  for (;;) {
    JobPtr job;
    JobPtr batch[kBatch];
    int batched = 0;
    uint16_t filter_mask;
    bool (*filter)(const char*);
    FileTest job_test;
    std::map<Order, JobPtr>::iterator next;
    std::vector<JobPtr> drop_jobs;
    std::vector<std::unique_ptr<HostFile>> drop_files;
    std::vector<ListingPtr> drop_listings;
    {
      auto lock = hold(mutex);
      for (;;) {
        if (stopping) return;
        if (!trash_jobs.empty() || !trash_files.empty() || !trash_listings.empty()) {
          drop_jobs.swap(trash_jobs);
          drop_files.swap(trash_files);
          drop_listings.swap(trash_listings);
          lock.unlock();
          drop_jobs.clear();
          drop_files.clear();
          drop_listings.clear();
          lock.lock();
          continue;
        }
        if (budget.bytes >= kMaxHeld || budget.fds >= max_fds) full = true;
        // files the program came to before any worker did
        while (!pending.empty() && pending.begin()->second->state.load() == Taken) pending.erase(pending.begin());
        // With only the descriptors spent, files are still read (one read whole keeps none): the
        // earliest file among the first few waiting.
        next = pending.end();
        if (!pending.empty() && budget.fds >= max_fds && budget.bytes < kMaxHeld) {
          int looked = 0;
          for (auto it = pending.begin(); it != pending.end() && looked < 64; ++it, ++looked) {
            if (it->second->is_file && it->second->state.load() == Pending) {
              next = it;
              break;
            }
          }
        }
        if (next != pending.end()) break;
        if (!pending.empty() && (!full || evict_later(pending.begin()->first, &drop_jobs, &drop_files))) {
          next = pending.begin();
          break;
        }
        ++idle;
        work.wait(lock);
        --idle;
      }
      const bool from_front = next == pending.begin();
      job = next->second;
      pending.erase(next);
      int expected = Pending;
      if (!job->state.compare_exchange_strong(expected, Running)) continue;  // the program's now
      filter_mask = mask;
      filter = eligible;
      job_test = {test, test_context, outcome_size};
      // Files come a few at a time while many wait: fewer turns at the lock.
      batched = 0;
      while (job->is_file && batched < kBatch && pending.size() > 16 && !full && from_front &&
             pending.begin()->second->is_file) {
        batch[batched] = pending.begin()->second;
        pending.erase(pending.begin());
        expected = Pending;
        if (batch[batched]->state.compare_exchange_strong(expected, Running)) ++batched;
      }
      for (int k = batched; k < kBatch; ++k) batch[k].reset();
    }
    drop_jobs.clear();
    drop_files.clear();
    if (job->is_file) {
      for (int k = -1; k < batched; ++k) {
        JobPtr& f = k < 0 ? job : batch[k];
        read_file_job(f, job_test);
        if (k >= 0) f.reset();
      }
      continue;
    }
    const Entry& en = job->parent->entries[job->index];
    ListingPtr listing;
    // the folder's descriptor, from its open until its hold counts it
    const bool reserved = reserve_fd();
    try {
      if (reserved) {
        auto l = below.list(FolderRef{job->parent, job->index, job->parent->host_name(en), job->host}, -1,
                              &stopping);
        if (l && l->ok) {
          std::const_pointer_cast<Listing>(l)->order = job->order;  // not shared yet
          listing = std::move(l);
        }
      }
    } catch (const std::bad_alloc&) {
    }
    std::vector<JobPtr> kids = children(listing, filter_mask, filter);
    {
      auto lock = hold(mutex);
      int expected = Running;
      if (!listing) {
        job->state.compare_exchange_strong(expected, Failed);
      } else if (job->state.load() == Running) {
        // The lock is held, so nothing drops it now.
        job->hold.take(budget, listing_bytes(*listing));
        job->listing = listing;
        job->files_with = filter;
        job->state = Done;
        add_jobs(kids);
      }
      if (waiting.load() > 0) done.notify_all();
    }
    if (reserved) --fds_out;
  }
}

// ---------------------------------------------------------------- the program's calls
// (the program's thread only)

// The job of entry `index` of `listing`, taken without the lock (see Engine): Done -> Taken hands
// over its result (answers true), Pending -> Taken leaves it to the program (false); a Running
// one is waited for, spinning and then yielding. Null or false when there is none to take.
bool Engine::take_job(const ListingPtr& listing, uint32_t index, JobPtr* taken) {
  const auto* of_listing = static_cast<const FileJobs*>(listing->file_jobs.get());
  if (of_listing == nullptr || index >= of_listing->by_entry.size()) return false;
  JobPtr j = of_listing->by_entry[index].lock();
  if (!j) return false;
  for (int spins = 0;; ++spins) {
    int s = j->state.load(std::memory_order_acquire);
    if (s == Running) {
      // a worker is reading it (or giving it up): a moment
      if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      } else if (spins < 4096) {
        std::this_thread::yield();
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      continue;
    }
    if (s != Pending && s != Done) return false;  // failed, passed, or taken before
    if (!j->state.compare_exchange_weak(s, Taken, std::memory_order_acq_rel)) continue;
    if (s == Pending) return false;  // no worker came to it: the program reads it itself
    j->hold.release_into(&taken_bytes, &taken_fds);
    *taken = std::move(j);
    return true;
  }
}

// The program's turn at the lock after it took something: what it disposed of goes to the
// workers, the jobs the walk has passed are let go, and the workers wake if the budget allows;
// `files_of`: a listing taken whose files were not queued yet. Not at every take: the lock is
// shared with every worker.
void Engine::after_take(const Order* passed, const ListingPtr& files_of) {
  // what was taken is given back to the budget a few at a time
  if (taken_bytes >= (256u << 10) || taken_fds >= 8 || files_of || takes_since_lock >= 63) {
    budget.bytes -= taken_bytes;
    budget.fds -= taken_fds;
    taken_bytes = 0;
    taken_fds = 0;
  }
  const bool refill = full.load(std::memory_order_relaxed) && budget.fds <= max_fds / 2 &&
                      budget.bytes <= kMaxHeld / 2;
  if (!files_of && !refill && ++takes_since_lock < 64) return;
  takes_since_lock = 0;
  auto lock = hold(mutex);
  if (!active) return;
  hand_over_disposed();
  if (passed) pass(*passed, &trash_jobs);
  if (files_of && eligible) {
    std::vector<JobPtr> kids = children(files_of, mask, eligible, true);
    add_jobs(kids);
  }
  maybe_refill();
}

// The listing of the subfolder `index` of `parent` the program asks for: the one prepared, or
// null (then the program reads it itself). `order` is its place in the walk's pre-order.
ListingPtr Engine::take_listing(const ListingPtr& parent, uint32_t index, const Order& order) {
  if (!active.load(std::memory_order_acquire) || !parent) return nullptr;
  JobPtr j;
  ListingPtr l;
  if (take_job(parent, index, &j)) l = j->listing;
  // read before the search said which files it reads: those are queued now
  after_take(&order, l && files_with && j->files_with != files_with ? l : nullptr);
  return l;
}

// A listing has become the program's: its subfolders (and eligible files) are prepared next.
void Engine::listing_available(const ListingPtr& listing) {
  if (!active.load(std::memory_order_acquire)) return;
  uint16_t filter_mask;
  bool (*filter)(const char*);
  {
    auto lock = hold(mutex);
    filter_mask = mask;
    filter = eligible;
  }
  std::vector<JobPtr> kids = children(listing, filter_mask, filter);
  auto lock = hold(mutex);
  if (active) add_jobs(kids);
}

// The file `index` of `listing` read ahead, or null.
HostFile* Engine::take_file(const ListingPtr& listing, uint32_t index) {
  if (!active.load(std::memory_order_acquire)) return nullptr;
  JobPtr j;
  HostFile* f = nullptr;
  if (take_job(listing, index, &j)) f = j->file.release();
  after_take(nullptr, nullptr);
  return f;
}

namespace {

// Whether a file's size, times and links are what they were when it was read.
bool same_contents(const struct stat& now, const struct stat& was) {
  return now.st_size == was.st_size && now.st_mtim.tv_sec == was.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == was.st_mtim.tv_nsec && now.st_ctim.tv_sec == was.st_ctim.tv_sec &&
         now.st_ctim.tv_nsec == was.st_ctim.tv_nsec && now.st_nlink == was.st_nlink;
}

// Whether a kept file's descriptor still reaches a file with a link (one deleted or replaced
// since has lost its link and moved its change time), and whether its size, times and links are
// still what they were when it was read (`unchanged`). Changes nothing.
bool still_linked(const HostFile& file, struct stat* held, bool* unchanged) {
  if (::fstat(file.fd, held) != 0 || held->st_nlink == 0) return false;
  *unchanged = same_contents(*held, file.st);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- the search's start and end
bool Engine::start(int workers, int fds, bool files) {
  max_fds = std::max(fds, 1);
  auto lock = hold(mutex);
  stopping = false;
  for (int i = 0; i < workers; ++i) {
    try {
      threads.emplace_back(&Engine::worker, this);
    } catch (const std::exception&) {
      break;  // a thread limit: fewer workers, or none (then read-ahead is off)
    }
  }
  active = !threads.empty();
  with_files = active && files;
  return active;
}

bool Engine::stop() {
  const bool ran = !threads.empty();
  {
    auto lock = hold(mutex);
    stopping = true;
    active = false;
    with_files = false;
  }
  work.notify_all();
  done.notify_all();
  for (auto& t : threads) t.join();
  budget.bytes -= taken_bytes;
  budget.fds -= taken_fds;
  taken_bytes = 0;
  taken_fds = 0;
  auto lock = hold(mutex);
  threads.clear();
  disposed.clear();
  disposed_listings.clear();
  trash_listings.clear();
  trash_jobs.clear();
  trash_files.clear();
  jobs.clear();
  pending.clear();
  // Every hold has been given back with its job.
  assert(budget.bytes == 0 && budget.fds == 0);
  full = false;
  idle = 0;
  mask = 0;
  eligible = nullptr;
  files_with = nullptr;
  takes_since_lock = 0;
  test = nullptr;
  test_context = nullptr;
  outcome_size = 0;
  return ran;
}

void Engine::dispose(std::unique_ptr<HostFile> file) {
  if (!file || !active.load(std::memory_order_acquire)) return;
  try {
    disposed.push_back(std::move(file));
  } catch (const std::bad_alloc&) {
  }
  if (disposed.size() >= std::min<size_t>(64, size_t(descriptor_plan().disposed) / 2 + 1)) {
    {
      auto lock = hold(mutex);
      hand_over_disposed();
    }
    disposed.clear();  // what the workers could not take yet is let go here
  }
}

void Engine::dispose(ListingPtr listing) {
  if (!listing || !active.load(std::memory_order_acquire)) return;
  try {
    disposed_listings.push_back(std::move(listing));
  } catch (const std::bad_alloc&) {
  }
  if (disposed_listings.size() >= 64) {
    {
      auto lock = hold(mutex);
      hand_over_disposed();
    }
    disposed_listings.clear();
  }
}

void Engine::wait_idle() {
  auto lock = hold(mutex);
  const auto is_idle = [&] {
    if (!active || stopping) return true;
    if (!full && !pending.empty()) return false;
    for (auto& [order, j] : jobs)
      if (j->state.load() == Running) return false;
    return true;
  };
  // Counted as waiting before the first look: a worker changes a file job's state without the
  // lock and then wakes only counted waiters, so a look before the count could miss its wake-up.
  ++waiting;
  while (!is_idle()) done.wait(lock);
  --waiting;
}

void Engine::set_file_filter(uint16_t files_mask, bool (*files_eligible)(const char*)) {
  auto lock = hold(mutex);
  if (!active || (eligible == files_eligible && mask == files_mask)) return;
  mask = files_mask;
  eligible = files_eligible;
  files_with = files_eligible;
}

void Engine::set_file_test(uint16_t files_mask, bool (*files_eligible)(const char*), ReadAheadTest file_test,
                           const void* context, size_t size) {
  auto lock = hold(mutex);
  // the test goes with the files it was handed for; once set it stays for the search
  if (!active || test != nullptr || eligible != files_eligible || mask != files_mask) return;
  test = file_test;
  test_context = context;
  outcome_size = size;
}

// ---------------------------------------------------------------- the layer
ReadAheadHost::ReadAheadHost(Host& below) : HostLayer(below), engine_(std::make_unique<Engine>(below)) {}

ReadAheadHost::~ReadAheadHost() { end(); }

void ReadAheadHost::begin() {
  end();
  // The workers and what they hold take only what leaves the program's reserve free.
  // A test's own count stands whatever the descriptors are: the program's own calls then find
  // their room by having the workers' holdings given back.
  const int wanted = wanted_threads();
  const DescriptorPlan& plan = plan_search_descriptors(wanted);
  const int n = g_threads_override >= 0 ? wanted : plan.workers;
  if (n == 0) return;
  // from here on the layers below are called from other threads too
  below_.shared(true);
  if (!engine_->start(n, plan.held, files_wanted())) below_.shared(false);
}

void ReadAheadHost::end() {
  placing_ = false;
  const bool ran = engine_->stop();
  for (Parked& p : parked_) p = Parked{};
  // every worker is joined: the layers below are the program's alone again
  if (ran) below_.shared(false);
}

bool ReadAheadHost::active() const { return engine_->active.load(std::memory_order_acquire); }
bool ReadAheadHost::files_active() const { return engine_->with_files.load(std::memory_order_acquire); }

void ReadAheadHost::place(Listing& listing, const ListingPtr& parent, uint32_t index) {
  if (!parent || !(placing_ || active())) return;
  listing.order = place_of(parent->order, true, index);
}

ListingPtr ReadAheadHost::list(const FolderRef& folder, int opened, const std::atomic<bool>* cancel) {
  Engine& e = *engine_;
  if (!placing_ && !active()) return below_.list(folder, opened, cancel);
  Order order;
  if (folder.parent) {
    try {
      order = place_of(folder.parent->order, true, folder.index);
    } catch (const std::bad_alloc&) {
      if (opened >= 0) ::close(opened);
      return nullptr;
    }
  }
  ListingPtr listing;
  if (active() && folder.parent) {
    try {
      listing = e.take_listing(folder.parent, folder.index, order);
      if (listing) {
        // Only while the name still stands for the folder that was read ahead.
        bool owned;
        const int dir = below_.open_folder(*folder.parent, &owned);
        struct stat st;
        const std::string name(folder.name);
        if (dir < 0 || ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != listing->dev ||
            st.st_ino != listing->ino) {
          listing.reset();
        }
        if (owned && dir >= 0) ::close(dir);
      }
    } catch (const std::bad_alloc&) {
    }
  }
  if (listing) {
    if (opened >= 0) ::close(opened);  // taken from the workers instead
    return listing;
  }
  ListingPtr read = below_.list(folder, opened, cancel);
  if (!read) return nullptr;
  if (placing_ || active()) {
    std::const_pointer_cast<Listing>(read)->order = std::move(order);  // not shared yet
    e.listing_available(read);
  }
  return read;
}

// What file read-ahead has for the entry, checked to be what the layer below would open, or null.
// At a reopen it is the descriptor kept from the program's close of the same file: the name is
// looked up again and the descriptor used only while the name stands for its (device, inode);
// if the file's size or times changed, what was read ahead is dropped and the file read again
// through the descriptor. Otherwise it is what the workers prepared (`fresh`, with the outcome of
// the search's test): a file changed since it was read ahead is opened by the layer below.
std::unique_ptr<HostFile> ReadAheadHost::prepared_file(const FileRef& file, bool again, bool* fresh) {
  Engine& e = *engine_;
  *fresh = false;
  if (again) {
    struct stat now;
    if (below_.stat(file, &now)) {
      std::unique_ptr<HostFile> parked;
      for (Parked& p : parked_)
        if (p.file && p.dev == now.st_dev && p.ino == now.st_ino) parked = std::move(p.file);
      if (parked && parked->fd < 0) {
        // read whole, without a descriptor: it serves while the name's file is as it was read
        if (same_contents(now, parked->st)) return parked;
        dispose(std::move(parked));
        return nullptr;
      }
      if (parked) {
        struct stat held;
        bool unchanged;
        if (!still_linked(*parked, &held, &unchanged)) {
          dispose(std::move(parked));
          return nullptr;
        }
        if (!unchanged) {
          std::free(parked->data);
          parked->data = nullptr;
          parked->length = 0;
          parked->whole = false;
          parked->st = held;
        }
        return parked;
      }
    }
  }
  std::unique_ptr<HostFile> ahead(e.take_file(file.listing, file.index));
  // what the workers prepared serves while the entry's name stands for the very file they read,
  // as it was then (one look at the name, no descriptor needed)
  struct stat now;
  if (ahead && !(below_.stat(file, &now) && now.st_dev == ahead->st.st_dev && now.st_ino == ahead->st.st_ino &&
                 same_contents(now, ahead->st))) {
    dispose(std::move(ahead));
  }
  *fresh = ahead != nullptr;
  return ahead;
}

std::unique_ptr<HostFile> ReadAheadHost::open(const FileRef& file, bool again, uint16_t* error) {
  if (!files_active()) return below_.open(file, again, error);
  bool fresh;
  std::unique_ptr<HostFile> opened = prepared_file(file, again, &fresh);
  if (opened) {
    opened->outcome_stands = fresh;
    *error = 0;
    return opened;
  }
  // (an open that finds no descriptor free has what read-ahead holds given back first: see
  // descriptors.h)
  return below_.open(file, again, error);
}

int ReadAheadHost::read(HostFile& file, void* buffer, unsigned count, uint64_t at) {
  // A chunk comes whole from what was read ahead, or whole from the file.
  if (file.data && (file.whole || at + count <= file.length)) {
    const size_t n = at >= file.length ? 0 : std::min<size_t>(count, file.length - at);
    if (n) std::memcpy(buffer, file.data + at, n);
    return int(n);
  }
  return below_.read(file, buffer, count, at);
}

int64_t ReadAheadHost::size(const HostFile& file) {
  if (file.data && file.whole) return int64_t(file.length);
  return below_.size(file);
}

void ReadAheadHost::close(std::unique_ptr<HostFile> file, bool again) {
  if (!files_active()) {
    below_.close(std::move(file), again);
  } else if (again) {
    park(std::move(file));
  } else {
    dispose(std::move(file));
  }
}

void ReadAheadHost::dispose(std::unique_ptr<HostFile> file) { engine_->dispose(std::move(file)); }
void ReadAheadHost::dispose(ListingPtr listing) { engine_->dispose(std::move(listing)); }

void ReadAheadHost::park(std::unique_ptr<HostFile> file) {
  Engine& e = *engine_;
  if (!file || !files_active()) return;
  // a descriptor the layer below opened stays open only within read-ahead's share
  if (file->fd >= 0 && !file->share) {
    if (!e.reserve_fd()) return;  // closed here, as the plain close does
    file->share = &e.fds_out;
  }
  Parked* slot = &parked_[0];
  for (Parked& p : parked_) {
    if (p.file && p.dev == file->st.st_dev && p.ino == file->st.st_ino) {
      slot = &p;
      break;
    }
    if (!p.file || (slot->file && p.last_use < slot->last_use)) slot = &p;
  }
  dispose(std::move(slot->file));
  slot->dev = file->st.st_dev;
  slot->ino = file->st.st_ino;
  slot->last_use = ++park_clock_;
  slot->file = std::move(file);
}

void ReadAheadHost::wait_idle() { engine_->wait_idle(); }

void ReadAheadHost::set_file_filter(uint16_t mask, bool (*eligible)(const char*)) {
  if (!active()) return;
  if (!files_active()) {
    // A text search spends its time in its files, which are not read ahead: listings ahead would
    // save it little, and the workers would only compete with it for the cores.
    end();
    return;
  }
  engine_->set_file_filter(mask, eligible);
}

void ReadAheadHost::set_file_test(uint16_t mask, bool (*eligible)(const char*), ReadAheadTest test,
                                  const void* context, size_t outcome_size) {
  if (!files_active() || test == nullptr || outcome_size == 0) return;
  engine_->set_file_test(mask, eligible, test, context, outcome_size);
}

void set_read_ahead_threads(int threads, int files) {
  g_threads_override = threads;
  g_files_override = files;
}

}  // namespace dosfs::detail

int dosfs::read_ahead_workers(const ReadAheadInputs& in) {
  constexpr int kMaxThreads = 8;
  // A test asks for its count whatever the machine is like.
  if (in.test_override >= 0) return std::min(in.test_override, kMaxThreads);
  // Under a limit on the address space every worker's stack would come out of what the program
  // itself may use (a listing that fits without workers might no longer fit): off.
  if (in.address_space_limited) return 0;
  const char* env = in.setting.c_str();
  if (std::strcmp(env, "0") == 0) return 0;
  if (env[0] >= '1' && env[0] <= '9') return std::min(std::atoi(env), kMaxThreads);
  // The program's own thread keeps a core to itself; with fewer than four the workers would only
  // take time from it (measured on two cores: every search slower with a worker than without), so
  // read-ahead stays off there. Otherwise as many workers as there are idle cores (the cores less
  // the load average rounded up), at most 8 and at most cores - 1, and never fewer than 3: a
  // worker mostly waits for the disk or hands a file over, and measured on a loaded machine three
  // workers still give most of what eight give, where none would give nothing (the first search
  // of the day, its files not yet in memory, is the one read-ahead is for).
  const int cores = std::max(in.cores, 1);
  if (cores < 4) return 0;
  const int idle = in.load >= 0 ? cores - int(in.load + 0.999) : cores;
  return std::min({cores - 1, kMaxThreads, std::max(idle, 3)});
}
