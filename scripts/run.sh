#!/usr/bin/env bash
# Installs what is missing, builds the program only, and starts it on the embedded SQLite database in
# build/bin (created with its seed rows on the first start).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
WARV_BUILD_TARGET=warv "$root/scripts/build.sh" # the program only: tests and benchmarks have their own commands
exec "${WARV_BUILD_DIR:-$root/build}/bin/warv" "$@"
