#!/usr/bin/env bash
# Configures build/ (or $ORV_BUILD_DIR) and builds the given targets (default: everything) with
# $ORV_JOBS jobs (default: one per core). Both scripts/run.sh and scripts/test.sh come through here
# with the same options, so the flags never differ and the second reuses what the first built.
#   scripts/build.sh [target ...]
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORV_BUILD_DIR:-$repo/build}
start=$(date +%s)
mkdir -p "$build"
if ! cmake -S "$repo" -B "$build" -G Ninja -DORV_WERROR=ON >"$build/configure.log" 2>&1; then
    cat "$build/configure.log" >&2
    echo "build.sh: configuring $build failed (log above, kept in $build/configure.log)" >&2
    exit 1
fi
# Files merged in from other branches can be older than automoc's last scan, which then misses
# their Q_OBJECT: make it scan again (it regenerates only what changed).
find "$build" -path '*_autogen/timestamp' -delete 2>/dev/null || true
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j"${ORV_JOBS:-$(nproc)}" "${targets[@]}"
echo "build.sh: ${*:-everything} built in $(($(date +%s) - start)) s"
