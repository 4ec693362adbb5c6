#!/usr/bin/env bash
# The real window: runs build/corvane under Xvfb, types into it with xdotool, searches a small
# tree, copies the results through the program's clipboard path and reads them back with xclip,
# turns them into host paths with corvane-path, pastes text from xclip into the edit box, saves a
# screenshot, and closes the window with Alt+F4; then starts it twice more and ends it with Cancel
# and with the system menu's Close. On the way: Ctrl+C in the results list, Shift+Tab, Ctrl+O and
# Alt+O (a stub xdg-open records what it gets) and Esc closing a file shown.
# Usage: bash xvfb_window.sh BUILD_DIR       (fails on any mismatch; a hang is a failure)
set -uo pipefail

build=${1:?usage: xvfb_window.sh BUILD_DIR}
build=$(cd "$build" && pwd)
corvane=$build/corvane
deadline=$((SECONDS + 180))

fail() {
  echo "FAIL: $*" >&2
  if [ -s "${log:-/dev/null}" ]; then
    echo "--- corvane's output:" >&2
    cat "$log" >&2
  fi
  exit 1
}

for tool in Xvfb xdotool xclip import; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (tools/deps.sh test installs it)"
done
[ -x "$corvane" ] || fail "$corvane was not built"

tmp=$(mktemp -d)
log=$tmp/corvane.log
xvfb_pid=""
corvane_pid=""
cleanup() {
  [ -n "$corvane_pid" ] && kill "$corvane_pid" 2>/dev/null && wait "$corvane_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# ---- the tree the program searches: its only drive, C:
mkdir -p "$tmp/tree/SUB"
echo one >"$tmp/tree/FILE.TXT"
echo two >"$tmp/tree/SUB/FILE.TXT"
echo three >"$tmp/tree/OTHER.DAT"

# ---- a stub xdg-open, first on the program's PATH, that records its arguments (NUL-separated)
mkdir -p "$tmp/bin"
printf '#!/bin/sh\nprintf "%%s\\0" "$@" >>"$OPENER_LOG"\n' >"$tmp/bin/xdg-open"
chmod +x "$tmp/bin/xdg-open"

# ---- a display of our own: Xvfb picks a free number itself and tells it through a descriptor;
# it never resets (a client connecting while the server resets after its last client left is refused)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
until [ -s "$tmp/display" ]; do
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
  [ $SECONDS -lt $deadline ] || fail "Xvfb did not report its display"
  sleep 0.05
done
display=":$(head -n 1 "$tmp/display")"
export DISPLAY=$display
until xdotool getdisplaygeometry >/dev/null 2>&1; do
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
  [ $SECONDS -lt $deadline ] || fail "Xvfb did not answer"
  sleep 0.1
done

# ---- the program
# Under the sanitizers: SDL's D-Bus connection (and the X libraries) leave buffers behind at exit.
printf 'leak:libX11.so\nleak:libxcb\nleak:libfontconfig.so\nleak:libdbus\nleak:libSDL2\n' >"$tmp/lsan.supp"
export LSAN_OPTIONS="suppressions=$tmp/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# In a network namespace of its own where the machine allows it: the single-instance lock is an
# abstract socket, so another corvane of this user elsewhere on the machine cannot make this one a
# second copy (X is reached through its socket file all the same).
netns=""
unshare -n true 2>/dev/null && netns="unshare -n"
# search ARGS...: the ids xdotool search prints (xdo_lib.sh: made again after xdotool's own X
# error).
source "$(dirname "$0")/xdo_lib.sh"
search() { xdo_search "$@"; }
# The id of the first visible window whose name matches, waiting up to SECONDS for it; empty
# when none came.
wait_window() {
  local name=$1 until=$((SECONDS + $2)) w
  while w=$(search --onlyvisible --name "$name" | head -n 1); [ -z "$w" ] && [ $SECONDS -lt $until ]; do
    sleep 0.1
  done
  printf '%s' "$w"
}
# Starts the program on the tree and waits for its main window (wid).
start_corvane() {
  (cd "$tmp/tree" && PATH="$tmp/bin:$PATH" OPENER_LOG="$tmp/opened" CORVANE_DRIVES="C=$tmp/tree" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy exec $netns "$corvane") >"$log" 2>&1 &
  corvane_pid=$!
  wid=$(wait_window '^CorVane$' 30)
  [ -n "$wid" ] || fail "the main window did not appear (a corvane already running for this user holds the single-instance lock and makes this one a second copy)"
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  sleep 0.3
}
# Waits for the program to end after WHAT; it must end with exit code 0 (under the sanitizers a
# leak or any other report makes the code 1).
expect_exit_0() {
  local code=""
  while [ $SECONDS -lt $deadline ]; do
    if ! kill -0 "$corvane_pid" 2>/dev/null; then
      wait "$corvane_pid"
      code=$?
      corvane_pid=""
      break
    fi
    sleep 0.1
  done
  [ -n "$code" ] || fail "corvane did not end after $1"
  [ "$code" = 0 ] || fail "corvane ended with exit code $code after $1"
}
start_corvane

keys() { xdotool key --clearmodifiers --delay 60 "$@"; }

# Reads the clipboard until it holds exactly the expected bytes (the program answers at its pace).
expect_clipboard() {
  local want=$1 what=$2 tries=${3:-50} got=""
  for _ in $(seq 1 "$tries"); do
    got=$(timeout 2 xclip -o -selection clipboard 2>/dev/null | od -An -c | tr -s ' \n' ' ')
    [ "$got" = "$(printf '%s' "$want" | od -An -c | tr -s ' \n' ' ')" ] && return 0
    kill -0 "$corvane_pid" 2>/dev/null || fail "corvane ended while waiting for $what"
    sleep 0.1
  done
  [ "$tries" -lt 50 ] && return 1
  fail "$what: the clipboard holds [$got], expected [$(printf '%s' "$want" | od -An -c | tr -s ' \n' ' ')]"
}

# 0. The system menu (Alt+Space, Up to its last item) opens the About dialog in a host window
#    of its own; Enter closes it and the keyboard is back in the main window.
keys alt+space
sleep 0.3
keys Up Return
about=$(wait_window '^About CorVane v1.1$' 30)
[ -n "$about" ] || fail "the About dialog did not appear"
timeout 30 import -window root "$build/screenshot-about.png" || fail "no screenshot of the About dialog"
keys Return
for _ in $(seq 1 50); do
  [ -z "$(search --onlyvisible --name '^About CorVane v1.1$')" ] && break
  sleep 0.1
done
[ -z "$(search --onlyvisible --name '^About CorVane v1.1$')" ] || fail "Enter did not close the About dialog"

# 1. Typing reaches the edit box exactly; Alt+A toggles the check box and types nothing.
xdotool type --delay 40 "file.txt"
keys alt+a
keys ctrl+a ctrl+c
expect_clipboard "file.txt" "the typed query"

# 2. An exact name search: " All Exact Matches" is one below "100 Best Matches" in the combo box.
keys alt+l Down Return
# 3. Select both lines in the results list and copy them with Alt+P. Keys that arrive while the
#    search still runs are thrown away when it ends, so a slow machine gets further tries.
results=$'C:\\FILE.TXT\r\nC:\\SUB\\FILE.TXT\r\n'
copied=""
for _ in $(seq 1 10); do
  sleep 0.3
  keys alt+i Home shift+End alt+p
  if expect_clipboard "$results" "the copied results" 10; then copied=yes; break; fi
done
[ -n "$copied" ] || expect_clipboard "$results" "the copied results"
sleep 0.2
# The copied lines through corvane-path give the host paths of the files, in order.
paths=$(timeout 10 xclip -o -selection clipboard | CORVANE_DRIVES="C=$tmp/tree" timeout 10 "$build/corvane-path")
[ "$paths" = "$tmp/tree/FILE.TXT
$tmp/tree/SUB/FILE.TXT" ] || fail "xclip -o | corvane-path gave [$paths]"
timeout 30 import -window "$wid" "$build/screenshot-main.png" || fail "no screenshot"

# 3b. The keys beside the described ones. Ctrl+C in the results list copies as Alt+P does.
printf 'other' | xclip -selection clipboard -i
sleep 0.2
keys ctrl+c
expect_clipboard "$results" "the results copied with Ctrl+C"
# Shift+Tab runs Tab's order backwards: results list, match count, query box, where Ctrl+C is the
# edit's own copy of its text.
keys shift+Tab shift+Tab ctrl+a ctrl+c
expect_clipboard "file.txt" "the query copied after Shift+Tab twice from the results list"
# Ctrl+O opens the one selected result's file, Alt+O its folder (with the focus anywhere).
keys alt+i Home ctrl+o alt+f alt+o
want_opened=$(printf '%s\0' "$tmp/tree/FILE.TXT" "$tmp/tree" | od -An -c | tr -s ' \n' ' ')
for _ in $(seq 1 50); do
  [ "$(od -An -c "$tmp/opened" 2>/dev/null | tr -s ' \n' ' ')" = "$want_opened" ] && break
  sleep 0.1
done
[ "$(od -An -c "$tmp/opened" 2>/dev/null | tr -s ' \n' ' ')" = "$want_opened" ] ||
  fail "the opener got [$(od -An -c "$tmp/opened" 2>/dev/null)], expected [$want_opened]"
# The opener was never waited for and left no zombie behind.
ps -o stat= --ppid "$corvane_pid" | grep -q Z && fail "a child of corvane is a zombie"
# Esc closes a file shown: its line copied while reading, the result's line after Esc.
keys alt+i Home alt+r
sleep 0.5
keys Home ctrl+c
expect_clipboard $'one\n\r\n' "the file's line copied while reading (its LF kept: only CR LF ends a line)"
keys Escape
sleep 0.3
keys alt+i Home ctrl+c
expect_clipboard $'C:\\FILE.TXT\r\n' "the result's line after Esc closed the file"

# 4. Text put on the clipboard by another program pastes into the edit box (UTF-8 intact).
printf 'h\xc3\xa9llo w\xc3\xb6rld' | xclip -selection clipboard -i
sleep 0.2
keys alt+f ctrl+a ctrl+v
sleep 0.3
timeout 30 import -window "$wid" "$build/screenshot-paste.png" || fail "no screenshot"
keys ctrl+a ctrl+c
expect_clipboard $'h\xc3\xa9llo w\xc3\xb6rld' "the pasted text, copied back"

# 5. The host resizes the window: the client area follows and is drawn whole at its new size.
xdotool windowsize --sync "$wid" 800 560 2>/dev/null || xdotool windowsize "$wid" 800 560
sleep 0.5
timeout 30 import -window "$wid" "$tmp/resized.png" || fail "no screenshot after the resize"
size=$(identify -format '%wx%h' "$tmp/resized.png")
[ "$size" = 800x560 ] || fail "after the resize the window is $size, expected 800x560"
# The results list follows the width: its right border (black) lies 5 pixels inside the new edge.
edge=$(convert "$tmp/resized.png" -format '%[pixel:p{794,300}]' info:)
case "$edge" in
  "srgb(0,0,0)"|"black"|"gray(0)") ;;
  *) fail "the results list did not follow the new width (pixel at x=794 is $edge)" ;;
esac

# 6. Alt+F4 closes the main window and the program ends with exit code 0.
keys alt+F4
expect_exit_0 Alt+F4

# 7. The other ways out end the same way, windows and all: Cancel (Alt+C) when idle, and Close in
#    the system menu (Alt+Space, then its mnemonic).
deadline=$((SECONDS + 180))
start_corvane
keys alt+c
expect_exit_0 "Cancel (Alt+C)"
start_corvane
keys alt+space
sleep 0.3
keys c
expect_exit_0 "Close in the system menu"
for shot in main paste about; do
  [ -s "$build/screenshot-$shot.png" ] || fail "the screenshot $shot is empty"
done
echo "ok: typed, searched, copied, pasted, closed three ways; screenshots $build/screenshot-{main,paste,about}.png"
