#!/usr/bin/env bash
# Contents, modes, owners, conffiles, fields and maintainer scripts of the three packages.
#   check_contents.sh PKGDIR
set -uo pipefail
pkgdir=$1
. "$(dirname "$0")/lib.sh"
need_tool readelf
work_tree=$(mktemp -d)
trap 'rm -rf "$work_tree"' EXIT

# package | path | mode and owner as dpkg-deb -c lists them
table='
orvanto|./usr/bin/Orvanto|-rwxr-xr-x root/root
orvanto|./usr/lib/orvanto/setup|-rwxr-xr-x root/root
orvanto|./usr/lib/orvanto/UninstallOV|-rwxr-xr-x root/root
orvanto|./usr/share/applications/orvanto-uninstall.desktop|-rw-r--r-- root/root
orvanto|./usr/share/applications/orvanto.desktop|-rw-r--r-- root/root
orvanto|./usr/share/icons/hicolor/scalable/apps/orvanto.svg|-rw-r--r-- root/root
orvanto|./usr/share/man/man1/Orvanto.1.gz|-rw-r--r-- root/root
orvanto|./usr/lib/sysusers.d/orvanto.conf|-rw-r--r-- root/root
orvanto|./etc/orvanto/machine.ini|-rw-r--r-- root/root
orvanto|./etc/orvanto/Orvanto.ini|-rw-r--r-- root/root
orvanto|./usr/share/doc/orvanto/copyright|-rw-r--r-- root/root
orvanto|./usr/share/doc/orvanto/changelog.Debian.gz|-rw-r--r-- root/root
orvanto-fax-printer|./usr/lib/cups/backend/bxfax|-rwx------ root/root
orvanto-fax-printer|./usr/share/ppd/orvanto/BXFaxPrinter.ppd|-rw-r--r-- root/root
orvanto-fax-printer|./usr/lib/orvanto/bxfax-agent|-rwxr-xr-x root/root
orvanto-fax-printer|./usr/lib/orvanto/BXSendFax|-rwxr-xr-x root/root
orvanto-fax-printer|./usr/lib/orvanto/FaxVerb|-rwxr-xr-x root/root
orvanto-fax-printer|./etc/xdg/autostart/orvanto-fax-agent.desktop|-rw-r--r-- root/root
orvanto-fax-printer|./usr/lib/systemd/user/orvanto-fax-agent.service|-rw-r--r-- root/root
orvanto-fax-printer|./usr/share/applications/orvanto-faxverb.desktop|-rw-r--r-- root/root
orvanto-fax-printer|./usr/share/kio/servicemenus/orvanto-faxverb.desktop|-rw-r--r-- root/root
orvanto-fax-printer|./usr/share/nemo/actions/orvanto-faxverb.nemo_action|-rw-r--r-- root/root
orvanto-fax-printer|./etc/orvanto/faxmon.conf|-rw-r--r-- root/root
orvanto-fax-printer|./var/spool/orvanto-fax/|drwxr-xr-x root/root
orvanto-fax-printer|./usr/share/doc/orvanto-fax-printer/copyright|-rw-r--r-- root/root
orvanto-spooler|./usr/lib/orvanto/OVSpooler|-rwxr-xr-x root/root
orvanto-spooler|./lib/systemd/system/OVSpoolerSrv.service|-rw-r--r-- root/root
orvanto-spooler|./usr/share/orvanto/50-orvanto-spooler.rules.in|-rw-r--r-- root/root
orvanto-spooler|./usr/share/orvanto/OVSpooler.ini|-rw-r--r-- root/root
orvanto-spooler|./usr/lib/sysusers.d/orvanto-spooler.conf|-rw-r--r-- root/root
orvanto-spooler|./usr/share/doc/orvanto-spooler/copyright|-rw-r--r-- root/root
'
declare -A listing
for p in orvanto orvanto-fax-printer orvanto-spooler; do
    [ -f "$(deb "$p")" ] || { fail "$(deb "$p") missing"; continue; }
    listing[$p]=$(dpkg-deb -c "$(deb "$p")" | awk '{ print $1, $2, $6 }')
