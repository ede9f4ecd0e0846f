#!/usr/bin/env bash
# Configures and builds into build/ (or $ORV_BUILD_DIR). Extra arguments go to CMake.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORV_BUILD_DIR:-$repo/build}
cmake -S "$repo" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
