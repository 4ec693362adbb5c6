// corvane-path [-0] [DOS-PATH...]: the host paths of DOS paths, through the program's own drive
// map and 8.3 names. With no paths it reads lines from standard input, so copied results lines
// (a path, then for a text result " ... " and an excerpt) can be piped in as they stand. It reads
// folder listings only, never a file's contents, and writes nothing but its output.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/escape.h"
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
    "  -0         end each host path with a NUL byte instead of a newline (for xargs -0)\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "  --         the arguments that follow are DOS paths, even when they begin with \"-\"\n"
    "A line that holds no path, a path without a drive letter, with a letter that is no drive, that\n"
    "names nothing, or that names a link to a file outside its drive (which CorVane does not read)\n"
    "is reported on standard error with its line (or argument) number, and\n"
    "nothing is printed for it. Exit status: 0 when every line gave a host path, 1 when any did\n"
    "not, 2 for an unknown option.\n";

// Text for a message: the rule every binary shows texts by (control bytes, C1 controls and
// bytes outside UTF-8 as \xHH), so that no escape sequence from a line reaches the terminal;
// a text longer than kEchoBytes is cut there and says how long it was.
constexpr size_t kEchoBytes = 200;
// Of a line read from standard input only its first kLineBytes are held (a DOS path has at most
// 260 bytes, a results line a few hundred): the rest is counted and passed over.
constexpr size_t kLineBytes = 64 * 1024;
std::string shown(std::string_view text, size_t whole = 0) {
  whole = std::max(whole, text.size());
  if (whole <= kEchoBytes) return base::escape_text(text);
  return base::escape_text(text.substr(0, base::utf8_prefix(text, kEchoBytes))) + "... (" + std::to_string(whole) + " bytes)";
}

// Reads standard input line by line in blocks, holding at most kLineBytes of each line.
class LineReader {
 public:
  // false at the end of the input. *whole: the line's own length, all of it.
  bool next(std::string* line, size_t* whole) {
    line->clear();
    *whole = 0;
    bool any = false;
    for (;;) {
      if (at_ == end_) {
        if (done_) return any;
        const size_t n = std::fread(block_, 1, sizeof block_, stdin);
        if (n == 0) {
          done_ = true;
          return any;
        }
        at_ = 0;
        end_ = n;
      }
      any = true;
      const char* start = block_ + at_;
      const void* nl = std::memchr(start, '\n', end_ - at_);
      const size_t take = nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) : end_ - at_;
      if (line->size() < kLineBytes) line->append(start, std::min(take, kLineBytes - line->size()));
      *whole += take;
      at_ += take;
      if (nl) {
        ++at_;
        return true;
      }
    }
  }

 private:
  char block_[64 * 1024];
  size_t at_ = 0, end_ = 0;
  bool done_ = false;
};

struct Run {
  char separator = '\n';
  bool failed = false;
};

// One line (or argument): its path is everything up to the first blank, as the program's reader
// takes the path of a results line.
void convert(Run& run, std::string_view where, std::string_view line, size_t whole = 0) {
  const bool held_all = whole <= line.size();
  if (held_all && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::string_view path = line.substr(0, line.find_first_of(std::string_view(" \0", 2)));
  const auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "corvane-path: %.*s: %s\n", int(where.size()), where.data(), why.c_str());
    run.failed = true;
  };
  if (path.empty()) return fail("no path in \"" + shown(line, whole) + "\"");
  // A path that runs on past what was held runs on to the end of the line.
  const bool cut = !held_all && path.size() == line.size();
  const std::string quoted = '"' + shown(path, cut ? whole : path.size()) + '"';  // GCC 12: a char first
  const char letter = path[0];
  const bool is_letter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  if (path.size() < 2 || path[1] != ':' || !is_letter) return fail(quoted + " has no drive letter");
  const int drive = (letter & ~0x20) - 'A';
  if (GetDriveType(drive) == 0) return fail(quoted + ": " + char(letter & ~0x20) + ": is no drive");
  std::string host;
  if (cut) return fail(quoted + " names nothing");
  bool leads_out = false;
  if (!dosfs::resolve_path(std::string(path), &host, &leads_out)) {
    return fail(quoted + (leads_out ? " is a link that leads out of its drive" : " names nothing"));
  }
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
    if (arg == "--version") {
      std::fputs("corvane-path " CORVANE_VERSION "\n", stdout);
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
    static LineReader reader;
    std::string line;
    size_t whole = 0;
    for (long number = 1; reader.next(&line, &whole); ++number) {
      convert(run, "line " + std::to_string(number), line, whole);
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "corvane-path: cannot write the output: %s\n", std::strerror(errno));
    return 1;
  }
  return run.failed ? 1 : 0;
}
