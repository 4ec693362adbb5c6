#!/usr/bin/env bash
# corvane in a terminal, run for real under tmux (a server of its own): the start screen, a
# best-match and an exact name search, the stop key during a long search, the Tab cycle, a copy
# that reaches tmux's buffer through OSC 52, bracketed paste, the mouse, the reader and its close,
# a resize of the pane, the ASCII picture without a UTF-8 locale, and the terminal given back
# after a normal exit, SIGTERM and a stop and continue; labels whole at 80, 100 and 160 columns,
# Shift+Tab, Esc closing a file shown, and Ctrl+O / Alt+O with and without a display.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
export LC_ALL=C.UTF-8  # the test's own tools count characters, not bytes
command -v tmux >/dev/null || cv_fail "tmux is missing (tools/deps.sh test installs it)"

# Each run of corvane gets a tmux server of its own (a new socket), so none ever meets one that
# is still going away; every one is ended at the end.
SERVERS=0
SOCK="corvane-test-$$-0"
T() { tmux -L "$SOCK" -f /dev/null "$@"; }
new_server() {
  T kill-server 2>/dev/null
  SERVERS=$((SERVERS + 1))
  SOCK="corvane-test-$$-$SERVERS"
}
end_servers() {
  local n
  for ((n = 0; n <= SERVERS; n++)); do tmux -L "corvane-test-$$-$n" kill-server 2>/dev/null; done
}
trap 'end_servers; for d in "${CV_TMPDIRS[@]}"; do rm -rf "$d"; done' EXIT

# Under the sanitizers: ncurses keeps the screen it began when it refuses a terminal.
printf 'leak:new_prescr\n' >"$TMP/lsan.supp"
export LSAN_OPTIONS="suppressions=$TMP/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
mkdir -p "$TMP/tree/sub" "$TMP/sparse"
echo hello >"$TMP/tree/letter.txt"
echo world >"$TMP/tree/sub/notes.txt"
# A long text search: 16 GB of nothing (a sparse file), its only "needle" at the very end.
truncate -s 16G "$TMP/sparse/huge.bin"
printf 'needle' >>"$TMP/sparse/huge.bin"

screen() { T capture-pane -p -t main; }
flags() { T display -p -t main '#{alternate_on} #{cursor_flag} #{mouse_sgr_flag} #{mouse_button_flag}'; }
show() { CV_OUT="$(screen)"; CV_ERR="flags: $(flags 2>&1)"; }
fail() { show; cv_fail "$*"; }

# wait_for TEXT: until the pane shows TEXT (30 s at most).
wait_for() {
  local i
  for ((i = 0; i < 300; i++)); do
    case "$(screen)" in *"$1"*) return 0 ;; esac
    sleep 0.1
  done
  fail "the screen never showed [$1]"
}
wait_gone() {
  local i
  for ((i = 0; i < 300; i++)); do
    case "$(screen)" in *"$1"*) ;; *) return 0 ;; esac
    sleep 0.1
  done
  fail "the screen still shows [$1]"
}
keys() { T send-keys -t main "$@"; sleep 0.2; }
# eventually CONDITION MESSAGE: the condition (a shell command) holds within 30 s, else the test fails.
eventually() {
  local i
  for ((i = 0; i < 300; i++)); do
    eval "$1" && return 0
    sleep 0.1
  done
  fail "$2"
}
# To the query box, emptied.
clear_query() { keys M-f End; T send-keys -t main -N 40 BSpace; sleep 0.3; }

# Where the machine lets it, corvane runs in a network namespace of its own, so that another
# corvane of the same user (its single-instance lock is an abstract socket) does not make this one
# a second copy, nor this one another.
NETNS=""
unshare -n true 2>/dev/null && NETNS="unshare -n"

# start DRIVES [ENV...]: corvane in a fresh 80 x 30 pane (COLS columns when set); its exit status goes to $TMP/exit.
# Without a namespace of its own, when another copy holds the lock, close the box and try again.
start() {
  local drives=$1 try
  shift
  for ((try = 0; try < 20; try++)); do
    new_server
    rm -f "$TMP/exit"
    T new-session -d -s main -x "${COLS:-80}" -y 30 \
      "ulimit -c 0; $NETNS env LANG=C.UTF-8 LC_ALL= CORVANE_DRIVES='$drives' $* '$BUILD/corvane'; echo \$? >'$TMP/exit'; exec sleep 600"
    T set-option -s set-clipboard on
    local i
    for ((i = 0; i < 300; i++)); do
      case "$(screen)" in
        *"More Than One Copy"*) keys Enter; sleep 1; continue 2 ;;
        *"CorVane v1.1"*) return 0 ;;
      esac
      sleep 0.1
    done
    fail "corvane did not start"
  done
  fail "another copy held the lock all along"
}
corvane_pid() { pgrep -P "$(T display -p -t main '#{pane_pid}')" -x corvane; }
wait_exit() {
  local i
  for ((i = 0; i < 300; i++)); do
    [ -s "$TMP/exit" ] && return 0
    sleep 0.1
  done
  fail "corvane did not end"
}
# The terminal as it was: the main screen, the cursor shown, no mouse reports.
expect_given_back() {
  eventually '[ "$(flags)" = "0 1 0 0" ]' "the terminal was not given back after $1"
}

