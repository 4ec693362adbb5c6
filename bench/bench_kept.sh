#!/usr/bin/env bash
# Searches again in the same process, with listings kept across searches (after) and with
# CORVANE_KEEP_LISTINGS=0 (before), side by side in one run: the second exact name search for *.C, timed inside one
# corvane-drive run with `print elapsed` (no process start-up), against the whole
# `plocate -i '*.c'` process on a database of the same tree, built into a folder of our own by
# updatedb (the system's database and settings are not touched). On the standard tree (200,000
# files in 20,000 folders, seed 1) and a 50,000-file tree (5,000 folders); then the second
# search after 1 % of the folders changed between the two searches, and the second exact text
# search for a string found nowhere on a text tree of some 380 MB, with the walk's share of it
# (an exact name search that lists nothing, on the same tree). Figures are warm (each tree is
# walked once before it is timed), medians of RUNS. Every output goes through a pipe.
#
# The changes between two searches of one process: the driver writes a screenshot into a FIFO
# after the first search (so the script here knows that search ended), then into a second FIFO,
# whose open waits until the changes are made.
#
# usage: bench_kept.sh BUILD_DIR [WORK_DIR]   (RUNS=5 by default; trees made under WORK_DIR,
#        /tmp/kept by default, when missing)
set -euo pipefail
BUILD=${1:?usage: bench_kept.sh BUILD_DIR [WORK_DIR]}
DIR=${2:-/tmp/kept}
export KEEP=1
HERE=$(cd "$(dirname "$0")" && pwd)
RUNS=${RUNS:-5}
"$HERE/../tools/deps.sh" bench
source "$HERE/lib.sh"
GEN="$HERE/../../shared/bench/gen_corpus.sh"
STD=$DIR/tree200k
SMALL=$DIR/tree50k
TEXT=$DIR/text
NOWHERE=zqxjvkwpqz
mkdir -p "$DIR"
[ -e "$STD.manifest" ] || "$GEN" "$STD" 200000 20000 1 >&2
[ -e "$SMALL.manifest" ] || "$GEN" "$SMALL" 50000 5000 1 >&2
[ -e "$TEXT.manifest" ] || MEAN_KB=15 "$GEN" "$TEXT" 20000 2000 1 >&2
WORK=$(mktemp -d)
CHANGED=()
cleanup() {
  for d in "${CHANGED[@]}"; do rm -f "$d/zz kept bench.txt"; done
  rm -rf "$WORK"
}
trap cleanup EXIT

# A driver script: the first search, optionally a pause for changes, the second search; each
# followed by its elapsed time and status. KIND is names or text.
two_searches() {  # TREE KIND QUERY SYNC(0|1)
  cat <<S
drives C=$1
cwd $1
S
  [ "$2" = text ] && printf 'click TEXTWND\nclick EDITWND\n'
  cat <<S
type $3
click HOWMANYWND
pick 5
key Enter
print elapsed
print status
S
  [ "$4" = 1 ] && printf 'screenshot %s\nscreenshot %s\n' "$WORK/ended" "$WORK/changed"
  cat <<S
click SEARCHWND
print elapsed
print status
click CANCELWND
S
}

# The median of RUNS second-search times (ms), and the median of their first searches; with
# CHANGE set, 1 % of the tree's folders get a file between the two searches (taken away again
# after the run).
second_search() {  # TREE KIND QUERY [CHANGE]   (KEEP=0 or 1 in the environment)
  local tree=$1 change=${4:-0} out status
  local -a firsts=() seconds=()
  two_searches "$tree" "$2" "$3" "$change" >"$WORK/script"
  for _ in $(seq "$RUNS"); do
    if [ "$change" = 1 ]; then
      rm -f "$WORK/ended" "$WORK/changed"
      mkfifo "$WORK/ended" "$WORK/changed"
      CORVANE_KEEP_LISTINGS=$KEEP "$BUILD/corvane-drive" "$WORK/script" >"$WORK/out" &
      local pid=$!
      cat "$WORK/ended" >/dev/null
      for d in "${FOLDERS[@]}"; do : >"$d/zz kept bench.txt"; done
      CHANGED=("${FOLDERS[@]}")
      cat "$WORK/changed" >/dev/null
      wait "$pid" || true
      for d in "${FOLDERS[@]}"; do rm -f "$d/zz kept bench.txt"; done
      CHANGED=()
    else
      { CORVANE_KEEP_LISTINGS=$KEEP "$BUILD/corvane-drive" "$WORK/script" || true; } >"$WORK/out"
    fi
    firsts+=("$(sed -n 's/^elapsed: //p' "$WORK/out" | sed -n 1p)")
    seconds+=("$(sed -n 's/^elapsed: //p' "$WORK/out" | sed -n 2p)")
  done
  status=$(grep '^status:' "$WORK/out" | tail -n 1)
  echo "$(median "${seconds[@]}") $(median "${firsts[@]}") $status"
}

