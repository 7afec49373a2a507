#!/usr/bin/env bash
# The window under a real X server and window manager (Xvfb, openbox): a
# maximise made at once stays maximised, and a restore gives back the fitted
# outer size, 706 wide. Skips (77) where the tools are missing.
set -uo pipefail
program=$1
for tool in Xvfb openbox wmctrl xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "skip: no $tool"; exit 77; }
done

source "$(dirname "$0")/../support/x_display.sh"
export XDG_CONFIG_HOME=$work QT_QPA_PLATFORM=xcb

# Polls until the command succeeds, for at most 10 s.
until_true() { for _ in $(seq 200); do "$@" && return 0; sleep 0.05; done; return 1; }
window_id() { wmctrl -l | awk '/Doririvi/ {print $1; exit}'; }
state() { xprop -id "$(window_id)" _NET_WM_STATE 2>/dev/null; }
outer_width() {
  local w ext
  w=$(xwininfo -id "$(window_id)" | awk '/Width:/ {print $2}')
  ext=$(xprop -id "$(window_id)" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  set -- $ext
  echo $((w + ${1:-0} + ${2:-0}))
}

until_true pgrep -x openbox >/dev/null || { echo "openbox did not start"; exit 1; }
"$program" >"$work/log" 2>&1 &
pids+=($!)
has_window() { test -n "$(window_id)"; }
until_true has_window || { echo "no window"; cat "$work/log"; exit 1; }

fail=0
wmctrl -r Doririvi -b add,maximized_vert,maximized_horz
maximised() { [[ $(state) == *MAXIMIZED_HORZ* ]]; }
until_true maximised || { echo "not maximised"; fail=1; }
sleep 1 # the frame margins arrive now; they must not undo the maximise
maximised || { echo "the first maximise was undone"; fail=1; }

wmctrl -r Doririvi -b remove,maximized_vert,maximized_horz
fitted() { test "$(outer_width)" = 706; }
until_true fitted || { echo "restored outer width $(outer_width), not 706"; fail=1; }
exit $fail
