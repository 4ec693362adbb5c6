// corvane-drive [SCRIPT]: the program on the headless backend, fed by a script (a file, or
// standard input), printing what a person would see happen. The script is read and checked whole
// before the program starts.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "app/drive/driver.h"
#include "app/drive/script.h"
#include "app/drive/text.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps blocks of its own that it never gives back before the process ends; they are
// not ours to free (the leak checker of sanitizer builds reads this list).
// The list is used quietly: standard error carries only the driver's own reports.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace {

const char kUsage[] =
    "usage: corvane-drive [--help] [--version] [--] [SCRIPT]\n"
    "Runs CorVane without a screen, fed by SCRIPT (or standard input), one command a line:\n"
    "  scene (before the start): drives MAP, cwd PATH, size W H, maxavail N, second-copy\n"
    "  anywhere: answer ok|yes|no, clipboard-busy on|off, clipboard-broken on|off, host-clipboard TEXT\n"
    "  input: type TEXT, key KEY, click NAME, click FOUNDWND N [shift|ctrl], dblclick FOUNDWND N,\n"
    "         pick N, resize W H, sysmenu about|close, close\n"
    "  wait, print WHAT, screenshot FILE, during N COMMAND\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "  --         the next argument is the script, even when it begins with \"-\"\n"
    "Exit status: the program's exit code; 3 when the script ends while it runs; 2 for a\n"
    "line that does not parse or cannot apply (its number on standard error), an unknown\n"
    "option or a script that cannot be read.\n";

}  // namespace

int main(int argc, char** argv) {
  // The options come first; "--" ends them, so a script named "--help" is run as "-- --help".
  int first = 1;
  for (; first < argc; ++first) {
    const std::string arg = argv[first];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (arg == "--version") {
      std::fputs("corvane-drive " CORVANE_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (arg == "--") {
      ++first;
      break;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "corvane-drive: unknown option \"%s\"\n%s", drive::escape_text(arg).c_str(), kUsage);
      return 2;
    }
    break;
  }
  if (argc - first > 1) {
    std::fprintf(stderr, "usage: corvane-drive [--help] [--version] [--] [SCRIPT]\n");
    return 2;
  }
  std::string script;
  if (first < argc) {
    std::ifstream in(argv[first], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "corvane-drive: cannot read the script %s\n", drive::escape_text(argv[first]).c_str());
      return 2;
    }
    script.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    script.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }

  const drive::ParseResult parsed = drive::parse_script(script);
  if (parsed.error_line > 0) {
    std::fprintf(stderr, "corvane-drive: line %d: %s\n", parsed.error_line,
                 drive::escape_text(parsed.error).c_str());
    return 2;
  }
  // One stream for everything printed, in the order things happen; flushed after every item.
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  const int status = drive::run_script(parsed.commands, stdout);
  std::fflush(stdout);
  return status;
}
