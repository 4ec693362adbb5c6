#!/usr/bin/env bash
# `during N COMMAND`: a command run just before the N-th PeekMessage of the program's own code
# after the next input command began.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
for i in $(seq 1 20); do
  mkdir -p "$TMP/c/dir$i"
  printf 'x\n' >"$TMP/c/dir$i/f.txt"
done
# An exact name search for F.TXT: one line from each of the 20 folders.
search="drives C=$TMP/c
type F.TXT
click HOWMANYWND
pick 5"

# Fired at their N, in the order registered; print shows the state of that moment.
cv_drive "$search
during 1 print mode
during 1 print buttons
during 2 print edit
key Enter
print mode
print buttons"
cv_expect_status 3
cv_expect_lines 'mode: searching
button SEARCHWND: &Stop Search enabled
button CANCELWND: &Cancel disabled
edit: F.TXT
beep
mode: idle
button SEARCHWND: &Search enabled
button CANCELWND: &Cancel enabled
end: running'

# A list printed during the search holds part of what the finished search lists.
cv_drive "$search
during 12 print list
key Enter
print list"
cv_expect_status 3
early=$(printf '%s\n' "$CV_OUT" | sed -n 's/^list: //p' | head -n 1)
final=$(printf '%s\n' "$CV_OUT" | sed -n 's/^list: //p' | tail -n 1)
[ "$final" = 20 ] || cv_fail "the search lists $final lines, not 20"
[ "$early" -lt 20 ] || cv_fail "the list printed during the search already holds $early lines"

# A key posted there is seen by that very peek: Enter stops the search early.
cv_drive "$search
during 3 key Enter
key Enter
print mode
print list"
cv_expect_status 3
stopped=$(printf '%s\n' "$CV_OUT" | sed -n 's/^list: //p')
[ -n "$stopped" ] && [ "$stopped" -lt 20 ] || cv_fail "Enter during the search did not stop it ($stopped lines)"
cv_expect_contains 'mode: idle'

# Those that did not fire are dropped at the next input command: Tab while idle makes no peek,
# so `during 1` never sees the search that follows.
cv_drive "$search
during 1 print mode
key Tab
key Tab
key Enter
print mode"
cv_expect_status 3
cv_expect_lines 'beep
mode: idle
end: running'

# A command fired there that cannot apply ends the run on the during line.
cv_drive "$search
during 2 click FOUNDWND 500
key Enter
print mode"
cv_expect_status 2
cv_expect_lines ''
case "$CV_ERR" in *"line 5"*) ;; *) cv_fail "stderr does not name line 5: $CV_ERR" ;; esac

# Closing the main window during the search ends the program at its next pump, with exit code 0.
cv_drive "$search
during 2 close
key Enter
print mode"
cv_expect_status 0
cv_expect_lines 'exit: 0'
