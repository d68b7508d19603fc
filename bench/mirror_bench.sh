#!/usr/bin/env bash
# Times what the user waits for in a mirror by the program against cp and
# rsync on the same disk and prints, for each case, the medians of several
# runs and the peer's time over the program's (above 1: the program is
# faster) next to its goal.
#
#   bench/mirror_bench.sh [--runs N] [--cases LIST]
#     N runs of every case (default 5); LIST: the cases to run, as 2,5
#     (default all)
#
#   1  a tree shaped like a real one, new target     cp -a, rsync -a
#   2  that tree again, nothing changed, --update    rsync -a
#   3  that tree, 10 % of its files changed, --update  rsync -a
#   4  9,999 directories of one 4 KB file, new target  cp -a
#   5  4 files x 200 MB, new target                  cp -a
#   6  20,000 files of 4 KB in 100 dirs, new target  cp -a, rsync -a
#   7  those files over an older copy                cp -a, rsync -a
#   8  case 5 on a btrfs (or XFS) image              cp -a --reflink=always (root only)
#   9  the program's peak memory (VmHWM), with each case run
#
# The trees come from bench/make_tree.py, the same bytes on every machine.
# The real-shaped one: 4,000 directories up to six levels deep, their
# fan-out heavy-tailed; 50,000 files spread as unevenly, log-normal around
# 3 KB up to 4 MiB, a few empty, and five of 12 to 60 MB; 661 MiB in all.
# In case 3 the target is that tree's copy with a tenth of its files,
# picked by a fixed seed, holding other bytes (half of them another size)
# and an older time.
#
# The program is driven through its menus in a private tmux server with
# --delay-scale 0 --max-dirs 9999. Its time is what the user waits for:
# the sum, over the keys that set it working (the source and the target
# drive letter at their prompts, G for Grab All, M for Mirror Tagged Dirs,
# which creates the directories, and Y to the transfer question), of the
# time from the key's sending to the last output of the screen that
# answers it, plus a `sync` run then. The keys go through one tmux
# control-mode client, so no client starts between a key's stamp and the
# key. The output is stamped as it comes (tmux pipe-pane into
# quorvane_terminal_bench stamp); a screen has ended once its output has
# been quiet for 200 ms and holds that screen's last text (the target
# prompt, the mirror menu, "Dirs Marked", the transfer question, "FILE
# TRANSFERS COMPLETED"), looked for in the output's own bytes: the screen
# is not polled while the program works (each look starts a tmux client,
# which takes time from the program). "Y only" is the earlier figure: from
# the first output after the Y to the last, plus the sync. Every peer's
# command is followed by `sync` too. As root the page cache is dropped
# before each timed run (for the program, before its first key); the
# order of the contenders turns from run to run. The load average is
# shown at the start and at the end.
#
# Settings (environment): QUORVANE_BIN (default build/quorvane, built when
# missing), BENCH_DIR (where the data goes, default /var/tmp, not tmpfs),
# BENCH_SCALE (default 1; for a quick trial, as 0.1, it multiplies every
# case's file counts and sizes and the directories of cases 1 to 4).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/output_stamps.sh
export LC_NUMERIC=C  # a decimal point in $EPOCHREALTIME and awk
began=$SECONDS

die() {
  echo "mirror_bench: $*" >&2
  exit 1
}

runs=5
cases=1,2,3,4,5,6,7,8
while [ $# -gt 0 ]; do
  case $1 in
    --runs) [ $# -ge 2 ] || die "--runs needs a value"; runs=$2; shift 2 ;;
    --runs=*) runs=${1#*=}; shift ;;
    --cases) [ $# -ge 2 ] || die "--cases needs a value"; cases=$2; shift 2 ;;
    --cases=*) cases=${1#*=}; shift ;;
    -h | --help) sed -n '2,/^set -euo/{/^set -euo/d; s/^# \{0,1\}//; p}' "$0"; exit 0 ;;
    *) echo "mirror_bench: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "--runs wants a whole number from 1: '$runs'"
