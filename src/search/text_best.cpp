// The best-match text search: every window of every eligible file is scored against the query;
// each file's best place enters the best-match table, which is listed after every file.
#include <cstring>

#include "results/table.h"
#include "search/score.h"
#include "search/textkernel.h"
#include "search/textsearch.h"
#include "shell/state.h"

namespace {

BestQuery BEST_QUERY;  // TEXT_BUFFER as the score reads it, for the bound of each window

void best_file_start() { BESTCORRELOFFILE = 0; }

void best_file_end() {
  ADDTOMATRIX(BESTCORRELOFFILE, TEXTPOSTSTR);
  POSTBESTFINDS();
}

void best_end_actions() {
  POSTBESTFINDS();
  COMPLETED();
  SET_SEARCH_LABEL();
}

// The positions JPTR to `last` of the chunk, each scored unless its window cannot beat the
// file's best so far.
bool best_test_positions(int32_t last) {
  best_scan_positions(BEST_QUERY, FILE_BUFFER, JPTR, last, BESTCORRELOFFILE, [](int32_t at) {
    JPTR = at;
    MAKEBESTTEXTG_LINE();
    CORRELATE_TEXT();
    if (BETTERFIND) SAVEBESTTEXT();
    return BESTCORRELOFFILE;
  });
  return false;
}

constexpr TextScanSteps BEST_STEPS = {
    .file_start = best_file_start,
    .test_positions = best_test_positions,
    .file_end = best_file_end,
    .stop_actions = best_end_actions,
};

PhaseEnd best_files_phase() { return TEXT_FILES_PHASE(BEST_STEPS); }

}  // namespace

void SAVEBESTTEXT() { build_text_result_line(); }

void FINDBESTTEXT() {
  if (ZEROOUT) EMPTYTABLE();
  TEXT_LENGTH = static_cast<uint16_t>(strnlen(NULLT_BUFFER, MAX_TEXT_QUERY));
  prepare_best_query(BEST_QUERY, reinterpret_cast<const uint8_t*>(TEXT_BUFFER), TEXT_LENGTH);
  WalkHooks hooks;
  hooks.text_walk = true;
  hooks.files_phase = best_files_phase;
  hooks.end_actions = best_end_actions;
  hooks.stop_actions = best_end_actions;
  WALKDRIVE(hooks);
}
