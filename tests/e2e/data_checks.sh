#!/usr/bin/env bash
# The files for the desktop and the manual, as the source tree holds them: the AppStream metadata
# passes appstreamcli, the desktop file desktop-file-validate, every manual page man --warnings
# and groff -ww with no warning; corvane(1) names every environment variable the sources read,
# and corvane-drive(1) every script command the driver's parser knows.
source "$(dirname "$0")/lib.sh"
for tool in appstreamcli desktop-file-validate man groff; do
  command -v "$tool" >/dev/null || cv_fail "$tool is not installed (tools/deps.sh test installs it)"
done
SRC=$(cd "$(dirname "$0")/../.." && pwd)
cv_tmpdir

metainfo=("$SRC"/data/*.metainfo.xml)
[ -f "${metainfo[0]}" ] || cv_fail "no data/*.metainfo.xml"
for m in "${metainfo[@]}"; do
  appstreamcli validate --no-net "$m" >"$TMP/v.txt" 2>&1 || cv_fail "$(basename "$m"): $(cat "$TMP/v.txt")"
  grep -q '<launchable type="desktop-id">corvane.desktop</launchable>' "$m" || cv_fail "$(basename "$m") launches no corvane.desktop"
done
desktop-file-validate "$SRC/data/corvane.desktop" >"$TMP/v.txt" 2>&1 || cv_fail "corvane.desktop: $(cat "$TMP/v.txt")"

pages=("$SRC"/data/man/*.1)
[ ${#pages[@]} -eq 3 ] || cv_fail "expected the three manual pages, found: ${pages[*]}"
for page in "${pages[@]}"; do
  name=$(basename "$page")
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || cv_fail "$name: man --warnings: $warnings"
  warnings=$(groff -ww -b -z -man "$page" 2>&1)
  [ -z "$warnings" ] || cv_fail "$name: groff -ww: $warnings"
done

# every CORVANE_ variable that the sources read is in corvane(1)'s ENVIRONMENT
shown=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$SRC/data/man/corvane.1" 2>/dev/null | sed -n '/^ENVIRONMENT/,/^EXIT STATUS/p')
read_vars=$(grep -rhoE 'getenv\("CORVANE_[A-Z_]+"\)' "$SRC/src" | grep -oE 'CORVANE_[A-Z_]+' | sort -u)
[ -n "$read_vars" ] || cv_fail "no variable found in the sources"
for v in $read_vars; do
  grep -qE "^ +$v\$" <<<"$shown" || cv_fail "corvane(1) does not describe $v"
done
# every command the script parser knows is in corvane-drive(1)'s COMMANDS
commands=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$SRC/data/man/corvane-drive.1" 2>/dev/null | sed -n '/^COMMANDS/,/^OUTPUT/p')
words=$(grep -oE 'word == "[a-z-]+"' "$SRC/src/app/drive/script.cpp" | sed 's/word == "//; s/"$//' | sort -u)
[ -n "$words" ] || cv_fail "no command found in the script parser"
for w in $words; do
  grep -qE "(^|[ ,]) *$w( |,|\$)" <<<"$commands" || cv_fail "corvane-drive(1) does not describe the command $w"
done
exit 0
