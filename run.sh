#!/usr/bin/env bash
# Builds CorVane and starts it in a window.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target corvane
exec build/corvane "$@"
