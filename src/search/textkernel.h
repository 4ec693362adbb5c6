// The scan kernels of the text searches: pure functions over one chunk in memory (its data, then
// at least 256 zero bytes), so that they can be checked against the plain position-by-position
// scan without any window.
//
// The plain scan builds the folded window at every position and compares it with the query, or
// scores it. The kernels give the same answers faster:
//  - the exact kernel looks for the query's first and last byte in both cases at 16 positions at a
//    time, and compares the whole window only where both are right;
//  - the best-match kernel keeps, as the window slides, an upper bound of the score that the
//    window can reach, from the query's bytes and byte pairs that the window holds, and scores only
//    the windows whose bound beats the best score so far: a window whose bound does not beat it
//    cannot become the new best, since only a strictly higher score replaces the best.
#pragma once

#include <cstdint>

// "a" to "z" become "A" to "Z"; every other byte stays.
extern const uint8_t TEXT_FOLD[256];

// ---------------------------------------------------------------- exact
struct ExactQuery {
  int32_t length = 0;
  uint8_t text[260] = {};  // folded, as in NULLT_BUFFER
  // probes for the first and the last byte: (byte | or) == is
  uint8_t first_or = 0, first_is = 0, last_or = 0, last_is = 0;
};

// `query` is zero-terminated, folded, at most 259 bytes.
void prepare_exact_query(ExactQuery& q, const char* query);

// The first position j in [from, to] at which the folded window of q.length bytes equals the
// query, or -1. REQUIRES: chunk[from .. to + q.length - 1] readable (the scan's positions and the
// zero bytes behind the data guarantee it). A window reaching into the zero bytes never matches.
int32_t next_exact_match(const ExactQuery& q, const uint8_t* chunk, int32_t from, int32_t to);

// ---------------------------------------------------------------- best match
// The score of a window is 32768 - 2L plus, for each query character, +2 (found), +1 more (found
// at its own position), +3 more (found right after the previous match), or -3 when it is missing
// (0 for a missing space). So a window scores at most
//   32768 - 2L + sum of the penalties + 5 per non-space matched + 2 per space matched
//                + the in-place finds + 3 x the next-position finds,
// and with
//   matches  M  <= sum over byte values v of min(query count of v, window count of v)
//   in-place D  <= min(M, number of p with window[p] = query[p])
//   next     N  <= min(M, [window[0] = query[0]] + sum over query byte pairs (a, b) at p - 1, p
//                          of min(their count in the query, their count in the window))
// (a query character other than 255 matches only a window byte that held it from the start and
// was not used, and a next-position find at p sits right behind the match of p - 1; the byte 255,
// which marks used window bytes, is counted as matched and paired everywhere).
struct BestQuery {
  int32_t length = 0;
  uint8_t text[250] = {};
  int32_t base = 0;           // 32768 - 2L + the penalties of all query characters
  int16_t count[256] = {};    // query count of each byte value (0 for 255, which is in always_*)
  int16_t gain[256] = {};     // 5 for a non-space, 2 for the space
  int32_t always_gain = 0;    // from the query's bytes 255
  int32_t always_matched = 0;
  int32_t always_paired = 0;  // query pairs with a byte 255
  uint64_t pair_filter[1024] = {};  // one bit per byte pair (a << 8 | b) that the query holds
  int16_t pair_index[65536] = {};   // that pair's slot in pair_count, for the pairs of the filter
  int16_t pair_count[250] = {};
  int32_t pairs = 0;
};

// `query` is the folded query of `length` bytes (1 to 249).
void prepare_best_query(BestQuery& q, const uint8_t* query, int32_t length);

// The bound above for the window at `position`, computed afresh (for tests and the kernel's own
// second look).
int32_t best_window_bound(const BestQuery& q, const uint8_t* chunk, int32_t position);

// Calls `score_at(j)` for every position j in [from, to], in order, whose window could score more
// than `best`; `score_at` scores the window (and keeps it if it is the new best) and answers the
// best score after it. Every position whose score is above the best score before it is among
// those called. REQUIRES: chunk[from .. to + q.length - 1] readable.
template <class ScoreAt>
void best_scan_positions(const BestQuery& q, const uint8_t* chunk, int32_t from, int32_t to, uint16_t best,
                         ScoreAt&& score_at);

// ---------------------------------------------------------------- implementation of the template
namespace textkernel_detail {

// The sliding state of the bound: byte and pair counts of the window at one position.
struct Sliding {
  int16_t count[256];
  int16_t pair_count[250];
  int32_t gained;   // sum of gain x min(query count, window count), and the bytes 255
  int32_t matched;  // sum of min(query count, window count), and the bytes 255
  int32_t paired;   // sum of min over pairs, and the pairs with a byte 255
};

void sliding_start(const BestQuery& q, const uint8_t* chunk, int32_t position, Sliding& s);

inline bool pair_wanted(const BestQuery& q, unsigned pair) {
  return (q.pair_filter[pair >> 6] >> (pair & 63)) & 1;
}

inline void sliding_step(const BestQuery& q, const uint8_t* chunk, int32_t position, Sliding& s) {
  // the window moves from position - 1 to position
  const int32_t L = q.length;
  const uint8_t out = TEXT_FOLD[chunk[position - 1]];
  const uint8_t in = TEXT_FOLD[chunk[position + L - 1]];
  // leaving byte
  {
    const int16_t c = s.count[out]--;
    const int took = c <= q.count[out];
    s.gained -= took * q.gain[out];
    s.matched -= took;
  }
  {
    const int16_t c = s.count[in]++;
    const int took = c < q.count[in];
    s.gained += took * q.gain[in];
    s.matched += took;
  }
  if (L >= 2) {
    const unsigned gone = static_cast<unsigned>(out) << 8 | TEXT_FOLD[chunk[position]];
    if (pair_wanted(q, gone)) {
      const int k = q.pair_index[gone];
      s.paired -= s.pair_count[k]-- <= q.pair_count[k];
    }
    const unsigned come = static_cast<unsigned>(TEXT_FOLD[chunk[position + L - 2]]) << 8 | in;
    if (pair_wanted(q, come)) {
      const int k = q.pair_index[come];
      s.paired += s.pair_count[k]++ < q.pair_count[k];
    }
  }
}

int32_t in_place_count(const BestQuery& q, const uint8_t* chunk, int32_t position, int32_t limit);

}  // namespace textkernel_detail

template <class ScoreAt>
void best_scan_positions(const BestQuery& q, const uint8_t* chunk, int32_t from, int32_t to, uint16_t best,
                         ScoreAt&& score_at) {
  using namespace textkernel_detail;
  if (from > to) return;
  Sliding s;
  sliding_start(q, chunk, from, s);
  const int32_t base = q.base;
  const uint8_t first = q.text[0];
  for (int32_t j = from;;) {
    // with every in-place find allowed for the moment
    const int32_t paired = s.paired + (TEXT_FOLD[chunk[j]] == first);
    const int32_t next = paired < s.matched ? paired : s.matched;
    const int32_t rough = base + s.gained + s.matched + 3 * next;
    if (rough > best) {
      const int32_t in_place = in_place_count(q, chunk, j, s.matched);
      if (rough - s.matched + in_place > best) best = score_at(j);
    }
    if (++j > to) break;
    sliding_step(q, chunk, j, s);
  }
}
