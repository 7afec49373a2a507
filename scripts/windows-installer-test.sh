#!/usr/bin/env bash
# windows-installer-test.sh BUILD: the installer's round trip under wine, in
# the build's own prefix: a silent install, the installed doririvi-cli.exe
# answers --version, the window has its Start-menu entry, a silent
# uninstall leaves no program behind.
set -euo pipefail
build=$(cd "${1:-build-windows}" && pwd)
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# make windows-installer has made it; alone, the script makes it.
if ! ls "$build"/installer/doririvi-manager-*-win64.exe >/dev/null 2>&1; then
  (cd "$build" && cpack -G NSIS -B "$build/installer" >/dev/null)
fi
installer=$(ls -t "$build"/installer/doririvi-manager-*-win64.exe)
installer=${installer%%$'\n'*}
folder='C:\Program Files\Doririvi Manager'
unix_folder=$("$wine" winepath -u "$folder" 2>/dev/null | tr -d '\r')

fail() { echo "windows-installer-test: $*" >&2; exit 1; }
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Doririvi Manager"
"$wine" "$installer" /S </dev/null || fail "the installer failed"
for program in doririvi-manager doririvi-cli; do
  [ -f "$unix_folder/bin/$program.exe" ] || fail "no $folder\\bin\\$program.exe after the install"
done
[ -f "$menu/Doririvi Manager.lnk" ] || fail "no Start-menu entry for the window after the install"
version=$("$wine" "$folder\\bin\\doririvi-cli.exe" --version </dev/null | tr -d '\r')
expected=$(sed -n 's/^project(doririvi_manager VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
[[ "$version" == *"$expected"* ]] || fail "installed doririvi-cli.exe --version said \"$version\", not $expected"
# The uninstaller runs a copy of itself from the temporary folder and returns
# at once (its in-place switch needs a path without quotes, which wine's
# command line cannot give): wait for the copy's work, at most 30 s.
"$wine" "$folder\\Uninstall.exe" /S </dev/null || fail "the uninstaller failed"
for _ in $(seq 300); do
  [ -e "$unix_folder/bin/doririvi-cli.exe" ] || [ -d "$menu" ] || break
  sleep 0.1
done
[ ! -e "$unix_folder/bin/doririvi-cli.exe" ] || fail "doririvi-cli.exe is still there 30 s after the uninstall"
[ ! -d "$menu" ] || fail "the Start-menu entry is still there 30 s after the uninstall"
echo "windows-installer-test: installed $expected, ran it, uninstalled it"
