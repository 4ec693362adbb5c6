// The scan kernels of the text searches: pure functions over one chunk in memory (its data, then
// at least 256 zero bytes), so that they can be checked against the plain position-by-position
// scan without any window.
//
// The plain scan builds the folded window at every position and compares it with the query, or
// scores it. The kernels give the same answers faster:
//  - the exact kernel looks for the query's first and last byte in both cases at 16 positions at a
//    time, and compares the whole window only where both are right;
//  - the best-match kernel scores only the windows whose upper bound (below) beats the best score
//    so far: a window whose bound does not beat it cannot become the new best, since only a
//    strictly higher score replaces the best. It looks three times, each look tighter and dearer:
//    first at four positions at a time, from the sums of the query bytes and pairs that each
//    window holds (repeats counted), taken as differences of running totals; then, where that
//    passes, with the in-place finds counted; then with every count capped by the query's, kept
//    from the last position looked at and moved on to the next; then the score itself is found
//    with bit sets of the window's positions. Only a window that beats the threshold is handed on.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
constexpr int32_t MAX_CAPPED = 8;

struct BestQuery {
  int32_t length = 0;
  uint8_t text[272] = {};       // zero behind the query
  uint8_t inside[272] = {};     // 255 for the query's positions, 0 behind them
  int32_t base = 0;             // 32768 - 2L + the penalties of all query characters
  // Each byte value of the query other than 255 is a class 1..classes; every other byte (both
  // cases of a letter fold to one class) is class 0.
  int32_t classes = 0;
  uint8_t byte_class[256] = {};
  int16_t class_count[250] = {};  // the class's count in the query; 0 for class 0
  int32_t class_step[250] = {};   // (its gain << 8) + 1: 5 for a non-space, 2 for the space
  bool first_hit[256] = {};       // the byte, folded, equals the query's first byte
  uint8_t query_set[250] = {};    // the class of each query character, 250 for the byte 255
  int8_t missing[250] = {};       // what a query character that is not found costs: -3, 0 for the space
  // Pairs of classes (a, b) as slot[a * (classes + 1) + b]: 0 for a pair that the query does
  // not hold, else 1..pairs.
  int32_t pairs = 0;
  int16_t pair_slot[250 * 250] = {};
  int16_t pair_count[250] = {};   // the pair's count in the query; 0 for slot 0
  int32_t always_gain = 0;        // from the query's bytes 255
  int32_t always_matched = 0;
  int32_t always_paired = 0;      // query pairs with a byte 255
  // The first look, which counts every window byte that the query holds and every window pair
  // that it holds, repeated ones too (so it is never below the bound above): a byte's value is
  // ((gain + 1) << 16) + (1 << 8) when the query holds it (folded), else 0; a pair of raw bytes
  // is marked when the query holds it folded.
  uint32_t byte_value[256] = {};
  uint8_t pair_flag[65536] = {};
  // The same pairs as bits (pair a << 8 | b is bit b & 31 of word a << 3 | b >> 5), and the
  // bytes that first_hit marks (-1 for none), for the wide first look.
  uint32_t pair_bits[2048] = {};
  int32_t first_byte[2] = {-1, -1};
  uint32_t value_bits[8] = {};   // the bytes whose value is not 0, as a set of 256 bits
  uint32_t other_value = 0, space_value = 0;  // the value of such a byte other than the space, and the space's
  bool wide_ok = false;  // the wide first look can stand for the plain one (at most two first bytes)
  // The values whose count the first look caps at the query's (the others it counts in full):
  // those that text is likeliest to hold more often than the query does.
  int32_t capped = 0;
  uint8_t capped_value[MAX_CAPPED] = {};  // folded
  uint8_t capped_count[MAX_CAPPED] = {};  // its count in the query
  bool capped_space[MAX_CAPPED] = {};
};

// `query` is the folded query of `length` bytes (1 to 249).
void prepare_best_query(BestQuery& q, const uint8_t* query, int32_t length);

// The bound above for the window at `position`, computed afresh (what the kernel's later looks
// reach step by step). REQUIRES: chunk[position .. position + q.length + 15] readable.
int32_t best_window_bound(const BestQuery& q, const uint8_t* chunk, int32_t position);

// The text score of the window at `position` (its L bytes folded), as the character steps give
// it, found with bit sets instead of searching the window for every query character.
int32_t window_score(const BestQuery& q, const uint8_t* chunk, int32_t position);

