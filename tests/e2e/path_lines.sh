#!/usr/bin/env bash
# corvane-path line by line: aliases in several folders (and what an alias names once its folder
# has changed), the copied lines of each of the four searches, bad lines among good ones, -0,
# --help and unknown options, and that it opens folders only, never a file, and writes nothing.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
T="$TMP/tree"
mkdir -p "$T/one" "$T/two/Long Directory Name" "$T/three/Long Directory Name" "$T/NOTES"
for n in "My Letter.txt" "My Letter2.txt" "My Letters.txt" "x.tar.gz" "A.TXT"; do printf x >"$T/one/$n"; done
for n in "a.txt" "A.TXT" "My Letter.txt" "x.tar.gz"; do printf x >"$T/two/$n"; done
printf x >"$T/two/Long Directory Name/"$'caf\xc3\xa9.txt'
printf x >"$T/three/Long Directory Name/My Letter.txt"
printf x >"$T/three/Long Directory Name~"
printf 'Breakfast: toast and tea.\r\nLunch: soup in a tea cup, bread.\r\n' >"$T/NOTES/MENU.TXT"
printf 'a tea pot, a tea pot' >"$T/NOTES/tea pot.txt"

# path LINES... : runs corvane-path over the lines on standard input; OUT, ERR, STATUS
path() {
  printf '%s' "$1" | CORVANE_DRIVES="C=$T;E=$T/one" timeout 60 "$BUILD/corvane-path" "${@:2}" >"$TMP/out" 2>"$TMP/err"
  STATUS=$?
  OUT=$(tr '\0' '#' <"$TMP/out") ERR=$(cat "$TMP/err")
  CV_OUT=$OUT CV_ERR=$ERR CV_STATUS=$STATUS
}
same() {  # NAME EXPECTED ACTUAL
  [ "$2" = "$3" ] || cv_fail "$1: got
$3
expected
$2"
}

# ---- aliases in several folders: each folder numbers its own, in the byte order of its names
cases=(
  'C:\ONE\A.TXT'                  "$T/one/A.TXT"
  'C:\ONE\MYLETT~1.TXT'           "$T/one/My Letter.txt"
  'C:\ONE\MYLETT~2.TXT'           "$T/one/My Letter2.txt"
  'C:\ONE\MYLETT~3.TXT'           "$T/one/My Letters.txt"
  'C:\ONE\XTAR~1.GZ'              "$T/one/x.tar.gz"
  'C:\TWO\A.TXT'                  "$T/two/A.TXT"
  'C:\TWO\A~1.TXT'                "$T/two/a.txt"
  'C:\TWO\MYLETT~1.TXT'           "$T/two/My Letter.txt"
  'c:\two\xtar~1.gz'              "$T/two/x.tar.gz"
  'C:\TWO\LONGDI~1'               "$T/two/Long Directory Name"
  'C:\TWO\LONGDI~1\'              "$T/two/Long Directory Name"
  'C:\TWO\LONGDI~1\CAF_~1.TXT'   "$T/two/Long Directory Name/"$'caf\xc3\xa9.txt'
  'C:\THREE\LONGDI~1\MYLETT~1.TXT' "$T/three/Long Directory Name/My Letter.txt"
  'C:\THREE\LONGDI~2'             "$T/three/Long Directory Name~"
  'C:\THREE\..\..\TWO\.\A~1.TXT'  "$T/two/a.txt"
  'C:\'                           "$T"
  'E:\MYLETT~1.TXT'               "$T/one/My Letter.txt"
  'C:\NOTES\TEAPOT~1.TXT'         "$T/NOTES/tea pot.txt"
)
lines="" want=""
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  lines+="${cases[i]}"$'\n' want+="${cases[i + 1]}"$'\n'
  # each as an argument too
  got=$(CORVANE_DRIVES="C=$T;E=$T/one" "$BUILD/corvane-path" "${cases[i]}") || cv_fail "${cases[i]}: failed as an argument"
  same "${cases[i]} as an argument" "${cases[i + 1]}" "$got"
done
path "$lines"
[ "$STATUS" -eq 0 ] && [ -z "$ERR" ] || cv_fail "the alias lines did not all resolve"
same "the alias lines, in order" "${want%$'\n'}" "$OUT"

# An alias names what its folder holds now: a new name that sorts first takes MYLETT~1.TXT.
printf x >"$T/two/My Letter (old).txt"
path 'C:\TWO\MYLETT~1.TXT'
same "MYLETT~1.TXT after a new name came before it" "$T/two/My Letter (old).txt" "$OUT"
path 'C:\TWO\MYLETT~2.TXT'
same "MYLETT~2.TXT after a new name came before it" "$T/two/My Letter.txt" "$OUT"
rm "$T/two/My Letter (old).txt"

