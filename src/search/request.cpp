// The search request: reads the query and the match count, then calls the per-drive search for
// the current drive or for every fixed drive in letter order.
#include "search/request.h"

#include <cstring>

#include "platform/files/dosfs.h"
#include "search/names.h"
#include "search/score.h"
#include "search/textsearch.h"
#include "search/walk.h"
#include "shell/state.h"

// Both public searches go through run_request, which reads the edit field into the mode's own
// buffer, mirrors it zero-terminated in NULLT_BUFFER and picks the exact or best-match routine.
// each_drive then calls that routine once per drive, passing the letter in SEARCHDRIVE and the
// table-clearing request in ZEROOUT.
char DEFDRIVE() { return static_cast<char>('A' + dos_current_drive()); }

void CAPITALIZE_TEXT_BUFFER() {
  for (char& c : TEXT_BUFFER) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
}

uint8_t best_count_for_selection(LRESULT selection) {
  // With nothing selected, CB_ERR (-1) becomes 255 here.
  const uint8_t position = static_cast<uint8_t>(selection & 0xFF);
  const int32_t widened = position;
  if (widened == HINDEX_1) return 1;
  if (widened == HINDEX_5) return 5;
  if (widened == HINDEX_10) return 10;
  if (widened == HINDEX_20) return 20;
  return 100;
}

namespace {

struct Request {
  char* buffer;    // T_BUFFER or TEXT_BUFFER
  // Passed to WM_GETTEXT, whose limit counts the terminating zero: 13 admits 12 characters.
  int size;        // 13 or 250
  bool text;
  void (*exact)();
  void (*best)();
};

void each_drive(void (*search)(), bool best) {
  if (SendMessage(ALLWND, BM_GETCHECK, 0, 0) == 0) {
    SEARCHDRIVE = DEFDRIVE();
    search();
    return;
  }
  for (int n = 0; n <= 25; ++n) {
    if (GetDriveType(n) == DRIVE_FIXED) {
      SEARCHDRIVE = static_cast<char>('A' + n);
      search();
      if (best) ZEROOUT = false;
      // A drive that ran out of memory ends the request: the later drives are not searched.
      if (dosfs::out_of_memory()) return;
    }
  }
}

void run_request(const Request& request) {
  ZEROOUT = true;
  if (SendMessage(EDITWND, WM_GETTEXT, request.size, reinterpret_cast<LPARAM>(request.buffer)) == 0) {
    MessageBox(WINDOW, "No Search String Entered!!!", "", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // Must precede the copy, so that TEXT_BUFFER and NULLT_BUFFER hold the same capitals.
  if (request.text) CAPITALIZE_TEXT_BUFFER();
  std::memcpy(NULLT_BUFFER, request.buffer, request.size);
  NULLT_BUFFER[request.size] = 0;
  if (static_cast<int32_t>(SendMessage(HOWMANYWND, CB_GETCURSEL, 0, 0)) == HINDEX_EXACT) {
    each_drive(request.exact, false);
    return;
  }
  MAXBEST = best_count_for_selection(SendMessage(HOWMANYWND, CB_GETCURSEL, 0, 0));
  // Bounds the table's doubled slot offsets; the largest, 2 * 100 = 200, still fits a byte.
  MAXBESTX2 = static_cast<uint8_t>(2 * MAXBEST);
  each_drive(request.best, true);
}

}  // namespace

void FINDNAMES() { run_request({T_BUFFER, sizeof T_BUFFER, false, FINDEXACTNAMES, FINDBESTNAMES}); }
void FINDTEXT() { run_request({TEXT_BUFFER, sizeof TEXT_BUFFER, true, FINDEXACTTEXT, FINDBESTTEXT}); }

void reset_search_state() {
  WALK_STATE = WalkState{};
  // Assigning in place keeps references such as CORREL bound to live members.
  SCORE_STATE = ScoreState{};
  reset_name_search_state();
  reset_text_search_state();
  set_walk_keeps_positions(true);
}
