#!/usr/bin/env bash
# The file reader: files cut into list lines by its 128-byte reads, the path taken from a result
# line, files that cannot be opened, the section question, the reading mode's commands, and the
# list given back exactly on closing.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
c126=$(printf 'c%.0s' $(seq 1 126))
c127=$(printf 'd%.0s' $(seq 1 127))
c300=$(printf 'e%.0s' $(seq 1 300))
: >"$TMP/EMPTY.TXT"
printf 'one\r\n\r\n%s\r\nlast' "$c126" >"$TMP/LINES.TXT"
printf '%s\r\nnext\r\n' "$c300" >"$TMP/LONG.TXT"
printf '%s\r\nnext\r\n' "$c127" >"$TMP/EDGE.TXT"
for i in $(seq 1 100); do printf 'ab\n'; done >"$TMP/LF.TXT"
printf 'hello there\r\n' >"$TMP/NOTES.TXT"

# read FILE: an exact search for FILE, then Alt+R on its line.
read_file() {
  printf '%s\n' "drives C=$TMP
type $1
click HOWMANYWND
pick 5
key Enter
click FOUNDWND 0
key Alt+R
print list
print status
print buttons
print mode
print focus"
}
shown() {  # the end of the output of read_file, after the search's and the reader's beeps
  printf '%s\n' "beep
beep
$1
button SEARCHWND: Cli&P enabled
button CANCELWND: &Close File enabled
mode: reading
focus: FOUNDWND
end: running"
}

cv_drive "$(read_file EMPTY.TXT)"
cv_expect_lines "$(shown "list: 0
status: C:\\EMPTY.TXT")"

cv_drive "$(read_file LINES.TXT)"
cv_expect_lines "$(shown "list: 4
list[0]: one
list[1]: 
list[2]: $c126
list[3]: last
status: C:\\LINES.TXT")"

cv_drive "$(read_file LONG.TXT)"
cv_expect_lines "$(shown "list: 4
list[0]: ${c300:0:128}
list[1]: ${c300:128:128}
list[2]: ${c300:256}
list[3]: next
status: C:\\LONG.TXT")"

cv_drive "$(read_file EDGE.TXT)"
cv_expect_lines "$(shown "list: 2
list[0]: $c127\\x0D
list[1]: \\x0Anext
status: C:\\EDGE.TXT")"

# 300 bytes of "ab" LF: 42 lines and "ab", then LF, 42 lines and "a", then "b" LF and 14 lines.
abs() { local n=$1 out=""; for ((k = 0; k < n; k++)); do out+='ab\x0A'; done; printf '%s' "$out"; }
cv_drive "$(read_file LF.TXT)"
cv_expect_lines "$(shown "list: 3
list[0]: $(abs 42)ab
list[1]: \\x0A$(abs 42)a
list[2]: b\\x0A$(abs 14)
status: C:\\LF.TXT")"

# A text result line: the path before its first blank is opened, the excerpt plays no part.
# A double click reads too.
cv_drive "drives C=$TMP
key Alt+T
key Alt+F
type hello
click HOWMANYWND
pick 5
key Enter
print list
dblclick FOUNDWND 0
print list
print status"
cv_expect_lines "beep
list: 1
list[0]: C:\\NOTES.TXT ... hello there 
beep
list: 1
list[0]: hello there
status: C:\\NOTES.TXT
end: running"

# A best-match listing: an empty line names no file, so nothing is shown until the file is closed;
# closing gives the listing back exactly, empty lines included.
cv_drive "drives C=$TMP
type NOTES.TXT
click HOWMANYWND
pick 2
key Enter
print list
click FOUNDWND 8
key Alt+R
print list
print status
print mode
key Alt+C
print list
print status
print mode
print focus"
best_list=$(printf '%s\n' "$CV_OUT" | sed -n '2,12p')
cv_expect_lines "beep
$best_list
beep
list: 0
status: 
mode: reading
$best_list
status: Alt-r or Doubleclick to Read File
mode: idle
focus: FOUNDWND
end: running"
case "$best_list" in "list: 10"*"list[0]: C:\\NOTES.TXT"*"list[8]: "*"list[9]: ") ;; *) cv_fail "unexpected best listing: $best_list" ;; esac

# After an exact search: the whole list comes back, every line in order, with the buttons and the
# status of the idle mode; while the file was shown, Tab kept the focus on the list and the mode
# commands changed nothing.
cv_drive "drives C=$TMP
type *.TXT
click HOWMANYWND
pick 5
key Enter
print list
click FOUNDWND 5
key Alt+R
key Tab
print focus
key Alt+T
key Alt+A
key Alt+R
print checks
print list
click CANCELWND
print list
print buttons
print mode"
exact_list=$(printf '%s\n' "$CV_OUT" | sed -n '2,8p')
cv_expect_lines "beep
$exact_list
beep
focus: FOUNDWND
check ALLWND: 1
check NAMESWND: 1
check TEXTWND: 0
list: 1
list[0]: hello there
$exact_list
button SEARCHWND: Cli&P enabled
button CANCELWND: &Cancel enabled
mode: idle
end: running"
case "$exact_list" in "list: 6"*"list[5]: C:\\NOTES.TXT") ;; *) cv_fail "unexpected exact list: $exact_list" ;; esac

# Closing the main window while a file is shown ends the program with 0.
cv_drive "$(read_file LINES.TXT)
close
print all"
cv_expect_status 0
case "$CV_OUT" in *"mode: reading
focus: FOUNDWND
exit: 0") ;; *) cv_fail "closing while reading" ;; esac

# The section question, on a file longer than the list holds (32,767 lines): No keeps the first
# section; Yes starts the next one with the line that did not fit.
for i in $(seq 0 32769); do echo "L$i"; done | sed 's/$/\r/' >"$TMP/HUGE.TXT"
for answer in no yes; do
  cv_drive "drives C=$TMP
type HUGE.TXT
click HOWMANYWND
pick 5
key Enter
click FOUNDWND 0
answer $answer
answer no
key Alt+R
print status
print focus
print list"
  case $answer in
    no) cv_expect_contains "msgbox: Load Next Section ???
  caption: Cannot Load Entire File
  style: 0x124
  answer: no
beep
status: C:\\HUGE.TXT
focus: FOUNDWND
list: 32767
list[0]: L0
" "list[32766]: L32766
end: running" ;;
    yes) cv_expect_contains "  answer: yes
beep
status: C:\\HUGE.TXT
focus: FOUNDWND
list: 3
list[0]: L32767
list[1]: L32768
list[2]: L32769
end: running" ;;
  esac
done