# ---- the start screen: all twelve controls
start "C=$TMP/tree"
s=$(screen)
for want in "Search For ..." "║  Search  ║" "[ Cancel ]" "[x] Search All Fixed Drives" "(•) FileNames" "( ) Text" \
  "Items Found ..." "Listing" "[100 Best Matches▼]" " CorVane v1.1 - finds files by name or by the text inside them"; do
  case "$s" in *"$want"*) ;; *) fail "the start screen lacks [$want]" ;; esac
done
[[ "$(echo "$s" | sed -n 2p)" == "┌──"* ]] || fail "no frame round the query box"
[[ "$(echo "$s" | sed -n 8p)" == "┌──"* ]] || fail "no frame round the results list"
eventually '[ "$(flags)" = "1 1 1 1" ]' "not on the alternate screen with the caret and mouse reports"

# ---- a best-match name search lists its lines, the best first
keys leter Enter
wait_for "C:\\LETTER.TXT"
eventually '[ "$(screen | sed -n 9p)" = "│C:\\LETTER.TXT                                                                 ▲" ]' \
  "the best match is not the first line"

# ---- an exact name search: Alt+L and Down to " All Exact Matches", a new query
keys M-l Down Down Down Down Down Down
wait_for "All Exact Matc"
clear_query
keys notes.txt Enter
wait_for "Found ... 1 Files"
wait_for "C:\\SUB\\NOTES.TXT"
case "$(screen)" in *"C:\\LETTER.TXT"*) fail "the exact search listed a name that does not match" ;; esac

# ---- the Tab cycle: query box (the caret shows), match count, results list, query box again
keys M-f
eventually '[ "$(T display -p -t main "#{cursor_flag} #{cursor_y}")" = "1 2" ]' "the caret is not in the query box"
keys Tab
eventually '[ "$(T display -p -t main "#{cursor_flag}")" = "0" ]' "the caret stayed after Tab"
eventually 'T capture-pane -p -e -t main | sed -n 7p | grep -q $'"'"'\e\\[7m All Exact'"'"'' \
  "the match-count box does not show the focus"
keys Tab
eventually 'T capture-pane -p -e -t main | sed -n 9p | grep -q $'"'"'\e\\[4mC:'"'"'' "the results list does not show the focus"
keys Tab
eventually '[ "$(T display -p -t main "#{cursor_flag} #{cursor_y}")" = "1 2" ]' "Tab did not come back to the query box"

# ---- a copy reaches tmux's buffer through OSC 52 (the line chosen with a click)
T send-keys -t main -l $'\e[<0;5;9M\e[<0;5;9m'
sleep 0.3
keys M-p
for ((i = 0; i < 50; i++)); do T show-buffer >/dev/null 2>&1 && break; sleep 0.1; done
[ "$(T show-buffer 2>&1)" = $'C:\\SUB\\NOTES.TXT\r' ] || fail "tmux's buffer holds [$(T show-buffer 2>&1)]"

# ---- the reader and its close (Alt+R shows the selected file, Alt+C closes it)
keys M-r
wait_for "world"
wait_for "Close"
keys M-c
wait_gone "world"
wait_for "[ Cancel ]"

# ---- bracketed paste into the query box
keys M-f
T set-buffer "pasted"
T paste-buffer -p -t main
wait_for "pasted"

# ---- a raw 0x9B byte (an 8-bit CSI to some terminals) inside a paste is pasted text: the paste
# ends at its end marker and the keys after it arrive
T set-buffer $'x\x9by'
T paste-buffer -p -t main
keys after9b
wait_for "after9b"

