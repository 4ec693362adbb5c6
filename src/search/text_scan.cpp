// Which files the text searches read, and the content scan that both of them run on each.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/files/dosfs.h"
#include "search/outcome.h"
#include "search/score.h"
#include "search/textkernel.h"
#include "search/textsearch.h"
#include "shell/state.h"

TextScanState TEXT_SCAN_STATE;

namespace {

// Programs, libraries, object files, overlays, fonts, pictures, archives.
constexpr const char* EXCLUDED[23] = {
    ".BMP", ".COM", ".DLL", ".EXE", ".FNT", ".FON", ".GRB", ".GX1", ".IMG", ".LIB", ".LNK", ".OBJ",
    ".OVD", ".OVL", ".OVR", ".PGM", ".PIC", ".PIF", ".PIX", ".PRG", ".TIF", ".WMF", ".ZIP",
};

// The window of TEXT_LENGTH bytes at JPTR, folded, into `line` (at least 260 bytes).
void make_window(uint8_t* line) {
  const uint8_t* at = FILE_BUFFER + JPTR;
  for (int i = 0; i < TEXT_LENGTH; ++i) line[i] = TEXT_FOLD[at[i]];
  line[TEXT_LENGTH] = 0;
}

// Reads the next chunk of the open file into FILE_BUFFER and closes the file, whatever happens.
void read_chunk() {
  int read = FHANDLE == HFILE_ERROR ? -1 : _lread(FHANDLE, FILE_BUFFER, CHUNK_SIZE);
  if (FHANDLE != HFILE_ERROR) _lclose(FHANDLE);
  FHANDLE = HFILE_ERROR;
  if (read < 0 || read > CHUNK_SIZE) read = 0;
  BYTESREAD = static_cast<int16_t>(read);
  std::memset(FILE_BUFFER + BYTESREAD, 0, CHUNK_ZEROS);
}

// Opens the file again and positions it at the start of chunk `k`; a failure leaves no file open.
void reopen_at_chunk(int64_t k) {
  FHANDLE = OpenFile(OPENSTRING, &REOPENBUFF, OF_REOPEN);
  if (FHANDLE == HFILE_ERROR) return;
  const int64_t offset = k * CHUNK_STEP;
  if (_llseek(FHANDLE, offset, 0) != offset) {
    // read nothing rather than the file's start again
    _lclose(FHANDLE);
    FHANDLE = HFILE_ERROR;
  }
}

enum class Pumped { Go, Stop, Skip };

// The look at the queue before a file and at every 1000 positions of a chunk; no file is open.
Pumped pump(const TextScanSteps& steps) {
  PUMPONEMESSAGE(true);
  // Memory that ran out for a listing or a file ends the search as a stop request does.
  if (ABORT || dosfs::out_of_memory()) {
    if (steps.stop_actions) steps.stop_actions();
    return Pumped::Stop;
  }
  if (SKIP) {
    SKIP = false;
    return Pumped::Skip;
  }
  return Pumped::Go;
}

// The outcome that the read-ahead prepared for the file just opened, as far as this scan uses it:
// the places that still count. Copied, since the platform's copy goes with the handle.
TextOutcome REPLAY;

bool take_outcome(const TextScanSteps& steps) {
  if (!TEXT_SCAN_STATE.hand_over || steps.test == nullptr) return false;
  const ScanOutcomeSource* source = scan_outcome_source();
  if (source == nullptr || source->prepared_outcome == nullptr) return false;
  const auto* o = static_cast<const TextOutcome*>(source->prepared_outcome(FHANDLE));
  // an outcome that does not hold chunk 0 whole is of no use: the program reads it from the handle
  if (o == nullptr || o->chunks < 1 || o->places < 0 || o->places > OUTCOME_PLACES) return false;
  REPLAY.chunks = o->chunks;
  REPLAY.last_bytes = o->last_bytes;
  REPLAY.complete = o->complete;
  REPLAY.resume = o->complete ? ScanPlace{o->chunks, 0, 0} : o->resume;
  if (REPLAY.resume.chunk >= o->chunks || REPLAY.resume.chunk < 0) REPLAY.resume = {o->chunks, 0, 0};
  REPLAY.places = 0;
  for (int32_t i = 0; i < o->places; ++i) {
    if (steps.place_stands == nullptr || steps.place_stands(o->place[i])) REPLAY.place[REPLAY.places++] = o->place[i];
  }
  // the excerpt serves a place standing alone (the best-match search's)
  REPLAY.excerpt_at = -1;
  if (REPLAY.places == 1 && o->places == 1 && o->excerpt_at >= 0 && o->excerpt_at <= o->place[0].position &&
      o->place[0].position - o->excerpt_at <= EXCERPT_BEFORE &&
      o->excerpt_at <= CHUNK_STEP) {
    REPLAY.excerpt_at = o->excerpt_at;
    std::memcpy(REPLAY.excerpt, o->excerpt, sizeof REPLAY.excerpt);
  }
  return true;
}

// The chunk loop of one file that has been opened; `replay`: from REPLAY, which stands for the
// file up to REPLAY.resume (from there on, or without it, the program scans the chunks itself).
// Go when the file is done. The looks at the queue, the steps and the calls that show something
// are the same either way: where the outcome gives a place, the chunk is read as the scan reads
// it and the place's step runs at its position; a chunk without one is not read at all.
Pumped scan_file(const TextScanSteps& steps, bool replay) {
  ScanPlace resume = replay ? REPLAY.resume : ScanPlace{};
  int32_t next = 0;  // the next place of REPLAY
  int32_t places = replay ? REPLAY.places : 0;
  for (int64_t k = 0;; ++k) {
    JPTR = 0;
    const bool own = k >= resume.chunk;  // the program scans part of this chunk itself
    // a chunk is read where the program scans it, or where a place in it has no excerpt
    const bool from_excerpt = replay && REPLAY.excerpt_at >= 0;
    const bool read = own || (next < places && REPLAY.place[next].chunk == k && !from_excerpt);
    if (read) {
      if (k > 0) reopen_at_chunk(k);
      read_chunk();
      // the chunk is not what the outcome saw (the file changed since it was opened): the
      // program scans it itself, from its start
      if (replay && k < REPLAY.chunks && (k + 1 < REPLAY.chunks ? CHUNK_SIZE : REPLAY.last_bytes) != BYTESREAD) {
        resume = {static_cast<int32_t>(k), 0, 0};
        places = 0;
      }
    } else {
      if (k == 0) {
        _lclose(FHANDLE);
        FHANDLE = HFILE_ERROR;
      }
      BYTESREAD = static_cast<int16_t>(k + 1 < REPLAY.chunks ? CHUNK_SIZE : REPLAY.last_bytes);
    }
    const int32_t last = last_scan_position(BYTESREAD, TEXT_LENGTH);
    for (int32_t run = 0; run <= last; run += PUMP_INTERVAL) {
      JPTR = run;
      const Pumped p = pump(steps);
      if (p != Pumped::Go) return p;
      const int32_t run_last = std::min(last, run + PUMP_INTERVAL - 1);
      for (; next < places && REPLAY.place[next].chunk == k && REPLAY.place[next].position <= run_last; ++next) {
        // the chunk's bytes around the place, as the chunk read would hold them
        if (!read && from_excerpt) std::memcpy(FILE_BUFFER + REPLAY.excerpt_at, REPLAY.excerpt, sizeof REPLAY.excerpt);
        JPTR = REPLAY.place[next].position;
        if (steps.replay_place(REPLAY.place[next])) return Pumped::Stop;
      }
      if (k > resume.chunk || (k == resume.chunk && run_last >= resume.position)) {
        JPTR = std::max(run, k == resume.chunk ? resume.position : 0);
        if (steps.test_positions && steps.test_positions(run_last)) return Pumped::Stop;
      }
    }
    JPTR = last + 1;
    if (BYTESREAD != CHUNK_SIZE) return Pumped::Go;
  }
}

}  // namespace

