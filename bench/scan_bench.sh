#!/usr/bin/env bash
# Scans a generated tree (253 directories holding 100,000 files) with the
# program's directory scanner (every entry of every directory through the DOS
# find services, which look at each one) and with
# `find DIR -printf '%y %s %T@\n'` (which stats each one too), in turns, and
# prints the median wall time of each and their ratio. Goal: the scanner
# within 2x of find.
#
#   bench/scan_bench.sh
#
# Settings (environment): BENCH_DIR (where the tree goes, default /var/tmp),
# BENCH_DIRS (default 253), BENCH_FILES (default 100000), BENCH_REPEATS
# (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."

base=${BENCH_DIR:-/var/tmp}
dirs=${BENCH_DIRS:-253}
files=${BENCH_FILES:-100000}
repeats=${BENCH_REPEATS:-5}

# Empty files: what they need is inodes and directory blocks.
need_mb=$((files / 1000 + 50))
free_mb=$(df -Pm "$base" | awk 'NR == 2 { print $4 }')
free_inodes=$(df -Pi "$base" | awk 'NR == 2 { print $4 }')
if [ "$free_mb" -lt "$need_mb" ]; then
  echo "scan_bench: $free_mb MB free in $base, $need_mb MB needed; set BENCH_DIR" >&2
  exit 1
fi
if [ "$free_inodes" != "-" ] && [ "$free_inodes" -lt $((files + dirs + 1000)) ]; then
  echo "scan_bench: $free_inodes inodes free in $base, $((files + dirs)) needed; set BENCH_DIR" >&2
  exit 1
fi

scripts/setup.sh --tests >/dev/null
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TESTS=OFF >/dev/null
cmake --build build-bench --target quorvane_scan_bench >/dev/null
driver=build-bench/quorvane_scan_bench

tree=$(mktemp -d "$base/quorvane-scan-bench-XXXXXX")
trap 'rm -rf "$tree"' EXIT
"$driver" generate "$tree" "$dirs" "$files"
echo "tree: $tree, $dirs directories, $files files"

now_ns() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One round of each first, so both start from a warm cache.
find "$tree" -printf '%y %s %T@\n' >/dev/null
"$driver" scan "$tree" >/dev/null

scan_ms=() find_ms=()
for ((r = 1; r <= repeats; r++)); do
  t0=$(now_ns)
  find "$tree" -printf '%y %s %T@\n' >/dev/null
  t1=$(now_ns)
  out=$("$driver" scan "$tree")
  t2=$(now_ns)
  listed=${out#dirs=}
  listed=${listed%% *}
  if [ "$listed" != "$((dirs < 253 ? dirs : 253))" ]; then
    echo "scan_bench: the scanner listed $listed directories" >&2
    exit 1
  fi
  find_ms+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')")
  scan_ms+=("$(awk -v a="$t1" -v b="$t2" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')")
  echo "round $r: find ${find_ms[-1]} ms, scanner ${scan_ms[-1]} ms (${out#* })"
done

find_median=$(printf '%s\n' "${find_ms[@]}" | median)
scan_median=$(printf '%s\n' "${scan_ms[@]}" | median)
ratio=$(awk -v s="$scan_median" -v f="$find_median" 'BEGIN { printf "%.2f", s / f }')
echo "find: $find_median ms, scanner: $scan_median ms (medians of $repeats)"
echo "scanner / find: ${ratio}x (goal: at most 2x)"
