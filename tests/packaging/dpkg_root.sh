#!/usr/bin/env bash
# Installs, reconfigures, reinstalls and purges the packages into temporary roots with
# dpkg --root and the maintainer scripts run from outside (as when a system is installed from
# another), with the real deb-systemd-helper, systemd-sysusers and dpkg-statoverride, and
# recording stubs of lpadmin, lpstat, systemctl and deb-systemd-invoke.
#   dpkg_root.sh PKGDIR
set -uo pipefail
pkgdir=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
need_root
for t in dpkg-statoverride deb-systemd-helper systemd-sysusers; do need_tool "$t"; done

work=$(mktemp -d)
[ -z "${ORV_KEEP:-}" ] || echo "work folder: $work"
trap '[ -n "${ORV_KEEP:-}" ] || rm -rf "$work"' EXIT
stubs=$work/stubs
mkdir -p "$stubs"
# The stubs keep their state in $ORV_STUB_STATE: scheduler (running or not), queues (lpstat -v
# lines), lpadmin-exit; every call goes to calls.
cat >"$stubs/lpstat" <<'STUB'
#!/bin/sh
echo "lpstat $*" >>"$ORV_STUB_STATE/calls"
case "$1" in
    -r) if [ "$(cat "$ORV_STUB_STATE/scheduler")" = running ]; then echo "scheduler is running"; exit 0; fi
        echo "scheduler is not running"; exit 1 ;;
    -v) if [ -s "$ORV_STUB_STATE/queues" ]; then cat "$ORV_STUB_STATE/queues"; exit 0; fi
        echo "lpstat: No destinations added." >&2; exit 1 ;;
esac
exit 1
STUB
cat >"$stubs/lpadmin" <<'STUB'
#!/bin/sh
echo "lpadmin $*" >>"$ORV_STUB_STATE/calls"
code=$(cat "$ORV_STUB_STATE/lpadmin-exit" 2>/dev/null || echo 0)
if [ "$code" -ne 0 ]; then echo "lpadmin: Forbidden" >&2; exit "$code"; fi
if [ "$1" = -p ]; then echo "device for $2: $5" >>"$ORV_STUB_STATE/queues"; fi
exit 0
STUB
for t in systemctl deb-systemd-invoke; do
    printf '#!/bin/sh\necho "%s $*" >>"$ORV_STUB_STATE/calls"\nexit 0\n' "$t" >"$stubs/$t"
