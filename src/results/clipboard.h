// Copying the selected lines of the results list to the clipboard as text, one line per text line.
#pragma once

#include <cstdint>

#include "platform/window/winapi.h"

// The most lines copied at once, and the largest text block.
constexpr int MAXCLIPLINES = 5000;
constexpr int32_t MAXCLIPSIZE = 65500;

struct ClipboardState {
  int16_t LB_BUFFER[MAXCLIPLINES + 1] = {};  // 1-based: the indices of the selected lines
};
extern ClipboardState CLIPBOARD_STATE;
inline int16_t (&LB_BUFFER)[MAXCLIPLINES + 1] = CLIPBOARD_STATE.LB_BUFFER;

// Copies the selected lines of FOUNDWND, in list order, each followed by CR LF, and reports the
// count in the status line. `window` owns the message boxes and the open clipboard.
void DOCLIPBOARD(HWND window);

void reset_clipboard_state();
