// The single-instance lock: an abstract-namespace Unix socket per user, its holder told apart by
// the executable of the process that listens, and a listener thread that empties its queue.
#include "platform/instance/instance_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace instance_lock {
namespace {

// The address of an abstract name; false when it does not fit.
bool abstract_address(const std::string& name, sockaddr_un* address, socklen_t* length) {
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  if (name.size() + 1 > sizeof address->sun_path) return false;
  // sun_path[0] stays zero: the name lives in the abstract namespace, never in the file system.
  std::memcpy(address->sun_path + 1, name.data(), name.size());
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return true;
}

// True when process `pid` runs the same executable file as this process.
bool runs_our_program(pid_t pid) {
  if (pid <= 0) return false;  // a holder in another pid namespace has no pid here
  struct stat ours, theirs;
  char path[40];
  std::snprintf(path, sizeof path, "/proc/%d/exe", static_cast<int>(pid));
  if (::stat("/proc/self/exe", &ours) != 0 || ::stat(path, &theirs) != 0) return false;
  return ours.st_dev == theirs.st_dev && ours.st_ino == theirs.st_ino;
}

// The listener: accepts whatever connects and closes it at once, until `wake` is readable.
void accept_and_close(int fd, int wake) {
  pollfd watched[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
  for (;;) {
    watched[0].revents = watched[1].revents = 0;
    // Out of descriptors, a connection stays queued: look again a little later.
    const int ready = ::poll(watched, 2, -1);
    if (ready < 0 && errno != EINTR) return;
    if (watched[1].revents) return;
    if (!(watched[0].revents & POLLIN)) continue;
    for (;;) {
      const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (peer >= 0) {
        ::close(peer);
        continue;
      }
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        const timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
      }
      break;  // EAGAIN: the queue is empty
    }
  }
}

}  // namespace

std::string nth_name(const std::string& base, int n) {
  return n == 0 ? base : base + "-" + std::to_string(n);
}

int bind_abstract(const std::string& name, bool* in_use) {
  *in_use = false;
  sockaddr_un address;
  socklen_t length;
  if (!abstract_address(name, &address, &length)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    *in_use = errno == EADDRINUSE;
    close(fd);
    return -1;
  }
  return fd;
}

Holder ask_holder(const std::string& name, uid_t user) {
  sockaddr_un address;
  socklen_t length;
  if (!abstract_address(name, &address, &length)) return Holder::silent;
  // A copy of ours binds the name and listens right after: a holder found between the two is
  // asked again a few times, a millisecond apart, before it counts as silent.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Non-blocking, so that a holder whose queue of connections is full cannot stall the start.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Holder::silent;
    int result;
    do {
      result = connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
      // The credentials of the process that listens, as they were when it began to listen.
      ucred peer{};
      socklen_t size = sizeof peer;
      const bool known = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer;
      close(fd);
      if (!known) return Holder::silent;
      return peer.uid == user && runs_our_program(peer.pid) ? Holder::copy : Holder::other;
    }
    const int error = errno;
    close(fd);
    if (error != ECONNREFUSED) return Holder::silent;
    const timespec pause{0, 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return Holder::silent;
}

bool Lock::start(int fd, const std::string& name) {
  if (listen(fd, SOMAXCONN) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
    wake_[0] = wake_[1] = -1;
    return false;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  // The listener takes no signals: they stay the program's thread's.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    listener_ = std::thread(accept_and_close, fd, wake_[0]);
  } catch (const std::system_error&) {
    // No thread: the lock still holds, and a queue that fills only makes a later copy's probe
    // answer silent.
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  fd_ = fd;
  name_ = name;
  return true;
}

void Lock::release() {
  if (listener_.joinable()) {
    const char stop = 's';
    while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    listener_.join();
  }
  for (int& end : wake_) {
    if (end >= 0) close(end);
    end = -1;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  name_.clear();
}

bool held_by_another_copy(const std::string& base, uid_t user, Lock* lock) {
  lock->release();
  int mine = -1;
  std::string my_name;
  // Every name is looked at, in order: a copy that started while an earlier name was held by
  // something else holds a later one, and must still be found once that earlier name is free.
  for (int n = 0; n < kNames; ++n) {
    const std::string name = nth_name(base, n);
    bool in_use = false;
    const int fd = bind_abstract(name, &in_use);
    if (fd >= 0) {
      if (mine < 0) {
        // Listening at once is how a later copy learns who holds the name.
        if (listen(fd, SOMAXCONN) == 0) {
          mine = fd;
          my_name = name;
          continue;
        }
      }
      close(fd);
      continue;
    }
    if (in_use && ask_holder(name, user) == Holder::copy) {
      if (mine >= 0) close(mine);
      return true;
    }
  }
  if (mine >= 0 && !lock->start(mine, my_name)) {
    lock->release();
    close(mine);
  }
  return false;
}

}  // namespace instance_lock
