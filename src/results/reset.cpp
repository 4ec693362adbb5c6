// The results' reset: the best-match table, the clipboard copy and the reader, as at the start of
// a run.
#include "results/clipboard.h"
#include "results/reader.h"
#include "results/table.h"
#include "shell/state.h"

void reset_results_state() {
  reset_table_state();
  reset_clipboard_state();
  reset_reader_state();
}
