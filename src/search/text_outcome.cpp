// The text searches' per-file tests over a prepared file's bytes (see outcome.h): the same
// kernels as the program's scan, over the same chunks and positions.
#include <algorithm>
#include <cstring>

#include "search/outcome.h"
#include "search/textsearch.h"

namespace {

// The file system's read-ahead workers (their own switches decide whether they run).
const ScanOutcomeSource PLATFORM = {dosfs::read_ahead_tests, dosfs::prepared_outcome, nullptr};
const ScanOutcomeSource* SOURCE = &PLATFORM;

// One chunk of the prepared bytes as the scan would hold it.
struct ChunkView {
  const uint8_t* at;   // its first byte
  int32_t bytes;       // BYTESREAD
  size_t readable;     // bytes readable from `at` on (the prepared bytes end there)
};

// Chunk k of the prepared bytes, when they hold it whole (or it ends the file); else false.
bool chunk_of(const uint8_t* data, size_t length, bool whole, int32_t k, ChunkView* out) {
  const size_t start = static_cast<size_t>(k) * CHUNK_STEP;
  if (start + CHUNK_SIZE <= length) {
    *out = {data + start, CHUNK_SIZE, length - start};
    return true;
  }
  if (!whole) return false;
  // the file's last chunk (a chunk of 30000 bytes is always followed by another, maybe empty)
  *out = {data + std::min(start, length), static_cast<int32_t>(length - std::min(start, length)),
          length - std::min(start, length)};
  return true;
}

// The bytes of a chunk from `from` on, into `tail` with the zero bytes the scan keeps behind a
// chunk's data, for the last positions, whose kernel reads reach beyond the prepared bytes.
constexpr int32_t TAIL_ROOM = 640;
void copy_tail(const ChunkView& c, int32_t from, uint8_t* tail) {
  std::memset(tail, 0, TAIL_ROOM);
  const int32_t n = std::min(c.bytes - from, TAIL_ROOM - 300);
  if (n > 0) std::memcpy(tail, c.at + from, static_cast<size_t>(n));
}

void finish(TextOutcome& o, int32_t chunks, int32_t last_bytes, bool complete, ScanPlace resume) {
  o.chunks = chunks;
  o.last_bytes = last_bytes;
  o.complete = complete;
  o.resume = resume;
}

}  // namespace

void exact_outcome(const void* context, const uint8_t* data, size_t length, bool whole, void* outcome) {
  const ExactQuery& q = *static_cast<const ExactQuery*>(context);
  TextOutcome& o = *static_cast<TextOutcome*>(outcome);
  o.places = 0;
  o.excerpt_at = -1;
  int32_t last_bytes = 0;
  for (int32_t k = 0;; ++k) {
    ChunkView c;
    if (!chunk_of(data, length, whole, k, &c)) return finish(o, k, last_bytes, false, {k, 0, 0});
    last_bytes = c.bytes;
    const int32_t last = last_scan_position(c.bytes, q.length);
    // A window that reaches beyond the chunk's data (only at position 0 of a chunk shorter than
    // the query) runs into zero bytes and matches nothing; every other one lies in the data.
    if (c.bytes >= q.length) {
      for (int32_t at = next_exact_match(q, c.at, 0, last); at >= 0; at = next_exact_match(q, c.at, at + 1, last)) {
        o.place[o.places++] = {k, at, 0};
        if (o.places == OUTCOME_PLACES) {
          // the program lists these and, should it want more, scans on from the next position
          return finish(o, k + 1, c.bytes, false, {k, at + 1, 0});
        }
      }
    }
    if (c.bytes != CHUNK_SIZE) return finish(o, k + 1, c.bytes, true, {});
  }
}

void best_outcome(const void* context, const uint8_t* data, size_t length, bool whole, void* outcome) {
  const BestContext& ctx = *static_cast<const BestContext*>(context);
  const BestQuery& q = ctx.query;
  TextOutcome& o = *static_cast<TextOutcome*>(outcome);
  o.places = 0;
  // The fast scan's threshold: the higher of the file's best so far and the bar, which the program
  // may have raised since (it never lowers it within a request).
  const uint16_t bar = ctx.bar.load(std::memory_order_acquire);
  uint16_t best = 0;
  int32_t last_bytes = 0;
  o.excerpt_at = -1;
  // the bytes around the best place, as the program's chunk holds them
  const auto excerpt = [&] {
    ChunkView c;
    if (o.places == 0 || !chunk_of(data, length, whole, o.place[0].chunk, &c)) return;
    const int32_t at = o.place[0].position <= EXCERPT_BEFORE ? 0 : o.place[0].position - EXCERPT_BEFORE;
    std::memset(o.excerpt, 0, sizeof o.excerpt);
    const int32_t n = std::min(OUTCOME_EXCERPT, c.bytes - at);
    if (n > 0) std::memcpy(o.excerpt, c.at + at, static_cast<size_t>(n));
    o.excerpt_at = at;
  };
  for (int32_t k = 0;; ++k) {
    ChunkView c;
    if (!chunk_of(data, length, whole, k, &c)) {
      excerpt();
      return finish(o, k, last_bytes, false, {k, 0, 0});
    }
    last_bytes = c.bytes;
    const int32_t last = last_scan_position(c.bytes, q.length);
    const auto scan = [&](const uint8_t* chunk, int32_t offset, int32_t from, int32_t to) {
      best_scan_positions_with(q, ctx.wide, chunk, from, to, std::max(best, bar), [&](int32_t j) -> uint16_t {
        // called only where the window beats the threshold: the file's new best
        best = static_cast<uint16_t>(window_score(q, chunk, j));
        o.place[0] = {k, offset + j, best};
        o.places = 1;
        return std::max(best, bar);
      });
    };
    // The kernel reads up to L + 15 bytes behind a window's start; the positions whose reads
    // would pass the prepared bytes are scanned over a copy with the chunk's zero bytes behind it.
    const int32_t safe = static_cast<int32_t>(std::min<size_t>(c.readable, CHUNK_SIZE + 64)) - q.length - 16;
    const int32_t direct_last = std::min(last, safe);
    if (direct_last >= 0) scan(c.at, 0, 0, direct_last);
    if (direct_last < last) {
      const int32_t from = std::max(0, direct_last + 1);
      alignas(16) uint8_t tail[TAIL_ROOM];
      copy_tail(c, from, tail);
      scan(tail, from, 0, last - from);
    }
    if (c.bytes != CHUNK_SIZE) {
      excerpt();
      return finish(o, k + 1, c.bytes, true, {});
    }
  }
}

void set_scan_outcome_source(const ScanOutcomeSource* source) { SOURCE = source ? source : &PLATFORM; }

const ScanOutcomeSource* scan_outcome_source() { return SOURCE; }
