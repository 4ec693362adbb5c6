#!/usr/bin/env bash
# A sparse file of 5 GiB (it takes no disk) with its needle 1000 bytes before its end, the hostile
# tree's case that takes time: the exact text search reads it to its end and lists the place once,
# and the best-match text search finds the same place as the file's best. Some 20 seconds in the
# plain build. In the sanitizer build (unoptimised) the best-match scan of 5 GiB alone takes
# minutes, so there only the exact search runs; text_sparse.sh covers a file past 4 GiB too.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
size=$((5 * 1024 * 1024 * 1024))
truncate -s "$size" "$TMP/SPARSE.TXT" || cv_fail "cannot make a sparse file"
printf 'NEEDLE_IN_SPARSE\r\nsecond line\r\n' | dd of="$TMP/SPARSE.TXT" bs=1 seek=$((size - 1000)) conv=notrunc status=none
# the place: 25 zero bytes before it, the text, then zeros: runs of them become one blank
line='C:\SPARSE.TXT ... NEEDLE_IN_SPARSE second line '
sanitized=0
grep -q '^CORVANE_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null && sanitized=1

search() {  # PICK (5: all exact matches, 0: the one best match)
  printf '%s\n' "drives C=$TMP
cwd $TMP
click TEXTWND
click EDITWND
type needle_in_sparse
click HOWMANYWND
pick $1
key Enter
print list
print status
click CANCELWND" | timeout 400 "$BUILD/corvane-drive" >"$TMP/out" 2>"$TMP/err"
  CV_STATUS=$?
  CV_OUT=$(cat "$TMP/out") CV_ERR=$(cat "$TMP/err")
  [ "$CV_STATUS" -ne 124 ] || cv_fail "the scan did not end within 400 seconds"
}
search 5
cv_expect_lines "beep
list: 1
list[0]: $line
status: Found ...1 Texts
exit: 0"
if [ "$sanitized" = 1 ]; then
  echo "note: sanitizer build: the best-match scan of 5 GiB is left to the plain build" >&2
  exit 0
fi
search 0
cv_expect_lines "beep
list: 1
list[0]: $line
status: Search Completed.   Click on item to highlight
exit: 0"
