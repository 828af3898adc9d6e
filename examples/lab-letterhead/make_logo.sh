#!/usr/bin/env bash
# Draws logo.png, the letterhead picture of the fictional Halden Valley Laboratories used by
# this example's spec: a teal hexagon holding a white sun over two white waves, 600 x 600
# pixels, 8-bit RGB. Needs ImageMagick's `convert` and awk. Run it from anywhere:
#   bash examples/lab-letterhead/make_logo.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mvg="$(mktemp)"
trap 'rm -f "$mvg"' EXIT

# The drawing: the hexagon, the sun, and each wave as a chain of round dots along one period of
# a sine curve from x = 130 to 470.
awk 'function wave(y0,   x) {
       for (x = 130; x <= 470; x += 2)
         printf "circle %d,%d %d,%d\n", x, y0 - 45 * sin((x - 130) / 340 * 6.2831853), x + 16, y0 - 45 * sin((x - 130) / 340 * 6.2831853)
     }
     BEGIN {
       print "fill rgb(15,118,110) polygon 300,20 542,160 542,440 300,580 58,440 58,160"
       print "fill white circle 300,170 300,138"
       wave(330); wave(420)
     }' >"$mvg"

convert -size 600x600 xc:white -draw "$(cat "$mvg")" \
  -strip -type TrueColor -define png:color-type=2 -define png:bit-depth=8 \
  "$here/logo.png"