done
chmod +x "$stubs"/*
export PATH="$stubs:$PATH"

# A fresh root with the accounts of a minimal system; the scheduler running and no queue.
new_root() {
    root=$work/root$1
    export ORV_STUB_STATE=$work/state$1
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/etc" "$ORV_STUB_STATE"
    : >"$root/var/lib/dpkg/status"
    printf 'root:x:0:0:root:/root:/bin/sh\nnobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n' >"$root/etc/passwd"
    printf 'root:x:0:\nsudo:x:27:\nnogroup:x:65534:\n' >"$root/etc/group"
    echo running >"$ORV_STUB_STATE/scheduler"
    : >"$ORV_STUB_STATE/queues"
    : >"$ORV_STUB_STATE/calls"
}
dpkg_root() {
    dpkg --root="$root" --force-script-chrootless --force-depends --log=/dev/null "$@" >"$work/out" 2>&1
}
install_all() {
    dpkg_root -i "$(deb orvanto)" "$(deb orvanto-fax-printer)" "$(deb orvanto-spooler)"
}
calls() { grep "^$1" "$ORV_STUB_STATE/calls" || true; }
# Owner and group by number: the host's names for them may be other accounts.
owner_mode() { stat -c '%u %g %a' "$root$1" 2>/dev/null || echo missing; }
ppd=/usr/share/ppd/orvanto/BXFaxPrinter.ppd
queue_command() {
    echo "lpadmin -p BXFaxPrinter -E -v bxfax:/ -P $root$ppd -o printer-is-shared=false -o printer-op-policy=authenticated -o pdftops-renderer-default=pdftops"
}
wants=/etc/systemd/system/multi-user.target.wants/OVSpoolerSrv.service
agent=/etc/systemd/user/graphical-session.target.wants/orvanto-fax-agent.service

echo "== first install"
new_root 1
install_all || fail "first install: $(cat "$work/out")"
expect_eq "queue created once" "$(queue_command)" "$(calls lpadmin)"
[ ! -e "$root$wants" ] || fail "first install enabled the spooler"
[ -L "$root$agent" ] || fail "agent user unit not enabled for all users"
gid=$(awk -F: '$1 == "orvanto" { print $3 }' "$root/etc/group")
[ -n "$gid" ] && [ "$gid" -lt 1000 ] || fail "system group orvanto: [$gid]"
expect_eq "user ovspooler" "$gid /usr/sbin/nologin" "$(awk -F: '$1 == "ovspooler" { print $4, $7 }' "$root/etc/passwd")"
expect_eq "/etc/orvanto" "0 27 2775" "$(owner_mode /etc/orvanto)"
expect_eq "machine.ini" "0 $gid 640" "$(owner_mode /etc/orvanto/machine.ini)"
expect_eq "faxmon.conf" "0 0 644" "$(owner_mode /etc/orvanto/faxmon.conf)"
expect_eq "OVSpooler.ini" "0 0 644" "$(owner_mode /etc/orvanto/OVSpooler.ini)"
expect_eq "OVSpooler.ini's section, every key commented" "[ParametriGenerali]" \
    "$(grep -v -e '^;' -e '^$' "$root/etc/orvanto/OVSpooler.ini" 2>&1)"
expect_eq "backend" "0 0 700" "$(owner_mode /usr/lib/cups/backend/bxfax)"
expect_contains "ExePath" "ExePath=/usr/lib/orvanto" "$(cat "$root/etc/orvanto/registry.ini" 2>&1)"
expect_contains "polkit rule" 'subject.isInGroup("sudo")' "$(cat "$root/etc/polkit-1/rules.d/50-orvanto-spooler.rules" 2>&1)"
expect_contains "users told to join the group" 'gruppo "orvanto"' "$(cat "$work/out")"
expect_eq "no unit started" "" "$(calls systemctl; calls deb-systemd-invoke)"

echo "== configure again, dpkg-reconfigure"
: >"$ORV_STUB_STATE/calls"
state() { cat "$root/etc/group" "$root/etc/passwd"; owner_mode /etc/orvanto; owner_mode /etc/orvanto/machine.ini; }
before=$(state)
dpkg_root --configure --force-configure-any orvanto-fax-printer || true
DPKG_ROOT=$root DEBCONF_RECONFIGURE=1 sh "$root/var/lib/dpkg/info/orvanto-fax-printer.postinst" configure 1.8.3-1 \
    >"$work/out" 2>&1 || fail "reconfigure: $(cat "$work/out")"
DPKG_ROOT=$root sh "$root/var/lib/dpkg/info/orvanto.postinst" configure 1.8.3-1 >>"$work/out" 2>&1 ||
    fail "orvanto configure again: $(cat "$work/out")"
DPKG_ROOT=$root sh "$root/var/lib/dpkg/info/orvanto-spooler.postinst" configure 1.8.3-1 >>"$work/out" 2>&1 ||
    fail "spooler configure again: $(cat "$work/out")"
expect_eq "no second queue" "" "$(calls "lpadmin -p")"
expect_eq "accounts, owners and modes unchanged" "$before" "$(state)"

echo "== reinstall (upgrade path) with the spooler off, then on"
: >"$ORV_STUB_STATE/calls"
mkdir -p "$root/run/systemd/system" # systemd runs in this root: daemon-reload and try-restart
install_all || fail "reinstall: $(cat "$work/out")"
expect_eq "upgrade creates no queue" "" "$(calls lpadmin)"
[ ! -e "$root$wants" ] || fail "upgrade enabled a disabled spooler"
expect_contains "spooler restarted if running" "deb-systemd-invoke try-restart OVSpoolerSrv.service" "$(calls deb-systemd-invoke)"
mkdir -p "$(dirname "$root$wants")"
ln -s /lib/systemd/system/OVSpoolerSrv.service "$root$wants" # as the fax queue window enables it
install_all || fail "reinstall with the spooler on: $(cat "$work/out")"
[ -L "$root$wants" ] || fail "upgrade disabled an enabled spooler"
expect_eq "/etc/orvanto after reinstall" "0 27 2775" "$(owner_mode /etc/orvanto)"
expect_eq "upgrade stops and removes nothing" "" "$(calls "deb-systemd-invoke stop"; calls "lpadmin -x")"
rm -rf "$root/run/systemd"

echo "== AdminGroup naming no group"
sed -i 's/^AdminGroup=.*/AdminGroup=nessuno\r/' "$root/etc/orvanto/machine.ini"
DPKG_ROOT=$root sh "$root/var/lib/dpkg/info/orvanto.postinst" configure 1.8.3-1 >"$work/out" 2>&1 ||
    fail "configure without admin group: $(cat "$work/out")"
