#!/bin/bash
# End-to-end check of the texture chooser under Xvfb with real input (xdotool): a script asks for
# a material (tools.dialogColor3, the modal material dialog "Colorisation"); Alt+M ("&Motif Bmp..")
# opens the tree-and-thumbnail chooser "Image" on a fixture texture folder (the setting
# TEXTURE_DIRECTORY); Down Down Down selects the folder "wood" in the tree, the first picture of
# its thumbnails is clicked, Return takes it; Return (OK) closes the material dialog. The script reads the
# material's texture back ("wood/oak.jpg"). The chooser with its thumbnails is compared with its
# reference (texture-1-chooser.png in tools/e2e_refs/; MAKE_REFS=1 writes it from this run: look at
# it before committing); the material dialog's texture preview must show the picture's colour.
#   tools/texture_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=texture-e2e
source "$(dirname "$0")/e2e_session.sh"
trap end_session EXIT

# The texture folder: two folders of pictures (and a file the chooser does not list).
TEX="$OUT/textures"
mkdir -p "$TEX/wood" "$TEX/stone"
convert -size 96x64 gradient:'#c86432-#603018' "$TEX/wood/oak.jpg"
convert -size 64x64 xc:'#2050c0' "$TEX/wood/pine.jpg"
convert -size 64x64 xc:'#808080' "$TEX/stone/slate.jpg"
convert -size 8x8 xc:white "$TEX/wood/ignored.jpeg"
CONFIG="$OUT/home/.config/modelith"; mkdir -p "$CONFIG"
cat >"$CONFIG/settings.reg" <<SETTINGS
MODELITH SETTINGS 1
"TEXTURE_DIRECTORY" = sz:"$TEX"
END
SETTINGS

start_studio
# The dialog window titled $1 once it shows: its id, or nothing.
dialog() {
  local id i
  for i in $(seq 1 "$((E2E_WAIT * 5))"); do
    id=$("${X[@]}" search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
titled() { "${X[@]}" search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# The material asked for by a script in the background (the modal dialog keeps the request open);
# its answer lands in result.txt.
rm -f "$OUT/result.txt"
"${PUSH[@]}" "/local c, ok = tools.dialogColor3()
  local f = io.open('$OUT/result.tmp', 'wb') f:write(tostring(ok) .. ' ' .. c:getTexture()) f:close()
  os.rename('$OUT/result.tmp', '$OUT/result.txt')" >/dev/null 2>&1 &
M=$(dialog Colorisation) || { fail "no material dialog"; finish "texture e2e"; }
focus_window "$M"
"${X[@]}" key alt+m
C=$(dialog Image) || { fail "\"&Motif Bmp..\" opened no chooser"; finish "texture e2e"; }
focus_window "$C"
# The tree has the focus: the root, then its first folder ("stone" < "wood": two steps down).
"${X[@]}" key Down
"${X[@]}" key Down
"${X[@]}" key Down
poll titled "TEXTURES/wood" || fail "the folder wood was not selected (title: $("${X[@]}" getwindowname "$C"))"
# A click on the first cell of the thumbnails (sorted: oak.jpg), at the list's top-left corner.
"${X[@]}" mousemove --window "$C" 240 60 click 1
poll titled "TEXTURES/wood/oak.jpg" || fail "the picture was not selected (title: $("${X[@]}" getwindowname "$C"))"
SHOT_WINDOW=$C shot_ref texture-1-chooser.png
"${X[@]}" key Return
poll gone "TEXTURES/wood/oak.jpg" || fail "the chooser stayed open"
poll gone Image || fail "the chooser stayed open"
focus_window "$M"
# The texture preview beside "Pos.aléatoire" shows the picture: its mean colour the orange of oak.jpg
# (the dialog's own screenshot is not compared: its status line holds the folder of this run).
preview_orange() {
  import -display "$DISPLAY_NUM" -window "$M" "$OUT/texture-2-material.png" 2>/dev/null || return 1
  local rgb
  rgb=$(convert "$OUT/texture-2-material.png" -crop 50x36+295+218 +repage -resize 1x1! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info: 2>/dev/null)
  echo "$rgb" >"$OUT/preview.txt"
  set -- $rgb
  [ "${1:-0}" -gt 120 ] && [ "${3:-255}" -lt 90 ] && [ "$1" -gt "$((${2:-255} + 30))" ]
}
poll preview_orange || fail "the material dialog does not show the texture (preview mean colour: $(cat "$OUT/preview.txt" 2>/dev/null))"
"${X[@]}" key Return
poll test -s "$OUT/result.txt" || fail "the script got no material"
RESULT=$(cat "$OUT/result.txt" 2>/dev/null)
echo "material: $RESULT"
[ "$RESULT" = "true wood/oak.jpg" ] || fail "the material's texture is not the chosen picture ($RESULT)"
finish "texture e2e"
