#!/usr/bin/env bash
# A long query: pasted and typed, the caret moved through it, part of it selected and cut. The
# box measures its text in runs; with CORVANE_WHOLE_TEXT_WIDTHS=1 it measures the whole text
# each time, and both give the same text, selection and picture.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
mkdir -p "$TMP/c"
words=""
for i in $(seq 1 400); do words="${words}path\\to\\file$i.txt "; done  # about 8 KB
typed=$(printf 'x%.0s' $(seq 1 600))

script="drives C=$TMP/c
host-clipboard $words
key Alt+F
key Ctrl+V
type $typed
$(for i in $(seq 1 300); do echo "key Left"; done)
$(for i in $(seq 1 40); do echo "key Shift+Left"; done)
key Ctrl+X
key Home
$(for i in $(seq 1 300); do echo "key Right"; done)
type query
print edit
print clipboard
screenshot $TMP/shot.png"

cv_drive "$script"
cv_expect_status 3
runs_out=$CV_OUT
mv "$TMP/shot.png" "$TMP/runs.png"
CORVANE_WHOLE_TEXT_WIDTHS=1 cv_drive "$script"
cv_expect_status 3
[ "$CV_OUT" = "$runs_out" ] || cv_fail "the whole-text measure gives another output"
cmp -s "$TMP/shot.png" "$TMP/runs.png" || cv_fail "the whole-text measure gives another picture"
left=$(printf 'x%.0s' $(seq 1 560)) cut=$(printf 'x%.0s' $(seq 1 40))
cv_expect_contains "file16.txt path\\queryto\\file17.txt" \
  "file400.txt $left
clipboard: $cut
end: running"

# 257 bytes that are no UTF-8 (each drawn as U+FFFD, whose ink reaches a pixel past its advance):
# both measures give the same picture
bytes=$(head -c 257 /dev/zero | tr '\0' '\351')
script="drives C=$TMP/c
host-clipboard $bytes
key Alt+F
key Ctrl+V
screenshot $TMP/shot.png
key Home
$(for i in $(seq 1 256); do echo "key Right"; done)
screenshot $TMP/shot2.png"
cv_drive "$script"
cv_expect_status 3
mv "$TMP/shot.png" "$TMP/runs.png"
mv "$TMP/shot2.png" "$TMP/runs2.png"
CORVANE_WHOLE_TEXT_WIDTHS=1 cv_drive "$script"
cv_expect_status 3
cmp -s "$TMP/shot.png" "$TMP/runs.png" || cv_fail "257 bytes 0xE9: the whole-text measure gives another picture"
cmp -s "$TMP/shot2.png" "$TMP/runs2.png" || cv_fail "257 bytes 0xE9, the caret at a run's end: the whole-text measure gives another picture"
