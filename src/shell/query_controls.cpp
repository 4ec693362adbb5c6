// The controls that the mode switches and the searches' ends share: the five query controls and
// the Search button's label.
#include "shell/state.h"

void ENABLE_QUERY_CONTROLS(bool enable) {
  const BOOL state = enable ? TRUE : FALSE;
  EnableWindow(HOWMANYWND, state);
  EnableWindow(NAMESWND, state);
  EnableWindow(TEXTWND, state);
  EnableWindow(ALLWND, state);
  EnableWindow(EDITWND, state);
}

void SET_SEARCH_LABEL() { SetWindowText(SEARCHWND, "&Search"); }
