# Shared by the maintainer scripts of the Orvanto packages (the build copies it into each script
# in place of its marker line). Every step may run again with the same result: configure, a second
# configure, an upgrade and dpkg-reconfigure all go through here. Paths are under $DPKG_ROOT, so
# that the scripts also work on a system being installed from outside (dpkg --root).
orv_root=${DPKG_ROOT:-}

orv_note() {
    printf '%s\n' "$*" >&2
}

# The value of KEY in [SECTION] of an INI file, sections and keys compared without regard to case,
# CR LF or LF lines; DEFAULT when the file, the section or the key is missing or the value empty.
orv_ini_value() {
    orv_value=
    if [ -r "$1" ]; then
        orv_value=$(tr -d '\r' <"$1" | awk -v s="$2" -v k="$3" '
            BEGIN { s = tolower(s); k = tolower(k) }
            /^[ \t]*\[/ { line = $0; sub(/^[ \t]*\[/, "", line); sub(/\].*$/, "", line)
                          inside = (tolower(line) == s); next }
            inside && index($0, "=") > 0 {
                name = substr($0, 1, index($0, "=") - 1); gsub(/^[ \t]+|[ \t]+$/, "", name)
                if (tolower(name) == k) {
                    value = substr($0, index($0, "=") + 1); gsub(/^[ \t]+|[ \t]+$/, "", value)
                    print value; exit
                }
            }')
    fi
    if [ -n "$orv_value" ]; then printf '%s\n' "$orv_value"; else printf '%s\n' "$4"; fi
}

# The line of a group or user (DATABASE group or passwd): the name service's answer on this
# system, the root's own file on a system installed from outside.
orv_entry() {
    if [ -z "$orv_root" ]; then
        getent "$1" "$2" || true
    else
        awk -F: -v n="$2" '$1 == n { print; exit }' "$orv_root/etc/$1" 2>/dev/null || true
    fi
}

orv_group_exists() {
    [ -n "$(orv_entry group "$1")" ]
}

# The administrators' group of machine.ini ([Security] AdminGroup, default "sudo"), or nothing when
# it names no group of this system (or no valid group name at all).
orv_admin_group() {
    orv_admin=$(orv_ini_value "$orv_root/etc/orvanto/machine.ini" Security AdminGroup sudo)
    case "$orv_admin" in
        ''|*[!A-Za-z0-9_.-]*|[-.]*) return 0 ;;
    esac
    if orv_group_exists "$orv_admin"; then
        printf '%s\n' "$orv_admin"
    fi
}

# Owner root, GROUP and MODE of PATH through dpkg-statoverride, so that upgrades keep them; set
# again when they differ (machine.ini's administrators' group may have changed). On a system
# installed from outside ($DPKG_ROOT), dpkg-statoverride would look GROUP up on the host, where its
# name or number may stand for another group: there the owner and mode are set directly, with the
# root's own number for GROUP, and the override is registered by the next configure on the
# running system (an upgrade or dpkg-reconfigure).
orv_statoverride() {
    orv_mode=$(printf '%o' "0$2")
    if [ -n "$orv_root" ]; then
        chown "0:$(orv_entry group "$1" | cut -d: -f3)" "$orv_root$3"
        # Five digits: a shorter mode keeps a directory's set-group-ID bit.
        chmod "$(printf '%05o' "0$2")" "$orv_root$3"
        return 0
    fi
    orv_current=$(dpkg-statoverride --list "$3" 2>/dev/null || true)
    if [ "$orv_current" = "root $1 $orv_mode $3" ]; then
        return 0
    fi
    if [ -n "$orv_current" ]; then
        dpkg-statoverride --quiet --remove "$3"
    fi
    dpkg-statoverride --update --add root "$1" "$orv_mode" "$3"
}

# Creates the users and groups of a sysusers.d file of ours; existing ones are kept as they are.
orv_sysusers() {
    if command -v systemd-sysusers >/dev/null 2>&1; then
        systemd-sysusers ${orv_root:+--root="$orv_root"} "$1"
        return 0
    fi
    # Without systemd: the same entries through the shadow tools.
    grep -v '^[[:space:]]*\(#\|$\)' "$orv_root/usr/lib/sysusers.d/$1" | while read -r kind name id _; do
        case "$kind" in
            g) orv_group_exists "$name" || groupadd ${orv_root:+--prefix "$orv_root"} --system "$name" ;;
            u) [ -n "$(orv_entry passwd "$name")" ] ||
                   useradd ${orv_root:+--prefix "$orv_root"} --system --no-create-home --home-dir /nonexistent \
                       --shell /usr/sbin/nologin --gid "${id#*:}" "$name" ;;
        esac
    done
}

# The setup program of the orvanto package, on the settings folder of this root.
orv_setup() {
    ORVANTO_ETC="$orv_root/etc/orvanto" "$orv_root/usr/lib/orvanto/setup" "$@"
}

# Drops the override of PATH, if any (purge).
orv_statoverride_remove() {
    if dpkg-statoverride ${orv_root:+--root "$orv_root"} --list "$1" >/dev/null 2>&1; then
        dpkg-statoverride ${orv_root:+--root "$orv_root"} --quiet --remove "$1" || true
    fi
}

# Whether systemd runs on this system (units are stopped and reloaded only then).
orv_systemd_running() {
    [ -d "$orv_root/run/systemd/system" ]
}