# ---- the mouse: a click on "( ) Text" turns it on; a double click on a line opens it
T send-keys -t main -l $'\e[<0;51;5M\e[<0;51;5m'
wait_for "(•) Text"
T send-keys -t main -l $'\e[<0;40;5M\e[<0;40;5m'  # back to file names
wait_for "(•) FileNames"
clear_query
keys letter.txt Enter
wait_for "C:\\LETTER.TXT"
T send-keys -t main -l $'\e[<0;5;9M\e[<0;5;9m\e[<0;5;9M\e[<0;5;9m'
wait_for "hello"
keys M-c
wait_gone "hello"

# ---- the wheel scrolls the list (with the focus); Ctrl+click adds a line, a drag selects the
# lines it passes
keys M-l Up
wait_for "[100 Best Matches"
clear_query
keys leter Enter
eventually '[[ "$(screen | sed -n 9p)" == "│C:\\LETTER.TXT"* ]]' "the best search did not list its lines"
T send-keys -t main -l $'\e[<0;5;9M\e[<0;5;9m'  # the list takes the focus
sleep 0.3
T send-keys -t main -l $'\e[<65;5;12M\e[<65;5;12M'
eventually '[[ "$(screen | sed -n 9p)" != "│C:\\LETTER.TXT"* ]]' "the wheel did not scroll the list"
T send-keys -t main -l $'\e[<64;5;12M\e[<64;5;12M\e[<64;5;12M'
eventually '[[ "$(screen | sed -n 9p)" == "│C:\\LETTER.TXT"* ]]' "the wheel did not scroll the list back"
sleep 0.6  # no double click with the click before
T send-keys -t main -l $'\e[<0;5;9M\e[<0;5;9m\e[<16;5;10M\e[<16;5;10m'
sleep 0.3
keys M-p
eventually '[ "$(T show-buffer 2>&1)" = $'"'"'C:\\LETTER.TXT\r\nC:\\SUB\\NOTES.TXT\r'"'"' ]' "Ctrl+click: tmux's buffer holds [$(T show-buffer 2>&1)]"
sleep 0.6
T send-keys -t main -l $'\e[<0;5;9M\e[<32;5;10M\e[<32;5;11M\e[<0;5;11m'
sleep 0.3
keys M-p
eventually '[ "$(T show-buffer 2>&1)" = $'"'"'C:\\LETTER.TXT\r\nC:\\SUB\\NOTES.TXT\r\n\r'"'"' ]' "drag: tmux's buffer holds [$(T show-buffer 2>&1)]"

# ---- a resize of the pane lays the window out again
T resize-window -t main -x 100 -y 24
for ((i = 0; i < 300; i++)); do
  line=$(screen | sed -n 1p)
  [ "${#line}" = 100 ] && break
  sleep 0.1
done
sleep 0.3
s=$(screen)
line=$(echo "$s" | sed -n 1p)
[[ "$line" == "Search For ..."* ]] || fail "no layout after the resize"
[ "${#line}" = 100 ] && [[ "$line" == *"╗" ]] || fail "the Search button is not at the new right edge"
[[ "$(echo "$s" | sed -n 22p)" == "└"* ]] || fail "the results list does not end above the new status line"

# ---- a paste of 3 MiB is read in blocks, not a byte per read, and the keys after it arrive
head -c 3145728 /dev/zero | tr '\0' 'a' >"$TMP/big.txt"
pid=$(corvane_pid)
io() { sed -n "s/^$1: //p" "/proc/$pid/io"; }
reads_before=$(io syscr) bytes_before=$(io rchar)
keys M-f
T load-buffer "$TMP/big.txt"
T paste-buffer -p -t main
eventually '[ $(( $(io rchar) - bytes_before )) -ge 3145728 ]' "corvane did not read the paste"
reads=$(( $(io syscr) - reads_before ))
[ "$reads" -lt 20000 ] || fail "the 3 MiB paste took $reads reads"
T delete-buffer

# ---- the normal exit gives the terminal back
keys M-F4
wait_exit
[ "$(cat "$TMP/exit")" = 0 ] || fail "exit status $(cat "$TMP/exit")"
expect_given_back "a normal exit"

# ---- the stop key during a long search: the search ends early, before the needle at the end
start "C=$TMP/sparse"
T send-keys -t main -l $'\e[<0;51;5M\e[<0;51;5m'  # text
wait_for "(•) Text"
keys M-l Down Down Down Down Down Down
keys M-f needle Enter
wait_for "Stop Sea"
keys Enter
wait_for "Found ...0 Texts"
wait_for "║  Search  ║"
sleep 0.5
case "$(screen)" in *"HUGE.BIN"*) fail "the stopped search went on to the needle" ;; esac