bool POSSIBLEASCIFILE(const char* TEST) {
  bool result = true;
  for (const char* excluded : EXCLUDED) {
    if (std::strstr(TEST, excluded) != nullptr) result = false;
  }
  return result;
}

int32_t last_scan_position(int32_t bytes_read, int32_t length) {
  if (bytes_read >= CHUNK_SIZE) return CHUNK_STEP - 1;
  return std::max(0, bytes_read - length);
}

void CREATEOPENSTRING() {
  constexpr size_t room = STRING_BUFFER_SIZE - 1;
  const size_t dir = strnlen(DIRSEARCH_STRING, room);
  const size_t keep = dir >= 3 ? dir - 3 : 0;  // without the "*.*"
  const size_t name = std::min(strnlen(DIRINFO.NAME, sizeof DIRINFO.NAME - 1), room - keep);
  std::memmove(OPENSTRING, DIRSEARCH_STRING, keep);
  std::memcpy(OPENSTRING + keep, DIRINFO.NAME, name);
  OPENSTRING[keep + name] = 0;
}

void POSTTEXTPATH() {
  SetWindowText(MESSAGEWND, OPENSTRING);
  UpdateWindow(MESSAGEWND);
}

void MAKETEXTG_LINE() { make_window(reinterpret_cast<uint8_t*>(TEXTG_LINE)); }

