// The single-instance lock of the program in the real window.
#pragma once

#include <sys/types.h>

#include <string>

// Takes the per-user lock on the first call: an abstract-namespace Unix socket named
// "corvane-<uid>", bound, listening and kept open for the life of the process (not inherited by
// programs it starts). Nothing is written to disk, and the lock vanishes with the process. Answers
// true when another copy of this user holds it; every later call answers what the first found.
bool another_copy_running();

namespace instance_lock {
// Binds an abstract-namespace socket of that name (without the leading zero byte). Answers the
// open descriptor; -1 with *in_use true when another socket holds the name, -1 with *in_use false
// on any other failure.
int bind_abstract(const std::string& name, bool* in_use);

// Who holds a name that is taken, as a connection to it tells: a copy of ours listens, and the
// connection's peer credentials give the user it runs as.
enum class Holder {
  silent,      // nothing listens there (a socket that only binds the name), or its queue is full
  user,        // a listening socket of the user asked about
  other_user,  // a listening socket of another user
};
Holder ask_holder(const std::string& name, uid_t user);

// The lock for `user` under `name`: binds and listens, and answers false (start) with *fd the
// descriptor to keep open. When the name is taken it asks the holder: true (refuse to start) only
// when the holder is a copy of the same user; a name taken by another user, or by a holder that
// does not answer, is no copy of ours (false, *fd -1: start without the lock).
bool held_by_another_copy(const std::string& name, uid_t user, int* fd);
}  // namespace instance_lock
