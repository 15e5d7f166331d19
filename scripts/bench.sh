#!/usr/bin/env bash
# Installs what is missing, builds and runs the benchmarks on SQLite and PostgreSQL; prints figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WARV_BUILD_DIR:-$root/build}
"$root/scripts/deps.sh"
"$root/scripts/build.sh" -DWARV_BUILD_BENCH=ON

cluster=$(mktemp -d /tmp/warv-pg.XXXXXX)
trap '"$root/scripts/pg-test-cluster.sh" stop "$cluster"' EXIT
"$root/scripts/pg-test-cluster.sh" start "$cluster"
# shellcheck disable=SC1091
source "$cluster/env"
export QT_QPA_PLATFORM=offscreen

for bench in "$build"/bin/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench"
done
