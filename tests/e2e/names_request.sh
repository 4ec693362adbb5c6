#!/usr/bin/env bash
# The search request end to end: which drives are searched (fixed drives in letter order, or the
# current drive alone whatever its type), and the empty query.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
T=$TMP


cv_mk c/A.TXT d/B.TXT e/C.TXT f/D.TXT
map="C=$T/c;D:removable=$T/d;E=$T/e;F:remote=$T/f"

cv_run "all fixed drives in letter order, exact" "beep
list: 2
list[0]: C:\\A.TXT
list[1]: E:\\C.TXT
status: Found ... 2 Files
exit: 0" <<S
drives $map
cwd $T/d
type *.TXT
click HOWMANYWND
pick 5
key Enter
print list
print status
click CANCELWND
S

cv_run "all fixed drives in letter order, best" "beep
list: 5
list[0]: C:\\A.TXT
list[1]: E:\\C.TXT
list[2]: 
list[3]: 
list[4]: 
exit: 0" <<S
drives $map
cwd $T/d
type A.TXT
click HOWMANYWND
pick 1
key Enter
print list
click CANCELWND
S

cv_run "the current drive alone, a removable one" "check ALLWND: 0
check NAMESWND: 1
check TEXTWND: 0
beep
list: 1
list[0]: D:\\B.TXT
status: Found ... 1 Files
exit: 0" <<S
drives $map
cwd $T/d
click ALLWND
print checks
click EDITWND
type *.TXT
click HOWMANYWND
pick 5
key Enter
print list
print status
click CANCELWND
S

cv_run "no query" "msgbox: No Search String Entered!!!
  caption: 
  style: 0x30
  answer: ok
beep
list: 0
exit: 0" <<S
drives $map
cwd $T/c
key Enter
print list
click CANCELWND
S

# the text query is raised for a to z only: Größe becomes GRößE, which the folded text of
# a.txt (größe) holds; GRÖßE and GROSSE are other bytes
mkdir -p "$T/g"
printf 'eine größe Zahl\n' >"$T/g/a.txt"
printf 'GRÖßE\n' >"$T/g/b.txt"
printf 'GROSSE\n' >"$T/g/c.txt"
cv_run "a text query is raised for a to z only" "beep
status: Found ...1 Texts
exit: 0" <<S
drives C=$T/g
cwd $T/g
click TEXTWND
click HOWMANYWND
pick 5
click EDITWND
type Größe
key Enter
print status
click CANCELWND
S

# 100 best: a hundred lines, even with three files
cv_mk h/A h/B h/C
echo "case: 100 best lists 100 lines" >&2
cv_drive "drives C=$T/h
cwd $T/h
type A
click HOWMANYWND
pick 4
key Enter
print list
click CANCELWND"
cv_expect_contains "list: 100
list[0]: C:\\A
" "list[99]: 
exit: 0"
