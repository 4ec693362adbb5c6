// The scan kernels of the text searches (see textkernel.h).
#include "search/textkernel.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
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
  std::memset(q.inside, 0, sizeof q.inside);
  std::memset(q.inside, 255, length);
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
  q.capped = 0;
  for (int32_t p = 0; p < length; ++p) {
    q.query_set[p] = static_cast<uint8_t>(query[p] == USED ? 250 : class_of_value[query[p]]);
    q.missing[p] = static_cast<int8_t>(query[p] == ' ' ? 0 : MISSING);
  }
  for (int b = 0; b < 256; ++b) {
    q.byte_class[b] = class_of_value[TEXT_FOLD[b]];
    q.first_hit[b] = length > 0 && TEXT_FOLD[b] == query[0];
    q.byte_value[b] = q.byte_class[b] == 0 ? 0 : static_cast<uint32_t>(((q.class_step[q.byte_class[b]] >> 8) + 1) << 16 | 1 << 8);
  }
  // The values to cap: those whose expected count in a window of ordinary text (letters by their
  // frequency in English, the space as one byte in six, digits and the rest rarer) most exceeds
  // their count in the query. Below 24 bytes the caps cost more than they save (the first look
  // without them already passes few windows; measured on the text tree), so none are taken.
  if (length >= 24) {
    int32_t expected[256] = {};  // per 10,000 bytes of text
    static const int32_t LETTERS[26] = {650, 120, 220, 340, 1000, 180, 160, 490, 560, 10, 60, 320, 190,
                                        540, 600, 150, 8, 480, 510, 730, 220, 80, 190, 12, 160, 6};
    for (int b = 'A'; b <= 'Z'; ++b) expected[b] = LETTERS[b - 'A'];
    expected[static_cast<int>(' ')] = 1600;
    for (int b = '0'; b <= '9'; ++b) expected[b] = 60;
    expected[static_cast<int>('.')] = expected[static_cast<int>(',')] = 150;
    expected[static_cast<int>('\r')] = expected[static_cast<int>('\n')] = 150;
    q.capped = 0;
    int32_t room[256];
    for (int v = 0; v < 256; ++v) {
      room[v] = class_of_value[v] == 0 ? INT32_MIN : expected[v] * length - 10000 * q.class_count[class_of_value[v]];
    }
    while (q.capped < MAX_CAPPED) {
      int best = -1;
      for (int v = 0; v < 256; ++v) {
        if (room[v] > -10000 && (best < 0 || room[v] > room[best])) best = v;
      }
      if (best < 0) break;
      q.capped_value[q.capped] = static_cast<uint8_t>(best);
      q.capped_count[q.capped] = static_cast<uint8_t>(q.class_count[class_of_value[best]]);
      q.capped_space[q.capped] = best == ' ';
      ++q.capped;
      room[best] = INT32_MIN;
    }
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
  for (int32_t w = 0; w < 2048; ++w) {
    uint32_t bits = 0;
    for (int32_t k = 0; k < 32; ++k) bits |= static_cast<uint32_t>(q.pair_flag[w << 5 | k]) << k;
    q.pair_bits[w] = bits;
  }
  q.first_byte[0] = q.first_byte[1] = -1;
  int32_t first_bytes = 0;
  for (int b = 0; b < 256; ++b) {
    if (!q.first_hit[b]) continue;
    if (first_bytes < 2) q.first_byte[first_bytes] = b;
    ++first_bytes;
  }
  q.wide_ok = first_bytes <= 2;
  std::memset(q.value_bits, 0, sizeof q.value_bits);
  q.other_value = 0;
  q.space_value = q.byte_value[static_cast<int>(' ')];
  for (int b = 0; b < 256; ++b) {
    if (q.byte_value[b] == 0) continue;
    q.value_bits[b >> 5] |= 1u << (b & 31);
    if (b == ' ') continue;
    if (q.other_value != 0 && q.other_value != q.byte_value[b]) q.wide_ok = false;
    q.other_value = q.byte_value[b];
  }
}

