#!/usr/bin/env bash
# Installs what is missing, builds and runs the benchmarks on SQLite and PostgreSQL; prints figures.
#
#   scripts/bench.sh                      every bench/bench_* program
#   scripts/bench.sh campaigns [KILLS [SERVER_KILLS [SECONDS]]]
#                                         the crash campaign on SQLite (KILLS, default 1000) and
#                                         PostgreSQL (SERVER_KILLS, default 200), then the
#                                         concurrency campaign with 1, 2, 4 and 8 clients for
#                                         SECONDS each (default 30)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WARV_BUILD_DIR:-$root/build}
"$root/scripts/deps.sh"
if [ "${1:-}" = campaigns ]; then
  WARV_BUILD_TARGET=warv_campaign "$root/scripts/build.sh" -DWARV_BUILD_TESTS=ON
  run_campaigns() {
    local campaign="$build/tests/warv_campaign" status=0
    "$campaign" crash --backend sqlite --kills "$1" || status=1
    "$campaign" crash --backend postgres --kills "$2" || status=1
    "$campaign" concurrency --clients 1,2,4,8 --seconds "$3" || status=1
    return $status
  }
  export -f run_campaigns
  export build
  "$root/scripts/with-pg-cluster.sh" bash -c 'run_campaigns "$@"' campaigns "${2:-1000}" "${3:-200}" "${4:-30}"
  exit
fi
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
