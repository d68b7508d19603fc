#!/usr/bin/env bash
# Prints the build directory of QUORVANE_SANITIZE and QUORVANE_COMPILER.
set -euo pipefail
dir=build
[ "${QUORVANE_SANITIZE:-0}" = 1 ] && dir=build-sanitize
[ "${QUORVANE_COMPILER:-gcc}" = clang ] && dir=$dir-clang
echo "$dir"
