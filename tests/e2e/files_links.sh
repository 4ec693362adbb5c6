#!/usr/bin/env bash
# A link out of the drive, as a user meets it: a drive folder holding PASSWD.TXT -> /etc/passwd
# and a link inside it. The name search lists both; the text search and the reader read only the
# one inside (the other is a file that cannot be opened), and corvane-path names only that one.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
[ -r /etc/passwd ] && grep -q '^root:' /etc/passwd || { echo "note: no readable /etc/passwd with root: not tested" >&2; exit 0; }
printf 'root is here\n' >"$TMP/NOTES.TXT"
ln -s /etc/passwd "$TMP/PASSWD.TXT"
ln -s NOTES.TXT "$TMP/INSIDE.TXT"

cv_drive "drives C=$TMP
cwd $TMP
click TEXTWND
click EDITWND
type root
click HOWMANYWND
pick 5
key Enter
print list
print status
click NAMESWND
click EDITWND
key Ctrl+A
type *.TXT
key Enter
print list
click FOUNDWND 2
key Alt+R
print list
print mode
key Alt+C
click FOUNDWND 0
key Alt+R
print list
print mode"
cv_expect_lines 'beep
list: 2
list[0]: C:\INSIDE.TXT ... root is here 
list[1]: C:\NOTES.TXT ... root is here 
status: Found ...2 Texts
beep
list: 3
list[0]: C:\INSIDE.TXT
list[1]: C:\NOTES.TXT
list[2]: C:\PASSWD.TXT
beep
list: 0
mode: reading
beep
list: 1
list[0]: root is here\x0A
mode: reading
end: running'

CV_OUT=$(CORVANE_DRIVES="C=$TMP" timeout 60 "$BUILD/corvane-path" 'C:\INSIDE.TXT' 'C:\PASSWD.TXT' 2>"$TMP/err")
CV_STATUS=$? CV_ERR=$(cat "$TMP/err")
cv_expect_status 1
cv_expect_lines "$TMP/INSIDE.TXT"
[ "$CV_ERR" = 'corvane-path: argument 2: "C:\PASSWD.TXT" is a link that leads out of its drive' ] ||
  cv_fail "corvane-path's message"
