#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (into build-fuzz/) and runs each
# for the given seconds (default 20) from its seed corpus: the terminal
# input decoder, and the disk image drive reading and changing mutated
# images. Prints the executions run. New inputs go to
# build-fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
scripts/setup.sh --tests
werror=OFF
[ "${QUORVANE_WERROR:-0}" = 1 ] && werror=ON
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVANE_FUZZ=ON -DQUORVANE_TESTS=OFF -DQUORVANE_WERROR=$werror >/dev/null
cmake --build build-fuzz --target quorvane_terminal_input_fuzz quorvane_fat_image_fuzz
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in terminal_input fat_image; do
  mkdir -p "build-fuzz/corpus/$target" build-fuzz/crashes
  log=build-fuzz/fuzz-$target.log
  # An image's tables reach further than the decoder's inputs.
  extra=()
  [ "$target" = fat_image ] && extra=(-max_len=32768)
  if ! "build-fuzz/quorvane_${target}_fuzz" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 \
    "${extra[@]}" -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$target-" \
    "build-fuzz/corpus/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz $target: FAILED (see $log and build-fuzz/crashes/)"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz $target: ${runs:-?} executions in ${seconds} s, no failure"
done
