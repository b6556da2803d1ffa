#!/bin/sh
# Draws packaging/grelm.png, the logo xboard shows beside Grelm's clock (100 x
# 50, the size of the logos Debian's other engines install): a black knight on
# four squares and the name. Needs ImageMagick and the DejaVu fonts; the
# picture is kept in the tree, so neither building nor installing needs them.
set -eu
cd "$(dirname "$0")"
convert -size 100x50 xc:'#2e4a3a' \
  -fill '#e8dcc0' -draw 'rectangle 4,5 23,24' -draw 'rectangle 24,25 43,44' \
  -fill '#8a6a44' -draw 'rectangle 24,5 43,24' -draw 'rectangle 4,25 23,44' \
  -fill '#1a1a1a' -stroke '#e8dcc0' -strokewidth 1 \
  -draw 'polygon 10,41 38,41 36,34 37,24 34,15 29,8 27,11 21,12 12,19 9,25 12,27 18,24 23,25 18,32 13,36' \
  -stroke none -fill '#e8dcc0' -draw 'circle 24,16 25,17' \
  -font DejaVu-Sans-Bold -pointsize 15 -fill '#f4efe2' -annotate +48+31 'Grelm' \
  -depth 8 -strip grelm.png
