#!/usr/bin/env bash
# corvane-path over a tree of bad names: names with blanks, many dots, no base, bytes that are not
# UTF-8, a newline, 255-byte names, names that collide once upper-cased, 30 names of one alias
# family, 300 levels of nesting, 20,000 entries in one folder, link loops, a FIFO, a socket and a
# dangling link. Every file an exact name search lists maps back (with -0) to its host path, and
# the host paths are exactly the files of the tree that the walk reaches, found by find; entries
# the searches never list (hidden names, folders deeper than the walk goes, the special files)
# resolve too.
source "$(dirname "$0")/lib.sh"
command -v python3 >/dev/null || cv_fail "python3 is needed to make the socket"
cv_tmpdir
T="$TMP/tree"
mkdir -p "$T"/{alias,big,odd,special,"Long Folder Name"/"Long Folder Name"}

for i in $(seq -w 1 30); do printf x >"$T/alias/longname$i.txt"; done
(cd "$T/big" && seq -f 'F%05g.DAT' 0 19999 | xargs touch)
odd_names=(".hidden.txt" ".txt" "A.TXT" "My Letter.txt" "$(printf 'N%.0s' $(seq 251)).txt" "a b c.txt"
           "a.txt" $'caf\xe9.txt' "many.dots.in.name.txt" "trailing." $'\xff\xfe.txt' $'new\nline.txt'
           "x.tar.gz" "..." "-dash" "back\\slash.txt")
for n in "${odd_names[@]}"; do printf x >"$T/odd/$n"; done
for n in "My Letter.txt" "My Letter.doc" "a.txt" "A.TXT"; do printf x >"$T/Long Folder Name/Long Folder Name/$n"; done
printf x >"$T/special/REAL.TXT"
ln -s REAL.TXT "$T/special/link.txt"
mkfifo "$T/special/pipe.txt"
python3 -c 'import socket,sys; s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1])' "$T/special/sock.txt"
ln -s nowhere "$T/special/dangling.txt"
ln -s . "$T/special/loop"
ln -s loopb "$T/special/loopa"
ln -s loopa "$T/special/loopb"
# The walk passes over a folder whose search pattern would pass 240 characters: depth 117 is the
# deepest it searches.
d="$T"
for k in $(seq 1 300); do
  d="$d/d"
  mkdir "$d"
  case $k in 1|117|118|300) printf x >"$d/DEEP.TXT" ;; esac
done

# ---- every file an exact search for *.* lists
cv_drive "drives C=$T
cwd $T
type *.*
click HOWMANYWND
pick 5
key Enter
print list
click CANCELWND"
cv_expect_status 0
listed=$(printf '%s\n' "$CV_OUT" | sed -n 's/^list\[[0-9]*\]: //p')
[ -n "$listed" ] || cv_fail "the exact search listed nothing"
listed_count=$(printf '%s\n' "$listed" | wc -l)
CV_OUT="(the list of $listed_count lines)"

out="$TMP/host" err="$TMP/err"
printf '%s\n' "$listed" | CORVANE_DRIVES="C=$T" timeout 120 "$BUILD/corvane-path" -0 >"$out" 2>"$err"
status=$?
CV_ERR=$(cat "$err")
[ "$status" -eq 0 ] || cv_fail "corvane-path ended with $status on the listed lines: $CV_ERR"
[ -z "$CV_ERR" ] || cv_fail "corvane-path complained about listed lines: $CV_ERR"
[ "$(tr -cd '\0' <"$out" | wc -c)" -eq "$listed_count" ] || cv_fail "not one host path per listed line"

