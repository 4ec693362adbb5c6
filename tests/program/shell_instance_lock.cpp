// The single-instance lock when its name is taken: by a copy of the same user (refuse), by
// another user's listening socket or by a socket that only binds the name (start anyway, under
// the next name). The holders are child processes of this program; another user's run as nobody.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/common/instance_lock.h"

namespace {

constexpr uid_t kNobody = 65534;

// A process that binds the abstract name (and listens, when asked) until it is ended; as the
// user nobody when asked, which needs root.
class Holder {
 public:
  Holder(const std::string& name, bool listens, bool as_nobody) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      if (as_nobody && (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
                        setresuid(kNobody, kNobody, kNobody) != 0))
        _exit(1);
      bool in_use = false;
      const int fd = instance_lock::bind_abstract(name, &in_use);
      if (fd < 0 || (listens && listen(fd, 8) != 0)) _exit(1);
      const char ok = 'r';
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char got = 0;
    ready_ = pid_ > 0 && read(ready[0], &got, 1) == 1 && got == 'r';
    close(ready[0]);
  }
  ~Holder() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

TEST(InstanceLock, TheFirstCopyHoldsTheNameAndListens) {
  const std::string name = "corvane-lock-test-" + std::to_string(getpid()) + "-first";
  instance_lock::Lock first;
  EXPECT_FALSE(instance_lock::held_by_another_copy(name, getuid(), &first)) << "the first copy starts";
  ASSERT_TRUE(first.held()) << "and keeps the lock";
  EXPECT_EQ(instance_lock::ask_holder(name, getuid()), instance_lock::Holder::copy);
  EXPECT_EQ(instance_lock::ask_holder(name, getuid() + 1), instance_lock::Holder::other);
  instance_lock::Lock second;
  EXPECT_TRUE(instance_lock::held_by_another_copy(name, getuid(), &second)) << "a second copy is refused";
  EXPECT_FALSE(second.held());
  first.release();
  instance_lock::Lock again;
  EXPECT_FALSE(instance_lock::held_by_another_copy(name, getuid(), &again)) << "the lock vanishes with its holder";
  EXPECT_EQ(again.name(), name);
}

TEST(InstanceLock, WhoHoldsTheNameDecides) {
  struct Case {
    const char* what;
    bool listens;
    bool as_nobody;
    instance_lock::Holder holder;
    bool refused;
  };
  const Case cases[] = {
      {"a copy of the same user, in another process", true, false, instance_lock::Holder::copy, true},
      {"another user's listening socket", true, true, instance_lock::Holder::other, false},
      {"the same user's socket that only binds the name", false, false, instance_lock::Holder::silent, false},
      {"another user's socket that only binds the name", false, true, instance_lock::Holder::silent, false},
  };
  if (getuid() != 0) GTEST_SKIP() << "binding a name as another user needs root: not tested here";
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "corvane-lock-test-" + std::to_string(getpid()) + "-" + std::to_string(n++);
    Holder holder(name, c.listens, c.as_nobody);
    ASSERT_TRUE(holder.ready()) << c.what << ": the holder did not start";
    EXPECT_EQ(instance_lock::ask_holder(name, getuid()), c.holder) << c.what;
    instance_lock::Lock lock;
    EXPECT_EQ(instance_lock::held_by_another_copy(name, getuid(), &lock), c.refused) << c.what;
    // The name stays the holder's; a copy that starts takes the next one.
    EXPECT_EQ(lock.name(), c.refused ? "" : name + "-1") << c.what;
  }
}

TEST(InstanceLock, AHolderWhoseQueueIsFullDoesNotStallTheStart) {
  // A listening socket that never accepts: once its queue is full, a connection cannot be made.
  const std::string name = "corvane-lock-test-" + std::to_string(getpid()) + "-full";
  bool in_use = false;
  const int holder = instance_lock::bind_abstract(name, &in_use);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(listen(holder, 0), 0);
  int answered = 0;
  for (int i = 0; i < 8; ++i)
    answered += instance_lock::ask_holder(name, getuid()) == instance_lock::Holder::copy ? 1 : 0;
  EXPECT_GE(answered, 1) << "the first connections are answered";
  EXPECT_LT(answered, 8) << "the queue filled";
  EXPECT_EQ(instance_lock::ask_holder(name, getuid()), instance_lock::Holder::silent)
      << "a full queue answers at once, as a silent holder";
  close(holder);
}

}  // namespace
