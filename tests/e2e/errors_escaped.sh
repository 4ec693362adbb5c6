#!/usr/bin/env bash
# Error messages on standard error show what a script line or the environment brought in with its
# control bytes escaped (\xHH, as the driver prints every text), so that an ESC in a line or in
# CORVANE_DRIVES never reaches the terminal; ordinary text, UTF-8 included, stands as it is.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
ESC=$'\e'

# expect_err NAME STATUS EXPECTED_STDERR: the last run's exit status and whole standard error.
expect_err() {
  echo "case: $1" >&2
  cv_expect_status "$2"
  [ "$CV_ERR" = "$3" ] || cv_fail "$1: standard error is
$(printf '%s' "$CV_ERR" | od -c | head -20)
expected
$(printf '%s' "$3" | od -c | head -20)"
  case "$CV_ERR" in *"$ESC"*) cv_fail "$1: a raw ESC reached standard error" ;; esac
}

cv_drive "bogus${ESC}[31m"
expect_err "an unknown command" 2 "corvane-drive: line 1: unknown command 'bogus\\x1B[31m'"

cv_drive "drives C=$TMP/${ESC}[1mbold${ESC}[0m"
expect_err "a drive map in the script" 2 \
  "corvane-drive: line 1: bad drive map: drive entry \"C=$TMP/\\x1B[1mbold\\x1B[0m\": no such directory"

cv_drive "screenshot $TMP/none/${ESC}[2J.png"
expect_err "a failure while the script runs" 2 \
  "corvane-drive: line 1: cannot write the screenshot: cannot create $TMP/none/\\x1B[2J.png: No such file or directory"

cv_drive "print edit
frobnicate café"
expect_err "UTF-8 stands as it is" 2 "corvane-drive: line 2: unknown command 'frobnicate'"

mkdir "$TMP/c"
export CORVANE_DRIVES="C=$TMP/c;D${ESC}[31m=$TMP/c"
cv_drive "print status"
unset CORVANE_DRIVES
expect_err "CORVANE_DRIVES" 3 \
  "corvane: CORVANE_DRIVES ignored, the mounted disks are used: drive entry \"D\\x1B[31m=$TMP/c\": the drive letter must be one letter"

# The C1 controls written as UTF-8 (U+009B is the terminal's CSI) by the same rule, in every
# binary: the driver's messages, CORVANE_DRIVES' message and corvane-path's.
CSI=$'\xC2\x9B'
cv_drive "bogus${CSI}31m"
expect_err "a C1 control in a command" 2 "corvane-drive: line 1: unknown command 'bogus\\xC2\\x9B31m'"
export CORVANE_DRIVES="C=$TMP/c;D${CSI}31m=$TMP/c"
cv_drive "print status"
unset CORVANE_DRIVES
expect_err "a C1 control in CORVANE_DRIVES" 3 \
  "corvane: CORVANE_DRIVES ignored, the mounted disks are used: drive entry \"D\\xC2\\x9B31m=$TMP/c\": the drive letter must be one letter"
for c1 in $'\xC2\x80' $'\xC2\x85' $'\xC2\x9B' $'\xC2\x9F'; do
  CV_ERR=$(printf 'C:\\N%s2J\n' "$c1" | CORVANE_DRIVES="C=$TMP/c" timeout 20 "$BUILD/corvane-path" 2>&1 >/dev/null)
  hex=$(printf '%s' "$c1" | od -An -tx1 | tr -d ' \n' | tr a-f A-F)
  [ "$CV_ERR" = "corvane-path: line 1: \"C:\\N\\x${hex:0:2}\\x${hex:2:2}2J\" names nothing" ] ||
    cv_fail "corvane-path shows the C1 control $hex as: $(printf '%s' "$CV_ERR" | od -c | head -5)"
done
# UTF-8 that is no control stands as it is in corvane-path's messages too
CV_ERR=$(printf 'C:\\CAF\xC3\xA9\n' | CORVANE_DRIVES="C=$TMP/c" timeout 20 "$BUILD/corvane-path" 2>&1 >/dev/null)
[ "$CV_ERR" = "corvane-path: line 1: \"C:\\CAFé\" names nothing" ] || cv_fail "corvane-path: UTF-8 shown as $CV_ERR"
