#!/usr/bin/env bash
# The exact text search's limit of 100 lines over two drives, a skip request (Alt+X) that leaves
# the rest of a directory's files but not its subdirectories, and a stop request within a file.
source "$(dirname "$0")/lib.sh"
cv_tmpdir

# search SCENE QUERY [DURING...]: an exact text search with the given drives, and what follows it
search() {
  local scene=$1 query=$2
  shift 2
  printf '%s\n' "$scene" "click TEXTWND" "click EDITWND" "type $query" "click HOWMANYWND" "pick 5" "$@" \
    "key Enter" "print status" "print buttons" "print list" "click CANCELWND"
}
buttons='button SEARCHWND: &Search enabled
button CANCELWND: &Cancel enabled'
repeat() { local i; for ((i = 0; i < $1; i++)); do printf '%s' "$2"; done; }

# ---- the limit: 150 places on C, 5 on D; all fixed drives (the box starts checked)
mkdir -p "$TMP/c" "$TMP/d" "$TMP/c100"
repeat 150 'tea
' >"$TMP/c/A.TXT"
repeat 5 'tea
' >"$TMP/d/B.TXT"
repeat 100 'tea
' >"$TMP/c100/A.TXT"
cv_drive "$(search "drives C=$TMP/c;D=$TMP/d
cwd $TMP/c" tea)"
cv_expect_contains "status: More Than 100 Matches ... Not All Listed
$buttons
list: 101
" "list[99]: C:\\A.TXT ... " "list[100]: D:\\B.TXT ... tea tea tea tea tea 
exit: 0"
# exactly 100 places: the 100th line brings the limit's text, not the found-count line
cv_drive "$(search "drives C=$TMP/c100
cwd $TMP/c100" tea)"
cv_expect_contains "status: More Than 100 Matches ... Not All Listed
$buttons
list: 100
"

# ---- skip: the look at the queue at A's first position takes Alt, the one before B takes X;
# B and C are left, the found-count line follows (seen at the look at the top of SUB), and SUB
# is still searched
mkdir -p "$TMP/skip/SUB"
for f in A B C; do printf 'tea %s' $f >"$TMP/skip/$f.TXT"; done
printf 'tea D' >"$TMP/skip/SUB/D.TXT"
cv_drive "$(search "drives C=$TMP/skip
cwd $TMP/skip" tea "during 5 key Alt+X" "during 9 print status")"
cv_expect_lines "status: Found ...1 Texts
beep
status: Found ...2 Texts
$buttons
list: 2
list[0]: C:\\A.TXT ... tea A 
list[1]: C:\\SUB\\D.TXT ... tea D 
exit: 0"

# ---- stop within a large file: needle at 500, 1500, ...; the looks at the queue are at the
# directory (peeks 1, 2), before the file (3, 4), and at positions 0, 1000, ... (5, 6, 7, 8, ...):
# Enter taken at position 7000 stops the search with the 7 places before it listed
mkdir -p "$TMP/big"
block="$(printf '%500s' '' | tr ' ' '.')needle$(printf '%494s' '' | tr ' ' '.')"
repeat 100 "$block" >"$TMP/big/BIG.TXT"
cv_drive "$(search "drives C=$TMP/big
cwd $TMP/big" needle "during 20 key Enter")"
cv_expect_contains "status: Found ...7 Texts
$buttons
list: 7
" "list[6]: C:\\BIG.TXT ... "
case "$CV_OUT" in *"list[7]"*) cv_fail "listed beyond the stop" ;; esac
