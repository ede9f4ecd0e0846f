# Shared by the package checks: the package files of PKGDIR and a failure counter.
arch=$(dpkg --print-architecture)
deb() { echo "$pkgdir/${1}_1.8.3-1_${arch}.deb"; }
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
expect_eq() { # what expected actual
    if [ "$2" != "$3" ]; then
        fail "$1: expected [$2], got [$3]"
    fi
}
expect_contains() { # what needle haystack
    case "$3" in
        *"$2"*) ;;
        *) fail "$1: [$2] not in [$3]" ;;
    esac
}
# A tool the checks need: missing, the check is skipped (exit 77), or fails where CI is set.
need_tool() {
    if ! command -v "$1" >/dev/null 2>&1; then
        if [ -n "${CI:-}" ]; then
            echo "FAIL: $1 is not installed (scripts/deps.sh installs it)" >&2
            exit 1
        fi
        echo "SKIP: $1 is not installed" >&2
        exit 77
    fi
}
# Root, for owners and modes and for cupsd: without it the check is skipped, or fails where CI is set.
need_root() {
    if [ "$(id -u)" -ne 0 ]; then
        [ -n "${CI:-}" ] && { echo "FAIL: needs root" >&2; exit 1; }
        echo "SKIP: needs root" >&2
        exit 77
    fi
}
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}
