// The single-instance lock against what else may hold its names: a copy of ours (in another
// process, busy, stopped, or flooded with connections that never read) is found; a same-user
// program that is not ours (listening without accepting, answering garbage, only binding) is not,
// and our copy takes the next name, where a second copy still finds it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/instance/instance_lock.h"

#ifndef LOCK_PEER
#error "LOCK_PEER names the helper program"
#endif

namespace {

std::string base_name(const char* what) {
  return "corvane-lock-test-" + std::to_string(getpid()) + "-" + what;
}

// A child process; ends with the object.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  ~Child() { end(); }
  pid_t pid() const { return pid_; }
  void end() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_;
};

// Reads the one byte a child writes when it is ready (0 when it wrote none within 10 s).
char ready_byte(int fd) {
  timeval limit{10, 0};
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  char got = 0;
  if (select(fd + 1, &set, nullptr, nullptr, &limit) == 1 && read(fd, &got, 1) != 1) got = 0;
  close(fd);
  return got;
}

// A copy of ours in another process: this test program, taking the lock as the program does.
// Writes 'h' (holds `expect_name`), 'r' (refused) or 'n' (started without the lock).
pid_t start_copy(const std::string& base, const std::string& expect_name, char* answer) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    instance_lock::Lock lock;
    const bool refused = instance_lock::held_by_another_copy(base, getuid(), &lock);
    const char said = refused ? 'r' : !lock.held() ? 'n' : lock.name() == expect_name ? 'h' : '?';
    if (write(ready[1], &said, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  *answer = pid > 0 ? ready_byte(ready[0]) : 0;
  return pid;
}

// The helper program that is not ours, holding `name` in `mode`.
pid_t start_peer(const std::string& name, const char* mode) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    dup2(ready[1], 1);
    execl(LOCK_PEER, LOCK_PEER, name.c_str(), mode, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  if (pid > 0 && ready_byte(ready[0]) != 'r') {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

// What a second copy (a new process of this program) decides, as start_copy's answer.
char second_copy(const std::string& base, const std::string& expect_name) {
  char answer = 0;
  Child copy(start_copy(base, expect_name, &answer));
  return answer;
}

TEST(InstanceLock, ACopyOfOursCountsBusyStoppedOrFlooded) {
  const std::string base = base_name("copy");
  char answer = 0;
  Child first(start_copy(base, base, &answer));
  ASSERT_EQ(answer, 'h') << "the first copy takes the first name";
  EXPECT_EQ(instance_lock::ask_holder(base, getuid()), instance_lock::Holder::copy);
  EXPECT_EQ(instance_lock::ask_holder(base, getuid() + 1), instance_lock::Holder::other)
      << "a copy run by another user is not ours";
  EXPECT_EQ(second_copy(base, ""), 'r') << "a second copy is refused";

  // Stopped (Ctrl+Z): nothing answers, and the kernel still takes the connection.
  ASSERT_EQ(kill(first.pid(), SIGSTOP), 0);
  EXPECT_EQ(second_copy(base, ""), 'r') << "a stopped copy still counts";
  ASSERT_EQ(kill(first.pid(), SIGCONT), 0);

  // 4,097 connections that are never read, more than the queue holds: the holder's listener
  // takes each at once, so every one is made, and a second copy is still refused.
  struct rlimit room;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &room), 0);
  if (room.rlim_max != RLIM_INFINITY && room.rlim_max < 4200) {
    GTEST_SKIP() << "the flood needs 4,200 descriptors; the hard limit is " << room.rlim_max;
  }
  int flood[2];
  ASSERT_EQ(pipe(flood), 0);
  Child flooder(fork());
  if (flooder.pid() == 0) {
    close(flood[0]);
    room.rlim_cur = room.rlim_max == RLIM_INFINITY ? 8192 : room.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &room) != 0) _exit(1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, base.data(), base.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + base.size());
    int made = 0;
    for (int i = 0; i < 4097; ++i) {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      const timeval wait{5, 0};  // a connect that finds the queue full waits at most this long
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
      if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) ++made;
    }
    const char said = made == 4097 ? 'y' : 'n';
    if (write(flood[1], &said, 1) != 1) _exit(1);
    for (;;) pause();  // the connections stay open, unread
  }
  close(flood[1]);
  EXPECT_EQ(ready_byte(flood[0]), 'y') << "every one of 4,097 connections was made";
  EXPECT_EQ(second_copy(base, ""), 'r') << "a second copy is refused after the flood";
}

TEST(InstanceLock, AHolderThatIsNotOursMakesUsTakeTheNextName) {
  struct Case {
    const char* mode;
    instance_lock::Holder holder;
  };
  const Case cases[] = {
      {"listen", instance_lock::Holder::other},   // listens, never accepts
      {"garbage", instance_lock::Holder::other},  // accepts and answers garbage
      {"bind", instance_lock::Holder::silent},    // only binds the name
  };
  for (const Case& c : cases) {
    const std::string base = base_name(c.mode);
    Child peer(start_peer(base, c.mode));
    ASSERT_GT(peer.pid(), 0) << c.mode << ": the peer did not start";
    EXPECT_EQ(instance_lock::ask_holder(base, getuid()), c.holder) << c.mode;
    instance_lock::Lock lock;
    EXPECT_FALSE(instance_lock::held_by_another_copy(base, getuid(), &lock)) << c.mode << ": ours starts";
    EXPECT_EQ(lock.name(), base + "-1") << c.mode << ": and takes the next name";
    EXPECT_EQ(second_copy(base, ""), 'r') << c.mode << ": a second copy finds ours under it";
  }
}

TEST(InstanceLock, ACopyUnderALaterNameIsFoundOnceTheFirstNameIsFree) {
  const std::string base = base_name("later");
  Child peer(start_peer(base, "listen"));
  ASSERT_GT(peer.pid(), 0);
  char answer = 0;
  Child first(start_copy(base, base + "-1", &answer));
  ASSERT_EQ(answer, 'h') << "the first copy takes the next name";
  peer.end();
  EXPECT_EQ(second_copy(base, ""), 'r') << "the first name is free, and the copy under the next is found";
  instance_lock::Lock lock;
  EXPECT_TRUE(instance_lock::held_by_another_copy(base, getuid(), &lock));
  EXPECT_FALSE(lock.held()) << "a refused copy holds nothing";
  first.end();
  EXPECT_FALSE(instance_lock::held_by_another_copy(base, getuid(), &lock));
  EXPECT_EQ(lock.name(), base) << "with no copy left the first name is taken";
  lock.release();
  EXPECT_EQ(instance_lock::ask_holder(base, getuid()), instance_lock::Holder::silent) << "released";
}

TEST(InstanceLock, EveryNameHeldByOthersStartsWithoutTheLock) {
  const std::string base = base_name("all");
  std::vector<pid_t> peers;
  for (int n = 0; n < instance_lock::kNames; ++n) peers.push_back(start_peer(instance_lock::nth_name(base, n), "listen"));
  instance_lock::Lock lock;
  EXPECT_FALSE(instance_lock::held_by_another_copy(base, getuid(), &lock));
  EXPECT_FALSE(lock.held());
  for (pid_t pid : peers) Child end(pid);
}

}  // namespace
