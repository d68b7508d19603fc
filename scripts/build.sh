#!/usr/bin/env bash
# Builds into build/ (or build-sanitize/ with QUORVANE_SANITIZE=1).
# QUORVANE_COMPILER=clang builds with clang into build-clang/ (or
# build-sanitize-clang/); QUORVANE_WERROR=1 makes warnings errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=$(scripts/build-dir.sh)
args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${QUORVANE_SANITIZE:-0}" = 1 ]; then
  args=(-DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON)
fi
werror=OFF
[ "${QUORVANE_WERROR:-0}" = 1 ] && werror=ON
args+=(-DQUORVANE_WERROR=$werror)
case "${QUORVANE_COMPILER:-gcc}" in
  gcc) export CC=gcc CXX=g++ ;;
  clang) export CC=clang CXX=clang++ ;;
  *) echo "QUORVANE_COMPILER must be gcc or clang" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$dir"
