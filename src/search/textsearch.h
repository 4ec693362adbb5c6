// The per-drive text searches, and the reset of their state: which files are read, the content
// scan that both searches share, the exact text search with its result lines, and the best-match
// text search.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files/dosfs.h"
#include "search/walk.h"

void FINDEXACTTEXT();
void FINDBESTTEXT();
void reset_text_search_state();

// ---------------------------------------------------------------- eligibility
// True when the file named `TEST` (the name field of a find record) is to be read: its name holds
// none of the 23 excluded extensions (".BMP", ".COM", ...) anywhere, compared case-sensitively.
bool POSSIBLEASCIFILE(const char* TEST);

// ---------------------------------------------------------------- the content scan
constexpr int32_t CHUNK_SIZE = 30000;
constexpr int32_t CHUNK_ZEROS = 256;     // zero bytes stored behind each chunk's data
constexpr int32_t CHUNK_SHARED = 260;    // bytes that consecutive chunks of a file both hold
constexpr int32_t CHUNK_STEP = CHUNK_SIZE - CHUNK_SHARED;  // chunk k starts at file offset 29740 x k
constexpr int32_t PUMP_INTERVAL = 1000;  // the queue is looked at every 1000 scan positions
constexpr int MAX_TEXT_QUERY = 249;      // the longest text query, as the request takes it

struct TextScanState {
  OFSTRUCT REOPENBUFF = {};
  HFILE FHANDLE = HFILE_ERROR;
  int16_t BYTESREAD = 0;
  // the cursor: the query's length in bytes, and the chunk position being tested
  uint16_t TEXT_LENGTH = 0;
  int32_t JPTR = 0;
  // whether this per-drive search hands its per-file test to the read-ahead workers
  bool hand_over = false;
};
extern TextScanState TEXT_SCAN_STATE;
inline OFSTRUCT& REOPENBUFF = TEXT_SCAN_STATE.REOPENBUFF;
inline HFILE& FHANDLE = TEXT_SCAN_STATE.FHANDLE;
inline int16_t& BYTESREAD = TEXT_SCAN_STATE.BYTESREAD;
inline uint16_t& TEXT_LENGTH = TEXT_SCAN_STATE.TEXT_LENGTH;
inline int32_t& JPTR = TEXT_SCAN_STATE.JPTR;

// The last position of a chunk of `bytes_read` bytes that the scan tests, for a query of
// `length` bytes. A full chunk tests the positions before its successor's start (0 to 29739):
// the successor holds the bytes from 29740 on again. A chunk that ends the file tests every
// position at which the query fits wholly in its data, and position 0 always.
int32_t last_scan_position(int32_t bytes_read, int32_t length);

struct ScanPlace;
// What a search brings to the content scan. Null steps do nothing.
struct TextScanSteps {
  void (*file_start)() = nullptr;
  // The position test over the positions JPTR to `last` of the chunk in FILE_BUFFER, all within
  // one run between two looks at the queue, taken in order. True when the per-drive search has
  // ended there (the exact search's limit of 100 lines).
  bool (*test_positions)(int32_t last) = nullptr;
  void (*file_end)() = nullptr;
  void (*stop_actions)() = nullptr;
  // The per-file test that the read-ahead workers may run for the program (outcome.h), with its
  // context; null: none. The program then replays a file's outcome: at each place it gives, with
  // JPTR at its position and the chunk in FILE_BUFFER, `replay_place` does what the position test
  // does there (true when the per-drive search has ended); `place_stands`, when set, answers
  // whether a place still counts when the file is opened.
  void (*test)(const void* context, const uint8_t* data, size_t length, bool whole, void* outcome) = nullptr;
  const void* context = nullptr;
  bool (*replay_place)(const ScanPlace& place) = nullptr;
  bool (*place_stands)(const ScanPlace& place) = nullptr;
};

// CORVANE_NO_PARALLEL_SCAN=1 keeps the text searches' per-file tests on the program's thread:
// nothing is handed to the read-ahead workers and every file is scanned by the program. Read at
// the start of each per-drive text search.
void choose_parallel_scan();
// The end of a per-drive text search: nothing handed over for it is used any more.
void parallel_scan_over();

// The files phase of a text search in the directory of DIRSEARCH_STRING: every eligible file is
// shown, opened, read in chunks and scanned with the search's steps. SearchOver when the
// per-drive search ended inside it (its stop actions done, or the position test ended it); Done
// when the directory's files are finished or a skip request ended them.
PhaseEnd TEXT_FILES_PHASE(const TextScanSteps& steps);

// OPENSTRING := the directory part of DIRSEARCH_STRING and the name in DIRINFO.
void CREATEOPENSTRING();
// The status line shows OPENSTRING at once.
void POSTTEXTPATH();
// The window of TEXT_LENGTH bytes at JPTR, case-folded, zero-terminated, in TEXTG_LINE or
// BESTTEXTG_LINE.
void MAKETEXTG_LINE();
void MAKEBESTTEXTG_LINE();

// ---------------------------------------------------------------- result lines
constexpr char TOOMANYMSG[] = "More Than 100 Matches ... Not All Listed";
constexpr int TEXT_LINE_LENGTH = 249;  // characters of a text result line before cleaning
constexpr int EXCERPT_BEFORE = 25;     // bytes of the chunk shown before the place found

// Every run of bytes outside "!" to "~" becomes one space, in place.
void CLEAN(char* S);
// The text result line for position JPTR of the chunk in TEXTPOSTSTR: OPENSTRING, " ... " and the
// chunk's bytes from 25 before the place (or from the chunk's start) to 249 characters, a zero
// byte taken as a space; then cleaned.
void build_text_result_line();
// The exact search's line: built, then added to the results list.
void POSTEXACTTEXT();
// The best-match search's line for the file's best place so far: built, not listed.
void SAVEBESTTEXT();
