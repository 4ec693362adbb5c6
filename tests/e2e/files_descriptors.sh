#!/usr/bin/env bash
# Few descriptors never change a result. Over a tree of 20 folders of 30 files, an exact text
# search and a names search under `ulimit -n` limits from a handful up to 100 show, byte for
# byte, what they show without a limit: with the read-ahead off, on (8 workers asked for, file
# contents read ahead or not) and at its default. The read-ahead takes only what leaves the
# program's reserve free (from 64 up some workers run, on a tight budget), and gives back what it
# holds when the program's own open finds no descriptor. Where the program itself cannot open
# what it needs (4: one descriptor beside standard input, output and error, where a folder and
# its subfolder need two at once), the search stops and the "Out of Memory" box says so, with the
# count line of what was found: never a short count alone.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
python3 - "$TMP/tree" <<'P'
import os, sys
for d in range(20):
    p = os.path.join(sys.argv[1], "d%02d" % d)
    os.makedirs(p)
    for f in range(30):
        with open(os.path.join(p, "f%02d.txt" % f), "w") as out:
            out.write("alpha needle beta %d %d\n" % (d, f))
P
search() {  # KIND
  local kind='type *.TXT'
  [ "$1" = text ] && kind=$'click TEXTWND\nclick EDITWND\ntype needle'
  printf '%s\n' "drives C=$TMP/tree" "cwd $TMP/tree" "$kind" "click HOWMANYWND" "pick 5" "key Enter" \
    "print list" "print status" "print buttons" "click CANCELWND"
}
run() {  # LIMIT WORKERS FILES: the script in $TMP/script; LIMIT "" for none, WORKERS "" for the default
  (
    # Only standard input, output and error are handed on, whatever the test runner holds open:
    # the room under a limit is then the same wherever the test runs.
    for fd in $(ls /proc/$BASHPID/fd); do
      [ "$fd" -gt 2 ] && eval "exec $fd>&-"
    done 2>/dev/null
    [ -n "$1" ] && ulimit -n "$1"
    if [ -n "$2" ]; then export CORVANE_READAHEAD=$2 CORVANE_READAHEAD_FILES=$3; fi
    timeout 60 "$BUILD/corvane-drive" "$TMP/script" 2>&1
  )
}
# The sanitizers' run time opens files of its own (the process's maps) while it checks: in such a
# build the smallest limits are left to the plain build.
limits="5 6 8 12 16 20 32 48 64 100"
sanitized=0
if grep -q '^CORVANE_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null; then
  limits="8 12 16 20 32 48 64 100" sanitized=1
fi
for kind in text names; do
  search $kind >"$TMP/script"
  plain=$(run "" 0 0)
  CV_OUT=$plain
  if [ $kind = text ]; then
    cv_expect_contains "status: More Than 100 Matches ... Not All Listed"
  else
    cv_expect_contains "status: Found ... 600 Files"
  fi
  for limit in "" $limits; do
    for ahead in "0 0" "8 1" "8 0" ""; do
      read -r workers files <<<"$ahead"
      CV_OUT=$(run "$limit" "$workers" "${files:-}")
      CV_STATUS=$?
      [ "$CV_OUT" = "$plain" ] || cv_fail "$kind, ulimit -n ${limit:-(none)}, read-ahead '${ahead:-default}': differs from the unlimited plain run:
$(diff <(printf '%s\n' "$plain") <(printf '%s\n' "$CV_OUT") | head -20)"
    done
  done
  # Too few for a folder and its subfolder at once: the search is told, and says so.
  [ $sanitized = 1 ] && continue
  if [ $kind = text ]; then count="status: Found ...0 Texts"; else count="status: Found ... 0 Files"; fi
  for ahead in "0 0" "8 1"; do
    read -r workers files <<<"$ahead"
    CV_OUT=$(run 4 "$workers" "$files")
    CV_STATUS=$?
    cv_expect_lines "beep
msgbox: Sorry,  not enough Memory to finish the Search
  caption: Out of Memory
  style: 0x10
  answer: ok
list: 0
$count
button SEARCHWND: &Search enabled
button CANCELWND: &Cancel enabled
exit: 0"
  done
done