// Calls `score_at(j)` for every position j in [from, to], in order, whose window could score more
// than the threshold `best`; `score_at` scores the window (and keeps it if it is the new best) and
// answers the threshold after it, which never falls. Every position whose score is above the
// threshold before it is among those called. REQUIRES: chunk[from .. to + q.length + 15] readable
// (the scan's positions and the zero bytes behind a chunk's data guarantee it).
template <class ScoreAt>
void best_scan_positions(const BestQuery& q, const uint8_t* chunk, int32_t from, int32_t to, uint16_t best,
                         ScoreAt&& score_at);
// The same kernel with the choice of first look handed in (`wide`: the AVX2 one where this
// processor has it and the query allows), reading no setting of the program: for any thread.
template <class ScoreAt>
void best_scan_positions_with(const BestQuery& q, bool wide, const uint8_t* chunk, int32_t from, int32_t to,
                              uint16_t best, ScoreAt&& score_at);

// The first look is done eight bytes at a time with AVX2 where the processor has it, unless it
// was turned off (CORVANE_NO_AVX2=1); the plain first look gives the very same sums. Answers
// whether the wide first look is in use after the call.
bool use_wide_first_look(bool wanted);
// Whether this build and processor can do the wide first look at all.
bool wide_first_look_available();

// ---------------------------------------------------------------- implementation of the template
namespace textkernel_detail {

// The sliding state of the bound: class and pair counts of the window at one position. Kept in
// the scanning function's own locals, which nothing else can reach.
struct Sliding {
  int16_t count[250];
  int16_t pair_count[250];
  int32_t gained_matched;  // (sum of gain x min(query count, window count)) << 8, plus the sum of min
  int32_t paired;          // sum of min over pairs
};

inline void sliding_start(const BestQuery& q, const uint8_t* chunk, int32_t position, Sliding& s) {
  for (int32_t k = 0; k <= q.classes; ++k) s.count[k] = 0;
  for (int32_t k = 0; k <= q.pairs; ++k) s.pair_count[k] = 0;
  s.gained_matched = q.always_gain << 8 | q.always_matched;
  s.paired = q.always_paired;
  const int32_t stride = q.classes + 1;
  int previous = 0;
  for (int32_t i = 0; i < q.length; ++i) {
    const int c = q.byte_class[chunk[position + i]];
    s.gained_matched += q.class_step[c] * (s.count[c]++ < q.class_count[c]);
    if (i > 0) {
      const int k = q.pair_slot[previous * stride + c];
      s.paired += s.pair_count[k]++ < q.pair_count[k];
    }
    previous = c;
  }
}

// The window moves from position - 1 to position.
inline void sliding_step(const BestQuery& q, const uint8_t* chunk, int32_t position, Sliding& s) {
  const int32_t L = q.length;
  const int out = q.byte_class[chunk[position - 1]];
  const int in = q.byte_class[chunk[position + L - 1]];
  s.gained_matched -= q.class_step[out] * (s.count[out]-- <= q.class_count[out]);
  s.gained_matched += q.class_step[in] * (s.count[in]++ < q.class_count[in]);
  if (L >= 2) {
    const int32_t stride = q.classes + 1;
    const int gone = q.pair_slot[out * stride + q.byte_class[chunk[position]]];
    s.paired -= s.pair_count[gone]-- <= q.pair_count[gone];
    const int come = q.pair_slot[q.byte_class[chunk[position + L - 2]] * stride + in];
    s.paired += s.pair_count[come]++ < q.pair_count[come];
  }
}

int32_t in_place_count(const BestQuery& q, const uint8_t* chunk, int32_t position, int32_t limit);

// The first look over up to RUN positions at a time.
constexpr int32_t RUN = 1024;
constexpr int32_t RUN_BYTES = RUN + 252;

// For the windows at from + k, k < positions (their bytes chunk[from .. from + covered - 1]):
// over_matched[k] = the sum over the capped values of how many more times the window holds the
// value than the query, over_space[k] = that part of it which is spaces.
void capped_excess(const BestQuery& q, const uint8_t* chunk, int32_t from, int32_t positions, int32_t covered,
                   uint8_t* over_matched, uint8_t* over_space);

// The running totals of the first look over the bytes at[0 .. covered - 1] (covered >= 1):
// total[i] = the sum of the values of bytes 0 .. i - 1 for i in 0 .. covered, first[i] = the first
// byte's own correction of the pair field for i < covered (values below). The plain one, byte by
// byte, and the wide one, eight bytes at a time (only where wide_first_look_available() and
// q.wide_ok), which gives the very same arrays.
inline void first_look_totals_plain(const BestQuery& q, const uint8_t* at, int32_t covered, uint32_t* total,
                                    int32_t* first) {
  uint32_t running = q.byte_value[at[0]];
  total[0] = 0;
  first[0] = q.first_hit[at[0]];
  for (int32_t i = 1; i < covered; ++i) {
    const uint8_t b = at[i];
    const uint32_t pair_mark = q.pair_flag[static_cast<unsigned>(at[i - 1]) << 8 | b];
    total[i] = running;
    running += q.byte_value[b] + pair_mark;
    first[i] = q.first_hit[b] - static_cast<int32_t>(pair_mark);
  }
  total[covered] = running;
}
void first_look_totals_wide(const BestQuery& q, const uint8_t* at, int32_t covered, uint32_t* total, int32_t* first);
extern bool WIDE_FIRST_LOOK;  // set by use_wide_first_look

// The first-look bound of the windows k < positions from those totals (the values' fields:
// gain + matched, matched, pairs; the capped values' excess taken off, the pairs at most the
// matched): bit k & 63 of pass[k >> 6] is set where it beats `threshold`, every other bit of the
// (positions + 63) / 64 words is clear. The plain one one position at a time (the plain scan
// itself looks four at a time with SSE2, then checks the same bound again), the wide one eight
// at a time (AVX2), with the very same bits.
void first_look_pass_plain(const BestQuery& q, const uint32_t* total, const int32_t* first, const uint8_t* over_matched,
                           const uint8_t* over_space, int32_t positions, int32_t threshold, uint64_t* pass);
void first_look_pass_wide(const BestQuery& q, const uint32_t* total, const int32_t* first, const uint8_t* over_matched,
                          const uint8_t* over_space, int32_t positions, int32_t threshold, uint64_t* pass);


// The first look over up to RUN positions at a time. Each byte of the run gets the value
//   (gain + 1) << 16  +  1 << 8    when the query holds it (folded), else 0,
//   + 1                             when it and the byte before it are a pair that the query holds;
// the sum of the values of a window's L bytes then holds, field by field, gain + matched, matched,
// and the window's pairs plus the mark of its first byte (which pairs with a byte outside). Sums
// are taken as differences of running totals, which wrap harmlessly in 32 bits since no field of a
// window's sum overflows. The capped values' excess is then taken off: each such byte beyond the
// query's count was counted as gain + 1 and as matched.

template <class ScoreAt>
uint16_t best_scan_run(const BestQuery& q, bool wide, const uint8_t* chunk, int32_t from, int32_t to, uint16_t best,
                       ScoreAt& score_at) {
  const int32_t L = q.length;
  const int32_t positions = to - from + 1;
  const int32_t covered = positions + L - 1;  // bytes from .. to + L - 1
  alignas(16) uint32_t total[RUN + 252];      // total[i]: the sum of the values of bytes 0 .. i - 1
  alignas(16) int32_t first[RUN + 252];       // the first byte's own correction of the pair field
  alignas(16) uint8_t over_matched[RUN + 16];
  alignas(16) uint8_t over_space[RUN + 16];
  capped_excess(q, chunk, from, positions, covered, over_matched, over_space);
  if (wide && q.wide_ok) {
    first_look_totals_wide(q, chunk + from, covered, total, first);
  } else {
    first_look_totals_plain(q, chunk + from, covered, total, first);
  }
  // the constant parts: the query's bytes 255
  const int32_t always_matched = q.always_matched, always_paired = q.always_paired;
  int32_t threshold = best - q.base - q.always_gain - always_matched;
  // the later looks: the in-place finds counted; then the bound with every count capped by the
  // query's, kept for the position last looked at and moved on from there when the next one is near
  Sliding s;
  int32_t looked = -1;
  const auto consider = [&](int32_t k) {
    const uint32_t sum = total[k + L] - total[k];
    const int32_t over = over_matched[k];
    const int32_t matched = static_cast<int32_t>(sum >> 8 & 0xff) - over + always_matched;
    int32_t next = static_cast<int32_t>(sum & 0xff) + first[k] + always_paired;
    next = next < matched ? next : matched;
    // gain + matched, less what is beyond the caps (6 for a non-space, 3 for a space)
    const int32_t gained = static_cast<int32_t>(sum >> 16) - 6 * over + 3 * over_space[k];
    if (gained + 3 * next <= threshold) return;  // the threshold may have risen since the vector look
    const int32_t j = from + k;
    const int32_t in_place = in_place_count(q, chunk, j, matched);
    if (gained - matched + in_place + 3 * next <= threshold) return;
    if (looked < 0 || j - looked > L) {
      sliding_start(q, chunk, j, s);
    } else {
      while (looked < j) sliding_step(q, chunk, ++looked, s);
    }
    looked = j;
    const int32_t capped_matched = s.gained_matched & 0xff;
    const int32_t capped_gain = q.base + (s.gained_matched >> 8);
    int32_t capped_next = s.paired + q.first_hit[chunk[j]];
    capped_next = capped_next < capped_matched ? capped_next : capped_matched;
    if (capped_gain + (in_place < capped_matched ? in_place : capped_matched) + 3 * capped_next <= best) return;
    // the score itself, found with bit sets: the caller scores only a window that beats the threshold
    if (window_score(q, chunk, j) <= best) return;
    best = score_at(j);
    threshold = best - q.base - q.always_gain - always_matched;
  };
  if (wide && q.wide_ok) {
    // the positions whose first-look bound beats the threshold as it is now, considered in order
    uint64_t pass[RUN / 64 + 1];
    first_look_pass_wide(q, total, first, over_matched, over_space, positions, threshold, pass);
    for (int32_t word = 0; word * 64 < positions; ++word) {
      for (uint64_t mask = pass[word]; mask != 0; mask &= mask - 1) consider(word * 64 + __builtin_ctzll(mask));
    }
    return best;
  }
  int32_t k = 0;
#if defined(__SSE2__)
  // four positions at a time; those that pass are considered one by one, in order
  const __m128i low = _mm_set1_epi32(0xff);
  const __m128i matched_add = _mm_set1_epi32(always_matched);
  const __m128i paired_add = _mm_set1_epi32(always_paired);
  for (; k + 4 <= positions; k += 4) {
    const __m128i sum = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(total + k + L)),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(total + k)));
    int32_t over4, space4;
    std::memcpy(&over4, over_matched + k, 4);
    std::memcpy(&space4, over_space + k, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i over = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(over4), zero), zero);
    const __m128i space = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(space4), zero), zero);
    const __m128i matched =
        _mm_sub_epi32(_mm_add_epi32(_mm_and_si128(_mm_srli_epi32(sum, 8), low), matched_add), over);
    __m128i next = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(sum, low), paired_add),
                                 _mm_load_si128(reinterpret_cast<const __m128i*>(first + k)));
    const __m128i above = _mm_cmpgt_epi32(next, matched);
    next = _mm_or_si128(_mm_and_si128(above, matched), _mm_andnot_si128(above, next));
    // gain + 1 per counted byte, less 6 per non-space and 3 per space beyond the caps
    const __m128i over3 = _mm_add_epi32(over, _mm_add_epi32(over, over));
    const __m128i gained = _mm_add_epi32(_mm_sub_epi32(_mm_srli_epi32(sum, 16), _mm_add_epi32(over3, over3)),
                                         _mm_add_epi32(space, _mm_add_epi32(space, space)));
    const __m128i bound = _mm_add_epi32(gained, _mm_add_epi32(next, _mm_add_epi32(next, next)));
    int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(bound, _mm_set1_epi32(threshold))));
    while (mask != 0) {
      consider(k + __builtin_ctz(mask));
      mask &= mask - 1;
    }
  }
#endif
  for (; k < positions; ++k) consider(k);
  return best;
}

}  // namespace textkernel_detail

template <class ScoreAt>
void best_scan_positions_with(const BestQuery& q, bool wide, const uint8_t* chunk, int32_t from, int32_t to,
                              uint16_t best, ScoreAt&& score_at) {
  using textkernel_detail::RUN;
  // no window scores more than one equal to the query: 32768 + 4L
  const int32_t highest = 32768 + 4 * q.length;
  for (int32_t run = from; run <= to && best < highest; run += RUN) {
    best = textkernel_detail::best_scan_run(q, wide, chunk, run, to - run < RUN ? to : run + RUN - 1, best, score_at);
  }
}

template <class ScoreAt>
void best_scan_positions(const BestQuery& q, const uint8_t* chunk, int32_t from, int32_t to, uint16_t best,
                         ScoreAt&& score_at) {
  best_scan_positions_with(q, textkernel_detail::WIDE_FIRST_LOOK, chunk, from, to, best, score_at);
}
