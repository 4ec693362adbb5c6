// The host side of the single-instance lock: a per-user abstract-namespace Unix socket, held by
// a copy of the program for its whole life. Nothing is written to disk, and the lock vanishes
// with the process.
#pragma once

#include <sys/types.h>

#include <string>
#include <thread>

namespace instance_lock {

// How many names a user's copies may hold: BASE, BASE-1, ... BASE-(kNames - 1). A copy takes the
// next one only when every earlier name is held by something that is no copy of ours.
constexpr int kNames = 4;
std::string nth_name(const std::string& base, int n);

// Binds an abstract-namespace socket of that name (without the leading zero byte). Answers the
// open descriptor; -1 with *in_use true when another socket holds the name, -1 with *in_use false
// on any other failure.
int bind_abstract(const std::string& name, bool* in_use);

// Who holds a name that is taken, as a connection to it tells. The connection's peer credentials
// name the process that listens and its user; it is a copy of ours when it runs as `user` and
// runs our own program (its executable is the same file as ours, by device and inode). Nothing
// is read from it, so a copy that is busy or stopped still counts.
enum class Holder {
  silent,  // nothing listens there (a socket that only binds the name), or its queue is full
  copy,    // a copy of our program, run by `user`
  other,   // a listening socket of anything else: another user, or another program
};
Holder ask_holder(const std::string& name, uid_t user);

// The lock a copy holds: the bound, listening name, and a small thread that accepts every
// connection at once and closes it unread, so nobody can fill its queue while the program is busy
// (or keep kernel memory pinned by connecting and never reading). Ends, and frees the name, with
// release() or the object.
class Lock {
 public:
  Lock() = default;
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  ~Lock() { release(); }
  bool held() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }  // empty while nothing is held
  void release();

 private:
  friend bool held_by_another_copy(const std::string&, uid_t, Lock*);
  bool start(int fd, const std::string& name);
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  std::string name_;
  std::thread listener_;
};

// Takes the lock for `user` under `base`: probes the names in order. A name held by a copy of
// ours answers true (another copy runs: refuse to start) and nothing is held. Otherwise answers
// false, and *lock holds the first name that was free (nothing when every name is taken by other
// holders, or none can be bound: the program starts without the lock).
bool held_by_another_copy(const std::string& base, uid_t user, Lock* lock);

}  // namespace instance_lock
