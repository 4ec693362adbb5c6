#!/usr/bin/env bash
# Runs every fuzz target for a short, fixed number of runs on a copy of its seed corpus (in a
# temporary folder: the repository is never written), two at a time. Fails on any finding.
# Usage: fuzz/run_short.sh BUILD_FUZZ_DIR      (built with CC=clang CXX=clang++ cmake -S fuzz ...)
# The last line says "fuzz: N passed, M failed".
set -u
build=$(cd "${1:?usage: $0 BUILD_FUZZ_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
[ -s "$build/targets.txt" ] || { echo "no targets.txt in $build: build the fuzz project first" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/cv-fuzz-short.XXXXXX")
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:halt_on_error=1"

# Runs per target: the text scan compares with the plain scan, which is slow by design.
runs_for() {
  case "$1" in
    text_scan) echo 2500 ;;
    drive_spec|reader_lines) echo 8000 ;;
    *) echo 20000 ;;
  esac
}

run_one() {
  local t=$1 dir="$work/$1"
  mkdir -p "$dir/corpus" "$dir/tmp"
  cp "$here/corpus/$t/"* "$dir/corpus/" 2>/dev/null
  # -seed fixed: the same runs every time, so a result is repeatable
  if (cd "$dir" && TMPDIR="$dir/tmp" timeout 300 "$build/fuzz_$t" -runs="$(runs_for "$t")" -seed=1 \
        -max_len=4096 -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$dir/" corpus >"$dir/log" 2>&1); then
    echo "fuzz $t: ok ($(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$dir/log"))"
  else
    echo "fuzz $t: FAILED"
    tail -n 40 "$dir/log" | sed 's/^/  /'
    for a in "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-*; do
      [ -e "$a" ] && echo "  input: $(od -An -c "$a" | head -5 | tr -s ' ')"
    done
    return 1
  fi
}

mapfile -t targets <"$build/targets.txt"
pids=() names=()
passed=0 failed=0
for t in "${targets[@]}"; do
  run_one "$t" >"$work/$t.result" 2>&1 &
  pids+=($!) names+=("$t")
  if [ ${#pids[@]} -ge 2 ]; then
    wait "${pids[0]}" && passed=$((passed + 1)) || failed=$((failed + 1))
    cat "$work/${names[0]}.result"
    pids=("${pids[@]:1}") names=("${names[@]:1}")
  fi
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" && passed=$((passed + 1)) || failed=$((failed + 1))
  cat "$work/${names[$i]}.result"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
