#!/usr/bin/env bash
# with_peer.sh DEVICE COMMAND...: runs COMMAND (a program under wine) with an
# echoing pseudo-terminal linked into the wine prefix as DEVICE (com3), and
# stops the peer afterwards. WINEPREFIX must name the prefix.
set -euo pipefail
device=$1; shift
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix}"
here=$(cd "$(dirname "$0")" && pwd)
tools=${DORIRIVI_HOST_TOOLS:-$WINEPREFIX/../host-tools}
mkdir -p "$tools"
# A Linux program, so the host compiler builds it, once.
if [ ! -x "$tools/pty_peer" ] || [ "$here/pty_peer.cpp" -nt "$tools/pty_peer" ]; then
  c++ -std=c++17 -O1 -Wall -Wextra -o "$tools/pty_peer" "$here/pty_peer.cpp"
fi
link="$WINEPREFIX/dosdevices/$device"
rm -f "$link"
"$tools/pty_peer" "$link" &
peer=$!
trap 'kill $peer 2>/dev/null || true; wait $peer 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -L "$link" ] && break; sleep 0.05; done
[ -L "$link" ] || { echo "with_peer: $link did not appear" >&2; exit 1; }
"$@"
