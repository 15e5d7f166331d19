#!/usr/bin/env bash
# Installs what is missing, builds and runs the benchmarks on SQLite and PostgreSQL; prints figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WARV_BUILD_DIR:-$root/build}
"$root/scripts/deps.sh"
"$root/scripts/build.sh" -DWARV_BUILD_BENCH=ON
run_all() {
  for bench in "$build"/bench/bench_*; do
    [ -x "$bench" ] || continue
    echo "== $(basename "$bench")"
    "$bench"
  done
}
export -f run_all
export build
"$root/scripts/with-pg-cluster.sh" bash -c run_all
