// Change notification for kept listings and the store that keeps them: real trees, real inotify.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../common/temp_tree.h"
#include "platform/files/dosfs_internal.h"
#include "platform/files/kept.h"
#include "platform/files/watch.h"

namespace {

using dosfs::detail::ChangeWatch;
using dosfs::detail::FolderKey;
using dosfs::detail::KeptListing;
using dosfs::detail::KeptStore;
using TempTree = cvtest::TempTree;

FolderKey key_of(int fd, bool drive_root) {
  struct stat st;
  EXPECT_EQ(::fstat(fd, &st), 0);
  return FolderKey{st.st_dev, st.st_ino, drive_root};
}

int open_dir(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// Folders of a tree watched as a keeper would: the drive's root first, each below its parent;
// their descriptors are closed once watched (kept listings hold none).
struct Watched {
  std::map<std::string, FolderKey> keys;  // "" is the root
  std::map<FolderKey, std::string, bool (*)(const FolderKey&, const FolderKey&)> names{
      [](const FolderKey& a, const FolderKey& b) {
        return std::tie(a.dev, a.ino, a.drive_root) < std::tie(b.dev, b.ino, b.drive_root);
      }};

  bool add(ChangeWatch& w, const TempTree& t, const std::string& rel, ChangeWatch::Refused* why = nullptr) {
    const int fd = open_dir(t.path(rel));
    EXPECT_GE(fd, 0) << rel;
    const FolderKey key = key_of(fd, rel.empty());
    const std::string parent = rel.find('/') == std::string::npos ? "" : rel.substr(0, rel.rfind('/'));
    const FolderKey* p = rel.empty() ? nullptr : &keys.at(parent);
    const bool ok = w.watch(key, p, fd, why);
    ::close(fd);
    if (ok) {
      keys[rel] = key;
      names[key] = rel.empty() ? "." : rel;
    }
    return ok;
  }
  std::set<std::string> named(const std::vector<FolderKey>& dropped) const {
    std::set<std::string> out;
    for (const FolderKey& k : dropped) {
      const auto it = names.find(k);
      out.insert(it == names.end() ? "?" : it->second);
    }
    return out;
  }
};

void write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string join(const std::set<std::string>& s) {
  std::string out;
  for (const auto& x : s) out += (out.empty() ? "" : " ") + x;
  return out;
}

// Each change, on a fresh tree whose every folder is watched, drops exactly these folders: the
// folder it happened in, that folder's parent, and for a folder moved or deleted everything below.
TEST(ChangeWatch, EachChangeDropsItsFolderAndParent) {
  struct Case {
    const char* what;
    std::function<void(const TempTree&)> change;
    std::set<std::string> dropped;
  };
  const std::vector<Case> cases = {
      {"nothing", [](const TempTree&) {}, {}},
      {"create", [](const TempTree& t) { write_file(t.path("a/b/new.txt"), "n"); }, {"a", "a/b"}},
      {"delete", [](const TempTree& t) { ::unlink(t.path("a/b/f.txt").c_str()); }, {"a", "a/b"}},
      {"rename within", [](const TempTree& t) { ::rename(t.path("a/b/f.txt").c_str(), t.path("a/b/g.txt").c_str()); },
       {"a", "a/b"}},
      {"rename across", [](const TempTree& t) { ::rename(t.path("a/b/f.txt").c_str(), t.path("d/f.txt").c_str()); },
       {".", "a", "a/b", "d"}},
      {"rename of an ancestor", [](const TempTree& t) { ::rename(t.path("a").c_str(), t.path("z").c_str()); },
       {".", "a", "a/b", "a/b/c"}},
      {"chmod a file", [](const TempTree& t) { ::chmod(t.path("a/b/c/h.txt").c_str(), 0600); }, {"a/b", "a/b/c"}},
      {"chmod a folder", [](const TempTree& t) { ::chmod(t.path("a/b/c").c_str(), 0700); }, {"a", "a/b", "a/b/c"}},
      {"touch", [](const TempTree& t) { ::utimensat(AT_FDCWD, t.path("d/e.txt").c_str(), nullptr, 0); }, {".", "d"}},
      {"grow", [](const TempTree& t) {
         FILE* f = std::fopen(t.path("a/b/c/h.txt").c_str(), "ab");
         std::fputs("more", f);
         std::fclose(f);
       },
       {"a/b", "a/b/c"}},
      {"shrink", [](const TempTree& t) { ::truncate(t.path("a/b/c/h.txt").c_str(), 1); }, {"a/b", "a/b/c"}},
      {"a link retargeted", [](const TempTree& t) {
         ::symlink("a", t.path("d/tmp-link").c_str());
         ::rename(t.path("d/tmp-link").c_str(), t.path("d/link").c_str());
       },
       {".", "d"}},
      {"a folder deleted", [](const TempTree& t) {
         ::unlink(t.path("a/b/c/h.txt").c_str());
         ::rmdir(t.path("a/b/c").c_str());
       },
       {"a", "a/b", "a/b/c"}},
      {"a file replaced by a folder", [](const TempTree& t) {
         ::unlink(t.path("d/e.txt").c_str());
         ::mkdir(t.path("d/e.txt").c_str(), 0755);
       },
       {".", "d"}},
  };
  for (const Case& c : cases) {
    TempTree t;
    t.wfile("a/b/f.txt", "f");
    t.wfile("a/b/c/h.txt", "hhh");
    t.wfile("d/e.txt", "e");
    ASSERT_EQ(::symlink("d", t.path("d/link").c_str()), 0);
    ChangeWatch w(1000);
    ASSERT_TRUE(w.usable());
    Watched watched;
    for (const char* rel : {"", "a", "a/b", "a/b/c", "d"}) ASSERT_TRUE(watched.add(w, t, rel)) << c.what << " " << rel;
    EXPECT_TRUE(w.drain().keys.empty()) << c.what << ": nothing has changed yet";
    c.change(t);
    const ChangeWatch::Drops drops = w.drain();
    EXPECT_FALSE(drops.all) << c.what;
    EXPECT_EQ(join(watched.named(drops.keys)), join(c.dropped)) << c.what;
    EXPECT_TRUE(w.drain().keys.empty()) << c.what << ": each change is reported once";
  }
}

// A folder dropped for a change in it stays watched, so its fresh listing can be kept at once; a
// folder moved away is forgotten with everything below it, and watched again from its new place.
TEST(ChangeWatch, WhatStaysWatchedAfterADrop) {
  TempTree t;
  t.wfile("a/b/c/f.txt");
  ChangeWatch w(1000);
  Watched watched;
  for (const char* rel : {"", "a", "a/b", "a/b/c"}) ASSERT_TRUE(watched.add(w, t, rel));
  EXPECT_EQ(w.watches(), 4u);
  write_file(t.path("a/b/new"), "x");
  EXPECT_EQ(join(watched.named(w.drain().keys)), "a a/b");
  EXPECT_EQ(w.watched_folders(), 4u);
  write_file(t.path("a/b/newer"), "x");  // still seen: the watch stayed
  EXPECT_EQ(join(watched.named(w.drain().keys)), "a a/b");

  ASSERT_EQ(::rename(t.path("a/b").c_str(), t.path("moved").c_str()), 0);
  EXPECT_EQ(join(watched.named(w.drain().keys)), ". a a/b a/b/c");
  EXPECT_EQ(w.watched_folders(), 2u);
  EXPECT_EQ(w.watches(), 2u);
  write_file(t.path("moved/c/later"), "x");  // no longer watched: nothing reported
  EXPECT_TRUE(w.drain().keys.empty());
  // Watched again where it is now, below the root.
  Watched again;
  again.keys[""] = watched.keys.at("");
  again.names[watched.keys.at("")] = ".";
  ASSERT_TRUE(again.add(w, t, "moved"));
  ASSERT_TRUE(again.add(w, t, "moved/c"));
  write_file(t.path("moved/c/latest"), "x");
  EXPECT_EQ(join(again.named(w.drain().keys)), "moved moved/c");

  // Forgetting a folder forgets what is below it, and answers those.
  std::vector<FolderKey> also;
  w.forget(again.keys.at("moved"), &also);
  EXPECT_EQ(join(again.named(also)), "moved/c");
  EXPECT_EQ(w.watched_folders(), 2u);  // the root and a
}

// The same folder as a drive's root and as a subfolder of another drive: two keys, one watch, and
// an event drops both.
TEST(ChangeWatch, OneFolderInBothForms) {
  TempTree t;
  t.wfile("d/f.txt");
  ChangeWatch w(1000);
  Watched watched;
  ASSERT_TRUE(watched.add(w, t, ""));
  ASSERT_TRUE(watched.add(w, t, "d"));
  const int fd = open_dir(t.path("d"));
  const FolderKey as_root = key_of(fd, true);
  ASSERT_TRUE(w.watch(as_root, nullptr, fd));
  ::close(fd);
  watched.names[as_root] = "d as root";
  EXPECT_EQ(w.watches(), 2u);
  write_file(t.path("d/g.txt"), "g");
  EXPECT_EQ(join(watched.named(w.drain().keys)), ". d d as root");
  w.forget(watched.keys.at("d"));
  write_file(t.path("d/h.txt"), "h");  // the root form keeps the watch
  EXPECT_EQ(join(watched.named(w.drain().keys)), "d as root");
}

// More events than the queue holds: the overflow drops everything, and nothing stays watched.
TEST(ChangeWatch, OverflowDropsEverything) {
  long long queue = 16384;
  if (FILE* f = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
    if (std::fscanf(f, "%lld", &queue) != 1) queue = 16384;
    std::fclose(f);
  }
  if (queue > 200000) GTEST_SKIP() << "the event queue holds " << queue << " events";
  TempTree t;
  t.wfile("a/one");
  t.wfile("a/two");
  ChangeWatch w(1000);
  Watched watched;
  ASSERT_TRUE(watched.add(w, t, ""));
  ASSERT_TRUE(watched.add(w, t, "a"));
  // Alternating between two files, so that no event merges with the one before it.
  const std::string one = t.path("a/one"), two = t.path("a/two");
  for (long long i = 0; i < queue + 100; ++i) ::chmod((i % 2 ? one : two).c_str(), (i / 2) % 2 ? 0600 : 0644);
  const ChangeWatch::Drops drops = w.drain();
  EXPECT_TRUE(drops.all);
  EXPECT_TRUE(drops.keys.empty());
  EXPECT_EQ(w.watched_folders(), 0u);
  EXPECT_EQ(w.watches(), 0u);
  ASSERT_TRUE(w.usable());
  // A fresh start: watched again, reported again.
  Watched again;
  ASSERT_TRUE(again.add(w, t, ""));
  ASSERT_TRUE(again.add(w, t, "a"));
  ::chmod(one.c_str(), 0640);
  EXPECT_EQ(join(again.named(w.drain().keys)), ". a");
}

// What cannot be watched is refused, and nothing of it is remembered.
TEST(ChangeWatch, Refusals) {
  TempTree t;
  t.mkdirp("a/b/c");
  t.mkdirp("d");
  ChangeWatch w(3);
  Watched watched;
  ChangeWatch::Refused why;
  // A folder whose parent is not watched cannot be kept: a rename above it would go unseen.
  {
    const int fd = open_dir(t.path("a/b"));
    const FolderKey stranger = key_of(fd, false);
    const FolderKey parent = {stranger.dev, stranger.ino + 1000000, false};
    EXPECT_FALSE(w.watch(stranger, &parent, fd, &why));
    EXPECT_EQ(why, ChangeWatch::Refused::NoParent);
    ::close(fd);
  }
  ASSERT_TRUE(watched.add(w, t, ""));
  ASSERT_TRUE(watched.add(w, t, "a"));
  ASSERT_TRUE(watched.add(w, t, "a/b"));
  // The budget: three watches, and the fourth folder is refused.
  EXPECT_FALSE(watched.add(w, t, "d", &why));
  EXPECT_EQ(why, ChangeWatch::Refused::Budget);
  EXPECT_TRUE(watched.add(w, t, "a"));  // one already watched costs nothing
  EXPECT_EQ(w.watches(), 3u);
  ChangeWatch roomy(10);
  // A descriptor that is not the folder of the key.
  {
    const int fd = open_dir(t.path("d"));
    EXPECT_FALSE(roomy.watch(watched.keys.at(""), nullptr, fd, &why));
    EXPECT_EQ(why, ChangeWatch::Refused::Kernel);
    ::close(fd);
  }
  // A pseudo file system reports only some of its changes: never kept.
  const int proc = open_dir("/proc/self");
  if (proc >= 0) {
    EXPECT_FALSE(roomy.watch(key_of(proc, true), nullptr, proc, &why));
    EXPECT_EQ(why, ChangeWatch::Refused::FileSystem);
    ::close(proc);
  }
  EXPECT_EQ(roomy.watches(), 0u);
}

// The kernel's own limit: a watch it refuses (ENOSPC) leaves the folder unkept, and the watch
// takes no more than it holds from then on. The limit is set low in a user namespace of a child
// process of its own (its limit counts for it alone).
TEST(ChangeWatch, KernelLimitReached) {
  TempTree t;
  t.mkdirp("a/b/c/d");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::unshare(CLONE_NEWUSER) != 0) _exit(2);
    FILE* f = std::fopen("/proc/sys/user/max_inotify_watches", "w");
    if (!f) _exit(2);
    std::fputs("3\n", f);
    if (std::fclose(f) != 0) _exit(2);
    ChangeWatch w(100);
    Watched watched;
    if (!watched.add(w, t, "") || !watched.add(w, t, "a") || !watched.add(w, t, "a/b")) _exit(3);
    ChangeWatch::Refused why = ChangeWatch::Refused::None;
    if (watched.add(w, t, "a/b/c", &why) || why != ChangeWatch::Refused::Kernel) _exit(4);
    if (w.budget() != 3 || w.watches() != 3) _exit(5);
    // From then on the budget refuses before the kernel is asked.
    if (watched.add(w, t, "a/b/c", &why) || why != ChangeWatch::Refused::Budget) _exit(6);
    // What is watched still reports.
    write_file(t.path("a/b/new"), "x");
    if (join(watched.named(w.drain().keys)) != "a a/b") _exit(7);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot set a watch limit of our own here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: not watched, 4: not refused, 5: budget, 6: asked again, 7: events";
}

std::vector<std::string> fd_targets() {
  std::vector<std::string> out;
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return out;
  const int own = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
    char target[256];
    const ssize_t n = ::readlinkat(own, e->d_name, target, sizeof target - 1);
    out.push_back(n > 0 ? std::string(target, size_t(n)) : "?");
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// Nothing is left open after the watch ends: not its instance, not the mount table.
TEST(ChangeWatch, NothingLeftAfterDestruction) {
  TempTree t;
  t.mkdirp("a/b");
  const std::vector<std::string> before = fd_targets();
  {
    ChangeWatch w;
    ASSERT_TRUE(w.usable());
    EXPECT_GT(w.budget(), 0u);
    Watched watched;
    for (const char* rel : {"", "a", "a/b"}) ASSERT_TRUE(watched.add(w, t, rel));
    write_file(t.path("a/x"), "x");
    const long long in_use = dosfs::detail::inotify_watches_in_use();
    EXPECT_GE(in_use, 3);  // ours are among them
    EXPECT_NE(fd_targets(), before);
  }
  EXPECT_EQ(fd_targets(), before);
}

// A mount anywhere (here in a mount namespace of a child process of its own) drops everything.
TEST(ChangeWatch, MountChangeDropsEverything) {
  TempTree t;
  t.mkdirp("a/m");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(2);
    ChangeWatch w(100);
    Watched watched;
    if (!watched.add(w, t, "") || !watched.add(w, t, "a")) _exit(3);
    if (w.drain().all) _exit(4);  // nothing yet
    if (::mount("none", t.path("a/m").c_str(), "tmpfs", 0, "size=64k") != 0) _exit(2);
    const bool all = w.drain().all;
    const bool quiet_after = !w.drain().all;
    ::umount(t.path("a/m").c_str());
    const bool unmount_seen = w.drain().all;
    _exit(all && quiet_after && unmount_seen ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot mount in a mount namespace of our own here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: not watched, 4: a change before the mount, 5: the mount not seen";
}

// Watches added from other threads while the keeper drains (a read-ahead worker adds a folder's
// watch before it reads the folder).
TEST(ChangeWatch, WatchedFromWorkers) {
  TempTree t;
  for (int i = 0; i < 40; ++i) t.wfile("w" + std::to_string(i / 10) + "/d" + std::to_string(i) + "/f");
  ChangeWatch w(1000);
  Watched watched;
  ASSERT_TRUE(watched.add(w, t, ""));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(watched.add(w, t, "w" + std::to_string(i)));
  const Watched shared = watched;
  std::vector<std::thread> workers;
  for (int k = 0; k < 4; ++k) {
    workers.emplace_back([&, k] {
      for (int i = k * 10; i < k * 10 + 10; ++i) {
        const std::string rel = "w" + std::to_string(k) + "/d" + std::to_string(i);
        const int fd = open_dir(t.path(rel));
        const FolderKey key = key_of(fd, false);
        EXPECT_TRUE(w.watch(key, &shared.keys.at("w" + std::to_string(k)), fd));
        ::close(fd);
        write_file(t.path(rel + "/g"), "g");
      }
    });
  }
  size_t dropped = 0;
  for (int round = 0; round < 200; ++round) dropped += w.drain().keys.size();
  for (auto& th : workers) th.join();
  dropped += w.drain().keys.size();
  EXPECT_EQ(w.watched_folders(), 45u);
  EXPECT_GE(dropped, 40u);
}

// Everything let go (an overflow, a mount change) while workers add watches: each watch ends up
// in the live instance or refused, the instance let go is closed once no worker uses it, and
// nothing is left open at the end.
TEST(ChangeWatch, ResetWhileWorkersWatch) {
  TempTree t;
  for (int i = 0; i < 60; ++i) t.mkdirp("d" + std::to_string(i));
  const std::vector<std::string> before = fd_targets();
  {
    ChangeWatch w(1000);
    std::vector<int> fds;
    std::vector<FolderKey> keys;
    for (int i = 0; i < 60; ++i) {
      fds.push_back(open_dir(t.path("d" + std::to_string(i))));
      keys.push_back(key_of(fds.back(), true));
    }
    std::vector<std::thread> workers;
    for (int k = 0; k < 3; ++k) {
      workers.emplace_back([&, k] {
        for (int round = 0; round < 20; ++round)
          for (int i = k; i < 60; i += 3) w.watch(keys[size_t(i)], nullptr, fds[size_t(i)]);
      });
    }
    for (int round = 0; round < 50; ++round) {
      w.forget_all();
      w.drain();
    }
    for (auto& th : workers) th.join();
    // What is recorded is live: a change in each watched folder is reported.
    const size_t watched = w.watched_folders();
    for (int i = 0; i < 60; ++i) write_file(t.path("d" + std::to_string(i) + "/x"), "x");
    EXPECT_EQ(w.drain().keys.size(), watched);
    for (int fd : fds) ::close(fd);
  }
  EXPECT_EQ(fd_targets(), before);
}

TEST(ChangeWatch, Rules) {
  using dosfs::detail::notification_complete;
  using dosfs::detail::watch_budget;
  EXPECT_TRUE(notification_complete(0xEF53));      // ext4
  EXPECT_TRUE(notification_complete(0x01021994));  // tmpfs
  EXPECT_FALSE(notification_complete(0x6969));     // nfs
  EXPECT_FALSE(notification_complete(0x65735546)); // fuse
  EXPECT_FALSE(notification_complete(0x794C7630)); // overlay
  EXPECT_FALSE(notification_complete(0x9FA0));     // proc
  struct Budget {
    long long limit, in_use;
    size_t budget;
  };
  for (const Budget& b : {Budget{206309, -1, 103154}, Budget{206309, 1000, 102154}, Budget{8192, 0, 4096},
                          Budget{8192, 5000, 0}, Budget{-1, -1, 0}})
    EXPECT_EQ(watch_budget(b.limit, b.in_use), b.budget) << b.limit << " " << b.in_use;
  EXPECT_EQ(dosfs::detail::count_inotify_watches(
                "pos:\t0\nflags:\t02004000\nmnt_id:\t15\nino:\t1057\n"
                "inotify wd:2 ino:4 sdev:800001 mask:fce ignored_mask:0 fhandle-bytes:8\n"
                "inotify wd:1 ino:2 sdev:800001 mask:fce ignored_mask:0 fhandle-bytes:8\n"),
            2u);
  EXPECT_EQ(dosfs::detail::count_inotify_watches("pos:\t0\nflags:\t02\n"), 0u);
}

// ---------------------------------------------------------------- the store

TEST(KeptStore, LeastRecentlyUsedWithinItsBudget) {
  KeptStore<std::string> store(100);
  const auto key = [](ino_t ino, bool root = false) { return FolderKey{1, ino, root}; };
  std::vector<FolderKey> gone;
  EXPECT_TRUE(store.keep(key(1), "one", 40, &gone));
  EXPECT_TRUE(store.keep(key(2), "two", 40, &gone));
  EXPECT_TRUE(store.keep(key(2, true), "two as a root", 10, &gone));  // its own entry
  EXPECT_TRUE(gone.empty());
  ASSERT_NE(store.find(key(1)), nullptr);  // now the most recently used
  EXPECT_TRUE(store.keep(key(3), "three", 40, &gone));
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0], key(2));
  EXPECT_EQ(store.bytes(), 90u);
  EXPECT_EQ(*store.find(key(2, true)), "two as a root");
  EXPECT_EQ(store.find(key(2)), nullptr);
  // Replacing what is kept counts its new size only.
  gone.clear();
  EXPECT_TRUE(store.keep(key(3), "three again", 50, &gone));
  EXPECT_TRUE(gone.empty());
  EXPECT_EQ(store.bytes(), 100u);
  EXPECT_EQ(*store.find(key(3)), "three again");
  // Larger than the whole budget: not kept, and nothing else goes for it.
  EXPECT_FALSE(store.keep(key(4), "huge", 101, &gone));
  EXPECT_TRUE(gone.empty());
  EXPECT_EQ(store.size(), 3u);
  EXPECT_TRUE(store.erase(key(1)));
  EXPECT_FALSE(store.erase(key(1)));
  EXPECT_EQ(store.bytes(), 60u);
  store.clear();
  EXPECT_EQ(store.size(), 0u);
  EXPECT_EQ(store.bytes(), 0u);
}

TEST(KeptStore, DefaultBudget) {
  using dosfs::detail::default_kept_budget;
  EXPECT_EQ(default_kept_budget(-1), size_t(128) << 20);
  EXPECT_EQ(default_kept_budget(16ll << 30), size_t(128) << 20);
  EXPECT_EQ(default_kept_budget(512ll << 20), size_t(64) << 20);
  EXPECT_EQ(default_kept_budget(0), 0u);
  EXPECT_LE(default_kept_budget(), size_t(128) << 20);
}

}  // namespace

