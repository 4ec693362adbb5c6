// The best-match text search: every window of every eligible file is scored against the query;
// each file's best place enters the best-match table, which is listed after every file.
#include <cstdlib>
#include <cstring>

#include "results/table.h"
#include "search/outcome.h"
#include "search/score.h"
#include "search/textkernel.h"
#include "search/textsearch.h"
#include "shell/state.h"

namespace {

// TEXT_BUFFER as the score reads it, for the bound of each window, with the first look chosen
// and the table's entry bar as last published: the context of the per-file test too.
BestContext BEST_CONTEXT;
const BestQuery& BEST_QUERY = BEST_CONTEXT.query;

// CORVANE_PLAIN_SCORE=1 scores every window in turn, as the plain algorithm does.
bool plain_score_wanted() {
  const char* value = std::getenv("CORVANE_PLAIN_SCORE");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// CORVANE_NO_AVX2=1 keeps the first look of the fast scan to the plain one, byte by byte.
bool wide_first_look_wanted() {
  const char* value = std::getenv("CORVANE_NO_AVX2");
  return value == nullptr || std::strcmp(value, "1") != 0;
}

void best_file_start() { BESTCORRELOFFILE = 0; }

void best_file_end() {
  ADDTOMATRIX(BESTCORRELOFFILE, TEXTPOSTSTR);
  // what a worker's test compares with from now on
  BEST_CONTEXT.bar.store(table_entry_bar(), std::memory_order_release);
  POSTBESTFINDS();
}

void best_end_actions() {
  POSTBESTFINDS();
  COMPLETED();
  SET_SEARCH_LABEL();
}

// The positions JPTR to `last` of the chunk, each scored in turn: the plain position test.
bool plain_test_positions(int32_t last) {
  for (; JPTR <= last; ++JPTR) {
    MAKEBESTTEXTG_LINE();
    CORRELATE_TEXT();
    if (BETTERFIND) SAVEBESTTEXT();
  }
  return false;
}

// The same positions, scored only where the window could still matter: where it could beat the
// file's best so far (only a strictly higher score replaces it) and also the table's lowest
// entry (a file whose best does not beat that enters nothing). So every new best that can end up
// as the file's entry is found at the very position, with the very score and line, that the
// plain test gives it; a file that cannot enter may keep a lower best, which the table refuses
// all the same. The table does not change while a file is scanned.
bool fast_test_positions(int32_t last) {
  const uint16_t bar = table_entry_bar();
  const auto threshold = [bar] { return BESTCORRELOFFILE > bar ? BESTCORRELOFFILE : bar; };
  best_scan_positions(BEST_QUERY, FILE_BUFFER, JPTR, last, threshold(), [&threshold](int32_t at) {
    JPTR = at;
    MAKEBESTTEXTG_LINE();
    CORRELATE_TEXT();
    if (BETTERFIND) SAVEBESTTEXT();
    return threshold();
  });
  return false;
}

// The file's best place, from the outcome of the per-file test: scored as the fast test scores
// it there, which makes it the file's best.
bool replay_best_place(const ScanPlace&) {
  MAKEBESTTEXTG_LINE();
  CORRELATE_TEXT();
  if (BETTERFIND) SAVEBESTTEXT();
  return false;
}

// A best found against an older bar counts only if it beats the bar now: else the fast test,
// which compares with the bar of now, finds no best in the file, and the table refuses it.
bool best_place_stands(const ScanPlace& place) { return place.score > table_entry_bar(); }

constexpr TextScanSteps FAST_STEPS = {
    .file_start = best_file_start,
    .test_positions = fast_test_positions,
    .file_end = best_file_end,
    .stop_actions = best_end_actions,
    .test = best_outcome,
    .context = &BEST_CONTEXT,
    .replay_place = replay_best_place,
    .place_stands = best_place_stands,
};

constexpr TextScanSteps PLAIN_STEPS = {
    .file_start = best_file_start,
    .test_positions = plain_test_positions,
    .file_end = best_file_end,
    .stop_actions = best_end_actions,
};

const TextScanSteps* BEST_STEPS = &FAST_STEPS;

PhaseEnd best_files_phase() { return TEXT_FILES_PHASE(*BEST_STEPS); }

}  // namespace

void SAVEBESTTEXT() { build_text_result_line(); }

void FINDBESTTEXT() {
  if (ZEROOUT) EMPTYTABLE();
  TEXT_LENGTH = static_cast<uint16_t>(strnlen(NULLT_BUFFER, MAX_TEXT_QUERY));
  BEST_STEPS = plain_score_wanted() ? &PLAIN_STEPS : &FAST_STEPS;
  BEST_CONTEXT.wide = use_wide_first_look(wide_first_look_wanted());
  prepare_best_query(BEST_CONTEXT.query, reinterpret_cast<const uint8_t*>(TEXT_BUFFER), TEXT_LENGTH);
  BEST_CONTEXT.bar.store(table_entry_bar(), std::memory_order_release);
  choose_parallel_scan();
  WalkHooks hooks;
  hooks.text_walk = true;
  hooks.files_phase = best_files_phase;
  hooks.end_actions = best_end_actions;
  hooks.stop_actions = best_end_actions;
  WALKDRIVE(hooks);
  parallel_scan_over();
}
