#!/usr/bin/env bash
# One tree holding every kind of bad input at once: names with blanks, leading and many dots, no
# base, bytes that are not UTF-8, 255-byte names, names that collide once upper-cased, 30 names of
# one alias family, 300 levels of nesting, 20,000 entries in one folder, a folder without read
# permission, link loops, a FIFO, a socket, a dangling link and a file that grows while it is
# read. Through corvane-drive: exact and best name searches, exact and best text searches and a
# read of one file each finish and list what the tree says they must; the driver holds no more
# descriptors after them than before. The 5 GiB sparse file has a test of its own,
# hostile_sparse.sh: a best-match scan of it takes minutes in the sanitizer build, far longer than
# all of this.
#
# As root, the driver runs as the user nobody (setpriv) so that the locked folder really is
# unreadable; without setpriv it runs as root, which reads everything, and the folder's file is
# then expected among the results.
source "$(dirname "$0")/lib.sh"
command -v python3 >/dev/null || cv_fail "python3 is needed to make the socket"
cv_tmpdir
BUILD=$(cd "$BUILD" && pwd)
chmod 755 "$TMP"
T="$TMP/tree"
mkdir -p "$T"/{alias,big,odd,special,locked,grow}

# ---- the tree
content=$'ODDNEEDLE\r\nsecond line\r\n'
read_text=$'UNIQUEREAD first\r\nthe second line\r\nlast line without an end'
for i in $(seq -w 1 30); do printf x >"$T/alias/longname$i.txt"; done
(cd "$T/big" && seq -f 'F%05g.DAT' 0 19999 | xargs touch)
odd_names=(".hidden.txt" ".txt" "A.TXT" "My Letter.txt" "$(printf 'N%.0s' $(seq 251)).txt" "a b c.txt"
           "a.txt" $'caf\xe9.txt' "many.dots.in.name.txt" "trailing." $'\xff\xfe.txt')
