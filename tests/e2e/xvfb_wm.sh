#!/usr/bin/env bash
# The real window under a window manager (openbox): F10 and the Menu key reach the system menu
# (the manager keeps Alt+Space for itself); the About dialog and a message box are dialogs of the
# main window to the manager (transient for it, of the dialog type, no minimise or maximise asked
# for) and stand centred over it; a click on the main window raises the box and gives it the
# focus; minimising the main window while the box is open and bringing it back shows the box
# again, and the box still answers. The About dialog and the box are modal to the manager
# (_NET_WM_STATE_MODAL), and the box, whose caption is empty, is named "CorVane" for the task list; the manager leaves Ctrl+O, Alt+O and Shift+Tab to the program.
# The main window asks for its smallest size (WM_NORMAL_HINTS, the layout's 312 x 220), which the
# manager keeps; the system menu's Move, Size, Minimize, Maximize and Restore are the manager's
# own: Move and Size from the keyboard, Maximize and Restore, Minimize and back.
source "$(dirname "$0")/xvfb_lib.sh"
command -v openbox >/dev/null || xv_fail "openbox is not installed (tools/deps.sh test installs it)"
xv_display
openbox --sm-disable >"$TMP/openbox.log" 2>&1 &
XV_EXTRA_PIDS+=($!)
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  [ $SECONDS -lt $XV_DEADLINE ] || xv_fail "openbox did not start: $(cat "$TMP/openbox.log")"
  sleep 0.1
done
# A stub xdg-open first on the program's PATH records what it is given (NUL-separated).
mkdir -p "$TMP/bin"
printf '#!/bin/sh\nprintf "%%s\\0" "$@" >>"%s"\n' "$TMP/opened" >"$TMP/bin/xdg-open"
chmod +x "$TMP/bin/xdg-open"
xv_start PATH="$TMP/bin:$PATH"
xv_window '^CorVane$'
main=$XV_WID
main_hex=$(printf '0x%x' "$main")
sleep 0.5

active() { xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //'; }
prop() { xprop -id "$1" "$2" 2>/dev/null; }
map_state() { xwininfo -id "$1" 2>/dev/null | sed -n 's/.*Map State: //p'; }
# until_true 'CONDITION': evaluates the condition again at each try, for up to 30 seconds (a
# loaded machine under the sanitizers is slow). Quote a condition that reads the state with $(...),
# so that each try reads it afresh.
until_true() {
  for _ in $(seq 1 300); do eval "$*" && return 0; sleep 0.1; done
  return 1
}
not() { ! "$@"; }
geometry() { xdotool getwindowgeometry --shell "$1" | tr '\n' ' '; }

# Checks what the manager is told about a dialog window, and that it stands centred over main.
check_dialog() {
  local wid=$1 what=$2
  prop "$wid" WM_TRANSIENT_FOR | grep -qi "# $main_hex\$" || xv_fail "$what is not transient for the main window: $(prop "$wid" WM_TRANSIENT_FOR)"
  prop "$wid" _NET_WM_WINDOW_TYPE | grep -q '= _NET_WM_WINDOW_TYPE_DIALOG$' || xv_fail "$what is not of the dialog type: $(prop "$wid" _NET_WM_WINDOW_TYPE)"
  # _MOTIF_WM_HINTS: flags, functions, decorations; no minimise (8) or maximise (16) function,
  # no minimise (32) or maximise (64) button.
  local motif
  motif=$(prop "$wid" _MOTIF_WM_HINTS | sed 's/.*= //')
  IFS=', ' read -r flags functions decorations _ <<<"$motif"
  [ $((flags & 3)) = 3 ] && [ $((functions & 0x19)) = 0 ] && [ $((decorations & 0x61)) = 0 ] ||
    xv_fail "$what asks the manager for minimise or maximise: _MOTIF_WM_HINTS = $motif"
  prop "$wid" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE && xv_fail "$what can be maximised: $(prop "$wid" _NET_WM_ALLOWED_ACTIONS)"
  local X Y WIDTH HEIGHT mx my mw mh
  eval "$(xdotool getwindowgeometry --shell "$main")"
  mx=$X my=$Y mw=$WIDTH mh=$HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  local dx=$(( (2 * X + WIDTH) - (2 * mx + mw) )) dy=$(( (2 * Y + HEIGHT) - (2 * my + mh) ))
  [ ${dx#-} -le 4 ] && [ ${dy#-} -le 4 ] || xv_fail "$what is not centred over the main window: $(geometry "$wid") over $(geometry "$main")"
}

states() { prop "$1" _NET_WM_STATE; }
# modal WINDOW WHAT: the manager is told that the window is modal
check_modal() {
  states "$1" | grep -q '_NET_WM_STATE_MODAL' || xv_fail "$2 is not modal: $(states "$1")"
}

# 1. F10 and the Menu key open the system menu; A chooses About; Enter closes it.
for menu_key in F10 Menu; do
  xdotool windowactivate --sync "$main" 2>/dev/null
  sleep 0.3
  xv_keys "$menu_key"
  sleep 0.4
  xv_keys a
  xv_window '^About CorVane v1.1$'
  about=$XV_WID
  check_dialog "$about" "the About dialog (opened with $menu_key)"
  check_modal "$about" "the About dialog"
  about_hex=$(printf '0x%x' "$about")
  until_true '[ "$(active)" = "$about_hex" ]' || xv_fail "the About dialog does not have the focus"
  [ "$menu_key" = F10 ] && timeout 30 import -window root "$BUILD/screenshot-wm-about.png"
  xv_keys Return
  until_true "not xv_visible '^About CorVane v1.1\$'" || xv_fail "Enter did not close the About dialog"
done

# 2. Enter with an empty query: the "No Search String Entered!!!" box (it has no title).
until_true '[ "$(active)" = "$main_hex" ]' || xv_fail "the main window did not get the focus back"
xv_keys Return
box=""
find_box() {
  for w in $(xv_search --onlyvisible --class corvane); do
    [ "$w" != "$main" ] && prop "$w" _NET_WM_WINDOW_TYPE | grep -q DIALOG && box=$w && return 0
  done
  return 1
}
until_true find_box || xv_fail "the message box did not appear"
box_hex=$(printf '0x%x' "$box")
check_dialog "$box" "the message box"
check_modal "$box" "the message box"
for name in WM_NAME _NET_WM_NAME; do
  prop "$box" "$name" | grep -q '= "CorVane"$' || xv_fail "the box's $name is not CorVane: $(prop "$box" "$name")"
done
until_true '[ "$(active)" = "$box_hex" ]' || xv_fail "the message box does not have the focus"

# 3. A click on the main window raises the box and gives it the focus again.
xdotool mousemove --window "$main" 40 300 click 1
sleep 0.5
until_true '[ "$(active)" = "$box_hex" ]' || xv_fail "after a click on the main window the focus is at $(active), not at the box"
stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //' | tr -d ',')
top_of_ours=""
for w in $stacking; do case $w in "$main_hex"|"$box_hex") top_of_ours=$w ;; esac; done
[ "$top_of_ours" = "$box_hex" ] || xv_fail "after a click on the main window the box is not above it: $stacking"

# 4. Minimising the main window takes the box with it; bringing the main window back brings the
#    box back too, with the focus, and the box still answers. The minimise waits until the focus
#    has stayed at the box for a second: a program still behind with its answer to the click
#    (the box raised and activated) would bring the windows straight back.
settled=0
for _ in $(seq 1 300); do
  if [ "$(active)" = "$box_hex" ]; then settled=$((settled + 1)); else settled=0; fi
  [ $settled -ge 10 ] && break
  sleep 0.1
done
[ $settled -ge 10 ] || xv_fail "the focus did not stay at the box (at $(active))"
xdotool windowminimize "$main"
until_true '[ "$(map_state "$main")" = IsUnMapped ]' || xv_fail "the main window was not minimised"
xdotool windowactivate "$main" 2>/dev/null
until_true '[ "$(map_state "$main")" = IsViewable ]' || xv_fail "the main window did not come back"
until_true '[ "$(map_state "$box")" = IsViewable ]' || xv_fail "the box did not come back with the main window"
until_true '[ "$(active)" = "$box_hex" ]' || xv_fail "the box came back without the focus (at $(active))"
timeout 30 import -window root "$BUILD/screenshot-wm-box.png"
xv_keys Return
until_true 'not [ "$(map_state "$box")" = IsViewable ]' || xv_fail "Enter did not answer the box"
until_true '[ "$(active)" = "$main_hex" ]' || xv_fail "the main window did not get the focus back after the box"

# 5. The manager leaves Ctrl+O, Alt+O and Shift+Tab to the program: an exact search, the first
#    result opened and its folder (from the query box, which Shift+Tab twice reaches from the
#    results list), through the stub.
xv_keys alt+f
xdotool type --delay 40 "file.txt"
xv_keys alt+l Down Return
want=$(printf '%s\0' "$TMP/tree/FILE.TXT" "$TMP/tree" | od -An -c | tr -s ' \n' ' ')
opened() { [ "$(od -An -c "$TMP/opened" 2>/dev/null | tr -s ' \n' ' ')" = "$want" ]; }
for _ in $(seq 1 10); do
  rm -f "$TMP/opened"
  sleep 0.3
  xv_keys alt+i Home ctrl+o shift+Tab shift+Tab alt+o
  for _ in $(seq 1 30); do [ -s "$TMP/opened" ] && break; sleep 0.1; done
  sleep 0.3
  opened && break
done
opened || xv_fail "the opener got [$(od -c "$TMP/opened" 2>&1 | head -3)], expected [$want]"
# 6. The system menu's moves are the manager's. F10 opens the menu, a letter chooses.
menu_open() {
  for w in $(xv_search --onlyvisible --class corvane); do
    [ "$w" != "$main" ] && prop "$w" _NET_WM_WINDOW_TYPE | grep -q POPUP_MENU && return 0
  done
  return 1
}
menu() {
  until_true '[ "$(active)" = "$main_hex" ]' || xv_fail "the main window does not have the focus for the menu"
  xv_keys F10
  until_true menu_open || xv_fail "F10 did not open the system menu"
  xv_keys "$1"
  until_true not menu_open || xv_fail "$1 did not close the system menu"
}
# settled COMMAND: waits until COMMAND has printed the same for half a second
settled() {
  local last="" now same=0
  for _ in $(seq 1 300); do
    now=$("$@")
    if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; last=$now; fi
    [ $same -ge 5 ] && return 0
    sleep 0.1
  done
  return 1
}
position() { xdotool getwindowgeometry --shell "$main" | grep -E '^(X|Y)=' | tr '\n' ' '; }
size() { xdotool getwindowgeometry --shell "$main" | grep -E '^(WIDTH|HEIGHT)=' | tr '\n' ' '; }
maximized() { states "$main" | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }
# Move: the manager moves the window with the arrow keys until Enter.
before=$(position)
menu m
sleep 0.5
xv_keys Right Right Right Down Down Return
until_true 'not [ "$(position)" = "$before" ]' || xv_fail "Move did not move the window (at $before)"
settled position
eval "$(xdotool getwindowgeometry --shell "$main")"
eval "$(sed 's/\([A-Z]*\)=/was_\1=/g' <<<"$before" | tr ' ' '\n')"
[ "$X" -gt "$was_X" ] && [ "$Y" -gt "$was_Y" ] || xv_fail "Move took the window from $before to $(position)"
# Size: the arrow keys make it wider and higher, Enter ends.
before=$(size)
menu s
sleep 0.5
xv_keys Right Right Right Down Down Return
until_true 'not [ "$(size)" = "$before" ]' || xv_fail "Size did not size the window ($before)"
settled size
eval "$(xdotool getwindowgeometry --shell "$main")"
eval "$(sed 's/\([A-Z]*\)=/was_\1=/g' <<<"$before" | tr ' ' '\n')"
[ "$WIDTH" -gt "$was_WIDTH" ] && [ "$HEIGHT" -gt "$was_HEIGHT" ] || xv_fail "Size took the window from $before to $(size)"
timeout 30 import -window root "$BUILD/screenshot-wm-moved.png"
# Maximize, then Restore gives the size back.
before=$(size)
menu x
until_true maximized || xv_fail "Maximize did not maximise the window: $(states "$main")"
until_true 'not [ "$(size)" = "$before" ]' || xv_fail "the maximised window kept its size"
menu r
until_true not maximized || xv_fail "Restore did not restore the window: $(states "$main")"
until_true '[ "$(size)" = "$before" ]' || xv_fail "Restore gave $(size), not $before"
# Minimize; the manager brings it back.
menu n
until_true '[ "$(map_state "$main")" = IsUnMapped ]' || xv_fail "Minimize did not minimise the window"
xdotool windowactivate "$main" 2>/dev/null
until_true '[ "$(map_state "$main")" = IsViewable ]' || xv_fail "the minimised window did not come back"

# 7. The smallest size: asked for in WM_NORMAL_HINTS, kept by the manager when a smaller one is
#    asked of it.
hints=$(prop "$main" WM_NORMAL_HINTS)
grep -q 'program specified minimum size: 312 by 220$' <<<"$hints" || xv_fail "no minimum size of 312 x 220: $hints"
xdotool windowsize "$main" 200 150
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$main")"
[ "$WIDTH" -ge 312 ] && [ "$HEIGHT" -ge 220 ] || xv_fail "the manager made the window $WIDTH x $HEIGHT"
xdotool windowsize "$main" 640 480
until_true '[ "$(size)" = "WIDTH=640 HEIGHT=480 " ]' ||
  xv_fail "the window did not go back to 640 x 480: $(geometry "$main")"

# 8. The program goes on: Alt+F4 ends it with 0.
xv_keys alt+F4
xv_wait_exit
[ "$XV_CODE" = 0 ] || xv_fail "corvane ended with $XV_CODE"
echo "ok $XV_NAME"
