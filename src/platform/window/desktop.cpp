// HostOpen: a file or folder handed to the desktop's opener, as a process of its own.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/window/winsys.h"

extern char** environ;

namespace {

// The first executable regular file of that name in PATH's folders ("" for none). Empty and
// relative entries are skipped: the working directory is no place to take a program from.
std::string find_on_path(const char* name) {
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty() || folder[0] != '/') continue;
    const std::string candidate = folder + "/" + name;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

// Starts `program` with `args` (args[0] included) and does not wait for it. A middle process
// (fork) starts the opener with posix_spawn and ends at once, answering through its exit status
// whether the start worked; only the middle process is waited for, and the opener, whose parent
// it was, goes to the system, which reaps it. Everything posix_spawn needs is made before the fork,
// so the middle process only calls posix_spawn and _exit.
bool spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  bool ready = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // No descriptor of ours (the display's connection, the terminal, the instance lock) goes along.
  ready = ready && posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
#endif
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU,
                  SIGWINCH, SIGUSR1, SIGUSR2}) {
    sigaddset(&defaults, sig);
  }
  ready = ready && posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
          posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
          posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                     POSIX_SPAWN_SETSIGDEF) == 0;
  bool started = false;
  if (ready) {
    const pid_t middle = ::fork();
    if (middle == 0) {
      pid_t opener;
      const int error = posix_spawn(&opener, program.c_str(), &actions, &attributes, argv.data(), environ);
      _exit(error == 0 ? 0 : 1);
    }
    if (middle > 0) {
      int status = 0;
      pid_t got;
      do {
        got = ::waitpid(middle, &status, 0);
      } while (got < 0 && errno == EINTR);
      started = got == middle && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return started;
}

}  // namespace

int HostOpen(LPCSTR host_path) {
  if (host_path == nullptr || host_path[0] == 0) return HOSTOPEN_FAILED;
  const winsys::Backend* host = winsys::backend();
  if (host != nullptr && !host->has_desktop()) return HOSTOPEN_NO_DESKTOP;
  std::string program = find_on_path("xdg-open");
  std::vector<std::string> args;
  if (!program.empty()) {
    // xdg-open takes no "--"; a host path is absolute, so it never begins with a dash.
    args = {program, host_path};
  } else {
    program = find_on_path("gio");
    if (program.empty()) return HOSTOPEN_NO_OPENER;
    args = {program, "open", "--", host_path};
  }
  return spawn_detached(program, args) ? HOSTOPEN_STARTED : HOSTOPEN_FAILED;
}
