// The found-count line of the exact searches and the report of a line that the list refused.
#include "results/list.h"

#include <cstdio>
#include <cstring>

#include "shell/state.h"

void POSTNUMBER() {
  const int32_t FINDS = static_cast<int32_t>(SendMessage(FOUNDWND, LB_GETCOUNT, 0, 0));
  char S[256];
  if (SendMessage(NAMESWND, BM_GETCHECK, 0, 0) != 0) {
    std::snprintf(S, sizeof S, "Found ... %d Files", static_cast<int>(FINDS));
  } else {
    std::snprintf(S, sizeof S, "Found ...%d Texts", static_cast<int>(FINDS));
  }
  std::memcpy(POST_STRING, S, std::strlen(S) + 1);  // at most 27 bytes, POST_STRING holds 260
  SetWindowText(MESSAGEWND, POST_STRING);
}

void REPORT_REFUSED_LINE() { MessageBox(WINDOW, "Not Able To Post All Finds", "", MB_OK | MB_ICONEXCLAMATION); }