DPKG_ROOT=$root sh "$root/var/lib/dpkg/info/orvanto-spooler.postinst" configure 1.8.3-1 >>"$work/out" 2>&1 ||
    fail "spooler configure without admin group: $(cat "$work/out")"
expect_eq "/etc/orvanto without admin group" "0 0 755" "$(owner_mode /etc/orvanto)"
expect_contains "notice" "AdminGroup" "$(cat "$work/out")"
[ ! -e "$root/etc/polkit-1/rules.d/50-orvanto-spooler.rules" ] || fail "polkit rule names a missing group"

echo "== purge"
dpkg_root --purge orvanto-spooler orvanto-fax-printer orvanto || fail "purge: $(cat "$work/out")"
[ ! -e "$root/usr/lib/orvanto/setup" ] || fail "purge left the programs"

echo "== remove, then purge"
new_root 4
install_all || fail "install before removal: $(cat "$work/out")"
echo "device for Ufficio: bxfax:/altro" >>"$ORV_STUB_STATE/queues"
mkdir -p "$root/run/systemd/system" "$(dirname "$root$wants")"
ln -s /lib/systemd/system/OVSpoolerSrv.service "$root$wants"
# The machine's mail-client registration, beside another program's.
mkdir -p "$root/usr/local/share/applications" "$root/etc/xdg"
echo "[Desktop Entry]" >"$root/usr/local/share/applications/Orvanto-mailto.desktop"
echo "[Desktop Entry]" >"$root/usr/local/share/applications/Orvanto-eml.desktop"
printf '# scelte\n[Default Applications]\nx-scheme-handler/mailto=Orvanto-mailto.desktop;altro.desktop;\nmessage/rfc822=Orvanto-eml.desktop;\ntext/html=firefox.desktop;\n' \
    >"$root/etc/xdg/mimeapps.list"
mkdir -p "$root/var/log/orvanto" "$root/var/cache/orvanto-spooler"
echo "errore" >"$root/var/log/orvanto/OVSpoolerLogErr.txt"
echo "FAX0001.PSD" >"$root/var/spool/orvanto-fax/FAX0001.PSD"
echo "[Generale]" >"$root/etc/orvanto/OVSpooler.ini"
: >"$ORV_STUB_STATE/calls"
dpkg_root --remove orvanto-spooler orvanto-fax-printer orvanto || fail "remove: $(cat "$work/out")"
expect_eq "spooler stopped" "deb-systemd-invoke stop OVSpoolerSrv.service" "$(calls deb-systemd-invoke)"
[ ! -e "$root$wants" ] && [ ! -L "$root$wants" ] || fail "removal left the spooler enabled"
[ ! -L "$root$agent" ] || fail "removal left the agent enabled"
expect_eq "our queue removed" "lpadmin -x BXFaxPrinter" "$(calls lpadmin)"
expect_contains "other queue on the backend named" 'stampante "Ufficio"' "$(cat "$work/out")"
[ ! -e "$root/usr/local/share/applications/Orvanto-mailto.desktop" ] || fail "mail-client entry left"
expect_eq "only our defaults gone" \
    "$(printf '# scelte\n[Default Applications]\nx-scheme-handler/mailto=altro.desktop;\ntext/html=firefox.desktop;')" \
    "$(cat "$root/etc/xdg/mimeapps.list")"
