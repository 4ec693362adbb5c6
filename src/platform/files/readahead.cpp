// The read-ahead engine (see readahead.h). One queue of work in the walk's pre-order: a folder's
// listing comes before its files, its files before its subfolders, each subfolder's whole subtree
// before the next one. Workers always take the earliest job, so they stay just ahead of the
// walk; whatever the walk has passed by is thrown away.
#include "platform/files/readahead.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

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
constexpr int kMaxThreads = 8;

struct Job {
  Order order;
  bool is_file = false;
  ListingPtr parent;   // the folder the entry is in
  uint32_t index = 0;  // the entry
  std::string host;    // a folder's host path
  enum State { Pending, Running, Done } state = Pending;
  bool dropped = false;  // passed by the walk while running: thrown away when done
  ListingPtr listing;    // a folder's result
  std::unique_ptr<FileAhead> file;  // a file's result
  size_t bytes = 0;
};

struct Engine {
  std::mutex mutex;
  std::condition_variable work;  // workers wait here
  std::condition_variable done;  // the program waits here for a running job
  std::map<Order, std::unique_ptr<Job>> jobs;
  std::map<Order, Job*> pending;                            // not yet taken by a worker
  std::map<std::string, Job*> folders;                     // by host path
  std::map<std::pair<const Listing*, uint32_t>, Job*> files;  // by entry
  std::vector<std::thread> threads;
  std::atomic<bool> stopping{false};
  std::atomic<bool> active{false};
  int waiting = 0;  // program calls waiting for a running job
  size_t held = 0;
  int held_fds = 0;
  int max_fds = 256;
  uint16_t mask = 0;
  bool (*eligible)(const char*) = nullptr;
};
Engine& engine() {
  static Engine e;
  return e;
}

int g_threads_override = -1;

int wanted_threads() {
  if (g_threads_override >= 0) return std::min(g_threads_override, kMaxThreads);
  // Off unless asked for: as it stands, handing each prepared file from a worker to the program's
  // thread costs more than the plain read it saves (see README, "Benchmarks").
  const char* env = std::getenv("CORVANE_READAHEAD");
  if (!env || std::strcmp(env, "0") == 0) return 0;
  if (env[0] >= '1' && env[0] <= '9') return std::min(std::atoi(env), kMaxThreads);
  cpu_set_t set;
  int cores = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
  if (cores < 1) cores = 1;
  return cores < kMaxThreads ? cores : kMaxThreads;
}

bool less(const Order& a, const Order& b) { return a < b; }

// Lets go of a job's result and its entry in the tables; the lock is held.
void forget(Engine& e, std::map<Order, std::unique_ptr<Job>>::iterator it) {
  Job& j = *it->second;
  if (j.state == Job::Done) {
    e.held -= j.bytes;
    --e.held_fds;  // a listing's folder or a file
  }
  e.pending.erase(j.order);
  if (j.is_file) {
    e.files.erase({j.parent.get(), j.index});
  } else {
    e.folders.erase(j.host);
  }
  e.jobs.erase(it);
}

// Everything before `order` has been passed by the walk; the lock is held.
void pass(Engine& e, const Order& order) {
  for (auto it = e.jobs.begin(); it != e.jobs.end() && less(it->first, order);) {
    auto next = std::next(it);
    if (it->second->state == Job::Running) {
      it->second->dropped = true;
    } else {
      forget(e, it);
    }
    it = next;
  }
}

void add_job(Engine& e, std::unique_ptr<Job> job) {
  Job* j = job.get();
  auto [it, inserted] = e.jobs.emplace(j->order, std::move(job));
  if (!inserted) return;
  e.pending.emplace(j->order, j);
  if (j->is_file) {
    e.files[{j->parent.get(), j->index}] = j;
  } else {
    e.folders[j->host] = j;
  }
}

