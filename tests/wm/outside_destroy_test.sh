#!/usr/bin/env bash
# The window destroyed by another X client (xdotool windowclose calls
# XDestroyWindow) closes as on Quit: the booster is told to store, the port
# and its lock are let go, and the program ends. Skips (77) where the tools
# are missing.
set -uo pipefail
program=$1 sim=$2
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "skip: no $tool"; exit 77; }
done

source "$(dirname "$0")/../support/x_display.sh"
export XDG_CONFIG_HOME=$work QT_QPA_PLATFORM=xcb

until_true() { for _ in $(seq 200); do "$@" && return 0; sleep 0.05; done; return 1; }
fail() { echo "outside_destroy_test: $*"; cat "$work/log" "$work/sim.log"; exit 1; }

"$sim" --verbose >"$work/sim.out" 2>"$work/sim.log" &
pids+=($!)
until_true test -s "$work/sim.out" || fail "the simulator gave no device"
device=$(<"$work/sim.out")
device=${device%%$'\n'*}

"$program" --port "$device" --connect >"$work/log" 2>&1 &
program_pid=$!
pids+=($program_pid)
# Up: the booster has been asked for its settings and polled.
asked() { grep -q 'rx 41$' "$work/sim.log"; }
until_true asked || fail "the program never polled the booster"
window_id() {
  local ids
  ids=$(xdotool search --onlyvisible --name '^RER-7730 Doririvi Manager' 2>/dev/null) || return 1
  id=${ids%%$'\n'*}
  [ -n "$id" ]
}
until_true window_id || fail "no window"

xdotool windowclose "$id"
ended() { ! kill -0 "$program_pid" 2>/dev/null; }
until_true ended || fail "the program runs on without its window"
wait "$program_pid"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with $status"
grep -q 'rx 57$' "$work/sim.log" || fail "the booster was not told to store"
echo "outside_destroy_test: a window destroyed from outside closed as on Quit"
