#!/usr/bin/env bash
# Builds Quorvane where it is not up to date and starts it; arguments go to
# the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh --program
exec "$(scripts/build-dir.sh)/quorvane" "$@"