void MAKEBESTTEXTG_LINE() { make_window(BESTTEXTG_LINE); }

PhaseEnd TEXT_FILES_PHASE(const TextScanSteps& steps) {
  // The file system may read ahead the files this loop will read (it keeps the test for the rest
  // of the drive; handing it again changes nothing).
  dosfs::read_ahead_files(FAARCHIVE, POSSIBLEASCIFILE);
  // and the workers may run the search's per-file test as they read a file's start
  const ScanOutcomeSource* source = scan_outcome_source();
  if (TEXT_SCAN_STATE.hand_over && steps.test != nullptr && source != nullptr && source->read_ahead_tests != nullptr) {
    source->read_ahead_tests(FAARCHIVE, POSSIBLEASCIFILE, steps.test, steps.context, sizeof(TextOutcome));
  }
  FINDFIRST(DIRSEARCH_STRING, FAARCHIVE, DIRINFO);
  for (; DOSERROR == 0; FINDNEXT(DIRINFO)) {
    if (!POSSIBLEASCIFILE(DIRINFO.NAME)) continue;
    if (steps.file_start) steps.file_start();
    CREATEOPENSTRING();
    POSTTEXTPATH();
    const Pumped before = pump(steps);
    if (before == Pumped::Stop) return PhaseEnd::SearchOver;
    if (before == Pumped::Skip) return PhaseEnd::Done;
    FHANDLE = OpenFile(OPENSTRING, &REOPENBUFF, OF_READ);
    if (FHANDLE != HFILE_ERROR) {
      const Pumped scanned = scan_file(steps, take_outcome(steps));
      if (scanned == Pumped::Stop) return PhaseEnd::SearchOver;
      if (scanned == Pumped::Skip) return PhaseEnd::Done;
    }
    if (steps.file_end) steps.file_end();
  }
  return PhaseEnd::Done;
}

void CLEAN(char* S) {
  uint8_t* out = reinterpret_cast<uint8_t*>(S);
  bool after_space = false;  // the last byte written; a non-space before the first
  for (const uint8_t* in = out; *in != 0; ++in) {
    const uint8_t b = *in;
    if (b >= '!' && b <= '~') {
      *out++ = b;
      after_space = false;
    } else if (!after_space) {
      *out++ = ' ';
      after_space = true;
    }
  }
  *out = 0;
}

void build_text_result_line() {
  // the path, " ... ", and the chunk's bytes from 25 before the place on, to 249 characters
  const size_t path = strnlen(OPENSTRING, STRING_BUFFER_SIZE - 1);
  std::memcpy(TEXTPOSTSTR, OPENSTRING, path);
  std::memcpy(TEXTPOSTSTR + path, " ... ", 5);
  int count = static_cast<int>(path) + 5;
  const uint8_t* from = FILE_BUFFER + (JPTR <= EXCERPT_BEFORE ? 0 : JPTR - EXCERPT_BEFORE);
  while (count <= TEXT_LINE_LENGTH - 1) {
    const uint8_t b = *from++;
    TEXTPOSTSTR[count++] = b == 0 ? ' ' : static_cast<char>(b);
  }
  TEXTPOSTSTR[count] = 0;
  CLEAN(TEXTPOSTSTR);
}

void choose_parallel_scan() {
  const char* value = std::getenv("CORVANE_NO_PARALLEL_SCAN");
  TEXT_SCAN_STATE.hand_over = value == nullptr || std::strcmp(value, "1") != 0;
}

void parallel_scan_over() {
  const ScanOutcomeSource* source = scan_outcome_source();
  if (TEXT_SCAN_STATE.hand_over && source != nullptr && source->drive_search_over != nullptr) source->drive_search_over();
}

void reset_text_search_state() { TEXT_SCAN_STATE = TextScanState{}; }
