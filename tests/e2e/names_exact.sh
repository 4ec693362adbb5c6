#!/usr/bin/env bash
# The exact file-name search end to end: result lines and their order, what is never listed, the
# found-count line, a stop, a query that names another folder, and a full results list.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
T=$TMP

# exact QUERY DRIVE_ROOT: a script that runs an exact search for QUERY on drive C and prints the
# list, the status line and the buttons.
exact() {
  cat <<S
drives C=$2
cwd $2
type $1
click HOWMANYWND
pick 5
key Enter
print list
print status
print buttons
click CANCELWND
S
}
ending='button SEARCHWND: &Search enabled
button CANCELWND: &Cancel enabled
exit: 0'

# --- the root's matches come first
cv_mk c1/COMMAND.COM c1/DOS/COMMAND.COM c1/DOS/OTHER.COM
exact COMMAND.COM "$T/c1" | cv_run "COMMAND.COM at the root and in DOS" "beep
list: 2
list[0]: C:\\COMMAND.COM
list[1]: C:\\DOS\\COMMAND.COM
status: Found ... 2 Files
$ending"

# --- plain files only: no hidden file, no hidden folder's files, no directory, no linked folder
cv_mk c2/README.TXT c2/.HIDDEN.TXT c2/.hid/IN.TXT c2/SUB/B.DAT c2/SUB/a.txt
mkdir -p "$T/c2/DIR.TXT"
ln -s "$T/c2/SUB" "$T/c2/LINK"
exact '*.*' "$T/c2" | cv_run "*.* lists every plain file" "beep
list: 3
list[0]: C:\\README.TXT
list[1]: C:\\SUB\\B.DAT
list[2]: C:\\SUB\\A.TXT
status: Found ... 3 Files
$ending"
exact '*.TXT' "$T/c2" | cv_run "hidden files, folders and matching directories are not listed" "beep
list: 2
list[0]: C:\\README.TXT
list[1]: C:\\SUB\\A.TXT
status: Found ... 2 Files
$ending"

# --- a query in lower case finds the upper-case names; the lines show them in upper case
cv_mk c3/autoexec.bat c3/X/run.BAT c3/X/NOTBAT.TXT
exact '*.bat' "$T/c3" | cv_run "*.bat finds *.BAT" "beep
list: 2
list[0]: C:\\AUTOEXEC.BAT
list[1]: C:\\X\\RUN.BAT
status: Found ... 2 Files
$ending"

exact 'NOSUCH.*' "$T/c3" | cv_run "no match" "beep
list: 0
status: Found ... 0 Files
$ending"

# --- a query naming another folder or a drive is no name pattern: nothing is listed (taken as a
# pattern, SUB\*.* would list SUB's files under the root's path)
for q in 'SUB\*.*' '..\*.*' 'C:*.*' 'SUB/*.*'; do
  exact "$q" "$T/c2" | cv_run "query $q lists nothing" "beep
list: 0
status: Found ... 0 Files
$ending"
done

# --- a stop: Alt+S is taken by the pump of the third directory (the first pump takes the Enter
# key's release, the second the Alt key's press), so D2 and after are not searched
cv_mk c4/A.TXT c4/D1/B.TXT c4/D2/C.TXT c4/D3/D.TXT c4/D4/E.TXT
cv_run "a stop shows the found count and &Search" "button SEARCHWND: &Stop Search enabled
button CANCELWND: &Cancel disabled
beep
list: 2
list[0]: C:\\A.TXT
list[1]: C:\\D1\\B.TXT
status: Found ... 2 Files
$ending" <<S
drives C=$T/c4
cwd $T/c4
type *.TXT
click HOWMANYWND
pick 5
during 1 print buttons
during 1 key Alt+S
key Enter
print list
print status
print buttons
click CANCELWND
S

# --- a full list: the refused line is reported once, the count shows what was listed, and the
# Search button reads &Search again
mkdir -p "$T/c5/MANY" "$T/c5/NEXT"
(cd "$T/c5/MANY" && seq -f 'F%05g.TXT' 0 32767 | xargs touch)
printf 'x' >"$T/c5/NEXT/LAST.TXT"
cv_run "a full list ends the search" "msgbox: Not Able To Post All Finds
  caption: 
  style: 0x30
  answer: ok
beep
status: Found ... 32767 Files
$ending" <<S
drives C=$T/c5
cwd $T/c5
type *.TXT
click HOWMANYWND
pick 5
key Enter
print status
print buttons
click CANCELWND
S

