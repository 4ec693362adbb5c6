// The commands of the main window and the procedures that switch the interaction modes.
#include <cstdint>

#include "platform/files/dosfs.h"
#include "results/clipboard.h"
#include "results/open.h"
#include "results/reader.h"
#include "search/request.h"
#include "shell/shell.h"
#include "shell/state.h"

namespace {

constexpr WORD CODE_CLICKED = 0;     // BN_CLICKED
constexpr WORD CODE_ACCEL = 1;       // an accelerator; also LBN_SELCHANGE and CBN_SELCHANGE
constexpr WORD CODE_DBLCLK = 2;      // LBN_DBLCLK
constexpr WORD CODE_SETFOCUS = 4;    // LBN_SETFOCUS
constexpr WORD CODE_KILLFOCUS = 5;   // LBN_KILLFOCUS
constexpr WORD CODE_EDITFOCUS = 0x100;  // EN_SETFOCUS

const char* const READ_HINT = "Alt-R or DoubleClick to Read File";
// The start-up box's words, for a search that memory did not let finish.
const char* const SEARCH_OUT_OF_MEMORY_TEXT = "Sorry,  not enough Memory to finish the Search";

// Edit, check, count and list commands are ignored unless this holds. Search and Cancel don't ask
// it, because in the busy modes they carry the stop, skip and copy requests.
bool IDLE() { return !INSEARCH && !INREAD; }

bool BUTTON_CODE(WORD code) { return code == CODE_CLICKED || code == CODE_ACCEL; }

// Command 8 with code 2, and command 106.
void READREQUEST() {
  // Anything but exactly one selected line, none included, gets the message instead of a read.
  if (SendMessage(FOUNDWND, LB_GETSELCOUNT, 0, 0) == 1) {
    SetWindowText(MESSAGEWND, "DOING READ");
    READFILE();
  } else {
    SetWindowText(MESSAGEWND, "Must Select ONE file only to Read");
  }
}

// Ctrl+O and Alt+O: the selected result's file, or its folder, opened on the desktop. Exactly one
// line must be selected, as for reading; the focus may be anywhere in the window.
void OPENREQUEST(bool folder) {
  if (SendMessage(FOUNDWND, LB_GETSELCOUNT, 0, 0) == 1) {
    OPENFOUND(folder);
  } else {
    SetWindowText(MESSAGEWND, "Must Select ONE file only to Read");
  }
}

}  // namespace

void DOCOMMAND(WORD id, WORD code) {
  switch (id) {
    case IDEDIT:
      if (!IDLE()) return;
      if (code == CODE_EDITFOCUS) {
        MAKESEARCHBUTTON();
      } else if (code == CODE_ACCEL) {
        SetFocus(EDITWND);
      }
      return;
    case IDSEARCH:
      if (!BUTTON_CODE(code)) return;
      if (INREAD) {
        DOCLIP = true;
      } else if (CLIP) {
        DOCLIPBOARD(WINDOW);
      } else if (INSEARCH) {
        ABORT = true;
      } else {
        SEARCH();
      }
      return;
    case IDCANCEL_:
      if (!BUTTON_CODE(code)) return;
      if (INREAD) {
        ABORT = true;
      } else if (INSEARCH) {
        SKIP = true;
      } else {
        SendMessage(WINDOW, WM_DESTROY, 0, 0);
      }
      return;
    case IDALL:
      if (!BUTTON_CODE(code) || !IDLE()) return;
      MAKESEARCHBUTTON();
      if (SendMessage(ALLWND, BM_GETCHECK, 0, 0) == 0) {
        SendMessage(ALLWND, BM_SETCHECK, 1, 0);
      } else {
        SendMessage(ALLWND, BM_SETCHECK, 0, 0);
      }
      return;
    case IDNAMES:
      if (!BUTTON_CODE(code) || !IDLE()) return;
      SendMessage(NAMESWND, BM_SETCHECK, 1, 0);
      SendMessage(TEXTWND, BM_SETCHECK, 0, 0);
      MAKESEARCHBUTTON();
      return;
    case IDTEXT:
      if (!BUTTON_CODE(code) || !IDLE()) return;
      SendMessage(TEXTWND, BM_SETCHECK, 1, 0);
      SendMessage(NAMESWND, BM_SETCHECK, 0, 0);
      MAKESEARCHBUTTON();
      return;
    case IDHOWMANY:
      if (!IDLE()) return;
      if (code == CODE_ACCEL) SetFocus(HOWMANYWND);
      MAKESEARCHBUTTON();
      return;
    case IDFOUND:
      if (!IDLE()) return;
      if (code == CODE_ACCEL) {
        MAKECLIPBOARDBUTTON();
        SetWindowText(MESSAGEWND, READ_HINT);
        SetFocus(FOUNDWND);
      } else if (code == CODE_SETFOCUS) {
        if (SendMessage(FOUNDWND, LB_GETSELCOUNT, 0, 0) > 0) {
          MAKECLIPBOARDBUTTON();
          SetWindowText(MESSAGEWND, READ_HINT);
        }
      } else if (code == CODE_KILLFOCUS) {
        SetWindowText(MESSAGEWND, "");
      } else if (code == CODE_DBLCLK) {
        READREQUEST();
      }
      return;
    case IDTAB:
      if (!INREAD) {
        const HWND focus = GetFocus();
        if (focus == EDITWND) {
          SetFocus(HOWMANYWND);
        } else if (focus == HOWMANYWND) {
          SetFocus(FOUNDWND);
        } else {
          SetFocus(EDITWND);
        }
      } else {
        SetFocus(FOUNDWND);
      }
      return;
    case IDGOREAD:
      if (IDLE() && GetFocus() == FOUNDWND) READREQUEST();
      return;
    case IDCLIP:
      if (!INSEARCH && GetFocus() == FOUNDWND) DOCLIPBOARD(WINDOW);
      return;
    case IDNEXT:
      if (INSEARCH) SKIP = true;
      return;
    case IDBACKTAB:
      // Tab's order run backwards: where Tab goes from A to B, this goes from B to A; from a
      // control that Tab's cycle does not visit, where Tab would go.
      if (!INREAD) {
        const HWND focus = GetFocus();
        if (focus == EDITWND) {
          SetFocus(FOUNDWND);
        } else if (focus == FOUNDWND) {
          SetFocus(HOWMANYWND);
        } else {
          SetFocus(EDITWND);
        }
      } else {
        SetFocus(FOUNDWND);
      }
      return;
    case IDOPENFILE:
    case IDOPENFOLDER:
      if (IDLE()) OPENREQUEST(id == IDOPENFOLDER);
      return;
    case IDCLOSEREAD:
      if (INREAD) ABORT = true;
      return;
    default:
      return;
  }
}

