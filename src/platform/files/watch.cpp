// Change notification for kept listings: inotify on each kept folder, the mount table's change
// notice, and the rules that turn what they report into the folders to read again.
#include "platform/files/watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>

namespace dosfs::detail {

namespace {

// What a watch asks for: every change of an entry of the folder, and of the folder itself.
// IN_IGNORED, IN_UNMOUNT and IN_Q_OVERFLOW come unasked.
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY |
                             IN_DELETE_SELF | IN_MOVE_SELF;

constexpr uint32_t kMountsMark = 0xFFFFFFFFu;  // the mount table's notice among the ready

int64_t watch_id(int shard, int wd) { return int64_t(shard) << 32 | uint32_t(wd); }
int shard_part(int64_t id) { return int(id >> 32); }
int wd_part(int64_t id) { return int(uint32_t(id)); }

long long read_number(const char* path) {
  char buffer[64];
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return -1;
  buffer[n] = 0;
  char* end = nullptr;
  const long long value = std::strtoll(buffer, &end, 10);
  return end == buffer || value < 0 ? -1 : value;
}

bool all_digits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

}  // namespace

bool notification_complete(int64_t fs_type) {
  switch (static_cast<uint32_t>(fs_type)) {
    case 0xEF53u:      // ext2, ext3, ext4
    case 0x58465342u:  // xfs
    case 0x9123683Eu:  // btrfs
    case 0xF2F52010u:  // f2fs
    case 0x01021994u:  // tmpfs
    case 0x858458F6u:  // ramfs
    case 0x4D44u:      // msdos, vfat
    case 0x2011BAB0u:  // exfat
    case 0x7366746Eu:  // ntfs3
    case 0x3153464Au:  // jfs
    case 0x52654973u:  // reiserfs
    case 0x2FC12FC1u:  // zfs
    case 0x4244u:      // hfs
    case 0x482Bu:      // hfs+
      return true;
    default:
      return false;  // network, FUSE, overlay, pseudo and the rest: read every time
  }
}

size_t watch_budget(long long user_limit, long long in_use) {
  if (user_limit <= 0) return 0;
  long long budget = user_limit / 2;
  if (in_use > 0) budget -= in_use;
  return budget > 0 ? size_t(budget) : 0;
}

size_t count_inotify_watches(std::string_view fdinfo) {
  size_t n = 0;
  for (size_t at = 0; (at = fdinfo.find("inotify wd:", at)) != std::string_view::npos; ++at)
    if (at == 0 || fdinfo[at - 1] == '\n') ++n;
  return n;
}

long long inotify_watch_limit() { return read_number("/proc/sys/fs/inotify/max_user_watches"); }

long long inotify_watches_in_use() {
  DIR* proc = ::opendir("/proc");
  if (!proc) return -1;
  const uid_t me = ::geteuid();
  long long total = 0;
  std::string buffer;
  while (const dirent* p = ::readdir(proc)) {
    if (!all_digits(p->d_name)) continue;
    const std::string pid = std::string("/proc/") + p->d_name;
    struct stat st;
    if (::stat(pid.c_str(), &st) != 0 || st.st_uid != me) continue;
    DIR* fds = ::opendir((pid + "/fd").c_str());
    if (!fds) continue;
    while (const dirent* f = ::readdir(fds)) {
      if (!all_digits(f->d_name)) continue;
      char target[64];
      const std::string link = pid + "/fd/" + f->d_name;
      const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = 0;
      if (std::strcmp(target, "anon_inode:inotify") != 0) continue;
      const int info = ::open((pid + "/fdinfo/" + f->d_name).c_str(), O_RDONLY | O_CLOEXEC);
      if (info < 0) continue;
      buffer.clear();
      char chunk[8192];
      for (ssize_t got; (got = ::read(info, chunk, sizeof chunk)) > 0;) buffer.append(chunk, size_t(got));
      ::close(info);
      total += static_cast<long long>(count_inotify_watches(buffer));
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  return total;
}

// ---------------------------------------------------------------- the watch

ChangeWatch::ChangeWatch() : ChangeWatch(watch_budget(inotify_watch_limit(), inotify_watches_in_use())) {}

// Both notices are looked at in one call (a drain comes before every find first a kept listing
// answers, so its cost when nothing waits is what counts): the notification's descriptor, readable
// when events wait, and the mount table's, which reports a change of the mount table once.
ChangeWatch::ChangeWatch(size_t budget) : budget_(budget) {
  epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
  // Without the mount table's notice a mount could change what a kept folder's entry is unseen:
  // then nothing is kept.
  mounts_fd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  epoll_event e{};
  e.events = EPOLLPRI;
  e.data.u32 = kMountsMark;
  if (epoll_fd_ >= 0 && mounts_fd_ >= 0 && ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, mounts_fd_, &e) == 0)
    open_instances();
}

ChangeWatch::~ChangeWatch() {
  for (int i = 0; i < shards_; ++i) ::close(inotify_fd_[i]);
  for (int retired : retired_) ::close(retired);
  if (mounts_fd_ >= 0) ::close(mounts_fd_);
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
}

void ChangeWatch::open_instances() {
  shards_ = 0;
  for (int i = 0; i < kShards; ++i) {
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);  // EMFILE, ENFILE: not usable
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u32 = uint32_t(i);
    if (fd >= 0 && ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &e) != 0) {
      ::close(fd);
      fd = -1;
    }
    if (fd < 0) {
      for (int k = 0; k < i; ++k) {
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, inotify_fd_[k], nullptr);
        ::close(inotify_fd_[k]);
        inotify_fd_[k] = -1;
      }
      return;
    }
    inotify_fd_[i] = fd;
  }
  shards_ = kShards;
}

