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
# A fault of the machine rather than of the packages (a tool or library missing): the check is
# skipped (exit 77), or fails where CI is set.
not_ready() {
    if [ -n "${CI:-}" ]; then
        echo "FAIL: $*" >&2
        exit 1
    fi
    echo "SKIP: $*" >&2
    exit 77
}
# A tool the checks need: missing, the check is skipped (exit 77), or fails where CI is set.
need_tool() {
    command -v "$1" >/dev/null 2>&1 || not_ready "$1 is not installed (scripts/deps.sh installs it)"
}
# Root, for owners and modes and for cupsd: without it the check is skipped, or fails where CI is set.
need_root() {
    [ "$(id -u)" -eq 0 ] || not_ready "needs root"
}
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}
# Programs unpacked from packages, which apt did not install: every shared library they load must
# be on the machine. A missing one is named here rather than by the loader when the program starts.
need_libs() { # program...
    local missing
    missing=$(for f in "$@"; do
        ldd "$f" 2>&1 | awk -v f="${f##*/}" '/=> not found/ { print "  " f " needs " $1 }'
    done)
    [ -z "$missing" ] || not_ready "shared libraries missing (scripts/deps.sh installs their packages):
$missing"
}
# The library packages (lib*) that DEB depends on, each with its version condition if any: all of
# them must be among the packages scripts/deps.sh installs (a machine that has one from elsewhere
# would hide the gap), and installed in a version the condition allows.
need_deb_libraries() { # deb
    local deb=$1 name listed entry lib op version have unlisted="" unmet=""
    name=$(dpkg-deb -f "$deb" Package)
    listed=$("$(dirname "${BASH_SOURCE[0]}")/../../scripts/deps.sh" --list)
    while read -r entry; do
        # "libfoo1 (>= 1.2)" or alternatives "libfoo1 | libbar1": the first one counts.
        entry=${entry%%|*}
        read -r lib op version <<<"$(sed -E 's/[()]//g' <<<"$entry")"
        case "$lib" in lib*) ;; *) continue ;; esac
        lib=${lib%%:*}
        grep -qx "$lib" <<<"$listed" || unlisted+=" $lib"
        have=$(dpkg-query -W -f='${db:Status-Abbrev} ${Version}' "$lib" 2>/dev/null | awk '$1 == "ii" { print $2 }')
        if [ -z "$have" ]; then
            unmet+=" $lib (not installed)"
        elif [ -n "$op" ] && ! dpkg --compare-versions "$have" "$op" "$version"; then
            unmet+=" $lib ($have installed, $name wants $op $version)"
        fi
    done < <(dpkg-deb -f "$deb" Depends Pre-Depends | sed -E 's/^[A-Za-z-]+: //' | tr ',' '\n')
    [ -z "$unlisted" ] || fail "$name needs library packages that scripts/deps.d does not list:$unlisted"
    [ -z "$unmet" ] || not_ready "$name needs:$unmet (scripts/deps.sh installs them)"
}
