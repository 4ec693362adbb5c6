// The program thread's share of a text search when the per-file tests have run elsewhere: the
// search scanning every file itself (CORVANE_NO_PARALLEL_SCAN=1), against the same search replaying
// outcomes that the tests' double of the read-ahead workers computed, all of them, when the test
// was handed over (that time is measured apart and taken off). Read-ahead is off in both, so the
// opens, reads and closes left are the plain ones; the listings match or the program exits with 1.
// usage: bench_replay ROOT QUERY [MATCHES]    (MATCHES: 0 for the exact search, else 1 to 100 best)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/program/scan_double.h"
#include "app/common/resources.h"
#include "platform/backend/headless/headless.h"
#include "platform/files/dosfs.h"
#include "platform/window/winsys.h"
#include "results/table.h"
#include "search/request.h"
#include "search/textsearch.h"
#include "shell/shell.h"
#include "shell/state.h"
#include "shell/winmain.h"

namespace {

std::vector<std::string> listing() {
  std::vector<std::string> lines;
  const LRESULT count = SendMessage(FOUNDWND, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char line[300] = {};
    SendMessage(FOUNDWND, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
    lines.emplace_back(line);
  }
  return lines;
}

double run(const std::string& query, int matches) {
  std::memset(TEXT_BUFFER, 0, sizeof TEXT_BUFFER);
  std::memcpy(TEXT_BUFFER, query.data(), std::min<size_t>(query.size(), MAX_TEXT_QUERY));
  CAPITALIZE_TEXT_BUFFER();
  std::memcpy(NULLT_BUFFER, TEXT_BUFFER, sizeof TEXT_BUFFER);
  NULLT_BUFFER[sizeof TEXT_BUFFER] = 0;
  if (matches > 0) {
    MAXBEST = static_cast<uint8_t>(matches);
    MAXBESTX2 = static_cast<uint8_t>(2 * matches);
  }
  ZEROOUT = true;
  SEARCHDRIVE = 'C';
  SendMessage(FOUNDWND, LB_RESETCONTENT, 0, 0);
  const auto start = std::chrono::steady_clock::now();
  if (matches > 0) {
    FINDBESTTEXT();
  } else {
    FINDEXACTTEXT();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_replay ROOT QUERY [MATCHES]\n");
    return 2;
  }
  const std::string root = argv[1], query = argv[2];
  const int matches = argc > 3 ? std::atoi(argv[3]) : 0;
  headless::HeadlessBackend host;
  winsys::set_backend(&host);
  register_corvane_resources();
  bool same = false;
  bool done = false;
  host.on_idle = [&] {
    if (!done) {
      done = true;
      dosfs::set_drive_map({{'C', DRIVE_FIXED, root}});
      dosfs::set_working_directory(root);
      dosfs::set_read_ahead(0, 0);
      double plain = 1e9, replay = 1e9, tests = 0;
      std::vector<std::string> plain_lines, replay_lines;
      int files = 0;
      for (int round = 0; round < 3; ++round) {
        // (BENCH_REPLAY_ONLY=1 leaves the plain runs out, for a profile of the replay alone)
        if (std::getenv("BENCH_REPLAY_ONLY") == nullptr) {
          setenv("CORVANE_NO_PARALLEL_SCAN", "1", 1);
          plain = std::min(plain, run(query, matches));
          plain_lines = listing();
        }
        unsetenv("CORVANE_NO_PARALLEL_SCAN");
        scantest::ScanDouble d;
        d.mode = scantest::ScanDouble::Mode::AtHandOver;
        d.roots = {root};
        d.install();
        const double t = run(query, matches);
        if (t - d.hand_over_seconds < replay) {
          replay = t - d.hand_over_seconds;
          tests = d.hand_over_seconds;
        }
        files = d.answered;
        replay_lines = listing();
        d.uninstall();
        dosfs::set_read_ahead(0, 0);
      }
      same = plain_lines == replay_lines;
      std::printf("%s \"%s\": scanning itself %.3f s; replaying %.3f s (the tests took %.3f s apart); "
                  "%d files replayed: %.2f us a file scanning, %.2f us replaying; listings %s\n",
                  matches > 0 ? "best-match text search" : "exact text search", query.c_str(), plain, replay, tests,
                  files, files ? plain / files * 1e6 : 0.0, files ? replay / files * 1e6 : 0.0,
                  same ? "identical" : "DIFFER");
    }
    PostMessage(WINDOW, WM_COMMAND, IDCANCEL_, MAKELONG(0, 1));
  };
  const int code = run_program({});
  return code != 0 ? code : same ? 0 : 1;
}
