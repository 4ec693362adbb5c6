#!/usr/bin/env bash
# The include graph of the sources, folder to folder: one line "FROM -> TO  N" for each pair, N
# the number of #include lines of files in src/FROM naming a header of src/TO.
#   tools/include_graph.sh [SRC]      (default: the src/ beside this script)
# The graph of an older commit:  git archive COMMIT src | tar -x -C /tmp/old && tools/include_graph.sh /tmp/old/src
set -euo pipefail
SRC=${1:-$(cd "$(dirname "$0")/../src" && pwd)}
cd "$SRC"
grep -rE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/[^"/]+"' --include='*.cpp' --include='*.h' . |
  sed -E 's#^\./([^:]*)/[^/:]*:[[:space:]]*\#[[:space:]]*include[[:space:]]*"([^"]*)/[^"/]*".*#\1 -> \2#' |
  sort | uniq -c | awk '{ printf "%-28s -> %-28s %3d\n", $2, $4, $1 }'
