#!/usr/bin/env bash
# Opening the host: with no display (and no terminal), or a backend the build does not have, corvane says so on
# standard error, shows nothing, and exits with 1.
# Usage: bash host_open.sh BUILD_DIR
set -uo pipefail
build=$(cd "${1:?usage: host_open.sh BUILD_DIR}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
# name | environment | expected standard error
while IFS='|' read -r name envs want; do
  [ -z "$name" ] && continue
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$tmp" $envs \
    timeout 20 "$build/corvane" >"$tmp/out" 2>"$tmp/err"
  code=$?
  if [ "$code" != 1 ] || [ "$(cat "$tmp/err")" != "$want" ] || [ -s "$tmp/out" ]; then
    echo "FAIL: $name: exit $code, standard error [$(cat "$tmp/err")], expected exit 1 and [$want]" >&2
    status=1
  fi
done <<'CASES'
no display at all||corvane: no display (DISPLAY/WAYLAND_DISPLAY not set or unreachable)
a display that does not answer|DISPLAY=:9999|corvane: no display (DISPLAY/WAYLAND_DISPLAY not set or unreachable)
the default backend named|CORVANE_BACKEND=sdl|corvane: no display (DISPLAY/WAYLAND_DISPLAY not set or unreachable)
a backend the build lacks|CORVANE_BACKEND=bogus DISPLAY=:9999|corvane: CORVANE_BACKEND names no backend of this build (sdl, terminal)
the terminal named, with none|CORVANE_BACKEND=terminal|corvane: no terminal (standard input and output are not a terminal)
CASES
exit $status
