# Sourced by scripts/test.sh: the X server of the window tests named *.x11. Without a DISPLAY it
# starts a private Xvfb with a small window manager, as on any desktop, exports its DISPLAY and
# stops both at exit; a DISPLAY given is used as it is.
orv_x11_start() {
    [ -n "${DISPLAY:-}" ] && return 0
    if ! command -v Xvfb >/dev/null; then
        echo "x11.sh: Xvfb is missing (scripts/deps.sh installs it): the *.x11 tests will fail" >&2
        return 0
    fi
    local fdfile
    fdfile=$(mktemp)
    # Xvfb picks a free display itself and writes its number to descriptor 3.
    Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
    orv_x11_server=$!
    local i
    for i in $(seq 100); do
        [ -s "$fdfile" ] && break
        sleep 0.1
    done
    if [ ! -s "$fdfile" ]; then
        echo "x11.sh: Xvfb did not start" >&2
        rm -f "$fdfile"
        return 1
    fi
    export DISPLAY=":$(head -n1 "$fdfile")"
    rm -f "$fdfile"
    openbox >/dev/null 2>&1 &
    orv_x11_wm=$!
    local previous
    previous=$(trap -p EXIT)
    previous=${previous#trap -- \'}
    previous=${previous%\' EXIT}
    # shellcheck disable=SC2064
    trap "orv_x11_stop; $previous" EXIT
}

orv_x11_stop() {
    kill "${orv_x11_wm:-}" "${orv_x11_server:-}" 2>/dev/null || true
}
