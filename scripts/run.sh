#!/usr/bin/env bash
# Sets up and runs Orvanto on a private local database: packages, build, a private MariaDB under
# var/, the database "Orvanto" with the schema and demo data (first run only), then the programs.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

scripts/deps.sh
scripts/build.sh

export ORV_DB_DIR=${ORV_DB_DIR:-$repo/var/db}
scripts/db.sh start
eval "$(scripts/db.sh env)"

if ! mariadb --no-defaults -S "$ORV_DB_SOCKET" -uroot -e 'USE Orvanto' 2>/dev/null; then
    mariadb --no-defaults -S "$ORV_DB_SOCKET" -uroot -e 'CREATE DATABASE Orvanto CHARACTER SET latin1'
    mariadb --no-defaults -S "$ORV_DB_SOCKET" -uroot Orvanto <sql/schema.sql
    mariadb --no-defaults -S "$ORV_DB_SOCKET" -uroot Orvanto <sql/demo.sql
    echo "run.sh: database Orvanto created with the demo office"
fi

# Machine settings of this local installation: the programs read the database account from here.
export ORVANTO_ETC=$repo/var/etc
mkdir -p "$ORVANTO_ETC"
chmod 700 "$ORVANTO_ETC"
(umask 077; printf '[Database]\r\nUser=%s\r\nPassword=%s\r\nPort=%s\r\nSocket=%s\r\n' \
    "$ORV_DB_USER" "$(cat "$ORV_DB_PASSWORD_FILE")" "$ORV_DB_PORT" "$ORV_DB_SOCKET" >"$ORVANTO_ETC/machine.ini")

echo "run.sh: the database Orvanto is ready on 127.0.0.1:$ORV_DB_PORT ($ORV_DB_SOCKET)."
echo "run.sh: the programs are not built yet; stop the database with: scripts/db.sh stop"
