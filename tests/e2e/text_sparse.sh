#!/usr/bin/env bash
# A file over 4 GiB (sparse: it takes no disk) is scanned to its end exactly once: the chunk
# offsets do not wrap at 32 bits, so the place near its end is found, and found once.
# It reads 4 GiB of zeros, so it takes a few seconds (more under the sanitizers).
source "$(dirname "$0")/lib.sh"
cv_tmpdir
size=$((4 * 1024 * 1024 * 1024 + 40000))
truncate -s "$size" "$TMP/BIG.TXT" || cv_fail "cannot make a sparse file"
printf 'Needle in a haystack' | dd of="$TMP/BIG.TXT" bs=1 seek=$((size - 100)) conv=notrunc status=none
printf 'needle at the start' | dd of="$TMP/BIG.TXT" bs=1 seek=0 conv=notrunc status=none
script="drives C=$TMP
cwd $TMP
click TEXTWND
click EDITWND
type needle
click HOWMANYWND
pick 5
key Enter
print list
print status
click CANCELWND"
out=$(printf '%s\n' "$script" | timeout 600 "$BUILD/corvane-drive" 2>"$TMP/stderr")
CV_STATUS=$? CV_OUT=$out
[ "$CV_STATUS" -ne 124 ] || cv_fail "the scan did not end within 600 seconds"
cv_expect_lines "beep
list: 2
list[0]: C:\\BIG.TXT ... needle at the start 
list[1]: C:\\BIG.TXT ... Needle in a haystack 
status: Found ...2 Texts
exit: 0"
