#!/usr/bin/env bash
# Configures and builds the project into build/ (or $WARV_BUILD_DIR); only the target named by
# $WARV_BUILD_TARGET when it is set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WARV_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" ${WARV_BUILD_TARGET:+--target "$WARV_BUILD_TARGET"}
