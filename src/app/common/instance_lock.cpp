// The single-instance lock: an abstract-namespace Unix socket per user.
#include "app/common/instance_lock.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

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

}  // namespace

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
      return peer.uid == user ? Holder::user : Holder::other_user;
    }
    const int error = errno;
    close(fd);
    if (error != ECONNREFUSED) return Holder::silent;
    const timespec pause{0, 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return Holder::silent;
}

bool held_by_another_copy(const std::string& name, uid_t user, int* fd) {
  bool in_use = false;
  *fd = bind_abstract(name, &in_use);
  if (*fd >= 0) {
    // Listening is how a later copy learns who holds the name. The kernel answers its connection
    // from the queue; nothing here accepts it.
    listen(*fd, SOMAXCONN);
    return false;
  }
  return in_use && ask_holder(name, user) == Holder::user;
}

}  // namespace instance_lock

bool another_copy_running() {
  static const bool running = [] {
    // The descriptor stays open until the process ends; that is the lock.
    int fd = -1;
    return instance_lock::held_by_another_copy("corvane-" + std::to_string(getuid()), getuid(), &fd);
  }();
  return running;
}
