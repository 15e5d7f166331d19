#!/usr/bin/env bash
# Installs what is missing, builds, starts a throw-away PostgreSQL cluster on a free loopback port
# and runs every test on SQLite and on PostgreSQL.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WARV_BUILD_DIR:-$root/build}
"$root/scripts/deps.sh"
"$root/scripts/build.sh" -DWARV_BUILD_TESTS=ON

cluster=$(mktemp -d /tmp/warv-pg.XXXXXX)
trap '"$root/scripts/pg-test-cluster.sh" stop "$cluster"' EXIT
"$root/scripts/pg-test-cluster.sh" start "$cluster"
# shellcheck disable=SC1091
source "$cluster/env"
export WARV_TEST_PG_SCRIPT="$root/scripts/pg-test-cluster.sh"
export QT_QPA_PLATFORM=offscreen

cd "$build"
ctest --output-on-failure "$@"
