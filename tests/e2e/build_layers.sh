#!/usr/bin/env bash
# The build keeps the layers apart: a source of a layer sees the headers of its own folders and of
# the layers below it, and an include of anything else does not compile. Each case compiles one
# include line with exactly the include folders that layer's sources get.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
CXX=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
[ -x "$CXX" ] || cv_fail "no C++ compiler named in $BUILD/CMakeCache.txt"

# compiles LAYER HEADER: 0 when `#include "HEADER"` compiles in LAYER; 1 when the header is not
# found there; anything else fails the test
compiles() {
  local dirs=() d
  [ -f "$BUILD/layers/$1.dirs" ] || cv_fail "no include folders written for $1"
  while IFS= read -r d; do [ -n "$d" ] && dirs+=("-I$d"); done <"$BUILD/layers/$1.dirs"
  printf '#include "%s"\n' "$2" >"$TMP/probe.cpp"
  if "$CXX" -std=c++20 -fsyntax-only "${dirs[@]}" "$TMP/probe.cpp" 2>"$TMP/err"; then return 0; fi
  grep -q "$2: No such file or directory" "$TMP/err" && return 1
  cv_fail "$1: $2 did not compile for another reason:
$(cat "$TMP/err")"
}

cases=(
  # layer        header                                   compiles
  "cv_files      platform/files/dosfs.h                   yes"
  "cv_files      base/escape.h                            yes"
  "cv_window     base/utf8.h                              yes"
  "cv_files      platform/window/winsys.h                 no"
  "cv_files      shell/state.h                            no"
  "cv_instance   platform/instance/instance_lock.h        yes"
  "cv_instance   platform/files/dosfs.h                   no"
  "cv_instance   shell/state.h                            no"
  "cv_window     platform/window/winapi.h                 yes"
  "cv_window     platform/window/controls/text_runs.h     yes"
  "cv_window     platform/files/dosfs.h                   no"
  "cv_window     shell/state.h                            no"
  "cv_window     search/walk.h                            no"
  "cv_window     results/table.h                          no"
  "cv_window     app/common/resources.h                   no"
  "cv_window     platform/backend/headless/headless.h     no"
  "cv_paint      platform/backend/paint/paint.h           yes"
  "cv_paint      platform/backend/headless/headless.h     no"
  "cv_paint      shell/shell.h                            no"
  "cv_headless   platform/backend/headless/headless.h     yes"
  "cv_headless   platform/backend/sdl/sdl_host.h          no"
  "cv_headless   results/list.h                           no"
  "cv_sdl        platform/backend/headless/headless.h     no"
  "cv_terminal   shell/state.h                            no"
  "cv_program    shell/state.h                            yes"
  "cv_program    results/table.h                          yes"
  "cv_program    platform/backend/paint/paint.h           no"
  "cv_program    app/common/resources.h                   no"
  "cv_app        app/common/resources.h                   yes"
  "cv_app        app/drive/script.h                       no"
  "cv_drive      app/drive/script.h                       yes"
)
for row in "${cases[@]}"; do
  read -r layer header want <<<"$row"
  if compiles "$layer" "$header"; then got=yes; else got=no; fi
  [ "$got" = "$want" ] || cv_fail "$layer: #include \"$header\" compiles: $got, expected $want"
done
