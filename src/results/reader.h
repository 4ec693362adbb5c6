// The file reader: one file found by a search shown in the results list, section by section, until
// the user closes it; closing gives back the list that was shown before.
#pragma once

#include <string>
#include <vector>

#include "platform/files/dosfs.h"

struct ReaderState {
  char TRANSFER_LINE[255] = {};
  // The results list as it stood before the file was shown, every line in order.
  std::vector<std::string> SAVED_LIST;
};
extern ReaderState READER_STATE;
inline char (&TRANSFER_LINE)[255] = READER_STATE.TRANSFER_LINE;

// The size of one read.
constexpr int READ_PIECE = 128;

void READFILE();
// The reading mode's switches. A mode's switches sit beside the procedure that runs the mode:
// READFILE enters and leaves reading itself, so these are the reader's; the search mode's
// (GOINSEARCH, GETOUTSEARCH) sit with SEARCH among the commands.
void GOINREAD();
void GETOUTREAD();

// One read of the file: at most 128 bytes into FILE_BUFFER, cut behind the first CR LF that lies
// inside them (the file position is moved back to the byte after the line feed), and
// zero-terminated. Answers the bytes read: 0 at the end of the file, and also after a read error,
// which ends the reading as the end of the file does.
int READPIECE(HFILE file);

void reset_reader_state();
