#!/usr/bin/env bash
# Draws the letterhead logo of corvane's PDF reports: letterhead-logo.png, 1300 x 331 pixels,
# 8-bit RGB without alpha (the report writer embeds it as is). Needs ImageMagick's `convert`
# and the Liberation Sans fonts kept beside this folder. Run it from anywhere:
#   bash src/format/pdf/logo/make_logo.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fonts="$here/../fonts"
red='rgb(236,34,39)'
ink='rgb(51,51,51)'
grey='rgb(120,120,120)'

convert -size 1300x331 xc:white \
  -fill "$red" -draw 'roundrectangle 20,28 295,303 42,42' \
  -fill white -draw 'roundrectangle 122,62 194,80 6,6' \
  -fill white -draw 'polygon 134,80 182,80 182,150 252,262 64,262 134,150' \
  -fill "$red" -draw 'polygon 118,190 198,190 230,244 86,244' \
  -fill white -draw 'circle 140,222 140,212' -draw 'circle 172,206 172,200' \
  -fill "$ink" -font "$fonts/LiberationSans-Bold.ttf" -pointsize 150 \
  -annotate +345+195 'corvane' \
  -fill "$red" -draw 'rectangle 350,228 1255,236' \
  -fill "$grey" -font "$fonts/LiberationSans-Regular.ttf" -pointsize 44 \
  -annotate +350+290 'laboratory results, delivered' \
  -strip -type TrueColor -define png:color-type=2 -define png:bit-depth=8 \
  "$here/letterhead-logo.png"
