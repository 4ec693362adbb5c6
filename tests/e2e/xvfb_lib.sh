# xvfb_lib.sh: helpers for the tests of the real window. A test starts with
#
#   source "$(dirname "$0")/xvfb_lib.sh"   # BUILD=$1 (absolute), TMP=a fresh folder
#   xv_display                             # an Xvfb of its own in DISPLAY (1024x768 unless XV_SCREEN)
#   xv_start [VAR=value ...]               # corvane, its output in $TMP/corvane.log; XV_PID
#   xv_window '^CorVane$'                  # waits for a visible window with that name: XV_WID
#   xv_keys alt+F4; xv_wait_exit           # the exit code in XV_CODE
#
# Everything started is ended when the test ends; xv_fail shows corvane's output.
set -uo pipefail
BUILD=$(cd "${1:?usage: bash $0 BUILD_DIR}" && pwd)
XV_NAME=$(basename "$0" .sh)
TMP=$(mktemp -d "${TMPDIR:-/tmp}/cv-$XV_NAME.XXXXXX")
# (what a run may take in all before it counts as a hang: generous, for a loaded 2-core machine
# running the sanitizer build)
XV_DEADLINE=$((SECONDS + ${XV_SECONDS:-240}))
XV_PID="" XV_XVFB="" XV_CODE="" XV_EXTRA_PIDS=()

xv_fail() {
  echo "FAIL $XV_NAME: $*" >&2
  if [ -s "$TMP/corvane.log" ]; then
    echo "--- corvane's output:" >&2
    cat "$TMP/corvane.log" >&2
  fi
  exit 1
}

# Ends a process of ours: TERM, then KILL when it is still there after two seconds.
xv_end() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 1 20); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

xv_cleanup() {
  [ -n "$XV_PID" ] && xv_end "$XV_PID"
  for p in "${XV_EXTRA_PIDS[@]}"; do xv_end "$p"; done
  # Whatever corvane's libraries may have started (a session bus, when that goes wrong) carries
  # this test's folder in its environment: end those processes too, and only those.
  for p in $(grep -lsF "$TMP" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
    [ "$p" != $$ ] && [ "$p" != "$BASHPID" ] && xv_end "$p"
  done
  [ -n "$XV_XVFB" ] && kill "$XV_XVFB" 2>/dev/null && wait "$XV_XVFB" 2>/dev/null
  rm -rf "$TMP"
}
trap xv_cleanup EXIT

for tool in Xvfb xdotool xprop import convert; do
  command -v "$tool" >/dev/null || xv_fail "$tool is not installed (tools/deps.sh test installs it)"
done
[ -x "$BUILD/corvane" ] || xv_fail "$BUILD/corvane was not built"

# A display of our own: Xvfb picks a free number itself and tells it through a descriptor. It
# never resets: a server resets when its last client leaves, and a client that connects while it
# does (a window manager started right after the first probe) is refused.
xv_display() {
  Xvfb -displayfd 3 -screen 0 "${XV_SCREEN:-1024x768x24}" -nolisten tcp -noreset ${XV_XVFB_ARGS:-} 3>"$TMP/display" >"$TMP/xvfb.log" 2>&1 &
  XV_XVFB=$!
  until [ -s "$TMP/display" ]; do
    kill -0 "$XV_XVFB" 2>/dev/null || xv_fail "Xvfb did not start: $(cat "$TMP/xvfb.log")"
    [ $SECONDS -lt $XV_DEADLINE ] || xv_fail "Xvfb did not report its display"
    sleep 0.05
  done
  export DISPLAY=":$(head -n 1 "$TMP/display")"
  until xdotool getdisplaygeometry >/dev/null 2>&1; do
    [ $SECONDS -lt $XV_DEADLINE ] || xv_fail "Xvfb did not answer"
    sleep 0.1
  done
}

# corvane on a small tree of its own (C: is $TMP/tree), with the given arguments of env (-u NAME
# first, then NAME=value); XV_RUN may name a program to run it under (strace ...). Where the
# machine lets it, corvane runs in a network namespace of its own, so that another corvane of the
# same user elsewhere on the machine (its single-instance lock is an abstract socket) does not make
# this one a second copy; X is reached through its socket file all the same.
XV_NETNS=""
unshare -n true 2>/dev/null && XV_NETNS="unshare -n"
xv_start() {
  mkdir -p "$TMP/tree/SUB"
  [ -e "$TMP/tree/FILE.TXT" ] || { echo one >"$TMP/tree/FILE.TXT"; echo two >"$TMP/tree/SUB/FILE.TXT"; }
  # Under the sanitizers: the X, Wayland and D-Bus libraries (and the Wayland window decorations
  # and GL drivers) leave buffers behind at exit.
  printf 'leak:%s\n' libX11.so libxcb libfontconfig.so libdbus libSDL2 libwayland-client libdecor libEGL libGLESv2 \
    libgallium libglapi libcairo libpango libglib libgobject >"$TMP/lsan.supp"
  (cd "$TMP/tree" && exec $XV_NETNS env "$@" LSAN_OPTIONS="suppressions=$TMP/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
     CORVANE_DRIVES="C=$TMP/tree" SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-x11}" SDL_AUDIODRIVER="${XV_AUDIODRIVER:-dummy}" \
     ${XV_RUN:-} "$BUILD/corvane") >"$TMP/corvane.log" 2>&1 &
  XV_PID=$!
}

# xv_search ARGS...: the ids xdotool search prints (xdo_lib.sh: made again after xdotool's own
# X error).
source "$(dirname "${BASH_SOURCE[0]}")/xdo_lib.sh"
xv_search() { xdo_search "$@" || xv_fail "xdotool search $* met an X error 20 times"; }

# XV_WID: the id of a visible window whose name matches, waiting up to 30 seconds; fails when
# none comes.
xv_window() {
  local until=$((SECONDS + 30))
  while XV_WID=$(xv_search --onlyvisible --name "$1" | head -n 1); [ -z "$XV_WID" ]; do
    [ $SECONDS -lt $until ] || xv_fail "no window named $1 appeared (another corvane of this user holds the single-instance lock?)"
    sleep 0.1
  done
}

# Whether a visible window of that name exists now.
xv_visible() { [ -n "$(xv_search --onlyvisible --name "$1")" ]; }

xv_keys() { xdotool key --clearmodifiers --delay 60 "$@"; }

# Waits for corvane to end; its exit code in XV_CODE.
xv_wait_exit() {
  XV_CODE=""
  while [ $SECONDS -lt $XV_DEADLINE ]; do
    if ! kill -0 "$XV_PID" 2>/dev/null; then
      wait "$XV_PID"
      XV_CODE=$?
      XV_PID=""
      return 0
    fi
    sleep 0.1
  done
  xv_fail "corvane did not end"
}
