#!/usr/bin/env bash
# Builds Quorvane and runs every test (QUORVANE_SANITIZE=1: under
# AddressSanitizer and UndefinedBehaviorSanitizer).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
dir=build
[ "${QUORVANE_SANITIZE:-0}" = 1 ] && dir=build-sanitize
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 600