namespace textkernel_detail {

bool WIDE_FIRST_LOOK = false;


#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CORVANE_WIDE_FIRST_LOOK 1
// Eight bytes at a time: the byte values and the pair words gathered, the pair bit shifted out,
// the values summed within the eight lanes (a prefix sum in three steps) and the running total
// carried from one eight to the next.
__attribute__((target("avx2"))) void first_look_totals_wide(const BestQuery& q, const uint8_t* at, int32_t covered,
                                                           uint32_t* total, int32_t* first) {
  uint32_t running = q.byte_value[at[0]];
  total[0] = 0;
  first[0] = q.first_hit[at[0]];
  int32_t i = 1;
  const __m256i low5 = _mm256_set1_epi32(31);
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i seventh = _mm256_set1_epi32(7);
  const __m256i first_a = _mm256_set1_epi32(q.first_byte[0]);
  const __m256i first_b = _mm256_set1_epi32(q.first_byte[1]);
  const __m256i value_bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q.value_bits));
  const __m256i other_value = _mm256_set1_epi32(static_cast<int>(q.other_value));
  const __m256i space_value = _mm256_set1_epi32(static_cast<int>(q.space_value));
  const __m256i space = _mm256_set1_epi32(' ');
  const __m256i zero = _mm256_setzero_si256();
  const int* bits = reinterpret_cast<const int*>(q.pair_bits);
  __m256i carry = _mm256_set1_epi32(static_cast<int>(running));
  for (; i + 8 <= covered; i += 8) {
    const __m256i b = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + i)));
    const __m256i before = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + i - 1)));
    const __m256i pair = _mm256_or_si256(_mm256_slli_epi32(before, 8), b);
    const __m256i word = _mm256_i32gather_epi32(bits, _mm256_srli_epi32(pair, 5), 4);
    const __m256i mark = _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_and_si256(pair, low5)), one);
    const __m256i held = _mm256_and_si256(
        _mm256_srlv_epi32(_mm256_permutevar8x32_epi32(value_bits, _mm256_srli_epi32(b, 5)), _mm256_and_si256(b, low5)), one);
    const __m256i held_value = _mm256_blendv_epi8(other_value, space_value, _mm256_cmpeq_epi32(b, space));
    const __m256i value = _mm256_add_epi32(_mm256_and_si256(_mm256_sub_epi32(zero, held), held_value), mark);
    __m256i sum = _mm256_add_epi32(value, _mm256_slli_si256(value, 4));
    sum = _mm256_add_epi32(sum, _mm256_slli_si256(sum, 8));
    sum = _mm256_add_epi32(sum, _mm256_shuffle_epi32(_mm256_permute2x128_si256(sum, sum, 0x08), 0xff));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(total + i), _mm256_add_epi32(carry, _mm256_sub_epi32(sum, value)));
    carry = _mm256_add_epi32(carry, _mm256_permutevar8x32_epi32(sum, seventh));
    const __m256i hit = _mm256_and_si256(_mm256_or_si256(_mm256_cmpeq_epi32(b, first_a), _mm256_cmpeq_epi32(b, first_b)), one);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(first + i), _mm256_sub_epi32(hit, mark));
  }
  running = static_cast<uint32_t>(_mm256_cvtsi256_si32(carry));
  for (; i < covered; ++i) {
    const uint8_t b = at[i];
    const uint32_t pair_mark = q.pair_flag[static_cast<unsigned>(at[i - 1]) << 8 | b];
    total[i] = running;
    running += q.byte_value[b] + pair_mark;
    first[i] = q.first_hit[b] - static_cast<int32_t>(pair_mark);
  }
  total[covered] = running;
}
#else
void first_look_totals_wide(const BestQuery& q, const uint8_t* at, int32_t covered, uint32_t* total, int32_t* first) {
  first_look_totals_plain(q, at, covered, total, first);
}
#endif

