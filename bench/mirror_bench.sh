#!/usr/bin/env bash
# Times the program's mirror against cp and rsync on the same disk and prints,
# for each case, the medians of several runs and the peer's time over the
# program's (above 1: the program is faster) next to its goal.
#
#   bench/mirror_bench.sh [--runs N] [--cases LIST]
#     N runs of every case (default 5); LIST: the cases to run, as 2,5
#     (default all; 6 comes with 1 and 2)
#
#   1  4 files x 200 MB, new target        cp -r --preserve=timestamps, rsync -a
#   2  4000 files of 4 KB, new target      the same peers
#   3  those files over an older copy      the same peers
#   4  unchanged re-mirror, --update       rsync -a quick check
#   5  case 1 on a btrfs (or XFS) image    cp -r --reflink=always (root only)
#   6  the program's peak memory (VmHWM) in cases 1 and 2
#
# The program is driven through its menus in a private tmux server with
# --delay-scale 0. Its time is taken from its output (tmux pipe-pane into
# quorvane_terminal_bench stamp): from the first output after the key that
# confirms the transfer to the last before the mirror menu is drawn whole
# again after "FILE TRANSFERS COMPLETED", plus a `sync` run then; every
# peer's command is followed by `sync` too. The screen is not polled while
# the program copies (each look starts a tmux client, which slows the copy
# and would add its own delay to the time); it is looked at once the output
# has been quiet for 200 ms.
# As root the page cache is dropped before each timed run; the order of the
# contenders turns from run to run.
#
# Settings (environment): QUORVANE_BIN (default build/quorvane, built when
# missing), BENCH_DIR (where the data goes, default /var/tmp, not tmpfs),
# BENCH_BIG_MB (size of one large file, default 200), BENCH_BIG_FILES
# (default 4), BENCH_SMALL_FILES (default 4000), BENCH_SMALL_DIRS (default 8).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/output_stamps.sh
export LC_NUMERIC=C  # a decimal point in $EPOCHREALTIME and awk

die() {
  echo "mirror_bench: $*" >&2
  exit 1
}

runs=5
cases=1,2,3,4,5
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
[[ $cases =~ ^[1-5](,[1-5])*$ ]] || die "--cases wants case numbers from 1 to 5, as 2,5: '$cases'"
wanted() { [[ ,$cases, == *,$1,* ]]; }

bin=${QUORVANE_BIN:-build/quorvane}
base=${BENCH_DIR:-/var/tmp}
big_mb=${BENCH_BIG_MB:-200}
big_files=${BENCH_BIG_FILES:-4}
small_files=${BENCH_SMALL_FILES:-4000}
small_dirs=${BENCH_SMALL_DIRS:-8}

scripts/setup.sh --tests >/dev/null
for tool in tmux cp rsync diff sync; do
  command -v "$tool" >/dev/null || die "$tool is needed (scripts/setup.sh --tests installs it)"
done
if [ ! -x "$bin" ]; then
  scripts/build.sh >/dev/null
  bin=build/quorvane
fi
bin=$(realpath "$bin")
stamper=build/quorvane_terminal_bench
if [ ! -x "$stamper" ]; then
  scripts/build.sh >/dev/null
  cmake --build build --target quorvane_terminal_bench >/dev/null
fi
stamper=$(realpath "$stamper")

fs_type() { findmnt -n -o FSTYPE -T "$1" 2>/dev/null || stat -f -c %T "$1"; }
[ "$(fs_type "$base")" != tmpfs ] || die "$base is tmpfs: set BENCH_DIR to a directory on a disk"
big_total_mb=$((big_mb * big_files))
small_mb=$((small_files * 4 / 1024 + 1))
need_mb=$((2 * big_total_mb + 6 * small_mb + 200))
free_mb=$(df -Pm "$base" | awk 'NR == 2 { print $4 }')
[ "$free_mb" -ge "$need_mb" ] || die "$free_mb MB free in $base, $need_mb MB needed: set BENCH_DIR or BENCH_BIG_MB"

