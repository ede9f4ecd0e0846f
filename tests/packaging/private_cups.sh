#!/usr/bin/env bash
# The fax printer on a real CUPS: a private cupsd from Debian's own packages (downloaded once with
# apt-get download and unpacked with dpkg -x into the cache), listening on a Unix socket of a
# temporary folder. The fax printer package's postinst creates BXFaxPrinter on the package's
# backend; a PostScript file printed there by "nobody" becomes FAX0000.PSD in nobody's spool
# folder, and the session agent (as nobody) starts the send-fax program, here a stub, with three
# arguments. Needs root (cupsd runs the 0700 backend as root).
#   private_cups.sh PKGDIR
set -uo pipefail
pkgdir=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
need_root
for t in lpadmin lpstat lp runuser; do need_tool "$t"; done

# cupsd runs on the system's libcups2 and must be of its version: that version is downloaded when
# the archive still has it, and each version gets a folder of its own, filled beside and renamed
# into place, so runs at once never see half of one.
libcups=$(dpkg-query -W -f='${Version}' libcups2 2>/dev/null || true)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/orvanto/cups-private/${libcups:-unknown}
if [ ! -x "$cache/root/usr/sbin/cupsd" ]; then
    mkdir -p "$(dirname "$cache")"
    fill=$(mktemp -d "$cache.XXXXXX") && chmod 0755 "$fill"
    mkdir -p "$fill/debs" && chmod 0777 "$fill/debs"
    if ! (cd "$fill/debs" && { apt-get download "cups-daemon=$libcups" "cups-server-common=$libcups" ||
            apt-get download cups-daemon cups-server-common; }) >"$fill/download.log" 2>&1; then
        cat "$fill/download.log" >&2
        rm -rf "$fill"
        not_ready "cannot download cups-daemon"
    fi
    for d in "$fill"/debs/*.deb; do dpkg-deb -x "$d" "$fill/root"; done
    mv -T "$fill" "$cache" 2>/dev/null || rm -rf "$fill"
fi
# What the downloaded cupsd needs is installed by scripts/deps.sh (apt did not install it, so
# nothing else would bring its libraries), and is there.
need_deb_libraries "$(ls "$cache"/debs/cups-daemon_*.deb)"

work=$(mktemp -d)
chmod 0755 "$work"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
    [ -n "${ORV_KEEP:-}" ] && { echo "work folder: $work"; return; }
    rm -rf "$work"
}
trap cleanup EXIT
nobody_uid=$(id -u nobody)

# The packages as they install, under a root of their own.
pkg=$work/pkg
for p in orvanto orvanto-fax-printer orvanto-spooler; do dpkg-deb -x "$(deb "$p")" "$pkg"; done
need_libs "$cache/root/usr/sbin/cupsd" "$cache/root/usr/lib/cups/daemon/cups-exec" \
    "$pkg/usr/lib/cups/backend/bxfax" "$pkg/usr/lib/orvanto/bxfax-agent"

# cupsd's folders; the backend and cups-exec in a server folder only root may change.
conf=$work/conf
mkdir -p "$conf" "$work/lib/cups/backend" "$work/lib/cups/daemon" "$work/lib/cups/filter" "$work/log" \
    "$work/requests" "$work/tmp" "$work/state" "$work/cache"
chmod 0711 "$work/requests"
install -m 0700 "$pkg/usr/lib/cups/backend/bxfax" "$work/lib/cups/backend/bxfax"
install -m 0755 "$cache/root/usr/lib/cups/daemon/cups-exec" "$work/lib/cups/daemon/cups-exec"
socket=$work/cups.sock
cat >"$conf/cups-files.conf" <<CONF
ServerRoot $conf
ServerBin $work/lib/cups
DataDir $cache/root/usr/share/cups
RequestRoot $work/requests
TempDir $work/tmp
StateDir $work/state
CacheDir $work/cache
AccessLog $work/log/access_log
ErrorLog $work/log/error_log
PageLog $work/log/page_log
SystemGroup root
Printcap $work/state/printcap
SetEnv ORVANTO_ETC $work/etc
FileDevice No
Sandboxing Relaxed
CONF
cat >"$conf/cupsd.conf" <<CONF
Listen $socket
LogLevel debug
WebInterface No
Browsing Off
DefaultAuthType Basic
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
<Policy authenticated>
  <Limit Create-Job Print-Job Print-URI Validate-Job Send-Document>
    AuthType Default
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF

# The fax printer's settings: spool root, session sockets and the "send-fax program" of this test.
# The folders nobody's agent enters have the modes of the system's own (/etc, the package's spool
# root, /run/user), whatever the umask of the caller.
mkdir -p "$work/etc" "$work/spool" "$work/run/$nobody_uid" "$work/out"
chmod 0755 "$work/etc" "$work/spool" "$work/run"
chown nobody "$work/run/$nobody_uid" "$work/out"
chmod 0700 "$work/run/$nobody_uid"
cat >"$work/stub" <<STUB
#!/bin/sh
printf '%s\n' "\$#" "\$@" >"$work/out/args.new" && mv "$work/out/args.new" "$work/out/args"
STUB
chmod 0755 "$work/stub"
printf 'ExtAppName=%s\nSpoolPathName=%s\nRuntimeRoot=%s\n' "$work/stub" "$work/spool" "$work/run" >"$work/etc/faxmon.conf"
chmod 0644 "$work/etc/faxmon.conf"

wait_for() { # seconds command...
    local limit=$1; shift
    local end=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.2
    done
}

export CUPS_SERVER=$socket
# Starts the private cupsd (again) and waits until it answers; its process id in $cupsd.
start_cupsd() {
    "$cache/root/usr/sbin/cupsd" -f -c "$conf/cupsd.conf" \
        -s "$conf/cups-files.conf" >>"$work/log/cupsd.out" 2>&1 &
    cupsd=$!
    pids+=($cupsd)
    if ! wait_for 60 sh -c 'lpstat -r | grep -q "scheduler is running"'; then
        cat "$work/log/cupsd.out" "$work/log/error_log" 2>/dev/null | tail -30 >&2
        fail "private cupsd did not start"
        finish
    fi
}
start_cupsd

# The package's own postinst, as dpkg runs it on a first installation (dpkg sets umask 022).
dpkg-deb -e "$(deb orvanto-fax-printer)" "$work/control"
if ! (umask 022 && DPKG_ROOT=$pkg sh "$work/control/postinst" configure "") >"$work/postinst.out" 2>&1; then
    fail "postinst: $(cat "$work/postinst.out")"
fi
expect_eq "queue on the package's backend" "device for BXFaxPrinter: bxfax:/" "$(lpstat -v BXFaxPrinter 2>&1)"

# nobody's session agent, then nobody prints a page.
runuser -u nobody -- env ORVANTO_ETC="$work/etc" XDG_RUNTIME_DIR="$work/run/$nobody_uid" HOME="$work/out" \
    "$pkg/usr/lib/orvanto/bxfax-agent" >"$work/log/agent.out" 2>&1 &
pids+=($!)
wait_for 60 test -S "$work/run/$nobody_uid/orvanto-fax.sock" || fail "agent not listening: $(cat "$work/log/agent.out")"
printf '%%!PS-Adobe-3.0\n%%%%Pages: 1\n%%%%EndComments\n%%%%Page: 1 1\n/Helvetica findfont 24 scalefont setfont 72 720 moveto (Prova) show showpage\n%%%%EOF\n' \
    >"$work/out/lettera.ps"
chmod 0644 "$work/out/lettera.ps"
runuser -u nobody -- env CUPS_SERVER="$socket" lp -d BXFaxPrinter -o raw -t "Lettera di prova" "$work/out/lettera.ps" \
    >"$work/log/lp.out" 2>&1 || fail "lp: $(cat "$work/log/lp.out")"
if wait_for 60 test -s "$work/out/args"; then
    expect_eq "send-fax program's arguments" "3
Lettera di prova
$work/spool/$nobody_uid/FAX0000.PSD
1" "$(cat "$work/out/args")"
    expect_eq "spool file" "nobody 600" "$(stat -c '%U %a' "$work/spool/$nobody_uid/FAX0000.PSD" 2>&1)"
else
    fail "the send-fax program was not started: $(tail -20 "$work/log/error_log" 2>/dev/null; cat "$work/log/agent.out")"
fi

# The spooler daemon of the package on the same CUPS, passes 5 s apart (no database: each pass
# that finds the printers ends at the missing server address). CUPS stopped and started again
# between passes is a pass that failed, not the end of the daemon; a CUPS that answers with no
# queue at all stops it on purpose, with status 1.
mkdir -p "$work/spooler/etc" "$work/spooler/log"
printf '[ParametriGenerali]\r\nIntervalloVerifica=5000\r\n' >"$work/spooler/etc/OVSpooler.ini"
spooler_log=$work/spooler/log/OVSpoolerLogErr.txt
ORVANTO_ETC="$work/spooler/etc" LOGS_DIRECTORY="$work/spooler/log" QT_QPA_PLATFORM=offscreen \
    "$pkg/usr/lib/orvanto/OVSpooler" >"$work/log/spooler.out" 2>&1 &
spooler=$!
pids+=($spooler)
logged() { # how many lines of the spooler's log hold TEXT
    local n
    n=$(grep -c -- "$1" "$spooler_log" 2>/dev/null)
    echo "${n:-0}"
}
logged_more() { [ "$(logged "$1")" -gt "$2" ]; }
spooler_says() { printf '%s\n%s\n' "$(cat "$spooler_log" 2>/dev/null)" "$(tail -5 "$work/log/spooler.out")"; }
no_host="Nessun indirizzo TCP/IP del server specificato."
wait_for 60 logged_more "$no_host" 0 || fail "spooler: no pass with CUPS running: $(spooler_says)"
kill "$cupsd"
wait "$cupsd" 2>/dev/null
wait_for 60 logged_more "Il servizio di stampa non risponde" 0 || fail "spooler: CUPS stopped, not logged: $(spooler_says)"
kill -0 "$spooler" 2>/dev/null || fail "spooler ended with CUPS stopped: $(spooler_says)"
passes=$(logged "$no_host")
start_cupsd
wait_for 60 logged_more "$no_host" "$passes" || fail "spooler: no pass after CUPS started again: $(spooler_says)"
kill -0 "$spooler" 2>/dev/null || fail "spooler ended after CUPS started again: $(spooler_says)"
expect_eq "spooler stopped on purpose only" 0 "$(logged "impossibile continuare")"
lpadmin -x BXFaxPrinter || fail "lpadmin -x BXFaxPrinter"
spooler_ended() { ! kill -0 "$spooler" 2>/dev/null; }
if wait_for 60 spooler_ended; then
    wait "$spooler"
    expect_eq "spooler status without any queue" 1 "$?"
    expect_eq "spooler's last words" 1 "$(logged "Nessuna stampante installata nel sistema: impossibile continuare.")"
else
    fail "spooler still running without any queue: $(spooler_says)"
fi
finish
