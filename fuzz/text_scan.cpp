// The text scan of one file, exact and best match: a query (1 to 249 bytes) and file bytes from
// the fuzzer; the file is cut into chunks as the scan reads it, each chunk scanned by the fast
// kernels in runs of PUMP_INTERVAL positions, as the program scans, in a buffer holding exactly
// the chunk's data and its zero bytes (ASan sees any read past them), and compared with the plain
// position-by-position scan of the tests: the same places, the same new bests, in order (with a bar
// that the file's best must beat to enter the table: the same new bests above it).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_util.h"
#include "search/textkernel.h"
#include "search/textsearch.h"
#include "text_plain.h"

namespace {

// The chunk as FILE_BUFFER holds it after a read: its data, then CHUNK_ZEROS zero bytes.
struct KernelChunk {
  std::unique_ptr<uint8_t[]> bytes;
  int32_t n;
  explicit KernelChunk(const std::vector<uint8_t>& data) : bytes(new uint8_t[data.size() + CHUNK_ZEROS]()), n(static_cast<int32_t>(data.size())) {
    if (!data.empty()) std::memcpy(bytes.get(), data.data(), data.size());
  }
};

std::vector<int32_t> fast_exact(const KernelChunk& c, const std::string& query) {
  ExactQuery q;
  prepare_exact_query(q, query.c_str());
  std::vector<int32_t> out;
  const int32_t last = last_scan_position(c.n, q.length);
  for (int32_t run = 0; run <= last; run += PUMP_INTERVAL) {
    const int32_t to = std::min(last, run + PUMP_INTERVAL - 1);
    for (int32_t at = next_exact_match(q, c.bytes.get(), run, to); at >= 0;
         at = next_exact_match(q, c.bytes.get(), at + 1, to)) {
      out.push_back(at);
    }
  }
  return out;
}

// The new bests of the fast scan when the threshold is also at least `bar` (the table's lowest
// entry, which the file's best must beat to enter).
std::vector<std::pair<int32_t, uint16_t>> fast_best(const BestQuery& q, const KernelChunk& c, uint16_t& best,
                                                    uint16_t bar) {
  std::vector<std::pair<int32_t, uint16_t>> out;
  const int32_t last = last_scan_position(c.n, q.length);
  const auto threshold = [&] { return std::max(best, bar); };
  for (int32_t run = 0; run <= last; run += PUMP_INTERVAL) {
    best_scan_positions(q, c.bytes.get(), run, std::min(last, run + PUMP_INTERVAL - 1), threshold(), [&](int32_t j) -> uint16_t {
      const uint16_t s = plain::score(q.text, q.length, c.bytes.get() + j);
      if (s > best) {
        best = s;
        out.emplace_back(j, s);
      }
      return threshold();
    });
  }
  return out;
}

std::vector<std::pair<int32_t, uint16_t>> above(std::vector<std::pair<int32_t, uint16_t>> events, uint16_t bar) {
  std::erase_if(events, [bar](const auto& e) { return e.second <= bar; });
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in{data, size};
  const uint8_t mode = in.byte();
  const bool best_match = mode & 1;
  // the file: mostly the bytes as given; now and then repeated to a full chunk or past it, so
  // that the chunk edges (positions 29739 and 29740, the second chunk's start) are reached
  const size_t lengths[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30000, 30001 + mode % size_t{7}, 59740 + mode % size_t{64}};
  std::string query = in.until(0);
  if (query.empty()) return -1;
  if (query.size() > static_cast<size_t>(MAX_TEXT_QUERY)) query.resize(MAX_TEXT_QUERY);
  query = plain::fold(query);
  const std::string given = in.rest();
  std::vector<uint8_t> file(given.begin(), given.end());
  const size_t want = lengths[mode >> 1 & 15];
  // the plain scan costs L (exact) or L x L (best) per position: keep each input quick
  const size_t budget = best_match ? 3000000 : 6000000;
  const auto cost = [&](size_t n) { return n * query.size() * (best_match ? query.size() : 1); };
  while (query.size() > 1 && cost(std::max(want, file.size())) > budget) query.pop_back();
  if (want > 0) {
    if (file.empty()) file.push_back('.');
    const std::vector<uint8_t> pattern = file;
    for (size_t i = file.size(); i < want; ++i) file.push_back(pattern[i % pattern.size()]);
    // plant the query at the places where chunks meet, some of the time
    if (mode & 1 << 5) {
      for (size_t at : {size_t{29739}, size_t{29740}, size_t{30000} - query.size(), file.size() - query.size()})
        if (at + query.size() <= file.size()) std::memcpy(file.data() + at, query.data(), query.size());
    }
  }
  if (cost(file.size()) > budget) file.resize(std::max<size_t>(1, budget / cost(1)));

  if (!best_match) {
    for (const auto& data_of_chunk : plain::chunks_of(file)) {
      const KernelChunk k(data_of_chunk);
      const plain::Chunk p(data_of_chunk);
      fuzz::check(fast_exact(k, query) == plain::exact_positions(p, query), "exact places equal the plain scan's",
                  "L=" + std::to_string(query.size()) + " n=" + std::to_string(p.n));
    }
  } else {
    const auto owner = std::make_unique<BestQuery>();
    prepare_best_query(*owner, reinterpret_cast<const uint8_t*>(query.data()), static_cast<int32_t>(query.size()));
    // the plain scan of every chunk first, for the file's best; then a bar (none, just below, at or
    // above the file's best, or at the highest score the query allows) chosen by the mode's top bits
    const auto chunks = plain::chunks_of(file);
    std::vector<std::vector<std::pair<int32_t, uint16_t>>> expected;
    uint16_t top = 0;
    for (const auto& data_of_chunk : chunks) {
      expected.push_back(plain::best_events(plain::Chunk(data_of_chunk), query, top));
      if (!expected.back().empty()) top = expected.back().back().second;
    }
    const int32_t L = static_cast<int32_t>(query.size());
    const uint16_t bars[4] = {0, static_cast<uint16_t>(top - 1 - (mode >> 1 & 3)), static_cast<uint16_t>(top + (mode >> 1 & 1)),
                              static_cast<uint16_t>(32768 + 4 * L - (mode >> 1 & 1))};
    const uint16_t bar = bars[mode >> 6];
    uint16_t fast_best_so_far = 0, narrow_best_so_far = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
      const KernelChunk k(chunks[i]);
      const int32_t n = static_cast<int32_t>(chunks[i].size());
      // the first look wide (where the processor has AVX2) and byte by byte
      use_wide_first_look(true);
      fuzz::check(above(fast_best(*owner, k, fast_best_so_far, bar), bar) == above(expected[i], bar),
                  "new bests above the bar equal the plain scan's",
                  "L=" + std::to_string(query.size()) + " n=" + std::to_string(n) + " bar=" + std::to_string(bar));
      use_wide_first_look(false);
      fuzz::check(above(fast_best(*owner, k, narrow_best_so_far, bar), bar) == above(expected[i], bar),
                  "new bests above the bar equal the plain scan's with the first look byte by byte",
                  "L=" + std::to_string(query.size()) + " n=" + std::to_string(n) + " bar=" + std::to_string(bar));
      // the bound is never below the score, at every position of a short chunk
      if (n <= 600) {
        for (int32_t j = 0; j <= last_scan_position(n, owner->length); ++j)
          fuzz::check(best_window_bound(*owner, k.bytes.get(), j) >= plain::score(owner->text, owner->length, k.bytes.get() + j),
                      "the bound is never below the score");
      }
    }
  }
  return 0;
}