int32_t in_place_count(const BestQuery& q, const uint8_t* chunk, int32_t position, int32_t limit) {
  const uint8_t* at = chunk + position;
  int32_t n = 0;
#if defined(__SSE2__)
  // sixteen bytes at a time, the last sixteen reaching behind the window into bytes that the
  // scan can read (the zero bytes behind a chunk's data), which are masked off; a query byte 255
  // counts everywhere
  const __m128i shift = _mm_set1_epi8(static_cast<char>(128 - 'a'));
  const __m128i below = _mm_set1_epi8(static_cast<char>(-128 + 26));
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i used = _mm_set1_epi8(static_cast<char>(USED));
  const __m128i one = _mm_set1_epi8(1);
  for (int32_t p = 0; p < q.length && n < limit; p += 16) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + p));
    const __m128i small = _mm_cmplt_epi8(_mm_add_epi8(raw, shift), below);
    const __m128i folded = _mm_sub_epi8(raw, _mm_and_si128(small, case_bit));
    const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q.text + p));
    const __m128i hit = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(folded, want), _mm_cmpeq_epi8(want, used)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(q.inside + p)));
    const __m128i ones = _mm_sad_epu8(_mm_and_si128(hit, one), _mm_setzero_si128());
    n += _mm_cvtsi128_si32(ones) + _mm_extract_epi16(ones, 4);
  }
#else
  for (int32_t p = 0; p < q.length && n < limit; ++p) {
    const uint8_t c = q.text[p];
    n += c == USED || TEXT_FOLD[at[p]] == c;
  }
#endif
  return n < limit ? n : limit;
}

void capped_excess(const BestQuery& q, const uint8_t* chunk, int32_t from, int32_t positions, int32_t covered,
                   uint8_t* over_matched, uint8_t* over_space) {
  const int32_t L = q.length;
  std::memset(over_matched, 0, static_cast<size_t>(positions));
  std::memset(over_space, 0, static_cast<size_t>(positions));
  if (q.capped == 0) return;
  // the run's bytes folded, then zero bytes (which no query holds) to a whole number of 16
  alignas(16) uint8_t folded[RUN_BYTES + 32];
  const uint8_t* at = chunk + from;
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i shift = _mm_set1_epi8(static_cast<char>(128 - 'a'));
  const __m128i below = _mm_set1_epi8(static_cast<char>(-128 + 26));
  const __m128i case_bit = _mm_set1_epi8(0x20);
  for (; i + 16 <= covered; i += 16) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
    const __m128i small = _mm_cmplt_epi8(_mm_add_epi8(raw, shift), below);
    _mm_store_si128(reinterpret_cast<__m128i*>(folded + i), _mm_sub_epi8(raw, _mm_and_si128(small, case_bit)));
  }
#endif
  for (; i < covered; ++i) folded[i] = TEXT_FOLD[at[i]];
  std::memset(folded + covered, 0, 32);
  // count[i] = how many of the first i bytes hold the value, modulo 256; a window's count, at
  // most L < 256, is then the difference modulo 256
  alignas(16) uint8_t count[RUN_BYTES + 48];
  const int32_t blocks = (covered + 15) / 16;
  for (int32_t c = 0; c < q.capped; ++c) {
    const uint8_t value = q.capped_value[c], cap = q.capped_count[c];
    uint8_t* over = q.capped_space[c] ? over_space : over_matched;
    count[0] = 0;
    int32_t b = 0;
    uint8_t running = 0;
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi8(static_cast<char>(value));
    const __m128i one = _mm_set1_epi8(1);
    __m128i carry = _mm_setzero_si128();
    for (; b < blocks; ++b) {
      __m128i x = _mm_and_si128(_mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(folded + 16 * b)), want), one);
      x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
      x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
      x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
      x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
      x = _mm_add_epi8(x, carry);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(count + 1 + 16 * b), x);
      // the last byte, in every byte
      const __m128i high = _mm_unpackhi_epi8(x, x);
      carry = _mm_shuffle_epi32(_mm_shufflehi_epi16(high, 0xff), 0xff);
    }
    running = count[16 * blocks];
#endif
    for (int32_t k = 16 * b; k < 16 * blocks; ++k) {
      running = static_cast<uint8_t>(running + (folded[k] == value));
      count[k + 1] = running;
    }
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i caps = _mm_set1_epi8(static_cast<char>(cap));
    for (; k + 16 <= positions; k += 16) {
      const __m128i in_window = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(count + k + L)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(count + k)));
      const __m128i beyond = _mm_subs_epu8(in_window, caps);
      __m128i* sum = reinterpret_cast<__m128i*>(over + k);
      _mm_storeu_si128(sum, _mm_add_epi8(_mm_loadu_si128(sum), beyond));
    }
