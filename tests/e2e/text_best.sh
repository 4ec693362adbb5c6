#!/usr/bin/env bash
# The best-match text search end to end: each file's best place and its line, the ranking with
# empty lines for slots not filled, an empty file's candidate, and a stop within a file.
source "$(dirname "$0")/lib.sh"
cv_tmpdir

# best ROOT QUERY ITEM [DURING...]: a best-match text search of drive C with combo item ITEM
best() {
  local root=$1 query=$2 item=$3
  shift 3
  printf '%s\n' "drives C=$root" "cwd $root" "click TEXTWND" "click EDITWND" "type $query" "click HOWMANYWND" \
    "pick $item" "$@" "key Enter" "print list" "print status" "print buttons" "click CANCELWND"
}
ending='status: Search Completed.   Click on item to highlight
button SEARCHWND: &Search enabled
button CANCELWND: &Cancel enabled
exit: 0'

mkdir -p "$TMP/menu/NOTES"
printf 'Breakfast: toast and tea.\r\nLunch: soup in a tea cup, bread.\r\n' >"$TMP/menu/NOTES/MENU.TXT"
# tea pot: the best window is tea cup at 44, the same line as the exact search lists there
cv_drive "$(best "$TMP/menu" "tea pot" 0)"
cv_expect_lines "beep
list: 1
list[0]: C:\\NOTES\\MENU.TXT ... d tea. Lunch: soup in a tea cup, bread. 
$ending"
# coffee: nothing resembles it much; the best is the window at 30, whose excerpt starts at 5
cv_drive "$(best "$TMP/menu" "coffee" 0)"
cv_expect_lines "beep
list: 1
list[0]: C:\\NOTES\\MENU.TXT ... fast: toast and tea. Lunch: soup in a tea cup, bread. 
$ending"

# ---- five best of three files and an empty one: best first, one line per file, then empty lines
mkdir -p "$TMP/rank"
cp "$TMP/menu/NOTES/MENU.TXT" "$TMP/rank/MENU.TXT"
printf 'a tea pot, a tea pot' >"$TMP/rank/EXACT.TXT"
printf 'POTS' >"$TMP/rank/NONE.TXT"  # 32754, above the empty file's 32736
: >"$TMP/rank/EMPTY.TXT"
cv_drive "$(best "$TMP/rank" "tea pot" 1)"
cv_expect_lines "beep
list: 5
list[0]: C:\\EXACT.TXT ... a tea pot, a tea pot 
list[1]: C:\\MENU.TXT ... d tea. Lunch: soup in a tea cup, bread. 
list[2]: C:\\NONE.TXT ... POTS 
list[3]: C:\\EMPTY.TXT ... 
list[4]: 
$ending"

# ---- a stop within a file: the file is abandoned, the files finished are ranked and listed
mkdir -p "$TMP/stop"
printf 'tea pot' >"$TMP/stop/A.TXT"
printf "%100000s" '' | tr ' ' '.' >"$TMP/stop/BIG.TXT"
# peeks: 1, 2 the directory; 3, 4 before A; 5, 6 A's position 0; 7, 8 before BIG; 9, 10 BIG at 0 ...
cv_drive "$(best "$TMP/stop" "tea pot" 1 "during 16 key Enter")"
cv_expect_lines "beep
list: 5
list[0]: C:\\A.TXT ... tea pot 
list[1]: 
list[2]: 
list[3]: 
list[4]: 
$ending"