void MAKESEARCHBUTTON() {
  // During a search the button reads "&Stop Search" and must keep that label.
  if (INSEARCH) return;
  SET_SEARCH_LABEL();
  CLIP = false;
}

// Label and CLIP change together, since command 2 chooses its action by CLIP and not by the text
// shown.
void MAKECLIPBOARDBUTTON() {
  SetWindowText(SEARCHWND, "Cli&P");
  CLIP = true;
}

void SEARCH() {
  dosfs::clear_out_of_memory();
  SendMessage(FOUNDWND, LB_RESETCONTENT, 0, 0);
  if (SendMessage(NAMESWND, BM_GETCHECK, 0, 0) == 0) {
    GOINSEARCH();
    FINDTEXT();
  } else {
    GOINSEARCHNAMES();
    FINDNAMES();
  }
  GETOUTSEARCH();
  // A search that ran out of memory has stopped early: what it did not see is not absent.
  if (dosfs::out_of_memory()) {
    dosfs::clear_out_of_memory();
    MessageBox(WINDOW, SEARCH_OUT_OF_MEMORY_TEXT, "Out of Memory", MB_OK | MB_ICONHAND);
  }
  if (SendMessage(FOUNDWND, LB_GETCOUNT, 0, 0) > 0) {
    SetFocus(FOUNDWND);
  } else {
    SetFocus(EDITWND);
  }
}

void GOINSEARCHNAMES() {
  // A stop or skip request left from an earlier run would otherwise act on the new search.
  ABORT = false;
  SKIP = false;
  INSEARCH = true;
  SetWindowText(SEARCHWND, "&Stop Search");
  ENABLE_QUERY_CONTROLS(false);
  EnableWindow(CANCELWND, FALSE);
}

void GOINSEARCH() {
  ABORT = false;
  SKIP = false;
  INSEARCH = true;
  SetWindowText(SEARCHWND, "&Stop Search");
  // The new label matches what Cancel does during a text search: it sets SKIP. A name search
  // disables the button instead.
  SetWindowText(CANCELWND, "ne&Xt subDIR");
  ENABLE_QUERY_CONTROLS(false);
}

void GETOUTSEARCH() {
  ENABLE_QUERY_CONTROLS(true);
  EnableWindow(CANCELWND, TRUE);
  INSEARCH = false;
  // Keys typed and clicks made during the search that the pump did not reach act on nothing.
  MSG message;
  // After each removed message both ranges are tried again, so the loop ends when neither keys nor
  // mouse messages are left. Other messages, such as paints, stay queued.
  for (;;) {
    if (PeekMessage(&message, 0, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) continue;
    if (PeekMessage(&message, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) continue;
    break;
  }
  SetWindowText(CANCELWND, "&Cancel");
  MessageBeep(0);
}
