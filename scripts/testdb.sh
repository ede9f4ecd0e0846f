# Sourced by scripts/test.sh and scripts/sanitize.sh (with $repo set): the private test database for
# this shell, started when it is not running and stopped at exit only if this shell started it, its
# connection details exported, and the offscreen Qt platform for the window tests; also which
# registrations of the tests ctest runs (orv_ctest_selection).
export ORV_DB_DIR=${ORV_DB_DIR:-$repo/var/testdb}
orv_testdb_started=0
if ! "$repo"/scripts/db.sh status >/dev/null 2>&1; then
    "$repo"/scripts/db.sh start
    orv_testdb_started=1
fi
orv_testdb_stop() { [ "$orv_testdb_started" -eq 1 ] && "$repo"/scripts/db.sh stop >/dev/null || true; }
trap orv_testdb_stop EXIT
eval "$("$repo"/scripts/db.sh env)"
export QT_QPA_PLATFORM=offscreen

# Which registrations of the test programs ctest runs: with no arguments the shards (each program's
# cases split over a few processes), with arguments the single cases they pick (-R Suite.Case).
# Tests registered outside the test programs run either way.
orv_ctest_selection() {
    if [ $# -eq 0 ]; then
        echo "-LE ^case$"
    else
        echo "-LE ^shard$"
    fi
}