// The subfolders the walk will enter and, for a text search, the files it will read; the lock is
// held.
void enqueue_children(Engine& e, const ListingPtr& listing) {
  if (!listing || !listing->ok || e.threads.empty()) return;
  const uint8_t refused = uint8_t(~e.mask & (FA_HIDDEN | FA_SYSTEM | FA_DIRECTORY));
  try {
    for (uint32_t i = 0; i < listing->entries.size(); ++i) {
      const Entry& en = listing->entries[i];
      const bool folder = en.attr == FA_DIRECTORY && en.name[0] != '.';
      const bool file = e.eligible && (en.attr & refused) == 0 && (en.attr & FA_ARCHIVE) &&
                        !(en.attr & FA_DIRECTORY) && e.eligible(en.name);
      if (!folder && !file) continue;
      auto job = std::make_unique<Job>();
      job->order = listing->order;
      job->order.push_back(folder ? 1 : 0);
      job->order.push_back(i);
      job->is_file = file;
      job->parent = listing;
      job->index = i;
      if (folder) job->host = join_host(listing->host_dir, listing->host_name(en));
      add_job(e, std::move(job));
    }
  } catch (const std::bad_alloc&) {
    // what could not be queued is read the plain way
  }
  e.work.notify_all();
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

void worker() {
  t_worker_thread = true;
  auto& e = engine();
  std::unique_lock<std::mutex> lock(e.mutex);
  for (;;) {
    Job* job = nullptr;
    e.work.wait(lock, [&] {
      if (e.stopping) return true;
      if (e.held >= kMaxHeld || e.held_fds >= e.max_fds || e.pending.empty()) return false;
      job = e.pending.begin()->second;
      return true;
    });
    if (e.stopping) return;
    job->state = Job::Running;
    e.pending.erase(e.pending.begin());
    const ListingPtr parent = job->parent;
    const uint32_t index = job->index;
    const bool is_file = job->is_file;
    const std::string host = job->host;
    Order order = job->order;
    lock.unlock();
    ListingPtr listing;
    std::unique_ptr<FileAhead> file;
    const Entry& en = parent->entries[index];
    if (is_file) {
      file = read_file_start(*parent, en);
    } else {
      try {
        auto l = read_listing_from(parent, parent->host_name(en), host, &e.stopping);
        if (l && l->ok) {
          l->order = order;
          listing = std::move(l);
        }
      } catch (const std::bad_alloc&) {
      }
    }
    lock.lock();
    const auto it = e.jobs.find(order);
    if (it == e.jobs.end()) continue;  // (the search ended meanwhile)
    Job& j = *it->second;
    if (j.dropped || e.stopping || (is_file ? !file : !listing)) {
      // Passed by the walk, or failed: the program's own call runs the plain way.
      forget(e, it);
    } else {
      j.state = Job::Done;
      if (is_file) {
        j.bytes = file->length + sizeof(FileAhead);
        j.file = std::move(file);
      } else {
        j.bytes = listing_bytes(*listing);
        j.listing = listing;
        enqueue_children(e, listing);
      }
      e.held += j.bytes;
      ++e.held_fds;
    }
    if (e.waiting) e.done.notify_all();
  }
}

// Waits while the job is running; the lock is held. Answers the job, or null when it is gone.
Job* settled(Engine& e, std::unique_lock<std::mutex>& lock, Job* j, const Order& order) {
  while (j && j->state == Job::Running) {
    ++e.waiting;
    e.done.wait(lock);
    --e.waiting;
    const auto it = e.jobs.find(order);
    j = it == e.jobs.end() ? nullptr : it->second.get();
  }
  return j;
}

}  // namespace

void begin() {
  end();
  auto& e = engine();
  const int n = wanted_threads();
  if (n == 0) return;
  struct rlimit rl;
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
    e.max_fds = int(std::min<rlim_t>(256, rl.rlim_cur / 4));
  }
  std::lock_guard<std::mutex> lock(e.mutex);
  e.stopping = false;
  for (int i = 0; i < n; ++i) {
    try {
      e.threads.emplace_back(worker);
    } catch (const std::exception&) {
      break;  // a thread limit: fewer workers, or none (then read-ahead is off)
    }
  }
  e.active = !e.threads.empty();
}

void end() {
  auto& e = engine();
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    e.stopping = true;
    e.active = false;
  }
  e.work.notify_all();
  e.done.notify_all();
  for (auto& t : e.threads) t.join();
  std::lock_guard<std::mutex> lock(e.mutex);
  e.threads.clear();
  e.jobs.clear();
  e.pending.clear();
  e.folders.clear();
  e.files.clear();
  e.held = 0;
  e.held_fds = 0;
  e.mask = 0;
  e.eligible = nullptr;
}

bool active() { return engine().active.load(std::memory_order_acquire); }

ListingPtr take_listing(const std::string& host_dir, const Order& order) {
  auto& e = engine();
  std::unique_lock<std::mutex> lock(e.mutex);
  if (!e.active) return nullptr;
  pass(e, order);
  const auto found = e.folders.find(host_dir);
  if (found == e.folders.end()) return nullptr;
  Job* j = settled(e, lock, found->second, found->second->order);
  if (!j) return nullptr;
  ListingPtr l = j->state == Job::Done ? j->listing : nullptr;
  forget(e, e.jobs.find(j->order));  // a pending one is read by the program itself
  e.work.notify_one();
  return l;
}

void listing_available(const ListingPtr& listing) {
  auto& e = engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  if (e.active) enqueue_children(e, listing);
}

FileAhead* take_file(const ListingPtr& listing, uint32_t index) {
  auto& e = engine();
  std::unique_lock<std::mutex> lock(e.mutex);
  if (!e.active) return nullptr;
  const auto found = e.files.find({listing.get(), index});
  if (found == e.files.end()) return nullptr;
  Order order = found->second->order;
  pass(e, order);
  Job* j = settled(e, lock, found->second, order);
  if (!j) return nullptr;
  FileAhead* f = j->state == Job::Done ? j->file.release() : nullptr;
  forget(e, e.jobs.find(order));
  e.work.notify_one();
  return f;
}

void set_threads(int threads) { g_threads_override = threads; }

void wait_idle() {
  auto& e = engine();
  std::unique_lock<std::mutex> lock(e.mutex);
  const auto idle = [&] {
    if (!e.active || e.stopping) return true;
    if (e.held >= kMaxHeld || e.held_fds >= e.max_fds) return true;
    for (auto& [order, j] : e.jobs)
      if (j->state != Job::Done) return false;
    return true;
  };
  while (!idle()) {
    ++e.waiting;
    e.done.wait(lock);
    --e.waiting;
  }
}

void set_file_filter(uint16_t mask, bool (*eligible)(const char*)) {
  auto& e = engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  if (!e.active || (e.eligible == eligible && e.mask == mask)) return;
  e.mask = mask;
  e.eligible = eligible;
  e.work.notify_all();
}

}  // namespace readahead
}  // namespace dosfs::detail
