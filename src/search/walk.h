// The directory walk that all four per-drive searches share: depth first, pre-order, its whole
// position kept in DIRSEARCH_STRING and DIR_LEV, one find record for every listing. After a
// subdirectory the walk lists the parent again and skips forward to the directory it has just
// finished, recognised by its saved name.
#pragma once

#include <cstdint>

#include "platform/files/dosfs.h"
#include "shell/state.h"

struct WalkState {
  uint16_t DIR_LEV = 0;
  uint16_t FILETYPE = 0;
  const char* SEARCH_STRING = nullptr;
  uint8_t MATCH_FOUND = 0;
  uint8_t DTA[128] = {};
  TSEARCHREC DIRINFO = {};
  // Whole 8.3 names (up to 12 characters and zero bytes), so that a directory such as
  // PROJECTS.OLD is found again and told apart from PROJECTS.NEW.
  char DIR_SAVE[13] = {};
  char DIR_COMP[13] = {};
};
extern WalkState WALK_STATE;
inline uint16_t& DIR_LEV = WALK_STATE.DIR_LEV;
inline uint16_t& FILETYPE = WALK_STATE.FILETYPE;
inline const char*& SEARCH_STRING = WALK_STATE.SEARCH_STRING;
inline uint8_t& MATCH_FOUND = WALK_STATE.MATCH_FOUND;
inline uint8_t (&DTA)[128] = WALK_STATE.DTA;
inline TSEARCHREC& DIRINFO = WALK_STATE.DIRINFO;
inline char (&DIR_SAVE)[13] = WALK_STATE.DIR_SAVE;
inline char (&DIR_COMP)[13] = WALK_STATE.DIR_COMP;

constexpr char PATTERN[4] = "*.*";
constexpr char DIRSEARCH_TAIL[5] = "\\*.*";
constexpr uint16_t FADIRECTORY = 16;
constexpr uint16_t FAARCHIVE = 32;
// A subdirectory whose pattern would be longer than this is not entered (so every path and
// result line fits its buffer).
constexpr int MAX_DIRSEARCH_LENGTH = 240;

// Name walk find operations, on DTA with FILETYPE and SEARCH_STRING.
void GET_1ST_FILE();
void GET_NEXT_FILENAME();
// Entering a subdirectory: the name from DTA (name walk) or DIRINFO (text walk).
void ADD_SUB();
void TEXT_ADD_SUB();
void POSTPATH();

// What a search's files phase reports back to the walk.
enum class PhaseEnd {
  Done,        // go on with the directory's subdirectories
  SearchOver,  // the per-drive search has ended inside the files phase (its stop actions, or a limit)
};

// The parts a search supplies. Null hooks do nothing.
struct WalkHooks {
  bool text_walk = false;               // text walk (FINDFIRST/DIRINFO, SKIP) or name walk (DTA)
  void (*setup)() = nullptr;            // the search's own set-up, after the walk's
  PhaseEnd (*files_phase)() = nullptr;  // the files of the directory in DIRSEARCH_STRING
  void (*files_phase_end)() = nullptr;  // after the files phase, also after a skip ended it
  void (*after_move)() = nullptr;       // after entering a subdirectory and after each climb step
  void (*end_actions)() = nullptr;      // the whole tree walked
  void (*stop_actions)() = nullptr;     // ABORT seen at the top of a directory visit
};

// Walks the drive SEARCHDRIVE with the given hooks.
void WALKDRIVE(const WalkHooks& hooks);

// Test switch. The walk resumes a parent's listing from its find record as it stood when the
// subdirectory was entered (true, the default), or by listing the parent again from its start and
// skipping to the directory just finished (false). The visits are the same either way, as long as
// no listing changes during the walk.
void set_walk_keeps_positions(bool keep);
