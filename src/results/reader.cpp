// The file reader.
#include "results/reader.h"

#include <cstring>

#include "results/clipboard.h"
#include "shell/state.h"

ReaderState READER_STATE;

void reset_reader_state() { READER_STATE = ReaderState{}; }

namespace {

// The lines of the results list, in order.
std::vector<std::string> SAVELIST() {
  std::vector<std::string> lines;
  const LRESULT count = SendMessage(FOUNDWND, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessage(FOUNDWND, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length < 0) continue;
    std::string line(static_cast<size_t>(length) + 1, '\0');
    const LRESULT copied =
        SendMessage(FOUNDWND, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data()));
    line.resize(copied >= 0 ? std::strlen(line.c_str()) : 0);
    lines.push_back(std::move(line));
  }
  return lines;
}

// The selected line into TRANSFER_LINE; false when the selection is not one line or its index or
// text cannot be had (a line too long for TRANSFER_LINE counts as one that cannot be had).
bool SELECTEDLINE() {
  if (SendMessage(FOUNDWND, LB_GETSELCOUNT, 0, 0) != 1) return false;
  int16_t IDSEL = 0;
  if (SendMessage(FOUNDWND, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&IDSEL)) == 0) return false;
  const LRESULT length = SendMessage(FOUNDWND, LB_GETTEXTLEN, static_cast<WPARAM>(IDSEL), 0);
  if (length < 0 || length >= static_cast<LRESULT>(sizeof TRANSFER_LINE)) return false;
  return SendMessage(FOUNDWND, LB_GETTEXT, static_cast<WPARAM>(IDSEL), reinterpret_cast<LPARAM>(TRANSFER_LINE)) !=
         LB_ERR;
}

void TAKEPATH() {
  int i = 0;
  while (TRANSFER_LINE[i] != 0 && TRANSFER_LINE[i] != ' ' && i < STRING_BUFFER_SIZE - 1) {
    OPENSTRING[i] = TRANSFER_LINE[i];
    ++i;
  }
  OPENSTRING[i] = 0;
}

// The file read into the list, a section at a time.
void READSECTIONS(HFILE FHANDLE) {
  const char* const text = reinterpret_cast<const char*>(FILE_BUFFER);
  while (READPIECE(FHANDLE) > 0) {
    RESULT = static_cast<int16_t>(SendMessage(FOUNDWND, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
    if (RESULT == LB_ERR || RESULT == LB_ERRSPACE) {
      RESULT = static_cast<int16_t>(MessageBox(WINDOW, "Load Next Section ???", "Cannot Load Entire File",
                                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
      SetFocus(FOUNDWND);
      if (RESULT != IDYES) return;
      SendMessage(FOUNDWND, LB_RESETCONTENT, 0, 0);
      SendMessage(FOUNDWND, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    } else {
      UpdateWindow(FOUNDWND);
    }
  }
}

}  // namespace

int READPIECE(HFILE file) {
  const int BYTESREAD = _lread(file, FILE_BUFFER, READ_PIECE);
  if (BYTESREAD <= 0) return 0;  // the end of the file, or a read error
  FILE_BUFFER[BYTESREAD] = 0;
  for (int I = 0; I <= BYTESREAD - 2; ++I) {
    if (FILE_BUFFER[I] == 13 && FILE_BUFFER[I + 1] == 10) {
      FILE_BUFFER[I] = 0;
      _llseek(file, I + 2 - BYTESREAD, 1);
      break;
    }
  }
  return BYTESREAD;
}

void GOINREAD() {
  ABORT = false;
  INREAD = true;
  SetWindowText(CANCELWND, "&Close File");
  ENABLE_QUERY_CONTROLS(false);
}

void GETOUTREAD() {
  ENABLE_QUERY_CONTROLS(true);
  SetWindowText(CANCELWND, "&Cancel");
  SetWindowText(MESSAGEWND, "Alt-r or Doubleclick to Read File");
  INREAD = false;
  SetFocus(FOUNDWND);
}

void READFILE() {
  // Entering.
  DOCLIP = false;
  GOINREAD();
  READER_STATE.SAVED_LIST = SAVELIST();
  if (!SELECTEDLINE()) {
    MessageBox(WINDOW, "Cannot Open File", "ERROR !!", MB_OK | MB_ICONHAND);
    GETOUTREAD();
    return;
  }
  TAKEPATH();
  SendMessage(FOUNDWND, LB_RESETCONTENT, 0, 0);
  const char S[] = "Reading File ...   PLEASE WAIT";
  std::memcpy(CLIPNOTIFYSTR, S, sizeof S);
  SetWindowText(MESSAGEWND, CLIPNOTIFYSTR);

  // Reading.
  const HFILE FHANDLE = _lopen(OPENSTRING, OF_READ);
  if (FHANDLE != HFILE_ERROR) {
    READSECTIONS(FHANDLE);
    _lclose(FHANDLE);
  }

  // Showing, until the user closes the file.
  UpdateWindow(FOUNDWND);
  SetWindowText(MESSAGEWND, OPENSTRING);
  MessageBeep(0);
  for (;;) {
    WaitMessage();  // nothing to do until the user acts
    PUMPONEMESSAGE(false);
    if (DOCLIP) {
      DOCLIPBOARD(WINDOW);
      DOCLIP = false;
      SetFocus(FOUNDWND);
    } else if (ABORT) {
      break;
    }
  }

  // Closing: the list as it was before.
  SendMessage(FOUNDWND, LB_RESETCONTENT, 0, 0);
  for (const std::string& line : READER_STATE.SAVED_LIST) {
    SendMessage(FOUNDWND, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  READER_STATE.SAVED_LIST.clear();
  GETOUTREAD();
}
