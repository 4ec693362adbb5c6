#!/usr/bin/env bash
# The commands and the interaction modes: what each does when idle and while a search runs, the
# Search button's labels, Tab's focus cycle, the read request's refusals, the input thrown away
# when a search ends, and quitting in the middle of a walk.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
mkdir -p "$TMP/A/A1" "$TMP/B" "$TMP/C" "$TMP/D"
for d in A A/A1 B C D; do echo hi >"$TMP/$d/F.TXT"; done
echo x >"$TMP/ROOT.TXT"
# Twenty more folders with nothing to list, so that a search looks at the queue often: the pump
# takes one message each time (a key with Alt is four).
for i in $(seq 10 29); do mkdir "$TMP/E$i"; done
ALL_SIX="list: 6
list[0]: C:\\ROOT.TXT
list[1]: C:\\A\\F.TXT
list[2]: C:\\A\\A1\\F.TXT
list[3]: C:\\B\\F.TXT
list[4]: C:\\C\\F.TXT
list[5]: C:\\D\\F.TXT"
# An exact name search for *.TXT over the tree, ready for its Enter.
EXACT="drives C=$TMP
type *.TXT
click HOWMANYWND
pick 5"

# During a name search: Cancel is disabled, and Alt+C and Alt+X change nothing (the search goes
# on to the end); Tab still moves the focus.
cv_drive "$EXACT
during 2 print buttons
during 2 print mode
during 2 print focus
during 3 key Alt+C
during 13 key Alt+X
during 23 key Tab
during 29 print focus
during 29 print mode
key Enter
print list
print buttons
print focus"
cv_expect_lines "button SEARCHWND: &Stop Search enabled
button CANCELWND: &Cancel disabled
mode: searching
focus: none
focus: EDITWND
mode: searching
beep
$ALL_SIX
button SEARCHWND: &Search enabled
button CANCELWND: &Cancel enabled
focus: FOUNDWND
end: running"

# During a text search the Cancel button reads "ne&Xt subDIR"; both end as "&Cancel".
cv_drive "drives C=$TMP
key Alt+T
key Alt+F
type hi
click HOWMANYWND
pick 5
during 2 print buttons
key Enter
print buttons
print status"
cv_expect_lines "button SEARCHWND: &Stop Search enabled
button CANCELWND: ne&Xt subDIR enabled
beep
button SEARCHWND: &Search enabled
button CANCELWND: &Cancel enabled
status: Found ...5 Texts
end: running"

# Enter during a name search stops it: the Search command sets the stop request.
cv_drive "$EXACT
during 3 key Enter
key Enter
print mode
print buttons"
cv_expect_contains "button SEARCHWND: &Search enabled" "mode: idle"
case "$CV_OUT" in *"list[5]"*) cv_fail "the stopped search listed everything" ;; esac

# Keys and clicks still waiting when the search ends act on nothing. The test finds the first
# look at the queue that the end of the search makes (the mode is idle there) and types then.
probe="$EXACT"
for n in $(seq 1 60); do probe="$probe
during $n print mode"; done
cv_drive "$probe
key Enter"
first_idle=$(printf '%s\n' "$CV_OUT" | grep '^mode: ' | grep -n 'idle' | head -1 | cut -d: -f1)
[ -n "$first_idle" ] || cv_fail "no look at the queue after the search"
cv_drive "$EXACT
during $first_idle type zz
during $first_idle key Alt+T
during $first_idle click ALLWND
key Enter
print edit
print checks
print list"
cv_expect_lines "beep
edit: *.TXT
check ALLWND: 1
check NAMESWND: 1
check TEXTWND: 0
$ALL_SIX
end: running"

# A click on a results line during the search is dropped: nothing is selected afterwards.
cv_drive "$EXACT
during 6 click FOUNDWND 0
key Enter
print selected"
cv_expect_lines "beep
selected: 
end: running"

# Focus after a search: on the list when it holds lines, in the edit box when it holds none.
cv_drive "drives C=$TMP
type NOSUCH.XYZ
click HOWMANYWND
pick 5
key Enter
print list
print focus
print status"
cv_expect_lines "beep
list: 0
focus: EDITWND
status: Found ... 0 Files
end: running"

