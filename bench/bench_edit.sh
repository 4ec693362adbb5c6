#!/usr/bin/env bash
# The query box with a long text, through corvane-drive: typing 40,000 characters, and pasting
# 64 KB then pressing Left 8,000 times. Against its plain twin in the same run: the box measuring
# the whole text on each key (CORVANE_WHOLE_TEXT_WIDTHS=1). Time (best of RUNS) and peak RSS.
#   bench/bench_edit.sh [BUILD_DIR]   (default build/)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=${1:-$HERE/../build}
RUNS=${RUNS:-3}
source "$HERE/lib.sh"
need /usr/bin/time time
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
mkdir -p "$TMP/c"
text() {  # N: N letters and blanks, the same every run
  awk -v n="$1" 'BEGIN { srand(1); s = "abcdefghij klmnopqrstuvwxyz"; for (i = 0; i < n; i++) printf "%s", substr(s, int(rand() * 27) + 1, 1) }'
}
{ echo "drives C=$TMP/c"; echo "key Alt+F"; echo "type $(text 40000 | tr ' ' x)"; echo "print status"; } >"$TMP/type.txt"
{ echo "drives C=$TMP/c"; echo "host-clipboard $(text 65536)"; echo "key Alt+F"; echo "key Ctrl+V"
  for _ in $(seq 8000); do echo "key Left"; done; echo "print status"; } >"$TMP/paste.txt"

peak() {  # peak RSS in MB of one run
  { /usr/bin/time -f %M "$@" 2>&1 >/dev/null || true; } | tail -1 | awk '{ printf "%.1f", $1 / 1024 }'
}
printf '%-38s %12s %10s %16s %10s\n' script "runs (s)" "RSS (MB)" "whole text (s)" "RSS (MB)"
for s in type paste; do
  runs=$(best_time "$BUILD/corvane-drive" "$TMP/$s.txt")
  runs_rss=$(peak "$BUILD/corvane-drive" "$TMP/$s.txt")
  whole=$(RUNS=1 best_time env CORVANE_WHOLE_TEXT_WIDTHS=1 "$BUILD/corvane-drive" "$TMP/$s.txt")
  whole_rss=$(CORVANE_WHOLE_TEXT_WIDTHS=1 peak "$BUILD/corvane-drive" "$TMP/$s.txt")
  case $s in
    type) name="type 40,000 characters" ;;
    paste) name="paste 64 KB, 8,000 x Left" ;;
  esac
  printf '%-38s %12.2f %10s %16.2f %10s\n' "$name" "$runs" "$runs_rss" "$whole" "$whole_rss"
done
