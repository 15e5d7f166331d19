#!/usr/bin/env bash
# Runs a command with a throw-away PostgreSQL cluster started for it (WARV_TEST_PG_* variables set)
# and stops the cluster afterwards, whatever the command's outcome.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cluster=$(mktemp -d /tmp/warv-pg.XXXXXX)
trap '"$root/scripts/pg-test-cluster.sh" stop "$cluster"' EXIT
"$root/scripts/pg-test-cluster.sh" start "$cluster"
# shellcheck disable=SC1091
source "$cluster/env"
export WARV_TEST_PG_SCRIPT="$root/scripts/pg-test-cluster.sh"
export QT_QPA_PLATFORM=offscreen
"$@"
