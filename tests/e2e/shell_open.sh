#!/usr/bin/env bash
# Ctrl+O and Alt+O: the selected result's file, or its folder, handed to a stub xdg-open on PATH
# that records its arguments (NUL-separated) and how it was started. Names with blanks, quotes,
# leading dashes, newlines and bytes that are no UTF-8 reach it as one argument each, unchanged;
# the program does not wait for it; what cannot be opened gets a message box.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
mkdir -p "$TMP/bin" "$TMP/none" "$TMP/log"
# The stub waits for the test's go-ahead, so that the program has long gone on when it records.
cat >"$TMP/bin/xdg-open" <<'STUB'
#!/bin/sh
PATH=/usr/local/bin:/usr/bin:/bin  # its own tools, whatever PATH the program had
how="sid $(cut -d' ' -f6 /proc/$$/stat) pid $$
fd0 $(readlink /proc/$$/fd/0)
fd1 $(readlink /proc/$$/fd/1)
fd2 $(readlink /proc/$$/fd/2)"
for fd in /proc/$$/fd/*; do readlink "$fd"; done >"$STUB_LOG.fds"
while [ ! -e "$STUB_GO" ]; do sleep 0.05; done
printf '%s\n' "$how" >"$STUB_LOG.how"
printf '%s\0' "$@" >"$STUB_LOG.args"
mv "$STUB_LOG.args" "$STUB_LOG"
STUB
chmod +x "$TMP/bin/xdg-open"

# open_one NAME KEY: NAME alone on a drive of its own, found by an exact search, selected, KEY.
# Sets WANT to the host path the opener should get.
n=0
open_one() {
  n=$((n + 1))
  local drive="$TMP/d$n"
  mkdir -p "$drive"
  printf 'x' >"$drive/$1"
  rm -f "$TMP/go"
  PATH="$TMP/bin:$PATH" STUB_GO="$TMP/go" STUB_LOG="$TMP/log/$n" cv_drive "drives C=$drive
key Alt+L
key End
key Alt+F
type *.*
key Enter
click FOUNDWND 0
key $2
print status"
  cv_expect_status 3
  [ -e "$TMP/log/$n" ] && cv_fail "the opener recorded before it was let go: the program waited for it"
  touch "$TMP/go"
  local i
  for ((i = 0; i < 200; i++)); do [ -e "$TMP/log/$n" ] && break; sleep 0.05; done
  [ -e "$TMP/log/$n" ] || cv_fail "the opener never ran for [$1]"
}

# ---- file names that a shell or a careless argument list would break
names=("a b.txt" "it's \"quoted\".txt" "-rf.txt" "--help" $'new\nline.txt' $'caf\xe9.txt' 'tab	x.txt' '$(touch pwned).txt')
for name in "${names[@]}"; do
  open_one "$name" Ctrl+O
  cmp -s "$TMP/log/$n" <(printf '%s\0' "$TMP/d$n/$name") ||
    cv_fail "the opener got $(od -c "$TMP/log/$n" | head -5) for [$name]"
  case "$CV_OUT" in *"status: Opening C:\\"*) ;; *) cv_fail "no status for [$name]" ;; esac
  [ -e "$TMP/d$n/pwned" ] || [ -e pwned ] && cv_fail "a name was run through a shell"
  how=$(cat "$TMP/log/$n.how")
  read -r _ sid _ pid <<<"$(head -1 <<<"$how")"
  [ "$sid" = "$pid" ] || cv_fail "the opener is not in a session of its own: $how"
  for fd in 0 1 2; do
    grep -qx "fd$fd /dev/null" <<<"$how" || cv_fail "standard stream $fd is not /dev/null: $how"
  done
  grep -q 'socket:\|pipe:' "$TMP/log/$n.fds" && cv_fail "a descriptor of ours went along: $(cat "$TMP/log/$n.fds")"
done

# ---- Alt+O: the folder, from a file in a subfolder
mkdir -p "$TMP/f/My Folder"
printf 'x' >"$TMP/f/My Folder/x.txt"
rm -f "$TMP/go" "$TMP/log/folder"
PATH="$TMP/bin:$PATH" STUB_GO="$TMP/go" STUB_LOG="$TMP/log/folder" cv_drive "drives C=$TMP/f
key Alt+L
key End
key Alt+F
type x.txt
key Enter
click FOUNDWND 0
key Alt+F
key Alt+O
print status"
cv_expect_status 3
cv_expect_contains "status: Opening the folder of C:\\MYFOLD~1\\X.TXT"
touch "$TMP/go"
for ((i = 0; i < 200; i++)); do [ -e "$TMP/log/folder" ] && break; sleep 0.05; done
cmp -s "$TMP/log/folder" <(printf '%s\0' "$TMP/f/My Folder") || cv_fail "Alt+O gave $(od -c "$TMP/log/folder" | head -3)"

# ---- what is not opened, and what the user is told
mkdir -p "$TMP/r"
printf 'x' >"$TMP/r/gone.txt"
printf 'x' >"$TMP/r/keep.txt"
chmod 000 "$TMP/r/keep.txt"
search_all="drives C=$TMP/r
key Alt+L
key End
key Alt+F
type *.*
key Enter"
box() { printf 'msgbox: %s\n  caption: \n  style: 0x%s\n  answer: ok' "$1" "$2"; }
# refused NAME PATH SEARCH STEPS WANT: after the search's beep, the steps give WANT.
refused() {
  echo "case: $1" >&2
  PATH="$2" STUB_GO="$TMP/go" STUB_LOG="$TMP/log/refused" cv_drive "$3
$4"
  cv_expect_lines "beep
$5
end: running"
}
refused "nothing selected" "$TMP/bin:$PATH" "$search_all" "key Ctrl+O
print status" "status: Must Select ONE file only to Read"
refused "two lines selected" "$TMP/bin:$PATH" "$search_all" "click FOUNDWND 0
click FOUNDWND 1 shift
key Alt+O
print status" "status: Must Select ONE file only to Read"
refused "an empty line of a best-match listing" "$TMP/bin:$PATH" "drives C=$TMP/r
type gone
key Enter" "click FOUNDWND 5
key Ctrl+O" "$(box "The selected line names no file" 10)"
# No opener: PATH holds neither xdg-open nor gio (for the program only; the test's tools need it).
echo "case: no opener on PATH" >&2
CV_OUT=$(printf '%s\n' "$search_all
click FOUNDWND 0
key Ctrl+O" | timeout 60 env PATH="$TMP/none" "$BUILD/corvane-drive" 2>&1)
CV_STATUS=$?
cv_expect_lines "beep
$(box "No program to open files with: xdg-open (xdg-utils) or gio is needed" 30)
end: running"
# What the program would not read itself is not handed over: a link to a file of a pseudo file
# system, and (for a user other than root, who reads everything) a file without read permission.
ln -s /proc/version "$TMP/r/proc.txt"
refused "a link to a file of a pseudo file system" "$TMP/bin:$PATH" "$search_all" "click FOUNDWND 2
key Ctrl+O" "$(box '"C:\PROC.TXT" is no file that can be opened from the drives' 10)"
# A link to a regular file outside its drive is not followed, as the reader does not follow it.
mkdir -p "$TMP/outside" "$TMP/lk"
printf 'secret' >"$TMP/outside/x.txt"
ln -s "$TMP/outside/x.txt" "$TMP/lk/out.txt"
refused "a link to a file outside its drive" "$TMP/bin:$PATH" "drives C=$TMP/lk
key Alt+L
key End
key Alt+F
type *.*
key Enter" "click FOUNDWND 0
key Ctrl+O" "$(box '"C:\OUT.TXT" is no file that can be opened from the drives' 10)"
if [ "$(id -u)" != 0 ]; then
  refused "a file the program cannot read" "$TMP/bin:$PATH" "$search_all" "click FOUNDWND 1
key Ctrl+O" "$(box '"C:\KEEP.TXT" is no file that can be opened from the drives' 10)"
fi
# While a file is shown the keys do nothing (idle only): the status line keeps the file's path.
refused "while reading" "$TMP/bin:$PATH" "$search_all" "click FOUNDWND 0
key Alt+R
click FOUNDWND 0
key Ctrl+O
key Alt+O
print status
print mode" "beep
status: C:\GONE.TXT
mode: reading"
[ -e "$TMP/log/refused" ] && cv_fail "a refused line reached the opener"

# ---- without xdg-open, gio opens it: "gio open -- PATH"
mkdir -p "$TMP/giobin"
cp "$TMP/bin/xdg-open" "$TMP/giobin/gio"
chmod +x "$TMP/giobin/gio"
rm -f "$TMP/log/gio"
CV_OUT=$(printf '%s\n' "$search_all
click FOUNDWND 0
key Ctrl+O
print status" | STUB_GO="$TMP/go" STUB_LOG="$TMP/log/gio" timeout 60 env PATH="$TMP/giobin" "$BUILD/corvane-drive" 2>&1)
cv_expect_contains "status: Opening C:\GONE.TXT"
for ((i = 0; i < 200; i++)); do [ -e "$TMP/log/gio" ] && break; sleep 0.05; done
cmp -s "$TMP/log/gio" <(printf '%s\0' open -- "$TMP/r/gone.txt") || cv_fail "gio got $(od -c "$TMP/log/gio" | head -3)"
echo "ok $CV_NAME"