# The files of the tree that the walk reaches: regular files and links to them, no hidden name,
# nothing deeper than 117 folders. find knows nothing of 8.3 names: it is the independent side.
deepest="$T/$(printf 'd/%.0s' $(seq 118))"
(find "$T" -path "$deepest*" -prune -o \( -type f -o -xtype f \) ! -name '.*' -print0) 2>/dev/null | LC_ALL=C sort -z >"$TMP/want"
LC_ALL=C sort -z "$out" >"$TMP/got"
cmp -s "$TMP/want" "$TMP/got" || cv_fail "the host paths differ from the files of the tree:
$(diff <(tr '\0' '\n' <"$TMP/want") <(tr '\0' '\n' <"$TMP/got") | head -20)"
# ... and in the order listed, each line gives its own file: the 8.3 name of each host path's
# last component is the last component of its line (or an alias of it when it is not 8.3)
paste -d '\t' <(printf '%s\n' "$listed") <(tr '\n\0' '?\n' <"$out") >"$TMP/pairs"
while IFS=$'\t' read -r dos host; do
  base=${host##*/} short=${dos##*\\}
  if [ "${base^^}" != "$short" ] && [[ "$short" != *"~"* ]]; then
    cv_fail "$dos gave $host"
  fi
done <"$TMP/pairs"

# ---- entries no search lists still resolve, and the nested alias folders keep their own names
dos_deep() { local p="C:" k; for k in $(seq 1 "$1"); do p="$p\\D"; done; printf '%s\\DEEP.TXT' "$p"; }
host_deep() { local p="$T" k; for k in $(seq 1 "$1"); do p="$p/d"; done; printf '%s/DEEP.TXT' "$p"; }
long_host="$(printf 'N%.0s' $(seq 251)).txt"
cases=(
  'C:\ODD\_~1.TXT'              "$T/odd/.txt"
  'C:\ODD\HIDDEN~1.TXT'         "$T/odd/.hidden.txt"
  'C:\ODD\NNNNNN~1.TXT'         "$T/odd/$long_host"
  'C:\ODD\NEW_LI~1.TXT'         "$T/odd/"$'new\nline.txt'
  'C:\ODD\CAF_~1.TXT'           "$T/odd/"$'caf\xe9.txt'
  'C:\ODD\__~1.TXT'             "$T/odd/"$'\xff\xfe.txt'
  'C:\ODD\BACK_S~1.TXT'         "$T/odd/back\\slash.txt"
  'C:\ODD\-DASH'                "$T/odd/-dash"
  'C:\ODD\_~1'                  "$T/odd/..."
  'c:\odd\xtar~1.gz'            "$T/odd/x.tar.gz"
  'C:\LONGFO~1\LONGFO~1\A~1.TXT' "$T/Long Folder Name/Long Folder Name/a.txt"
  'C:\LONGFO~1\LONGFO~1\MYLETT~1.DOC' "$T/Long Folder Name/Long Folder Name/My Letter.doc"
  'C:\LONGFO~1\LONGFO~1\..\LONGFO~1\.\MYLETT~1.TXT' "$T/Long Folder Name/Long Folder Name/My Letter.txt"
  'C:\SPECIAL\PIPE.TXT'         "$T/special/pipe.txt"
  'C:\SPECIAL\LINK.TXT'         "$T/special/link.txt"
  'C:\SPECIAL\LOOP'             "$T/special/loop"
  "$(dos_deep 118)"             "$(host_deep 118)"
  "$(dos_deep 300)"             "$(host_deep 300)"
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  dos=${cases[i]} want=${cases[i + 1]}
  got=$(CORVANE_DRIVES="C=$T" "$BUILD/corvane-path" -0 "$dos" | tr '\0' '#') || cv_fail "$dos: corvane-path failed"
  [ "$got" = "$want#" ] || cv_fail "$dos gave '$got', expected '$want'"
done
# a link to a file is named only where CorVane would read it: inside its drive
mkdir "$TMP/outside"
printf x >"$TMP/outside/secret.txt"
ln -s "$TMP/outside/secret.txt" "$T/special/out.txt"
ln -s ../../outside/secret.txt "$T/special/up.txt"
for dos in 'C:\SPECIAL\OUT.TXT' 'C:\SPECIAL\UP.TXT'; do
  CV_OUT=$(CORVANE_DRIVES="C=$T" "$BUILD/corvane-path" "$dos" 2>&1)
  CV_STATUS=$?
  cv_expect_status 1
  cv_expect_lines "corvane-path: argument 1: \"$dos\" is a link that leads out of its drive"
done
# a link to a folder is listed, never entered: what lies "inside" it names nothing
if CORVANE_DRIVES="C=$T" "$BUILD/corvane-path" 'C:\SPECIAL\LOOP\REAL.TXT' >/dev/null 2>&1; then
  cv_fail "a path through a link to a folder was resolved"
fi
exit 0
