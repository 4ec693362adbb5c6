// The monotonic clock in nanoseconds, for the throttles of the queue and the backends (how long
// since the host was asked, since the last frame) and for timing a frame. Below every layer.
#pragma once

#include <cstdint>
#include <ctime>

namespace base {

// Coarse: a few milliseconds' resolution, cheap enough to read on every peek at the queue.
inline uint64_t coarse_ns() {
  timespec ts;
#ifdef CLOCK_MONOTONIC_COARSE
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
#else
  clock_gettime(CLOCK_MONOTONIC, &ts);
#endif
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

inline uint64_t precise_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace base
