// The file-name score: a query (T_BUFFER) and the names of one directory (each in the find
// record, as the walk leaves it) from the fuzzer's bytes. Each score must equal a twin written
// from the character steps, and the best-match table must hold, after every name, the MAXBEST
// highest scores offered so far (a score enters only when it beats the table's lowest).
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "platform/files/dosfs.h"
#include "results/table.h"
#include "search/score.h"
#include "search/walk.h"
#include "shell/state.h"

namespace {

// The steps, one query character at a time, on a copy of the name.
uint16_t twin_score(const std::string& query, std::string name) {
  const unsigned T = static_cast<unsigned>(query.size()), G = static_cast<unsigned>(name.size());
  name.push_back('\0');
  uint16_t correl = 32768;
  unsigned slant = 0;
  for (unsigned p = 0; p < T; ++p) {
    const unsigned char c = static_cast<unsigned char>(query[p]);
    unsigned q;
    if (slant != G && slant <= T + 1 && static_cast<unsigned char>(name[slant]) == c) {
      correl = static_cast<uint16_t>(correl + 3);
      q = slant;
    } else {
      q = G + 1;
      for (unsigned k = 0; name[k] != '\0'; ++k) {
        if (static_cast<unsigned char>(name[k]) == c) {
          q = k;
          break;
        }
      }
      if (q > G) {
        if (c != ' ') correl = static_cast<uint16_t>(correl - 3);
        slant = G;
        continue;
      }
    }
    correl = static_cast<uint16_t>(correl + 2);
    if (q == p) correl = static_cast<uint16_t>(correl + 1);
    name[q] = static_cast<char>(255);
    slant = q + 1;
  }
  return static_cast<uint16_t>(correl - 2 * G);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in{data, size};
  const int maxbest = 1 + in.byte() % 100;
  std::string query = in.until(0);
  if (query.size() > 12) query.resize(12);
  static const char pattern[] = "C:\\SUB\\*.*";

  MAXBEST = static_cast<uint8_t>(maxbest);
  MAXBESTX2 = static_cast<uint8_t>(2 * maxbest);
  SEARCH_STRING = pattern;
  EMPTYTABLE();
  std::memset(T_BUFFER, 0, sizeof T_BUFFER);
  std::memcpy(T_BUFFER, query.data(), query.size());
  std::vector<uint16_t> offered;
  for (int names = 0; in.at < in.size && names < 200; ++names) {
    std::string name = in.until(0);
    if (name.size() > 12) name.resize(12);
    std::memset(DTA + DTA_NAME, 0, 13);
    std::memcpy(DTA + DTA_NAME, name.data(), name.size());
    CORRELATE();
    const uint16_t expected = twin_score(query, name);
    fuzz::check(CORREL == expected, "the score of the steps",
                fuzz::shown(query) + " against " + fuzz::shown(name) + ": " + std::to_string(CORREL) +
                    ", steps say " + std::to_string(expected));
    fuzz::check(std::string(SAVE_GUESS) == name, "SAVE_GUESS is the name as found");
    offered.push_back(CORREL);
    // the table: the MAXBEST highest of the offered scores and of its starting zeros
    std::vector<uint16_t> want = offered;
    want.resize(want.size() + maxbest, 0);
    std::sort(want.begin(), want.end(), std::greater<>());
    want.resize(maxbest);
    std::vector<uint16_t> have(CORREL_OF_FIND + 1, CORREL_OF_FIND + 1 + maxbest);
    std::sort(have.begin(), have.end(), std::greater<>());
    fuzz::check(have == want, "the table keeps the highest scores");
    for (int slot = 1; slot <= maxbest; ++slot) {
      if (CORREL_OF_FIND[slot] == 0) continue;
      fuzz::check(std::strncmp(FIND_LINE[slot], "C:\\SUB\\", 7) == 0, "a table line is the directory and the name");
      fuzz::check(std::strlen(FIND_LINE[slot]) <= 7 + 12, "a table line holds one name");
    }
  }
  return 0;
}