for n in "${odd_names[@]}"; do printf '%s' "$content" >"$T/odd/$n"; done
long_name="$(printf 'N%.0s' $(seq 251)).txt"
printf '%s' "$read_text" >"$T/odd/$long_name"
[ ${#long_name} -eq 255 ] || cv_fail "the long name is not 255 bytes"
printf '%s' "$content" >"$T/special/REAL.TXT"
mkfifo "$T/special/pipe.txt"
python3 -c 'import socket,sys; s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1])' "$T/special/sock.txt"
ln -s nowhere "$T/special/dangling.txt"
ln -s . "$T/special/loop"
ln -s loopb "$T/special/loopa"
ln -s loopa "$T/special/loopb"
ln -s ../special "$T/special/up"
printf '%s' "$content" >"$T/locked/SECRET.TXT"
chmod 000 "$T/locked"
# 300 levels; DEEP.TXT at a few depths. A folder whose search pattern "C:\D\...\D\*.*" would pass
# 240 characters is passed over, so depth 117 (pattern of 2 x 117 + 6 = 240) is the deepest searched.
deep_depths=(1 60 117 118 300)
d="$T"
for k in $(seq 1 300); do
  d="$d/d"
  mkdir "$d"
  for want in "${deep_depths[@]}"; do [ "$k" = "$want" ] && printf '%s' "$content" >"$d/DEEP.TXT"; done
done
printf 'start\r\n' >"$T/grow/grow.txt"
mkfifo "$TMP/pause"
chmod 666 "$TMP/pause"

# ---- who runs the driver, and whether the locked folder can be read
as=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
locked_readable=0
"${as[@]}" test -r "$T/locked" && locked_readable=1
[ "$locked_readable" = 1 ] && echo "note: the driver runs as $(id -un), which reads the locked folder: its file is expected" >&2

# ---- what each search must list, from the tree just made
dos_deep() { local p="C:" k; for k in $(seq 1 "$1"); do p="$p\\D"; done; printf '%s\\DEEP.TXT' "$p"; }
expected_alias=$(for i in $(seq 1 30); do
  if [ "$i" -lt 10 ]; then echo "C:\\ALIAS\\LONGNA~$i.TXT"; else echo "C:\\ALIAS\\LONGN~$i.TXT"; fi; done)
expected_big=$(for i in $(seq 0 9); do echo "C:\\BIG\\F1234$i.DAT"; done)
expected_deep=$(for k in "${deep_depths[@]}"; do [ "$k" -le 117 ] && dos_deep "$k" && echo; done)
# the 8.3 names of odd/ in listing order (byte order of the host names), but for the hidden ones
# (.hidden.txt and .txt, which is _~1.TXT)
odd_aliases=("A.TXT" "MYLETT~1.TXT" "ABC~1.TXT" "A~1.TXT" "CAF_~1.TXT" "MANYDO~1.TXT" "TRAILI~1" "__~1.TXT")
# a text result line for a place at a file's start: the path, " ... " and the file's bytes (then
# zero bytes) to 249 characters, runs of bytes outside "!" to "~" made one blank
text_line() {
  python3 - "$1" "$2" <<'PY'
import re, sys
path, data = sys.argv[1], sys.argv[2].encode('latin-1') + b'\0' * 300
raw = path.encode('latin-1') + b' ... ' + data[:max(0, 249 - len(path) - 5)]
sys.stdout.write(re.sub(rb'[^!-~]+', b' ', raw).decode('latin-1') + '\n')
PY
}
expected_text=$(
  for a in "${odd_aliases[@]}"; do text_line "C:\\ODD\\$a" "$content"; done
  text_line 'C:\SPECIAL\REAL.TXT' "$content"
  [ "$locked_readable" = 1 ] && text_line 'C:\LOCKED\SECRET.TXT' "$content"
  for k in "${deep_depths[@]}"; do [ "$k" -le 117 ] && text_line "$(dos_deep "$k")" "$content"; done
)
expected_count=$(printf '%s\n' "$expected_text" | wc -l)

# ---- the run
new_query() { printf 'click EDITWND\nkey Home\nkey Shift+End\ntype %s\n' "$1"; }
script="drives C=$T
cwd $T
screenshot $TMP/pause
$(new_query 'LONGN*.TXT')
click HOWMANYWND
pick 5
key Enter
print list
$(new_query 'F1234?.DAT')
key Enter
print list
$(new_query 'DEEP.TXT')
key Enter
print list
$(new_query 'F12345.DAT')
click HOWMANYWND
pick 3
key Enter
print list
click TEXTWND
$(new_query 'oddneedle')
click HOWMANYWND
pick 5
key Enter
print list
click HOWMANYWND
pick 2
key Enter
print list
click NAMESWND
$(new_query 'NNNNNN~1.TXT')
click HOWMANYWND
pick 5
key Enter
print list
click FOUNDWND 0
key Alt+R
print mode
print list
click CANCELWND
print mode
screenshot $TMP/pause
print status
click CANCELWND"
printf '%s\n' "$script" >"$TMP/script"

# a writer appends to grow.txt while the searches read it (bounded: 6 seconds at most)
( for i in $(seq 1 600); do printf 'grow line %d\r\n' "$i" >>"$T/grow/grow.txt"; sleep 0.01; done ) &
writer=$!
trap 'kill $writer 2>/dev/null; for d in "${CV_TMPDIRS[@]}"; do chmod -R u+rwx "$d" 2>/dev/null; rm -rf "$d"; done' EXIT

start=$(date +%s%N)
(cd "$TMP" && exec timeout 120 "${as[@]}" "$BUILD/corvane-drive" "$TMP/script" >"$TMP/out" 2>"$TMP/err") &
runner=$!
# the driver's own process: the child of timeout (60 seconds for it to start, on a loaded machine)
pid=""
for _ in $(seq 1 1200); do
  pid=$(pgrep -P $runner | head -1)
  [ -n "$pid" ] && break
  sleep 0.05
done
[ -n "$pid" ] || { CV_ERR=$(cat "$TMP/err" 2>/dev/null); cv_fail "the driver did not start"; }
# At each `screenshot` of the pause FIFO the driver waits in its open until the test reads: then
# its descriptors are looked at.
fds_at_pause() {
  local i
  for i in $(seq 1 2400); do
    [ -d "/proc/$pid" ] || cv_fail "the driver ended before pause $1: $(cat "$TMP/err")"
    # blocked in the open of the FIFO: the kernel waits there for a reader ("wait_for_partner");
    # an open of a file during a search never sleeps there
    if [ "$(cat "/proc/$pid/wchan" 2>/dev/null)" = wait_for_partner ]; then
      # (the change watch's notification, poll and mount table stay open between searches on
      # purpose, for the listings kept across searches)
      ls -l "/proc/$pid/fd" | awk 'NR > 1 { print $9, $10, $11 }' |
        grep -v -e ' anon_inode:inotify$' -e ' anon_inode:\[eventpoll\]$' -e ' /proc/[0-9]*/mountinfo$' | sort
      return 0
    fi
    sleep 0.05
  done
  cv_fail "the driver did not reach pause $1"
}
fds_before=$(fds_at_pause 1)
cat "$TMP/pause" >/dev/null
fds_after=$(fds_at_pause 2)
cat "$TMP/pause" >/dev/null
wait $runner
CV_STATUS=$?
end=$(date +%s%N)
CV_OUT=$(cat "$TMP/out") CV_ERR=$(cat "$TMP/err")
[ "$CV_STATUS" -ne 124 ] || cv_fail "the driver did not finish within 120 seconds"
cv_expect_status 0
echo "hostile tree: the run took $(( (end - start) / 1000000 )) ms" >&2

[ "$fds_before" = "$fds_after" ] || cv_fail "descriptors left open:
before: $fds_before
after: $fds_after"
printf '%s\n' "$fds_after" | grep -q "$T" && cv_fail "a descriptor into the tree is open: $fds_after"

# the N-th printed list (from 1), its lines only
list_block() {
  printf '%s\n' "$CV_OUT" | awk -v want="$1" '/^list: /{n++; next} n==want && /^list\[/ { sub(/^list\[[0-9]+\]: /, ""); print }'
}
same_lines() {  # NAME EXPECTED ACTUAL [sorted]
  local e=$2 a=$3
  if [ "${4:-}" = sorted ]; then e=$(printf '%s\n' "$e" | LC_ALL=C sort); a=$(printf '%s\n' "$a" | LC_ALL=C sort); fi
  [ "$e" = "$a" ] || cv_fail "$1: listed lines differ:
$(diff <(printf '%s\n' "$e") <(printf '%s\n' "$a"))"
}
same_lines "exact name LONGN*.TXT (30 of one alias family)" "$expected_alias" "$(list_block 1)"
same_lines "exact name F1234?.DAT (a folder of 20,000)" "$expected_big" "$(list_block 2)"
same_lines "exact name DEEP.TXT (300 levels)" "$expected_deep" "$(list_block 3)" sorted
best_names=$(list_block 4)
[ "$(printf '%s\n' "$best_names" | wc -l)" -eq 20 ] || cv_fail "best names: not 20 lines"
[ "$(printf '%s\n' "$best_names" | head -1)" = 'C:\BIG\F12345.DAT' ] || cv_fail "best names: the name itself is not first"
same_lines "exact text oddneedle" "$expected_text" "$(list_block 5)" sorted
[ "$(list_block 5 | wc -l)" -eq "$expected_count" ] || cv_fail "exact text: a line listed twice"
best_text=$(list_block 6)
[ "$(printf '%s\n' "$best_text" | wc -l)" -eq 10 ] || cv_fail "best text: not 10 lines"
while IFS= read -r l; do
  printf '%s\n' "$expected_text" | grep -qxF -- "$l" || cv_fail "best text: '$l' is no place of the query"
done <<<"$best_text"
same_lines "exact name of the 255-byte name" 'C:\ODD\NNNNNN~1.TXT' "$(list_block 7)"
same_lines "the read of NNNNNN~1.TXT" $'UNIQUEREAD first\nthe second line\nlast line without an end' "$(list_block 8)"
cv_expect_contains "mode: reading" "mode: idle" "exit: 0"
# the special files were passed over: none of them is named in any line
for n in PIPE SOCK DANGLI LOOP UP; do
  printf '%s\n' "$CV_OUT" | grep -q "SPECIAL\\\\$n" && cv_fail "a special entry was listed: $n"
done
kill $writer 2>/dev/null
exit 0