# ---- the signals that end it give the terminal back, and end it as the signal does
kill -TERM "$(corvane_pid)"
wait_exit
[ "$(cat "$TMP/exit")" = 143 ] || fail "exit status $(cat "$TMP/exit") after SIGTERM"
expect_given_back "SIGTERM"
for sig in HUP:129 INT:130 ABRT:134; do
  start "C=$TMP/tree"
  kill -"${sig%:*}" "$(corvane_pid)"
  wait_exit
  [ "$(cat "$TMP/exit")" = "${sig#*:}" ] || fail "exit status $(cat "$TMP/exit") after SIG${sig%:*}"
  expect_given_back "SIG${sig%:*}"
done
# A crash gives the terminal back too and still ends as the crash does (the sanitizers' own
# handlers stand aside here, so that the default action shows in the exit status).
for sig in SEGV:139 BUS:135 FPE:136 ILL:132; do
  start "C=$TMP/tree" "ASAN_OPTIONS=${ASAN_OPTIONS:-}:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0"
  kill -"${sig%:*}" "$(corvane_pid)"
  wait_exit
  [ "$(cat "$TMP/exit")" = "${sig#*:}" ] || fail "exit status $(cat "$TMP/exit") after SIG${sig%:*}"
  expect_given_back "SIG${sig%:*}"
done

# ---- a stop (Ctrl+Z in a shell with job control) gives the terminal back; fg takes it again
# and redraws. The lock may be held by another test: then the box is closed and it is tried again.
for ((try = 0; try < 20; try++)); do
  new_server
  T new-session -d -s main -x 80 -y 30 "env PS1='prompt\$ ' bash --norc --noprofile -i"
  wait_for 'prompt$'
  keys "$NETNS env LANG=C.UTF-8 LC_ALL= CORVANE_DRIVES='C=$TMP/tree' '$BUILD/corvane'" Enter
  for ((i = 0; i < 300; i++)); do
    case "$(screen)" in *"More Than One Copy"* | *"CorVane v1.1"*) break ;; esac
    sleep 0.1
  done
  case "$(screen)" in *"More Than One Copy"*) keys Enter; sleep 1; continue ;; esac
  break
done
wait_for "CorVane v1.1 - finds files"
keys abc
keys C-z
wait_for "Stopped"
expect_given_back "a stop"
keys fg Enter
for ((i = 0; i < 50; i++)); do [ "$(flags)" = "1 1 1 1" ] && break; sleep 0.1; done
[ "$(flags)" = "1 1 1 1" ] || fail "the terminal was not taken again after fg"
wait_for "│abc "
keys M-F4
sleep 0.5
keys "echo ended-\$?" Enter
wait_for "ended-0"
expect_given_back "the exit after a stop"

# ---- bidi controls and zero-width characters from a file's text are shown as controls (·), in
# the reader and the query box (a result's excerpt has them as blanks already), and never reach
# the terminal
mkdir -p "$TMP/bidi"
printf 'alpha\xe2\x80\xaebeta\xe2\x80\x8bgamma\xef\xbb\xbf\xe2\x81\xa6.\n' >"$TMP/bidi/NOTE.TXT"
start "C=$TMP/bidi"
T send-keys -t main -l $'\e[<0;51;5M\e[<0;51;5m'  # text
wait_for "(•) Text"
keys M-l Down Down Down Down Down Down
wait_for "All Exact Matc"
keys M-f alpha Enter
wait_for "Found ...1 Texts"
wait_for "C:\\NOTE.TXT ... alpha beta gamma ."
T send-keys -t main -l $'\e[<0;5;9M\e[<0;5;9m'  # the line chosen with a click
sleep 0.3
keys M-r
wait_for "Close"
eventually '[ "$(screen | grep -c "alpha·beta·gamma··\.")" -ge 1 ]' "the reader does not show the controls"
keys M-c
wait_for "[ Cancel ]"
keys M-f
T set-buffer $'q\xe2\x80\xaeq\xe2\x80\x8fq'
T paste-buffer -p -t main
wait_for "q·q·q"
case "$(T capture-pane -p -t main)" in *$'\xe2\x80\xae'* | *$'\xe2\x80\x8b'* | *$'\xe2\x80\x8f'* | *$'\xef\xbb\xbf'*)
  fail "a bidi control or zero-width character reached the terminal" ;;
esac
keys M-F4
wait_exit

# ---- no UTF-8 locale: the picture in plain ASCII; what corvane says on standard error (here: a
# drive map it ignores) waits until the terminal is given back
start "C=$TMP/no-such-folder" LANG=C
s=$(screen)
for want in "+------" "[x] Search All Fixed Drives" "(*) FileNames" "[100 Best Matchesv]"; do
  case "$s" in *"$want"*) ;; *) fail "the ASCII screen lacks [$want]" ;; esac