#endif
    for (; k < positions; ++k) {
      const int32_t n = static_cast<uint8_t>(count[k + L] - count[k]);
      if (n > cap) over[k] = static_cast<uint8_t>(over[k] + n - cap);
    }
  }
  // the space's excess is part of the matched excess too
  for (int32_t k = 0; k < positions; ++k) over_matched[k] = static_cast<uint8_t>(over_matched[k] + over_space[k]);
}


namespace {

// The first-look bound of window k, one at a time.
inline bool first_look_passes(const BestQuery& q, const uint32_t* total, const int32_t* first, const uint8_t* over_matched,
                              const uint8_t* over_space, int32_t k, int32_t threshold) {
  const uint32_t sum = total[k + q.length] - total[k];
  const int32_t over = over_matched[k];
  const int32_t matched = static_cast<int32_t>(sum >> 8 & 0xff) - over + q.always_matched;
  int32_t next = static_cast<int32_t>(sum & 0xff) + first[k] + q.always_paired;
  next = next < matched ? next : matched;
  const int32_t gained = static_cast<int32_t>(sum >> 16) - 6 * over + 3 * over_space[k];
  return gained + 3 * next > threshold;
}

}  // namespace

void first_look_pass_plain(const BestQuery& q, const uint32_t* total, const int32_t* first, const uint8_t* over_matched,
                           const uint8_t* over_space, int32_t positions, int32_t threshold, uint64_t* pass) {
  uint64_t bits = 0;
  for (int32_t k = 0; k < positions; ++k) {
    if (first_look_passes(q, total, first, over_matched, over_space, k, threshold)) bits |= uint64_t{1} << (k & 63);
    if ((k & 63) == 63) {
      pass[k >> 6] = bits;
      bits = 0;
    }
  }
  if ((positions & 63) != 0) pass[positions >> 6] = bits;
}

#if defined(CORVANE_WIDE_FIRST_LOOK)
// The same bound eight positions at a time.
__attribute__((target("avx2"))) void first_look_pass_wide(const BestQuery& q, const uint32_t* total, const int32_t* first,
                                                         const uint8_t* over_matched, const uint8_t* over_space,
                                                         int32_t positions, int32_t threshold, uint64_t* pass) {
  const int32_t L = q.length;
  // the bits gathered in a register, each word stored once it is full, and the last one at the end
  uint64_t bits = 0;
  int32_t k = 0;
  const __m256i low = _mm256_set1_epi32(0xff);
  const __m256i matched_add = _mm256_set1_epi32(q.always_matched);
  const __m256i paired_add = _mm256_set1_epi32(q.always_paired);
  const __m256i limit = _mm256_set1_epi32(threshold);
  for (; k + 8 <= positions; k += 8) {
    const __m256i sum = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(total + k + L)),
                                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(total + k)));
    const __m256i over = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(over_matched + k)));
    const __m256i space = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(over_space + k)));
    const __m256i matched =
        _mm256_sub_epi32(_mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(sum, 8), low), matched_add), over);
    const __m256i next = _mm256_min_epi32(
        _mm256_add_epi32(_mm256_add_epi32(_mm256_and_si256(sum, low), paired_add),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + k))),
        matched);
    const __m256i over3 = _mm256_add_epi32(over, _mm256_add_epi32(over, over));
    const __m256i gained = _mm256_add_epi32(_mm256_sub_epi32(_mm256_srli_epi32(sum, 16), _mm256_add_epi32(over3, over3)),
                                            _mm256_add_epi32(space, _mm256_add_epi32(space, space)));
    const __m256i bound = _mm256_add_epi32(gained, _mm256_add_epi32(next, _mm256_add_epi32(next, next)));
    const int mask = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(bound, limit)));
    bits |= static_cast<uint64_t>(mask) << (k & 63);
    if ((k & 63) == 56) {
      pass[k >> 6] = bits;
      bits = 0;
    }
  }
  for (; k < positions; ++k) {
    if (first_look_passes(q, total, first, over_matched, over_space, k, threshold)) bits |= uint64_t{1} << (k & 63);
    if ((k & 63) == 63) {
      pass[k >> 6] = bits;
      bits = 0;
    }
  }
  if ((positions & 63) != 0) pass[positions >> 6] = bits;
}
#else
void first_look_pass_wide(const BestQuery& q, const uint32_t* total, const int32_t* first, const uint8_t* over_matched,
                          const uint8_t* over_space, int32_t positions, int32_t threshold, uint64_t* pass) {
  first_look_pass_plain(q, total, first, over_matched, over_space, positions, threshold, pass);
}
#endif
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

