// The best-match text search, fast and plain, on one tree, in the program itself (headless): the
// program's own search, then the same search whose position test scores every window in turn
// (window copied, folded and scored at each position, as the plain algorithm does), through the
// same walk, content scan and table. Prints both times, their ratio and whether the two listings
// are identical; exits with 1 when they differ.
// usage: bench_text_plain ROOT QUERY [MATCHES [LISTING]]
//   MATCHES: 1, 5, 10, 20 or 100 (default 100); LISTING: a file that receives the listing, a line each
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/common/resources.h"
#include "platform/backend/headless/headless.h"
#include "platform/files/dosfs.h"
#include "platform/window/winsys.h"
#include "results/table.h"
#include "search/request.h"
#include "search/score.h"
#include "search/textsearch.h"
#include "shell/shell.h"
#include "shell/state.h"
#include "shell/winmain.h"

namespace {

bool plain_test_positions(int32_t last) {
  for (; JPTR <= last; ++JPTR) {
    MAKEBESTTEXTG_LINE();
    CORRELATE_TEXT();
    if (BETTERFIND) SAVEBESTTEXT();
  }
  return false;
}

void plain_end_actions() {
  POSTBESTFINDS();
  COMPLETED();
  SET_SEARCH_LABEL();
}

constexpr TextScanSteps PLAIN_STEPS = {
    .file_start = [] { BESTCORRELOFFILE = 0; },
    .test_positions = plain_test_positions,
    .file_end = [] {
      ADDTOMATRIX(BESTCORRELOFFILE, TEXTPOSTSTR);
      POSTBESTFINDS();
    },
    .stop_actions = plain_end_actions,
};

void PLAINFINDBESTTEXT() {
  if (ZEROOUT) EMPTYTABLE();
  TEXT_LENGTH = static_cast<uint16_t>(strnlen(NULLT_BUFFER, MAX_TEXT_QUERY));
  WalkHooks hooks;
  hooks.text_walk = true;
  hooks.files_phase = [] { return TEXT_FILES_PHASE(PLAIN_STEPS); };
  hooks.end_actions = plain_end_actions;
  hooks.stop_actions = plain_end_actions;
  WALKDRIVE(hooks);
}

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

// The request's part for one drive: the query raised into TEXT_BUFFER and NULLT_BUFFER, the count.
double run(void (*search)(), const std::string& query, int matches) {
  std::memset(TEXT_BUFFER, 0, sizeof TEXT_BUFFER);
  std::memcpy(TEXT_BUFFER, query.data(), std::min<size_t>(query.size(), MAX_TEXT_QUERY));
  CAPITALIZE_TEXT_BUFFER();
  std::memcpy(NULLT_BUFFER, TEXT_BUFFER, sizeof TEXT_BUFFER);
  NULLT_BUFFER[sizeof TEXT_BUFFER] = 0;
  MAXBEST = static_cast<uint8_t>(matches);
  MAXBESTX2 = static_cast<uint8_t>(2 * matches);
  ZEROOUT = true;
  SEARCHDRIVE = 'C';
  SendMessage(FOUNDWND, LB_RESETCONTENT, 0, 0);
  const auto start = std::chrono::steady_clock::now();
  search();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_text_plain ROOT QUERY [MATCHES]\n");
    return 2;
  }
  const std::string root = argv[1], query = argv[2];
  const int matches = argc > 3 ? std::atoi(argv[3]) : 100;
  const char* listing_file = argc > 4 ? argv[4] : nullptr;
  headless::HeadlessBackend host;
  winsys::set_backend(&host);
  register_corvane_resources();
  bool same = false, done = false;
  host.on_idle = [&] {
    if (done) {
      PostMessage(WINDOW, WM_COMMAND, IDCANCEL_, MAKELONG(0, 1));
      return;
    }
    done = true;
    dosfs::set_drive_map({{'C', DRIVE_FIXED, root}});
    dosfs::set_working_directory(root);
    const double fast = run(FINDBESTTEXT, query, matches);
    const std::vector<std::string> fast_lines = listing();
    const double plain = run(PLAINFINDBESTTEXT, query, matches);
    const std::vector<std::string> plain_lines = listing();
    same = fast_lines == plain_lines;
    if (listing_file != nullptr) {
      if (FILE* f = std::fopen(listing_file, "w")) {
        for (const auto& line : fast_lines) std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
      }
    }
    std::printf("best-match text search for \"%s\", %d best: fast %.3f s, plain %.3f s, plain/fast %.1f; "
                "listings %s (%zu lines)\n",
                query.c_str(), matches, fast, plain, plain / fast, same ? "identical" : "DIFFER", fast_lines.size());
    if (!same) {
      for (size_t i = 0; i < std::max(fast_lines.size(), plain_lines.size()); ++i) {
        const std::string a = i < fast_lines.size() ? fast_lines[i] : "(none)";
        const std::string b = i < plain_lines.size() ? plain_lines[i] : "(none)";
        if (a != b) std::printf("line %zu:\n  fast:  %s\n  plain: %s\n", i, a.c_str(), b.c_str());
      }
    }
    PostMessage(WINDOW, WM_COMMAND, IDCANCEL_, MAKELONG(0, 1));
  };
  const int code = run_program({});
  return code != 0 ? code : same ? 0 : 1;
}
