// The text searches' per-file tests handed to the file system's read-ahead workers, and what they
// give back: the outcome of one file's position tests, which the program replays in its own order.
//
// A test is a pure function of a prepared file's bytes (the start of the file as a worker read it)
// and of the query prepared once per per-drive search (the context): no globals, no calls into the
// program or the window system, safe on any thread. Its outcome is in the scan's own positions:
// chunk k starts at file offset 29740 x k, and chunk k's positions are 0 to
// last_scan_position(its bytes, L), so every file offset is tested once, as the scan tests it.
//
// The platform runs them on its read-ahead workers: dosfs::read_ahead_tests hands a test over
// for the files read ahead in a per-drive search, dosfs::prepared_outcome answers the outcome kept
// with the file just opened (null when none stands for it). The platform knows nothing of the
// outcome's meaning. The workers never read the program's state: the best-match search publishes
// its table's entry bar in an atomic inside its context. The program reaches these calls through
// ScanOutcomeSource below, which the tests may point at a double of the platform.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/files/dosfs.h"
#include "search/textkernel.h"

// A place of the scan: position `position` of chunk `chunk`.
struct ScanPlace {
  int32_t chunk = 0;
  int32_t position = 0;
  uint16_t score = 0;  // the best-match search's score of the window there; 0 for the exact search
};

// At most as many places as the exact search's limit of 100 lines can use.
constexpr int32_t OUTCOME_PLACES = 100;
// A result line takes at most 244 bytes of the chunk from 25 before its place, and the window
// there reaches 249 bytes from the place.
constexpr int32_t OUTCOME_EXCERPT = 280;

// What the position tests of one file gave, as far as the prepared bytes reached.
struct TextOutcome {
  // The chunks the test saw whole, from chunk 0: all but the last hold 30000 bytes, the last
  // `last_bytes` (fewer than 30000: the file ends there).
  int32_t chunks = 0;
  int32_t last_bytes = 0;
  // Every position of the file has been tested; else the test stopped before `resume` (the prepared
  // bytes ended, or the exact search found more places than the outcome holds), and the program
  // scans on from there itself.
  bool complete = false;
  ScanPlace resume = {};
  // The places where the position test does what shows: each place of the exact search's query;
  // the best-match search's best window (at most one), found as the program's scan finds it
  // against the bar.
  int32_t places = 0;
  ScanPlace place[OUTCOME_PLACES] = {};
  // The bytes of place[0]'s chunk from `excerpt_at` on (zero behind the chunk's data), enough for
  // its result line and its window, so that the program need not read the chunk for them; -1:
  // none (the exact search, whose places the program reads the chunks for).
  int32_t excerpt_at = -1;
  uint8_t excerpt[OUTCOME_EXCERPT] = {};
};

using ScanTest = dosfs::ReadAheadTest;

// The exact search's test: `context` is an ExactQuery; the first places of the query, in scan
// order, up to OUTCOME_PLACES.
void exact_outcome(const void* context, const uint8_t* data, size_t length, bool whole, void* outcome);

// The best-match search's context: the query, the first look chosen, and the table's entry bar as
// the program last published it (it never falls within one search request).
struct BestContext {
  BestQuery query;
  bool wide = false;
  std::atomic<uint16_t> bar{0};
};
// The best-match search's test: the file's best window against the bar read at its start, as the
// program's fast scan finds it (the earliest position with the highest score, when that beats the
// bar; no place when nothing does). Against a later, higher bar of the same request the place
// stands if its score still beats that bar, and the file enters nothing otherwise.
void best_outcome(const void* context, const uint8_t* data, size_t length, bool whole, void* outcome);

// The platform's side of the hand-over: the calls above, and the end of a per-drive search (which
// the platform sees by itself; a double may want it).
struct ScanOutcomeSource {
  void (*read_ahead_tests)(uint16_t mask, bool (*eligible)(const char*), ScanTest test, const void* context,
                           size_t outcome_size) = nullptr;
  const void* (*prepared_outcome)(HFILE file) = nullptr;
  void (*drive_search_over)() = nullptr;
};
// Null: the platform's own calls (the default).
void set_scan_outcome_source(const ScanOutcomeSource* source);
const ScanOutcomeSource* scan_outcome_source();
