#!/usr/bin/env bash
# Runs access_test.py on a private X server with openbox and a private
# session bus, with Qt's
# accessibility bridge on. Skips (77) where the tools are missing.
set -uo pipefail
script=$1 program=$2 sim=$3
python=/usr/bin/python3
for tool in Xvfb openbox dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "skip: no $tool"; exit 77; }
done
"$python" -c 'import pyatspi' 2>/dev/null || { echo "skip: no pyatspi"; exit 77; }

work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display")
export XDG_CONFIG_HOME=$work HOME=$work QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# A window manager gives the keyboard to each window that opens.
openbox >/dev/null 2>&1 &
pids+=($!)
# The bus logs its start-up to standard error; the script's own lines tell.
dbus-run-session -- "$python" "$script" "$program" "$sim" "$work" 2> >(grep -v -e dbus-daemon -e SpiRegistry >&2)
