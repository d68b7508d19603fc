#!/usr/bin/env bash
# Builds the terminal input decoder's libFuzzer target with clang (into
# build-fuzz/) and runs it for the given seconds (default 20) from the seed
# corpus; prints the executions run. New inputs go to build-fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
scripts/setup.sh
werror=OFF
[ "${QUORVANE_WERROR:-0}" = 1 ] && werror=ON
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVANE_FUZZ=ON -DQUORVANE_TESTS=OFF -DQUORVANE_WERROR=$werror >/dev/null
cmake --build build-fuzz --target quorvane_terminal_input_fuzz
mkdir -p build-fuzz/corpus build-fuzz/crashes
log=build-fuzz/fuzz.log
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if ! build-fuzz/quorvane_terminal_input_fuzz -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 \
  -print_final_stats=1 -artifact_prefix=build-fuzz/crashes/ \
  build-fuzz/corpus fuzz/corpus/terminal_input >"$log" 2>&1; then
  tail -n 40 "$log"
  echo "fuzz: FAILED (see $log and build-fuzz/crashes/)"
  exit 1
fi
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
echo "fuzz: ${runs:-?} executions in ${seconds} s, no failure"