done
echo "$s" | LC_ALL=C grep -q $'[\x80-\xff]' && fail "bytes past ASCII without a UTF-8 locale"
case "$s" in *"CORVANE_DRIVES"*) fail "standard error written over the picture" ;; esac
keys M-F4
wait_exit
expect_given_back "a normal exit (ASCII)"
wait_for "corvane: CORVANE_DRIVES ignored"
# ---- labels whole where the window has room: the label before the combo box, " All Exact
# Matches", and during a text search "Stop Search" and "neXt subDIR"
for cols in 80 100 160; do
  COLS=$cols start "C=$TMP/sparse"
  keys M-t
  wait_for "(•) Text"
  keys M-l Down Down Down Down Down Down
  wait_for "Listing ...[ All Exact Matches▼]"
  keys M-f needle Enter
  wait_for "[ neXt subDIR ]"
  wait_for "Stop Search"
  keys Enter
  wait_for "║  Search  ║"
  keys M-F4
  wait_exit
done

# ---- Shift+Tab backwards over Tab's order, Esc closing the file shown, and the open keys: with
# no display there is no desktop to open on; with one, a stub xdg-open gets the path
mkdir -p "$TMP/bin"
printf '#!/bin/sh\nprintf "%%s\\0" "$@" >>"%s"\n' "$TMP/opened" >"$TMP/bin/xdg-open"
chmod +x "$TMP/bin/xdg-open"
for display in "" ":fake"; do
  start "C=$TMP/tree" DISPLAY="$display" WAYLAND_DISPLAY= PATH="$TMP/bin:$PATH"
  keys letter.txt Enter
  wait_for "C:\\LETTER.TXT"
  # the results list has the focus: Shift+Tab to the match count, the query box, the list again
  keys BTab
  eventually 'T capture-pane -p -e -t main | sed -n 7p | grep -q $'"'"'\e\\[7m100 Best'"'"'' \
    "Shift+Tab from the results list did not reach the match count"
  keys BTab
  eventually '[ "$(T display -p -t main "#{cursor_flag} #{cursor_y}")" = "1 2" ]' "Shift+Tab did not reach the query box"
  keys BTab
  eventually 'T capture-pane -p -e -t main | sed -n 9p | grep -q $'"'"'\e\\[4mC:'"'"'' "Shift+Tab did not come back to the results list"
  # a lone Esc closes the file shown (and nothing else)
  T send-keys -t main -l $'\e[<0;5;9M\e[<0;5;9m'
  sleep 0.3
  keys M-r
  wait_for "hello"
  keys Escape
  wait_gone "hello"
  wait_for "[ Cancel ]"
  keys Escape
  sleep 0.5
  [ -n "$(corvane_pid)" ] || fail "Esc ended the program"
  T send-keys -t main -l $'\e[<0;5;9M\e[<0;5;9m'
  sleep 0.3
  if [ -z "$display" ]; then
    keys C-o
    wait_for "No desktop to open files on"
    keys Enter
    wait_gone "No desktop"
    [ -e "$TMP/opened" ] && fail "the opener ran without a desktop"
  else
    keys C-o
    wait_for "Opening C:\\LETTER.TXT"
    keys M-o
    wait_for "Opening the folder of C:\\LETTER.TXT"
    eventually 'cmp -s "$TMP/opened" <(printf "%s\0" "$TMP/tree/letter.txt" "$TMP/tree")' \
      "the opener got [$(od -c "$TMP/opened" 2>&1 | head -3)]"
  fi
  keys M-F4
  wait_exit
done

# ---- a terminal that cannot show the window: it says so and exits with 1
for case in "dumb|the terminal \"dumb\" cannot place the cursor" "no-such-terminal|cannot use the terminal \"no-such-terminal\""; do
  new_server
  T new-session -d -s main -x 200 -y 10 \
    "env -u DISPLAY -u WAYLAND_DISPLAY CORVANE_BACKEND=terminal TERM=${case%%|*} '$BUILD/corvane'; echo exit=\$?; exec sleep 600"
  wait_for "exit=1"
  # the pane's history too: under the sanitizers their own lines at exit (the suppressions used,
  # a thread LeakSanitizer could not stop on a loaded machine) can push the message off the top
  case "$(T capture-pane -p -S - -t main)" in *"corvane: ${case#*|}"*) ;; *) fail "TERM=${case%%|*}: no message" ;; esac
done
exit 0
