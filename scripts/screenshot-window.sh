#!/usr/bin/env bash
# Opens the operator window on a virtual X server and saves a picture of it.
# Usage: scripts/screenshot-window.sh [BIN_DIR] [OUT_PNG]
# Needs xvfb, x11-utils and imagemagick (install-deps.sh x11).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/bin}
out=${2:-$root/docs/window.png}
exe="$bin/doririvi-manager"
[ -x "$exe" ] || { echo "screenshot-window: no $exe; build first" >&2; exit 1; }
for tool in xvfb-run xwininfo import; do
  command -v "$tool" >/dev/null || { echo "screenshot-window: $tool missing" >&2; exit 1; }
done
mkdir -p "$(dirname "$out")"

# Large enough that the window opens at its own place, 1176, 189.
xvfb-run -a -s "-screen 0 1920x1080x24" bash -s "$exe" "$out" <<'INNER'
set -euo pipefail
exe=$1 out=$2
QT_QPA_PLATFORM=xcb "$exe" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
id=
for _ in $(seq 50); do
  id=$(xwininfo -root -tree 2>/dev/null | awk '/"RER-7730 Doririvi Manager/ && !id { id = $1 } END { if (id) print id }')
  [ -n "$id" ] && break
  sleep 0.2
done
[ -n "$id" ] || { echo "screenshot-window: the window did not appear" >&2; exit 1; }
sleep 1 # let it paint
import -window "$id" "$out"
xwininfo -id "$id" | grep -E 'Absolute|Width|Height'
INNER
echo "screenshot-window: wrote $out"
