#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the embedded SQLite database in
# build/bin (created with its seed rows on the first start).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
exec "${WARV_BUILD_DIR:-$root/build}/bin/warv" "$@"