# ---- the copied lines of each search, as the clipboard holds them (CR LF after each)
copied() {  # QUERY ITEM TEXT|NAMES: runs the search, selects every line, copies, prints the clipboard
  local kind=NAMESWND
  [ "$3" = text ] && kind=TEXTWND
  cv_drive "drives C=$T
cwd $T
click $kind
click EDITWND
type $1
click HOWMANYWND
pick $2
key Enter
click FOUNDWND 0
key Shift+End
key Alt+P
print list
print clipboard
click CANCELWND"
  cv_expect_status 0
  printf '%s\n' "$CV_OUT" | sed -n 's/^clipboard: //p' | sed 's/\\x0D\\x0A/\r\n/g'
}
for search in "exact names|MYLETT*.TXT|5|names|$T/one/My Letter.txt|$T/one/My Letter2.txt|$T/one/My Letters.txt|$T/three/Long Directory Name/My Letter.txt|$T/two/My Letter.txt" \
              "best names|MENU.TXT|0|names|$T/NOTES/MENU.TXT" \
              "exact text|soup in|5|text|$T/NOTES/MENU.TXT" \
              "best text|tea pot|0|text|$T/NOTES/tea pot.txt"; do
  IFS='|' read -r name query item kind expected <<<"$search"
  clip=$(copied "$query" "$item" "$kind")
  [[ "$clip" == *$'\r'* ]] || cv_fail "$name: the clipboard holds no CR LF lines: $clip"
  [ "$kind" = text ] && { [[ "$clip" == *" ... "* ]] || cv_fail "$name: no excerpt in the copied line: $clip"; }
  path "$clip"
  [ "$STATUS" -eq 0 ] && [ -z "$ERR" ] || cv_fail "$name: the copied lines did not all resolve"
  same "$name: copied lines" "$(tr '|' '\n' <<<"$expected" | LC_ALL=C sort)" "$(LC_ALL=C sort <<<"$OUT")"
  # in the order copied
  same "$name: in order" "$(printf '%s\n' "$clip" | tr -d '\r' | sed 's/ .*//' | while IFS= read -r l; do
    CORVANE_DRIVES="C=$T" "$BUILD/corvane-path" "$l"; done)" "$OUT"
done

# ---- bad lines among good ones: a message naming each bad line, nothing printed for it, exit 1
bad=$'C:\\ONE\\A.TXT\n'$'\n'$' C:\\ONE\\A.TXT\n'$'ONE\\A.TXT\n'$'\\ONE\\A.TXT\n'$'Q:\\A.TXT\n'$'1:\\A.TXT\n'
bad+=$'C:\\ONE\\NOPE.TXT ... text\n'$'C:\\ONE\\A.TXT\\X\n'$'C:\\ONE\\*.TXT\n'$'C:\\NOPE\\A.TXT\n'$'C:\\N\eE[2J\n'
bad+=$'C:\\TWO\\A~1.TXT\r\n'$'\r\n'$'C:\\ONE\\XTAR~1.GZ'
path "$bad"
[ "$STATUS" -eq 1 ] || cv_fail "bad lines: exit status $STATUS, expected 1"
same "bad lines: the good ones, in order" "$T/one/A.TXT
$T/two/a.txt
$T/one/x.tar.gz" "$OUT"
same "bad lines: the messages" 'corvane-path: line 2: no path in ""
corvane-path: line 3: no path in " C:\ONE\A.TXT"
corvane-path: line 4: "ONE\A.TXT" has no drive letter
corvane-path: line 5: "\ONE\A.TXT" has no drive letter
corvane-path: line 6: "Q:\A.TXT": Q: is no drive
corvane-path: line 7: "1:\A.TXT" has no drive letter
corvane-path: line 8: "C:\ONE\NOPE.TXT" names nothing
corvane-path: line 9: "C:\ONE\A.TXT\X" names nothing
corvane-path: line 10: "C:\ONE\*.TXT" names nothing
corvane-path: line 11: "C:\NOPE\A.TXT" names nothing
corvane-path: line 12: "C:\N\x1BE[2J" names nothing
corvane-path: line 14: no path in ""' "$ERR"
# arguments are named by their number; a good run after bad ones still ends with 1
CORVANE_DRIVES="C=$T" "$BUILD/corvane-path" 'C:\ONE\A.TXT' 'Q:\X' >"$TMP/out" 2>"$TMP/err"
STATUS=$?
[ "$STATUS" -eq 1 ] || cv_fail "bad argument: exit status $STATUS"
same "bad argument: output" "$T/one/A.TXT" "$(cat "$TMP/out")"
same "bad argument: message" 'corvane-path: argument 2: "Q:\X": Q: is no drive' "$(cat "$TMP/err")"
# no input at all is no failure
path ""
[ "$STATUS" -eq 0 ] && [ -z "$OUT$ERR" ] || cv_fail "empty input: status $STATUS"

