#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs; installs nothing when all
# are present. Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
  g++ make cmake pkg-config
  nlohmann-json3-dev
  libgtest-dev libgmock-dev
  libmosquitto-dev
)
# Extra groups: "qt" for the window, "x11" for screenshots and the demo,
# "wm" for the tests under a real window manager and the accessibility bus,
# "clang" for sanitizers and fuzzing, "package" for building and checking the
# .deb, "icon" for drawing the icon's PNG sizes from its SVG, "udev" for
# finding serial ports and for the tests that mock them, "sheet" for the test
# that reads a recording as a spreadsheet does, "mqtt" for the tests against
# a real MQTT broker, "windows" for the Windows build.
for group in "$@"; do
  case "$group" in
    # Qt Charts finds Qt OpenGL in CMake, but its package does not pull it in.
    qt)    packages+=(qt6-base-dev qt6-charts-dev libqt6opengl6-dev libxcb1-dev fonts-liberation2) ;;
    x11)   packages+=(xvfb xauth x11-utils xdotool imagemagick) ;;
    wm)    packages+=(xvfb xauth x11-utils openbox wmctrl xdotool dbus dbus-x11 at-spi2-core python3-pyatspi) ;;
    clang) packages+=(clang libclang-rt-14-dev) ;;
    package) packages+=(dpkg-dev file lintian desktop-file-utils appstream) ;;
    icon)  packages+=(librsvg2-bin imagemagick) ;;
    udev)  packages+=(libudev-dev umockdev libumockdev-dev gir1.2-umockdev-1.0) ;;
    sheet) packages+=(gnumeric) ;;
    mqtt)  packages+=(mosquitto) ;;
    # The cross build for Windows, its tests under wine and its installer.
    windows) packages+=(g++-mingw-w64-x86-64-posix wine64 nsis googletest xvfb xdotool) ;;
    *) echo "install-deps: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != 'install ok installed' ]; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
