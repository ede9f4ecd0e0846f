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
# A folder configured here before is configured again by the build itself whenever a CMake file or
# a folder's list of sources changes, so only a new folder (or one configured otherwise) needs it:
# configuring every time cost each small rebuild seconds.
if ! grep -qx 'ORV_WERROR:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null ||
        ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$repo" "$build/CMakeCache.txt" ||
        [ ! -f "$build/build.ninja" ]; then
    if ! cmake -S "$repo" -B "$build" -G Ninja -DORV_WERROR=ON >"$build/configure.log" 2>&1; then
        cat "$build/configure.log" >&2
        echo "build.sh: configuring $build failed (log above, kept in $build/configure.log)" >&2
        exit 1
    fi
fi
# Files merged in from other branches can be older than automoc's last scan, which then misses
# their Q_OBJECT: after the checkout moved to another commit, make it scan again (it regenerates
# only what changed). Scanning every target costs half a minute, so an edit-and-build loop on one
# commit skips it.
head=$(git -C "$repo" rev-parse HEAD 2>/dev/null || echo unknown)
if [ "$(cat "$build/scanned-head" 2>/dev/null)" != "$head" ]; then
    find "$build" -path '*_autogen/timestamp' -delete 2>/dev/null || true
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done

# Processor time of the build's jobs, which unlike the wall time hardly changes with the load of the
# machine: the user and system seconds of the processes the build waited for (compilers, moc,
# linkers), and the compile jobs' own durations from .ninja_log (objects and precompiled headers).
# Ninja appends one line per finished job; compacted first, the log keeps the lines of earlier
# builds where they are, so this build's are the ones after them.
children_cpu=0
children_cpu() { # sets children_cpu: user+system seconds of this shell's finished children
    times >"$build/.times" # here, not in a subshell, which would count only its own children
    children_cpu=$(tail -n 1 "$build/.times" | tr , . |
        awk '{ for (i = 1; i <= NF; i++) { split($i, p, /[ms]/); s += p[1] * 60 + p[2] } } END { printf "%d", s }')
    rm -f "$build/.times"
}
ninja -C "$build" -t recompact >/dev/null 2>&1 || true
logged=$(wc -l 2>/dev/null <"$build/.ninja_log" || echo 1)
children_cpu
cpu_before=$children_cpu
cmake --build "$build" -j"${ORV_JOBS:-$(nproc)}" "${targets[@]}"
echo "$head" >"$build/scanned-head"
children_cpu
cpu=$((children_cpu - cpu_before))
compile=$(tail -n +"$((logged + 1))" "$build/.ninja_log" 2>/dev/null |
    awk -F'\t' '$4 ~ /\.(o|gch)$/ { ms += $2 - $1 } END { printf "%d", ms / 1000 }')
# scripts/test.sh puts the figures in its timing line; it names a file of its own
# ($ORV_BUILD_SECONDS_FILE), which no other build of the same folder writes meanwhile.
printf '%s %s\n' "$cpu" "$compile" >"${ORV_BUILD_SECONDS_FILE:-$build/build-seconds}"
echo "build.sh: ${*:-everything} built in $(($(date +%s) - start)) s, processor $cpu s" \
    "(compile jobs $compile s in .ninja_log)"
