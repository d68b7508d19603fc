#!/usr/bin/env bash
# Times the program's mirror of a tree of small files into a FAT32 disk
# image against mcopy -s -m of the same tree into the same empty image, on
# tmpfs, and prints the medians and mcopy's time over the program's (above
# 1: the program is faster; goal: at least 1).
#
#   bench/fat_bench.sh [--runs N]      (default 5)
#
# The program is driven through its menus in a private tmux server with
# --delay-scale 0; its time runs from the key that confirms the transfer
# until the mirror menu is drawn whole again, then a `sync`. mcopy's time
# is its command and a `sync`. Both images are checked afterwards: fsck.fat
# accepts them and mcopy copies the same bytes out.
#
# Settings (environment): QUORVANE_BIN (default build/quorvane, built when
# missing), BENCH_DIR (default /dev/shm), BENCH_FILES (default 2000, 4 KB
# each, in BENCH_DIRS directories, default 8).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_NUMERIC=C
die() { echo "fat_bench: $*" >&2; exit 1; }

runs=5
case ${1:-} in
  --runs) runs=${2:?--runs needs a value} ;;
  --runs=*) runs=${1#*=} ;;
  "") ;;
  *) die "unknown argument '$1'" ;;
esac
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "--runs wants a whole number from 1: '$runs'"
bin=${QUORVANE_BIN:-build/quorvane}
base=${BENCH_DIR:-/dev/shm}
files=${BENCH_FILES:-2000}
dirs=${BENCH_DIRS:-8}
scripts/setup.sh --tests >/dev/null
[ -x "$bin" ] || { scripts/build.sh >/dev/null; bin=build/quorvane; }
bin=$(realpath "$bin")

work=$(mktemp -d "$base/quorvane-fat-bench-XXXXXX")
sock="qvfatbench-$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
printf 'mtools_skip_check=1\ndefault_codepage=437\n' >"$work/mtoolsrc"
export MTOOLSRC=$work/mtoolsrc TZ=UTC
printf 'set -g remain-on-exit on\n' >"$work/tmux.conf"

# The tree: files of 4 KB with long names, times on even seconds.
per=$(((files + dirs - 1) / dirs)) left=$files
for ((d = 1; left > 0; d++)); do
  n=$((left < per ? left : per))
  mkdir -p "$work/src/Directory $d"
  head -c $((n * 4096)) /dev/urandom | split -b 4096 -a 4 -d --additional-suffix=" of the tree.txt" - "$work/src/Directory $d/File "
  left=$((left - n))
done
find "$work/src" -type f -exec touch -d '2001-02-03 04:05:06' {} +
mkfs.fat -F 32 -C "$work/empty.img" 524288 >/dev/null

seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
tmx() { tmux -L "$sock" -f "$work/tmux.conf" "$@"; }
wait_for() {  # limit, text, [absent texts...]
  local end=$((SECONDS + $1)) want=$2 shown t ok
  shift 2
  while :; do
    shown=$(tmx capture-pane -p -t qv 2>/dev/null || true)
    ok=0
    if [[ $shown == *"$want"* ]]; then
      ok=1
      for t in "$@"; do [[ $shown != *"$t"* ]] || ok=0; done
    fi
    [ $ok = 1 ] && return 0
    [ $SECONDS -lt $end ] || { printf '%s\n' "$shown" >&2; die "no screen with \"$want\""; }
    sleep 0.005
  done
}
program_mirror() {  # image
  local start end
  tmx new-session -d -s qv -x 80 -y 25 "exec env LC_ALL=C.UTF-8 TZ=UTC $(printf '%q ' "$bin" --drive "C=$work/src" \
    --drive "D=$1" --delay-scale 0 --sound off)"
  wait_for 30 "Press Any Key"
  tmx send-keys -t qv x m
  wait_for 30 "Select Source Drive"
  tmx send-keys -t qv c
  wait_for 60 "Select Target Drive"
  tmx send-keys -t qv d
  wait_for 60 "Mirror Tagged Dirs"
  tmx send-keys -t qv g
  wait_for 30 "Dirs Marked"
  tmx send-keys -t qv m
  wait_for 120 "TRANSFER FILES FROM TAGGED DIRECTORIES TO TARGET DISK? Y/N"
  start=$EPOCHREALTIME
  tmx send-keys -t qv y
  wait_for 1800 "Grab All Dir" "PREPARE FOR FILE TRANSFER" "FILE TRANSFER IN PROGRESS" "FILE TRANSFERS COMPLETED"
  sync
  end=$EPOCHREALTIME
  program_s=$(seconds "$start" "$end")
  tmx send-keys -t qv Escape
  wait_for 30 "MAIN MENU"
  tmx send-keys -t qv Escape
  wait_for 30 "EXIT (Y)/(N)"
  tmx send-keys -t qv y
  for _ in $(seq 1 500); do tmx has-session -t qv 2>/dev/null && [[ $(tmx display -p -t qv '#{pane_dead}') == 1 ]] && break; sleep 0.01; done
  tmx kill-session -t qv 2>/dev/null || true
}
check() {  # image, who
  fsck.fat -n "$1" >/dev/null || die "$2: fsck.fat does not accept the image"
  rm -rf "$work/out" && mkdir "$work/out"
  (cd "$work/out" && mcopy -s -m -n -Q -i "$1" '::*' .)
  diff -r "$work/src" "$work/out" >/dev/null || die "$2: the image does not hold the tree"
}

q_times="" m_times=""
for ((r = 1; r <= runs; r++)); do
  cp --sparse=always "$work/empty.img" "$work/q.img"
  cp --sparse=always "$work/empty.img" "$work/m.img"
  program_mirror "$work/q.img"
  start=$EPOCHREALTIME
  mcopy -s -m -i "$work/m.img" "$work/src/"* ::
  sync
  mcopy_s=$(seconds "$start" "$EPOCHREALTIME")
  if [ "$r" = 1 ]; then check "$work/q.img" quorvane; check "$work/m.img" mcopy; fi
  q_times+="$program_s " m_times+="$mcopy_s "
  echo "run $r/$runs: quorvane ${program_s}s mcopy ${mcopy_s}s"
done
# shellcheck disable=SC2086
q=$(median $q_times) m=$(median $m_times)
echo
echo "$files files of 4 KB into a FAT32 image on $base ($(stat -f -c %T "$base")), medians of $runs"
echo "mcopy -s -m + sync: ${m}s  quorvane: ${q}s  ratio mcopy/quorvane: $(awk -v m="$m" -v q="$q" 'BEGIN { printf "%.2f", m / q }') (goal: at least 1)"
