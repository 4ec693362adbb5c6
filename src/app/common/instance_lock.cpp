// The single-instance lock: the program's step at start-up, over the platform's lock.
#include "app/common/instance_lock.h"

#include <unistd.h>

bool another_copy_running() {
  // The lock is held until the process ends.
  static instance_lock::Lock lock;
  static const bool running =
      instance_lock::held_by_another_copy("corvane-" + std::to_string(getuid()), getuid(), &lock);
  return running;
}
