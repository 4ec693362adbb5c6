// corvane: the program in a real window, or in the terminal. Without a host to draw on it says so
// and exits with 1. --help and --version are answered before any display or terminal is opened.
#include <cstdio>
#include <string>
#include <string_view>

#include "app/common/instance_lock.h"
#include "app/common/resources.h"
#include "platform/backend/host.h"
#include "platform/backend/paint/paint.h"
#include "platform/files/dosfs.h"
#include "platform/window/winsys.h"
#include "shell/winmain.h"

namespace {

const char kUsage[] =
    "usage: corvane [--help] [--version]\n"
    "Opens CorVane, the file finder, in a window (X11 or Wayland), or in the terminal when there\n"
    "is no display and standard input and output are a terminal. It takes no other arguments\n"
    "and keeps no settings; see corvane(1) for the keys, the drive map and the environment.\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "Exit status: the program's own (0 when it is closed); 1 when there is no display and no\n"
    "terminal to draw in; 2 for an unknown option or an argument.\n";

// An argument as a message shows it: printable ASCII, anything else as "?", at most 200 bytes.
std::string shown(std::string_view arg) {
  std::string out;
  for (const char ch : arg.substr(0, 200)) out += (ch >= 0x20 && ch < 0x7F) ? ch : '?';
  return out;
}

// Reads the options; true when the program is to start, else *code is the exit status. After
// "--" nothing is an option; the program takes no argument at all.
bool read_options(int argc, char** argv, int* code) {
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options && (arg == "--help" || arg == "-h")) {
      std::fputs(kUsage, stdout);
      *code = std::fflush(stdout) == 0 ? 0 : 1;
      return false;
    }
    if (options && arg == "--version") {
      std::fputs("corvane " CORVANE_VERSION "\n", stdout);
      *code = std::fflush(stdout) == 0 ? 0 : 1;
      return false;
    }
    if (options && arg == "--") {
      options = false;
      continue;
    }
    const bool option = options && arg.size() > 1 && arg[0] == '-';
    std::fprintf(stderr, "corvane: %s \"%s\"\n%s", option ? "unknown option" : "unexpected argument",
                 shown(arg).c_str(), kUsage);
    *code = 2;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int code = 0;
  if (!read_options(argc, argv, &code)) return code;
  std::string error;
  std::unique_ptr<backend::Host> host = backend::open_host(&error);
  if (!host) {
    std::fprintf(stderr, "corvane: %s\n", error.c_str());
    return 1;
  }
  winsys::set_backend(&host->backend());
  // The terminal measures text in its cells; the window in the fonts it paints with.
  if (host->kind() == backend::Kind::Sdl) paint::install_font_measure();
  dosfs::init_drive_map();
  register_corvane_resources();
  StartOptions options;
  options.previous_instance = another_copy_running();
  code = run_program(options);
  close_program_windows();
  winsys::set_backend(nullptr);
  return code;
}