bool ChangeWatch::watch(const FolderKey& key, const FolderKey* parent, int fd, Refused* why,
                        std::atomic<uint64_t>* clock, uint64_t* stamp) {
  Refused dummy;
  Refused& reason = why ? *why : dummy;
  reason = Refused::None;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != key.dev || st.st_ino != key.ino)
    return reason = Refused::Kernel, false;
  // Through the descriptor: the folder that was opened, whatever its path names by now.
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  std::unique_lock<std::mutex> hold(lock_);
  // What must hold before a watch is added, and again when it is recorded.
  const auto check = [&]() -> bool {
    if (shards_ == 0) return reason = Refused::NotUsable, false;
    if (parent && !folders_.count(*parent)) return reason = Refused::NoParent, false;
    return true;
  };
  // Watched now: the stamp is taken (the lock is held), and a folder just recorded gets it.
  const auto watched = [&](Folder* recorded) {
    if (!clock) return true;
    *stamp = clock->fetch_add(1) + 1;
    if (recorded && recorded->since == 0) recorded->since = *stamp;
    return true;
  };
  if (folders_.count(key)) return watched(nullptr);
  if (!check()) return false;
  // One file system a device: asked once (statfs sums the file system's counters, not cheap).
  auto known = complete_by_dev_.find(st.st_dev);
  if (known == complete_by_dev_.end()) {
    struct statfs sf;
    if (::fstatfs(fd, &sf) != 0) return reason = Refused::Kernel, false;
    try {
      known = complete_by_dev_.emplace(st.st_dev, notification_complete(int64_t(sf.f_type))).first;
    } catch (const std::bad_alloc&) {
      return reason = Refused::Kernel, false;
    }
  }
  if (!known->second) return reason = Refused::FileSystem, false;
  // The same folder kept in its other form already has its watch.
  const FolderKey other{key.dev, key.ino, !key.drive_root};
  int64_t wd = -1;
  if (const auto it = folders_.find(other); it != folders_.end()) {
    wd = it->second.wd;
  } else {
    if (by_wd_.size() + adding_ >= budget_) return reason = Refused::Budget, false;
    // The kernel's part (a few microseconds a folder) runs without the lock, so that workers
    // watching folders at once do not wait on each other; a reset or a removed watch meanwhile
    // (a new era) makes it ask again, holding the lock.
    const uint64_t era = era_;
    const int shard = shard_of(key);
    const int instance = inotify_fd_[shard];
    ++adding_;
    hold.unlock();
    int added = ::inotify_add_watch(instance, path, kEvents | IN_ONLYDIR);
    int error = errno;
    hold.lock();
    if (--adding_ == 0) {
      for (int retired : retired_) ::close(retired);
      retired_.clear();
    }
    if (folders_.count(key)) return watched(nullptr);  // recorded by another thread meanwhile
    if (!check()) {
      if (added >= 0 && era == era_ && !by_wd_.count(watch_id(shard, added)))
        ::inotify_rm_watch(inotify_fd_[shard], added);
      return false;
    }
    if (era != era_) {
      if (const auto it = folders_.find(other); it != folders_.end()) {
        wd = it->second.wd;
        added = -2;
      } else {
        if (by_wd_.size() >= budget_) return reason = Refused::Budget, false;
        added = ::inotify_add_watch(inotify_fd_[shard], path, kEvents | IN_ONLYDIR);
        error = errno;
      }
    }
    if (added == -1) {
      // ENOSPC: the user's watches are used up; take no more than we hold.
      if (error == ENOSPC) budget_ = by_wd_.size();
      return reason = Refused::Kernel, false;
    }
    if (added >= 0) wd = watch_id(shard, added);
  }
  try {
    Folder folder;
    folder.wd = wd;
    if (parent) {
      folder.has_parent = true;
      folder.parent = *parent;
    }
    auto& keys = by_wd_[wd];
    keys.push_back(key);
    try {
      if (parent) folders_.at(*parent).children.push_back(key);
      watched(&folder);
      folders_.emplace(key, std::move(folder));
    } catch (const std::bad_alloc&) {
      if (parent) {
        auto& siblings = folders_.at(*parent).children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), key), siblings.end());
      }
      keys.pop_back();
      if (keys.empty()) {
        by_wd_.erase(wd);
        ::inotify_rm_watch(inotify_fd_[shard_part(wd)], wd_part(wd));
        ++era_;
      }
      throw;
    }
  } catch (const std::bad_alloc&) {
    return reason = Refused::Kernel, false;
  }
  return true;
}

