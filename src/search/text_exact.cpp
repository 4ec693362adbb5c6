// The exact text search: every place of every eligible file where the query occurs, one line
// each, up to the limit of 100 lines.
#include <cstring>

#include "results/list.h"
#include "search/outcome.h"
#include "search/score.h"
#include "search/textkernel.h"
#include "search/textsearch.h"
#include "shell/state.h"

namespace {

constexpr LRESULT LINE_LIMIT = 100;

ExactQuery EXACT_QUERY;  // NULLT_BUFFER as the scan looks for it

void exact_end_actions() {
  POSTNUMBER();
  SET_SEARCH_LABEL();
}

// The place at JPTR matches: its line is listed. True when the list has reached its limit,
// which ends the per-drive search.
bool list_place() {
  POSTEXACTTEXT();
  if (SendMessage(FOUNDWND, LB_GETCOUNT, 0, 0) >= LINE_LIMIT) {
    SetWindowText(MESSAGEWND, TOOMANYMSG);
    SET_SEARCH_LABEL();
    return true;
  }
  return false;
}

// The positions JPTR to `last` of the chunk, compared with the query in order of position.
bool exact_test_positions(int32_t last) {
  for (int32_t at = next_exact_match(EXACT_QUERY, FILE_BUFFER, JPTR, last); at >= 0;
       at = next_exact_match(EXACT_QUERY, FILE_BUFFER, at + 1, last)) {
    JPTR = at;
    if (list_place()) return true;
  }
  return false;
}

bool replay_exact_place(const ScanPlace&) { return list_place(); }

constexpr TextScanSteps EXACT_STEPS = {
    .file_start = nullptr,
    .test_positions = exact_test_positions,
    .file_end = nullptr,
    .stop_actions = exact_end_actions,
    .test = exact_outcome,
    .context = &EXACT_QUERY,
    .replay_place = replay_exact_place,
    .place_stands = nullptr,
};

PhaseEnd exact_files_phase() { return TEXT_FILES_PHASE(EXACT_STEPS); }

}  // namespace

void POSTEXACTTEXT() {
  build_text_result_line();
  const LRESULT added = SendMessage(FOUNDWND, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TEXTPOSTSTR));
  if (added == LB_ERR || added == LB_ERRSPACE) {
    REPORT_REFUSED_LINE();
    POSTNUMBER();
  } else {
    UpdateWindow(FOUNDWND);
  }
}

void FINDEXACTTEXT() {
  TEXT_LENGTH = static_cast<uint16_t>(strnlen(NULLT_BUFFER, MAX_TEXT_QUERY));
  prepare_exact_query(EXACT_QUERY, NULLT_BUFFER);
  choose_parallel_scan();
  WalkHooks hooks;
  hooks.text_walk = true;
  hooks.files_phase = exact_files_phase;
  hooks.files_phase_end = POSTNUMBER;
  hooks.end_actions = exact_end_actions;
  hooks.stop_actions = exact_end_actions;
  WALKDRIVE(hooks);
  parallel_scan_over();
}
