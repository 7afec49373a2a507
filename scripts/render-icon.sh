#!/usr/bin/env bash
# Draws the PNG sizes of the program's icon from packaging/icons/doririvi-manager.svg.
# The PNGs are committed: the build and the window use them as they are, so
# run this after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh icon
icons=packaging/icons
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}"
  rsvg-convert -w "$size" -h "$size" "$icons/doririvi-manager.svg" -o "$icons/${size}x${size}/doririvi-manager.png"
done
# The Windows program's icon holds the sizes Explorer and the title bar use.
convert "$icons"/{16x16,24x24,32x32,48x48,64x64,256x256}/doririvi-manager.png win32/doririvi-manager.ico
