#!/usr/bin/env bash
# The program writes nothing to disk: corvane-drive runs under strace through start-up, a walk of
# the whole drive, a search of each kind, a file read and a copy, and no file may be opened for
# writing, created, truncated, renamed, linked or removed.
source "$(dirname "$0")/lib.sh"
command -v strace >/dev/null || cv_fail "strace is not installed (tools/deps.sh installs it)"
cv_tmpdir
# The leak checker of a sanitizer build cannot run under ptrace; the other tests check for leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
tree="$TMP/tree"
mkdir -p "$tree/DOCS/OLD" "$tree/My Files" "$tree/SRC"
printf 'a letter to you\r\nsecond line\r\n' >"$tree/DOCS/LETTER.TXT"
printf 'older letter\r\n' >"$tree/DOCS/OLD/LETTER.DOC"
printf 'notes\r\n' >"$tree/My Files/notes about letters.txt"
printf 'int main() {}\n' >"$tree/SRC/MAIN.C"

script="drives C=$tree
type *.*
click HOWMANYWND
pick 5
key Enter
print list
click FOUNDWND 0
key Alt+R
click FOUNDWND 0
key Alt+P
key Alt+C
key Alt+F
key Ctrl+A
type LETTER
click HOWMANYWND
pick 2
key Enter
key Alt+T
key Alt+F
key Ctrl+A
type letter
click HOWMANYWND
pick 5
key Enter
click HOWMANYWND
pick 1
key Enter
print list
click CANCELWND"
# A second run walks a whole system folder as drive D (links, many folders, files of every kind).
for system_dir in /usr/include /usr/share /etc; do [ -d "$system_dir" ] && break; done
system_walk="drives D=$system_dir
key Alt+A
type *.ZZZ
click HOWMANYWND
pick 5
key Enter
print status
click CANCELWND"
# traced SCRIPT TRACE: runs the script under strace (60 seconds at most), the calls that write,
# create, rename or remove files recorded in TRACE; sets CV_OUT, CV_ERR, CV_STATUS.
traced() {
  printf '%s\n' "$1" >"$TMP/script"
  timeout 60 strace -f -qq -y -o "$2" \
    -e trace=open,openat,creat,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,rmdir,truncate,ftruncate,link,linkat,symlink,symlinkat \
    "$BUILD/corvane-drive" "$TMP/script" >"$TMP/out" 2>"$TMP/err"
  CV_STATUS=$?
  CV_OUT=$(cat "$TMP/out") CV_ERR=$(cat "$TMP/err")
  [ -s "$2" ] || cv_fail "strace wrote no trace"
}
trace="$TMP/trace"
traced "$script" "$trace"
cv_expect_status 0
# The run did what it says: it listed files, read one, copied, and ran the text searches.
cv_expect_contains "list[0]: C:\\DOCS\\LETTER.TXT" "C:\\DOCS\\LETTER.TXT ... " "exit: 0"
traced "$system_walk" "$trace.2"
cv_expect_status 0
cv_expect_contains "status: Found ... 0 Files"
# (folders are opened relative to their parent's descriptor, which -y names)
grep -qE "openat\((.*\"$system_dir/|[0-9]+<$system_dir[/>])" "$trace.2" || cv_fail "the trace does not show the walk"
cat "$trace.2" >>"$trace"
grep -q 'LETTER.TXT' "$trace" || cv_fail "the trace does not show the file being read"
bad=$(grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND' "$trace"
      grep -E '(^|[0-9] )(creat|rename|renameat|renameat2|unlink|unlinkat|mkdir|mkdirat|rmdir|truncate|ftruncate|link|linkat|symlink|symlinkat)\(' "$trace")
[ -z "$bad" ] || cv_fail "the program wrote to disk:
$bad"
