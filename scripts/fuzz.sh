#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan, both fatal) into build-fuzz/ and runs each
# one briefly ($ORV_FUZZ_SECONDS, default 15) from its seed corpus, $ORV_JOBS of them at once. A
# crashing input and the corpus entries a run found are kept under var/fuzz/<target>/ (crashes in
# crash/, new entries in corpus/). Ends with one summary line; exits non-zero when a target finds a
# crash or undefined behaviour. --build-only: the build alone.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORV_FUZZ_BUILD_DIR:-$repo/build-fuzz}
seconds=${ORV_FUZZ_SECONDS:-15}
start=$(date +%s)
mkdir -p "$build"
if ! CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -G Ninja -DORV_FUZZ=ON -DORV_BENCH=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1; then
    cat "$build/configure.log" >&2
    echo "fuzz.sh: configuring $build failed" >&2
    exit 1
fi
targets=$(cat "$build/fuzz_targets.txt" 2>/dev/null | tr ';' ' ')
[ -n "${targets// /}" ] || { echo "fuzz.sh: no fuzz targets"; exit 0; }
cmake --build "$build" -j"${ORV_JOBS:-$(nproc)}" --target $targets
[ "${1:-}" = --build-only ] && exit 0
# Each target runs single-threaded, so they run side by side, $ORV_JOBS at a time (default one
# per core): the stage then takes about (targets / cores) x $ORV_FUZZ_SECONDS.
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
fuzz_one() {
    local t=$1 exe keep work
    exe=$(find "$build" -type f -name "$t" -perm -u+x | head -n 1)
    keep=$repo/var/fuzz/$t
    mkdir -p "$keep/corpus" "$keep/crash"
    # A work folder of its own, also as the temporary folder of the target.
    work=$(mktemp -d)
    # A slow input is a finding: each target runs under a per-input time limit, its own when its
    # folder names one in a file "timeout" (seconds), else 10 s. A target whose code stops itself
    # on a processor-time guard needs a limit well above that guard as the instrumented build and a
    # busy machine stretch it.
    local limit=10
    [ -f "$repo/tests/fuzz/$t/timeout" ] && limit=$(tr -dc 0-9 <"$repo/tests/fuzz/$t/timeout")
    local seeds=()
    [ -d "$repo/tests/fuzz/$t/corpus" ] && seeds=("$repo/tests/fuzz/$t/corpus")
    # New entries go to var/fuzz/<target>/corpus (the first folder is where libFuzzer writes), and
    # are read back as seeds by the next run; crashes go to var/fuzz/<target>/crash.
    if ! (cd "$work" && TMPDIR=$work "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout="${limit:-10}" \
            -artifact_prefix="$keep/crash/" "$keep/corpus" "${seeds[@]}" >"$work/log" 2>&1); then
        cp "$work/log" "$keep/crash/last.log"
        touch "$results/$t"
    fi
    rm -rf "$work"
}
# Leaks inside third-party libraries that are not ours to free (see the file) are not findings.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$repo/scripts/lsan.supp}
jobs=${ORV_JOBS:-$(nproc)}
count=0
running=0
for t in $targets; do
    count=$((count + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    fuzz_one "$t" &
    running=$((running + 1))
done
wait
status=0
failed=()
for t in $targets; do
    [ -e "$results/$t" ] || continue
    echo "fuzz.sh: $t failed (input kept in var/fuzz/$t/crash/):" >&2
    tail -n 60 "$repo/var/fuzz/$t/crash/last.log" >&2
    failed+=("$t")
    status=1
done
if [ $status -eq 0 ]; then
    echo "fuzz.sh: $count targets, ${seconds} s each, $(($(date +%s) - start)) s in all: no failure"
else
    echo "fuzz.sh: $count targets, ${seconds} s each, $(($(date +%s) - start)) s in all: FAILED ${failed[*]}"
fi
exit $status
