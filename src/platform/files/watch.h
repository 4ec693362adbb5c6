// Change notification for listings kept across searches: which kept folders something may have
// changed since they were read. One `ChangeWatch` per file-system object; it has no thread of its
// own: the keeping layer drains it before it answers from a kept listing. Its calls hold a lock of
// their own, so a read-ahead worker may add a folder's watch before it reads the folder.
//
// The rules it applies to what the kernel reports:
//  - any event on a watched folder (an entry created, deleted, renamed in or out, its attributes,
//    size or times changed; the folder itself changed) drops that folder and its parent: a
//    subfolder's entry holds the subfolder's own time, which changes with no event on the parent;
//  - a folder moved or deleted (or its watch gone) drops every kept folder below it, whose paths
//    have changed;
//  - a lost event (the queue overflowed), an unmount seen by a watch, or a change of the mount
//    table (mount or unmount anywhere in this mount namespace) drops everything.
// Only folders on local file systems whose notification is complete are watched, within a count
// budget that leaves most of the user's watch limit to other programs; a folder that cannot be
// watched is simply not kept. A kept folder's parent is always watched as well (a drive's root
// has none), so a rename anywhere above a kept folder reaches a watch.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dosfs::detail {

// A folder as a kept listing knows it: its identity, and whether it is listed as a drive's root
// (which decides its "." and ".." entries). The same folder may be kept in both forms.
struct FolderKey {
  dev_t dev = 0;
  ino_t ino = 0;
  bool drive_root = false;
  bool operator==(const FolderKey&) const = default;
};
struct FolderKeyHash {
  size_t operator()(const FolderKey& k) const {
    uint64_t h = uint64_t(k.dev) * 0x9E3779B97F4A7C15ull ^ uint64_t(k.ino) * 0xC2B2AE3D27D4EB4Full;
    return size_t(h ^ (h >> 29) ^ (k.drive_root ? 0x5bd1e995u : 0u));
  }
};

// True for a file system (statfs's f_type) whose inotify events report every change to a folder:
// local disk and memory file systems. Network, FUSE, overlay and pseudo file systems are not.
bool notification_complete(int64_t fs_type);
// The watches a process may take: half of the user's limit, less what the user's programs hold
// already (both -1 when unknown); 0 when nothing is left.
size_t watch_budget(long long user_limit, long long in_use);
// Counts the "inotify wd:" lines of an fdinfo text: the watches one inotify descriptor holds.
size_t count_inotify_watches(std::string_view fdinfo);
// /proc/sys/fs/inotify/max_user_watches, or -1.
long long inotify_watch_limit();
// The watches held by this user's inotify descriptors, as /proc shows them (the processes it may
// look into), or -1 when /proc cannot be read.
long long inotify_watches_in_use();

class ChangeWatch {
 public:
  // Opens the notification and the mount table's change notice. `budget` is the most watches it
  // takes (by default as watch_budget() says for this machine).
  ChangeWatch();
  explicit ChangeWatch(size_t budget);
  ~ChangeWatch();  // closes both: every watch goes with its descriptor
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  // False when notification cannot be had at all (no inotify instance left): nothing is kept.
  bool usable() const;

  enum class Refused { None, NotUsable, FileSystem, NoParent, Budget, Kernel };
  // Starts watching the folder `key`, open as `fd` (a directory descriptor the caller keeps
  // owning), found in the watched folder `parent` (null for a drive's root). True when it is
  // watched (or was already) and so may be kept; otherwise *why says why not, and nothing about it
  // is remembered. The watch is added through the descriptor itself (/proc/self/fd/N), never
  // through a path that could name another folder by now. Call it before the folder is read: a
  // change between a read and its watch would go unseen.
  // With `clock`, *stamp is the clock's next value taken once the watch is there (the first
  // stamp of a folder just watched: see watched()).
  bool watch(const FolderKey& key, const FolderKey* parent, int fd, Refused* why = nullptr,
             std::atomic<uint64_t>* clock = nullptr, uint64_t* stamp = nullptr);

  // What the events since the last drain drop.
  struct Drops {
    bool all = false;                // everything kept must go (then `keys` is empty)
    std::vector<FolderKey> keys;     // else these, each once
  };
  // Reads every event waiting, without blocking, and the mount table's notice. A folder dropped for
  // an event in it stays watched (read again, it may be kept again at once); a folder moved or
  // deleted is forgotten with every folder below it, and after `all` nothing is watched.
  Drops drain();

  // Forgets a folder the keeper let go, with every folder kept below it (they are answered in
  // `*also`, when given, so the keeper lets them go too). Its watch is removed when no other key
  // uses it.
  void forget(const FolderKey& key, std::vector<FolderKey>* also = nullptr);
  // Forgets everything (the keeper dropped all it kept).
  void forget_all();

  // True when `key` is watched; *since is the stamp it was given first (0: none yet).
  bool watched(const FolderKey& key, uint64_t* since = nullptr) const;

  size_t watched_folders() const;
  size_t watches() const;  // inotify watches held (one a folder, whichever forms it is kept in)
  size_t budget() const;

 private:
  struct Folder {
    int64_t wd = -1;  // the shard in the high half, the instance's watch in the low
    bool has_parent = false;
    FolderKey parent;
    std::vector<FolderKey> children;
    uint64_t since = 0;
  };
  void open_instances();
  void close_instances();
  void reset_locked();
  void remove(const FolderKey& key, std::vector<FolderKey>* out);

  mutable std::mutex lock_;  // over everything below
  // The notification, in a few instances (shards, by the folder's inode): each instance adds its
  // watches under a lock of the kernel's, so workers watching folders at once share it less.
  static constexpr int kShards = 4;
  int inotify_fd_[kShards] = {-1, -1, -1, -1};
  int shards_ = 0;  // instances open (all kShards, or none)
  int shard_of(const FolderKey& key) const { return int((uint64_t(key.ino) ^ uint64_t(key.dev) * 31) % uint64_t(shards_)); }
  uint64_t era_ = 0;          // counts resets and removed watches
  size_t adding_ = 0;         // watches being added outside the lock
  std::vector<int> retired_;  // instances let go while a watch was being added; closed after it
  int mounts_fd_ = -1;
  int epoll_fd_ = -1;
  size_t budget_ = 0;
  std::unordered_map<FolderKey, Folder, FolderKeyHash> folders_;
  std::unordered_map<int64_t, std::vector<FolderKey>> by_wd_;  // one inode may be kept in both forms
  std::unordered_map<dev_t, bool> complete_by_dev_;        // notification_complete() of each device
};

}  // namespace dosfs::detail
