# lib.sh: helpers for end-to-end tests that run corvane-drive. Each test is a bash script that
# ctest runs as `bash tests/e2e/NAME.sh BUILD_DIR`; it starts with
#
#   source "$(dirname "$0")/lib.sh"      # BUILD=$1; stops the test on any unset variable
#   cv_tmpdir                            # TMP=a fresh folder, removed when the test ends
#   mkdir "$TMP/docs"; echo hello > "$TMP/docs/a.txt"
#   cv_drive "drives C=$TMP
#   type hello
#   key Enter
#   print list"                          # CV_OUT=stdout, CV_ERR=stderr, CV_STATUS=exit status
#   cv_expect_status 3
#   cv_expect_lines "list: 1
#   list[0]: C:\DOCS\A.TXT
#   end: running"                        # the whole output, compared exactly (a diff on failure)
#   cv_expect_contains "status:  CorVane v1.1 "   # a piece of some line of the output
#   cv_fail "why"                        # ends the test as failed, showing the last run
#   cv_mk docs/a.txt SUB/b.txt           # files holding "x" under $TMP, their folders made
#   printf '%s\n' "$script" | cv_run "name" "expected"   # cv_drive on standard input, then
#                                        # cv_expect_lines, the case's name on standard error
#
# cv_drive gives each run 60 seconds; a run that takes longer is a hang, and fails the test.
# The test passes when it reaches its end.

set -u
BUILD=${1:?usage: bash $0 BUILD_DIR}
CV_NAME=$(basename "$0" .sh)
CV_OUT="" CV_ERR="" CV_STATUS=""
CV_TMPDIRS=()
trap 'for d in "${CV_TMPDIRS[@]}"; do chmod -R u+rwx "$d" 2>/dev/null; rm -rf "$d"; done' EXIT

cv_tmpdir() {
  TMP=$(mktemp -d "${TMPDIR:-/tmp}/cv-$CV_NAME.XXXXXX") || cv_fail "mktemp failed"
  CV_TMPDIRS+=("$TMP")
}

cv_fail() {
  {
    echo "FAIL $CV_NAME: $*"
    echo "--- last script's stdout:"; printf '%s\n' "$CV_OUT"
    echo "--- stderr:"; printf '%s\n' "$CV_ERR"
    echo "--- exit status: $CV_STATUS"
  } >&2
  exit 1
}

cv_drive() {
  local out err
  out=$(mktemp) err=$(mktemp)
  printf '%s\n' "$1" | timeout 60 "$BUILD/corvane-drive" >"$out" 2>"$err"
  CV_STATUS=$?
  CV_OUT=$(cat "$out") CV_ERR=$(cat "$err")
  rm -f "$out" "$err"
  [ "$CV_STATUS" -ne 124 ] || cv_fail "corvane-drive did not finish within 60 seconds"
}

cv_mk() {
  local f
  for f in "$@"; do mkdir -p "$(dirname "$TMP/$f")"; printf 'x' >"$TMP/$f"; done
}

# cv_run NAME EXPECTED < SCRIPT: runs the script and compares its whole output.
cv_run() {
  echo "case: $1" >&2
  cv_drive "$(cat)"
  cv_expect_lines "$2"
}

cv_expect_status() {
  [ "$CV_STATUS" = "$1" ] || cv_fail "exit status $CV_STATUS, expected $1"
}

cv_expect_lines() {
  [ "$CV_OUT" = "$1" ] && return 0
  local d
  d=$(diff -u --label expected --label actual <(printf '%s\n' "$1") <(printf '%s\n' "$CV_OUT"))
  cv_fail "output differs:
$d"
}

cv_expect_contains() {
  local piece
  for piece in "$@"; do
    case "$CV_OUT" in *"$piece"*) ;; *) cv_fail "output lacks: $piece" ;; esac
  done
}