# Whether the launcher knows --update (an unknown option ends it with 2).
has_update=0
update_rc=0
timeout 10 "$bin" --update --version </dev/null >/dev/null 2>&1 || update_rc=$?
[ "$update_rc" = 0 ] && has_update=1

# Dropping the page cache needs root; try it once.
drop=0
sync
if (echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then drop=1; fi
cold_cache() {
  sync
  if [ "$drop" = 1 ]; then echo 3 >/proc/sys/vm/drop_caches; fi
}

work=$(mktemp -d "$base/quorvane-bench-XXXXXX")
sock="qvbench-$$"
program_pid=""
loop_dev="" loop_mnt=""
cleanup() {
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

seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# --- the data: times on even seconds, as a DOS stamp keeps them
stamp_tree() { find "$1" -type f -exec touch -d "$2" {} +; }
make_small_tree() {  # dir, stamp
  local per=$(((small_files + small_dirs - 1) / small_dirs)) left=$small_files d n
  for ((d = 1; left > 0; d++)); do
    n=$((left < per ? left : per))
    mkdir -p "$1/SMALL$d"
    head -c $((n * 4096)) /dev/urandom | split -b 4096 -a 4 -d --additional-suffix=.TXT - "$1/SMALL$d/F"
    left=$((left - n))
  done
  stamp_tree "$1" "$2"
}
echo "generating $big_files files of $big_mb MB and $small_files files of 4 KB in $work"
if wanted 1 || wanted 5; then
  mkdir -p "$work/big/LARGE"
  for ((i = 1; i <= big_files; i++)); do
    head -c $((big_mb * 1024 * 1024)) /dev/urandom >"$work/big/LARGE/FILE$i.DAT"
  done
  stamp_tree "$work/big" '2001-02-03 04:05:06'
fi
if wanted 2 || wanted 3 || wanted 4; then make_small_tree "$work/small" '2001-02-03 04:05:06'; fi
if wanted 3; then make_small_tree "$work/old" '1999-09-09 09:09:08'; fi  # same names and sizes, other bytes, older
sync

# --- the program through its menus
tmx() { tmux -L "$sock" -f "$work/tmux.conf" "$@"; }
keys() { tmx send-keys -t qv "$@"; }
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

# The program runs under a shell that notes its pid and, once it has ended,
# its exit status: tmux can miss the end of a pane's process.
cat >"$work/launch.sh" <<'EOF'
#!/bin/sh
pid_file=$1 exit_file=$2
shift 2
sh -c 'echo $$ >"$0"; exec "$@"' "$pid_file" "$@"
echo $? >"$exit_file"
EOF

# The question's box is emptied at once and the Status Report follows a
# frame later: only the menu drawn whole again means the run is over.
transfer_over() {
  [ ! -e "$work/program.exit" ] || stuck "Mirror Menu" 1800
  shows "Mirror Menu" "Grab All Dir" -- "PREPARE FOR FILE TRANSFER" "FILE TRANSFER IN PROGRESS" "FILE TRANSFERS COMPLETED"
}

# One mirror by the program from src (drive C:) into the existing directory
# dst (drive D:), all directories grabbed; extra launcher options follow.
# Leaves its time in program_s and its peak resident memory in program_kb.
program_mirror() {
  local src=$1 dst=$2 start status
  shift 2
  rm -f "$work/program.pid" "$work/program.exit"
  tmx new-session -d -s qv -x 80 -y 25 "exec env LC_ALL=C.UTF-8 $(printf '%q ' sh "$work/launch.sh" \
    "$work/program.pid" "$work/program.exit" "$bin" --drive "C=$src" --drive "D=$dst" --delay-scale 0 --sound off "$@")"
  tmx pipe-pane -o -t qv "exec $(printf '%q' "$stamper") stamp >$(printf '%q' "$work/stamps")"
  wait_screen 30 "Press Any Key"
  program_pid=$(cat "$work/program.pid")
  keys x
  wait_screen 30 "MAIN MENU"
  keys m
  wait_screen 30 "Select Source Drive"
  keys c
  wait_screen 60 "Select Target Drive"
  keys d
  wait_screen 60 "Mirror Menu"
  keys g
  wait_screen 30 "Dirs Marked"
  keys m
  wait_screen 120 "TRANSFER FILES FROM TAGGED DIRECTORIES TO TARGET DISK? Y/N"
  cold_cache
  stamps_from_now "$work/stamps"
  keys y
  wait_output_end 9 1800 transfer_over || stuck "Mirror Menu" 1800
  exec 9<&-
  start=$EPOCHREALTIME
  sync
  program_s=$(awk -v f="$out_first" -v l="$out_last" -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", (l - f) / 1000 + b - a }')
  program_kb=$(awk '$1 == "VmHWM:" { print $2 }' "/proc/$program_pid/status")
  [ "$(find "$dst" -type f | wc -l)" = "$(find "$src" -type f | wc -l)" ] ||
    die "the mirror menu came back before every file was in $dst"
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

# Every file of the copy byte for byte, with its source's size and time.
check_copy() {  # src, copy, who
  diff -rq "$1" "$2" >/dev/null || die "$3's copy differs from its source"
  [ "$(cd "$1" && find . -type f -printf '%P %s %T@\n' | sort)" = "$(cd "$2" && find . -type f -printf '%P %s %T@\n' | sort)" ] ||
    die "$3's copies do not carry their sources' sizes and times"
}
# What a run that changes nothing must leave alone.
inodes() { find "$1" -type f -printf '%P %i %C@\n' | sort | md5sum; }

declare -A times  # "case tool" -> run times
declare -A peak   # case -> largest VmHWM in KB
record() { times["$1 $2"]+="$3 "; }
rotate() {  # run, names...: the names turned by run places
  local r=$1
  shift
  local names=("$@") i
  for ((i = 0; i < ${#names[@]}; i++)); do echo "${names[(i + r) % ${#names[@]}]}"; done
}

# Each run, one timed copy of source by each contender into a target of
# its own in dir, which prep makes ready.
run_case() {  # case, source, dir, prep function, contenders...
  local c=$1 src=$2 dir=$3 prep=$4 r tool line target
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
          program_mirror "$src" "$target"
          check_copy "$src" "$target" "the program"
          record "$c" quorvane "$program_s"
          [ "${peak[$c]:-0}" -ge "$program_kb" ] || peak[$c]=$program_kb
          line+=" quorvane ${program_s}s"
          ;;
        cp | cp-reflink)
          if [ "$tool" = cp ]; then
            time_peer cp -r --preserve=timestamps "$src/." "$target"
          else
            time_peer cp -r --reflink=always --preserve=timestamps "$src/." "$target"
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
old_target() { cp -r --preserve=timestamps "$work/old" "$1"; }

if wanted 1; then run_case 1 "$work/big" "$work" no_target quorvane cp rsync; fi
if wanted 2; then run_case 2 "$work/small" "$work" no_target quorvane cp rsync; fi
if wanted 3; then run_case 3 "$work/small" "$work" old_target quorvane cp rsync; fi

# Case 4: each side over a target it made itself, which no run changes.
case4() {
rsync -a "$work/small/" "$work/same-rsync/"
if [ "$has_update" = 1 ]; then
  mkdir "$work/same-quorvane"
  program_mirror "$work/small" "$work/same-quorvane"
  check_copy "$work/small" "$work/same-quorvane" "the program"
fi
update_rewrote=0
for ((r = 1; r <= runs; r++)); do
  line="case 4 run $r/$runs:"
  for tool in $(rotate "$r" quorvane rsync); do
    if [ "$tool" = rsync ]; then
      before=$(inodes "$work/same-rsync")
      time_peer rsync -a "$work/small/" "$work/same-rsync/"
      [ "$(inodes "$work/same-rsync")" = "$before" ] || die "rsync changed an identical target"
      record 4 rsync "$peer_s"
      line+=" rsync ${peer_s}s"
    elif [ "$has_update" = 1 ]; then
      before=$(inodes "$work/same-quorvane")
      program_mirror "$work/small" "$work/same-quorvane" --update
      [ "$(inodes "$work/same-quorvane")" = "$before" ] || update_rewrote=1
      record 4 quorvane "$program_s"
      line+=" quorvane ${program_s}s"
    fi
  done
  echo "$line"
done
rm -rf "$work/same-rsync" "$work/same-quorvane"
}
if wanted 4; then case4; fi

# Case 5: a file system that clones, in an image of its own.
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
  local image_mb=$((2 * big_total_mb + 768))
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
  cp -r --preserve=timestamps "$work/big" "$loop_mnt/big"
  sync
}
if wanted 5; then setup_reflink; else reflink_skip="not asked for"; fi
if [ -z "$reflink_skip" ]; then
  run_case 5 "$loop_mnt/big" "$loop_mnt" no_target quorvane cp-reflink
  umount "$loop_mnt"
  loop_mnt=""
  losetup -d "$loop_dev"
  loop_dev=""
  rm -f "$work/fs.img"
elif wanted 5; then
  echo "case 5 skipped: $reflink_skip"
fi

# --- the table
meets() { awk -v v="$1" -v g="$2" 'BEGIN { exit !(v >= g) }' && echo yes || echo no; }
row() { printf '%-34s %-22s %9s %9s %7s %7s  %s\n' "$@"; }
ratio_row() {  # case, label, peer, peer name, goal
  local c=$1 label=$2 peer=$3 name=$4 goal=$5 p q ratio met
  # shellcheck disable=SC2086 # the times are words
  p=$(median ${times["$c $peer"]})
  if [ -z "${times["$c quorvane"]:-}" ]; then
    row "$label" "$name" "$p" "-" "n/a" ">=$goal" "n/a (no --update)"
    return
  fi
  # shellcheck disable=SC2086
  q=$(median ${times["$c quorvane"]})
  ratio=$(awk -v p="$p" -v q="$q" 'BEGIN { printf "%.2f", p / q }')
  met=$(meets "$ratio" "$goal")
  if [ "$c" = 4 ] && [ "$update_rewrote" = 1 ]; then met="no (--update changed the target)"; fi
  row "$label" "$name" "$p" "$q" "$ratio" ">=$goal" "$met"
}
memory_row() {  # case, label
  local kb=${peak[$1]} mib
  mib=$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')
  row "$2" "VmHWM, largest of runs" "" "$mib MiB" "" "<16 MiB" "$(awk -v k="$kb" 'BEGIN { exit !(k < 16384) }' && echo yes || echo no)"
}

echo
echo "quorvane: $bin ($("$bin" --version | head -1)); data under $base ($(fs_type "$base")), runs: $runs, medians in seconds"
if [ "$drop" = 1 ]; then echo "page cache dropped before each timed run"; else echo "page cache NOT dropped (not allowed here)"; fi
echo "ratio = peer time / quorvane time; every time ends with sync"
echo
row "case" "peer" "peer s" "quorv. s" "ratio" "goal" "met"
if wanted 1; then
  ratio_row 1 "1 ${big_files} x ${big_mb} MB, new target" cp "cp -r + sync" 0.8
  ratio_row 1 "" rsync "rsync -a + sync" 0.8
fi
if wanted 2; then
  ratio_row 2 "2 ${small_files} x 4 KB, new target" cp "cp -r + sync" 0.8
  ratio_row 2 "" rsync "rsync -a + sync" 0.8
fi
if wanted 3; then
  ratio_row 3 "3 ${small_files} x 4 KB over older copy" cp "cp -r + sync" 0.6
  ratio_row 3 "" rsync "rsync -a + sync" 0.6
fi
if wanted 4; then ratio_row 4 "4 unchanged, --update" rsync "rsync -a + sync" 1.0; fi
if wanted 5; then
  if [ -z "$reflink_skip" ]; then
    ratio_row 5 "5 case 1 on $reflink_fs" cp-reflink "cp --reflink + sync" 0.5
  else
    row "5 case 1 on a reflink fs" "cp --reflink + sync" "" "" "" ">=0.5" "skipped: $reflink_skip"
  fi
fi
if wanted 1; then memory_row 1 "6 peak memory, case 1"; fi
if wanted 2; then memory_row 2 "6 peak memory, case 2"; fi
