#!/usr/bin/env bash
# The read-ahead against its plain twin and against peers, in one run, best of RUNS each:
#  - exact text found nowhere on the text tree: corvane with read-ahead off and on, rg on all cores,
#    and a plain single-threaded C read loop (bench/read_loop.cpp);
#  - the walk of the standard tree (a name found nowhere) against `find -type d`;
#  - exact names *.C against fdfind on all cores;
#  each also held to 2 cores with taskset.
# "on" is the default (min(cores, 8) workers, so min(2, 8) under taskset to 2 cores).
# usage: bench_readahead.sh BUILD_DIR [TEXT_TREE] [STANDARD_TREE]     (RUNS=3 by default)
set -euo pipefail
BUILD=${1:?usage: bench_readahead.sh BUILD_DIR [TEXT_TREE] [STANDARD_TREE]}
TEXT=${2:-/tmp/corvane-text2}
STD=${3:-/tmp/corvane-corpus}
HERE=$(cd "$(dirname "$0")" && pwd)
RUNS=${RUNS:-3}
source "$HERE/lib.sh"
need rg ripgrep
need fdfind fd-find
[ -d "$TEXT" ] || MEAN_KB=15 "$HERE/../../shared/bench/gen_corpus.sh" "$TEXT" 20000 2000 2 >&2
[ -d "$STD" ] || "$HERE/../../shared/bench/gen_corpus.sh" "$STD" 200000 20000 1 >&2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
script() {  # ROOT QUERY text|names
  local kind=""
  [ "$3" = text ] && kind=$'click TEXTWND\nclick EDITWND'
  printf '%s\n' "drives C=$1" "cwd $1" "$kind" "type $2" "click HOWMANYWND" "pick 5" "key Enter" "print status" "click CANCELWND"
}
script "$TEXT" zqxjvkwpqz text >"$WORK/exact"
script "$STD" zzzqqq.zzz names >"$WORK/walk"
script "$STD" '*.C' names >"$WORK/names"
cores=$(nproc)
run() {  # LABEL CPUS
  local cpus=$2 ts=()
  [ "$cpus" = all ] || ts=(taskset -c "$cpus")
  local off on peer
  off=$(CORVANE_READAHEAD=0 best_time "${ts[@]}" "$BUILD/corvane-drive" "$WORK/exact")
  on=$(best_time "${ts[@]}" "$BUILD/corvane-drive" "$WORK/exact")
  peer=$(best_time "${ts[@]}" rg -F -i -c zqxjvkwpqz "$TEXT")
  loop=$(best_time "${ts[@]}" "$BUILD/bench/read_loop" "$TEXT")
  printf '%s exact text: off %.3f s, on %.3f s (%.2fx off), rg %.3f s (on/rg %.2fx), read loop %.3f s (on/loop %.2fx)\n' \
    "$1" "$off" "$on" "$(echo "$on / $off" | bc -l)" "$peer" "$(echo "$on / $peer" | bc -l)" "$loop" "$(echo "$on / $loop" | bc -l)"
  off=$(CORVANE_READAHEAD=0 best_time "${ts[@]}" "$BUILD/corvane-drive" "$WORK/walk")
  on=$(best_time "${ts[@]}" "$BUILD/corvane-drive" "$WORK/walk")
  peer=$(best_time "${ts[@]}" find "$STD" -type d)
  printf '%s walk: off %.3f s, on %.3f s, find -type d %.3f s (on/find %.2fx)\n' "$1" "$off" "$on" "$peer" "$(echo "$on / $peer" | bc -l)"
  off=$(CORVANE_READAHEAD=0 best_time "${ts[@]}" "$BUILD/corvane-drive" "$WORK/names")
  on=$(best_time "${ts[@]}" "$BUILD/corvane-drive" "$WORK/names")
  peer=$(best_time "${ts[@]}" fdfind -u -i -g '*.c' "$STD")
  printf '%s names *.C: off %.3f s, on %.3f s, fdfind %.3f s (on/fd %.2fx)\n' "$1" "$off" "$on" "$peer" "$(echo "$on / $peer" | bc -l)"
}
log=$(mktemp)
cmake --build "$BUILD" --target read_loop >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
rm -f "$log"
unset CORVANE_READAHEAD  # "on" is the default: min(cores, 8) workers
"$BUILD/bench/read_loop" "$TEXT" >/dev/null; find "$STD" >/dev/null  # warm the page cache
run "all $cores cores:" all
run "2 cores:" 0,1
