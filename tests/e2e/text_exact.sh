#!/usr/bin/env bash
# The exact text search end to end: the result line and its excerpt, case, blanks, overlapping
# places, which files are read, the found-count line, and the edges of the chunks a file is read in.
source "$(dirname "$0")/lib.sh"
cv_tmpdir

# exact ROOT QUERY: a script searching drive C (ROOT) for every exact occurrence of QUERY
exact() {
  printf '%s\n' "drives C=$1" "cwd $1" "click TEXTWND" "click EDITWND" "type $2" "click HOWMANYWND" "pick 5" \
    "key Enter" "print list" "print status" "print buttons" "click CANCELWND"
}
ending='button SEARCHWND: &Search enabled
button CANCELWND: &Cancel enabled
exit: 0'
dots() { printf "%$1s" '' | tr ' ' '.'; }

# ---- the menu: one place, the excerpt from 25 bytes before it, line breaks and the end cleaned
mkdir -p "$TMP/menu/NOTES"
printf 'Breakfast: toast and tea.\r\nLunch: soup in a tea cup, bread.\r\n' >"$TMP/menu/NOTES/MENU.TXT"
cv_drive "$(exact "$TMP/menu" "tea cup")"
cv_expect_lines "beep
list: 1
list[0]: C:\\NOTES\\MENU.TXT ... d tea. Lunch: soup in a tea cup, bread. 
status: Found ...1 Texts
$ending"

# ---- overlapping places, case, blanks compared byte for byte, a text that begins with blanks
mkdir -p "$TMP/forms"
printf 'AAAA.' >"$TMP/forms/A.TXT"
printf 'TEA, tea and tEa' >"$TMP/forms/CASE.TXT"
printf ' \t\r\n  aa' >"$TMP/forms/LEAD.TXT"
cv_drive "$(exact "$TMP/forms" "aa")"
cv_expect_lines "beep
list: 4
list[0]: C:\\A.TXT ... AAAA. 
list[1]: C:\\A.TXT ... AAAA. 
list[2]: C:\\A.TXT ... AAAA. 
list[3]: C:\\LEAD.TXT ... aa 
status: Found ...4 Texts
$ending"
cv_drive "$(exact "$TMP/forms" "Tea")"
cv_expect_lines "beep
list: 3
list[0]: C:\\CASE.TXT ... TEA, tea and tEa 
list[1]: C:\\CASE.TXT ... TEA, tea and tEa 
list[2]: C:\\CASE.TXT ... TEA, tea and tEa 
status: Found ...3 Texts
$ending"
mkdir -p "$TMP/blanks"
printf 'tea  cup\ntea\ncup\n' >"$TMP/blanks/BLANKS.TXT"
cv_drive "$(exact "$TMP/blanks" "tea cup")"
cv_expect_lines "beep
list: 0
status: Found ...0 Texts
$ending"

# ---- which files are read: by name alone; accented letters are not folded
mkdir -p "$TMP/names"
for f in README.TXT DATA X.CO SETUP.EXE ICON.GX1 COMMAND.COM PICTURE.BMP; do printf 'caf\xc3\xa9 here' >"$TMP/names/$f"; done
printf 'CAF\xc3\x89 here' >"$TMP/names/UPPER.TXT"
cv_drive "$(exact "$TMP/names" "café")"
cv_expect_lines "beep
list: 3
list[0]: C:\\DATA ... caf here 
list[1]: C:\\README.TXT ... caf here 
list[2]: C:\\X.CO ... caf here 
status: Found ...3 Texts
$ending"

# ---- chunk edges: every offset tested once, the last one too
mkdir -p "$TMP/edges"
{ dots 29994; printf 'needle'; } >"$TMP/edges/E30000.TXT"          # ends on the last byte of 30,000
{ dots 29800; printf 'needle'; dots 195; } >"$TMP/edges/E30001.TXT"  # in the 260 shared bytes
: >"$TMP/edges/EMPTY.TXT"
printf 'need' >"$TMP/edges/TINY.TXT"                                  # shorter than the query
printf 'xx needle' >"$TMP/edges/SHORT.TXT"                            # ends on the file's last byte
{ dots 29733; printf 'needle'; dots 10000; } >"$TMP/edges/LAST0.TXT"  # at 29,733: chunk 0's to list
[ "$(wc -c <"$TMP/edges/E30001.TXT")" -eq 30001 ] || cv_fail "fixture size"
cv_drive "$(exact "$TMP/edges" "needle")"
cv_expect_lines "beep
list: 4
list[0]: C:\\E30000.TXT ... $(dots 25)needle 
list[1]: C:\\E30001.TXT ... $(dots 25)needle$(dots 195) 
list[2]: C:\\LAST0.TXT ... $(dots 25)needle$(dots 201)
list[3]: C:\\SHORT.TXT ... xx needle 
status: Found ...4 Texts
$ending"
