#!/usr/bin/env bash
# windows-test.sh BUILD: runs the Windows build's tests under wine, in a
# prefix that lives in the build folder, so nothing of the user's wine is
# touched. The serial tests link pseudo-terminals into its dosdevices/.
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build-windows}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
# Debian's wine64 keeps its programs out of PATH unless the wine package is there too.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX=$build/wine
export WINEDEBUG=-all
# No Mono or Gecko: console programs need neither, and there is no network.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "windows-test: making a wine prefix in $WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1 || true
  "$server" -w
fi
# The window's tests need an X display, and wine's desktop takes the one it
# finds when it starts: so the display comes first.
xvfb=
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true' EXIT
# An Xvfb of their own unless a display is given.
if [ -z "${DISPLAY:-}" ]; then
  display_file=$(mktemp)
  Xvfb -displayfd 7 -screen 0 1920x1080x24 -nolisten tcp 7>"$display_file" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n 1 "$display_file")"
  rm -f "$display_file"
fi
# One wineserver for the whole run, with wine's own services started here
# on /dev/null: started by a test, they would inherit its output pipe and
# ctest would wait on them until its time-out.
# In the foreground of its own, not a session leader: a daemon's setsid would
# let the first pseudo-terminal it opens become its controlling terminal,
# and each hang-up of the far end would then send it SIGHUP (which makes it
# dump its objects). Its own output goes to a file.
"$server" -f -p >"$build/wineserver.log" 2>&1 </dev/null &
socket=/tmp/.wine-$(id -u)/$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))/socket
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.05; done
"$wine" wineboot >/dev/null 2>&1 </dev/null
trap '"$server" -k 2>/dev/null || true; [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true' EXIT
# The window plays against the Linux simulator: a Linux build's, or one
# built here for the host.
if [ -z "${DORIRIVI_HOST_SIM:-}" ]; then
  for candidate in "$root/build/bin/doririvi-sim" "$root/build-no-qt/bin/doririvi-sim"; do
    if [ -x "$candidate" ]; then DORIRIVI_HOST_SIM=$candidate; break; fi
  done
fi
if [ -z "${DORIRIVI_HOST_SIM:-}" ]; then
  cmake -S "$root" -B "$build/host-tools/host-build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build/host-tools/host-build" --target doririvi-sim -j "$(nproc)" >/dev/null
  DORIRIVI_HOST_SIM=$build/host-tools/host-build/bin/doririvi-sim
fi
export DORIRIVI_HOST_SIM
cd "$build"
ctest --output-on-failure -j "$(nproc)"
# The installer: a silent install, the installed program, a silent uninstall.
bash "$scripts/windows-installer-test.sh" "$build"
