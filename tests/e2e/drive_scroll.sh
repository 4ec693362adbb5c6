#!/usr/bin/env bash
# The results list scrolled sideways, then emptied and refilled by a new search or by closing
# the file shown in it: the lines are drawn from the start again, exactly as in a run where the
# list was never scrolled.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
mkdir -p "$TMP/c/etc"
printf 'root:x:0:0\nuser:x:1000:1000\n' >"$TMP/c/etc/passwd"
printf 'short\n' >"$TMP/c/notes.txt"

search="drives C=$TMP/c
type passwd
click HOWMANYWND
pick 5
key Enter"
sideways="key Right
key Right
key Right
key Right"

# shot NAME SCRIPT: the script, then a screenshot into $TMP/NAME.png
shot() {
  cv_drive "$2
screenshot $TMP/$1.png"
  cv_expect_status 3
  [ -s "$TMP/$1.png" ] || cv_fail "no screenshot $1"
}

# The Right key scrolls the list: without that the test below would show nothing.
shot plain "$search
key Alt+I"
shot scrolled "$search
key Alt+I
$sideways"
cmp -s "$TMP/plain.png" "$TMP/scrolled.png" && cv_fail "the Right key did not scroll the results list"

cases=(
  # name | after the first search | the same without scrolling
  "new search|key Alt+I
$sideways
key Alt+F
key Enter|key Alt+I
key Alt+F
key Enter"
  "file closed|click FOUNDWND 0
key Alt+R
$sideways
key Alt+C|click FOUNDWND 0
key Alt+R
key Alt+C"
)
for row in "${cases[@]}"; do
  IFS='|' read -r -d '' name with without <<<"$row" || true
  shot with "$search
$with"
  shot without "$search
${without%$'\n'}"
  cmp -s "$TMP/with.png" "$TMP/without.png" || cv_fail "$name: the refilled list is still scrolled sideways"
  cv_drive "$search
$with
print list
print mode"
  cv_expect_contains "list[0]: C:\\ETC\\PASSWD" "mode: idle"
done