[[ $cases =~ ^[1-8](,[1-8])*$ ]] || die "--cases wants case numbers from 1 to 8, as 2,5: '$cases'"
wanted() { [[ ,$cases, == *,$1,* ]]; }

bin=${QUORVANE_BIN:-build/quorvane}
base=${BENCH_DIR:-/var/tmp}
scale=${BENCH_SCALE:-1}
if ! [[ $scale =~ ^[0-9]*\.?[0-9]+$ ]] || ! awk -v s="$scale" 'BEGIN { exit !(s > 0 && s <= 10) }'; then
  die "BENCH_SCALE wants a number above 0, at most 10: '$scale'"
fi
scaled() { awk -v n="$1" -v s="$scale" 'BEGIN { v = int(n * s + 0.5); print (v < 1) ? 1 : v }'; }
big_mb=$(scaled 200)
small_per_dir=$(scaled 200)
small_files=$((100 * small_per_dir))
dirs_sub=$(scaled 100)
dirs_count=$((99 * (dirs_sub + 1)))

scripts/setup.sh --tests >/dev/null
for tool in tmux cp rsync diff sync python3; do
  command -v "$tool" >/dev/null || die "$tool is needed (scripts/setup.sh --tests installs it)"
done
python3 -c 'import sys; sys.exit(sys.version_info < (3, 9))' || die "python3 3.9 or later is needed"
if [ ! -x "$bin" ]; then
  scripts/build.sh --program >/dev/null
  bin=build/quorvane
fi
bin=$(realpath "$bin")
[ -f build/build.ninja ] || scripts/build.sh --program >/dev/null
cmake --build build --target quorvane_terminal_bench >/dev/null
stamper=$(realpath build/quorvane_terminal_bench)
timeout 10 "$bin" --update --version </dev/null >/dev/null 2>&1 || die "$bin does not take --update"

fs_type() { findmnt -n -o FSTYPE -T "$1" 2>/dev/null || stat -f -c %T "$1"; }
[ "$(fs_type "$base")" != tmpfs ] || die "$base is tmpfs: set BENCH_DIR to a directory on a disk"
# The real tree and four copies (its older one, the two unchanged targets,
# the target in hand), the large files and the 9,999 directories twice,
# the small files thrice.
need_mb=$(awk -v s="$scale" -v b="$big_mb" 'BEGIN { printf "%d", s * (5 * 800 + 3 * 100 + 2 * 80) + 8 * b + 200 }')
free_mb=$(df -Pm "$base" | awk 'NR == 2 { print $4 }')
[ "$free_mb" -ge "$need_mb" ] || die "$free_mb MB free in $base, $need_mb MB needed: set BENCH_DIR or BENCH_SCALE"

