#!/usr/bin/env bash
# Builds the Release configuration and runs every benchmark (extra arguments go to each).
# VB_BUILD_DIR: build folder; VB_JOBS: parallel compile jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh"

build=${VB_BUILD_DIR:-$root/build/release}
jobs=${VB_JOBS:-$(nproc)}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVB_BUILD_TESTS=OFF -DVB_BUILD_BENCH=ON
cmake --build "$build" -j "$jobs"
export TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8
for exe in "$build"/bench/*Bench; do
  [[ -x "$exe" ]] || continue
  echo "== $(basename "$exe")"
  "$exe" "$@"
done
