// The exact and the best-match file-name searches over the name walk.
#include "search/names.h"

#include <cstring>

#include "results/list.h"
#include "results/table.h"
#include "search/score.h"
#include "search/walk.h"
#include "shell/state.h"

char FIND_BUFFER[260];

void reset_name_search_state() { std::memset(FIND_BUFFER, 0, sizeof FIND_BUFFER); }

namespace {

constexpr int SHORT_STRING = 255;

// DIRSEARCH_STRING without its final "*.*": the directory with its trailing backslash.
size_t directory_part() {
  const size_t length = strnlen(DIRSEARCH_STRING, STRING_BUFFER_SIZE);
  return length >= 3 ? length - 3 : 0;
}

// `to` := the directory part of DIRSEARCH_STRING followed by `tail` (at most `tail_max` bytes);
// when that would not fit `size` bytes with its zero, `to` becomes the empty string.
void directory_and(char* to, size_t size, const char* tail, size_t tail_max) {
  const size_t directory = directory_part();
  const size_t n = strnlen(tail, tail_max);
  if (directory + n + 1 > size) {
    to[0] = 0;
    return;
  }
  std::memmove(to, DIRSEARCH_STRING, directory);
  std::memcpy(to + directory, tail, n);
  to[directory + n] = 0;
}

// A query with a path separator or a drive colon would make the file pattern name another
// directory; it is no name pattern, and the exact search lists nothing for it.
bool query_is_name_pattern() {
  for (size_t k = 0; k < STRING_BUFFER_SIZE && NULLT_BUFFER[k] != 0; ++k) {
    const char c = NULLT_BUFFER[k];
    if (c == '\\' || c == '/' || c == ':') return false;
  }
  return true;
}

// ---- exact search
PhaseEnd exact_files_phase() {
  if (!query_is_name_pattern()) return PhaseEnd::Done;
  FILETYPE = 0;
  SEARCH_STRING = FILESEARCH_STRING;
  GET_1ST_FILE();
  while (MATCH_FOUND == 1) {
    POSTFIND();
    const LRESULT answer = SendMessage(FOUNDWND, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FIND_BUFFER));
    if (answer == LB_ERR || answer == LB_ERRSPACE) {
      REPORT_REFUSED_LINE();
      POSTNUMBER();
      SET_SEARCH_LABEL();
      return PhaseEnd::SearchOver;
    }
    UpdateWindow(FOUNDWND);
    GET_NEXT_FILENAME();
  }
  return PhaseEnd::Done;
}

void exact_end() {
  POSTNUMBER();
  SET_SEARCH_LABEL();
}

// ---- best-match search
PhaseEnd best_files_phase() {
  FILETYPE = 0;
  SEARCH_STRING = DIRSEARCH_STRING;
  GET_1ST_FILE();
  while (MATCH_FOUND == 1) {
    CORRELATE();
    GET_NEXT_FILENAME();
  }
  return PhaseEnd::Done;
}

void best_end() {
  POSTBESTFINDS();
  COMPLETED();
  SET_SEARCH_LABEL();
}

}  // namespace

void UPDATENULLSTRINGS() {
  // Both are put together as short strings (at most 255 characters), then copied with a zero.
  char S[SHORT_STRING + 1];
  const char head[3] = {SEARCHDRIVE, ':', '\\'};
  std::memcpy(S, head, 3);
  const size_t n = strnlen(NULLT_BUFFER, SHORT_STRING - 3);
  std::memcpy(S + 3, NULLT_BUFFER, n);
  S[3 + n] = 0;
  std::memcpy(FILESEARCH_STRING, S, 3 + n + 1);
  std::memcpy(DIRSEARCH_STRING, head, 3);
  std::memcpy(DIRSEARCH_STRING + 3, "*.*", 4);
}

void CREATEFILESEARCH_STRING() {
  directory_and(FILESEARCH_STRING, STRING_BUFFER_SIZE, NULLT_BUFFER, STRING_BUFFER_SIZE);
}

void POSTFIND() {
  directory_and(FIND_BUFFER, sizeof FIND_BUFFER, reinterpret_cast<const char*>(DTA) + DTA_NAME, 13);
}

void CAPITALIZE_T_BUFFER() {
  for (char& c : T_BUFFER) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
}

void FINDEXACTNAMES() {
  WalkHooks hooks;
  hooks.setup = UPDATENULLSTRINGS;
  hooks.files_phase = exact_files_phase;
  hooks.after_move = CREATEFILESEARCH_STRING;
  hooks.end_actions = exact_end;
  hooks.stop_actions = exact_end;
  WALKDRIVE(hooks);
}

void FINDBESTNAMES() {
  if (ZEROOUT) EMPTYTABLE();
  WalkHooks hooks;
  hooks.setup = CAPITALIZE_T_BUFFER;
  hooks.files_phase = best_files_phase;
  hooks.files_phase_end = POSTBESTFINDS;
  hooks.end_actions = best_end;
  hooks.stop_actions = best_end;
  WALKDRIVE(hooks);
}