# The read request: two lines selected, or none, is refused with its status text; Alt+R with the
# focus in the edit box does nothing.
cv_drive "$EXACT
key Enter
click FOUNDWND 0
click FOUNDWND 1 shift
print selected
key Alt+R
print status
print mode
click FOUNDWND 1 ctrl
click FOUNDWND 0 ctrl
print selected
key Alt+R
print status
key Alt+F
print status
key Alt+R
print status
print mode"
cv_expect_lines "beep
selected: 0 1
status: Must Select ONE file only to Read
mode: idle
selected: 
status: Must Select ONE file only to Read
status: 
status: 
mode: idle
end: running"

# The Search button's two labels: a line selected makes it "Cli&P" (with the read hint), and Enter
# then copies instead of searching; the edit box getting the focus makes it "&Search" again.
cv_drive "$EXACT
key Enter
click FOUNDWND 2
print buttons
print status
key Enter
print list
print status
print clipboard
key Alt+F
print buttons"
cv_expect_lines "beep
button SEARCHWND: Cli&P enabled
button CANCELWND: &Cancel enabled
status: Alt-R or DoubleClick to Read File
$ALL_SIX
status: Copied ... 1 items to ClipBoard
clipboard: C:\\A\\A1\\F.TXT\\x0D\\x0A
button SEARCHWND: &Search enabled
button CANCELWND: &Cancel enabled
end: running"

# Alt+I with nothing selected still makes "Cli&P"; pressing it reports that nothing is selected.
# The click gave the Search button the focus, and Tab from there goes to the edit box; Tab then
# cycles through the combo box and the list.
cv_drive "key Alt+I
print buttons
print focus
click SEARCHWND
print status
print focus
key Tab
print focus
key Tab
print focus
key Tab
print focus
key Tab
print focus"
cv_expect_lines "button SEARCHWND: Cli&P enabled
button CANCELWND: &Cancel enabled
focus: FOUNDWND
status: NO ITEMS SELECTED
focus: SEARCHWND
focus: EDITWND
focus: HOWMANYWND
focus: FOUNDWND
focus: EDITWND
end: running"

# The check box clicked twice comes back to its first state; the checked radio button clicked
# again stays checked; each makes the Search button "&Search".
cv_drive "key Alt+I
click ALLWND
print checks
print buttons
click ALLWND
print checks
click NAMESWND
print checks
click TEXTWND
print checks
key Alt+N
print checks
key Alt+A
print checks"
cv_expect_lines "check ALLWND: 0
check NAMESWND: 1
check TEXTWND: 0
button SEARCHWND: &Search enabled
button CANCELWND: &Cancel enabled
check ALLWND: 1
check NAMESWND: 1
check TEXTWND: 0
check ALLWND: 1
check NAMESWND: 1
check TEXTWND: 0
check ALLWND: 1
check NAMESWND: 0
check TEXTWND: 1
check ALLWND: 1
check NAMESWND: 1
check TEXTWND: 0
check ALLWND: 0
check NAMESWND: 1
check TEXTWND: 0
end: running"

# About opened from the system menu during a search holds the search inside the pump until the
# dialog is closed; then the search goes on to its end.
cv_drive "$EXACT
during 3 sysmenu about
key Enter
print mode
print list
print focus
key Enter
print mode
print list"
cv_expect_lines "mode: searching
list: 1
list[0]: C:\\ROOT.TXT
focus: other: BUTTON &OK
beep
mode: idle
$ALL_SIX
end: running"

# Closing the window during the walk ends the program with 0 at once: no more lines, no end of
# the search (no beep), nothing after.
cv_drive "$EXACT
during 3 close
during 6 print list
key Enter
print list"
cv_expect_status 0
cv_expect_lines "exit: 0"

# Once the search is over, Cancel quits.
cv_drive "$EXACT
key Enter
click CANCELWND
print all"
cv_expect_status 0
cv_expect_lines "beep
exit: 0"