plocate_db() {  # TREE DB
  updatedb -l no -U "$1" -o "$2" --prunepaths '' --prunenames '' --prunefs '' --prune-bind-mounts no
}

name_figures() {  # TREE LABEL
  local tree=$1 db=$WORK/$2.db t_db t_pl second first status lines keep
  find "$tree" >/dev/null  # warm
  t_db=$(best_time plocate_db "$tree" "$db")
  t_pl=$(median_time plocate -d "$db" -i '*.c')
  lines=$(plocate -d "$db" -i '*.c' | wc -l)
  for keep in 0 1; do
    read -r second first status < <(KEEP=$keep second_search "$tree" names '*.C')
    printf '%s, %s: second exact *.C in the same process %.3f s (first %.3f s; %s); plocate -i *.c %.3f s (%s lines; updatedb %.2f s); ratio %.2f\n' \
      "$2" "$(label $keep)" "$(echo "$second / 1000" | bc -l)" "$(echo "$first / 1000" | bc -l)" "$status" "$t_pl" "$lines" "$t_db" \
      "$(echo "$second / 1000 / $t_pl" | bc -l)"
    SECOND_MS[$keep]=$second FIRST_MS[$keep]=$first
  done
  printf '%s: the first search with listings kept %.2f x the first without\n' "$2" "$(echo "${FIRST_MS[1]} / ${FIRST_MS[0]}" | bc -l)"
}
median() { printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
label() { [ "$1" = 1 ] && echo "kept listings" || echo "CORVANE_KEEP_LISTINGS=0"; }
declare -a SECOND_MS FIRST_MS UNCHANGED

echo "trees: $STD ($(find "$STD" -type d | wc -l) folders), $SMALL ($(find "$SMALL" -type d | wc -l) folders); RUNS=$RUNS, warm"
name_figures "$SMALL" "50,000 files"
name_figures "$STD" "standard tree"
UNCHANGED=("${SECOND_MS[@]}")

# 1 % of the standard tree's folders, spread over it (every hundredth in sorted order).
mapfile -t FOLDERS < <(find "$STD" -type d | LC_ALL=C sort | awk 'NR % 100 == 1')
for keep in 0 1; do
  read -r changed first status < <(KEEP=$keep second_search "$STD" names '*.C' 1)
  printf 'standard tree, %s, %d folders (1 %%) changed between the searches: second *.C %.3f s (%s); ratio to the unchanged second search %.2f\n' \
    "$(label $keep)" "${#FOLDERS[@]}" "$(echo "$changed / 1000" | bc -l)" "$status" "$(echo "$changed / ${UNCHANGED[$keep]}" | bc -l)"
done

# The text tree: the second exact text search found nowhere, and the walk alone (a name search
# that lists nothing) as its listing part.
{ grep -r -F -i -c "$NOWHERE" "$TEXT" || true; } | wc -l >/dev/null  # warm the page cache
for keep in 0 1; do
  read -r text_second text_first status < <(KEEP=$keep second_search "$TEXT" text "$NOWHERE")
  read -r walk_second walk_first _ < <(KEEP=$keep second_search "$TEXT" names 'ZQXJVKWP.ZQX')
  printf 'text tree (%s bytes), %s: second exact text search %.3f s (first %.3f s; %s); its walk alone %.3f s, %.1f %% of it\n' \
    "$(du -sb "$TEXT" | cut -f1)" "$(label $keep)" "$(echo "$text_second / 1000" | bc -l)" "$(echo "$text_first / 1000" | bc -l)" "$status" \
    "$(echo "$walk_second / 1000" | bc -l)" "$(echo "100 * $walk_second / $text_second" | bc -l)"
done

# Memory per kept entry (bench/kept_memory on the standard tree).
[ -x "$BUILD/bench/kept_memory" ] && "$BUILD/bench/kept_memory" "$STD" | grep -E '^kept'
