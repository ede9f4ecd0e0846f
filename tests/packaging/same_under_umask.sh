#!/usr/bin/env bash
# The packages are the same whatever the umask of whoever builds them: built again under umask 022,
# every entry of each package (its files and its control part) has the mode and owner it has in the
# packages of PKGDIR, which Packaging.Build makes under umask 077.
#   same_under_umask.sh BUILD-FOLDER PKGDIR
set -uo pipefail
build=$1 pkgdir=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! bash "$here/build_packages.sh" "$build" "$work/packages" 022; then
    fail "the packages could not be built under umask 022"
    finish
fi

# Mode, owner and path of every entry of DEB, the control part's marked as such.
entries() { # deb
    dpkg-deb -c "$1" | awk '{ print $1, $2, $6 }'
    dpkg-deb --ctrl-tarfile "$1" | tar -tvf - | awk '{ print "control", $1, $2, $6 }'
}
for p in orvanto orvanto-fax-printer orvanto-spooler; do
    strict=$(entries "$(deb "$p")")
    [ -n "$strict" ] || fail "$p: no entries in $(deb "$p")"
    loose=$(pkgdir=$work/packages && entries "$(deb "$p")")
    differ=$(diff <(printf '%s\n' "$strict") <(printf '%s\n' "$loose") | grep '^[<>]')
    expect_eq "$p built under umask 077 (<) and 022 (>)" "" "$differ"
done
finish
