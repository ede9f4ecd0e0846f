#!/usr/bin/env bash
# What Debian's own checkers say of the packages: desktop-file-validate on the desktop entries,
# cupstestppd on the PPD, systemd-analyze verify on the units (copies aimed at the unpacked
# tree), lintian on the packages (its overrides in the packages say why).
#   check_tools.sh PKGDIR TOOL
set -uo pipefail
pkgdir=$1 tool=$2
. "$(dirname "$0")/lib.sh"
need_tool "$tool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for p in orvanto orvanto-fax-printer orvanto-spooler; do
    dpkg-deb -x "$(deb "$p")" "$work/tree" || fail "dpkg-deb -x $p"
done
tree=$work/tree

case "$tool" in
    desktop-file-validate)
        for f in usr/share/applications/orvanto.desktop usr/share/applications/orvanto-faxverb.desktop \
                 etc/xdg/autostart/orvanto-fax-agent.desktop usr/share/applications/orvanto-uninstall.desktop; do
            out=$(desktop-file-validate "$tree/$f" 2>&1) || fail "$f: $out"
            [ -z "$out" ] || fail "$f: $out"
        done
        ;;
    cupstestppd)
        out=$(cupstestppd -W all "$tree/usr/share/ppd/orvanto/BXFaxPrinter.ppd" 2>&1) || fail "cupstestppd: $out"
        case "$out" in *WARN*) fail "cupstestppd warns: $out" ;; esac
        ;;
    systemd-analyze)
        # The units name the installed programs; their copies name the unpacked ones.
        mkdir -p "$work/system" "$work/user"
        sed "s#/usr/lib/orvanto/#$tree/usr/lib/orvanto/#" "$tree/lib/systemd/system/OVSpoolerSrv.service" \
            >"$work/system/OVSpoolerSrv.service"
        sed "s#/usr/lib/orvanto/#$tree/usr/lib/orvanto/#" "$tree/usr/lib/systemd/user/orvanto-fax-agent.service" \
            >"$work/user/orvanto-fax-agent.service"
        out=$(systemd-analyze verify --man=no "$work/system/OVSpoolerSrv.service" 2>&1) || fail "system unit: $out"
        expect_eq "system unit warnings" "" "$(printf '%s\n' "$out" | grep -v '^$' || true)"
        out=$(XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work} systemd-analyze --user verify --man=no \
              "$work/user/orvanto-fax-agent.service" 2>&1) || fail "user unit: $out"
        expect_eq "user unit warnings" "" "$(printf '%s\n' "$out" | grep -v '^$' || true)"
        ;;
    lintian)
        # Its hardening tags are informational: they fail the check all the same.
        out=$(lintian --fail-on error,warning --display-info --suppress-tags-from-file /dev/null \
              "$(deb orvanto)" "$(deb orvanto-fax-printer)" "$(deb orvanto-spooler)" 2>&1) || fail "lintian:
$out"
        expect_eq "lintian's hardening tags" "" "$(printf '%s\n' "$out" | grep -- ' hardening-' || true)"
        printf '%s\n' "$out"
        ;;
    *)
        fail "unknown tool $tool"
        ;;
esac
finish
