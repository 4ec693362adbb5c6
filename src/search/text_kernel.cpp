// The scan kernels of the text searches (see textkernel.h).
#include "search/textkernel.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr auto make_fold() {
  struct Table {
    uint8_t t[256];
  } table{};
  for (int b = 0; b < 256; ++b) table.t[b] = static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - 32 : b);
  return table;
}
constexpr auto FOLD_TABLE = make_fold();

constexpr int32_t SCORE_START = 32768;
constexpr int32_t MISSING = -3;      // a query character other than the space that is not found
constexpr int32_t FOUND_GAIN = 5;    // found (+2) instead of missing (-3)
constexpr int32_t SPACE_GAIN = 2;    // a space found (+2) instead of missing (0)
constexpr uint8_t USED = 255;        // the mark of a used window byte

bool is_letter(uint8_t b) { return b >= 'A' && b <= 'Z'; }

// The probe for a folded query byte: a letter matches its two cases, anything else itself.
void probe_for(uint8_t b, uint8_t& or_mask, uint8_t& is) {
  if (is_letter(b)) {
    or_mask = 0x20;
    is = static_cast<uint8_t>(b | 0x20);
  } else {
    or_mask = 0;
    is = b;
  }
}

bool window_equals(const ExactQuery& q, const uint8_t* at) {
  for (int32_t i = 0; i < q.length; ++i) {
    if (TEXT_FOLD[at[i]] != q.text[i]) return false;
  }
  return true;
}

}  // namespace

const uint8_t TEXT_FOLD[256] = {
#define ROW(n) FOLD_TABLE.t[n], FOLD_TABLE.t[n + 1], FOLD_TABLE.t[n + 2], FOLD_TABLE.t[n + 3], \
               FOLD_TABLE.t[n + 4], FOLD_TABLE.t[n + 5], FOLD_TABLE.t[n + 6], FOLD_TABLE.t[n + 7]
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),  ROW(48),  ROW(56),
    ROW(64),  ROW(72),  ROW(80),  ROW(88),  ROW(96),  ROW(104), ROW(112), ROW(120),
    ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168), ROW(176), ROW(184),
    ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};

// ---------------------------------------------------------------- exact

void prepare_exact_query(ExactQuery& q, const char* query) {
  q.length = static_cast<int32_t>(strnlen(query, 249));  // the longest text query
  std::memset(q.text, 0, sizeof q.text);
  std::memcpy(q.text, query, q.length);
  if (q.length > 0) {
    probe_for(q.text[0], q.first_or, q.first_is);
    probe_for(q.text[q.length - 1], q.last_or, q.last_is);
  }
}

int32_t next_exact_match(const ExactQuery& q, const uint8_t* chunk, int32_t from, int32_t to) {
  if (from > to) return -1;
  if (q.length == 0) return from;  // the empty query equals the empty window everywhere
  const int32_t tail = q.length - 1;
  int32_t j = from;
#if defined(__SSE2__)
  const __m128i first_or = _mm_set1_epi8(static_cast<char>(q.first_or));
  const __m128i first_is = _mm_set1_epi8(static_cast<char>(q.first_is));
  const __m128i last_or = _mm_set1_epi8(static_cast<char>(q.last_or));
  const __m128i last_is = _mm_set1_epi8(static_cast<char>(q.last_is));
  // 16 positions at a time while their windows lie within the readable range
  for (; j + 15 <= to; j += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + j));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + j + tail));
    const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, first_or), first_is),
                                      _mm_cmpeq_epi8(_mm_or_si128(b, last_or), last_is));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    while (mask != 0) {
      const int32_t at = j + __builtin_ctz(mask);
      if (window_equals(q, chunk + at)) return at;
      mask &= mask - 1;
    }
  }
#endif
  for (; j <= to; ++j) {
    if ((chunk[j] | q.first_or) == q.first_is && (chunk[j + tail] | q.last_or) == q.last_is &&
        window_equals(q, chunk + j)) {
      return j;
    }
  }
  return -1;
}

