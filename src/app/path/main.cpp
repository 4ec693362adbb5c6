// corvane-path [-0] [DOS-PATH...]: the host paths of DOS paths, through the program's own drive
// map and 8.3 names. With no paths it reads lines from standard input, so copied results lines
// (a path, then for a text result " ... " and an excerpt) can be piped in as they stand. It reads
// folder listings only, never a file's contents, and writes nothing but its output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/files/dosfs.h"

namespace {

const char kUsage[] =
    "usage: corvane-path [-0] [DOS-PATH...]\n"
    "Prints the host path of each DOS path, such as C:\\DOCS\\MYLETT~1.TXT, one per line, in the\n"
    "order given. The drive letters are those CorVane uses (CORVANE_DRIVES, else the mounted disks)\n"
    "and the names are its 8.3 names and aliases, as the folders hold them now.\n"
    "With no DOS-PATH, reads lines from standard input: a results line is taken as it stands (the\n"
    "path ends at its first blank; a carriage return at the end of a line is dropped), so\n"
    "  xclip -o -selection clipboard | corvane-path\n"
    "gives the host paths of the copied results.\n"
    "  -0      end each host path with a NUL byte instead of a newline (for xargs -0)\n"
    "  --help  show this text\n"
    "A line that holds no path, a path without a drive letter, with a letter that is no drive, or\n"
    "that names nothing is reported on standard error with its line (or argument) number, and\n"
    "nothing is printed for it. Exit status: 0 when every line gave a host path, 1 when any did\n"
    "not, 2 for an unknown option.\n";

// Text for a message: control bytes and bytes from 0x7F up shown as \xNN, so that no escape
// sequence from a line reaches the terminal.
std::string shown(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte < 0x7F) {
      out += ch;
      continue;
    }
    char code[5];
    std::snprintf(code, sizeof code, "\\x%02X", byte);
    out += code;
  }
  return out;
}

struct Run {
  char separator = '\n';
  bool failed = false;
};

// One line (or argument): its path is everything up to the first blank, as the program's reader
// takes the path of a results line.
void convert(Run& run, std::string_view where, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::string_view path = line.substr(0, line.find_first_of(std::string_view(" \0", 2)));
  const auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "corvane-path: %.*s: %s\n", int(where.size()), where.data(), why.c_str());
    run.failed = true;
  };
  if (path.empty()) return fail("no path in \"" + shown(line) + "\"");
  const std::string quoted = '"' + shown(path) + '"';  // a char first: GCC 12 -Wrestrict
  const char letter = path[0];
  const bool is_letter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  if (path.size() < 2 || path[1] != ':' || !is_letter) return fail(quoted + " has no drive letter");
  const int drive = (letter & ~0x20) - 'A';
  if (GetDriveType(drive) == 0) return fail(quoted + ": " + char(letter & ~0x20) + ": is no drive");
  std::string host;
  if (!dosfs::resolve_path(std::string(path), &host)) return fail(quoted + " names nothing");
  std::fwrite(host.data(), 1, host.size(), stdout);
  std::fputc(run.separator, stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Run run;
  int first = 1;
  for (; first < argc; ++first) {
    const std::string_view arg = argv[first];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (arg == "-0") {
      run.separator = '\0';
    } else if (arg == "--") {
      ++first;
      break;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "corvane-path: unknown option \"%s\"\n%s", shown(arg).c_str(), kUsage);
      return 2;
    } else {
      break;
    }
  }
  dosfs::init_drive_map();
  if (first < argc) {
    for (int i = first; i < argc; ++i) convert(run, "argument " + std::to_string(i - first + 1), argv[i]);
  } else {
    std::string line;
    for (long number = 1; std::getline(std::cin, line); ++number) convert(run, "line " + std::to_string(number), line);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "corvane-path: cannot write the output: %s\n", std::strerror(errno));
    return 1;
  }
  return run.failed ? 1 : 0;
}
