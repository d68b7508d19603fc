#!/usr/bin/env bash
# Builds into build/ (or build-sanitize/ with QUORVANE_SANITIZE=1).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=build
args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${QUORVANE_SANITIZE:-0}" = 1 ]; then
  dir=build-sanitize
  args=(-DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON)
fi
cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$dir"
