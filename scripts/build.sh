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

if [ "$mode" != --program ]; then
  cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
  exec cmake --build "$dir"
fi

# Configured already with these settings: ninja itself configures again when
# a CMakeLists.txt changes.
configure=0
[ -f "$dir/build.ninja" ] || configure=1
for a in "${args[@]}"; do
  a=${a#-D}
  grep -qE "^${a%%=*}:[A-Z]+=${a#*=}\$" "$cache" 2>/dev/null || configure=1
done
line="Building Quorvane (the first build takes a few minutes)…"
said=0
if [ "$configure" = 1 ]; then
  echo "$line"
  said=1
  cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
fi
# ninja's dry run stops at the check of the tests' glob, which it makes on
# every run; so the line comes before ninja's first step, if there is one.
cmake --build "$dir" --target quorvane | while IFS= read -r l; do
  case "$l" in
    "ninja: no work to do." | "["*"] Re-checking globbed directories...") continue ;;
  esac
  [ "$said" = 1 ] || { echo "$line"; said=1; }
  printf '%s\n' "$l"
done
