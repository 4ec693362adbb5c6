// A process that is no copy of ours holding a lock name, for the lock's tests:
//   lock_peer NAME listen    listens and never accepts
//   lock_peer NAME garbage   accepts every connection and writes garbage into it
//   lock_peer NAME bind      only binds the name
// Writes "r" to standard output once it holds the name, then runs until it is killed.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/instance/instance_lock.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string mode = argv[2];
  bool in_use = false;
  const int fd = instance_lock::bind_abstract(argv[1], &in_use);
  if (fd < 0) return 1;
  if (mode != "bind" && listen(fd, 16) != 0) return 1;
  if (write(1, "r", 1) != 1) return 1;
  if (mode == "garbage") {
    for (;;) {
      const int peer = accept(fd, nullptr, nullptr);
      if (peer < 0) continue;
      const char junk[] = "\x01\xff garbage \x1b[2J";
      (void)!write(peer, junk, sizeof junk);  // kept open: the peer never hangs up
    }
  }
  for (;;) pause();
}
