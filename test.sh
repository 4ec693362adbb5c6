#!/usr/bin/env bash
# Builds CorVane and runs every test: once plainly (build/; in CI also the Release binaries in
# build-release/, warnings as errors), once under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/), the file system's, the parallel scan's and the single-instance lock's tests under
# ThreadSanitizer (build-tsan/, build-tsan-scan/, build-tsan-lock/), then the fuzz targets' short
# runs (build-fuzz/, with clang). Fails on any failing test, sanitizer report or fuzz finding.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh test
jobs=$(nproc)
# CI builds with every warning an error; a local run only shows them
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=ON -DCORVANE_WERROR=$werror >/dev/null
cmake --build build -j"$jobs"
# CI builds the binaries once more as released (Release, -O3: GCC warns there of things -O2 never
# shows), warnings as errors; build/ already ran the tests, so nothing runs here.
if [ "$werror" = ON ]; then
  cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF -DCORVANE_WERROR=ON >/dev/null
  cmake --build build-release -j"$jobs"
fi
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_TESTS=ON -DCORVANE_WERROR=$werror >/dev/null
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
(cd build && ctest --output-on-failure -j"$jobs") || status=1
(cd build-asan && ctest --output-on-failure -j"$jobs") || status=1
# The file system's tests once more under ThreadSanitizer (the read-ahead's worker threads), in a
# small build of their own (build-tsan/: the file system and its tests only).
if cmake -S tests/files/tsan -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
   cmake --build build-tsan -j"$jobs"; then
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/files_tests || status=1
else
  echo "tsan: the file system's tests did not build"
  status=1
fi
# The parallel scan's tests under ThreadSanitizer: the text searches' per-file tests run on the
# file system's own read-ahead workers (and on those of a double of them) while the program
# replays their outcomes, in a build of the program's tests of its own (build-tsan-scan/); and the
# searches with listings kept across them, whose folders the read-ahead's workers watch.
if cmake -S . -B build-tsan-scan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TSAN=ON -DCORVANE_TESTS=ON \
     -DCORVANE_WERROR=$werror >/dev/null &&
   cmake --build build-tsan-scan -j"$jobs" --target program_tests; then
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan-scan/tests/program_tests \
    --gtest_filter='ParallelScan.*:KeptDifferential.*' || status=1
else
  echo "tsan: the parallel scan's tests did not build"
  status=1
fi
# The single-instance lock's listener thread, likewise (build-tsan-lock/).
if cmake -S tests/instance/tsan -B build-tsan-lock -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
   cmake --build build-tsan-lock -j"$jobs"; then
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan-lock/instance_tests || status=1
else
  echo "tsan: the single-instance lock's tests did not build"
  status=1
fi
# The fuzz targets (clang, libFuzzer, ASan+UBSan) in their own folder, each for a short fixed
# number of runs; bench/fuzz_long.sh runs them for ten minutes each before a release.
if CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
   cmake --build build-fuzz -j"$jobs"; then
  fuzz/run_short.sh build-fuzz || status=1
else
  echo "fuzz: the fuzz targets did not build"
  status=1
fi
exit $status
