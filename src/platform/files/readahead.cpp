// The read-ahead engine (see readahead.h). One queue of work in the walk's pre-order: a folder's
// listing comes before its files, its files before its subfolders, each subfolder's whole subtree
// before the next one. Workers always take the earliest job, so they stay just ahead of the
// walk; whatever the walk has passed by is thrown away.
#include "platform/files/readahead.h"

#include "platform/files/descriptors.h"

#include <fcntl.h>
#include <sched.h>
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
#include <unordered_map>

namespace dosfs::detail {

thread_local bool t_worker_thread = false;

FileAhead::~FileAhead() {
  if (fd >= 0) ::close(fd);
  std::free(data);
}

namespace readahead {
namespace {

using Order = std::vector<uint32_t>;

constexpr size_t kMaxHeld = 64u << 20;      // bytes of listings and file starts held at once
constexpr size_t kFileStart = 256u << 10;   // the most of one file read ahead
constexpr int kBatch = 3;
// files a worker takes at once beyond the first
constexpr size_t kMaxTrash = 256;  // finished files and listings waiting for a worker to let go

// A job's state moves Pending -> Running (a worker took it) -> Done or Failed; a job the walk has
// passed while it runs is Dropped, and its worker throws the result away. Who changes it, and
// how, is the engine's invariant (see Engine).
enum State { Pending, Running, Done, Failed, Dropped };

// The bytes and descriptors that Done jobs hold, against the budget (kMaxHeld, Engine::max_fds).
struct Budget {
  std::atomic<size_t> bytes{0};
  std::atomic<int> fds{0};
};

// One Done job's share of the budget: its bytes and its one descriptor (a folder's or a file's),
// counted from take() until release() or the hold's end, whichever comes first; release() twice
// gives back once. The job's own thread of the moment uses it (see Engine): a worker before it
// publishes Done and after a failed publication, else whoever holds the engine's lock.
class BudgetHold {
 public:
  BudgetHold() = default;
  BudgetHold(const BudgetHold&) = delete;
  BudgetHold& operator=(const BudgetHold&) = delete;
  ~BudgetHold() { release(); }
  void take(Budget& budget, size_t bytes) {
    release();
    budget_ = &budget;
    bytes_ = bytes;
    budget.bytes += bytes;
    ++budget.fds;
  }
  void release() {
    if (!budget_) return;
    budget_->bytes -= bytes_;
    --budget_->fds;
    budget_ = nullptr;
    bytes_ = 0;
  }

