#!/usr/bin/env bash
# Builds CorVane and starts it in a window.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh run
# Only what runs is built: a first configure leaves the tests out (their GoogleTest comes with
# `tools/deps.sh test`); test.sh turns them on in the same folder.
tests=()
[ -f build/CMakeCache.txt ] || tests=(-DCORVANE_TESTS=OFF)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tests[@]}" >/dev/null
cmake --build build -j"$(nproc)" --target corvane
exec build/corvane "$@"
