#!/usr/bin/env bash
# Two builds of corvane-drive side by side in one run, for a change that should keep what the
# program finds and show what it does to the time: the exact name search for *.C, the 100-best
# name search for LETTER, the exact text search for a query found nowhere and the 100-best text
# search for needlework (the queries of bench_names.sh and bench_parallel.sh), on the 50,000-file
# tree and the text tree (383 MB). Each case first runs once in each build, and everything the
# driver prints (the status, the whole list, the exit) must be byte for byte the same; then the
# builds take turns, before, after, before, ..., RUNS runs each, and the table gives the medians.
# Warm page cache (every tree is read once first); each search in a fresh process; every output
# goes through a pipe. Both builds see the same environment, so CORVANE_* settings apply to both.
# usage: bench_versus.sh BEFORE_DIR AFTER_DIR   (build folders holding corvane-drive; RUNS=7 by
#        default; the trees are made under /tmp/benchvs when missing)
# Exit status 1 when the outputs of a case differ (the table is printed all the same), 2 when a
# build is missing or a run fails.
set -euo pipefail
BEFORE=${1:?usage: bench_versus.sh BEFORE_DIR AFTER_DIR}/corvane-drive
AFTER=${2:?usage: bench_versus.sh BEFORE_DIR AFTER_DIR}/corvane-drive
HERE=$(cd "$(dirname "$0")" && pwd)
RUNS=${RUNS:-7}
source "$HERE/lib.sh"
GEN="$HERE/../../shared/bench/gen_corpus.sh"
DIR=/tmp/benchvs
T50K=$DIR/t50k
TEXT=$DIR/text
NOWHERE=zqxjvkwpqz
for b in "$BEFORE" "$AFTER"; do [ -x "$b" ] || { echo "no corvane-drive at $b" >&2; exit 2; }; done
mkdir -p "$DIR"
[ -e "$T50K.manifest" ] || "$GEN" "$T50K" 50000 5000 1 >&2
[ -e "$TEXT.manifest" ] || MEAN_KB=15 "$GEN" "$TEXT" 20000 2000 2 >&2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

script() {  # ROOT QUERY names|text PICK
  local kind=""
  [ "$3" = text ] && kind=$'click TEXTWND\nclick EDITWND'
  printf '%s\n' "drives C=$1" "cwd $1" "$kind" "type $2" "click HOWMANYWND" "pick $4" "key Enter" \
    "print status" "print list" "click CANCELWND"
}

echo "before: $BEFORE"
echo "after:  $AFTER"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg);" \
  "RUNS=$RUNS each, alternating, medians, warm"
echo
echo "| case | before median s | after median s | after/before | output |"
echo "|---|---|---|---|---|"
for tree in "$T50K" "$TEXT"; do
  { grep -r -F -i -c "$NOWHERE" "$tree" || true; } | wc -l >/dev/null  # into the page cache
done
differ=0
n=0
for tree in "$T50K" "$TEXT"; do
  where="50,000 files"
  [ "$tree" = "$TEXT" ] && where="text tree"
  while IFS='|' read -r -u 3 label query kind pick; do
    n=$((n + 1))
    s=$WORK/case$n
    script "$tree" "$query" "$kind" "$pick" >"$s"
    "$BEFORE" "$s" >"$s.before" ||
      { echo "the before build failed on $where, $label (exit $?)" >&2; exit 2; }
    "$AFTER" "$s" >"$s.after" ||
      { echo "the after build failed on $where, $label (exit $?)" >&2; exit 2; }
    if cmp -s "$s.before" "$s.after"; then
      same="identical ($(sed -n 's/^list: //p' "$s.before") lines)"
    else
      same="**differs**"
      differ=1
      echo "$where, $label: before <, after >" >&2
      { diff "$s.before" "$s.after" || true; } | head -5 >&2
    fi
    for _ in $(seq "$RUNS"); do
      wall_time "$BEFORE" "$s" >>"$s.tb"
      wall_time "$AFTER" "$s" >>"$s.ta"
    done
    tb=$(median <"$s.tb")
    ta=$(median <"$s.ta")
    printf '| %s, %s | %.3f | %.3f | %.2f | %s |\n' "$where" "$label" "$tb" "$ta" \
      "$(echo "$ta / $tb" | bc -l)" "$same"
  done 3<<CASES
exact names *.C|*.C|names|5
100 best names LETTER|LETTER|names|4
exact text, found nowhere|$NOWHERE|text|5
100 best text needlework|needlework|text|4
CASES
done
[ "$differ" = 0 ] || { echo "the two builds' outputs differ (see above)" >&2; exit 1; }
