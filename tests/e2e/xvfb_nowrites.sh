#!/usr/bin/env bash
# The real window starts no other program and writes nothing through its libraries: with no
# session bus address and dbus-launch installed, no bus is launched (no dbus-launch, no
# ~/.dbus), and the program still opens, works and closes.
source "$(dirname "$0")/xvfb_lib.sh"
command -v dbus-launch >/dev/null || xv_fail "dbus-launch is not installed (tools/deps.sh test installs dbus-x11)"
command -v strace >/dev/null || xv_fail "strace is not installed"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"  # no leak checker under ptrace
xv_display
mkdir -p "$TMP/home" "$TMP/run"
chmod 700 "$TMP/run"
XV_RUN="strace -f -qq -o $TMP/trace -e trace=execve,execveat" \
  xv_start -u DBUS_SESSION_BUS_ADDRESS HOME="$TMP/home" XDG_RUNTIME_DIR="$TMP/run"
xv_window '^CorVane$'
xdotool windowfocus --sync "$XV_WID" 2>/dev/null || true
sleep 0.5
xdotool type --delay 40 "file.txt"
sleep 0.3
started=$(grep -E 'execve(at)?\(' "$TMP/trace" | grep -v "\"$BUILD/corvane\"")
[ -z "$started" ] || xv_fail "corvane started other programs:
$started"
xv_keys alt+F4
xv_wait_exit
[ "$XV_CODE" = 0 ] || xv_fail "corvane ended with $XV_CODE"
[ ! -e "$TMP/home/.dbus" ] || xv_fail "a session bus was launched: $TMP/home/.dbus exists"
echo "ok $XV_NAME"
