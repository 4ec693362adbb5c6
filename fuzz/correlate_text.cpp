// The text score: a query (folded, 1 to 249 bytes, no zero byte) and a window of as many file
// bytes (any, zero bytes too) from the fuzzer, scored by CORRELATE_TEXT on the window as the scan
// folds it, against the plain score of the tests; BETTERFIND and the file's best as the rule says.
#include <cstring>
#include <memory>
#include <vector>
#include <string>

#include "fuzz_util.h"
#include "search/score.h"
#include "search/textkernel.h"
#include "search/textsearch.h"
#include "shell/state.h"
#include "text_plain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in{data, size};
  const uint16_t best_before = static_cast<uint16_t>(in.byte() << 8 | in.byte());
  std::string query = in.until(0);
  if (query.empty() || query.size() > static_cast<size_t>(MAX_TEXT_QUERY)) return -1;
  query = plain::fold(query);
  const int L = static_cast<int>(query.size());
  std::string window = in.rest();
  window.resize(static_cast<size_t>(L), '\0');

  std::memset(TEXT_BUFFER, 0, sizeof TEXT_BUFFER);
  std::memcpy(TEXT_BUFFER, query.data(), query.size());
  TEXT_LENGTH = static_cast<uint16_t>(L);
  std::memset(BESTTEXTG_LINE, 0xAA, sizeof BESTTEXTG_LINE);
  for (int i = 0; i < L; ++i) BESTTEXTG_LINE[i] = TEXT_FOLD[static_cast<uint8_t>(window[i])];
  BESTTEXTG_LINE[L] = 0;
  BESTCORRELOFFILE = best_before;
  CORRELATE_TEXT();
  const uint16_t expected = plain::score(reinterpret_cast<const uint8_t*>(query.data()), L,
                                         reinterpret_cast<const uint8_t*>(window.data()));
  fuzz::check(CORREL == expected, "the text score equals the plain score",
              fuzz::shown(query) + " against " + fuzz::shown(window));
  fuzz::check(BETTERFIND == (expected > best_before), "BETTERFIND only for a strictly higher score");
  // the score found with bit sets, on the window's bytes as the chunk holds them
  {
    const auto q = std::make_unique<BestQuery>();
    prepare_best_query(*q, reinterpret_cast<const uint8_t*>(query.data()), L);
    std::vector<uint8_t> chunk(window.begin(), window.end());
    chunk.resize(chunk.size() + 256, 0);
    fuzz::check(window_score(*q, chunk.data(), 0) == expected, "the bit-set score equals the plain score",
                fuzz::shown(query) + " against " + fuzz::shown(window));
  }
  fuzz::check(BESTCORRELOFFILE == (expected > best_before ? expected : best_before), "the file's best");
  fuzz::check(std::memcmp(TEXT_BUFFER, query.data(), query.size()) == 0, "the query is left as it was");
  // the bytes behind the window's zero are not touched
  for (size_t i = static_cast<size_t>(L) + 1; i < sizeof BESTTEXTG_LINE; ++i)
    fuzz::check(BESTTEXTG_LINE[i] == 0xAA, "nothing written behind the window");
  // a window equal to the query scores 32768 + 4L
  if (window == query) fuzz::check(expected == 32768 + 4 * L, "the equal window's score");
  return 0;
}
