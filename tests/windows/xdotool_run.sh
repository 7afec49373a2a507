#!/usr/bin/env bash
# xdotool_run.sh WINE EXE: the program as a user meets it, under wine on the
# X display, against the simulator that with_sim.sh put on COM3: a click on
# Connect, the booster's answers, Ctrl+Q, and the store that the close sends.
# With DORIRIVI_SCREENSHOT set, a picture of the connected window goes there.
set -euo pipefail
wine=$1 exe=$2
: "${DORIRIVI_SIM_LOG:?run through with_sim.sh}"
"$wine" "$exe" </dev/null >/dev/null 2>&1 &
program=$!
trap 'kill $program 2>/dev/null || true' EXIT
id=
for _ in $(seq 200); do
  id=$(xdotool search --onlyvisible --name '^RER-7730 Doririvi Manager' 2>/dev/null) && id=${id%%$'\n'*} && [ -n "$id" ] && break
  sleep 0.05
done
[ -n "$id" ] || { echo "xdotool_run: the window did not appear" >&2; exit 1; }
# Wait for the log to show a request (hex payload) after line $1, for at most
# $3 rounds of 50 ms (300 unless given).
wait_for() {
  local from=$1 payload=$2 rounds=${3:-300}
  for _ in $(seq "$rounds"); do
    # awk reads the whole log: a grep -q behind tail would end the pipe early.
    # Its lines end in the request: "doririvi-sim: rx 52".
    awk -v from="$from" -v want=" rx $payload" 'NR >= from && substr($0, length($0) - length(want) + 1) == want { found = 1 } END { exit !found }' "$DORIRIVI_SIM_LOG" && return 0
    sleep 0.05
  done
  echo "xdotool_run: the booster got no '$payload'" >&2
  return 1
}
# Connect, as the layout places it (Panel1 at 8, 8; BitBtn1 at 184, 40, 129 x 25),
# below the menu bar, which wine draws inside the window's X window.
menu=19
# A click before wine has drawn the controls is lost: click again until the
# booster sees the settings request, waiting long enough each time that a
# click that took is never undone by a second one (Connect turns Disconnect).
connected=
for _ in 1 2 3 4; do
  xdotool mousemove --window "$id" $((8 + 184 + 64)) $((menu + 8 + 40 + 12)) click 1
  if wait_for 1 52 200 2>/dev/null; then connected=1; break; fi
done
[ -n "$connected" ] || { echo "xdotool_run: the booster got no '52'" >&2; exit 1; }
wait_for 1 41 # the status poll
if [ -n "${DORIRIVI_SCREENSHOT:-}" ]; then
  xdotool mousemove 0 0 # no tooltip over the picture
  sleep 2 # a few status frames, and the lamps
  import -window "$id" "$DORIRIVI_SCREENSHOT"
fi
from=$(($(wc -l <"$DORIRIVI_SIM_LOG") + 1))
# Without a window manager xdotool warns of the input focus; the key goes in.
xdotool key --window "$id" ctrl+q 2>/dev/null
wait_for "$from" 57 # the store on close
for _ in $(seq 200); do kill -0 $program 2>/dev/null || break; sleep 0.05; done
! kill -0 $program 2>/dev/null || { echo "xdotool_run: the program did not end" >&2; exit 1; }
trap - EXIT
echo "xdotool_run: connected, read, closed with the store"
