#!/usr/bin/env bash
# Key storms for longer than the test suite runs them: storms of --keys keys
# (3000) for seed --seed (1), then for the seeds after it until --minutes
# minutes (0: the one storm) have passed. --host-changes links swaps, between
# keys and in pauses, a directory of a drive for a link to the sentinel and
# the drives' parent for a link to a decoy; mounts also bind-mounts the
# sentinel onto a directory of a drive (as root or in a user namespace that
# allows private mounts); moves renames a directory of a drive out of the
# drives, a link to it left in its place or not. A fault stops the run with
# a minimised key sequence. QUORVANE_SANITIZE=1 builds and runs them under
# the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: scripts/storm.sh [--seed N] [--keys K] [--minutes M] [--host-changes links|mounts|moves]" >&2
  exit 2
}

seed=1
keys=3000
minutes=0
host_changes=none
while [ $# -gt 0 ]; do
  case "$1" in
    --seed|--keys|--minutes)
      [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || usage
      case "$1" in
        --seed) seed=$2 ;;
        --keys) keys=$2 ;;
        --minutes) minutes=$2 ;;
      esac
      shift 2
      ;;
    --host-changes)
      [ $# -ge 2 ] && [[ "$2" =~ ^(links|mounts|moves)$ ]] || usage
      host_changes=$2
      shift 2
      ;;
    *) usage ;;
  esac
done

scripts/setup.sh --tests
dir=build-stress
args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${QUORVANE_SANITIZE:-0}" = 1 ]; then
  dir=build-stress-san
  args=(-DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON)
fi
cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$dir" --target quorvane_tests
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
QUORVANE_STORM_SEED=$seed QUORVANE_STORM_KEYS=$keys QUORVANE_STORM_MINUTES=$minutes \
  QUORVANE_STORM_HOST_CHANGES=$host_changes exec "$dir/quorvane_tests" --gtest_filter='KeyStormLongRun.*'
