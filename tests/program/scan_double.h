// A double of the file system's side of the parallel scan (outcome.h): it runs the per-file test
// that a text search hands over on worker threads of its own (or on the caller's thread), over the
// start of each file as the read-ahead would have read it, and answers the outcome for the file
// just opened. Which file a handle stands for it learns from the open hook, so the file system's
// own read-ahead must be off while it is in use.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/dosfs.h"
#include "search/outcome.h"

namespace scantest {

struct ScanDouble {
  enum class Mode {
    OnOpen,      // the test runs when the file is opened (against the bar of that moment)
    AtHandOver,  // every file's test runs when the test is handed over (against the oldest bar)
    Workers,     // worker threads run the tests in a shuffled order while the program scans
  };
  Mode mode = Mode::OnOpen;
  int threads = 3;
  // how much of a file's start is prepared (bytes); the rest the program reads itself
  size_t prepared = size_t{256} << 10;
  std::vector<std::string> roots;  // the drives' host folders
  uint32_t seed = 1;
  // called after the double has noted the host path of a folder or file about to be opened
  std::function<void(const std::string& host)> on_open;

  // what the program handed over and used, and the time spent running the tests at hand-over
  int handed = 0, answered = 0;
  double hand_over_seconds = 0;

  ScanDouble() {
    source_.read_ahead_tests = [](uint16_t, bool (*eligible)(const char*), ScanTest test, const void* context,
                                  size_t size) { self()->hand_over(eligible, test, context, size); };
    source_.prepared_outcome = [](HFILE) -> const void* { return self()->outcome_of_last_open(); };
    source_.drive_search_over = [] { self()->over(); };
  }
  ~ScanDouble() { uninstall(); }

  void install() {
    self() = this;
    set_scan_outcome_source(&source_);
    dosfs::set_read_ahead(0, 0);
    dosfs::set_open_hook([this](const std::string& host) {
      last_open_ = host;
      if (on_open) on_open(host);
    });
  }
  void uninstall() {
    if (self() != this) return;
    over();
    set_scan_outcome_source(nullptr);
    dosfs::set_open_hook(nullptr);
    dosfs::set_read_ahead(-1, -1);
    self() = nullptr;
  }

 private:
  struct Job {
    std::string host;
    std::vector<uint8_t> outcome;
    bool done = false;
  };
  ScanOutcomeSource source_;
  std::string last_open_;
  ScanTest test_ = nullptr;
  const void* context_ = nullptr;
  size_t size_ = 0;
  std::unordered_map<std::string, std::shared_ptr<Job>> jobs_;
  std::vector<std::shared_ptr<Job>> order_;
  std::mutex lock_;
  std::condition_variable done_;
  std::atomic<size_t> next_{0};
  std::vector<std::thread> workers_;
  std::vector<uint8_t> answer_;

  static ScanDouble*& self() {
    static ScanDouble* current = nullptr;
    return current;
  }

  // The start of the file as the read-ahead reads it, and the test over it.
  void run(Job& job) const {
    std::ifstream in(job.host, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool whole = bytes.size() <= prepared;
    if (!whole) bytes.resize(prepared);
    // exactly the bytes read, nothing readable behind them
    std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    job.outcome.assign(size_, 0xA5);  // whatever the platform's memory held
    test_(context_, data.get(), bytes.size(), whole, job.outcome.data());
  }

  void hand_over(bool (*eligible)(const char*), ScanTest test, const void* context, size_t size) {
    ++handed;
    if (test_ != nullptr) return;  // handed again in the same search: nothing changes
    test_ = test;
    context_ = context;
    size_ = size;
    if (mode == Mode::OnOpen) return;
    // every regular file of every drive whose name the search reads (the names are 8.3 already)
    for (const auto& root : roots) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        auto job = std::make_shared<Job>();
        job->host = e.path().string();
        jobs_[job->host] = job;
        order_.push_back(job);
      }
    }
    std::mt19937 rng(seed);
    std::shuffle(order_.begin(), order_.end(), rng);
    const auto work = [this, eligible] {
      for (size_t i = next_++; i < order_.size(); i = next_++) {
        Job& job = *order_[i];
        const std::string name = std::filesystem::path(job.host).filename().string();
        if (eligible(name.c_str())) run(job);
        std::lock_guard<std::mutex> hold(lock_);
        job.done = true;
        done_.notify_all();
      }
    };
    if (mode == Mode::AtHandOver) {
      const auto start = std::chrono::steady_clock::now();
      work();
      hand_over_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      return;
    }
    for (int i = 0; i < threads; ++i) workers_.emplace_back(work);
  }

  const void* outcome_of_last_open() {
    if (test_ == nullptr) return nullptr;
    ++answered;
    if (mode == Mode::OnOpen) {
      Job job;
      job.host = last_open_;
      run(job);
      answer_ = job.outcome;
      return answer_.data();
    }
    const auto it = jobs_.find(last_open_);
    if (it == jobs_.end()) {
      --answered;
      return nullptr;
    }
    // waits for the worker, so that every file is replayed (the platform would answer null)
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [&] { return it->second->done; });
    if (it->second->outcome.empty()) {
      --answered;
      return nullptr;
    }
    return it->second->outcome.data();
  }

  // The per-drive search is over: the workers are joined, what they prepared let go.
  void over() {
    for (auto& t : workers_) t.join();
    workers_.clear();
    jobs_.clear();
    order_.clear();
    next_ = 0;
    test_ = nullptr;
    context_ = nullptr;
  }
};

}  // namespace scantest
