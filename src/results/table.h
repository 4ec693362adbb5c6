// The best-match table: at most 100 slots of a score and a result line, kept for the best-match
// searches, sorted and listed best first.
#pragma once

#include <cstdint>

struct TableState {
  uint16_t CORREL_OF_FIND[101] = {};  // slots 1..100; [0] unused
  char FIND_LINE[102][255] = {};      // rows 1..100 are the slots, row 101 the sort's scratch row
  uint16_t MIN_FIND = 0;              // twice the zero-based index of the slot with the lowest score
  uint16_t ACT_MIN_FIND = 0;
};
extern TableState TABLE_STATE;
inline uint16_t (&CORREL_OF_FIND)[101] = TABLE_STATE.CORREL_OF_FIND;
inline char (&FIND_LINE)[102][255] = TABLE_STATE.FIND_LINE;
inline uint16_t& MIN_FIND = TABLE_STATE.MIN_FIND;
inline uint16_t& ACT_MIN_FIND = TABLE_STATE.ACT_MIN_FIND;

void EMPTYTABLE();            // MIN_FIND on slot 1; score 0 and an all-zero row for slots 1..MAXBEST
void ADDTOMATRIX();           // BESTCORRELOFFILE with TEXTPOSTSTR
// The score that a candidate must beat to enter the table now: that of the slot MIN_FIND
// designates (0 while a slot is empty).
uint16_t table_entry_bar();
void ADDNAMETOMATRIX();       // CORREL with the directory part of SEARCH_STRING and SAVE_GUESS
void QUICKSORT(int16_t L, int16_t R);
void POSTBESTFINDS();
void COMPLETED();
