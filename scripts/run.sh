#!/usr/bin/env bash
# Builds Quorvane and starts it; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null
exec build/quorvane "$@"