 private:
  Budget* budget_ = nullptr;
  size_t bytes_ = 0;
};

struct Job {
  Order order;
  bool is_file = false;
  ListingPtr parent;   // the folder the entry is in
  uint32_t index = 0;  // the entry
  std::string host;    // a folder's host path
  std::atomic<int> state{Pending};
  ListingPtr listing;                // a folder's result
  std::unique_ptr<FileAhead> file;   // a file's result
  BudgetHold hold;                   // what the result counts against the budget while Done
};
using JobPtr = std::shared_ptr<Job>;

// The engine's concurrency protocol. The program's thread and the workers share the engine's
// tables and each job's state; this is what keeps them apart.
//  - The tables (jobs, pending, folders, files), idle, full, mask, eligible and the trash lists
//    are read and written under `mutex` only.
//  - A job's state: Pending -> Running when a worker takes it out of `pending`, under the lock.
//    Running -> Done for a folder under the lock (its listing's subfolders are queued in the same
//    turn); Running -> Done or Failed for a file by compare-and-swap without the lock (the file's
//    read is the slow part). Running -> Dropped by compare-and-swap under the lock when the walk
//    has passed the job (remove()); a worker whose swap then fails throws its result away.
//    Done -> Pending (evict_later) is a plain store under the lock: no worker touches a Done job.
//    A Done job's result (listing, file, hold) is written by its worker before the state is
//    published and read by others only after they saw Done.
//  - The program takes a job out of the tables under the lock before it looks at its state; from
//    then on no worker can find it. If it is still Running, settle() waits on `done`.
//  - No wake-up is lost: settle() raises `waiting` and then reads the state; a file's worker swaps
//    the state and then reads `waiting` (wake_waiters). Both are sequentially consistent, so at
//    least one side sees the other's write: either the program sees the final state and does not
//    wait, or the worker sees `waiting` > 0 and notifies under the lock, which the program holds
//    from its increment until it sleeps in the wait. Weakening either side to acquire/release
//    loses wake-ups.
//  - The budget (`budget`) is counted only through each job's BudgetHold: taken as the job
//    becomes Done, given back as the program takes the result, the walk passes the job or a
//    later job evicts it; a job's end gives back whatever it still holds. With no job left the
//    budget is zero.
//  - end() stops and joins every worker before it lets go of any job, prepared file or listing,
//    and the file system closes the folders' kept descriptors (close_kept_dir_fds) only after
//    end(): no worker ever uses a descriptor that is closed or reused.
struct Engine {
  Budget budget;  // first: the jobs' holds give back into it as the tables go
  std::mutex mutex;
  std::condition_variable work;  // workers wait here
  std::condition_variable done;  // the program (and tests) wait here for a running job
  std::map<Order, JobPtr> jobs;     // everything neither taken nor passed, in the walk's order
  std::map<Order, JobPtr> pending;  // of those, what no worker has taken yet
  std::unordered_map<std::string, JobPtr> folders;                  // by host path
  std::map<std::pair<const Listing*, uint32_t>, JobPtr> files;      // by entry
  std::vector<std::thread> threads;
  std::atomic<bool> stopping{false};
  std::atomic<bool> active{false};
  std::atomic<bool> with_files{false};  // file contents too, and descriptors kept across reopens
  std::atomic<int> waiting{0};       // program calls waiting for a running job
  int idle = 0;                      // workers waiting for work
  // The budget was reached: the workers wait until the program has taken half of what is held,
  // then refill it together (one wake-up for many files, not one for each).
  bool full = false;
  int max_fds = 256;
  uint16_t mask = 0;
  bool (*eligible)(const char*) = nullptr;
  // What the program has finished with, let go by the workers (closing and freeing off the
  // program's thread).
  std::vector<JobPtr> trash_jobs;
  std::vector<std::unique_ptr<FileAhead>> trash_files;
  std::vector<ListingPtr> trash_listings;
};
std::vector<std::unique_ptr<FileAhead>> g_disposed;  // the program's thread only
std::vector<ListingPtr> g_disposed_listings;         // the program's thread only

// Files the program closed during the search, kept open for its reopen of the same file: by the
// (device, inode) they were opened as, the few used last. The program's thread only.
struct Parked {
  dev_t dev = 0;
  ino_t ino = 0;
  uint64_t last_use = 0;
  std::unique_ptr<FileAhead> file;
};
constexpr int kParked = 8;
Parked g_parked[kParked];
uint64_t g_park_clock = 0;
Engine& engine() {
  static Engine e;
  return e;
}

int g_threads_override = -1;
int g_files_override = -1;

// File contents are read ahead only when asked for (CORVANE_READAHEAD_FILES=1): measured here,
// handing each file over costs the program's thread about what the plain open and read cost it.
bool files_wanted() {
  if (g_files_override >= 0) return g_files_override == 1;
  const char* env = std::getenv("CORVANE_READAHEAD_FILES");
  return env && std::strcmp(env, "1") == 0;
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

// Takes a job out of every table; the lock is held. A Done job's budget is given back, a running
// one is marked Dropped. The job itself goes to `garbage`, let go after the lock.
void remove(Engine& e, const JobPtr& j, std::vector<JobPtr>* garbage) {
  e.jobs.erase(j->order);
  e.pending.erase(j->order);
  if (j->is_file) {
    e.files.erase({j->parent.get(), j->index});
  } else {
    e.folders.erase(j->host);
  }
  int expected = Running;
  if (!j->state.compare_exchange_strong(expected, Dropped) && expected == Done) j->hold.release();
  garbage->push_back(j);
}

// Everything before `order` has been passed by the walk; the lock is held.
void pass(Engine& e, const Order& order, std::vector<JobPtr>* garbage) {
  while (!e.jobs.empty() && e.jobs.begin()->first < order) {
    const JobPtr j = e.jobs.begin()->second;
    remove(e, j, garbage);
  }
}

// After the program took something: wakes the workers once half the budget is free again; the
// lock is held.
void maybe_refill(Engine& e) {
  if (e.full && e.budget.fds <= e.max_fds / 2 && e.budget.bytes <= kMaxHeld / 2) {
    e.full = false;
    if (e.idle > 0) e.work.notify_all();
  }
}

// The jobs for the subfolders the walk will enter and, for a text search, the files it will read.
std::vector<JobPtr> children(const ListingPtr& listing, uint16_t mask, bool (*eligible)(const char*)) {
  std::vector<JobPtr> out;
  if (!listing || !listing->ok) return out;
  const uint8_t refused = uint8_t(~mask & (FA_HIDDEN | FA_SYSTEM | FA_DIRECTORY));
  try {
    for (uint32_t i = 0; i < listing->entries.size(); ++i) {
      const Entry& en = listing->entries[i];
      const bool folder = en.attr == FA_DIRECTORY && en.fields[0] != '.';
      const bool file = eligible && (en.attr & refused) == 0 && (en.attr & FA_ARCHIVE) &&
                        !(en.attr & FA_DIRECTORY) && eligible(en.name().c_str());
      if (!folder && !file) continue;
      auto job = std::make_shared<Job>();
      job->order.reserve(listing->order.size() + 2);
      job->order = listing->order;
      job->order.push_back(folder ? 1 : 0);
      job->order.push_back(i);
      job->is_file = file;
      job->parent = listing;
      job->index = i;
      if (folder) job->host = join_host(listing->host_dir, listing->host_name(en));
      out.push_back(std::move(job));
    }
  } catch (const std::bad_alloc&) {
    // what could not be queued is read the plain way
  }
  return out;
}

// What the program has finished with goes to the workers, and one of them is woken to let it go
// once there is a fair amount; the lock is held.
void hand_over_disposed(Engine& e) {
  // The workers are behind, or the finished files' descriptors would pass their share (half of it
  // here, the other half for the files the program gathers before it hands them over again).
  if (e.trash_files.size() + e.trash_listings.size() >= kMaxTrash ||
      e.trash_files.size() + g_disposed.size() > size_t(descriptor_plan().disposed) / 2)
    return;
  try {
    for (auto& d : g_disposed) e.trash_files.push_back(std::move(d));
  } catch (const std::bad_alloc&) {
  }
  g_disposed.clear();
  try {
    for (auto& d : g_disposed_listings) e.trash_listings.push_back(std::move(d));
  } catch (const std::bad_alloc&) {
  }
  g_disposed_listings.clear();
  if (e.idle > 0 && e.trash_files.size() + e.trash_jobs.size() + e.trash_listings.size() >= 32) {
    e.work.notify_one();
  }
}

// Adds jobs; the lock is held.
void add_jobs(Engine& e, std::vector<JobPtr>& kids) {
  try {
    for (JobPtr& j : kids) {
      if (!e.jobs.emplace(j->order, j).second) continue;
      e.pending.emplace(j->order, j);
      if (j->is_file) {
        e.files[{j->parent.get(), j->index}] = j;
      } else {
        e.folders[j->host] = j;
      }
    }
  } catch (const std::bad_alloc&) {
  }
  if (e.idle > 0 && !e.full && !kids.empty()) e.work.notify_all();
}

std::unique_ptr<FileAhead> read_file_start(const Listing& folder, const Entry& en) {
  uint16_t error;
  const int fd = open_entry(folder, en, &error);
  if (fd < 0) return nullptr;
  auto f = std::unique_ptr<FileAhead>(new (std::nothrow) FileAhead);
  if (!f) {
    ::close(fd);
    return nullptr;
  }
  f->fd = fd;
  if (::fstat(fd, &f->st) != 0) return nullptr;
  const size_t want = f->st.st_size < off_t(kFileStart) ? size_t(f->st.st_size) + 1 : kFileStart;
  f->data = static_cast<char*>(std::malloc(want));
  if (!f->data) return nullptr;
  auto& e = engine();
  size_t got = 0;
  while (got < want && !e.stopping.load(std::memory_order_relaxed)) {
    const ssize_t n = ::pread(fd, f->data + got, want - got, off_t(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return nullptr;
    }
    if (n == 0) {
      f->whole = true;
      break;
    }
    got += size_t(n);
  }
  if (e.stopping.load(std::memory_order_relaxed)) return nullptr;
  f->length = got;
  return f;
}

// With the budget spent, something prepared for later than the earliest job waiting is given up
// (it waits again), so that what the walk needs first is prepared first; the lock is held. Looks
// at the few latest jobs only.
bool evict_later(Engine& e, const Order& earliest, std::vector<JobPtr>* trash_jobs,
                 std::vector<std::unique_ptr<FileAhead>>* trash_files) {
  int looked = 0;
  for (auto it = e.jobs.rbegin(); it != e.jobs.rend() && looked < 16; ++it, ++looked) {
    if (!(earliest < it->first)) return false;
    const JobPtr& j = it->second;
    if (j->state.load() != Done) continue;
    j->hold.release();
    try {
      if (j->file) trash_files->push_back(std::move(j->file));
    } catch (const std::bad_alloc&) {
    }
    j->file.reset();
    j->listing.reset();
    j->state = Pending;
    try {
      e.pending.emplace(j->order, j);
    } catch (const std::bad_alloc&) {
      remove(e, j, trash_jobs);
    }
    return true;
  }
  return false;
}

void wake_waiters(Engine& e) {
  if (e.waiting.load() > 0) {
    auto lock = hold(e.mutex);
    e.done.notify_all();
  }
}

// Reads a file job's start; no lock is held.
void read_file_job(Engine& e, const JobPtr& job) {
  const Entry& en = job->parent->entries[job->index];
  std::unique_ptr<FileAhead> file = read_file_start(*job->parent, en);
  if (!file) {
    int expected = Running;
    job->state.compare_exchange_strong(expected, Failed);
  } else {
    // Counted first, so that whoever removes the Done job gives back what was counted.
    job->hold.take(e.budget, file->length + sizeof(FileAhead));
    job->file = std::move(file);
    int expected = Running;
    if (!job->state.compare_exchange_strong(expected, Done)) {
      job->hold.release();  // passed meanwhile
      job->file.reset();
    }
  }
  wake_waiters(e);
}

void worker() {
  t_worker_thread = true;
  auto& e = engine();
  for (;;) {
    JobPtr job;
    JobPtr batch[kBatch];
    int batched = 0;
    uint16_t mask;
    bool (*eligible)(const char*);
    std::vector<JobPtr> trash_jobs;
    std::vector<std::unique_ptr<FileAhead>> trash_files;
    std::vector<ListingPtr> trash_listings;
    {
      auto lock = hold(e.mutex);
      for (;;) {
        if (e.stopping) return;
        if (!e.trash_jobs.empty() || !e.trash_files.empty() || !e.trash_listings.empty()) {
          trash_jobs.swap(e.trash_jobs);
          trash_files.swap(e.trash_files);
          trash_listings.swap(e.trash_listings);
          lock.unlock();
          trash_jobs.clear();
          trash_files.clear();
          trash_listings.clear();
          lock.lock();
          continue;
        }
        if (e.budget.bytes >= kMaxHeld || e.budget.fds >= e.max_fds) e.full = true;
        if (!e.pending.empty() && (!e.full || evict_later(e, e.pending.begin()->first, &trash_jobs, &trash_files))) break;
        ++e.idle;
        e.work.wait(lock);
        --e.idle;
      }
      job = e.pending.begin()->second;
      e.pending.erase(e.pending.begin());
      job->state = Running;
      mask = e.mask;
      eligible = e.eligible;
      // Files come a few at a time while many wait: fewer turns at the lock.
      batched = 0;
      while (job->is_file && batched < kBatch && e.pending.size() > 16 && !e.full &&
             e.pending.begin()->second->is_file) {
        batch[batched] = e.pending.begin()->second;
        e.pending.erase(e.pending.begin());
        batch[batched]->state = Running;
        ++batched;
      }
    }
    trash_jobs.clear();
    trash_files.clear();
    if (job->is_file) {
      for (int k = -1; k < batched; ++k) {
        JobPtr& f = k < 0 ? job : batch[k];
        read_file_job(e, f);
        if (k >= 0) f.reset();
      }
      continue;
    }
    const Entry& en = job->parent->entries[job->index];
    ListingPtr listing;
    try {
      auto l = read_listing_from(job->parent, job->parent->host_name(en), job->host, &e.stopping);
      if (l && l->ok) {
        l->order = job->order;
        listing = std::move(l);
      }
    } catch (const std::bad_alloc&) {
    }
    std::vector<JobPtr> kids = children(listing, mask, eligible);
    {
      auto lock = hold(e.mutex);
      int expected = Running;
      if (!listing) {
        job->state.compare_exchange_strong(expected, Failed);
      } else if (job->state.load() == Running) {
        // The lock is held, so nothing drops it now.
        job->hold.take(e.budget, listing_bytes(*listing));
        job->listing = listing;
        job->state = Done;
        add_jobs(e, kids);
      }
      if (e.waiting.load() > 0) e.done.notify_all();
    }
  }
}

// Waits while the job runs; the lock is held and the job has been taken out of the tables.
// Answers its final state.
int settle(Engine& e, std::unique_lock<std::mutex>& lock, const JobPtr& j) {
  ++e.waiting;
  e.done.wait(lock, [&] { return j->state.load() != Running; });
  --e.waiting;
  return j->state.load();
}

}  // namespace

void begin() {
  end();
  auto& e = engine();
  // The workers and what they hold take only what leaves the program's reserve free.
  // A test's own count stands whatever the descriptors are: the program's own calls then find
  // their room by having the workers' holdings given back.
  const int wanted = wanted_threads();
  const DescriptorPlan& plan = plan_search_descriptors(wanted);
  const int n = g_threads_override >= 0 ? wanted : plan.workers;
  if (n == 0) return;
  e.max_fds = std::max(plan.held, 1);
  auto lock = hold(e.mutex);
  e.stopping = false;
  for (int i = 0; i < n; ++i) {
    try {
      e.threads.emplace_back(worker);
    } catch (const std::exception&) {
      break;  // a thread limit: fewer workers, or none (then read-ahead is off)
    }
  }
  e.active = !e.threads.empty();
  e.with_files = e.active && files_wanted();
}

void end() {
  auto& e = engine();
  {
    auto lock = hold(e.mutex);
    e.stopping = true;
    e.active = false;
    e.with_files = false;
  }
  e.work.notify_all();
  e.done.notify_all();
  for (auto& t : e.threads) t.join();
  for (Parked& p : g_parked) p = Parked{};
  auto lock = hold(e.mutex);
  e.threads.clear();
  g_disposed.clear();
  g_disposed_listings.clear();
  e.trash_listings.clear();
  e.trash_jobs.clear();
  e.trash_files.clear();
  e.jobs.clear();
  e.pending.clear();
  e.folders.clear();
  e.files.clear();
  // Every hold has been given back with its job.
  assert(e.budget.bytes == 0 && e.budget.fds == 0);
  e.full = false;
  e.idle = 0;
  e.mask = 0;
  e.eligible = nullptr;
}

bool active() { return engine().active.load(std::memory_order_acquire); }
bool files_active() { return engine().with_files.load(std::memory_order_acquire); }


ListingPtr take_listing(const std::string& host_dir, const Order& order) {
  auto& e = engine();
  std::vector<JobPtr>& garbage = e.trash_jobs;
  ListingPtr l;
  {
    auto lock = hold(e.mutex);
    if (!e.active) return nullptr;
    hand_over_disposed(e);
    pass(e, order, &garbage);
    const auto found = e.folders.find(host_dir);
    if (found != e.folders.end()) {
      const JobPtr j = found->second;
      const bool was_pending = e.pending.count(j->order) != 0;
      // Out of the tables first: from here on the job is the program's (a pending one it reads
      // itself, the plain way).
      e.jobs.erase(j->order);
      e.pending.erase(j->order);
      e.folders.erase(found);
      if (!was_pending && settle(e, lock, j) == Done) {
        j->hold.release();
        l = j->listing;
      }
      garbage.push_back(j);
    }
    maybe_refill(e);
  }
  return l;
}

void listing_available(const ListingPtr& listing) {
  auto& e = engine();
  if (!active()) return;
  uint16_t mask;
  bool (*eligible)(const char*);
  {
    auto lock = hold(e.mutex);
    mask = e.mask;
    eligible = e.eligible;
  }
  std::vector<JobPtr> kids = children(listing, mask, eligible);
  auto lock = hold(e.mutex);
  if (e.active) add_jobs(e, kids);
}

FileAhead* take_file(const ListingPtr& listing, uint32_t index) {
  auto& e = engine();
  std::vector<JobPtr>& garbage = e.trash_jobs;
  FileAhead* f = nullptr;
  {
    auto lock = hold(e.mutex);
    if (!e.active) return nullptr;
    hand_over_disposed(e);
    const auto found = e.files.find({listing.get(), index});
    if (found == e.files.end()) return nullptr;
    const JobPtr j = found->second;
    pass(e, j->order, &garbage);
    const bool was_pending = e.pending.count(j->order) != 0;
    e.jobs.erase(j->order);
    e.pending.erase(j->order);
    e.files.erase({listing.get(), index});
    if (!was_pending && settle(e, lock, j) == Done) {
      j->hold.release();
      f = j->file.release();
    }
    garbage.push_back(j);
    maybe_refill(e);
  }
  return f;
}

void dispose(std::unique_ptr<FileAhead> file) {
  if (!file || !active()) return;
  try {
    g_disposed.push_back(std::move(file));
  } catch (const std::bad_alloc&) {
  }
  if (g_disposed.size() >= std::min<size_t>(64, size_t(descriptor_plan().disposed) / 2 + 1)) {
    auto& e = engine();
    {
      auto lock = hold(e.mutex);
      hand_over_disposed(e);
    }
    g_disposed.clear();  // what the workers could not take yet is let go here
  }
}

void dispose(ListingPtr listing) {
  if (!listing || !active()) return;
  try {
    g_disposed_listings.push_back(std::move(listing));
  } catch (const std::bad_alloc&) {
  }
  if (g_disposed_listings.size() >= 64) {
    auto& e = engine();
    {
      auto lock = hold(e.mutex);
      hand_over_disposed(e);
    }
    g_disposed_listings.clear();
  }
}

void park(std::unique_ptr<FileAhead> file) {
  if (!file || !files_active()) return;
  Parked* slot = &g_parked[0];
  for (Parked& p : g_parked) {
    if (p.file && p.dev == file->st.st_dev && p.ino == file->st.st_ino) {
      slot = &p;
      break;
    }
    if (!p.file || (slot->file && p.last_use < slot->last_use)) slot = &p;
  }
  dispose(std::move(slot->file));
  slot->dev = file->st.st_dev;
  slot->ino = file->st.st_ino;
  slot->last_use = ++g_park_clock;
  slot->file = std::move(file);
}

std::unique_ptr<FileAhead> unpark(dev_t dev, ino_t ino) {
  for (Parked& p : g_parked)
    if (p.file && p.dev == dev && p.ino == ino) return std::move(p.file);
  return nullptr;
}

void set_threads(int threads, int files) {
  g_threads_override = threads;
  g_files_override = files;
}

void wait_idle() {
  auto& e = engine();
  auto lock = hold(e.mutex);
  const auto idle = [&] {
    if (!e.active || e.stopping) return true;
    if (!e.full && !e.pending.empty()) return false;
    for (auto& [order, j] : e.jobs)
      if (j->state.load() == Running) return false;
    return true;
  };
  // Counted as waiting before the first look: a worker changes a file job's state without the
  // lock and then wakes only counted waiters, so a look before the count could miss its wake-up.
  ++e.waiting;
  while (!idle()) e.done.wait(lock);
  --e.waiting;
}

void set_file_filter(uint16_t mask, bool (*eligible)(const char*)) {
  auto& e = engine();
  if (!e.active.load()) return;
  if (!e.with_files.load(std::memory_order_relaxed)) {
    // A text search spends its time in its files, which are not read ahead: listings ahead would
    // save it little, and the workers would only compete with it for the cores.
    end();
    return;
  }
  auto lock = hold(e.mutex);
  if (!e.active || (e.eligible == eligible && e.mask == mask)) return;
  e.mask = mask;
  e.eligible = eligible;
}

}  // namespace readahead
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
  // take time from it, so read-ahead stays off there. Workers only where cores are idle: on a
  // machine busy with other work they would take time from the program's thread instead of
  // waiting time. Fewer than two workers are not worth their hand-over: off.
  const int cores = std::max(in.cores, 1);
  if (cores < 4) return 0;
  const int idle = in.load >= 0 ? cores - int(in.load + 0.999) : cores;
  const int n = std::min({cores - 1, idle / 2, kMaxThreads});
  return n >= 2 ? n : 0;
}
