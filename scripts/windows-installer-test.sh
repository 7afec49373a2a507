#!/usr/bin/env bash
# windows-installer-test.sh BUILD: the installer's round trip under wine, in
# the build's own prefix: a silent install, the installed doririvi-cli.exe
# answers --version, a silent uninstall leaves no program behind.
set -euo pipefail
build=$(cd "${1:-build-windows}" && pwd)
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

(cd "$build" && cpack -G NSIS -B "$build/installer" >/dev/null)
installer=$(ls "$build"/installer/doririvi-manager-*-win64.exe)
folder='C:\Program Files\Doririvi Manager'
unix_folder=$("$wine" winepath -u "$folder" 2>/dev/null | tr -d '\r')

fail() { echo "windows-installer-test: $*" >&2; exit 1; }
"$wine" "$installer" /S </dev/null || fail "the installer failed"
[ -f "$unix_folder/bin/doririvi-cli.exe" ] || fail "no $folder\\bin\\doririvi-cli.exe after the install"
version=$("$wine" "$folder\\bin\\doririvi-cli.exe" --version </dev/null | tr -d '\r')
expected=$(sed -n 's/^project(doririvi_manager VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
[[ "$version" == *"$expected"* ]] || fail "installed doririvi-cli.exe --version said \"$version\", not $expected"
# _? runs the uninstaller in place, so that wine waits for it.
"$wine" "$folder\\Uninstall.exe" /S "_?=$folder" </dev/null || fail "the uninstaller failed"
[ ! -e "$unix_folder/bin/doririvi-cli.exe" ] || fail "doririvi-cli.exe is still there after the uninstall"
echo "windows-installer-test: installed $expected, ran it, uninstalled it"
