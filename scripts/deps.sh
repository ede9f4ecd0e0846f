#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and a local run need.
# Does nothing when all of them are present. With --list, prints their names and installs nothing
# (tests check that what they depend on is among them).
set -euo pipefail

packages=(
    # build
    g++ cmake ninja-build ccache pkg-config git
    # Qt 6 and the offscreen platform used by tests
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
    libqt6sql6-odbc libqt6sql6-sqlite
    # tests
    libgtest-dev libgmock-dev clang libclang-rt-14-dev
    # database
    libmariadb-dev mariadb-server mariadb-client
    # formats and services
    libtiff-dev libtidy-dev zlib1g-dev libpng-dev libjpeg-dev libcups2-dev
    poppler-utils fonts-liberation2 tzdata shared-mime-info
    # interop checks and benchmarks
    python3 python3-dbf libgmime-3.0-dev
)

# Further lists, one package a line ('#' starts a comment), added by the parts that need them.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for list in "$repo"/scripts/deps.d/*.txt; do
    [ -f "$list" ] || continue
    while read -r p _; do
        [ -n "$p" ] && [ "${p#\#}" = "$p" ] && packages+=("$p")
    done <"$list"
done

if [ "${1:-}" = --list ]; then
    printf '%s\n' "${packages[@]}" | sort -u
    exit 0
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "deps.sh: installing ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "deps.sh: run as root or install sudo" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
