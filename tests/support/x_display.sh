# Sourced by the tests that need a real X server: a private Xvfb with
# openbox on it, a scratch folder in $work, and everything started through
# Start_Child ended, with the folder, on exit. Exports DISPLAY.
work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display")
# A window manager gives the keyboard to each window that opens.
openbox >/dev/null 2>&1 &
pids+=($!)
