#!/usr/bin/env bash
# Mirrors generated data (a few large files and several thousand small ones)
# with the built program, driven through its menus in a private tmux server,
# and with `cp -r --preserve=timestamps`; prints the throughput of both, their
# ratio and the program's peak memory.
#
#   bench/mirror_bench.sh
#
# Settings (environment): QUORVANE_BIN (default build/quorvane, built when
# missing), BENCH_DIR (where the data goes, default /var/tmp), BENCH_BIG_MB
# (total of the large files, default 200), BENCH_BIG_FILES (default 4),
# BENCH_SMALL_FILES (default 4000), BENCH_SMALL_DIRS (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${QUORVANE_BIN:-build/quorvane}
base=${BENCH_DIR:-/var/tmp}
big_mb=${BENCH_BIG_MB:-200}
big_files=${BENCH_BIG_FILES:-4}
small_files=${BENCH_SMALL_FILES:-4000}
small_dirs=${BENCH_SMALL_DIRS:-20}

for tool in tmux /usr/bin/time cp diff; do
  command -v "$tool" >/dev/null || { echo "mirror_bench: $tool is needed" >&2; exit 1; }
done
if [ ! -x "$bin" ]; then
  scripts/build.sh >/dev/null
  bin=build/quorvane
fi
bin=$(realpath "$bin")

# Source, the program's copy and cp's copy, each about the data's size
# (small files average 4 KB), and some room to spare.
data_mb=$((big_mb + small_files * 4 / 1024 + 1))
need_mb=$((3 * data_mb + 100))
free_mb=$(df -Pm "$base" | awk 'NR == 2 { print $4 }')
echo "free space in $base: $free_mb MB; needed: $need_mb MB"
if [ "$free_mb" -lt "$need_mb" ]; then
  echo "mirror_bench: not enough free space in $base for $data_mb MB of data (three copies); set BENCH_DIR or BENCH_BIG_MB" >&2
  exit 1
fi

work=$(mktemp -d "$base/quorvane-bench-XXXXXX")
sock="quorvane-bench-$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
src=$work/src dst=$work/dst ref=$work/ref
mkdir -p "$src" "$dst" "$ref"

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

echo "generating $big_files large files ($big_mb MB) and $small_files small files in $small_dirs directories"
mkdir -p "$src/BIG"
for i in $(seq 1 "$big_files"); do
  head -c "$((big_mb * 1024 * 1024 / big_files))" /dev/urandom >"$src/BIG/LARGE$i.DAT"
done
head -c $((8 * 1024 * 1024)) /dev/urandom >"$work/pool"
for i in $(seq 0 $((small_files - 1))); do
  dir=$(printf 'SMALL%02d' $((i % small_dirs + 1)))
  mkdir -p "$src/$dir"
  size=$(((i * 7919) % 8192 + 1))
  dd if="$work/pool" of="$src/$dir/F$i.TXT" bs="$size" count=1 skip=$((i % 900)) status=none
done
rm "$work/pool"
touch -d '2001-02-03 04:05:06' "$src"/*/*
bytes=$(du -sb --apparent-size "$src" | awk '{ print $1 }')
files=$(find "$src" -type f | wc -l)
sync
cat "$src"/*/* >/dev/null  # both copies read from the page cache

# --- the program, through its menus
pane() { tmux -L "$sock" capture-pane -p -t bench; }
wait_for() {  # text, then texts that must not be shown
  local want=$1
  shift
  for _ in $(seq 1 12000); do
    local screen
    screen=$(pane 2>/dev/null || true)
    if grep -qF -- "$want" <<<"$screen"; then
      local bad=0
      for not in "$@"; do grep -qF -- "$not" <<<"$screen" && bad=1; done
      [ "$bad" = 0 ] && return 0
    fi
    sleep 0.02
  done
  echo "mirror_bench: the program never showed \"$want\"; its screen:" >&2
  pane >&2 || true
  exit 1
}
keys() { tmux -L "$sock" send-keys -t bench "$@"; }

tmux -L "$sock" -f /dev/null new-session -d -s bench -x 80 -y 25 \
  "LANG=C.UTF-8 /usr/bin/time -v -o '$work/time.txt' '$bin' --drive 'C=$src' --drive 'D=$dst' --delay-scale 0 --sound off; echo \$? >'$work/exit'; sleep 5"
wait_for "Press Any Key"
keys x
wait_for "MAIN MENU"
keys m
wait_for "Select Source Drive"
keys c
wait_for "Select Target Drive"
keys d
wait_for "Mirror Menu"
keys g
wait_for "Dirs Marked"
keys m
wait_for "TRANSFER FILES FROM TAGGED DIRECTORIES TO TARGET DISK? Y/N"
start=$(now)
keys y
wait_for "Mirror Menu" "TRANSFER FILES FROM TAGGED" "FILE TRANSFER IN PROGRESS" "FILE TRANSFERS COMPLETED"
program_s=$(seconds "$start" "$(now)")
keys Escape
wait_for "MAIN MENU"
keys Escape
wait_for "EXIT (Y)/(N)"
keys y
for _ in $(seq 1 500); do [ -s "$work/exit" ] && break; sleep 0.02; done
[ "$(cat "$work/exit" 2>/dev/null)" = 0 ] || { echo "mirror_bench: the program did not end with 0" >&2; exit 1; }
peak_kb=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt")

# Every copy byte for byte, with its source's modification time.
diff -r "$src" "$dst" >/dev/null || { echo "mirror_bench: the program's copy differs from the source" >&2; exit 1; }
if [ "$(cd "$src" && find . -type f -printf '%P %T@\n' | sort)" != "$(cd "$dst" && find . -type f -printf '%P %T@\n' | sort)" ]; then
  echo "mirror_bench: the program's copies do not carry their sources' times" >&2
  exit 1
fi

# --- cp, without and with the flush to the disk the program does per file
sync
start=$(now)
cp -r --preserve=timestamps "$src/." "$ref/"
cp_s=$(seconds "$start" "$(now)")
sync
cp_sync_s=$(seconds "$start" "$(now)")

mb=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
rate() { awk -v b="$bytes" -v s="$1" 'BEGIN { printf "%.1f MB/s", b / 1048576 / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b / a }'; }
echo
echo "data: $files files, $mb MB"
echo "quorvane:              ${program_s} s  $(rate "$program_s")"
echo "cp:                    ${cp_s} s  $(rate "$cp_s")"
echo "cp then sync:          ${cp_sync_s} s  $(rate "$cp_sync_s")"
echo "throughput quorvane/cp:        $(ratio "$program_s" "$cp_s")"
echo "throughput quorvane/cp + sync: $(ratio "$program_s" "$cp_sync_s")"
echo "quorvane peak memory:  ${peak_kb} KB (maximum resident set size)"
