#!/usr/bin/env bash
# The real window on Wayland: corvane runs under weston with SDL's Wayland driver, shows its
# window, takes keys and closes with Alt+F4. Weston's headless backend offers no seat, and SDL's
# Wayland driver cannot start without one, so weston runs with its X11 backend, as one window
# inside an Xvfb of the test's own; corvane gets no DISPLAY at all.
# How the test knows corvane runs on Wayland: corvane has no DISPLAY (an X11 window could not be
# made), SDL_VIDEODRIVER=wayland (SDL refuses to start otherwise, and corvane then says "no
# display" and exits with 1), no X window of corvane's exists on the X server, and weston's own
# screenshot (weston-screenshooter, allowed by --debug) shows corvane's window.
# On Wayland the system menu, the About dialog and the message boxes are drawn inside the main
# window (a client can neither place its windows nor open a menu without the compositor's
# serial): the test opens each, answers it, and types on into the main window.
source "$(dirname "$0")/xvfb_lib.sh"
for tool in weston weston-screenshooter; do
  command -v "$tool" >/dev/null || xv_fail "$tool is not installed (tools/deps.sh test installs weston)"
done
xv_display
run=$TMP/run
mkdir -p "$run"
chmod 700 "$run"
socket=wayland-cv
XDG_RUNTIME_DIR=$run weston --backend=x11-backend.so --socket=$socket --width=1000 --height=700 --idle-time=0 \
  --debug --no-config >"$TMP/weston.log" 2>&1 &