namespace {

void expect_same_listing(const dosfs::detail::Listing& a, const dosfs::detail::Listing& b, const std::string& what) {
  EXPECT_EQ(a.host_dir, b.host_dir) << what;
  EXPECT_EQ(a.ok, b.ok) << what;
  EXPECT_EQ(a.pseudo, b.pseudo) << what;
  EXPECT_EQ(a.dev, b.dev) << what;
  EXPECT_EQ(a.ino, b.ino) << what;
  EXPECT_EQ(a.names, b.names) << what;
  EXPECT_EQ(b.fd, -1) << what;
  ASSERT_EQ(a.entries.size(), b.entries.size()) << what;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const auto& x = a.entries[i];
    const auto& y = b.entries[i];
    const std::string at = what + " entry " + std::to_string(i) + " " + x.name().c_str();
    EXPECT_EQ(x.host_offset, y.host_offset) << at;
    EXPECT_EQ(x.host_length, y.host_length) << at;
    EXPECT_STREQ(x.name().c_str(), y.name().c_str()) << at;
    EXPECT_EQ(std::memcmp(x.fields, y.fields, sizeof x.fields), 0) << at;
    EXPECT_EQ(x.attr, y.attr) << at;
    EXPECT_EQ(x.flags, y.flags) << at;
    EXPECT_EQ(a.size(x), b.size(y)) << at;
    EXPECT_EQ(a.time_date(x), b.time_date(y)) << at;
    const auto* found = b.find(x.name().c_str());
    ASSERT_NE(found, nullptr) << at;
    EXPECT_EQ(found - b.entries.data(), ptrdiff_t(i)) << at;
  }
}

}  // namespace

