#!/usr/bin/env bash
# Builds Quorvane and runs every test (QUORVANE_SANITIZE=1: under
# AddressSanitizer and UndefinedBehaviorSanitizer; QUORVANE_COMPILER and
# QUORVANE_WERROR as scripts/build.sh takes them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh --tests
dir=$(scripts/build-dir.sh)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 600
