#!/usr/bin/env bash
# Start-up and the end of the program: the refusals, the initial state, the layout at three widths
# and after a change of size, the About dialog, and every way of closing.
source "$(dirname "$0")/lib.sh"
cv_tmpdir

# Too little memory: only the box, no window (nothing after it runs), exit code 1.
cv_drive "maxavail 33599
print all"
cv_expect_status 1
cv_expect_lines "msgbox: Sorry,  not enough Memory to run CorVane
  caption: Out of Memory
  style: 0x10
  answer: ok
exit: 1"

# Exactly the threshold is enough.
cv_drive "maxavail 33600
print mode
click CANCELWND"
cv_expect_status 0
cv_expect_lines "mode: idle
exit: 0"

# A second copy: its box and exit code 0, before any window.
cv_drive "second-copy
print all"
cv_expect_status 0
cv_expect_lines "msgbox: You Cannot Run More Than One Copy Of CorVane At a Time
  caption: CorVane Already Running
  style: 0x10
  answer: ok
exit: 0"

# The initial state, and Enter right after start-up arriving as the Search command (the edit box
# is empty, so the request says so).
cv_drive "drives C=$TMP
print all
key Enter
print focus
print status"
cv_expect_status 3
cv_expect_lines "list: 0
selected: 
status:  CorVane v1.1 - finds files by name or by the text inside them
edit: 
button SEARCHWND: &Search enabled
button CANCELWND: &Cancel enabled
check ALLWND: 1
check NAMESWND: 1
check TEXTWND: 0
combo HOWMANYWND: 4
focus: EDITWND
clipboard: 
mode: idle
msgbox: No Search String Entered!!!
  caption: 
  style: 0x30
  answer: ok
beep
focus: EDITWND
status:  CorVane v1.1 - finds files by name or by the text inside them
end: running"

# The match-count box: a pick selects and makes the Search button "&Search" again; Alt+L gives it
# the focus, and its keys change the selection.
cv_drive "key Alt+I
print buttons
click HOWMANYWND
pick 5
print combo
print buttons
print focus
key Alt+L
key Up
print combo
key Tab
print focus"
cv_expect_lines "button SEARCHWND: Cli&P enabled
button CANCELWND: &Cancel enabled
combo HOWMANYWND: 5
button SEARCHWND: &Search enabled
button CANCELWND: &Cancel enabled
focus: HOWMANYWND
combo HOWMANYWND: 4
focus: FOUNDWND
end: running"

# The layout at the default height and three widths (the paint-time rules, which the first paint
# applies as soon as the program is idle).
cv_drive "size 300 300
print layout"
cv_expect_lines "layout SEARCHWND: 235 15 60 30
layout CANCELWND: 235 50 60 30
layout EDITWND: 5 25 225 30
layout EDITTITLEWND: 5 5 225 15
layout ALLWND: 9 60 105 20
layout NAMESWND: 123 60 60 20
layout TEXTWND: 192 60 30 20
layout HOWMANYWND: 171 90 120 130
layout FOUNDCAPWND: 9 95 100 20
layout FOUNDWND: 5 115 290 155
layout LISTCAPWND: 111 95 60 17
layout MESSAGEWND: 5 275 290 30
end: running"

cv_drive "size 450 480
print layout"
cv_expect_lines "layout SEARCHWND: 355 15 90 30
layout CANCELWND: 355 50 90 30
layout EDITWND: 5 25 345 30
layout EDITTITLEWND: 5 5 345 15
layout ALLWND: 13 60 157 20
layout NAMESWND: 183 60 90 20
layout TEXTWND: 286 60 45 20
layout HOWMANYWND: 287 90 150 130
layout FOUNDCAPWND: 13 95 100 20
layout FOUNDWND: 5 115 440 335
layout LISTCAPWND: 217 95 70 17
layout MESSAGEWND: 5 455 440 30
end: running"

# 1000 wide: every width at its cap; then narrowed to 300 and made low: "&Listing ..." keeps its
# start-up width of 70, and a list that would be negative in height gets 0.
cv_drive "size 1000 480
print layout
resize 300 100
print layout"
cv_expect_lines "layout SEARCHWND: 905 15 90 30
layout CANCELWND: 905 50 90 30
layout EDITWND: 5 25 895 30
layout EDITTITLEWND: 5 5 895 15
layout ALLWND: 30 60 200 20
layout NAMESWND: 260 60 150 20
layout TEXTWND: 440 60 80 20
layout HOWMANYWND: 820 90 150 130
layout FOUNDCAPWND: 30 95 100 20
layout FOUNDWND: 5 115 990 335
layout LISTCAPWND: 750 95 70 17
layout MESSAGEWND: 5 455 990 30
layout SEARCHWND: 235 15 60 30
layout CANCELWND: 235 50 60 30
layout EDITWND: 5 25 225 30
layout EDITTITLEWND: 5 5 225 15
layout ALLWND: 9 60 105 20
layout NAMESWND: 123 60 60 20
layout TEXTWND: 192 60 30 20
layout HOWMANYWND: 171 90 120 130
layout FOUNDCAPWND: 9 95 100 20
layout FOUNDWND: 5 115 290 0
layout LISTCAPWND: 101 95 70 17
layout MESSAGEWND: 5 75 290 30
end: running"

# About from the system menu: Esc does not close it; Enter does, and so does pressing OK.
cv_drive "sysmenu about
print focus
key Esc
print focus
key Enter
print focus
sysmenu about
key Space
print focus
print mode"
cv_expect_lines "focus: other: BUTTON &OK
focus: other: BUTTON &OK
focus: EDITWND
focus: EDITWND
mode: idle
end: running"

# Every way of closing while idle ends with 0: Cancel, Alt+C, Alt+F4, the close button, the
# system menu's Close.
for closing in "click CANCELWND" "key Alt+C" "key Alt+F4" "close" "sysmenu close"; do
  cv_drive "type abc
$closing
print all"
  cv_expect_status 0
  cv_expect_lines "exit: 0"
done
