#!/usr/bin/env bash
# What the terminal backend writes to the terminal during a 100-best text search (the live
# ranking redrawn as it changes), in bytes per second: corvane in an 80 x 30 tmux pane, all its
# output counted with `tmux pipe-pane`, once with frames throttled to about 60 a second (the
# default) and once with a frame after every look at the queue (CORVANE_TERMINAL_FRAME_MS=0).
# usage: bench_terminal.sh BUILD_DIR [TREE]
set -euo pipefail
BUILD=$(cd "${1:?usage: bench_terminal.sh BUILD_DIR [TREE]}" && pwd)
TREE=${2:-/tmp/corvane-corpus}
HERE=$(cd "$(dirname "$0")" && pwd)
if [ ! -e "$TREE.manifest" ]; then "$HERE/../../shared/bench/gen_corpus.sh" "$TREE" 200000 20000 1; fi
QUERY=${QUERY:-needlework}
WORK=$(mktemp -d)
SOCK="corvane-bench-$$"
T() { tmux -L "$SOCK" -f /dev/null "$@"; }
trap 'T kill-server 2>/dev/null; rm -rf "$WORK"' EXIT

# In a network namespace of its own where it can: another corvane of this user holds no lock there.
NETNS=""
unshare -n true 2>/dev/null && NETNS="unshare -n"
now() { date +%s.%N; }
screen() { T capture-pane -p -t main; }
wait_for() {
  local i
  for ((i = 0; i < 6000; i++)); do
    case "$(screen)" in *"$1"*) return 0 ;; esac
    sleep 0.01
  done
  echo "the screen never showed [$1]" >&2
  screen >&2
  exit 1
}

# run FRAME_MS: one search; prints "bytes seconds"
run() {
  T kill-server 2>/dev/null || true
  sleep 0.2
  T new-session -d -s main -x 80 -y 30 \
    "$NETNS env LANG=C.UTF-8 CORVANE_TERMINAL_FRAME_MS=$1 CORVANE_DRIVES='C=$TREE' '$BUILD/corvane'; exec sleep 600"
  wait_for "CorVane v1.1"
  T send-keys -t main M-t
  sleep 0.3
  T send-keys -t main M-f "$QUERY"
  sleep 0.5
  : >"$WORK/out"
  T pipe-pane -O -t main "cat >>'$WORK/out'"
  sleep 0.2
  local t0 t1
  t0=$(now)
  T send-keys -t main Enter
  wait_for "Stop Sea"
  wait_for "║  Search  ║"
  t1=$(now)
  sleep 0.3
  T pipe-pane -t main
  [ -n "${KEEP:-}" ] && cp "$WORK/out" "$KEEP.$1"
  echo "$(stat -c %s "$WORK/out") $(echo "$t1 - $t0" | bc -l)"
  T send-keys -t main M-F4
}

# The same search without a screen, for what drawing costs.
printf 'drives C=%s\ncwd %s\nclick TEXTWND\nclick EDITWND\ntype %s\nkey Enter\nprint status\n' "$TREE" "$TREE" "$QUERY" \
  >"$WORK/script"
RUNS=3
source "$HERE/lib.sh"
headless=$(best_time "$BUILD/corvane-drive" "$WORK/script")
printf 'the same search through corvane-drive (no screen): %.2f s\n' "$headless"
for ms in ${FRAMES:-16 0}; do
  read -r bytes secs < <(run "$ms")
  printf 'frames at most every %2s ms: %8d bytes in %.2f s of searching: %8.0f bytes/s\n' "$ms" "$bytes" "$secs" \
    "$(echo "$bytes / $secs" | bc -l)"
done
