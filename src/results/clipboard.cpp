// The copy of the selected results lines to the clipboard.
#include "results/clipboard.h"

#include <cstdio>
#include <cstring>

#include "shell/state.h"

ClipboardState CLIPBOARD_STATE;

void reset_clipboard_state() { CLIPBOARD_STATE = ClipboardState{}; }

namespace {

const char CR_LF[] = "\r\n";

// Every line fetched goes through NULLCLIPLINE; a line it could not hold is not copied.
constexpr int LONGEST_CLIPLINE = STRING_BUFFER_SIZE - 1;

void REFUSECOPY(HWND window) {
  MessageBox(window, "Unable To Copy This Many Items", "", MB_OK | MB_ICONHAND);
  SetFocus(FOUNDWND);
  SetWindowText(MESSAGEWND, "");
}

void CLIPBOARDFAILED(HWND window, const char* text) {
  MessageBox(window, text, "", MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

void DOCLIPBOARD(HWND window) {
  SetWindowText(MESSAGEWND, "PLEASE WAIT ....");
  const int16_t SELCOUNT = static_cast<int16_t>(SendMessage(FOUNDWND, LB_GETSELCOUNT, 0, 0));
  if (SELCOUNT == 0) {
    SetWindowText(MESSAGEWND, "NO ITEMS SELECTED");
    return;
  }
  if (SELCOUNT > MAXCLIPLINES || SELCOUNT < 0) {
    REFUSECOPY(window);
    return;
  }
  SendMessage(FOUNDWND, LB_GETSELITEMS, static_cast<WPARAM>(SELCOUNT), reinterpret_cast<LPARAM>(&LB_BUFFER[1]));

  // Measure: each line's length plus 5, the sum checked after every line.
  int32_t SIZEOFCLIP = 0;
  for (int I = 1; I <= SELCOUNT; ++I) {
    const LRESULT length = SendMessage(FOUNDWND, LB_GETTEXTLEN, static_cast<WPARAM>(LB_BUFFER[I]), 0);
    RESULT = static_cast<int16_t>(length);
    if (length == LB_ERR || length < 0 || length > LONGEST_CLIPLINE) {
      REFUSECOPY(window);
      return;
    }
    SIZEOFCLIP = SIZEOFCLIP + RESULT + 5;
    if (SIZEOFCLIP > MAXCLIPSIZE) {
      REFUSECOPY(window);
      return;
    }
  }

  const HGLOBAL HGLOBALSTR = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(SIZEOFCLIP));
  if (HGLOBALSTR == 0) {
    REFUSECOPY(window);
    return;
  }
  char* const PTRGLOBALSTR = static_cast<char*>(GlobalLock(HGLOBALSTR));
  if (PTRGLOBALSTR == nullptr) {
    GlobalFree(HGLOBALSTR);
    REFUSECOPY(window);
    return;
  }

  // The text: every line and its CR LF, then the terminating zero. The block has room for the
  // length plus 5 of each line measured; the bound below keeps it so even if a line changed.
  char* end = PTRGLOBALSTR;
  char* const limit = PTRGLOBALSTR + SIZEOFCLIP - 1;  // room for the terminating zero
  *end = 0;
  for (int I = 1; I <= SELCOUNT; ++I) {
    NULLCLIPLINE[0] = 0;
    if (SendMessage(FOUNDWND, LB_GETTEXTLEN, static_cast<WPARAM>(LB_BUFFER[I]), 0) <= LONGEST_CLIPLINE) {
      SendMessage(FOUNDWND, LB_GETTEXT, static_cast<WPARAM>(LB_BUFFER[I]), reinterpret_cast<LPARAM>(NULLCLIPLINE));
    }
    const size_t length = strnlen(NULLCLIPLINE, STRING_BUFFER_SIZE - 1);
    if (end + length + 2 > limit) break;
    std::memcpy(end, NULLCLIPLINE, length);
    end += length;
    std::memcpy(end, CR_LF, 2);
    end += 2;
    *end = 0;
  }
  GlobalUnlock(HGLOBALSTR);

  if (!OpenClipboard(window)) {
    GlobalFree(HGLOBALSTR);
    CLIPBOARDFAILED(window, "ClipBoard Already In Use");
    SetFocus(FOUNDWND);
    SetWindowText(MESSAGEWND, "");
    return;
  }
  if (!EmptyClipboard()) {
    // The clipboard never took the block: give it back.
    GlobalFree(HGLOBALSTR);
    CLIPBOARDFAILED(window, "ClipBoard Error");
    CloseClipboard();
    SetFocus(FOUNDWND);
    SetWindowText(MESSAGEWND, "");
    return;
  }
  SetClipboardData(CF_TEXT, HGLOBALSTR);  // the block is the clipboard's from here
  CloseClipboard();

  char S[256];
  std::snprintf(S, sizeof S, "%d", static_cast<int>(SELCOUNT));
  std::memcpy(NULLS, S, std::strlen(S) + 1);
  std::snprintf(CLIPNOTIFYSTR, STRING_BUFFER_SIZE, "Copied ... %s items to ClipBoard", NULLS);
  SetWindowText(MESSAGEWND, CLIPNOTIFYSTR);
}