done
while IFS='|' read -r p path mode; do
    [ -n "$p" ] || continue
    line=$(printf '%s\n' "${listing[$p]:-}" | awk -v f="$path" '$3 == f { print $1, $2 }')
    expect_eq "$p $path" "$mode" "$line"
done <<<"$table"

# Whatever the umask of the build: every folder 0755, every file 0644 or a program 0755, but for
# the CUPS backend (0700: cupsd runs a backend as root only when no one else may read it).
for p in "${!listing[@]}"; do
    odd=$(printf '%s\n' "${listing[$p]}" | awk '$3 != "./usr/lib/cups/backend/bxfax" &&
        !($1 == "drwxr-xr-x" || $1 == "-rw-r--r--" || $1 == "-rwxr-xr-x") { print $1, $3 }')
    expect_eq "$p entries of other modes" "" "$odd"
done

# Every file has one package, and none lands in /usr/local or /usr/etc.
all=$(for p in "${!listing[@]}"; do printf '%s\n' "${listing[$p]}" | awk '$1 !~ /^d/ { print $3 }'; done)
expect_eq "files in two packages" "" "$(printf '%s\n' "$all" | sort | uniq -d)"
expect_eq "files outside the prefix" "" "$(printf '%s\n' "$all" | grep -E '^\./usr/(local|etc)/' || true)"

field() { dpkg-deb -f "$(deb "$1")" "$2"; }
for p in orvanto orvanto-fax-printer orvanto-spooler; do
    expect_eq "$p Package" "$p" "$(field "$p" Package)"
    expect_eq "$p Version" "1.8.3-1" "$(field "$p" Version)"
    expect_contains "$p Maintainer" "Brennix Software" "$(field "$p" Maintainer)"
done
expect_contains "orvanto Depends (libraries)" "libqt6widgets6" "$(field orvanto Depends)"
expect_contains "orvanto Depends (WebEngine's helper process)" "libqt6webenginecore6-bin" "$(field orvanto Depends)"
for p in orvanto orvanto-fax-printer orvanto-spooler; do
    names=$(field "$p" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | grep -v '^$')
    expect_eq "$p Depends named twice" "" "$(printf '%s\n' "$names" | sort | uniq -d)"
done
expect_contains "orvanto Depends (programs run)" "poppler-utils" "$(field orvanto Depends)"
for d in "orvanto (= 1.8.3-1)" cups-client cups-filters; do
    expect_contains "orvanto-fax-printer Depends" "$d" "$(field orvanto-fax-printer Depends)"
done
expect_eq "orvanto-fax-printer Recommends" "cups-daemon" "$(field orvanto-fax-printer Recommends)"
expect_contains "orvanto-spooler Depends" "orvanto (= 1.8.3-1)" "$(field orvanto-spooler Depends)"

control() { dpkg-deb --ctrl-tarfile "$(deb "$1")" | tar -xOf - "./$2" 2>/dev/null; }
expect_eq "orvanto conffiles" "/etc/orvanto/machine.ini
/etc/orvanto/Orvanto.ini" "$(control orvanto conffiles)"
expect_eq "orvanto-fax-printer conffiles" "/etc/orvanto/faxmon.conf
/etc/xdg/autostart/orvanto-fax-agent.desktop" "$(control orvanto-fax-printer conffiles)"
for p in orvanto orvanto-fax-printer orvanto-spooler; do
    for s in postinst prerm postrm; do
        mode=$(dpkg-deb --ctrl-tarfile "$(deb "$p")" | tar -tvf - ./$s | awk '{ print $1 }')
        expect_eq "$p $s mode" "-rwxr-xr-x" "$mode"
        script=$(control "$p" $s)
        expect_eq "$p $s start" "#!/bin/sh
set -e" "$(printf '%s\n' "$script" | head -2)"
        printf '%s\n' "$script" | sh -n || fail "$p $s: syntax"
        expect_eq "$p $s markers left" "" "$(printf '%s\n' "$script" | grep -n '@ORV_' || true)"
    done
done

# Installed paths inside the files.
file_of() { dpkg-deb --fsys-tarfile "$(deb "$1")" | tar -xOf - "$2"; }
expect_contains "faxmon.conf" "ExtAppName=/usr/lib/orvanto/BXSendFax" "$(file_of orvanto-fax-printer ./etc/orvanto/faxmon.conf)"
expect_contains "verb entry" "Exec=\"/usr/lib/orvanto/FaxVerb\" %f" \
    "$(file_of orvanto-fax-printer ./usr/share/applications/orvanto-faxverb.desktop)"
expect_contains "agent unit" "ExecStart=/usr/lib/orvanto/bxfax-agent" \
    "$(file_of orvanto-fax-printer ./usr/lib/systemd/user/orvanto-fax-agent.service)"
expect_contains "autostart entry" "X-systemd-skip=true" \
    "$(file_of orvanto-fax-printer ./etc/xdg/autostart/orvanto-fax-agent.desktop)"
unit=$(file_of orvanto-spooler ./lib/systemd/system/OVSpoolerSrv.service)
expect_contains "spooler unit" "ExecStart=/usr/lib/orvanto/OVSpooler" "$unit"
# An unexpected end is restarted, for good; the daemon's own stop (status 1) and a stop asked
# for (status 0) are not.
for line in Restart=on-failure RestartPreventExitStatus=1 StartLimitIntervalSec=0; do
    expect_eq "spooler unit $line" "$line" "$(printf '%s\n' "$unit" | grep -x "$line")"
done

# Every program as Debian builds them (dpkg-buildflags with hardening=+all): relocations read-only
# and bound at start, a stack protector, the checking variants of the C library's string and
# memory functions. A sanitizer build has none of them (ORV_UNHARDENED_BUILD): only that a program
# is there is checked.
unhardened=${ORV_UNHARDENED_BUILD:-0}
elves=$work_tree
for p in orvanto orvanto-fax-printer orvanto-spooler; do
    dpkg-deb -x "$(deb "$p")" "$elves" || fail "dpkg-deb -x $p"
done
programs=0
for f in $(find "$elves" -type f -perm -u+x | sort); do
    head -c4 "$f" | grep -q 'ELF' || continue
    programs=$((programs + 1))
    name=${f#"$elves"}
    [ "$unhardened" = 1 ] && continue
    readelf -lW "$f" | grep -q GNU_RELRO || fail "$name: no read-only relocations (-z relro)"
    readelf -dW "$f" | grep -Eq 'BIND_NOW|FLAGS_1.*NOW' || fail "$name: symbols not bound at start (-z now)"
    symbols=$(readelf --dyn-syms -W "$f")
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name: no stack protector"
    grep -Eq '__[a-z0-9_]+_chk(@|$| )' <<<"$symbols" || fail "$name: no fortified functions (_FORTIFY_SOURCE)"
done
[ "$programs" -gt 0 ] || fail "no program found in the packages"
# The queue renders PDF with pdftops, which makes no grey PostScript: a PPD of a grey device would
# have CUPS log two warnings at every PDF or text job.
expect_eq "PPD colour device (pdftops renderer)" "*ColorDevice: True" \
    "$(file_of orvanto-fax-printer ./usr/share/ppd/orvanto/BXFaxPrinter.ppd | grep '^\*ColorDevice:')"
machine=$(file_of orvanto ./etc/orvanto/machine.ini | tr -d '\r')
expect_eq "machine.ini password" "Password=" "$(printf '%s\n' "$machine" | grep '^Password')"
expect_contains "machine.ini admin group" "AdminGroup=sudo" "$machine"

finish
