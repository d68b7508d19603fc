#!/usr/bin/env bash
# What the terminal costs a transfer: the same mirror (every directory of a
# generated tree, a few hundred files, some tens of MB) run by the built
# program in tmux at 80 x 25 with every pause instant and no sound, driven by
# its menus, and by the program on the headless PC
# (build-bench/quorvane_terminal_bench), in turns. Prints the median
# transfer times and the terminal's share. Goal: under 10%.
#
# In tmux the transfer is timed from the terminal's output (tmux pipe-pane
# into a time stamper): from the first output after the Y to the last output
# before the mirror menu is back. The screen is not polled while the
# transfer runs: the tmux clients that polling takes slow the transfer down
# by more than the terminal does; it is looked at once the output has been
# quiet for a while.
#
#   bench/terminal_bench.sh
#
# Settings (environment): BENCH_DIR (where the data goes, default /dev/shm,
# else /var/tmp), BENCH_DIRS (default 8), BENCH_FILES (default 400),
# BENCH_ROUNDS (default 11). The copy syncs every file; on a disk that makes
# the transfer times vary by far more than the terminal's share, so the
# default is a memory file system.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/output_stamps.sh

default_base=/var/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && default_base=/dev/shm
base=${BENCH_DIR:-$default_base}
dirs=${BENCH_DIRS:-8}
files=${BENCH_FILES:-400}
rounds=${BENCH_ROUNDS:-11}

# File i has 1 KB plus up to 195 KB: about 100 KB on average.
size_of() { echo $((1024 + ($1 * 7919) % 200000)); }
data_kb=0
for ((i = 0; i < files; i++)); do data_kb=$((data_kb + $(size_of "$i") / 1024)); done
need_mb=$((3 * data_kb / 1024 + 50))
free_mb=$(df -Pm "$base" | awk 'NR == 2 { print $4 }')
if [ "$free_mb" -lt "$need_mb" ]; then
  echo "terminal_bench: $free_mb MB free in $base, $need_mb MB needed; set BENCH_DIR" >&2
  exit 1
fi

scripts/setup.sh --tests >/dev/null
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TESTS=OFF >/dev/null
cmake --build build-bench --target quorvane quorvane_terminal_bench >/dev/null
bin=$(realpath build-bench/quorvane)
driver=$(realpath build-bench/quorvane_terminal_bench)

work=$(mktemp -d "$base/quorvane-terminal-bench-XXXXXX")
sock="quorvane-bench-$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

src=$work/src
mkdir "$src"
for ((d = 0; d < dirs; d++)); do mkdir "$src/DIR$d"; done
for ((i = 0; i < files; i++)); do
  head -c "$(size_of "$i")" /dev/urandom >"$src/DIR$((i % dirs))/F$i.DAT"
done
echo "source: $files files in $dirs directories, $(du -sm "$src" | cut -f1) MB"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# --- the program in tmux
term=xterm-256color
infocmp tmux-256color >/dev/null 2>&1 && term=tmux-256color
printf 'set -g status off\nset -g default-terminal %s\n' "$term" >"$work/tmux.conf"
tm() { tmux -u -L "$sock" -f "$work/tmux.conf" "$@"; }
screen() { tm capture-pane -p -t bench; }
# Whether the screen holds every text given and, after --not, none of those.
shows() {
  local t screen_now
  screen_now=$(screen)
  while [ $# -gt 0 ] && [ "$1" != --not ]; do [[ $screen_now == *"$1"* ]] || return 1; shift; done
  [ $# -gt 0 ] && shift
  for t in "$@"; do [[ $screen_now == *"$t"* ]] && return 1; done
  return 0
}
# Polls the screen until shows holds, for at most 60 s.
wait_for() {
  local deadline=$(($(now_ms) + 60000))
  until shows "$@"; do
    if [ "$(now_ms)" -gt "$deadline" ]; then
      echo "terminal_bench: the screen never showed $1:" >&2
      screen >&2
      exit 1
    fi
    sleep 0.005
  done
}
key() { tm send-keys -t bench "$1"; }
# Esc followed at once by another key would read as Alt with that key, so
# after an Esc the screen has to change first.
esc() {
  local before
  before=$(screen)
  key Escape
  while [ "$(screen)" = "$before" ]; do sleep 0.005; done
}

run_in_tmux() {
  local dst=$1
  rm -f "$work/exit"
  tm new-session -d -s bench -x 80 -y 25 \
    "env LANG=C.UTF-8 LC_ALL=C.UTF-8 '$bin' --delay-scale 0 --sound off --drive 'C=$src' --drive 'D=$dst'; echo \$? >'$work/exit'; exec sleep 100000"
  tm pipe-pane -o -t bench "exec '$driver' stamp >'$work/stamps'"
  wait_for "Press Any Key to Continue"
  key x
  wait_for "MAIN MENU"
  key m
  wait_for "Select Source Drive"
  key c
  wait_for "Select Target Drive"
  key d
  wait_for "Mirror Tagged Dirs" "SOURCE C: = $dirs Entries"
  key g
  wait_for "* $dirs Dirs Marked *"
  key m
  wait_for "TRANSFER FILES FROM TAGGED DIRECTORIES TO TARGET DISK? Y/N"
  stamps_from_now "$work/stamps"
  key y
  if ! wait_output_end 9 60 shows "Mirror Tagged Dirs" --not "TRANSFER FILES FROM" "FILE TRANSFER"; then
    echo "terminal_bench: the transfer did not end:" >&2
    screen >&2
    exit 1
  fi
  exec 9<&-
  esc
  wait_for "MAIN MENU"
  esc
  wait_for "EXIT (Y)/(N)"
  key y
  while [ ! -s "$work/exit" ]; do sleep 0.01; done
  tm kill-server
  [ "$(cat "$work/exit")" = 0 ] || { echo "terminal_bench: the program ended with $(cat "$work/exit")" >&2; exit 1; }
  awk -v a="$out_first" -v b="$out_last" 'BEGIN { printf "%.1f\n", b - a }'
}

run_headless() {
  local out
  out=$("$driver" "$src" "$1")
  echo "${out#transfer_ms=}"
}

# Both runs must leave the whole tree on the target.
check_copy() {
  diff -r "$src" "$1" >/dev/null || { echo "terminal_bench: the copy in $1 differs from the source" >&2; exit 1; }
}

# One headless run first, so both start from a warm cache.
mkdir "$work/warm"
run_headless "$work/warm" >/dev/null
rm -rf "$work/warm"

tmux_ms=() headless_ms=()
for ((r = 1; r <= rounds; r++)); do
  mkdir "$work/h$r" "$work/t$r"
  headless_ms+=("$(run_headless "$work/h$r")")
  check_copy "$work/h$r"
  tmux_ms+=("$(run_in_tmux "$work/t$r")")
  check_copy "$work/t$r"
  rm -rf "$work/h$r" "$work/t$r"
  echo "round $r: headless ${headless_ms[-1]} ms, tmux ${tmux_ms[-1]} ms"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
h=$(printf '%s\n' "${headless_ms[@]}" | median)
t=$(printf '%s\n' "${tmux_ms[@]}" | median)
awk -v h="$h" -v t="$t" -v n="$rounds" 'BEGIN {
  printf "headless: %.1f ms, tmux: %.1f ms (medians of %d)\n", h, t, n
  printf "tmux / headless: %.3f; the terminal costs %.1f%% (goal: under 10%%)\n", t / h, (t / h - 1) * 100
}'
