#!/usr/bin/env bash
# The host wall: SDL and X11 headers are included only inside platform/backend, and the painting
# interface the binaries see (paint.h, host.h) shows no SDL type.
# Usage: bash host_wall.sh BUILD_DIR
set -uo pipefail
src=$(cd "$(dirname "$0")/../../src" && pwd)
status=0
leaks=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL[^>"]*|X11/[^>"]*)[>"]' "$src" \
          --include='*.cpp' --include='*.h' | grep -v "^$src/platform/backend/" || true)
if [ -n "$leaks" ]; then
  echo "FAIL: SDL or X11 included outside platform/backend:" >&2
  echo "$leaks" >&2
  status=1
fi
for header in platform/backend/paint/paint.h platform/backend/host.h; do
  if grep -nE '\bSDL_[A-Za-z]|\bX[A-Z][a-z]+\(|#[[:space:]]*include.*(SDL|X11)' "$src/$header" >&2; then
    echo "FAIL: $header shows SDL or X11" >&2
    status=1
  fi
done
exit $status
