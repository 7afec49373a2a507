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

source "$(dirname "$0")/../support/x_display.sh"
export XDG_CONFIG_HOME=$work HOME=$work QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The bus logs its start-up to standard error; the script's own lines tell.
dbus-run-session -- "$python" "$script" "$program" "$sim" "$work" 2> >(grep -v -e dbus-daemon -e SpiRegistry >&2)
