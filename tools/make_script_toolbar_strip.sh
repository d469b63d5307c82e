#!/usr/bin/env bash
# Makes data_files/Modelith.png, the image strip of the application script's toolbar buttons
# ("id_img" n draws the n-th 22 x 22 picture), from the program's own SVG icons in shell/icons.
# Needs inkscape and ImageMagick; run it again after changing the list, and commit the result.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
icons=(draw-box draw-cylinder draw-sphere draw-cone draw-torus draw-line draw-polygon draw-text
       draw-walls draw-tube copy cut delete edit-element archive colourise)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
parts=()
for i in "${!icons[@]}"; do
  out="$work/$(printf '%02d' "$i").png"
  inkscape --export-type=png --export-width=22 --export-height=22 --export-filename="$out" \
    "$root/shell/icons/${icons[$i]}.svg" >/dev/null 2>&1
  parts+=("$out")
done
convert "${parts[@]}" -background none +append -strip "PNG32:$root/data_files/Modelith.png"
echo "data_files/Modelith.png: ${#icons[@]} pictures"
