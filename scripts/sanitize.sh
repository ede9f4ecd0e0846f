#!/usr/bin/env bash
# Builds everything with GCC's AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ (or
# $ORV_SANITIZE_BUILD_DIR) and runs the whole test suite against the private test database. Run it
# before an issue is closed; CI does not (it takes several times as long as scripts/test.sh).
# Extra arguments go to ctest (for example: scripts/sanitize.sh -R IniFile). It compiles every file
# on its own (the other builds compile files in batches): a file that needs a header it does not
# include, or a helper it does not define, fails here.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
build=${ORV_SANITIZE_BUILD_DIR:-$repo/build-asan}
start=$(date +%s)

scripts/deps.sh
mkdir -p "$build"
if ! cmake -S "$repo" -B "$build" -G Ninja -DORV_WERROR=ON -DORV_SANITIZE=ON -DORV_BENCH=OFF \
        -DORV_UNITY_BATCH=1 -DORV_TEST_BATCH=1 \
        >"$build/configure.log" 2>&1; then
    cat "$build/configure.log" >&2
    echo "sanitize.sh: configuring $build failed" >&2
    exit 1
fi
find "$build" -path '*_autogen/timestamp' -delete 2>/dev/null || true
cmake --build "$build" -j"${ORV_JOBS:-$(nproc)}"
built=$(date +%s)

# shellcheck source=testdb.sh
source "$repo/scripts/testdb.sh"
# Any finding stops the test that made it. The deliberate out-of-memory test needs a refused
# allocation to come back as null, as it does without the sanitizer.
# Chromium inside Qt WebEngine (the HTML edit control) frees objects with a sized delete of another
# type, which is no fault of ours but would stop every program that loads a page.
# GCC 12's runtime takes some dynamic thread-local blocks of glibc 2.36 for an old glibc layout and
# reads a bogus range from before them; the leak check at exit then crashes in its own tracer after
# every test has passed. Not following dynamic thread-local blocks avoids the misreading.
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1:detect_stack_use_after_return=0:abort_on_error=1:new_delete_type_mismatch=0:intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$repo/scripts/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
set +e
# The instrumented programs run several times slower: a larger time-out, the tests unchanged.
ctest --test-dir "$build" --output-on-failure -j"${ORV_JOBS:-$(nproc)}" \
    $(orv_ctest_selection "$@") --timeout "${ORV_SANITIZE_TIMEOUT:-1500}" "$@"
status=$?
set -e
echo "sanitize.sh: build $((built - start)) s, tests $(($(date +%s) - built)) s"
exit $status
