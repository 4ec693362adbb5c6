#!/usr/bin/env bash
# Trees the file system must not be fooled by, end to end: folders nested past the host's path
# limit, a folder of 200,000 entries under a small memory limit, and links to kernel files.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
search() {  # ROOT QUERY text|names [EXTRA LINES]
  local kind=""
  [ "$3" = text ] && kind="click TEXTWND
click EDITWND"
  printf '%s\n' "drives C=$1
cwd $1
$kind
type $2
click HOWMANYWND
pick 5
key Enter
print list
print status${4:+
$4}
click CANCELWND"
}

# --- 25 folders with 255-byte names, each with LN<i>.TXT; a 246-byte file name at depth 15
python3 - "$TMP/deep" <<'P'
import os, sys
os.makedirs(sys.argv[1])
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)
for i in range(1, 26):
    name = chr(ord('a') + i % 26) * 250 + "%05d" % i
    os.mkdir(name, dir_fd=fd)
    sub = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
    os.close(fd)
    fd = sub
    f = os.open("LN%d.TXT" % i, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
    os.write(f, b"line %d\r\n" % i)
    os.close(f)
    if i == 15:
        f = os.open("q" * 242 + ".txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
        os.write(f, b"deep needle here\r\n")
        os.close(f)
os.close(fd)
P
cv_drive "$(search "$TMP/deep" 'LN*.TXT' names)"
cv_expect_status 0
cv_expect_contains "list: 25" "status: Found ... 25 Files"
deep15='C:\BBBBBB~1\CCCCCC~1\DDDDDD~1\EEEEEE~1\FFFFFF~1\GGGGGG~1\HHHHHH~1\IIIIII~1\JJJJJJ~1\KKKKKK~1\LLLLLL~1\MMMMMM~1\NNNNNN~1\OOOOOO~1\PPPPPP~1\QQQQQQ~1.TXT'
cv_drive "$(search "$TMP/deep" 'deep needle' text 'click FOUNDWND 0
key Alt+R
print list')"
cv_expect_status 3
cv_expect_lines "beep
list: 1
list[0]: $deep15 ... deep needle here 
status: Found ...1 Texts
beep
list: 1
list[0]: deep needle here
end: running"
# (the long names' folders are removed one at a time: rm -rf would meet the same path limit)
python3 -c "
import os, stat, sys
def rm(dirfd, name):
    fd = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=dirfd)
    for e in os.listdir(fd):
        if stat.S_ISDIR(os.stat(e, dir_fd=fd, follow_symlinks=False).st_mode):
            rm(fd, e)
        else:
            os.unlink(e, dir_fd=fd)
    os.close(fd)
    os.rmdir(name, dir_fd=dirfd)
rm(None, sys.argv[1])
" "$TMP/deep"

# --- links to files of proc and sysfs are listed, never read
mkdir "$TMP/pseudo"
printf 'linux here\r\n' >"$TMP/pseudo/REAL.TXT"
ln -s /proc/version "$TMP/pseudo/VERSION.TXT"
ln -s /sys/kernel/uevent_seqnum "$TMP/pseudo/SEQNUM.TXT"
cv_drive "$(search "$TMP/pseudo" '*.TXT' names)"
cv_expect_contains "list: 3" "status: Found ... 3 Files"
cv_drive "$(search "$TMP/pseudo" 'linux' text)"
cv_expect_lines "beep
list: 1
list[0]: C:\\REAL.TXT ... linux here 
status: Found ...1 Texts
exit: 0"

# --- a folder of 200,000 entries with 34 MB of address space (the program alone needs about 30,
# the folder's listing about 8 more): the listing fails for lack of memory, and the search stops
# and says so (never a quiet "Found ... 0 Files"); the program goes on. Under a limit on the address space the file system reads nothing ahead: the plain path.
if grep -q '^CORVANE_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null; then
  echo "note: sanitizer build: a memory limit is left to the plain build" >&2
  exit 0
fi
mkdir "$TMP/wide"
python3 -c "
import os, sys
for i in range(200000): os.close(os.open(sys.argv[1] + '/f%07d.txt' % i, os.O_CREAT | os.O_WRONLY, 0o644))
" "$TMP/wide"
printf 'drives C=%s\ncwd %s\ntype zzz\nclick HOWMANYWND\npick 5\nkey Enter\nprint status\nclick CANCELWND\n' "$TMP/wide" "$TMP/wide" >"$TMP/wide.script"
out=$( (ulimit -v 34816; timeout 120 "$BUILD/corvane-drive" "$TMP/wide.script") 2>&1)
CV_STATUS=$? CV_OUT=$out
cv_expect_status 0
cv_expect_lines "beep
msgbox: Sorry,  not enough Memory to finish the Search
  caption: Out of Memory
  style: 0x10
  answer: ok
status: Found ... 0 Files
exit: 0"
# The same for the best match and for a text search; with a second drive (all drives are searched
# by default), the later drive is not searched (its file is not listed).
mkdir "$TMP/second"
printf 'zzz\n' >"$TMP/second/ZZZ.TXT"
for how in best text; do
  if [ $how = best ]; then setup='type zzz.txt'; else setup='click TEXTWND
click EDITWND
type zzz'; fi
  printf 'drives C=%s;D=%s\ncwd %s\n%s\nkey Enter\nprint status\nprint list\nclick CANCELWND\n' \
    "$TMP/wide" "$TMP/second" "$TMP/wide" "$setup" >"$TMP/wide.script"
  out=$( (ulimit -v 34816; timeout 120 "$BUILD/corvane-drive" "$TMP/wide.script") 2>&1)
  CV_STATUS=$? CV_OUT=$out
  cv_expect_status 0
  cv_expect_contains "msgbox: Sorry,  not enough Memory to finish the Search"
  case "$out" in *'D:\'*) cv_fail "$how: the drive after the one that ran out of memory was searched" ;; esac
  # without the limit, D: is searched
  out=$(timeout 120 "$BUILD/corvane-drive" "$TMP/wide.script" 2>&1)
  CV_STATUS=$? CV_OUT=$out
  case "$out" in *'D:\ZZZ.TXT'*) ;; *) cv_fail "$how: without the limit D: was not searched" ;; esac
  case "$out" in *msgbox*) cv_fail "$how: a box without the limit" ;; esac
done
# With 40 MB the same folder is listed whole (the file system's workers take nothing from it).
printf 'drives C=%s\ncwd %s\ntype F0199999.TXT\nclick HOWMANYWND\npick 5\nkey Enter\nprint status\nclick CANCELWND\n' "$TMP/wide" "$TMP/wide" >"$TMP/wide.script"
out=$( (ulimit -v 40960; timeout 120 "$BUILD/corvane-drive" "$TMP/wide.script") 2>&1)
CV_STATUS=$? CV_OUT=$out
cv_expect_status 0
cv_expect_lines "beep
status: Found ... 1 Files
exit: 0"
