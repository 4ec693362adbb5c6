// The single-instance lock: an abstract-namespace Unix socket per user.
#include "app/common/instance_lock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace instance_lock {

int bind_abstract(const std::string& name, bool* in_use) {
  *in_use = false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() + 1 > sizeof address.sun_path) return -1;
  // sun_path[0] stays zero: the name lives in the abstract namespace, never in the file system.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    *in_use = errno == EADDRINUSE;
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace instance_lock

bool another_copy_running() {
  static const bool running = [] {
    bool in_use = false;
    // The descriptor stays open until the process ends; that is the lock.
    const int fd = instance_lock::bind_abstract("corvane-" + std::to_string(getuid()), &in_use);
    (void)fd;
    return in_use;
  }();
  return running;
}
