#!/usr/bin/env bash
# Sets up and runs the tests: packages, build (warnings are errors), a private MariaDB, ctest.
# Extra arguments go to ctest (for example: scripts/test.sh -R IniFile).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

start=$(date +%s)
scripts/deps.sh
python3 scripts/check-layers.py
python3 scripts/check-rules.py
# The same configuration as scripts/run.sh: what a local run built is reused, the rest is added.
# Its processor seconds and its compile jobs' summed durations come back in a file of this run:
# the build folder's own copy is written again by any later build of the folder (a scripts/run.sh,
# another test run).
build_seconds=$(mktemp)
ORV_BUILD_SECONDS_FILE=$build_seconds scripts/build.sh
built=$(date +%s)
read -r build_cpu build_compile <"$build_seconds" || true
rm -f "$build_seconds"

# A short run of every fuzz target follows the tests (skipped when only some tests were asked for,
# or ORV_SKIP_FUZZ=1). Its clang build is compile work while the tests mostly wait on the database
# and on windows, so it is built beside them, at a lower priority.
fuzz=0
if [ $# -eq 0 ] && [ "${ORV_SKIP_FUZZ:-0}" != 1 ]; then
    fuzz=1
    nice -n 10 scripts/fuzz.sh --build-only >/dev/null 2>&1 &
    fuzz_build=$!
fi

# shellcheck source=testdb.sh
source "$repo/scripts/testdb.sh"
# shellcheck source=x11.sh
source "$repo/scripts/x11.sh"
orv_x11_start
# A shard holds an eighth of a program's cases, the longest several minutes on a slow machine.
timeout=300
[ $# -eq 0 ] && timeout=1200
set +e
ctest --test-dir "${ORV_BUILD_DIR:-$repo/build}" --output-on-failure -j"${ORV_JOBS:-$(nproc)}" \
    $(orv_ctest_selection "$@") --timeout "${ORV_TEST_TIMEOUT:-$timeout}" "$@"
status=$?
set -e
tested=$(date +%s)
if [ $fuzz -eq 1 ]; then
    # A failed build shows its errors when fuzz.sh builds again here.
    wait "$fuzz_build" || true
    scripts/fuzz.sh || status=1
fi
fuzzed=$(date +%s)
line="build $((built - start)) s (processor ${build_cpu:-?} s, compile jobs ${build_compile:-?} s), tests $((tested - built)) s, fuzz $((fuzzed - tested)) s, total $((fuzzed - start)) s"
echo "test.sh: $line"
# The same figure, with what it depends on, goes to a log outside the checkout: CI keeps no output
# of a run that passes, and a later run reads the earlier ones there.
jobs=${ORV_JOBS:-$(nproc)}
# ccache compiles when CMake found it, no other launcher was given and CCACHE_DISABLE is unset.
cache=${ORV_BUILD_DIR:-$repo/build}/CMakeCache.txt
ccache=no
if grep -q '^CCACHE_PROGRAM:FILEPATH=/' "$cache" && ! grep -q '^CMAKE_CXX_COMPILER_LAUNCHER' "$cache" \
        && [ -z "${CCACHE_DISABLE:-}" ]; then
    ccache=yes
fi
commit=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)
git -C "$repo" diff --quiet HEAD 2>/dev/null || commit="$commit+changes"
log=${ORV_TIMES_LOG:-${XDG_CACHE_HOME:-$HOME/.cache}/orvanto/test-times.log}
if mkdir -p "$(dirname "$log")" 2>/dev/null; then
    printf '%s commit %s: %s; jobs %s of %s cores, ccache %s, load %s, status %s%s\n' \
        "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$commit" "$line" "$jobs" "$(nproc)" "$ccache" \
        "$(cut -d' ' -f1-3 /proc/loadavg)" "$status" "${*:+, ctest $*}" >>"$log" || true
fi
exit $status
