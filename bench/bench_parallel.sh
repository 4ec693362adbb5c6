#!/usr/bin/env bash
# The parallel scan: the text searches' per-file tests on the read-ahead workers, and the name
# search's listings, against their peers and against read-ahead off, in one run, medians of RUNS:
#  - exact text found nowhere, and the 100 best for a 10-character query, on the text tree and on
#    the 50,000-file tree: corvane with read-ahead off, at its default worker count and at a fixed
#    count (CORVANE_READAHEAD=FIXED), against rg on all cores and rg -j1;
#  - exact names *.C on the 50,000-file tree (and the standard tree when given): against fd on all
#    cores;
#  - each corvane figure also held to 2 cores (taskset -c 0,1) against read-ahead off there;
#  - the peak resident set of the exact text search at the default.
# Warm page cache (every tree is read once first). Every output goes through a pipe. Each search
# runs in a fresh process, so with listings kept (the default) it also adds their watches;
# CORVANE_KEEP_LISTINGS=0 in the environment leaves those out.
# usage: bench_parallel.sh BUILD_DIR [TEXT_TREE] [T50K_TREE] [STANDARD_TREE]
#        (RUNS=5, FIXED=8 by default; a missing tree is made with gen_corpus.sh, but the standard
#        tree only when named)
set -euo pipefail
BUILD=${1:?usage: bench_parallel.sh BUILD_DIR [TEXT_TREE] [T50K_TREE] [STANDARD_TREE]}
TEXT=${2:-/tmp/corvane-text2}
T50K=${3:-/tmp/corvane-t50k}
STD=${4:-}
HERE=$(cd "$(dirname "$0")" && pwd)
RUNS=${RUNS:-5}
FIXED=${FIXED:-8}
source "$HERE/lib.sh"
need rg ripgrep
need fdfind fd-find
[ -x /usr/bin/time ] || need time time
GEN="$HERE/../../shared/bench/gen_corpus.sh"
[ -d "$TEXT" ] || MEAN_KB=15 "$GEN" "$TEXT" 20000 2000 2 >&2
[ -d "$T50K" ] || "$GEN" "$T50K" 50000 5000 1 >&2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
NOWHERE=zqxjvkwpqz
BEST=needlework

ratio() { echo "$1 / $2" | bc -l | xargs printf '%.2f'; }
script() {  # ROOT QUERY text|names PICK
  local kind=""
  [ "$3" = text ] && kind=$'click TEXTWND\nclick EDITWND'
  printf '%s\n' "drives C=$1" "cwd $1" "$kind" "type $2" "click HOWMANYWND" "pick $4" "key Enter" "print status" \
    "click CANCELWND"
}

# corvane off / default / fixed on all cores, and off / default held to 2 cores, against a peer
figure() {  # LABEL SCRIPT PEER-LABEL PEER...
  local label=$1 s=$2 peer_label=$3
  shift 3
  local off def fixed peer off2 def2
  off=$(CORVANE_READAHEAD=0 median_time "$BUILD/corvane-drive" "$s")
  def=$(median_time "$BUILD/corvane-drive" "$s")
  fixed=$(CORVANE_READAHEAD=$FIXED median_time "$BUILD/corvane-drive" "$s")
  peer=$(median_time "$@")
  off2=$(CORVANE_READAHEAD=0 median_time taskset -c 0,1 "$BUILD/corvane-drive" "$s")
  def2=$(median_time taskset -c 0,1 "$BUILD/corvane-drive" "$s")
  printf '%s: off %.3f s, default %.3f s, %d workers %.3f s; %s %.3f s; default/peer %sx, fixed/peer %sx, off/peer %sx; 2 cores: off %.3f s, default %.3f s (%sx off)\n' \
    "$label" "$off" "$def" "$FIXED" "$fixed" "$peer_label" "$peer" "$(ratio "$def" "$peer")" \
    "$(ratio "$fixed" "$peer")" "$(ratio "$off" "$peer")" "$off2" "$def2" "$(ratio "$def2" "$off2")"
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); RUNS=$RUNS, medians, warm"
for tree in "$TEXT" "$T50K" ${STD:+"$STD"}; do
  { grep -r -F -i -c "$NOWHERE" "$tree" || true; } | wc -l >/dev/null  # into the page cache
done
for tree in "$TEXT" "$T50K"; do
  name=$(basename "$tree")
  script "$tree" "$NOWHERE" text 5 >"$WORK/exact"
  script "$tree" "$BEST" text 4 >"$WORK/best"
  echo "tree $tree ($(du -sb "$tree" | cut -f1) bytes)"
  rg1=$(median_time rg -j1 -F -i -c "$NOWHERE" "$tree")
  printf '  rg -j1 (exact, found nowhere) %.3f s\n' "$rg1"
  figure "  $name exact text, found nowhere" "$WORK/exact" "rg" rg -F -i -c "$NOWHERE" "$tree"
  figure "  $name 100 best, $BEST" "$WORK/best" "rg" rg -F -i -c "$BEST" "$tree"
  { /usr/bin/time -v "$BUILD/corvane-drive" "$WORK/exact" 2>"$WORK/time" || true; } | wc -l >/dev/null
  printf '  peak RSS, exact text at the default: %s MB\n' \
    "$(awk '/Maximum resident set size/ { printf "%.1f", $NF / 1024 }' "$WORK/time")"
done
for tree in "$T50K" ${STD:+"$STD"}; do
  script "$tree" '*.C' names 5 >"$WORK/names"
  figure "  $(basename "$tree") exact names *.C" "$WORK/names" "fd" fdfind -u -i -g '*.c' "$tree"
done
