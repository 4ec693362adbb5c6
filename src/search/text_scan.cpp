// Which files the text searches read, and the content scan that both of them run on each.
#include <algorithm>
#include <cstring>

#include "platform/files/dosfs.h"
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

// The chunk loop of one file that has been opened. Go when the file is done.
Pumped scan_file(const TextScanSteps& steps) {
  for (int64_t k = 0;; ++k) {
    JPTR = 0;
    read_chunk();
    const int32_t last = last_scan_position(BYTESREAD, TEXT_LENGTH);
    for (int32_t run = 0; run <= last; run += PUMP_INTERVAL) {
      JPTR = run;
      const Pumped p = pump(steps);
      if (p != Pumped::Go) return p;
      if (steps.test_positions && steps.test_positions(std::min(last, run + PUMP_INTERVAL - 1))) {
        return Pumped::Stop;
      }
    }
    JPTR = last + 1;
    if (BYTESREAD != CHUNK_SIZE) return Pumped::Go;
    reopen_at_chunk(k + 1);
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
      const Pumped scanned = scan_file(steps);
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

void reset_text_search_state() { TEXT_SCAN_STATE = TextScanState{}; }
