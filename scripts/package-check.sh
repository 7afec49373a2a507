#!/usr/bin/env bash
# Builds the Debian package and checks it as a user meets it: lintian, the
# desktop entry and AppStream validators on the installed files, an install
# with apt-get, the three programs run from the PATH, and removal again.
# A doririvi-manager package installed before is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
fail() { echo "package-check: $*" >&2; exit 1; }

make package BUILD="$build"
# The newest package; no pipe into head, whose early exit pipefail would count.
debs=("$build"/doririvi-manager_*.deb)
deb=$(ls -t "${debs[@]}")
deb=${deb%%$'\n'*}
version=$(dpkg-deb -f "$deb" Version)
echo "package-check: $deb"

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi

lintian --fail-on error --display-info "$deb"

"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$(realpath "$deb")"
remove() { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq doririvi-manager; }
trap remove EXIT

files=$(dpkg -L doririvi-manager)
# Beside /usr only the mqtt gateway's unit and its config file.
outside=$(grep -v -e '^/usr/' -e '^/usr$' -e '^/\.$' -e '^/etc$' -e '^/etc/doririvi' -e '^/lib$' \
  -e '^/lib/systemd$' -e '^/lib/systemd/system$' -e '^/lib/systemd/system/doririvi-mqtt@\.service$' <<<"$files" || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
# Off by default: a template only udev starts, its rule an example, the
# config file the admin's own (a conffile).
systemd-analyze verify /lib/systemd/system/doririvi-mqtt@ttyUSB0.service
[ -f /usr/share/doc/doririvi-manager/examples/70-doririvi-mqtt.rules ] || fail "no example udev rule"
[ ! -e /lib/udev/rules.d/70-doririvi-mqtt.rules ] || fail "the udev rule is active on install"
dpkg-query --control-show doririvi-manager conffiles | grep -qx /etc/doririvi/mqtt.conf ||
  fail "/etc/doririvi/mqtt.conf is not a conffile"

desktop=$(grep '^/usr/share/applications/.*\.desktop$' <<<"$files")
metainfo=$(grep '^/usr/share/metainfo/.*\.metainfo\.xml$' <<<"$files")
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo"
# The menu entry's command and icon are what the package installed.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "/usr/bin/${exec_line%% *}" ] || fail "the menu runs '$exec_line', not in /usr/bin"
for file in "scalable/apps/$icon.svg" "48x48/apps/$icon.png"; do
  [ -f "/usr/share/icons/hicolor/$file" ] || fail "no icon $file for the menu"
done

# No display: both answer before Qt would look for one.
shown=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/doririvi-manager --version)
[ "$shown" = "doririvi-manager $version" ] || fail "doririvi-manager --version said '$shown'"
[ "$(command -v doririvi-sim)" = /usr/bin/doririvi-sim ] || fail "doririvi-sim on the PATH is not the package's"
# Captured whole before matching: grep -q on a pipe stops reading at its match,
# and the rest of the help then dies of SIGPIPE, which pipefail counts.
shown=$(doririvi-sim --help)
grep -q '^Usage: doririvi-sim' <<<"$shown" || fail "doririvi-sim --help shows no usage"
shown=$(/usr/bin/doririvi-cli --version)
[ "$shown" = "doririvi-cli $version" ] || fail "doririvi-cli --version said '$shown'"
for page in doririvi-manager doririvi-sim doririvi-cli; do
  [ -f "/usr/share/man/man1/$page.1.gz" ] || fail "no man page $page(1)"
done

trap - EXIT
remove
for file in /usr/bin/doririvi-manager /usr/bin/doririvi-sim /usr/bin/doririvi-cli "$desktop" "$metainfo"; do
  [ ! -e "$file" ] || fail "$file is left after removal"
done
echo "package-check: $(basename "$deb") builds, validates, installs, runs and removes"
