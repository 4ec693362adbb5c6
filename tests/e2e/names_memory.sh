#!/usr/bin/env bash
# A folder of 200,000 entries listed whole within 40 MB of address space: the listing holds
# about 27 bytes an entry beside the names, and reading it needs little more. Under an
# address-space limit the file system's workers are off, so this is the plain path's case.
source "$(dirname "$0")/lib.sh"
if grep -q '^CORVANE_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null; then
  echo "note: sanitizer build: a memory limit is left to the plain build" >&2
  exit 0
fi
cv_tmpdir
mkdir "$TMP/wide"
python3 -c "
import os, sys
for i in range(200000): os.close(os.open(sys.argv[1] + '/f%07d.txt' % i, os.O_CREAT | os.O_WRONLY, 0o644))
" "$TMP/wide"
limited() {  # LIMIT_KB QUERY
  printf 'drives C=%s\ncwd %s\ntype %s\nclick HOWMANYWND\npick 5\nkey Enter\nprint status\nprint list\nclick CANCELWND\n' \
    "$TMP/wide" "$TMP/wide" "$2" >"$TMP/wide.script"
  CV_OUT=$( (ulimit -v "$1"; timeout 60 "$BUILD/corvane-drive" "$TMP/wide.script") 2>"$TMP/err")
  CV_STATUS=$? CV_ERR=$(cat "$TMP/err")
  [ "$CV_STATUS" -ne 124 ] || cv_fail "corvane-drive did not finish within 60 seconds"
}
# The last hundred entries of the listing, and its first.
limited 40960 'F01999*.TXT'
cv_expect_status 0
cv_expect_contains "status: Found ... 100 Files"
cv_expect_contains 'list[0]: C:\F0199900.TXT'
cv_expect_contains 'list[99]: C:\F0199999.TXT'
limited 40960 F0000000.TXT
cv_expect_status 0
cv_expect_lines "beep
status: Found ... 1 Files
list: 1
list[0]: C:\\F0000000.TXT
exit: 0"
