#!/usr/bin/env bash
# The 100-best text search over query lengths 3, 10, 20, 40, 80 and 249, of three kinds each:
# rare words (the least frequent words of the tree), common words (a sentence of the tree's
# most frequent words) and random letters. For each query, in one run:
#  - the 100-best search through corvane-drive, and the program's own exact search of the same
#    query, and `grep -r -F -i -c` of it: times and ratios;
#  - the plain algorithm (CORVANE_PLAIN_SCORE=1, every window scored) on the whole tree for the
#    short queries, and on a small tree of files taken from it for the longer ones (the plain
#    score costs L x L per position); its time, the ratio, and whether both listings are identical;
#  - the peak RSS of the 100-best search.
# Read-ahead is off in every run (CORVANE_READAHEAD=0). Prints a table (markdown).
# usage: bench_text_best.sh BUILD_DIR [TREE]
#   RUNS=3 (best of; once for queries of 80 characters and more), PLAIN_FULL=10 (longest query that the plain algorithm runs on the whole tree),
#   LENGTHS="3 10 20 40 80 249", KINDS="rare common random"
set -euo pipefail
BUILD=${1:?usage: bench_text_best.sh BUILD_DIR [TREE]}
TREE=${2:-/tmp/corvane-text2}
HERE=$(cd "$(dirname "$0")" && pwd)
RUNS=${RUNS:-3}
PLAIN_FULL=${PLAIN_FULL:-10}
LENGTHS=${LENGTHS:-"3 10 20 40 80 249"}
KINDS=${KINDS:-"rare common random"}
source "$HERE/lib.sh"
export CORVANE_READAHEAD=0
[ -x /usr/bin/time ] || need time time
if [ ! -e "$TREE.manifest" ]; then MEAN_KB=15 "$HERE/../../shared/bench/gen_corpus.sh" "$TREE" 20000 2000 2; fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# the small tree: the first 150 files of under 40 KB, in three folders
SMALL="$WORK/small"
mkdir -p "$SMALL/a" "$SMALL/b" "$SMALL/c"
i=0
while IFS= read -r f; do
  cp "$f" "$SMALL/$(printf '%s' abc | cut -c$((i % 3 + 1)))/f$i.txt"
  i=$((i + 1))
done < <(find "$TREE" -type f -size -40k -name '*.txt' | LC_ALL=C sort | sed -n 1,150p)

# the words of the first 300 text files, by frequency
find "$TREE" -type f -name '*.txt' | LC_ALL=C sort | sed -n 1,300p | xargs -d '\n' cat | tr -cs 'A-Za-z' '\n' |
  tr 'A-Z' 'a-z' | grep -E '^.{3,}$' | LC_ALL=C sort | uniq -c | LC_ALL=C sort -k1,1nr -k2 >"$WORK/words"
common_words=$(awk 'NR <= 10 { printf "%s ", $2 }' "$WORK/words")
rare_words=$(LC_ALL=C sort -k1,1n -k2 "$WORK/words" | awk 'length($2) >= 6 && n < 100 { printf "%s ", $2; n++ }')

# a query of N characters: the words repeated as needed and cut; or N random letters
make_query() {  # KIND N
  case $1 in
    common) awk -v w="$common_words" -v n="$2" 'BEGIN { s = ""; while (length(s) < n) s = s w; printf "%s", substr(s, 1, n) }' ;;
    rare) awk -v w="$rare_words" -v n="$2" 'BEGIN { printf "%s", substr(w, 1, n) }' ;;
    random) awk -v n="$2" 'BEGIN { srand(7); for (i = 0; i < n; i++) printf "%c", 97 + int(rand() * 26) }' ;;
  esac
}

search_script() {  # ROOT QUERY COMBO_ITEM (4: 100 best, 5: all exact matches)
  cat <<S
drives C=$1
cwd $1
click TEXTWND
click EDITWND
type $2
click HOWMANYWND
pick $3
key Enter
print status
print list
click CANCELWND
S
}

