#!/usr/bin/env bash
# corvane-drive itself: what each print shows right after start-up, the output format, keys and
# typing, screenshots, and the driver's exit statuses.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
mkdir -p "$TMP/c/docs" "$TMP/c/old"
printf 'one\n' >"$TMP/c/docs/a.txt"
printf 'two\n' >"$TMP/c/old/b.txt"
scene="drives C=$TMP/c
cwd $TMP/c"

# ---- every print right after start-up; `all` is the ten in their order
idle_state='list: 0
selected: 
edit: 
button SEARCHWND: &Search enabled
button CANCELWND: &Cancel enabled
check ALLWND: 1
check NAMESWND: 1
check TEXTWND: 0
combo HOWMANYWND: 4
focus: EDITWND
clipboard: 
mode: idle'
cv_drive "$scene
print list
print selected
print edit
print buttons
print checks
print combo
print focus
print clipboard
print mode"
cv_expect_status 3
cv_expect_lines "$idle_state
end: running"

cv_drive "$scene
print status
print all"
cv_expect_status 3
cv_expect_contains "status:  CorVane v1.1 "
status_line=$(printf '%s\n' "$CV_OUT" | head -n 1)
case "$status_line" in "status:  CorVane v1.1 "*) ;; *) cv_fail "first line is not the banner: $status_line" ;; esac
cv_expect_lines "$status_line
$(printf '%s\n' "$idle_state" | head -n 2)
$status_line
$(printf '%s\n' "$idle_state" | tail -n +3)
end: running"

# ---- layout: the twelve controls in creation order, X Y W H
cv_drive "$scene
print layout"
cv_expect_status 3
names=$(printf '%s\n' "$CV_OUT" | sed -n 's/^layout \([A-Z]*\): -\{0,1\}[0-9]* -\{0,1\}[0-9]* [0-9]* [0-9]*$/\1/p' | tr '\n' ' ')
[ "$names" = "SEARCHWND CANCELWND EDITWND EDITTITLEWND ALLWND NAMESWND TEXTWND HOWMANYWND FOUNDCAPWND FOUNDWND LISTCAPWND MESSAGEWND " ] ||
  cv_fail "layout lines: $names"

# `size` sets the client size at start; `resize` changes it as the host does: the same layout.
cv_drive "$scene
size 800 600
print layout"
sized=$CV_OUT
cv_drive "$scene
resize 800 600
print layout"
cv_expect_lines "$sized"
case "$sized" in *"layout SEARCHWND: 545 "*) cv_fail "the layout did not follow the size" ;; esac

# ---- keys and typing: modifiers, Shift's characters, '#' inside a line, UTF-8, the clipboard
cv_drive "$scene
type a#b  \\é
key Shift+x
key 7
key Shift+1
key Space
print edit
key Home
key Shift+End
key Ctrl+C
print clipboard
key Del
host-clipboard pasted text
key Ctrl+V
print edit
close"
cv_expect_status 0
cv_expect_lines 'edit: a#b  \éX7! 
clipboard: a#b  \éX7! 
edit: pasted text
exit: 0'

# ---- the clipboard's CR LF, as the program copies selected lines
cv_drive "$scene
type *.TXT
click HOWMANYWND
pick 5
key Enter
print list
click FOUNDWND 0
click FOUNDWND 1 shift
print selected
key Alt+P
print clipboard
sysmenu close"
cv_expect_status 0
cv_expect_lines 'beep
list: 2
list[0]: C:\DOCS\A.TXT
list[1]: C:\OLD\B.TXT
selected: 0 1
clipboard: C:\DOCS\A.TXT\x0D\x0AC:\OLD\B.TXT\x0D\x0A
exit: 0'

