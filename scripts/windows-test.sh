#!/usr/bin/env bash
# windows-test.sh BUILD: runs the Windows build's tests under wine, in a
# prefix that lives in the build folder, so nothing of the user's wine is
# touched. The serial tests link pseudo-terminals into its dosdevices/.
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build-windows}" && pwd)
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
# One wineserver for the whole run, with wine's own services started here
# on /dev/null: started by a test, they would inherit its output pipe and
# ctest would wait on them until its time-out.
"$server" -p
"$wine" wineboot >/dev/null 2>&1 </dev/null
trap '"$server" -k 2>/dev/null || true' EXIT
cd "$build"
ctest --output-on-failure -j "$(nproc)"
# The installer: a silent install, the installed program, a silent uninstall.
bash "$scripts/windows-installer-test.sh" "$build"
