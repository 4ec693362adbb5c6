#!/usr/bin/env bash
# The keys added beside the described table: Shift+Tab runs Tab's order backwards in every mode;
# Esc closes a file shown and does nothing new anywhere else (the combo box keeps its own Esc);
# Ctrl+C in the results list is the Clip command, in the query box the edit's own copy, and never
# stops a search.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
mkdir -p "$TMP/drive"
printf 'hello\r\nworld\r\n' >"$TMP/drive/notes.txt"
# A tree a search takes several steps over, so keys can come while it runs.
for i in $(seq 1 30); do mkdir -p "$TMP/drive/d$i"; echo "hello $i" >"$TMP/drive/d$i/f.txt"; done

# ---- Shift+Tab, idle: from each control to the one Tab would have come from
# focus key | where Shift+Tab goes | where Tab goes from there (back where it began)
while IFS='|' read -r to back tab; do
  cv_drive "drives C=$TMP/drive
type notes
key Enter
$to
key Shift+Tab
print focus
key Tab
print focus"
  cv_expect_status 3
  cv_expect_lines "beep
focus: $back
focus: $tab
end: running"
done <<'CASES'
key Alt+F|FOUNDWND|EDITWND
key Alt+L|EDITWND|HOWMANYWND
key Alt+I|HOWMANYWND|FOUNDWND
click ALLWND|EDITWND|HOWMANYWND
CASES

# ---- Shift+Tab while searching: disabling the query box left no focus; from there Shift+Tab goes
# where Tab would (the query box), then on to the results list
cv_drive "drives C=$TMP/drive
type hello
click TEXTWND
key Alt+F
during 2 key Shift+Tab
during 8 print focus
during 10 key Shift+Tab
during 16 print focus
during 18 print mode
key Enter
print mode"
cv_expect_status 3
cv_expect_lines "focus: EDITWND
focus: FOUNDWND
mode: searching
beep
mode: idle
end: running"

# ---- Esc: closes the file shown, as Close File does
cv_drive "drives C=$TMP/drive
type notes
key Enter
click FOUNDWND 0
key Alt+R
print list
key Shift+Tab
print focus
key Esc
print mode
print list
print status
print buttons
key Esc
print mode"
cv_expect_status 3
cv_expect_contains "list: 2
list[0]: hello
list[1]: world" "focus: FOUNDWND
mode: idle" "status: Alt-r or Doubleclick to Read File
button SEARCHWND: Cli&P enabled
button CANCELWND: &Cancel enabled
mode: idle
end: running"
case "$CV_OUT" in *"list[0]: C:\\NOTES.TXT"*) ;; *) cv_fail "Esc did not give the results back" ;; esac

# Esc elsewhere does nothing new: idle in each control, during a search (which runs to its end),
# and in the dropped combo box it closes the list keeping the choice (a pick then has no list).
for to in "key Alt+F" "key Alt+L" "key Alt+I"; do
  cv_drive "drives C=$TMP/drive
type notes
key Enter
$to
key Esc
print mode
print edit"
  cv_expect_status 3
  cv_expect_lines "beep
mode: idle
edit: notes
end: running"
done
cv_drive "drives C=$TMP/drive
type hello
click TEXTWND
during 2 key Esc
key Enter
print list
print status"
cv_expect_status 3
cv_expect_contains "list[30]: C:\\D9\\F.TXT ... hello 9 " "status: Search Completed.   Click on item to highlight"
cv_drive "drives C=$TMP/drive
key Alt+L
key F4
key Up
key Esc
print combo
pick 0"
cv_expect_status 2
cv_expect_contains "combo HOWMANYWND: 3"

# ---- Ctrl+C: the Clip command in the results list, the edit's copy in the query box
cv_run "Ctrl+C in the results list" "beep
status: Copied ... 1 items to ClipBoard
clipboard: C:\\NOTES.TXT\\x0D\\x0A
end: running" <<EOF2
drives C=$TMP/drive
type notes
key Enter
click FOUNDWND 0
key Ctrl+C
print status
print clipboard
EOF2
cv_run "Ctrl+C in the query box" "beep
clipboard: not
end: running" <<EOF2
drives C=$TMP/drive
type notes
key Enter
key Alt+F
key Home
key Shift+Right
key Shift+Right
key Shift+Right
key Ctrl+C
print clipboard
EOF2
cv_run "Ctrl+C while reading copies the lines of the file" "beep
beep
status: Copied ... 1 items to ClipBoard
clipboard: world\\x0D\\x0A
mode: reading
end: running" <<EOF2
drives C=$TMP/drive
type notes
key Enter
click FOUNDWND 0
key Alt+R
click FOUNDWND 1
key Ctrl+C
print status
print clipboard
print mode
EOF2
# During a search Ctrl+C in the list neither stops it nor copies.
cv_drive "drives C=$TMP/drive
host-clipboard before
type hello
click TEXTWND
key Enter
click FOUNDWND 0
key Alt+F
during 2 key Shift+Tab
during 8 key Shift+Tab
during 14 key Ctrl+C
during 20 print focus
during 21 print mode
key Enter
print list
print status
print clipboard"
cv_expect_status 3
cv_expect_contains "focus: FOUNDWND
mode: searching" "list[30]: C:\\D9\\F.TXT ... hello 9 " "status: Search Completed.   Click on item to highlight
clipboard: before"
echo "ok $CV_NAME"
