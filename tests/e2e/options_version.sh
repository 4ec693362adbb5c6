#!/usr/bin/env bash
# --help and --version of corvane, corvane-drive and corvane-path: each prints its text and ends
# with 0 before it opens a display, a terminal or the drive map (under strace: no socket is
# connected, no terminal or mount table opened, with a display named that does not exist and a
# drive map that would be reported); the version is the package's; "--" ends the options, so a
# script named "--help" still runs; an unknown option is refused with 2.
source "$(dirname "$0")/lib.sh"
command -v strace >/dev/null || cv_fail "strace is not installed (tools/deps.sh test installs it)"
cv_tmpdir
BUILD=$(cd "$BUILD" && pwd)
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
version=$(sed -n 's/^project(corvane VERSION \([0-9.]*\) .*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
[ -n "$version" ] || cv_fail "no version in CMakeLists.txt"

# runs COMMAND ARGS... with no terminal, a display that is not there, a malformed drive map
run() {
  env DISPLAY=:97 WAYLAND_DISPLAY=cv-none CORVANE_DRIVES='Q' CORVANE_BACKEND= TERM=xterm \
    timeout 60 strace -f -qq -o "$TMP/trace" -e trace=connect,open,openat "$@" \
    </dev/null >"$TMP/out" 2>"$TMP/err"
  STATUS=$?
  CV_OUT=$(cat "$TMP/out") CV_ERR=$(cat "$TMP/err") CV_STATUS=$STATUS
}

for prog in corvane corvane-drive corvane-path; do
  for opt in --help --version; do
    run "$BUILD/$prog" "$opt"
    what="$prog $opt"
    [ "$STATUS" -eq 0 ] || cv_fail "$what: status $STATUS"
    [ -z "$CV_ERR" ] || cv_fail "$what wrote to standard error"
    case $opt in
      --help) [[ "$CV_OUT" == "usage: $prog "* ]] || cv_fail "$what: no usage line" ;;
      --version) [ "$CV_OUT" = "$prog $version" ] || cv_fail "$what printed \"$CV_OUT\", not \"$prog $version\"" ;;
    esac
    touched=$(grep -E 'connect\(|/dev/tty|/dev/pts|mounts|mountinfo|\.X11-unix|/etc/fonts' "$TMP/trace")
    [ -z "$touched" ] || cv_fail "$what touched the host before answering: $touched"
  done
done

# "--" ends the options: a script named --help is run, and a second one is refused
printf 'print status\nclick CANCELWND\n' >"$TMP/--help"
(cd "$TMP" && timeout 60 "$BUILD/corvane-drive" -- --help) >"$TMP/out" 2>"$TMP/err"
CV_STATUS=$? CV_OUT=$(cat "$TMP/out") CV_ERR=$(cat "$TMP/err")
cv_expect_status 0
cv_expect_contains "status:  CorVane v1.1 " "exit: 0"
(cd "$TMP" && timeout 60 "$BUILD/corvane-drive" -- --help --help) >"$TMP/out" 2>"$TMP/err"
[ $? -eq 2 ] && grep -q '^usage: corvane-drive' "$TMP/err" || cv_fail "corvane-drive with two scripts: $(cat "$TMP/err")"
CORVANE_DRIVES="C=$TMP" timeout 60 "$BUILD/corvane-path" -- 'C:\--HELP' >"$TMP/out" 2>"$TMP/err"
[ $? -eq 0 ] && [ "$(cat "$TMP/out")" = "$TMP/--help" ] || cv_fail "corvane-path -- C:\\--HELP: $(cat "$TMP/out" "$TMP/err")"

# an unknown option, and an argument corvane does not take, are refused with 2 and the usage
for args in "corvane --nonsense" "corvane-drive --nonsense" "corvane-drive -x" "corvane extra" "corvane -- extra"; do
  read -r prog rest <<<"$args"
  # shellcheck disable=SC2086
  run "$BUILD/$prog" $rest
  [ "$STATUS" -eq 2 ] && [ -z "$CV_OUT" ] && grep -q "^usage: $prog " "$TMP/err" || cv_fail "$args: status $STATUS, $CV_ERR"
  grep -q "^$prog: " "$TMP/err" || cv_fail "$args: no message naming the command: $CV_ERR"
  touched=$(grep -E 'connect\(|/dev/tty|mounts|mountinfo' "$TMP/trace")
  [ -z "$touched" ] || cv_fail "$args touched the host before refusing: $touched"
done
exit 0
