#!/usr/bin/env bash
# The window connected to the simulated booster, on a virtual X server:
# presses Connect, lets the readings come in, saves a picture; then opens
# the File menu and saves a second picture with the menu showing.
# Usage: scripts/screenshot-demo.sh [BIN_DIR] [OUT_PNG] [MENU_PNG]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/bin}
out=${2:-$root/docs/window-connected.png}
menu_out=${3:-$root/docs/window-menu.png}
bash "$root/scripts/install-deps.sh" x11
for exe in doririvi-manager doririvi-sim; do
  [ -x "$bin/$exe" ] || { echo "screenshot-demo: no $bin/$exe; build first" >&2; exit 1; }
done
mkdir -p "$(dirname "$out")"

xvfb-run -a -s "-screen 0 1920x1080x24" bash -s "$bin" "$out" "$menu_out" <<'INNER'
set -euo pipefail
bin=$1 out=$2 menu_out=$3
exec 3< <("$bin/doririvi-sim" --seed 11)
sim=$!
read -r -t 10 port <&3
cat <&3 >/dev/null &
DORIRIVI_COM3=$port QT_QPA_PLATFORM=xcb "$bin/doririvi-manager" &
pid=$!
trap 'kill "$pid" "$sim" 2>/dev/null || true' EXIT
id=
for _ in $(seq 50); do
  id=$(xdotool search --name "RER-7730 Doririvi Manager" 2>/dev/null | head -1 || true)
  [ -n "$id" ] && break
  sleep 0.2
done
[ -n "$id" ] || { echo "screenshot-demo: the window did not appear" >&2; exit 1; }
sleep 1
# BitBtn1 sits at 184, 40 on Panel1, which is at 8, 8 in the client area,
# below the menu bar.
xdotool mousemove --window "$id" 250 82 click 1
sleep 4
import -window "$id" "$out"
# The open menu is a window of its own: take the screen where the window is.
xdotool mousemove --window "$id" 20 10 click 1
sleep 1
eval "$(xdotool getwindowgeometry --shell "$id")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$menu_out"
INNER
echo "screenshot-demo: wrote $out and $menu_out"
