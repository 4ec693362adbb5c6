#!/usr/bin/env bash
# The program's layers by their #include lines: the results (table, list, clipboard, reader)
# include nothing of the searches, and the searches nothing of the commands; the platform includes
# nothing of the program. A back-reference is a cycle between two subsystems.
source "$(dirname "$0")/lib.sh"
SRC=$(cd "$(dirname "$0")/../../src" && pwd)

# forbid FOLDER PATTERN WHY: no file under src/FOLDER includes a header matching PATTERN.
forbid() {
  local found
  found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($2)" "$SRC/$1" | sed "s|^$SRC/||")
  [ -z "$found" ] || cv_fail "$3:
$found"
}

forbid results 'search/' "results/ includes a header of search/"
forbid results 'shell/(commands|winmain|layout)' "results/ includes the commands"
forbid search 'shell/(commands|winmain|layout)' "search/ includes the commands"
forbid platform 'shell/|search/|results/|app/' "platform/ includes a header of the program"

# the check itself finds an include where there is one
probe=$(grep -rlE '^#include "search/' "$SRC/search" | head -1)
[ -n "$probe" ] || cv_fail "the include pattern matches nothing at all"
