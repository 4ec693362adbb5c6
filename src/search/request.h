// The search request: the controls' state turned into one per-drive search for each drive.
#pragma once

#include <cstdint>

#include "platform/window/winapi.h"

void FINDNAMES();
void FINDTEXT();
char DEFDRIVE();
void CAPITALIZE_TEXT_BUFFER();

// MAXBEST for the match-count combo box's answer to CB_GETCURSEL: its low byte compared with the
// positions of the 1, 5, 10 and 20 items; anything else (the 100 item, nothing selected) is 100.
uint8_t best_count_for_selection(LRESULT selection);
