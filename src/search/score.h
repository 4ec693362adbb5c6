// The similarity scores' shared state and their common character steps.
#pragma once

#include <cstdint>

struct ScoreState {
  uint16_t CORREL = 0;
  uint8_t G_LINE[13] = {};
  uint8_t T_LINE[13] = {};
  uint8_t G_LENGTH = 0;
  uint8_t T_LENGTH = 0;
  char SAVE_GUESS[256] = {};
  uint8_t SLANT = 0;
  // text score
  uint8_t TEXT_LINE[250] = {};
  uint8_t BESTTEXTG_LINE[260] = {};
  uint16_t BESTCORRELOFFILE = 0;
  bool BETTERFIND = false;
};
extern ScoreState SCORE_STATE;
inline uint16_t& CORREL = SCORE_STATE.CORREL;
inline uint8_t (&G_LINE)[13] = SCORE_STATE.G_LINE;
inline uint8_t (&T_LINE)[13] = SCORE_STATE.T_LINE;
inline uint8_t& G_LENGTH = SCORE_STATE.G_LENGTH;
inline uint8_t& T_LENGTH = SCORE_STATE.T_LENGTH;
inline char (&SAVE_GUESS)[256] = SCORE_STATE.SAVE_GUESS;
inline uint8_t& SLANT = SCORE_STATE.SLANT;
inline uint8_t (&TEXT_LINE)[250] = SCORE_STATE.TEXT_LINE;
inline uint8_t (&BESTTEXTG_LINE)[260] = SCORE_STATE.BESTTEXTG_LINE;
inline uint16_t& BESTCORRELOFFILE = SCORE_STATE.BESTCORRELOFFILE;
inline bool& BETTERFIND = SCORE_STATE.BETTERFIND;

// The character steps of both scores: walks the query's `query_length` bytes, looks for each in
// `guess` (searched from its start up to its first zero byte; a matched byte becomes 255), and
// returns 32768 plus the rewards minus the penalties, minus 2 x guess_length, in 16-bit unsigned
// arithmetic. SLANT is left as the steps leave it. Callers: CORRELATE (guess = the file name,
// bound T_LENGTH + 1) and CORRELATE_TEXT (guess = the window of L bytes).
uint16_t CORRELATE_STEPS(const uint8_t* query, uint8_t query_length, uint8_t* guess, uint8_t guess_length);

void CORRELATE();       // file name in DTA against T_BUFFER; offers the score to the table
void CORRELATE_TEXT();  // window of TEXT_LENGTH bytes in BESTTEXTG_LINE against TEXT_BUFFER; keeps the file's best
