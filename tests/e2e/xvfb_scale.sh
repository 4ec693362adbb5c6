#!/usr/bin/env bash
# The scale factor of the real window. Where it comes from: CORVANE_SCALE, else the X resource
# Xft.dpi / 96 to the nearest of 1, 1.25, 1.5, 2, 3, else GDK_SCALE. What it does: at scale 2 the
# window is twice the size; its frames and lines are the scale-1 picture's pixel-doubled exactly,
# while its text is rasterised at the scaled size, so the text areas differ from the scale-1
# picture pixel-doubled. Screenshots at scale 1 and 2 are kept in the build folder.
source "$(dirname "$0")/xvfb_lib.sh"
XV_SCREEN=2000x1500x24
# (xv_display's Xvfb never resets, so the resources set with xrdb outlive the clients between
# the runs)
xv_display

command -v xrdb >/dev/null || xv_fail "xrdb is not installed (tools/deps.sh test installs x11-xserver-utils)"
set_dpi() {
  if [ -n "$1" ]; then
    printf 'Xft.dpi: %s\n' "$1" | xrdb -nocpp -load -
  else
    xrdb -remove 2>/dev/null || true
  fi
}
close_corvane() {
  xv_keys alt+F4
  xv_wait_exit
  [ "$XV_CODE" = 0 ] || xv_fail "corvane ended with $XV_CODE ($1)"
}

# 1. Where the scale comes from: variables | Xft.dpi | the window's width (640 at scale 1) | a
#    complaint on standard error
while IFS='|' read -r vars dpi width complaint; do
  [ -z "$width" ] && continue
  set_dpi "$dpi"
  # shellcheck disable=SC2086
  xv_start -u CORVANE_SCALE -u GDK_SCALE $vars
  xv_window '^CorVane$'
  sleep 0.3
  got=$(xdotool getwindowgeometry --shell "$XV_WID" | sed -n 's/^WIDTH=//p')
  [ "$got" = "$width" ] || xv_fail "with [$vars] and Xft.dpi [$dpi] the window is $got wide, expected $width"
  close_corvane "$vars"
  if [ -n "$complaint" ]; then
    grep -qF "$complaint" "$TMP/corvane.log" || xv_fail "with [$vars] corvane did not say: $complaint"
  elif [ -s "$TMP/corvane.log" ]; then
    xv_fail "with [$vars] corvane wrote: $(cat "$TMP/corvane.log")"
  fi
done <<'CASES'
||640|
CORVANE_SCALE=1||640|
CORVANE_SCALE=1.25||800|
CORVANE_SCALE=1.5||960|
CORVANE_SCALE=2||1280|
CORVANE_SCALE=3|96|1920|
CORVANE_SCALE=1|192|640|
|192|1280|
|144|960|
|120|800|
|110|800|
|100|640|
|400|1920|
GDK_SCALE=2||1280|
GDK_SCALE=2|96|640|
GDK_SCALE=5||1920|
CORVANE_SCALE=2.5||640|corvane: CORVANE_SCALE must be 1, 1.25, 1.5, 2 or 3
CORVANE_SCALE=big|144|960|corvane: CORVANE_SCALE must be 1, 1.25, 1.5, 2 or 3
CASES
set_dpi ""

# 2. The same search at scale 1 and at scale 2.
for scale in 1 2; do
  xv_start CORVANE_SCALE=$scale
  xv_window '^CorVane$'
  xdotool windowfocus --sync "$XV_WID" 2>/dev/null || true
  sleep 0.3
  xdotool type --delay 40 "file.txt"
  xv_keys alt+l Down Return
  # The search ends with two lines; the clipboard copy (Alt+I, Home, Shift+End, Alt+P) would
  # change nothing on the screen but the selection, so the picture is taken as the list stands.
  sleep 1.5
  xdotool mousemove --window "$XV_WID" 5000 5000 2>/dev/null || true
  timeout 30 import -window "$XV_WID" "$BUILD/screenshot-scale$scale.png" || xv_fail "no screenshot at scale $scale"
  close_corvane "scale $scale"
done
one=$BUILD/screenshot-scale1.png two=$BUILD/screenshot-scale2.png
[ "$(identify -format '%wx%h' "$one")" = 640x480 ] || xv_fail "at scale 1 the window is $(identify -format '%wx%h' "$one")"
[ "$(identify -format '%wx%h' "$two")" = 1280x960 ] || xv_fail "at scale 2 the window is $(identify -format '%wx%h' "$two"), not twice 640x480"
convert "$one" -scale 200% "$TMP/doubled.png"

# Pixels that differ between the scale-2 picture and the scale-1 picture doubled, in a region of
# the scale-2 picture (WxH+X+Y).
differing() { compare -metric AE -crop "$1" "$TMP/doubled.png" "$two" null: 2>&1 | cut -d' ' -f1; }
# Pixels of a region of the scale-2 picture that are neither white nor the face's grey.
inked() { convert "$two" -crop "$1" -fill white -opaque 'rgb(192,192,192)' -fill black +opaque white -format '%[fx:int(w*h*(1-mean)+0.5)]' info:; }

# name | region at scale 2 | text in it
while IFS='|' read -r name region text; do
  [ -z "$region" ] && continue
  d=$(differing "$region")
  if [ "$text" = text ]; then
    ink=$(inked "$region")
    [ "$ink" -gt 50 ] || xv_fail "$name: the scale-2 picture shows no text there ($ink pixels)"
    [ "$d" -gt $((ink / 4)) ] || xv_fail "$name: the scale-2 text is the scale-1 text pixel-doubled ($d of $ink pixels differ)"
  else
    [ "$d" = 0 ] || xv_fail "$name: $d pixels differ from the scale-1 picture doubled, where only frames and lines are"
  fi
done <<'REGIONS'
the query box's title|192x28+8+8|text
the results' first lines|400x30+10+230|text
the Search button|200x60+1060+40|text
the status line|300x30+8+900|text
the results list's frame and empty lines|120x500+0+320|
the scroll bar's left arrow|60x40+0+850|
the results list's right frame|30x500+1250+320|
REGIONS
echo "ok $XV_NAME: screenshots $one $two"