# ---- one line of 200 MB: held only in part (the run stays small) and echoed cut short, with
# its length; the good line after it still resolves
command -v /usr/bin/time >/dev/null || cv_fail "/usr/bin/time is not installed"
{ head -c 200000000 /dev/zero | tr '\0' 'x'; printf '\nC:\\ONE\\A.TXT\n'; } |
  CORVANE_DRIVES="C=$T" timeout 120 /usr/bin/time -f '%M' -o "$TMP/rss" "$BUILD/corvane-path" >"$TMP/out" 2>"$TMP/err"
STATUS=$?
[ "$STATUS" -eq 1 ] || cv_fail "a 200 MB line: exit status $STATUS"
same "a 200 MB line: the line after it" "$T/one/A.TXT" "$(cat "$TMP/out")"
same "a 200 MB line: the message" "corvane-path: line 1: \"$(head -c 200 /dev/zero | tr '\0' x)... (200000000 bytes)\" has no drive letter" "$(cat "$TMP/err")"
# under the sanitizers the run's own base is larger; 200 MB held would pass either bound
rss_kb=$(tail -n 1 "$TMP/rss")
[ "$rss_kb" -lt 150000 ] || cv_fail "a 200 MB line: corvane-path took $rss_kb kB"

# ---- -0, --, --help, an unknown option
path $'C:\\ONE\\A.TXT\nC:\\ONE\\MYLETT~1.TXT\n' -0
same "-0" "$T/one/A.TXT#$T/one/My Letter.txt#" "$OUT"
got=$(CORVANE_DRIVES="C=$T" "$BUILD/corvane-path" -0 -- 'C:\ONE\A.TXT' | tr '\0' '#')
same "-0 --" "$T/one/A.TXT#" "$got"
help=$("$BUILD/corvane-path" --help) || cv_fail "--help failed"
for piece in "usage: corvane-path [-0] [DOS-PATH...]" "xclip -o -selection clipboard | corvane-path" "-0 " \
             "CORVANE_DRIVES" "first blank" "Exit status"; do
  [[ "$help" == *"$piece"* ]] || cv_fail "--help lacks: $piece"
done
"$BUILD/corvane-path" --nonsense >"$TMP/out" 2>"$TMP/err" </dev/null
STATUS=$?
[ "$STATUS" -eq 2 ] && [ ! -s "$TMP/out" ] && grep -q 'unknown option "--nonsense"' "$TMP/err" ||
  cv_fail "an unknown option: status $STATUS, $(cat "$TMP/err")"

# ---- it opens folders only, never a file, and writes nothing but its output
command -v strace >/dev/null || cv_fail "strace is not installed (tools/deps.sh installs it)"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
printf '%s' "$lines" | CORVANE_DRIVES="C=$T;E=$T/one" timeout 60 strace -f -qq -y -o "$TMP/trace" \
  -e trace=open,openat,openat2,creat,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,truncate,ftruncate,write,pwrite64,writev \
  "$BUILD/corvane-path" >"$TMP/out" 2>"$TMP/err"
STATUS=$?
[ "$STATUS" -eq 0 ] || cv_fail "the traced run ended with $STATUS: $(cat "$TMP/err")"
# a folder is opened by its whole path or relative to its parent's descriptor (strace -y names it)
grep -qF -e "\"$T/two\"" -e "<$T>, \"two\"" "$TMP/trace" || cv_fail "the trace does not show the folders listed"
# a file opens by its path, relative to its folder's descriptor, or through /proc/self/fd
opened_in_tree=$(grep -E "open(at2?)?\(" "$TMP/trace" | grep -F -e "\"$T" -e "<$T" -e '"/proc/self/fd/' | grep -v O_DIRECTORY)
[ -z "$opened_in_tree" ] || cv_fail "a file of the tree was opened: $opened_in_tree"
written=$(grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|creat\(|rename|unlink|mkdir|truncate' "$TMP/trace"
          grep -E '(write|pwrite64|writev)\(' "$TMP/trace" | grep -vE '(write|pwrite64|writev)\(([12]<|[0-9]+<pipe:)')
[ -z "$written" ] || cv_fail "corvane-path wrote: $written"
exit 0
