#!/usr/bin/env bash
# Makes rt/resources/toolbar.res, bitmap 136 of mdlt_rt: the strip of its tool bar's pictures, 18 x 18
# each (Stop, Pause, Start, Copy, Fast AO, Tools, Help), drawn here with ImageMagick on the magenta
# key colour the tool bar masks out. Run it again after changing a picture, and commit the result.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
key='#FF00FF'
# Drawn without antialiasing: no edge pixel mixes a picture's colour with the key.
draw() {
  local out
  out="$work/$(printf '%02d' "$n").png"
  n=$((n + 1))
  convert -size 18x18 "xc:$key" +antialias "$@" "$out"
}
n=0
draw -fill '#C62828' -stroke '#7F1010' -draw 'rectangle 3,3 14,14'                             # Stop
draw -fill '#3F51B5' -stroke '#1A237E' -draw 'rectangle 4,3 7,14' -draw 'rectangle 10,3 13,14' # Pause
draw -fill '#2E7D32' -stroke '#1B5E20' -draw 'polygon 4,2 15,9 4,16'                            # Start
draw -fill white -stroke '#455A64' -draw 'rectangle 2,2 10,12' -draw 'rectangle 7,6 15,16' \
     -stroke '#90A4AE' -draw 'line 9,9 13,9' -draw 'line 9,12 13,12'                            # Copy
draw -fill '#B0BEC5' -stroke '#37474F' -draw 'circle 9,9 9,2' \
     -stroke none -fill '#ECEFF1' -draw 'circle 7,6 7,4'                                          # Fast AO
draw -stroke '#546E7A' -strokewidth 3 -draw 'line 4,14 11,7' \
     -fill '#546E7A' -stroke '#37474F' -strokewidth 1 -draw 'circle 12,6 12,2' \
     -fill "$key" -stroke none -draw 'rectangle 12,2 15,5'                                        # Tools
draw -fill '#1565C0' -stroke '#0D47A1' -draw 'circle 9,9 9,1' \
     -fill white -stroke none -font DejaVu-Sans-Bold -pointsize 13 -gravity center -annotate +0+0 '?' # Help
convert "$work"/[0-9]*.png +append -alpha off -depth 8 "$work/strip.xpm"
{
  echo "# Bitmap 136: mdlt_rt's tool bar pictures, 7 of 18 x 18 on the magenta key colour."
  echo "# Made by tools/make_rt_toolbar_strip.sh (format: platform/gui/ResourceCatalogue.h)."
  echo
  echo "BITMAP 136"
  sed -n 's/^"\(.*\)",\{0,1\}$/  "\1"/p; s/^"\(.*\)"};$/  "\1"/p' "$work/strip.xpm"
  echo "END"
} > "$root/rt/resources/toolbar.res"
echo "rt/resources/toolbar.res: $n pictures"
