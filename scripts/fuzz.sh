#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) into build-fuzz/ and runs each one briefly
# ($ORV_FUZZ_SECONDS, default 15) from its seed corpus. Exits non-zero when a target finds a crash.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORV_FUZZ_BUILD_DIR:-$repo/build-fuzz}
seconds=${ORV_FUZZ_SECONDS:-15}
CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -G Ninja -DORV_FUZZ=ON -DORV_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=$(cat "$build/fuzz_targets.txt" 2>/dev/null | tr ';' ' ')
[ -n "${targets// /}" ] || { echo "fuzz.sh: no fuzz targets"; exit 0; }
cmake --build "$build" -j"$(nproc)" --target $targets
status=0
for t in $targets; do
    exe=$(find "$build" -type f -name "$t" -perm -u+x | head -n 1)
    work=$(mktemp -d)
    seeds=()
    [ -d "$repo/tests/fuzz/$t/corpus" ] && seeds=("$repo/tests/fuzz/$t/corpus")
    echo "fuzz.sh: $t for ${seconds}s"
    if ! (cd "$work" && "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
            "$work" "${seeds[@]}" >"$work/log" 2>&1); then
        echo "fuzz.sh: $t failed:" >&2
        tail -n 60 "$work/log" >&2
        status=1
    fi
    rm -rf "$work"
done
exit $status
