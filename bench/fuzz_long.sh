#!/usr/bin/env bash
# Runs every fuzz target for a long time (10 minutes each by default), all at once when there
# are cores enough, else in waves: what a contributor runs before a release.
# Usage: bench/fuzz_long.sh BUILD_FUZZ_DIR [SECONDS]
#   (CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz && cmake --build build-fuzz -j)
# Each target starts from a copy of its seed corpus in a temporary folder (the repository is not
# written); what a target finds (the input and its log) is kept in a folder named at the end.
# Prints, per target, how long it ran, how many inputs it tried and what it found.
set -u
build=$(cd "${1:?usage: $0 BUILD_FUZZ_DIR [SECONDS]}" && pwd)
seconds=${2:-600}
root=$(cd "$(dirname "$0")/.." && pwd)
[ -s "$build/targets.txt" ] || { echo "no targets.txt in $build: build the fuzz project first" >&2; exit 2; }
out=$(mktemp -d "${TMPDIR:-/tmp}/cv-fuzz-long.XXXXXX")
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:halt_on_error=1"
mapfile -t targets <"$build/targets.txt"
cores=$(nproc)
wave=$(( cores > 1 ? cores - 1 : 1 ))

run_one() {
  local t=$1 dir="$out/$1" start end status max_len=4096
  [ "$t" = script ] && max_len=65536
  mkdir -p "$dir/corpus" "$dir/tmp"
  cp "$root/fuzz/corpus/$t/"* "$dir/corpus/" 2>/dev/null
  start=$(date +%s)
  (cd "$dir" && TMPDIR="$dir/tmp" "$build/fuzz_$t" -max_total_time="$seconds" -max_len=$max_len -timeout=30 \
      -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$dir/" corpus >"$dir/log" 2>&1)
  status=$?
  end=$(date +%s)
  local execs found
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$')
  found=$(ls "$dir" | grep -E '^(crash|leak|timeout|oom|slow-unit)-' | tr '\n' ' ')
  printf '%-15s %5ss  %10s runs  corpus %4s files  %s\n' "$t" "$((end - start))" "${execs:-?}" \
    "$(ls "$dir/corpus" | wc -l)" "$([ "$status" -eq 0 ] && echo 'no finding' || echo "FINDING (exit $status): $found")"
  return $status
}

failed=0
i=0
while [ $i -lt ${#targets[@]} ]; do
  pids=()
  for t in "${targets[@]:$i:$wave}"; do
    run_one "$t" >"$out/$t.result" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || failed=$((failed + 1)); done
  for t in "${targets[@]:$i:$wave}"; do cat "$out/$t.result"; done
  i=$((i + wave))
done
echo "logs and findings: $out"
echo "fuzz long: $(( ${#targets[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