// Forgets `key` and everything below it, each key into *out; removes watches no key uses any more.
void ChangeWatch::remove(const FolderKey& key, std::vector<FolderKey>* out) {
  const auto it = folders_.find(key);
  if (it == folders_.end()) return;
  Folder folder = std::move(it->second);
  folders_.erase(it);
  if (out) out->push_back(key);
  for (const FolderKey& child : folder.children) remove(child, out);
  if (folder.has_parent) {
    if (const auto p = folders_.find(folder.parent); p != folders_.end()) {
      auto& siblings = p->second.children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), key), siblings.end());
    }
  }
  if (const auto w = by_wd_.find(folder.wd); w != by_wd_.end()) {
    auto& keys = w->second;
    keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
    if (keys.empty()) {
      by_wd_.erase(w);
      // EINVAL once the kernel dropped it: harmless
      ::inotify_rm_watch(inotify_fd_[shard_part(folder.wd)], wd_part(folder.wd));
      ++era_;
    }
  }
}

void ChangeWatch::forget(const FolderKey& key, std::vector<FolderKey>* also) {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<FolderKey> gone;
  remove(key, &gone);
  if (also) {
    for (const FolderKey& k : gone)
      if (!(k == key)) also->push_back(k);
  }
}

void ChangeWatch::forget_all() {
  std::lock_guard<std::mutex> hold(lock_);
  reset_locked();
}

