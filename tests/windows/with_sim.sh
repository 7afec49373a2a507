#!/usr/bin/env bash
# with_sim.sh DEVICE LOG COMMAND...: runs COMMAND (a program under wine) with
# the Linux simulator on a pseudo-terminal linked into the wine prefix as
# DEVICE (com3), its request log (-v) in LOG, and stops it afterwards.
# WINEPREFIX names the prefix; DORIRIVI_HOST_SIM the simulator (a Linux
# build's doririvi-sim); DORIRIVI_SIM_OPTIONS adds options.
set -euo pipefail
device=$1; log=$2; shift 2
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix}"
: "${DORIRIVI_HOST_SIM:?DORIRIVI_HOST_SIM must name a Linux doririvi-sim}"
link="$WINEPREFIX/dosdevices/$device"
out=$(mktemp)
# shellcheck disable=SC2086
"$DORIRIVI_HOST_SIM" -v --seed 7 ${DORIRIVI_SIM_OPTIONS:-} >"$out" 2>"$log" &
sim=$!
trap 'kill $sim 2>/dev/null || true; wait $sim 2>/dev/null || true; rm -f "$out"' EXIT
for _ in $(seq 100); do [ -s "$out" ] && break; sleep 0.05; done
pty=$(head -n 1 "$out")
[ -n "$pty" ] || { echo "with_sim: the simulator printed no device" >&2; exit 1; }
ln -sfn "$pty" "$link"
DORIRIVI_SIM_LOG=$log "$@"