# ---- a screenshot is a PNG file
cv_drive "$scene
screenshot $TMP/shot.png"
cv_expect_status 3
[ "$(head -c 8 "$TMP/shot.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || cv_fail "shot.png is not a PNG"

# ---- exit statuses
# A line that does not parse stops the driver before the program starts: nothing on stdout.
cv_drive "print mode
# a comment

key Enter
print nothing"
cv_expect_status 2
cv_expect_lines ''
case "$CV_ERR" in *"line 5"*) ;; *) cv_fail "stderr does not name line 5" ;; esac

cv_drive "$scene
print mode
size 10 10"
cv_expect_status 2
case "$CV_ERR" in *"line 4"*) ;; *) cv_fail "a scene line after the start is not refused on its line" ;; esac

# A command that cannot apply ends the run after what came before it.
for bad in "pick 0" "click FOUNDWND 0" "dblclick FOUNDWND 3" "screenshot $TMP/no/such/dir/x.png"; do
  cv_drive "$scene
print mode
$bad
print mode"
  cv_expect_status 2
  cv_expect_lines 'mode: idle'
  case "$CV_ERR" in *"line 4"*) ;; *) cv_fail "'$bad': stderr does not name line 4" ;; esac
done

# The About dialog holds the main window: its system menu cannot open; keys go to the dialog.
cv_drive "$scene
sysmenu about
print focus
key Esc
print focus
key Enter
print focus
sysmenu about
click OK
print focus
sysmenu about
sysmenu about"
cv_expect_status 2
cv_expect_lines 'focus: other: BUTTON &OK
focus: other: BUTTON &OK
focus: EDITWND
focus: EDITWND'
case "$CV_ERR" in *"line 13"*) ;; *) cv_fail "the second sysmenu about is not refused on line 13" ;; esac
cv_drive "$scene
click OK"
cv_expect_status 2
case "$CV_ERR" in *"line 3"*"unknown control"*) ;; *) cv_fail "a click on OK with no dialog open is not refused" ;; esac

# The script's end while the program runs: end: running, 3. The program's end: exit: CODE, CODE.
cv_drive "$scene"
cv_expect_status 3
cv_expect_lines 'end: running'

cv_drive "$scene
key Alt+C
print mode"
cv_expect_status 0
cv_expect_lines 'exit: 0'

cv_drive "maxavail 100
print mode"
cv_expect_status 1
cv_expect_lines 'msgbox: Sorry,  not enough Memory to run CorVane
  caption: Out of Memory
  style: 0x10
  answer: ok
exit: 1'

cv_drive "second-copy"
cv_expect_status 0
cv_expect_lines 'msgbox: You Cannot Run More Than One Copy Of CorVane At a Time
  caption: CorVane Already Running
  style: 0x10
  answer: ok
exit: 0'

# An answer that fits none of the box's buttons is the answer line's error.
cv_drive "answer ok
answer no
second-copy"
cv_expect_status 0
cv_drive "second-copy
answer yes"
cv_expect_status 2
case "$CV_ERR" in *"line 2"*) ;; *) cv_fail "the misfit answer is not reported on line 2" ;; esac

# ---- print elapsed: milliseconds with three decimals since the last input command began; `wait`
# and `print` start nothing, so the figure only grows until the next input; `all` never shows it.
cv_drive "$scene
print elapsed
type *.txt
key Enter
print elapsed
wait
print status
print elapsed
print all"
cv_expect_status 3
elapsed=$(printf '%s\n' "$CV_OUT" | sed -n 's/^elapsed: //p')
[ "$(printf '%s\n' "$elapsed" | wc -l)" = 3 ] || cv_fail "three elapsed lines expected: $CV_OUT"
printf '%s\n' "$elapsed" | grep -qvE '^[0-9]+\.[0-9]{3}$' && cv_fail "elapsed not in milliseconds with three decimals: $elapsed"
after_search=$(printf '%s\n' "$elapsed" | sed -n 2p)
after_wait=$(printf '%s\n' "$elapsed" | sed -n 3p)
awk -v a="$after_search" -v b="$after_wait" 'BEGIN { exit !(b >= a) }' ||
  cv_fail "wait or print restarted the clock: $after_search then $after_wait"
