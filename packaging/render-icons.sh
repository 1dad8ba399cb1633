#!/usr/bin/env bash
# Renders the PNG sizes of the program's icon from assets/lijin-claimer.svg (needs rsvg-convert
# from librsvg2-bin). Run it after changing the SVG and commit the results; the build only copies them.
set -euo pipefail
cd "$(dirname "$0")/.."
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" assets/lijin-claimer.svg -o "assets/icons/${size}x${size}.png"
done
