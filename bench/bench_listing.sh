#!/usr/bin/env bash
# Listing speed against find on the standard tree.
# usage: bench_listing.sh BUILD_DIR [TREE]
set -euo pipefail
build=${1:?usage: bench_listing.sh BUILD_DIR [TREE]}
tree=${2:-/tmp/corvane-corpus}
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -d "$tree" ]; then
  echo "generating $tree (about a minute) ..." >&2
  bash "$here/../../shared/bench/gen_corpus.sh" "$tree" 200000 20000 1 >&2
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake --build "$build" --target bench_listing >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
"$build/bench/bench_listing" "$tree" | cat
