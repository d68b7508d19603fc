#!/usr/bin/env bash
# Builds into build/ (or build-sanitize/ with QUORVANE_SANITIZE=1).
# QUORVANE_COMPILER=clang builds with clang into build-clang/ (or
# build-sanitize-clang/); QUORVANE_WERROR=1 makes warnings errors.
#   scripts/build.sh            the program and its manual page; a new build
#                               directory gets no tests, one that has them
#                               keeps them
#   scripts/build.sh --tests    everything, the tests included, with the
#                               packages they need
#   scripts/build.sh --program  only the program, quietly when it is up to
#                               date, else after a line saying it is built
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
case "$mode" in
  --tests) scripts/setup.sh --tests ;;
  "" | --program) scripts/setup.sh ;;
  *) echo "usage: scripts/build.sh [--tests|--program]" >&2; exit 2 ;;
esac
dir=$(scripts/build-dir.sh)
args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${QUORVANE_SANITIZE:-0}" = 1 ]; then
  args=(-DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON)
fi
werror=OFF
[ "${QUORVANE_WERROR:-0}" = 1 ] && werror=ON
args+=(-DQUORVANE_WERROR=$werror)
cache=$dir/CMakeCache.txt
if [ "$mode" = --tests ]; then
  args+=(-DQUORVANE_TESTS=ON)
elif [ ! -f "$cache" ]; then
  # Running the program needs none of the test tools.
  args+=(-DQUORVANE_TESTS=OFF)
fi
case "${QUORVANE_COMPILER:-gcc}" in
  gcc) export CC=gcc CXX=g++ ;;
  clang) export CC=clang CXX=clang++ ;;
  *) echo "QUORVANE_COMPILER must be gcc or clang" >&2; exit 2 ;;
esac

# Configured already with these settings: ninja itself configures again when
# a CMakeLists.txt changes.
configure=0
[ -f "$dir/build.ninja" ] || configure=1
for a in "${args[@]}"; do
  a=${a#-D}
  grep -qE "^${a%%=*}:[A-Z]+=${a#*=}\$" "$cache" 2>/dev/null || configure=1
done

targets=()
if [ "$mode" = --program ]; then
  targets=(--target quorvane)
  if [ "$configure" = 0 ] && ninja -C "$dir" -n quorvane | grep -q "^ninja: no work to do"; then
    exit 0
  fi
  echo "Building Quorvane (the first build takes a few minutes)…"
fi
if [ "$configure" = 1 ]; then
  cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
fi
cmake --build "$dir" "${targets[@]}"
