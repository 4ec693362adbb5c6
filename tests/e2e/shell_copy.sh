#!/usr/bin/env bash
# Copying selected lines to the clipboard: the text and its order, nothing selected, the limits of
# 5000 lines and 65,500 bytes, a busy and a broken clipboard, and the copies made while a file is
# shown (Alt+P at once, the Search button through the reader).
source "$(dirname "$0")/lib.sh"
cv_tmpdir
printf 'abc\r\n\r\nthird line\r\nfourth\r\n' >"$TMP/A.TXT"
# Read C:\A.TXT: an exact search lists it first, Alt+R shows its four lines.
READ_A="drives C=$TMP
type A.TXT
click HOWMANYWND
pick 5
key Enter
click FOUNDWND 0
key Alt+R"

# One line, an empty one, and lines selected from the bottom up: copied top down, each with its
# CR LF. Alt+P copies at once while the file is shown; the file stays shown.
cv_drive "$READ_A
host-clipboard earlier
click FOUNDWND 0
key Alt+P
print clipboard
print status
click FOUNDWND 1
key Alt+P
print clipboard
click FOUNDWND 3
click FOUNDWND 0 ctrl
click FOUNDWND 1 ctrl
print selected
key Alt+P
print clipboard
print status
print mode
print focus"
cv_expect_lines "beep
beep
clipboard: abc\\x0D\\x0A
status: Copied ... 1 items to ClipBoard
clipboard: \\x0D\\x0A
selected: 0 1 3
clipboard: abc\\x0D\\x0A\\x0D\\x0Afourth\\x0D\\x0A
status: Copied ... 3 items to ClipBoard
mode: reading
focus: FOUNDWND
end: running"

# While a file is shown the Search button, Enter and Alt+S ask the reader to copy.
for asking in "click SEARCHWND" "key Enter" "key Alt+S"; do
  cv_drive "$READ_A
click FOUNDWND 2
click FOUNDWND 3 shift
$asking
print clipboard
print status
print list
print mode
print focus"
  cv_expect_lines "beep
beep
clipboard: third line\\x0D\\x0Afourth\\x0D\\x0A
status: Copied ... 2 items to ClipBoard
list: 4
list[0]: abc
list[1]: 
list[2]: third line
list[3]: fourth
mode: reading
focus: FOUNDWND
end: running"
done

# Nothing selected: no box, the clipboard keeps what another program put there, the focus stays.
cv_drive "host-clipboard earlier text
key Alt+I
click SEARCHWND
print status
print clipboard
print focus"
cv_expect_lines "status: NO ITEMS SELECTED
clipboard: earlier text
focus: SEARCHWND
end: running"

# A busy clipboard and a broken one: their boxes, an empty status line, the focus on the list, the
# clipboard as it was; once free again the same copy works.
cv_drive "$READ_A
host-clipboard earlier
click FOUNDWND 0
key Alt+F
print focus
clipboard-busy on
click SEARCHWND
print status
print focus
print clipboard
clipboard-busy off
clipboard-broken on
key Alt+P
print status
print clipboard
clipboard-broken off
key Alt+P
print clipboard"
cv_expect_lines "beep
beep
focus: FOUNDWND
msgbox: ClipBoard Already In Use
  caption: 
  style: 0x30
  answer: ok
status: 
focus: FOUNDWND
clipboard: earlier
msgbox: ClipBoard Error
  caption: 
  style: 0x30
  answer: ok
status: 
clipboard: earlier
clipboard: abc\\x0D\\x0A
end: running"

# The limits, on the lines of files shown by the reader: 5000 lines are copied, 5001 refused;
# 500 lines of 126 characters make exactly 65,500 bytes (126 + 5 each) and are copied; 501 lines
# summing to 65,501 are refused.
: >"$TMP/MANY.TXT"
for i in $(seq 0 5000); do printf 'L%d\r\n' "$i"; done >"$TMP/MANY.TXT"
line126=$(printf 'a%.0s' $(seq 1 126))
line122=$(printf 'b%.0s' $(seq 1 122))
for i in $(seq 1 500); do printf '%s\r\n' "$line126"; done >"$TMP/EXACT.TXT"
{ for i in $(seq 1 499); do printf '%s\r\n' "$line126"; done; printf '%s\r\n\r\n' "$line122"; } >"$TMP/OVER.TXT"
limit() {  # FILE LAST_LINE
  cv_drive "drives C=$TMP
host-clipboard earlier
type $1
click HOWMANYWND
pick 5
key Enter
click FOUNDWND 0
key Alt+R
click FOUNDWND 0
click FOUNDWND $2 shift
key Alt+P
print status
print focus
print mode"
}
REFUSED="msgbox: Unable To Copy This Many Items
  caption: 
  style: 0x10
  answer: ok
status: 
focus: FOUNDWND
mode: reading
end: running"
limit MANY.TXT 4999
cv_expect_lines "beep
beep
status: Copied ... 5000 items to ClipBoard
focus: FOUNDWND
mode: reading
end: running"
limit MANY.TXT 5000
cv_expect_lines "beep
beep
$REFUSED"
limit EXACT.TXT 499
cv_expect_lines "beep
beep
status: Copied ... 500 items to ClipBoard
focus: FOUNDWND
mode: reading
end: running"
limit OVER.TXT 500
cv_expect_lines "beep
beep
$REFUSED"

# A best-match text search of a drive with no eligible file lists 100 empty lines; all of them
# copied give 100 empty lines, each with its CR LF (the sanitizer build checks the copy of
# lines that hold no bytes at all).
mkdir -p "$TMP/noelig"
: >"$TMP/noelig/A.EXE"
cv_drive "drives C=$TMP/noelig
cwd $TMP/noelig
click TEXTWND
click EDITWND
type zzz
key Enter
click FOUNDWND
key Home
key Shift+End
key Alt+P
print clipboard"
cv_expect_lines "beep
clipboard: $(printf '\\x0D\\x0A%.0s' $(seq 1 100))
end: running"