# Dropping the page cache needs root; try it once.
drop=0
sync
if (echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then drop=1; fi
cold_cache() {
  sync
  if [ "$drop" = 1 ]; then echo 3 >/proc/sys/vm/drop_caches; fi
}
load() { cut -d' ' -f1-3 /proc/loadavg; }
load_start=$(load)
echo "load average at start: $load_start"

work=$(mktemp -d "$base/quorvane-bench-XXXXXX")
sock="qvbench-$$"
program_pid=""
loop_dev="" loop_mnt=""
cleanup() {
  exec 8>&- 9<&- || true
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$sock"  # an ended server leaves it
  if [ -n "$program_pid" ]; then  # its files must be closed before the unmount
    for _ in $(seq 1 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.05; done
  fi
  if [ -n "$loop_mnt" ] && mountpoint -q "$loop_mnt"; then umount "$loop_mnt" || umount -l "$loop_mnt" || true; fi
  if [ -n "$loop_dev" ]; then losetup -d "$loop_dev" || true; fi
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
printf 'set -g remain-on-exit on\n' >"$work/tmux.conf"
mkdir "$work/config"  # no settings file of the user's

seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# --- the data
make_tree() { python3 bench/make_tree.py "$@"; }
stamp_2001=981173106  # 2001-02-03 04:05:06 UTC
stamp_1999=936868148  # 1999-09-09 09:09:08 UTC
echo "generating the data in $work (BENCH_SCALE $scale)"
real_shape=""
if wanted 1 || wanted 2 || wanted 3; then
  real_shape=$(make_tree real "$work/real" "$scale")
  echo "  real-shaped tree: $real_shape"
fi
if wanted 3; then
  cp -a "$work/real" "$work/real-old"
  echo "  its older copy: $(make_tree change "$work/real-old")"
fi
if wanted 4; then make_tree grid "$work/dirs" 99 "$dirs_sub" 1 4096 11 $stamp_2001; fi
if wanted 5 || wanted 8; then make_tree grid "$work/big" 1 0 4 $((big_mb << 20)) 12 $stamp_2001; fi
if wanted 6 || wanted 7; then make_tree grid "$work/small" 100 0 "$small_per_dir" 4096 13 $stamp_2001; fi
# Same names and sizes, other bytes, older.
if wanted 7; then make_tree grid "$work/small-old" 100 0 "$small_per_dir" 4096 14 $stamp_1999; fi
sync

# --- the program through its menus
tmx() { tmux -L "$sock" -f "$work/tmux.conf" "$@"; }
# Keys go through one control-mode client that lives as long as the session:
# a send-keys client of its own would take its start-up (about 10 ms on a
# busy machine) before the key reaches the program.
keys() { printf 'send-keys -t qv %s\n' "$*" >&8; }
screen() { tmx capture-pane -p -t qv; }
# Whether the screen shows every text before "--" and none after it; leaves
# the screen in shown.
shows() {
  local text mode=want
  shown=$(screen 2>/dev/null || true)
  for text in "$@"; do
    if [ "$text" = -- ]; then mode=not; continue; fi
    if [[ $shown == *"$text"* ]]; then [ $mode = want ] || return 1; else [ $mode = not ] || return 1; fi
  done
}
stuck() {  # text, limit
  shows
  echo "mirror_bench: no screen with \"$1\" within $2 s (exit status: $(cat "$work/program.exit" 2>/dev/null || echo none)); the program's screen:" >&2
  printf '%s\n' "$shown" >&2
  exit 1
}
# Waits up to limit seconds for shows to hold.
wait_screen() {
  local limit=$1 end=$((SECONDS + $1))
  shift
  until shows "$@"; do
    if [ $SECONDS -ge $end ] || [ -e "$work/program.exit" ]; then stuck "$1" "$limit"; fi
    sleep 0.005
  done
}
# Whether the program's output from byte offset on holds text.
output_has() {  # offset, text
  [ ! -e "$work/program.exit" ] || stuck "$2" 1800
  grep -qaF -- "$2" <(tail -c "+$(($1 + 1))" "$work/raw")
}

# The program runs under a shell that notes its pid and, once it has ended,
# its exit status: tmux can miss the end of a pane's process.
cat >"$work/launch.sh" <<'EOF'
#!/bin/sh
pid_file=$1 exit_file=$2
shift 2
sh -c 'echo $$ >"$0"; exec "$@"' "$pid_file" "$@"
echo $? >"$exit_file"
EOF

# Sends a key and waits for the screen that answers it to end with text;
# leaves the wait, from the key to that screen's last output, in waited
# and that screen's first output in out_first (ms since the epoch).
timed_key() {  # key, text
  local offset sent
  while read -r -u 9 _ _; do :; done
  offset=$(stat -c %s "$work/raw")
  sent=$EPOCHREALTIME
  keys "$1"
  wait_output_end 9 1800 output_has "$offset" "$2" || stuck "$2" 1800
  waited=$(awk -v a="$sent" -v l="$out_last" 'BEGIN { printf "%.3f", l / 1000 - a }')
}

# One mirror by the program from src (drive C:) into the existing directory
# dst (drive D:), all directories grabbed; extra launcher options follow.
# Leaves its time in program_s, the time from the Y on in program_y_s, the
# waits of the keys in program_keys and its peak resident memory in
# program_kb.
program_mirror() {
  local src=$1 dst=$2 status step sum=0 start sync_s
  shift 2
  rm -f "$work/program.pid" "$work/program.exit" "$work/stamps" "$work/raw"
  tmx new-session -d -s qv -x 80 -y 25 "exec env LC_ALL=C.UTF-8 XDG_CONFIG_HOME=$(printf '%q' "$work/config") \
    $(printf '%q ' sh "$work/launch.sh" "$work/program.pid" "$work/program.exit" "$bin" --drive "C=$src" \
    --drive "D=$dst" --delay-scale 0 --sound off --max-dirs 9999 "$@")"
  tmx pipe-pane -o -t qv "exec $(printf '%q' "$stamper") stamp $(printf '%q' "$work/raw") >$(printf '%q' "$work/stamps")"
  rm -f "$work/control"
  mkfifo "$work/control"
  tmx -C attach-session -t qv <"$work/control" >/dev/null 2>&1 &
  control_pid=$!
  exec 8>"$work/control"
  printf 'refresh-client -f no-output\n' >&8  # no copy of the program's output for it
  wait_screen 30 "Press Any Key"
  program_pid=$(cat "$work/program.pid")
  keys x
  wait_screen 30 "MAIN MENU"
  keys m
  wait_screen 30 "Select Source Drive"
  for _ in $(seq 1 500); do [ -e "$work/raw" ] && [ -e "$work/stamps" ] && break; sleep 0.01; done
  exec 9<"$work/stamps"
  cold_cache
  program_keys=""
  for step in "c:Select Target Drive" "d:Mirror Menu" "g:Dirs Marked" "m:TARGET DISK? Y/N" "y:FILE TRANSFERS COMPLETED"; do
    timed_key "${step%%:*}" "${step#*:}"
    sum=$(awk -v a="$sum" -v b="$waited" 'BEGIN { printf "%.3f", a + b }')
    program_keys+="${step%%:*} $waited "
  done
  exec 9<&-
  start=$EPOCHREALTIME
  sync
  sync_s=$(seconds "$start" "$EPOCHREALTIME")
  program_s=$(awk -v a="$sum" -v b="$sync_s" 'BEGIN { printf "%.3f", a + b }')
  program_y_s=$(awk -v f="$out_first" -v l="$out_last" -v s="$sync_s" 'BEGIN { printf "%.3f", (l - f) / 1000 + s }')
  program_keys+="sync $sync_s"
  program_kb=$(awk '$1 == "VmHWM:" { print $2 }' "/proc/$program_pid/status")
  shows "FILE TRANSFERS COMPLETED" -- "NOT COPIED" "SKIPPED" "NOT IN LIST" "INCOMPLETE" || {
    printf '%s\n' "$shown" >&2
    die "the mirror did not copy every file"
  }
  keys x  # the completion box waits for a key
  wait_screen 30 "Mirror Menu" "Grab All Dir" -- "FILE TRANSFERS COMPLETED"
  keys Escape
  wait_screen 30 "MAIN MENU"
  keys Escape
  wait_screen 30 "EXIT (Y)/(N)"
  keys y
  for _ in $(seq 1 500); do
    [ -s "$work/program.exit" ] && break
    sleep 0.01
  done
  status=$(cat "$work/program.exit" 2>/dev/null || echo "none")
  if [ "$status" != 0 ]; then
    screen >&2 || true
    die "the program did not end with 0 (exit status: $status)"
  fi
  tmx kill-session -t qv
  exec 8>&-
  wait "$control_pid" || true
  program_pid=""
}

# A peer's command, then sync; leaves the time in peer_s.
time_peer() {
  local start end
  cold_cache
  start=$EPOCHREALTIME
  "$@"
  sync
  end=$EPOCHREALTIME
  peer_s=$(seconds "$start" "$end")
}

# Every file and directory of the copy, the files byte for byte, with
# their sources' sizes and times.
check_copy() {  # src, copy, who
  diff -rq "$1" "$2" >/dev/null || die "$3's copy differs from its source"
  [ "$(cd "$1" && find . -type f -printf '%P %s %T@\n' | sort)" = "$(cd "$2" && find . -type f -printf '%P %s %T@\n' | sort)" ] ||
    die "$3's copies do not carry their sources' sizes and times"
}
# What a run that changes nothing must leave alone.
inodes() { find "$1" -type f -printf '%P %i %C@\n' | sort | md5sum; }

declare -A times   # "case tool" -> run times
declare -A y_times # case -> the program's run times from the Y on
declare -A peak    # case -> largest VmHWM in KB
record() { times["$1 $2"]+="$3 "; }
record_program() {  # case
  record "$1" quorvane "$program_s"
  y_times[$1]+="$program_y_s "
  [ "${peak[$1]:-0}" -ge "$program_kb" ] || peak[$1]=$program_kb
  line+=" quorvane ${program_s}s ($program_keys; Y only ${program_y_s}s)"
}
rotate() {  # run, names...: the names turned by run places
  local r=$1
  shift
  local names=("$@") i
  for ((i = 0; i < ${#names[@]}; i++)); do echo "${names[(i + r) % ${#names[@]}]}"; done
}

# Each run, one timed copy of source by each contender into a target of
# its own in dir, which prep makes ready; the program takes the launcher
# options in program_options.
program_options=()
run_case() {  # case, source, dir, prep function, contenders...
  local c=$1 src=$2 dir=$3 prep=$4 r tool target
  shift 4
  for ((r = 1; r <= runs; r++)); do
    line="case $c run $r/$runs:"
    for tool in $(rotate "$r" "$@"); do
      target=$dir/t-$tool
      rm -rf "$target"
      "$prep" "$target"
      case $tool in
        quorvane)
          mkdir -p "$target"
          program_mirror "$src" "$target" "${program_options[@]}"
          check_copy "$src" "$target" "the program"
          record_program "$c"
          ;;
        cp | cp-reflink)
          if [ "$tool" = cp ]; then
            time_peer cp -a "$src/." "$target"
          else
            time_peer cp -a --reflink=always "$src/." "$target"
          fi
          [ "$r" -gt 1 ] || check_copy "$src" "$target" "$tool"
          record "$c" "$tool" "$peer_s"
          line+=" $tool ${peer_s}s"
          ;;
        rsync)
          time_peer rsync -a "$src/" "$target/"
          [ "$r" -gt 1 ] || check_copy "$src" "$target" rsync
          record "$c" rsync "$peer_s"
          line+=" rsync ${peer_s}s"
          ;;
      esac
      rm -rf "$target"
    done
    echo "$line"
  done
}
no_target() { :; }
old_real_target() { cp -a "$work/real-old" "$1"; }
old_small_target() { cp -a "$work/small-old" "$1"; }

if wanted 1; then run_case 1 "$work/real" "$work" no_target quorvane cp rsync; fi

# Case 2: each side over a target it made itself, which no run changes.
update_rewrote=0
case2() {
  local r tool before
  rsync -a "$work/real/" "$work/same-rsync/"
  mkdir "$work/same-quorvane"
  program_mirror "$work/real" "$work/same-quorvane"
  check_copy "$work/real" "$work/same-quorvane" "the program"
  for ((r = 1; r <= runs; r++)); do
    line="case 2 run $r/$runs:"
    for tool in $(rotate "$r" quorvane rsync); do
      if [ "$tool" = rsync ]; then
        before=$(inodes "$work/same-rsync")
        time_peer rsync -a "$work/real/" "$work/same-rsync/"
        [ "$(inodes "$work/same-rsync")" = "$before" ] || die "rsync changed an identical target"
        record 2 rsync "$peer_s"
        line+=" rsync ${peer_s}s"
      else
        before=$(inodes "$work/same-quorvane")
        program_mirror "$work/real" "$work/same-quorvane" --update
        [ "$(inodes "$work/same-quorvane")" = "$before" ] || update_rewrote=1
        record_program 2
      fi
    done
    echo "$line"
  done
  rm -rf "$work/same-rsync" "$work/same-quorvane"
}
if wanted 2; then case2; fi

program_options=(--update)
if wanted 3; then run_case 3 "$work/real" "$work" old_real_target quorvane rsync; fi
program_options=()
if wanted 4; then run_case 4 "$work/dirs" "$work" no_target quorvane cp; fi
if wanted 5; then run_case 5 "$work/big" "$work" no_target quorvane cp; fi
if wanted 6; then run_case 6 "$work/small" "$work" no_target quorvane cp rsync; fi
if wanted 7; then run_case 7 "$work/small" "$work" old_small_target quorvane cp rsync; fi

# Case 8: a file system that clones, in an image of its own.
reflink_skip=""
reflink_fs=""
setup_reflink() {
  [ "$(id -u)" = 0 ] || { reflink_skip="not root"; return; }
  local mkfs=()
  if command -v mkfs.btrfs >/dev/null; then
    reflink_fs=btrfs mkfs=(mkfs.btrfs -q)
  elif command -v mkfs.xfs >/dev/null; then
    reflink_fs=xfs mkfs=(mkfs.xfs -q -m reflink=1)
  else
    reflink_skip="neither mkfs.btrfs nor mkfs.xfs"
    return
  fi
  command -v losetup >/dev/null || { reflink_skip="no losetup"; return; }
  local image_mb=$((8 * big_mb + 768))
  free_mb=$(df -Pm "$work" | awk 'NR == 2 { print $4 }')
  [ "$free_mb" -ge "$image_mb" ] || { reflink_skip="$free_mb MB free for a $image_mb MB image"; return; }
  truncate -s "${image_mb}M" "$work/fs.img"
  "${mkfs[@]}" "$work/fs.img" >/dev/null 2>&1 || { reflink_skip="${mkfs[0]} failed"; return; }
  loop_dev=$(losetup -f --show "$work/fs.img" 2>/dev/null) || { loop_dev=""; reflink_skip="no loop device"; return; }
  loop_mnt=$work/mnt
  mkdir "$loop_mnt"
  mount "$loop_dev" "$loop_mnt" 2>/dev/null || { loop_mnt=""; reflink_skip="mounting $reflink_fs failed"; return; }
  head -c 4096 /dev/urandom >"$loop_mnt/probe"
  cp --reflink=always "$loop_mnt/probe" "$loop_mnt/probe2" 2>/dev/null || { reflink_skip="no reflink on $reflink_fs"; return; }
  rm "$loop_mnt/probe" "$loop_mnt/probe2"
  cp -a "$work/big" "$loop_mnt/big"
  sync
}
if wanted 8; then setup_reflink; else reflink_skip="not asked for"; fi
if [ -z "$reflink_skip" ]; then
  run_case 8 "$loop_mnt/big" "$loop_mnt" no_target quorvane cp-reflink
  umount "$loop_mnt"
  loop_mnt=""
  losetup -d "$loop_dev"
  loop_dev=""
  rm -f "$work/fs.img"
elif wanted 8; then
  echo "case 8 skipped: $reflink_skip"
fi

# --- the table
row() { printf '%-36s %-24s %8s %8s %8s %6s %8s  %s\n' "$@"; }
ratio_row() {  # case, label, peer, peer name, goal
  local c=$1 label=$2 peer=$3 name=$4 goal=$5 p q y ratio met
  # shellcheck disable=SC2086 # the times are words
  p=$(median ${times["$c $peer"]})
  # shellcheck disable=SC2086
  q=$(median ${times["$c quorvane"]})
  # shellcheck disable=SC2086
  y=$(median ${y_times[$c]})
  ratio=$(awk -v p="$p" -v q="$q" 'BEGIN { printf "%.2f", p / q }')
  met=$(awk -v v="$ratio" -v g="$goal" 'BEGIN { exit !(v >= g) }' && echo yes || echo no)
  if [ "$c" = 2 ] && [ "$update_rewrote" = 1 ]; then met="no (--update changed the target)"; fi
  row "$label" "$name" "$p" "$q" "$y" "$ratio" ">=$goal" "$met"
}
memory_row() {  # case, label, goal in MiB or ""
  local kb=${peak[$1]} mib met=""
  mib=$(awk -v k="$kb" 'BEGIN { printf "%.1f MiB", k / 1024 }')
  if [ -n "$3" ]; then
    met=$(awk -v k="$kb" -v g="$3" 'BEGIN { exit !(k <= g * 1024) }' && echo yes || echo no)
  fi
  row "$2" "VmHWM, largest of runs" "" "$mib" "" "" "${3:+<=$3 MiB}" "$met"
}

echo
echo "quorvane: $bin ($("$bin" --version | head -1)); data under $base ($(fs_type "$base")), runs: $runs, medians in seconds"
[ "$scale" = 1 ] || echo "BENCH_SCALE $scale: not the sizes of the goals"
[ -z "$real_shape" ] || echo "real-shaped tree: $real_shape"
if [ "$drop" = 1 ]; then echo "page cache dropped before each timed run"; else echo "page cache NOT dropped (not allowed here)"; fi
echo "ratio = peer time / quorvane time; quorvane: the waits from its keys to the end of each screen, then sync;"
echo "Y only: from its first output after the Y to its last, then sync; every peer's time ends with sync"
echo "load average: $load_start at start, $(load) at the end; the whole bench took $((SECONDS - began)) s"
echo
row "case" "peer" "peer s" "quorv. s" "Y only s" "ratio" "goal" "met"
if wanted 1; then
  ratio_row 1 "1 real-shaped tree, new target" cp "cp -a + sync" 1.3
  ratio_row 1 "" rsync "rsync -a + sync" 1.2
fi
if wanted 2; then ratio_row 2 "2 nothing changed, --update" rsync "rsync -a + sync" 1.5; fi
if wanted 3; then ratio_row 3 "3 10 % changed, --update" rsync "rsync -a + sync" 1.2; fi
if wanted 4; then ratio_row 4 "4 $dirs_count dirs of one file, new" cp "cp -a + sync" 1.0; fi
if wanted 5; then ratio_row 5 "5 4 x $big_mb MB, new target" cp "cp -a + sync" 1.0; fi
if wanted 6; then
  ratio_row 6 "6 $small_files x 4 KB, new target" cp "cp -a + sync" 1.3
  ratio_row 6 "" rsync "rsync -a + sync" 1.2
fi
if wanted 7; then
  ratio_row 7 "7 $small_files x 4 KB over older copy" cp "cp -a + sync" 0.6
  ratio_row 7 "" rsync "rsync -a + sync" 0.6
fi
if wanted 8; then
  if [ -z "$reflink_skip" ]; then
    ratio_row 8 "8 case 5 on $reflink_fs" cp-reflink "cp -a --reflink + sync" 0.5
  else
    row "8 case 5 on a reflink fs" "cp -a --reflink + sync" "" "" "" "" ">=0.5" "skipped: $reflink_skip"
  fi
fi
for c in 1 2 3 4 5 6 7 8; do
  [ -n "${peak[$c]:-}" ] || continue
  goal=""
  [ "$c" -gt 3 ] || goal=12
  memory_row "$c" "9 peak memory, case $c" "$goal"
done
