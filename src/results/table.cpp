// The best-match table: its emptying, the two insertions, the sort and the ranked listing.
#include "results/table.h"

#include <cstring>

#include "results/list.h"
#include "shell/state.h"

TableState TABLE_STATE;

namespace {

constexpr int ROW = sizeof FIND_LINE[0];  // 255
constexpr int SCRATCH_ROW = 101;

// The slot that MIN_FIND designates.
int min_slot() { return MIN_FIND / 2 + 1; }

// How both insertions end: the last of the lowest scores becomes MIN_FIND.
void rescan() {
  MIN_FIND = 0;
  ACT_MIN_FIND = CORREL_OF_FIND[1];
  for (uint16_t offset = 2; offset < MAXBESTX2; offset += 2) {
    const int slot = offset / 2 + 1;
    if (CORREL_OF_FIND[slot] <= ACT_MIN_FIND) {
      ACT_MIN_FIND = CORREL_OF_FIND[slot];
      MIN_FIND = offset;
    }
  }
}

}  // namespace

void reset_table_state() { TABLE_STATE = TableState{}; }

void EMPTYTABLE() {
  MIN_FIND = 0;
  for (int slot = 1; slot <= MAXBEST && slot <= 100; ++slot) {
    CORREL_OF_FIND[slot] = 0;
    std::memset(FIND_LINE[slot], 0, ROW);
  }
}

void ADDTOMATRIX(uint16_t correl, const char* line) {
  const int slot = min_slot();
  if (!(correl > CORREL_OF_FIND[slot])) return;
  const size_t length = strnlen(line, ROW);
  if (length >= static_cast<size_t>(ROW)) return;  // a line that would not fit its row is not kept
  CORREL_OF_FIND[slot] = correl;
  std::memcpy(FIND_LINE[slot], line, length + 1);
  rescan();
}

uint16_t table_entry_bar() { return CORREL_OF_FIND[min_slot()]; }

void ADDNAMETOMATRIX(uint16_t correl, std::string_view directory, std::string_view name) {
  const int slot = min_slot();
  if (!(correl > CORREL_OF_FIND[slot])) return;
  if (directory.size() + name.size() + 1 > static_cast<size_t>(ROW)) return;  // a line that would not fit its row is not kept
  CORREL_OF_FIND[slot] = correl;
  std::memcpy(FIND_LINE[slot], directory.data(), directory.size());
  std::memcpy(FIND_LINE[slot] + directory.size(), name.data(), name.size());
  FIND_LINE[slot][directory.size() + name.size()] = 0;
  rescan();
}

// The partition-exchange sort with the middle score as pivot. It exchanges the scores as it goes
// but only notes where each line goes (ORDER); the lines are moved once at the end, whole rows,
// to the very places the row-by-row exchanges through row 101 would put them.
namespace {

uint8_t ORDER[102];     // ORDER[slot] = the row that held, before the sort, the line now due in slot
uint8_t LAST_THROUGH;   // the row whose line the last exchange passed through row 101 (0: none)

void sort_slots(int16_t L, int16_t R) {
  int16_t I = L;
  int16_t J = R;
  const uint16_t X = CORREL_OF_FIND[(L + R) / 2];
  do {
    while (CORREL_OF_FIND[I] > X) ++I;
    while (X > CORREL_OF_FIND[J]) --J;
    if (I <= J) {
      const uint16_t Y = CORREL_OF_FIND[I];
      CORREL_OF_FIND[I] = CORREL_OF_FIND[J];
      CORREL_OF_FIND[J] = Y;
      LAST_THROUGH = ORDER[I];
      const uint8_t row = ORDER[I];
      ORDER[I] = ORDER[J];
      ORDER[J] = row;
      ++I;
      --J;
    }
  } while (I <= J);
  if (L < J) sort_slots(L, J);
  if (I < R) sort_slots(I, R);
}

}  // namespace

void QUICKSORT(int16_t L, int16_t R) {
  if (L < 1 || R > 100 || L > R) return;
  for (int slot = L; slot <= R; ++slot) ORDER[slot] = static_cast<uint8_t>(slot);
  LAST_THROUGH = 0;
  sort_slots(L, R);
  if (LAST_THROUGH != 0) std::memcpy(FIND_LINE[SCRATCH_ROW], FIND_LINE[LAST_THROUGH], ROW);
  // Move the rows along the cycles of the permutation, one spare row for each cycle.
  bool moved[102] = {};
  char spare[ROW];
  for (int start = L; start <= R; ++start) {
    if (moved[start] || ORDER[start] == start) continue;
    std::memcpy(spare, FIND_LINE[start], ROW);
    int slot = start;
    for (;;) {
      moved[slot] = true;
      const int from = ORDER[slot];
      if (from == start) {
        std::memcpy(FIND_LINE[slot], spare, ROW);
        break;
      }
      std::memcpy(FIND_LINE[slot], FIND_LINE[from], ROW);
      slot = from;
    }
  }
}

void POSTBESTFINDS() {
  SendMessage(FOUNDWND, LB_RESETCONTENT, 0, 0);
  QUICKSORT(1, MAXBEST);
  MIN_FIND = MAXBEST > 0 ? static_cast<uint16_t>(2 * (MAXBEST - 1)) : 0;
  for (int I = 1; I <= MAXBEST; ++I) {
    const LRESULT answer = SendMessage(FOUNDWND, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FIND_LINE[I]));
    if (answer == LB_ERR || answer == LB_ERRSPACE) REPORT_REFUSED_LINE();
  }
  UpdateWindow(FOUNDWND);
}

void COMPLETED() { SetWindowText(MESSAGEWND, "Search Completed.   Click on item to highlight"); }