// Closing the instance lets go of every watch at once, in the kernel; a fresh one starts empty.
void ChangeWatch::reset_locked() {
  folders_.clear();
  by_wd_.clear();
  complete_by_dev_.clear();  // after a mount change a device number may stand for another mount
  ++era_;
  if (shards_ == 0) return;
  for (int i = 0; i < shards_; ++i) {
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, inotify_fd_[i], nullptr);
    // A watch being added on another thread still uses the old descriptor: closed after it.
    if (adding_ > 0) {
      try {
        retired_.push_back(inotify_fd_[i]);
      } catch (const std::bad_alloc&) {
        // Left open rather than closed under the other thread's call (its number could be reused).
      }
    } else {
      ::close(inotify_fd_[i]);
    }
    inotify_fd_[i] = -1;
  }
  open_instances();
}

ChangeWatch::Drops ChangeWatch::drain() {
  Drops drops;
  // The poll's descriptor stays what it is for the watch's life: looked at without the lock,
  // which is taken only when something waits.
  if (epoll_fd_ < 0) return drops;
  epoll_event ready[kShards + 1];
  int n_ready;
  do {
    n_ready = ::epoll_wait(epoll_fd_, ready, kShards + 1, 0);
  } while (n_ready < 0 && errno == EINTR);
  if (n_ready <= 0) return drops;  // nothing waits
  std::lock_guard<std::mutex> hold(lock_);
  if (shards_ == 0) return drops;
  bool all = false;
  for (int i = 0; i < n_ready; ++i)
    if (ready[i].data.u32 == kMountsMark && (ready[i].events & (EPOLLPRI | EPOLLERR))) all = true;
  std::vector<FolderKey> gone;
  alignas(inotify_event) char buffer[64 * 1024];
  for (int r = 0; r < n_ready; ++r) {
    const uint32_t shard = ready[r].data.u32;
    if (shard == kMountsMark || int(shard) >= shards_) continue;
    for (;;) {
      const ssize_t n = ::read(inotify_fd_[shard], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // EAGAIN: nothing more waits
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += ssize_t(sizeof(inotify_event) + e->len);
        if (all) continue;  // read on only to empty the queue
        if (e->mask & (IN_Q_OVERFLOW | IN_UNMOUNT)) {
          all = true;
          continue;
        }
        const auto w = by_wd_.find(watch_id(int(shard), e->wd));
        if (w == by_wd_.end()) continue;  // a watch forgotten since
        const std::vector<FolderKey> keys = w->second;
        for (const FolderKey& k : keys) {
          const auto f = folders_.find(k);
          if (f == folders_.end()) continue;
          gone.push_back(k);
          if (f->second.has_parent) gone.push_back(f->second.parent);
        }
        // The folder moved or went away: it and every folder below it have another path, or none.
        if (e->mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED)) {
          for (const FolderKey& k : keys) remove(k, &gone);
        }
      }
    }
  }
  if (all) {
    reset_locked();
    drops.all = true;
    return drops;
  }
  std::sort(gone.begin(), gone.end(), [](const FolderKey& a, const FolderKey& b) {
    return std::tie(a.dev, a.ino, a.drive_root) < std::tie(b.dev, b.ino, b.drive_root);
  });
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  drops.keys = std::move(gone);
  return drops;
}

bool ChangeWatch::usable() const {
  std::lock_guard<std::mutex> hold(lock_);
  return shards_ > 0;
}
bool ChangeWatch::watched(const FolderKey& key, uint64_t* since) const {
  std::lock_guard<std::mutex> hold(lock_);
  const auto it = folders_.find(key);
  if (it == folders_.end()) return false;
  if (since) *since = it->second.since;
  return true;
}
size_t ChangeWatch::watched_folders() const {
  std::lock_guard<std::mutex> hold(lock_);
  return folders_.size();
}
size_t ChangeWatch::watches() const {
  std::lock_guard<std::mutex> hold(lock_);
  return by_wd_.size();
}
size_t ChangeWatch::budget() const {
  std::lock_guard<std::mutex> hold(lock_);
  return budget_;
}

}  // namespace dosfs::detail