XV_EXTRA_PIDS+=($!)
weston_window() { xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "Weston Compositor.*/\1/p' | head -n 1; }
until [ -S "$run/$socket" ] && [ -n "$(weston_window)" ]; do
  [ $SECONDS -lt $XV_DEADLINE ] || xv_fail "weston did not start: $(cat "$TMP/weston.log")"
  sleep 0.1
done
weston_window=$(weston_window)
sleep 1  # the desktop shell draws its background and panel

# Pixels of exactly one colour in weston's own picture of its screen.
shot=0
screen() {
  shot=$((shot + 1))
  rm -f "$TMP"/shots/*.png
  mkdir -p "$TMP/shots"
  (cd "$TMP/shots" && XDG_RUNTIME_DIR=$run WAYLAND_DISPLAY=$socket timeout 10 weston-screenshooter) >/dev/null 2>&1
  local file
  file=$(ls "$TMP"/shots/*.png 2>/dev/null | head -n 1)
  [ -n "$file" ] || xv_fail "weston-screenshooter took no picture"
  cp "$file" "$TMP/screen$shot.png"
}
count() { convert "$2" -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:int(w*h*mean.r+0.5)]' info:; }

screen
before_white=$(count white "$TMP/screen$shot.png")
[ "$before_white" -lt 2000 ] || xv_fail "weston's empty screen already shows $before_white white pixels"

# Under the sanitizers: SDL unloads the GL driver and the window-decoration plugin it loads on
# Wayland before the leak check runs, so what they leave behind cannot be told apart from ours by
# a suppression; the program's own leaks are checked by every other test.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
SDL_VIDEODRIVER=wayland xv_start -u DISPLAY XDG_RUNTIME_DIR="$run" WAYLAND_DISPLAY=$socket
# The window, once drawn: the results list alone is about 630 x 330 white pixels.
drawn=""
for _ in $(seq 1 100); do
  kill -0 "$XV_PID" 2>/dev/null || xv_fail "corvane ended at start (exit code $(wait "$XV_PID"; echo $?))"
  screen
  white=$(count white "$TMP/screen$shot.png")
  if [ "$white" -gt 150000 ]; then drawn=yes; break; fi
  sleep 0.2
done
[ -n "$drawn" ] || xv_fail "weston's screen does not show corvane's window ($white white pixels)"
[ "$(count 'rgb(192,192,192)' "$TMP/screen$shot.png")" -gt 2000 ] || xv_fail "the window shows no buttons or scroll bar"
cp "$TMP/screen$shot.png" "$BUILD/screenshot-wayland.png"
[ -z "$(xdotool search --name '^CorVane$' 2>/dev/null)" ] || xv_fail "corvane made an X window: it does not run on Wayland"
tr '\0' '\n' <"/proc/$(pgrep -P "$XV_PID" -x corvane 2>/dev/null || echo "$XV_PID")/environ" 2>/dev/null | grep -q '^DISPLAY=' &&
  xv_fail "corvane has a DISPLAY"

# Keys reach it through weston: Alt+F4 closes the window and corvane ends with 0.
# The typed text shows in the query box (weston's picture changes by far more than a caret).
# Weston passes keys on to the window only once it has given it the keyboard; keys typed before
# that, on a loaded machine, go nowhere: then the focus is given again and the keys typed again.
typed=""
for round in 1 2 3 4; do
  xdotool windowfocus --sync "$weston_window" 2>/dev/null || true
  xdotool mousemove --window "$weston_window" 500 300 2>/dev/null || true
  sleep 0.3
  xdotool type --delay 40 "WWWWWWWWWWWW"
  for _ in $(seq 1 50); do
    screen
    d=$(compare -metric AE "$BUILD/screenshot-wayland.png" "$TMP/screen$shot.png" null: 2>&1 | cut -d' ' -f1)
    if [ "${d%.*}" -gt 200 ]; then typed=yes; break 2; fi
    sleep 0.1
  done
  echo "round $round: the typed text did not show ($d pixels changed); typing again" >&2
done
[ -n "$typed" ] || xv_fail "the typed text does not show ($d pixels changed)"
cp "$TMP/screen$shot.png" "$TMP/typed.png"

# Navy (the menu's selected item, a dialog's caption bar) on weston's screen, once it settles.
navy() { count 'rgb(0,0,128)' "$TMP/screen$shot.png"; }
# until_navy CMP N WHAT: until the navy pixels compare (-gt or -lt) with N, 10 s at most.
until_navy() {
  local n
  for _ in $(seq 1 50); do
    kill -0 "$XV_PID" 2>/dev/null || xv_fail "corvane ended after $3 (exit code $(wait "$XV_PID"; echo $?))"
    screen
    n=$(navy)
    [ "$n" "$1" "$2" ] && return 0
    sleep 0.2
  done
  xv_fail "$3: $n navy pixels on the screen"
}
screen
base_navy=$(navy)
[ "$base_navy" -lt 300 ] || xv_fail "the main window alone already shows $base_navy navy pixels"
# The system menu, by each of its keys, closed with Esc.
for opener in F10 alt+space Menu; do
  xdotool windowfocus --sync "$weston_window" 2>/dev/null || true
  xv_keys "$opener"
  until_navy -gt $((base_navy + 300)) "the system menu did not open with $opener"
  xv_keys Escape
  until_navy -lt $((base_navy + 100)) "the system menu did not close after $opener"
done
# About, chosen in the menu, answered with Enter.
xv_keys F10
until_navy -gt $((base_navy + 300)) "the system menu did not open for About"
xv_keys a
until_navy -gt $((base_navy + 3000)) "About did not open"
cp "$TMP/screen$shot.png" "$BUILD/screenshot-wayland-about.png"
xv_keys Return
until_navy -lt $((base_navy + 100)) "About did not close"
# A message box: the query emptied, Enter; answered with Esc.
xdotool key --delay 30 $(printf 'BackSpace %.0s' $(seq 1 12))
xv_keys Return
until_navy -gt $((base_navy + 3000)) "the message box did not open"
cp "$TMP/screen$shot.png" "$BUILD/screenshot-wayland-box.png"
xv_keys Escape
until_navy -lt $((base_navy + 100)) "the message box did not close"
# Keys and clicks reach the main window again: the typed text shows.
cp "$TMP/screen$shot.png" "$TMP/answered.png"
xdotool mousemove --window "$weston_window" 500 400 click 1 2>/dev/null || true
sleep 0.3
xdotool mousemove --window "$weston_window" 300 100 click 1 2>/dev/null || true
sleep 0.3
xv_keys alt+f  # to the query box, wherever the clicks left the focus
xdotool type --delay 40 "WWWWWWWWWWWW"
typed=""
for _ in $(seq 1 50); do
  kill -0 "$XV_PID" 2>/dev/null || xv_fail "corvane ended after the message box (exit code $(wait "$XV_PID"; echo $?))"
  screen
  d=$(compare -metric AE "$TMP/answered.png" "$TMP/screen$shot.png" null: 2>&1 | cut -d' ' -f1)
  if [ "${d%.*}" -gt 200 ]; then typed=yes; break; fi
  sleep 0.1
done
[ -n "$typed" ] || xv_fail "after the message box the typed text does not show ($d pixels changed)"

# Alt+F4 the same way: pressed again when, after ten seconds, corvane still runs (a key that went
# nowhere); a second press once the window is gone reaches nothing of ours.
for round in 1 2 3 4; do
  xdotool windowfocus --sync "$weston_window" 2>/dev/null || true
  xv_keys alt+F4
  for _ in $(seq 1 100); do kill -0 "$XV_PID" 2>/dev/null || break 2; sleep 0.1; done
  echo "round $round: corvane still runs after Alt+F4; pressing it again" >&2
done
xv_wait_exit
[ "$XV_CODE" = 0 ] || xv_fail "corvane ended with $XV_CODE"
echo "ok $XV_NAME: screenshot $BUILD/screenshot-wayland.png"