listing() {  # SCRIPT [env assignments...]
  local script=$1
  shift
  env "$@" "$BUILD/corvane-drive" "$script" | sed -n 's/^list\[[0-9]*\]: //p'
}

ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

echo "tree: $TREE ($(du -sb "$TREE" | cut -f1) bytes, $(find "$TREE" -type f | wc -l) files); small tree: $(du -sb "$SMALL" | cut -f1) bytes, $(find "$SMALL" -type f | wc -l) files"
echo "common words: $common_words"
{ grep -r -F -i -c zzzz "$TREE" || true; } | wc -l >/dev/null  # warm the page cache
echo
echo "| length | kind | query | 100 best | own exact search | x own exact | x grep -rFic | plain algorithm (where) | x faster than plain | listing | peak RSS |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
status=0
for n in $LENGTHS; do
  for kind in $KINDS; do
    q=$(make_query "$kind" "$n")
    [ "${#q}" -eq "$n" ] || { echo "the $kind query is ${#q} characters, not $n"; exit 1; }
    search_script "$TREE" "$q" 4 >"$WORK/best"
    search_script "$TREE" "$q" 5 >"$WORK/exact"
    # the 100-best search RUNS times (once for the long queries, whose run is long), its peak RSS too
    runs=$RUNS
    [ "$n" -lt 80 ] || runs=1
    best_t=999999
    rss=0
    for _ in $(seq "$runs"); do
      s=$(date +%s.%N)
      { /usr/bin/time -v "$BUILD/corvane-drive" "$WORK/best" 2>"$WORK/time" || true; } | wc -l >/dev/null
      t=$(echo "$(date +%s.%N) - $s" | bc)
      (($(echo "$t < $best_t" | bc))) && best_t=$t
      r=$(awk '/Maximum resident set size/ { print $NF }' "$WORK/time")
      [ "$r" -le "$rss" ] || rss=$r
    done
    rss=$(awk -v k="$rss" 'BEGIN { printf "%.1f MB", k / 1024 }')
    exact_t=$(best_time "$BUILD/corvane-drive" "$WORK/exact")
    # the exact search ends early at its 100th line
    exact_end=$("$BUILD/corvane-drive" "$WORK/exact" | grep -q 'More Than 100' && echo ", ends at 100 lines" || true)
    grep_t=$(best_time grep -r -F -i -c "$q" "$TREE")
    if [ "$n" -le "$PLAIN_FULL" ]; then
      where=tree
      root=$TREE
      fast_t=$best_t
    else
      where=small
      root=$SMALL
      search_script "$SMALL" "$q" 4 >"$WORK/best"
      fast_t=$(RUNS=1 best_time "$BUILD/corvane-drive" "$WORK/best")
    fi
    listing "$WORK/best" >"$WORK/fast_lines"
    s=$(date +%s.%N)
    listing "$WORK/best" CORVANE_PLAIN_SCORE=1 >"$WORK/plain_lines"
    plain_t=$(echo "$(date +%s.%N) - $s" | bc)
    if cmp -s "$WORK/fast_lines" "$WORK/plain_lines" && [ -s "$WORK/fast_lines" ]; then
      same="identical ($(wc -l <"$WORK/fast_lines") lines)"
    else
      same="DIFFERENT"
      status=1
    fi
    shown=$q
    [ "${#q}" -le 24 ] || shown="${q:0:21}..."
    printf '| %s | %s | `%s` | %.2f s | %.2f s%s | %s | %s | %.2f s (%s) | %s | %s | %s |\n' "$n" "$kind" "$shown" "$best_t" \
      "$exact_t" "$exact_end" "$(ratio "$best_t" "$exact_t")" "$(ratio "$best_t" "$grep_t")" "$plain_t" "$where" \
      "$(ratio "$plain_t" "$fast_t")" "$same" "$rss"
  done
done
exit $status
