#!/usr/bin/env bash
# The text searches on a text tree of some 370 MB in 20,000 files, through corvane-drive:
#  - the exact text search for a query that occurs nowhere (so every byte is read and scanned)
#    against `grep -r -F -i -c` and `rg -j1 -F -i -c` on the same tree;
#  - the 100-best text search for a 10-character query against the plain algorithm (every
#    window scored in turn) in bench_text_plain, which also checks that the listings are
#    identical, and against grep.
# Each program's peak RSS is taken with /usr/bin/time -v. Every output goes through a pipe.
# usage: bench_text.sh BUILD_DIR [TREE]    (RUNS=3 by default; PLAIN=0 leaves the plain run out)
set -euo pipefail
BUILD=${1:?usage: bench_text.sh BUILD_DIR [TREE]}
TREE=${2:-/tmp/corvane-text}
HERE=$(cd "$(dirname "$0")" && pwd)
RUNS=${RUNS:-3}
source "$HERE/lib.sh"
PLAIN=${PLAIN:-1}
NOWHERE=zqxjvkwpqz   # occurs in no file of the tree (checked below)
BEST=needlework

need rg ripgrep
[ -x /usr/bin/time ] || need time time
if [ ! -e "$TREE.manifest" ]; then MEAN_KB=15 "$HERE/../../shared/bench/gen_corpus.sh" "$TREE" 20000 2000 1; fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

search_script() {  # QUERY COMBO_ITEM
  cat <<S
drives C=$TREE
cwd $TREE
click TEXTWND
click EDITWND
type $1
click HOWMANYWND
pick $2
key Enter
print status
print list
click CANCELWND
S
}
search_script "$NOWHERE" 5 >"$WORK/exact"
search_script "$BEST" 4 >"$WORK/best"

# peak resident set of a command, in MB
peak_rss() {
  { /usr/bin/time -v "$@" 2>"$WORK/time" || true; } | wc -l >/dev/null
  awk '/Maximum resident set size/ { printf "%.1f", $NF / 1024 }' "$WORK/time"
}

echo "tree: $TREE ($(du -sb "$TREE" | cut -f1) bytes, $(find "$TREE" -type f | wc -l) files)"
hits=$({ grep -r -F -i -l "$NOWHERE" "$TREE" || true; } | wc -l)
[ "$hits" -eq 0 ] || { echo "the query $NOWHERE occurs in $hits files; pick another"; exit 1; }
{ grep -r -F -i -c "$NOWHERE" "$TREE" || true; } | wc -l >/dev/null  # warm the page cache

exact=$(best_time "$BUILD/corvane-drive" "$WORK/exact")
grep_t=$(best_time grep -r -F -i -c "$NOWHERE" "$TREE")
rg_t=$(best_time rg -j1 -F -i -c "$NOWHERE" "$TREE")
status=$("$BUILD/corvane-drive" "$WORK/exact" | grep '^status:')
printf 'exact text search: corvane %.3f s (%s), grep -r -F -i -c %.3f s, rg -j1 -F -i -c %.3f s\n' \
  "$exact" "$status" "$grep_t" "$rg_t"
printf '  ratio to grep %.2f (target at most 1.5), ratio to rg %.2f\n' \
  "$(echo "$exact / $grep_t" | bc -l)" "$(echo "$exact / $rg_t" | bc -l)"
printf '  peak RSS: corvane %s MB\n' "$(peak_rss "$BUILD/corvane-drive" "$WORK/exact")"

best=$(best_time "$BUILD/corvane-drive" "$WORK/best")
printf '100-best text search for %s: corvane %.3f s, ratio to grep %.2f\n' "$BEST" "$best" \
  "$(echo "$best / $grep_t" | bc -l)"
printf '  peak RSS: corvane %s MB\n' "$(peak_rss "$BUILD/corvane-drive" "$WORK/best")"
if [ "$PLAIN" = 1 ]; then
  # both searches in one process, the fast one first; the listings are compared line by line
  "$BUILD/bench/bench_text_plain" "$TREE" "$BEST" 100 "$WORK/bench_lines" | tee "$WORK/plain"
  fast_in=$(sed -n 's/.*fast \([0-9.]*\) s.*/\1/p' "$WORK/plain")
  plain_in=$(sed -n 's/.*plain \([0-9.]*\) s.*/\1/p' "$WORK/plain")
  printf '  ratio plain/fast %.1f (target at least 20)\n' "$(echo "$plain_in / $fast_in" | bc -l)"
  # and the listing that corvane-drive prints is the same as the fast one in the bench program
  "$BUILD/corvane-drive" "$WORK/best" | sed -n 's/^list\[[0-9]*\]: //p' >"$WORK/drive_lines"
  if cmp -s "$WORK/drive_lines" "$WORK/bench_lines"; then
    echo "  corvane-drive lists the same $(wc -l <"$WORK/drive_lines") lines"
  else
    echo "  corvane-drive's listing differs from the bench program's"; exit 1
  fi
fi
