#!/usr/bin/env bash
# Sets up and runs the tests: packages, build (warnings are errors), a private MariaDB, ctest.
# Extra arguments go to ctest (for example: scripts/test.sh -R IniFile).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

start=$(date +%s)
scripts/deps.sh
python3 scripts/check-layers.py
# The same configuration as scripts/run.sh: what a local run built is reused, the rest is added.
scripts/build.sh
built=$(date +%s)

# shellcheck source=testdb.sh
source "$repo/scripts/testdb.sh"
set +e
ctest --test-dir "${ORV_BUILD_DIR:-$repo/build}" --output-on-failure -j"${ORV_JOBS:-$(nproc)}" \
    --timeout "${ORV_TEST_TIMEOUT:-300}" "$@"
status=$?
set -e
# A short run of every fuzz target (skipped when only some tests were asked for, or ORV_SKIP_FUZZ=1).
if [ $# -eq 0 ] && [ "${ORV_SKIP_FUZZ:-0}" != 1 ]; then
    scripts/fuzz.sh || status=1
fi
tested=$(date +%s)
echo "test.sh: build $((built - start)) s, tests $((tested - built)) s, total $((tested - start)) s"
exit $status
