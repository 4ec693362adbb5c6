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

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::printf(
        "usage: corvane-drive [SCRIPT]\n"
        "Runs CorVane without a screen, fed by SCRIPT (or standard input), one command a line:\n"
        "  scene (before the start): drives MAP, cwd PATH, size W H, maxavail N, second-copy\n"
        "  anywhere: answer ok|yes|no, clipboard-busy on|off, clipboard-broken on|off, host-clipboard TEXT\n"
        "  input: type TEXT, key KEY, click NAME, click FOUNDWND N [shift|ctrl], dblclick FOUNDWND N,\n"
        "         pick N, resize W H, sysmenu about|close, close\n"
        "  wait, print WHAT, screenshot FILE, during N COMMAND\n"
        "Exit status: the program's exit code; 3 when the script ends while it runs; 2 for a\n"
        "line that does not parse or cannot apply (its number on standard error).\n");
    return 0;
  }
  if (argc > 2) {
    std::fprintf(stderr, "usage: corvane-drive [SCRIPT]\n");
    return 2;
  }
  std::string script;
  if (argc == 2) {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "corvane-drive: cannot read the script %s\n", drive::escape_text(argv[1]).c_str());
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
