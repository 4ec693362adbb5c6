// The single-instance lock of the program in the real window.
#pragma once

#include <string>

// Takes the per-user lock on the first call: an abstract-namespace Unix socket named
// "corvane-<uid>", bound and kept open for the life of the process (not inherited by programs it
// starts). Nothing is written to disk, and the lock vanishes with the process. Answers true when
// another process holds it; every later call answers what the first found.
bool another_copy_running();

namespace instance_lock {
// Binds an abstract-namespace socket of that name (without the leading zero byte). Answers the
// open descriptor; -1 with *in_use true when another socket holds the name, -1 with *in_use false
// on any other failure.
int bind_abstract(const std::string& name, bool* in_use);
}  // namespace instance_lock
