#!/usr/bin/env bash
# Installs what is missing, builds, starts a throw-away PostgreSQL cluster on a free loopback port
# and runs every test on SQLite and on PostgreSQL.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WARV_BUILD_DIR:-$root/build}
"$root/scripts/deps.sh"
"$root/scripts/build.sh" -DWARV_BUILD_TESTS=ON
cd "$build"
"$root/scripts/with-pg-cluster.sh" ctest --output-on-failure "$@"
