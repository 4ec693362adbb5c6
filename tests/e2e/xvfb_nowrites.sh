#!/usr/bin/env bash
# The real window starts no other program and writes nothing through its libraries: with no
# session bus address and dbus-launch installed, no bus is launched (no dbus-launch, no
# ~/.dbus), and the program still opens, works and closes. A session bus that already runs, its
# socket in XDG_RUNTIME_DIR, is the one used. A search that ends beeps: the beep is the X
# server's bell, and no sound library is loaded for it (PulseAudio's client would make
# ~/.config/pulse, /tmp/pulse-* and $XDG_RUNTIME_DIR/pulse), whatever audio driver is named.
source "$(dirname "$0")/xvfb_lib.sh"
command -v dbus-launch >/dev/null || xv_fail "dbus-launch is not installed (tools/deps.sh test installs dbus-x11)"
command -v strace >/dev/null || xv_fail "strace is not installed"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"  # no leak checker under ptrace
xv_display
mkdir -p "$TMP/home" "$TMP/run"
chmod 700 "$TMP/run"
XV_AUDIODRIVER=pulseaudio XV_RUN="strace -f -qq -o $TMP/trace -e trace=execve,execveat,openat,mkdir,mkdirat,symlink,symlinkat" \
  xv_start -u DBUS_SESSION_BUS_ADDRESS HOME="$TMP/home" XDG_RUNTIME_DIR="$TMP/run"
xv_window '^CorVane$'
xdotool windowfocus --sync "$XV_WID" 2>/dev/null || true
sleep 0.5
xdotool type --delay 40 "file.txt"
sleep 0.3
# the search ends at once in the small tree, and beeps; twice, for a second beep too
for _ in 1 2; do
  xv_keys Return
  sleep 1
done
# (SDL links the sound libraries, so they are loaded; their clients never start: no
# configuration of theirs is read)
sound=$(grep -E 'openat\(.*(pulse|alsa|asound)' "$TMP/trace" | grep -vE '\.so[."]')
[ -z "$sound" ] || xv_fail "the beep started a sound client:
$sound"
made=$(grep -E '(mkdirat?|symlinkat?)\(' "$TMP/trace"; grep -E 'openat\(.*O_CREAT' "$TMP/trace" | grep -v '"/dev/')
[ -z "$made" ] || xv_fail "corvane made files or folders:
$made"
for made in "$TMP/home/.config" "$TMP/run/pulse"; do
  [ ! -e "$made" ] || xv_fail "corvane made $made"
done
started=$(grep -E 'execve(at)?\(' "$TMP/trace" | grep -v "\"$BUILD/corvane\"")
[ -z "$started" ] || xv_fail "corvane started other programs:
$started"
xv_keys alt+F4
xv_wait_exit
[ "$XV_CODE" = 0 ] || xv_fail "corvane ended with $XV_CODE"
[ ! -e "$TMP/home/.dbus" ] || xv_fail "a session bus was launched: $TMP/home/.dbus exists"

# The session's own bus: its socket in XDG_RUNTIME_DIR, no address in the environment.
command -v dbus-daemon >/dev/null || xv_fail "dbus-daemon is not installed"
mkdir -p "$TMP/run2"
chmod 700 "$TMP/run2"
dbus-daemon --session --nofork --nopidfile --address="unix:path=$TMP/run2/bus" >"$TMP/dbus.log" 2>&1 &
XV_EXTRA_PIDS+=($!)
until [ -S "$TMP/run2/bus" ]; do
  [ $SECONDS -lt $XV_DEADLINE ] || xv_fail "dbus-daemon did not start: $(cat "$TMP/dbus.log")"
  sleep 0.1
done
XV_RUN="strace -f -qq -o $TMP/trace2 -e trace=execve,execveat,connect" \
  xv_start -u DBUS_SESSION_BUS_ADDRESS HOME="$TMP/home" XDG_RUNTIME_DIR="$TMP/run2"
xv_window '^CorVane$'
sleep 0.5
xv_keys alt+F4
xv_wait_exit
[ "$XV_CODE" = 0 ] || xv_fail "with the session's bus corvane ended with $XV_CODE"
grep -q "connect(.*\"$TMP/run2/bus\"" "$TMP/trace2" || xv_fail "corvane did not use the session's bus at $TMP/run2/bus"
started=$(grep -E 'execve(at)?\(' "$TMP/trace2" | grep -v "\"$BUILD/corvane\"")
[ -z "$started" ] || xv_fail "with the session's bus corvane started other programs:
$started"
echo "ok $XV_NAME"
