#!/usr/bin/env bash
# The name searches on the standard tree, through corvane-drive: the exact search for *.TXT
# against `find TREE -iname '*.txt'`, and the 100-best search for LETTER against the exact
# search. The standard tree holds some 64,000 .TXT files, more than the results list takes
# (32,767 lines), so that search ends at the full list; the exact search for *.C (about 10,800
# files) walks the whole tree and is measured too, against `find -iname '*.c'`, and is the
# exact search the best search is compared with. Every output goes through a pipe.
# usage: bench_names.sh BUILD_DIR [TREE]
set -euo pipefail
BUILD=${1:?usage: bench_names.sh BUILD_DIR [TREE]}
TREE=${2:-/tmp/corvane-corpus}
HERE=$(cd "$(dirname "$0")" && pwd)
if [ ! -e "$TREE.manifest" ]; then "$HERE/../../shared/bench/gen_corpus.sh" "$TREE" 200000 20000 1; fi
RUNS=${RUNS:-5}
source "$HERE/lib.sh"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

search_script() {  # QUERY COMBO_ITEM
  cat <<S
drives C=$TREE
cwd $TREE
type $1
click HOWMANYWND
pick $2
key Enter
print status
print list
click CANCELWND
S
}
search_script '*.TXT' 5 >"$WORK/exact"
search_script '*.C' 5 >"$WORK/exactc"
search_script LETTER 4 >"$WORK/best"

exact=$(best_time "$BUILD/corvane-drive" "$WORK/exact")
find_t=$(best_time find "$TREE" -iname '*.txt')
exactc=$(best_time "$BUILD/corvane-drive" "$WORK/exactc")
findc=$(best_time find "$TREE" -iname '*.c')
best=$(best_time "$BUILD/corvane-drive" "$WORK/best")
printf 'exact *.TXT: %.3f s (%s); find -iname *.txt: %.3f s (%s lines); ratio %.2f\n' "$exact" \
  "$("$BUILD/corvane-drive" "$WORK/exact" | grep '^status:')" "$find_t" "$(find "$TREE" -iname '*.txt' | wc -l)" \
  "$(echo "$exact / $find_t" | bc -l)"
printf 'exact *.C: %.3f s (%s); find -iname *.c: %.3f s (%s lines); ratio %.2f\n' "$exactc" \
  "$("$BUILD/corvane-drive" "$WORK/exactc" | grep '^status:')" "$findc" "$(find "$TREE" -iname '*.c' | wc -l)" \
  "$(echo "$exactc / $findc" | bc -l)"
printf '100 best LETTER: %.3f s; ratio to the exact search for *.C %.2f\n' "$best" "$(echo "$best / $exactc" | bc -l)"
