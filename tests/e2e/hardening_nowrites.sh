#!/usr/bin/env bash
# Nothing is written to disk by any search or by the reader, also on a tree of special entries:
# corvane-drive runs the exact and best name searches, the exact and best text searches and a
# read of a file under strace, over a tree with a FIFO, a socket, link loops and a dangling link.
# No file may be opened for writing, created, truncated, renamed, linked, removed or changed in
# its mode, owner, times or extended attributes; no file is written through any descriptor but
# standard output and error; and the FIFO is never opened (it would block a reader).
source "$(dirname "$0")/lib.sh"
command -v strace >/dev/null || cv_fail "strace is not installed (tools/deps.sh installs it)"
command -v python3 >/dev/null || cv_fail "python3 is needed to make the socket"
cv_tmpdir
# The leak checker of a sanitizer build cannot run under ptrace; the other tests check for leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
T="$TMP/tree"
mkdir -p "$T/DOCS/OLD" "$T/odd names" "$T/special"
printf 'a letter to you\r\nsecond line\r\n' >"$T/DOCS/LETTER.TXT"
printf 'older letter\r\n' >"$T/DOCS/OLD/LETTER.DOC"
printf 'letters\r\n' >"$T/odd names/many.dots.letter.txt"
printf 'letter\r\n' >"$T/odd names/"$'caf\xe9 letter.txt'
mkfifo "$T/special/letter.txt"
python3 -c 'import socket,sys; s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1])' "$T/special/letter.sock"
ln -s nowhere "$T/special/letter.lnk"
ln -s . "$T/special/loop"
ln -s loopb "$T/special/loopa"
ln -s loopa "$T/special/loopb"

query() { printf 'click EDITWND\nkey Home\nkey Shift+End\ntype %s\nclick HOWMANYWND\npick %s\nkey Enter\nprint list\n' "$1" "$2"; }
script="drives C=$T
cwd $T
$(query 'LETTER.*' 5)
$(query 'LETTER' 2)
click TEXTWND
$(query 'letter' 2)
$(query 'letter' 5)
click FOUNDWND 0
key Alt+R
print list
click CANCELWND
click CANCELWND"
printf '%s\n' "$script" >"$TMP/script"
trace="$TMP/trace"
timeout 120 strace -f -qq -y -o "$trace" \
  -e trace=open,openat,openat2,creat,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,rmdir,mknod,mknodat,truncate,ftruncate,fallocate,link,linkat,symlink,symlinkat,chmod,fchmod,fchmodat,chown,fchown,lchown,fchownat,utime,utimes,utimensat,futimesat,setxattr,lsetxattr,fsetxattr,removexattr,lremovexattr,fremovexattr,write,pwrite64,writev,pwritev,pwritev2 \
  "$BUILD/corvane-drive" "$TMP/script" >"$TMP/out" 2>"$TMP/err"
CV_STATUS=$?
CV_OUT=$(cat "$TMP/out") CV_ERR=$(cat "$TMP/err")
[ "$CV_STATUS" -ne 124 ] || cv_fail "the traced run did not finish within 120 seconds"
[ -s "$trace" ] || cv_fail "strace wrote no trace"
cv_expect_status 0
# the run did what it says: the four searches listed, and the reader showed the file
cv_expect_contains "list[0]: C:\\DOCS\\LETTER.TXT" "C:\\DOCS\\LETTER.TXT ... a letter to you second line " \
  "list[0]: a letter to you" "list[1]: second line" "exit: 0"
[ "$(grep -c '^list: ' <<<"$CV_OUT")" -eq 5 ] || cv_fail "not five lists printed"
# (folders are opened relative to their parent's descriptor, which -y names)
grep -qE "openat\((.*\"$T/DOCS\"|[0-9]+<$T>, \"DOCS\")" "$trace" || cv_fail "the trace does not show the walk"
grep -q 'LETTER.TXT' "$trace" || cv_fail "the trace does not show the file being read"

bad=$(grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND' "$trace"
      grep -E '(^|[0-9] )(creat|rename|renameat2?|unlink|unlinkat|mkdir|mkdirat|rmdir|mknod|mknodat|truncate|ftruncate|fallocate|link|linkat|symlink|symlinkat|chmod|fchmod|fchmodat|chown|fchown|lchown|fchownat|utime|utimes|utimensat|futimesat|[lf]?setxattr|[lf]?removexattr)\(' "$trace"
      # writes to a file through any descriptor but standard output and error (strace -y names
      # the file; a sanitizer's own pipes are no file)
      grep -E '(^|[0-9] )(write|pwrite64|writev|pwritev2?)\(([3-9]|[1-9][0-9]+)</' "$trace")
[ -z "$bad" ] || cv_fail "the program wrote to disk:
$bad"
grep -E "open(at)?\(.*special/letter\.txt\"" "$trace" && cv_fail "the FIFO was opened"
exit 0
