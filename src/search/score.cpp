// The two similarity scores, of a file name and of a window of text, and their shared
// character steps.
#include "search/score.h"

#include <cstring>
#include <string_view>

#include "results/table.h"
#include "search/textsearch.h"
#include "search/walk.h"
#include "shell/state.h"

ScoreState SCORE_STATE;

namespace {
constexpr uint16_t SCORE_START = 32768;
constexpr uint16_t FOUND_NEXT = 3;    // found just after the previous match (on top of FOUND)
constexpr uint16_t FOUND = 2;         // found anywhere
constexpr uint16_t FOUND_IN_PLACE = 1;  // found at the query character's own position
constexpr uint16_t NOT_FOUND = 3;     // a query character other than the space that is not found
constexpr uint8_t USED = 255;         // a guess byte that has been matched

// The directory part of the walk's pattern: everything before its first "*".
std::string_view directory_part(const char* pattern) {
  const char* star = static_cast<const char*>(std::memchr(pattern, '*', STRING_BUFFER_SIZE));
  return {pattern, star ? static_cast<size_t>(star - pattern) : strnlen(pattern, STRING_BUFFER_SIZE)};
}
}  // namespace

uint16_t CORRELATE_STEPS(const uint8_t* query, uint8_t query_length, uint8_t* guess, uint8_t guess_length) {
  uint16_t correl = SCORE_START;
  SLANT = 0;
  for (unsigned p = 0; p < query_length; ++p) {
    const uint8_t c = query[p];
    unsigned q;
    if (SLANT != guess_length && SLANT <= query_length + 1 && guess[SLANT] == c) {
      correl = static_cast<uint16_t>(correl + FOUND_NEXT);
      q = SLANT;
    } else {
      // the first unused occurrence, looked for from the start up to the guess's first zero byte
      q = guess_length;
      for (unsigned k = 0; k < guess_length && guess[k] != 0; ++k) {
        if (guess[k] == c) {
          q = k;
          break;
        }
      }
      if (q == guess_length) {
        if (c != ' ') correl = static_cast<uint16_t>(correl - NOT_FOUND);
        SLANT = guess_length;
        continue;
      }
    }
    correl = static_cast<uint16_t>(correl + FOUND);
    if (q == p) correl = static_cast<uint16_t>(correl + FOUND_IN_PLACE);
    guess[q] = USED;
    SLANT = static_cast<uint8_t>(q + 1);
  }
  return static_cast<uint16_t>(correl - 2 * guess_length);
}

void CORRELATE() {
  std::memcpy(G_LINE, DTA + DTA_NAME, sizeof G_LINE);
  std::memcpy(T_LINE, T_BUFFER, sizeof T_LINE);
  // Both hold at most 12 characters before their zero byte; a thirteenth byte is never read as
  // part of the name or the query.
  T_LENGTH = 0;
  while (T_LENGTH < 12 && T_LINE[T_LENGTH] != 0) ++T_LENGTH;
  G_LENGTH = 0;
  while (G_LENGTH < 12 && G_LINE[G_LENGTH] != 0) ++G_LENGTH;
  std::memcpy(SAVE_GUESS, G_LINE, G_LENGTH);
  SAVE_GUESS[G_LENGTH] = 0;
  CORREL = CORRELATE_STEPS(T_LINE, T_LENGTH, G_LINE, G_LENGTH);
  ADDNAMETOMATRIX(CORREL, directory_part(SEARCH_STRING), {SAVE_GUESS, strnlen(SAVE_GUESS, sizeof SAVE_GUESS)});
}

void CORRELATE_TEXT() {
  BETTERFIND = false;
  G_LENGTH = static_cast<uint8_t>(TEXT_LENGTH);
  std::memcpy(TEXT_LINE, TEXT_BUFFER, sizeof TEXT_LINE);
  CORREL = CORRELATE_STEPS(TEXT_LINE, static_cast<uint8_t>(TEXT_LENGTH), BESTTEXTG_LINE, G_LENGTH);
  if (CORREL > BESTCORRELOFFILE) {
    BESTCORRELOFFILE = CORREL;
    BETTERFIND = true;
  }
}
