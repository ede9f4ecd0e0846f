#!/usr/bin/env bash
# Configures and builds into build/ (or $ORV_BUILD_DIR) with $ORV_JOBS jobs (default: one per core).
# Extra arguments go to CMake.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORV_BUILD_DIR:-$repo/build}
cmake -S "$repo" -B "$build" -G Ninja "$@" >/dev/null
# Files merged in from other branches can be older than automoc's last scan, which then misses
# their Q_OBJECT: make it scan again (it regenerates only what changed).
find "$build" -path '*_autogen/timestamp' -delete 2>/dev/null || true
cmake --build "$build" -j"${ORV_JOBS:-$(nproc)}"