// A listing kept and made again is the listing read, entry for entry: 8.3 names and aliases,
// attributes, sizes and times, the name table, "." and ".." below a drive's root, none at it.
TEST(KeptListing, MadeAgainIsTheListingRead) {
  TempTree t;
  t.wfile("AUTOEXEC.BAT", "@echo off");
  t.wfile("My Letter.txt", "Dear Ann");
  t.wfile("MYLETT~1.TXT", "taken");
  t.wfile("a.txt");
  t.wfile("A.TXT");
  t.wfile(".hidden");
  t.wfile("caf\xc3\xa9.txt");
  t.wfile("x.tar.gz");
  t.mkdirp("Long Directory Name/inner");
  t.wfile("Long Directory Name/inner/deep file.c", "int x;");
  t.wfile("Long Directory Name/README", "r");
  ASSERT_EQ(::symlink("AUTOEXEC.BAT", t.path("link-to-file").c_str()), 0);
  ASSERT_EQ(::symlink("Long Directory Name", t.path("link-to-dir").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", t.path("dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo(t.path("fifo").c_str(), 0600), 0);
  for (int i = 0; i < 30; ++i) t.wfile("Long Directory Name/same prefix " + std::to_string(i) + ".txt");
  using dosfs::detail::read_listing_from;
  const auto root = read_listing_from(nullptr, {}, t.root());
  ASSERT_TRUE(root && root->ok);
  const auto kept_root = KeptListing::from(*root);
  ASSERT_NE(kept_root, nullptr);
  expect_same_listing(*root, *kept_root->expand(nullptr, root->host_dir), "root");
  const auto sub = read_listing_from(root, "Long Directory Name", t.path("Long Directory Name"));
  ASSERT_TRUE(sub && sub->ok);
  const auto kept_sub = KeptListing::from(*sub);
  ASSERT_NE(kept_sub, nullptr);
  const auto again = kept_sub->expand(root, sub->host_dir);
  expect_same_listing(*sub, *again, "subfolder");
  EXPECT_EQ(again->parent, root);
  EXPECT_EQ(std::string(again->entries[0].name().c_str()), ".");
  // A listing not read whole is never kept.
  dosfs::detail::Listing failed;
  EXPECT_EQ(KeptListing::from(failed), nullptr);
}
