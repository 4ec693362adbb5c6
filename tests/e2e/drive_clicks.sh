#!/usr/bin/env bash
# Clicks on lines of the results list (scrolled into view first, with Shift or Ctrl held), the
# double click, and `pick` in the combo box's dropped list.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
mkdir -p "$TMP/c"
for i in $(seq -w 0 59); do printf 'line of file %s\n' "$i" >"$TMP/c/f$i.txt"; done
# An exact name search: F00.TXT .. F59.TXT, as lines 0 to 59.
search="drives C=$TMP/c
type *.TXT
click HOWMANYWND
pick 5
key Enter"

for size in "640 480" "300 200"; do
  cv_drive "size $size
$search
click FOUNDWND 59
print selected
click FOUNDWND 0
print selected
click FOUNDWND 2
click FOUNDWND 40 shift
click FOUNDWND 30 ctrl
print selected
click FOUNDWND 3
print selected"
  cv_expect_status 3
  cv_expect_lines "beep
selected: 59
selected: 0
selected: 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 31 32 33 34 35 36 37 38 39 40
selected: 3
end: running"
done

# Every line, one after the other, in a list that shows only a few.
script="size 300 200
$search"
expected="beep"
for i in $(seq 0 59); do
  script="$script
click FOUNDWND $i
print selected"
  expected="$expected
selected: $i"
done
cv_drive "$script"
cv_expect_lines "$expected
end: running"

# The double click reads the file into the list.
cv_drive "$search
dblclick FOUNDWND 7
print mode
print list"
cv_expect_contains 'mode: reading' 'list[0]: line of file 07'

# pick: each item of the dropped list, and a pick with the list closed.
script="$search"
expected="beep"
for i in 5 0 3 1 4 2 5; do
  script="$script
click HOWMANYWND
pick $i
print combo"
  expected="$expected
combo HOWMANYWND: $i"
done
cv_drive "$script
pick 1"
cv_expect_status 2
cv_expect_lines "$expected"