[ -e "$root/etc/orvanto/machine.ini" ] || fail "remove (not purge) dropped the settings"
dpkg_root --purge orvanto-spooler orvanto-fax-printer orvanto || fail "purge after remove: $(cat "$work/out")"
left=""
for p in orvanto orvanto-fax-printer orvanto-spooler; do
    for f in $(dpkg-deb --fsys-tarfile "$(deb "$p")" | tar -t | sed 's|^\./|/|; s|/$||'); do
        case "$f" in /|/usr|/usr/*/|/etc|/var|/lib) continue ;; esac
        if [ -f "$root$f" ] || [ -L "$root$f" ]; then left="$left $f"; fi
    done
done
for f in /etc/orvanto /var/spool/orvanto-fax /var/log/orvanto /var/cache/orvanto-spooler \
         /etc/polkit-1/rules.d/50-orvanto-spooler.rules \
         /var/lib/systemd/deb-systemd-helper-enabled/OVSpoolerSrv.service.dsh-also \
         /var/lib/systemd/deb-systemd-user-helper-enabled/orvanto-fax-agent.service.dsh-also; do
    if [ -e "$root$f" ]; then left="$left $f"; fi
done
expect_eq "nothing of ours after purge" "" "$left"
expect_contains "group kept" "orvanto:" "$(cat "$root/etc/group")"
expect_contains "user kept" "ovspooler:" "$(cat "$root/etc/passwd")"

echo "== CUPS not answering"
new_root 2
echo stopped >"$ORV_STUB_STATE/scheduler"
install_all || fail "install with CUPS down: $(cat "$work/out")"
expect_eq "no queue without CUPS" "" "$(calls lpadmin)"
expect_contains "message" "Il servizio di stampa non risponde." "$(cat "$work/out")"
expect_contains "command for later" "dpkg-reconfigure orvanto-fax-printer" "$(cat "$work/out")"
expect_eq "packages configured" "ii ii ii" \
    "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${db:Status-Abbrev}' orvanto orvanto-fax-printer orvanto-spooler | tr -s ' ' | sed 's/ $//')"

echo "== queue, user and group of our names already there"
new_root 3
echo "device for BXFaxPrinter: ipp://altra/ipp/print" >"$ORV_STUB_STATE/queues"
echo "orvanto:x:1500:" >>"$root/etc/group"
echo "altro:x:990:" >>"$root/etc/group"
echo "ovspooler:x:990:990::/home/ovspooler:/bin/sh" >>"$root/etc/passwd"
mkdir -p "$root/etc/orvanto"
printf '[ParametriGenerali]\r\nServerHost=db.ufficio\r\n' >"$root/etc/orvanto/OVSpooler.ini"
install_all || fail "install over existing names: $(cat "$work/out")"
expect_eq "existing OVSpooler.ini kept" "$(printf '[ParametriGenerali]\r\nServerHost=db.ufficio\r')" \
    "$(cat "$root/etc/orvanto/OVSpooler.ini")"
expect_eq "existing queue kept" "" "$(calls "lpadmin -p")"
expect_contains "queue warning" "ipp://altra/ipp/print" "$(cat "$work/out")"
expect_contains "group warning" "non è un gruppo di sistema" "$(cat "$work/out")"
expect_contains "user warning" "ovspooler" "$(cat "$work/out")"
expect_eq "user kept" "990 /bin/sh" "$(awk -F: '$1 == "ovspooler" { print $4, $7 }' "$root/etc/passwd")"

finish
