// The best-match table: at most 100 slots of a score and a result line, kept for the best-match
// searches, sorted and listed best first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

void reset_table_state();
void EMPTYTABLE();            // MIN_FIND on slot 1; score 0 and an all-zero row for slots 1..MAXBEST
// The insertions offer a score and its result line to the slot MIN_FIND designates; a score that
// beats the slot's takes it, unless the line would not fit its row of 255 bytes.
// A text search's file: its best score and its result line (read up to its first zero byte).
void ADDTOMATRIX(uint16_t correl, const char* line);
// A name search's file: its score and the line made of the directory and the name.
void ADDNAMETOMATRIX(uint16_t correl, std::string_view directory, std::string_view name);
// The score that a candidate must beat to enter the table now: that of the slot MIN_FIND
// designates (0 while a slot is empty).
uint16_t table_entry_bar();
void QUICKSORT(int16_t L, int16_t R);
void POSTBESTFINDS();
void COMPLETED();
