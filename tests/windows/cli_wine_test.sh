#!/usr/bin/env bash
# cli_wine_test.sh WINE CLI_EXE: doririvi-cli.exe under wine against the
# Linux simulator on a pseudo-terminal linked into the prefix as COM4:
# status, settings get, settings apply and its mismatch code, and record
# across a hang-up and a new simulator on the same port. WINEPREFIX must
# name the prefix. The simulator is DORIRIVI_HOST_SIM when set, otherwise
# built once with the host compiler (no Qt, no tests).
# Not tested here: "busy" (wine does not refuse a second open of a port)
# and Ctrl-C (wine's console events differ from Windows').
set -euo pipefail
wine=$1
cli=$2
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix}"
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
tools=${DORIRIVI_HOST_TOOLS:-$WINEPREFIX/../host-tools}
sim=${DORIRIVI_HOST_SIM:-}
if [ -z "$sim" ]; then
  cmake -S "$source" -B "$tools/host-build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$tools/host-build" --target doririvi-sim -j 2 >/dev/null
  sim=$tools/host-build/bin/doririvi-sim
fi

work=$(mktemp -d)
link="$WINEPREFIX/dosdevices/com4"
sims=()
cleanup() {
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -f "$link"
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "cli_wine_test: $*" >&2
  exit 1
}

# start_sim NAME OPTION...: a simulator; its device path in $work/NAME.out.
start_sim() {
  local name=$1
  shift
  "$sim" "$@" >"$work/$name.out" 2>"$work/$name.log" &
  sims+=($!)
  for _ in $(seq 100); do [ -s "$work/$name.out" ] && break; sleep 0.05; done
  [ -s "$work/$name.out" ] || fail "simulator $name gave no device"
}
point_at() { ln -sfn "$(head -n 1 "$work/$1.out")" "$link"; }

# run STATUS ARGUMENT...: the program under wine must end with STATUS; its
# output, without the console's carriage returns, in $work/out and $work/err.
run() {
  local expected=$1
  shift
  local status=0
  "$wine" "$cli" "$@" >"$work/out.raw" 2>"$work/err.raw" </dev/null || status=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
  tr -d '\r' <"$work/err.raw" >"$work/err"
  [ "$status" -eq "$expected" ] ||
    fail "doririvi-cli $* ended with $status, not $expected; standard error: $(cat "$work/err")"
}

# The simulator's settings with three changes: current limit 25.0,
# ignition hold 30, soft start off.
cat >"$work/want.json" <<'JSON'
{
    "device_revision": "wine test",
    "format_version": 1,
    "saved": "2026-12-17T09:00:00.000+00:00",
    "settings": {
        "current_limit": {"index": 20, "text": "25.0"},
        "input_low_limit": {"index": 3, "text": "11.0"},
        "enable_low_limit": {"index": 2, "text": "11.5"},
        "enable_high_limit": {"index": 0, "text": "12.0"},
        "ignition_hold_time": {"index": 3, "text": "30"},
        "slow_blow_time": {"index": 4, "text": "500Ms"},
        "enable_at_low_limit": {"index": 0, "text": "Off"},
        "ignition_power": {"index": 0, "text": "Off"},
        "ignition_timer": {"index": 0, "text": "Off"},
        "soft_start": {"index": 0, "text": "Off"},
        "low_voltage_alarm": {"index": 1, "text": "On"},
        "fuse_type": {"index": 1, "text": "Slow Blow"}
    }
}
JSON

start_sim plain --seed 1
point_at plain
run 0 status --port COM4
grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+  input [0-9.]+ V  output ' "$work/out" ||
  fail "status printed: $(cat "$work/out")"
echo "cli_wine_test: status: $(cat "$work/out")"

run 0 settings get --port COM4 -o "Z:$work/got.json"
grep -q '"current_limit"' "$work/got.json" || fail "settings get wrote no settings"
echo "cli_wine_test: settings get: $(wc -c <"$work/got.json") bytes"

run 0 settings apply --port COM4 "Z:$work/want.json"
grep -qx 'All settings applied and stored' "$work/out" || fail "settings apply printed: $(cat "$work/out")"
echo "cli_wine_test: settings apply: $(tr '\n' '|' <"$work/out")"

start_sim stubborn --seed 2 --ignore-setting 1
point_at stubborn
run 7 settings apply --port COM4 "Z:$work/want.json"
grep -qx 'Current Limit (Amps): the file has 25.0, the device has 20.0' "$work/err" ||
  fail "settings apply (mismatch) said: $(cat "$work/err")"
echo "cli_wine_test: settings apply, a setting not taken: exit status 7"

start_sim first --seed 3 -v --hangup-after 2
start_sim second --seed 4
point_at first
status=0
"$wine" "$cli" record --port COM4 "Z:$work/run.csv" --duration 24 >"$work/out.raw" 2>"$work/err.raw" </dev/null &
recorder=$!
for _ in $(seq 200); do grep -q 'hung up' "$work/first.log" && break; sleep 0.1; done
grep -q 'hung up' "$work/first.log" || fail "the first simulator did not hang up"
rows_at_hang_up=$(wc -l <"$work/run.csv")
point_at second
wait "$recorder" || status=$?
tr -d '\r' <"$work/err.raw" >"$work/err"
[ "$status" -eq 0 ] || fail "record ended with $status: $(cat "$work/err")"
rows=$(wc -l <"$work/run.csv")
[ "$rows" -ge $((rows_at_hang_up + 3)) ] ||
  fail "record: $rows lines, $rows_at_hang_up at the hang-up; standard error: $(cat "$work/err")"
grep -q 'connected to COM4 again' "$work/err" || fail "record did not connect again: $(cat "$work/err")"
[ -z "$(tail -c 1 "$work/run.csv")" ] || fail "record left a line cut short"
echo "cli_wine_test: record across a hang-up: $rows lines, $rows_at_hang_up before it"