namespace {

// For each class the window positions that still hold it, and (row MARKED) the positions that
// hold the byte 255, from the start or used, as bit sets of up to 256 positions and a zero word
// behind them; a position is used by moving it from its class's set into MARKED. The sets are the
// scoring call's own (on its stack), so that any thread may score.
constexpr int32_t MARKED = 250;

// MARKS: whether the query holds the byte 255, the only character that looks at MARKED.
template <int32_t WORDS, bool MARKS>
int32_t window_score_in(const BestQuery& q, const uint8_t* at) {
  const int32_t L = q.length;
  uint64_t sets[251][5];  // only the rows of the query's classes and MARKED are set and read
  for (int32_t c = 0; c <= q.classes; ++c) {
    for (int32_t w = 0; w <= WORDS; ++w) sets[c][w] = 0;
  }
  for (int32_t w = 0; w <= WORDS; ++w) sets[MARKED][w] = 0;
  int32_t end = L;  // the window's first zero byte ends it for the search
  for (int32_t t = 0; t < L; ++t) {
    const uint8_t b = at[t];
    if (b == 0) {
      end = t;
      break;
    }
    const uint64_t bit = uint64_t{1} << (t & 63);
    sets[q.byte_class[b]][t >> 6] |= bit;
    if (MARKS && b == USED) sets[MARKED][t >> 6] |= bit;
  }
  int32_t correl = 32768;
  int32_t slant = 0;
  for (int32_t p = 0; p < L; ++p) {
    uint64_t* set = sets[q.query_set[p]];
    // the next-position test (slant is at most L, whose word is the zero one or a real one)
    const bool next = slant < end && (set[slant >> 6] >> (slant & 63) & 1) != 0;
    int32_t found = slant;
    if (!next) {
      found = -1;
      for (int32_t w = 0; w < WORDS; ++w) {
        if (set[w] != 0) {
          found = (w << 6) + __builtin_ctzll(set[w]);
          break;
        }
      }
    }
    const bool hit = found >= 0;
    const int32_t place = hit ? found : 0;
    const uint64_t bit = hit ? uint64_t{1} << (place & 63) : 0;
    set[place >> 6] &= ~bit;
    if (MARKS) sets[MARKED][place >> 6] |= bit;
    correl += hit ? (next ? 5 : 2) + (found == p) : q.missing[p];
    slant = hit ? found + 1 : L;
  }
  return correl - 2 * L;
}

}  // namespace

int32_t window_score(const BestQuery& q, const uint8_t* chunk, int32_t position) {
  const uint8_t* at = chunk + position;
  const bool marks = q.always_matched > 0;
  switch ((q.length + 63) >> 6) {
    case 1: return marks ? window_score_in<1, true>(q, at) : window_score_in<1, false>(q, at);
    case 2: return marks ? window_score_in<2, true>(q, at) : window_score_in<2, false>(q, at);
    case 3: return marks ? window_score_in<3, true>(q, at) : window_score_in<3, false>(q, at);
    default: return marks ? window_score_in<4, true>(q, at) : window_score_in<4, false>(q, at);
  }
}

bool wide_first_look_available() {
#if defined(CORVANE_WIDE_FIRST_LOOK)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool use_wide_first_look(bool wanted) {
  textkernel_detail::WIDE_FIRST_LOOK = wanted && wide_first_look_available();
  return textkernel_detail::WIDE_FIRST_LOOK;
}
