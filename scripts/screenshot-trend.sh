#!/usr/bin/env bash
# The trend window beside the window connected to the simulated booster, on a
# virtual X server: presses Connect, opens View > Trend on the last minute,
# lets a minute and more of readings come in, rests the pointer on the chart
# and saves a picture of the trend window.
# Usage: scripts/screenshot-trend.sh [BIN_DIR] [OUT_PNG]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/bin}
out=${2:-$root/docs/trend.png}
bash "$root/scripts/install-deps.sh" x11
for exe in doririvi-manager doririvi-sim; do
  [ -x "$bin/$exe" ] || { echo "screenshot-trend: no $bin/$exe; build first" >&2; exit 1; }
done
mkdir -p "$(dirname "$out")"

xvfb-run -a -s "-screen 0 1920x1080x24" bash -s "$bin" "$out" <<'INNER'
set -euo pipefail
bin=$1 out=$2
exec 3< <("$bin/doririvi-sim" --seed 11)
sim=$!
read -r -t 10 port <&3
cat <&3 >/dev/null &
DORIRIVI_COM3=$port QT_QPA_PLATFORM=xcb "$bin/doririvi-manager" &
pid=$!
trap 'kill "$pid" "$sim" 2>/dev/null || true' EXIT
find_window() {
  local id=
  for _ in $(seq 50); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.2
  done
  [ -n "$id" ] || { echo "screenshot-trend: no window '$1'" >&2; exit 1; }
  echo "$id"
}
id=$(find_window "RER-7730 Doririvi Manager")
sleep 1
# BitBtn1 sits at 184, 40 on Panel1, which is at 8, 8 in the client area,
# below the menu bar.
xdotool mousemove --window "$id" 250 82 click 1
sleep 1
xdotool key --window "$id" ctrl+t
trend=$(find_window "Trend - Doririvi Manager")
xdotool windowmove "$trend" 40 40
# The shortest span, the first entry of the list at the top left.
xdotool mousemove --window "$trend" 60 24 click 1
sleep 0.5
xdotool key Home Return
sleep 75
# Rest the pointer at two thirds of the chart.
eval "$(xdotool getwindowgeometry --shell "$trend")"
xdotool mousemove --window "$trend" $((WIDTH * 2 / 3)) $((HEIGHT / 2))
sleep 2
import -window "$trend" "$out"
INNER
echo "screenshot-trend: wrote $out"
