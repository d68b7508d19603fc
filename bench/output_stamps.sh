# shellcheck shell=bash
# Sourced by the benches that time the program from its own output: tmux
# pipe-pane into `quorvane_terminal_bench stamp`, one line per write of the
# terminal's output, its time in ms first.
#
# wait_output_end fd limit check...: reads the stamps on fd as they come;
# after 200 ms without output runs the check (a command and its words);
# once that holds, reads on until the stamps too have been quiet for
# 200 ms, as the screen can be ahead of them. Leaves the first and the last
# stamp read in out_first and out_last; fails when limit seconds pass first.

# stamps_from_now file: opens the stamps on fd 9, past what came so far.
# The program draws at most one frame per 33 ms while it works; after a
# longer pause its first change is drawn at once, so the first stamp that
# follows a key sent next is that key taken.
stamps_from_now() {
  sleep 0.05
  exec 9<"$1"
  while read -r -u 9 _ _; do :; done
}

# shellcheck disable=SC2034 # out_first and out_last are for the caller
wait_output_end() {
  local fd=$1 end=$((SECONDS + $2)) stamp quiet=0 ended=""
  shift 2
  out_first="" out_last=""
  while :; do
    while read -r -u "$fd" stamp _; do
      [ -n "$out_first" ] || out_first=$stamp
      out_last=$stamp quiet=0
    done
    sleep 0.02
    quiet=$((quiet + 1))
    if [ -n "$out_first" ] && [ $quiet -ge 10 ]; then
      [ -z "$ended" ] || return 0
      "$@" && ended=1
      quiet=0
    fi
    [ $SECONDS -lt $end ] || return 1
  done
}
