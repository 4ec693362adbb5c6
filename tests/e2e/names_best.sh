#!/usr/bin/env bash
# The best-match file-name search end to end: the ranking and its empty lines, the upper-cased
# query, the table kept over all fixed drives, equal scores in the table's own order, the first of
# equal best with one match, a stop, and a drive with no files.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
T=$TMP

# best QUERY ITEM DRIVES [CWD]: a best-match search with combo item ITEM (0 = 1 best ... 4 = 100)
best() {
  cat <<S
drives $3
cwd ${4:-/}
type $1
click HOWMANYWND
pick $2
key Enter
print list
print status
print buttons
click CANCELWND
S
}
done_lines='status: Search Completed.   Click on item to highlight
button SEARCHWND: &Search enabled
button CANCELWND: &Cancel enabled
exit: 0'

# LETTER.DOC 32784, MYLETTER.TXT 32771, LTR 32763; two slots stay empty
cv_mk c1/LETTER.DOC c1/LTR c1/DOCS/MYLETTER.TXT
for q in LETTER letter; do
  best "$q" 1 "C=$T/c1" "$T/c1" | cv_run "five best for $q" "beep
list: 5
list[0]: C:\\LETTER.DOC
list[1]: C:\\DOCS\\MYLETTER.TXT
list[2]: C:\\LTR
list[3]: 
list[4]: 
$done_lines"
done

# all fixed drives: the table is emptied before C only, so D's ranking holds C's files too
cv_mk c2/LTR c2/ZZZ d2/LETTER.DOC d2/LETTERS.TXT
best LETTER 1 "C=$T/c2;D=$T/d2" "$T/c2" | cv_run "the ranking covers all fixed drives" "beep
list: 5
list[0]: D:\\LETTER.DOC
list[1]: D:\\LETTERS.TXT
list[2]: C:\\LTR
list[3]: C:\\ZZZ
list[4]: 
$done_lines"

# equal scores: for the query Q, A1 and ZA score 32761 and QB, QC, QD 32770. Offered in the
# listing's order they fill slots 1, 5, 4, 3, 2; the listing after the root sorts them to QC QB QD
# A1 ZA, and the final listing sorts that again to QD QB QC ZA A1 (a stable sort would keep
# QB QC QD A1 ZA)
cv_mk c3/A1 c3/QB c3/QC c3/QD c3/ZA
best Q 1 "C=$T/c3" "$T/c3" | cv_run "equal scores in the table's order" "beep
list: 5
list[0]: C:\\QD
list[1]: C:\\QB
list[2]: C:\\QC
list[3]: C:\\ZA
list[4]: C:\\A1
$done_lines"

# one best match: of XAB and YAB (both 32769 for AB) the first offered stays
cv_mk c4/XAB c4/YAB c4/SUB/XXXAB
best AB 0 "C=$T/c4" "$T/c4" | cv_run "one best match keeps the first of equals" "beep
list: 1
list[0]: C:\\XAB
$done_lines"

# twelve characters are taken, the thirteenth dropped: XXXXXXXXXXXXQ scores as XXXXXXXXXXXX,
# for which Z (32730) beats QQ (32728); XXXXXXXXXXXQ makes QQ win (32733)
cv_mk c5/QQ c5/Z
best XXXXXXXXXXXXQ 0 "C=$T/c5" "$T/c5" | cv_run "the thirteenth character is dropped" "beep
list: 1
list[0]: C:\\Z
$done_lines"
best XXXXXXXXXXXQ 0 "C=$T/c5" "$T/c5" | cv_run "the twelfth character is taken" "beep
list: 1
list[0]: C:\\QQ
$done_lines"

# a drive with no plain files lists the empty table
mkdir -p "$T/c6/EMPTY"
best LETTER 1 "C=$T/c6" "$T/c6" | cv_run "no plain files" "beep
list: 5
list[0]: 
list[1]: 
list[2]: 
list[3]: 
list[4]: 
$done_lines"

# a stop lists the table as it stands: Alt+S is taken by the third directory's pump, so the files
# of the root and of D1 have been scored
cv_mk c7/LTR c7/D1/LETTERS.TXT c7/D2/LETTER.DOC c7/D3/LETTER
cv_run "a stop lists the table so far" "beep
list: 5
list[0]: C:\\D1\\LETTERS.TXT
list[1]: C:\\LTR
list[2]: 
list[3]: 
list[4]: 
$done_lines" <<S
drives C=$T/c7
cwd $T/c7
type LETTER
click HOWMANYWND
pick 1
during 1 key Alt+S
key Enter
print list
print status
print buttons
click CANCELWND
S

