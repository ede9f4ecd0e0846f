#!/usr/bin/env bash
# Builds the three Debian packages with cpack from the build folder into OUT, under UMASK (the
# caller's when not given).
#   build_packages.sh BUILD-FOLDER OUT [UMASK]
set -euo pipefail
build=$1 out=$(realpath -m "$2")
[ -z "${3:-}" ] || umask "$3"
rm -rf "$out"
mkdir -p "$out"
if ! (cd "$build" && cpack --config CPackConfig.cmake -B "$out") >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log"
    echo "build_packages.sh: cpack failed" >&2
    exit 1
fi
arch=$(dpkg --print-architecture)
for p in orvanto orvanto-fax-printer orvanto-spooler; do
    [ -f "$out/${p}_1.8.3-1_${arch}.deb" ] || { ls -l "$out"; echo "build_packages.sh: ${p} missing" >&2; exit 1; }
done
# The staging folders are large and nobody reads them again.
rm -rf "$out/_CPack_Packages"
