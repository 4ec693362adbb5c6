#!/usr/bin/env bash
# The search request end to end: which drives are searched (fixed drives in letter order, or the
# current drive alone whatever its type), and the empty query.
set -uo pipefail
BUILD=${1:?usage: names_request.sh BUILD_DIR}
DRIVE="$BUILD/corvane-drive"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail=0

mk() { for f in "$@"; do mkdir -p "$(dirname "$T/$f")"; printf 'x' >"$T/$f"; done; }
run() {
  local name=$1 expected=$2 out
  cat >"$T/script"
  out=$(timeout 60 "$DRIVE" "$T/script" 2>&1)
  if [ "$out" == "$expected" ]; then
    echo "ok: $name"
  else
    echo "FAIL: $name"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$out") | head -40
    fail=1
  fi
}

mk c/A.TXT d/B.TXT e/C.TXT f/D.TXT
map="C=$T/c;D:removable=$T/d;E=$T/e;F:remote=$T/f"

run "all fixed drives in letter order, exact" "beep
list: 2
list[0]: C:\\A.TXT
list[1]: E:\\C.TXT
status: Found ... 2 Files
exit: 0" <<S
drives $map
cwd $T/d
type *.TXT
click HOWMANYWND
pick 5
key Enter
print list
print status
click CANCELWND
S

run "all fixed drives in letter order, best" "beep
list: 5
list[0]: C:\\A.TXT
list[1]: E:\\C.TXT
list[2]: 
list[3]: 
list[4]: 
exit: 0" <<S
drives $map
cwd $T/d
type A.TXT
click HOWMANYWND
pick 1
key Enter
print list
click CANCELWND
S

run "the current drive alone, a removable one" "check ALLWND: 0
check NAMESWND: 1
check TEXTWND: 0
beep
list: 1
list[0]: D:\\B.TXT
status: Found ... 1 Files
exit: 0" <<S
drives $map
cwd $T/d
click ALLWND
print checks
click EDITWND
type *.TXT
click HOWMANYWND
pick 5
key Enter
print list
print status
click CANCELWND
S

run "no query" "msgbox: No Search String Entered!!!
  caption: 
  style: 0x30
  answer: ok
beep
list: 0
exit: 0" <<S
drives $map
cwd $T/c
key Enter
print list
click CANCELWND
S

exit $fail
