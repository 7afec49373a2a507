#!/usr/bin/env bash
# Starts the simulated booster on a new pseudo-terminal and opens the window
# with COM3 pointing at it. Closing the window stops the simulator.
set -euo pipefail
bin=${1:-build/bin}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  echo "demo: no display found (DISPLAY is not set); run it from a desktop session" >&2
  exit 1
fi

fifo=$(mktemp -u)
mkfifo "$fifo"
"$bin/doririvi-sim" >"$fifo" &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -f "$fifo"' EXIT
exec 3<"$fifo"
if ! read -r -t 10 port <&3; then
  echo "demo: the simulator did not start" >&2
  exit 1
fi
cat <&3 >/dev/null &   # keep draining whatever else it prints
echo "demo: simulated booster on $port (COM3); press Connect"
DORIRIVI_COM3="$port" "$bin/doririvi-manager"