// ---------------------------------------------------------------- best match

void prepare_best_query(BestQuery& q, const uint8_t* query, int32_t length) {
  q.length = length;
  std::memset(q.text, 0, sizeof q.text);
  std::memcpy(q.text, query, length);
  q.base = SCORE_START - 2 * length;
  q.always_gain = q.always_matched = q.always_paired = 0;
  // the classes: one per byte value of the query other than 255, in order of appearance
  std::memset(q.byte_class, 0, sizeof q.byte_class);
  std::memset(q.class_count, 0, sizeof q.class_count);
  std::memset(q.class_step, 0, sizeof q.class_step);
  q.classes = 0;
  uint8_t class_of_value[256] = {};
  for (int32_t p = 0; p < length; ++p) {
    const uint8_t c = query[p];
    if (c != ' ') q.base += MISSING;
    if (c == USED) {
      q.always_gain += FOUND_GAIN;
      ++q.always_matched;
      continue;
    }
    if (class_of_value[c] == 0) {
      class_of_value[c] = static_cast<uint8_t>(++q.classes);
      q.class_step[q.classes] = (c == ' ' ? SPACE_GAIN : FOUND_GAIN) << 8 | 1;
    }
    ++q.class_count[class_of_value[c]];
  }
  for (int b = 0; b < 256; ++b) {
    q.byte_class[b] = class_of_value[TEXT_FOLD[b]];
    q.first_hit[b] = length > 0 && TEXT_FOLD[b] == query[0];
    q.byte_value[b] = q.byte_class[b] == 0 ? 0 : static_cast<uint32_t>(((q.class_step[q.byte_class[b]] >> 8) + 1) << 16 | 1 << 8);
  }
  // the pairs of classes at p - 1, p
  const int32_t stride = q.classes + 1;
  std::memset(q.pair_slot, 0, sizeof(q.pair_slot[0]) * stride * stride);
  std::memset(q.pair_count, 0, sizeof q.pair_count);
  std::memset(q.pair_flag, 0, sizeof q.pair_flag);
  q.pairs = 0;
  for (int32_t p = 1; p < length; ++p) {
    if (query[p - 1] == USED || query[p] == USED) {
      ++q.always_paired;
      continue;
    }
    int16_t& slot = q.pair_slot[class_of_value[query[p - 1]] * stride + class_of_value[query[p]]];
    if (slot == 0) slot = static_cast<int16_t>(++q.pairs);
    ++q.pair_count[slot];
    // the raw pairs that fold to it: both cases of a letter
    for (int a = 0; a < 256; ++a) {
      if (TEXT_FOLD[a] != query[p - 1]) continue;
      for (int b = 0; b < 256; ++b) {
        if (TEXT_FOLD[b] != query[p]) continue;
        q.pair_flag[static_cast<unsigned>(a) << 8 | b] = 1;
      }
    }
  }
}

namespace textkernel_detail {

int32_t in_place_count(const BestQuery& q, const uint8_t* chunk, int32_t position, int32_t limit) {
  int32_t n = 0;
  for (int32_t p = 0; p < q.length && n < limit; ++p) {
    const uint8_t c = q.text[p];
    n += c == USED || TEXT_FOLD[chunk[position + p]] == c;
  }
  return n;
}

}  // namespace textkernel_detail

int32_t best_window_bound(const BestQuery& q, const uint8_t* chunk, int32_t position) {
  using namespace textkernel_detail;
  Sliding s;
  sliding_start(q, chunk, position, s);
  const int32_t matched = s.gained_matched & 0xff;
  const int32_t paired = s.paired + q.first_hit[chunk[position]];
  const int32_t next = paired < matched ? paired : matched;
  return q.base + (s.gained_matched >> 8) + in_place_count(q, chunk, position, matched) + 3 * next;
}
