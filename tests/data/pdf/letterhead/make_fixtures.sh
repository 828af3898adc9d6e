#!/usr/bin/env bash
# Makes the letterhead pictures of the PDF report tests: a square lab mark (a green disc with a
# white cross) as PNG and as JPEG, the JPEG cut in half (a picture that does not decode), and a
# text file named like a PNG. Needs ImageMagick's `convert`. Run it from anywhere:
#   bash tests/data/pdf/letterhead/make_fixtures.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
draw=(-size 240x240 xc:white -fill 'rgb(26,107,60)' -draw 'circle 120,120 120,12'
      -fill white -draw 'rectangle 100,50 140,190' -draw 'rectangle 50,100 190,140' -strip)
convert "${draw[@]}" -type TrueColor -depth 8 -define png:color-type=2 "$here/square-logo.png"
convert "${draw[@]}" -quality 85 "$here/square-logo.jpg"
size=$(stat -c %s "$here/square-logo.jpg")
head -c $((size / 2)) "$here/square-logo.jpg" >"$here/truncated.jpg"
printf 'this is text, not a picture\n' >"$here/not-an-image.png"
