#!/usr/bin/env bash
# The directory walk with an empty files phase against `find TREE -type d`, on the standard tree
# and on a tree with one directory of 10,000 subdirectories. Prints the times and their ratio.
# usage: bench_walk.sh BUILD_DIR [TREE]
set -euo pipefail
BUILD=${1:?usage: bench_walk.sh BUILD_DIR [TREE]}
TREE=${2:-/tmp/corvane-corpus}
WIDE=${WIDE:-/tmp/corvane-wide}
HERE=$(cd "$(dirname "$0")" && pwd)
if [ ! -e "$TREE.manifest" ]; then "$HERE/../../shared/bench/gen_corpus.sh" "$TREE" 200000 20000 1; fi
if [ ! -d "$WIDE/BIG/D09999" ]; then
  mkdir -p "$WIDE/BIG"
  (cd "$WIDE/BIG" && seq -f 'D%05g' 0 9999 | xargs mkdir -p)
  mkdir -p "$WIDE/AFTER/SUB"
fi
RUNS=${RUNS:-5}
source "$HERE/lib.sh"

for tree in "$TREE" "$WIDE"; do
  walk=$(best_time "$BUILD/bench/walk_bench" "$tree")
  find_t=$(best_time find "$tree" -type d)
  printf '%s: walk %.3f s (%s directories), find -type d %.3f s (%s), ratio %.2f\n' "$tree" "$walk" \
    "$("$BUILD/bench/walk_bench" "$tree")" "$find_t" "$(find "$tree" -type d | wc -l)" "$(echo "$walk / $find_t" | bc -l)"
done
