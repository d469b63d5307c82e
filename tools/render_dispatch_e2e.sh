#!/bin/bash
# End-to-end check of the photographic render, the rendered-picture viewer and the OpenGL report
# in the studio under Xvfb. The program folder ($MODELITH_HOME) is a copy of the data files with a
# stub tracer `rt` that records its arguments and leaves a picture where "-o" says:
#  1. pushbuild builds a box, the spot command (40018) lights it;
#  2. "Photo&graphique..." (40236): the settings form answered with Return; the stub's arguments
#     and the scene file in the user's data folder are checked (xmllint, one light, one mesh);
#     with the page's ground ("&Sol", 40166) the scene file holds a second mesh;
#  3. "Contrôle Rendu &Photo..." (40232) opens the viewer on the stub's rndr.jpg (screenshot);
#     "&Copier" (its key c, then a click) puts the picture on the clipboard (read back with xclip),
#     "Enregi&strer..." saves it under a name without extension (the copy gets ".jpg");
#  4. "&OpenGL Info..." (40182) shows the driver's report (screenshot), closed with Return;
#  5. a new 3D-view frame on the 2D page (40013 over two points) opens "Rendu Bitmap" with the
#     box in its preview (screenshot); "&Type de Rendu" is set to "Colorisé" by keys and Return
#     applies it: the frame shows the box; editing the frame (40028) opens the dialog again, a
#     projection other than perspective refuses "Photographique" (40030), and "Technique
#     Filaire" renders the box's edges into the frame (screenshots of the page);
#  6. editing the frame again, "Silhouetté" renders the outlines into it through the threaded
#     tracer's task dialog; "Silhouetté Ombré" with its render-mix form cancelled keeps them;
#  7. then "Rendu Architectural" opens "Rendu", whose "&Rendu" traces the page (its settings read
#     from and written back to the 3D page's information text); Stop closes it and the frame
#     shows the traced picture (each time the page's picture differs from the one before;
#     screenshots of the page);
#  8. a picture placed on the page ("&Image...") is edited through its form's "&Editer l'image":
#     the outside editor (a stub under "JPEG-EDITOR") changes it, the answer Yes takes it back.
#   tools/render_dispatch_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=render-dispatch-e2e
source "$(dirname "$0")/e2e_session.sh"
SOURCE=$(cd "$(dirname "$0")/.." && pwd)

# The program folder with the stub tracer.
PROGRAM="$OUT/program"
rm -rf "$PROGRAM" && mkdir -p "$PROGRAM" && cp -r "$SOURCE/data_files/." "$PROGRAM/"
convert -size 200x120 gradient:orange-navy "$OUT/fixture.jpg"
cat >"$PROGRAM/rt" <<EOF
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a"; done >"$OUT/argv.tmp"
out=""; prev=""
for a in "\$@"; do [ "\$prev" = "-o" ] && out="\$a"; prev="\$a"; done
[ -n "\$out" ] && cp "$OUT/fixture.jpg" "\$out"
mv "$OUT/argv.tmp" "$OUT/argv.txt"
EOF
chmod +x "$PROGRAM/rt"
# The outside image editor ("JPEG-EDITOR"): paints its picture green, then leaves a mark.
cat >"$OUT/editor" <<EOF
#!/bin/sh
convert -size 200x120 xc:'#20a040' "\$1" && touch "$OUT/edited"
EOF
chmod +x "$OUT/editor"
mkdir -p "$OUT/home/.config/modelith"
cat >"$OUT/home/.config/modelith/settings.reg" <<SETTINGS
MODELITH SETTINGS 1
"JPEG-EDITOR" = sz:"$OUT/editor"
END
SETTINGS
ENVS+=(MODELITH_HOME="$PROGRAM")
PUSH=("${ENVS[@]}" "$(cd "$(dirname "$0")" && pwd)/e2e_pushbuild.sh" $((5 * E2E_WAIT)) "$OUT/unanswered-request" "$PUSHBUILD")
DATA="$OUT/home/.local/share/modelith"
start_studio || finish "$E2E_NAME"

dialog() {
  DIALOG=""
  found() { DIALOG=$("${X[@]}" search --onlyvisible --name "$1" 2>/dev/null | head -1); [ -n "$DIALOG" ]; }
  poll found "$1" || { fail "no dialog \"$1\" showed"; return 1; }
  focus_window "$DIALOG"
}
# background <lua>: a request that returns when its dialog closes; its process in PENDING.
background() { ("${PUSH[@]}" "/$1" >"$OUT/pending.log" 2>&1) & PENDING=$!; }
finished() { poll bash -c "! kill -0 $PENDING 2>/dev/null" || fail "the command did not end"; wait "$PENDING" 2>/dev/null; }
# click_at <window> <x> <y>: a left click at a point of the window.
click_at() { "${X[@]}" mousemove --window "$1" "$2" "$3" click 1; }

# ---- 1. A lit box ---------------------------------------------------------------------------------
"${PUSH[@]}" "/View(1):addAtom(Atom('BOX3D', {-10, -10, -10}, {10, 10, 10}))" >/dev/null || fail "no box"
"${PUSH[@]}" "/local v = View(1) v:clearPoint() v:pushPoint(Vec3(0, 50, 40))" >/dev/null
background "View(1):sendCmdMsg(40018)"
dialog '^Source Lumineuse' && { "${X[@]}" key alt+n; "${X[@]}" type --delay 20 "lampe"; "${X[@]}" key Return; }
finished

# ---- 2. Photographique ----------------------------------------------------------------------------
background "View(1):sendCmdMsg(40236)"
dialog '^Qualité Rendu Photo$' && { shot photo-1-settings.png; "${X[@]}" key Return; }
finished
argv_written() { [ -s "$OUT/argv.txt" ]; }
poll argv_written || fail "the tracer was not started"
head -1 "$OUT/argv.txt" | grep -qx -- "-i" || fail "first argument: $(head -1 "$OUT/argv.txt")"
sed -n 2p "$OUT/argv.txt" | grep -qx -- "$DATA/export.xml" || fail "scene path: $(sed -n 2p "$OUT/argv.txt")"
grep -qx -- "-fov" "$OUT/argv.txt" && grep -qx -- "directtracer" "$OUT/argv.txt" || fail "arguments: $(tr '\n' ' ' <"$OUT/argv.txt")"
xmllint --noout "$DATA/export.xml" || fail "export.xml is not well-formed"
[ "$(grep -c '<MdltLight>' "$DATA/export.xml")" = 1 ] || fail "lights: $(grep -c '<MdltLight>' "$DATA/export.xml")"
[ "$(grep -c '<TriangleMesh>' "$DATA/export.xml")" = 1 ] || fail "meshes: $(grep -c '<TriangleMesh>' "$DATA/export.xml")"
picture_written() { [ -s "$DATA/rndr.jpg" ]; }
poll picture_written || fail "the stub left no rndr.jpg"
# The page's ground ("&Sol", 40166, its material form answered with Return) goes into the scene
# file as a mesh of its own; "&Sol" again takes it away.
tracer_ended() { ! pgrep -f "$PROGRAM/rt" >/dev/null; }
poll tracer_ended || fail "the stub tracer did not end"
background "View(1):sendCmdMsg(40166)"
dialog '^Colorisation$' && "${X[@]}" key Return
finished
rm -f "$OUT/argv.txt"
background "View(1):sendCmdMsg(40236)"
dialog '^Qualité Rendu Photo$' && "${X[@]}" key Return
finished
poll argv_written || fail "the tracer was not started with the ground"
[ "$(grep -c '<TriangleMesh>' "$DATA/export.xml")" = 2 ] || fail "meshes with the ground: $(grep -c '<TriangleMesh>' "$DATA/export.xml")"
poll tracer_ended || fail "the stub tracer did not end"
"${PUSH[@]}" "/View(1):sendCmdMsg(40166)" >/dev/null || fail "the ground was not taken away"

# ---- 3. The viewer --------------------------------------------------------------------------------
background "tools.sendCmdMsg(40232)"
if dialog '^Rendu Photographique$'; then
  SHOT_WINDOW=$DIALOG shot_ref photo-2-viewer.png
  # The toolbar's third button, "&Copier" (its place in the viewer's screenshot): the clipboard
  # gets the picture.
  printf '' | env DISPLAY="$DISPLAY_NUM" xclip -selection clipboard
  click_copier() { click_at "$DIALOG" 160 20; }
  clipboard_picture() {
    env DISPLAY="$DISPLAY_NUM" xclip -selection clipboard -t image/png -o >"$OUT/clip.png" 2>/dev/null &&
      [ "$(identify -format '%wx%h' "$OUT/clip.png" 2>/dev/null)" = 200x120 ]
  }
  # First by its key, c (the viewer holds the focus), then by a click.
  "${X[@]}" key c
  poll clipboard_picture || fail "the key c put no 200 x 120 picture on the clipboard"
  printf '' | env DISPLAY="$DISPLAY_NUM" xclip -selection clipboard
  click_copier
  poll clipboard_picture || fail "no 200 x 120 picture on the clipboard"
  # "Enregi&strer...": a name without extension; the copy is "<name>.jpg".
  click_at "$DIALOG" 50 20
  if dialog 'Enregistrer|Save'; then
    "${X[@]}" key ctrl+a
    "${X[@]}" type --delay 20 "$OUT/saved-render"
    "${X[@]}" key Return
  fi
  saved() { cmp -s "$OUT/saved-render.jpg" "$DATA/rndr.jpg"; }
  poll saved || fail "the picture was not saved as saved-render.jpg"
fi
finished

# ---- 4. OpenGL Info -------------------------------------------------------------------------------
background "tools.sendCmdMsg(40182)"
dialog '^OpenGL Info$' && { SHOT_WINDOW=$DIALOG shot_ref photo-3-oglinfo.png; "${X[@]}" key Return; }
finished

# ---- 5. Rendu Bitmap ------------------------------------------------------------------------------
# value <lua expression>: its value as the studio gives it.
FRAME="(function() local e = View(2):getAtomList():listHead() while e and e:typeName() ~= '2DVIEW3D' do e = e:listNext() end return e end)()"
# A larger box beside the first, the 3D view turned and zoomed on all.
"${PUSH[@]}" "/View(1):addAtom(Atom('BOX3D', {20, -60, -60}, {140, 60, 60}))" >/dev/null || fail "no second box"
"${PUSH[@]}" "/local v = View(1) v:clearPoint() v:setViewRotation({0.5, 0.6, 0}) v:sendCmdMsg(40017)" >/dev/null || fail "the 3D view did not turn"
# The 2D page in front (its tab in the status bar).
"${X[@]}" mousemove ${PAGE2D_TAB:-983 776} click 1
page2d_front() { [ "$(value "View(1):isCurrent() and 1 or 0")" = 0 ]; }
poll page2d_front || fail "the 2D page did not come to the front"
"${PUSH[@]}" "/local v = View(2) v:clearPoint() v:pushPoint(Vec3(20, 20)) v:pushPoint(Vec3(140, 100))" >/dev/null
background "View(2):sendCmdMsg(40013)"
if dialog '^Rendu Bitmap$'; then
  SHOT_WINDOW=$DIALOG shot_ref bitmap-1-dialog.png
  # "&Type de Rendu": the list after the label; Home then three down is "Colorisé".
  "${X[@]}" key alt+t Home Down Down Down
  SHOT_WINDOW=$DIALOG shot bitmap-2-coloured-chosen.png
  "${X[@]}" key Return
fi
finished
[ "$(value "$FRAME ~= nil")" = true ] || fail "no frame on the 2D page"
# The new frame is selected: "&Sélection" (40016) zooms the 2D view onto it.
"${PUSH[@]}" "/View(2):sendCmdMsg(40016) View(2):refresh()" >/dev/null
shot_ref bitmap-3-coloured-frame.png
# Editing the frame: the dialog again; from above "Photographique" is refused, "Technique
# Filaire" renders.
"${PUSH[@]}" "/local v = View(2) v:clearPoint() local a = v:getAtomList():listHead() while a do a:select(false) a = a:listNext() end $FRAME:select(true)" >/dev/null
background "View(2):sendCmdMsg(40028)"
if dialog '^Rendu Bitmap$'; then
  BITMAP=$DIALOG
  # "&Projection": the first entry below perspective; "&Type de Rendu": the first, "Photographique".
  "${X[@]}" key alt+p Home Down alt+t Home Return
  if dialog '^Erreur$'; then
    SHOT_WINDOW=$DIALOG shot bitmap-4-refused.png
    "${X[@]}" key Return
    gone_error() { ! "${X[@]}" search --onlyvisible --name '^Erreur$' >/dev/null 2>&1; }
    poll gone_error || fail "the refusal stayed"
  else
    fail "Photographique was not refused outside perspective"
  fi
  focus_window "$BITMAP"
  # Back to perspective; "Technique Filaire" is the ninth type.
  "${X[@]}" key alt+p Home alt+t End Up Return
fi
finished
"${PUSH[@]}" "/View(2):refresh()" >/dev/null
shot_ref bitmap-5-wire-frame.png

# changed_from <earlier screenshot> <later screenshot>: the page's picture is not the same.
changed_from() {
  local rmse
  rmse=$(compare -metric RMSE "$OUT/$1" "$OUT/$2" null: 2>&1 | sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
  echo "$2 against $1: RMSE ${rmse:-?}"
  awk -v r="${rmse:-0}" 'BEGIN { exit !(r > 0.005) }' || fail "the frame's picture did not change ($2)"
}
# none_shown <title regex>: no visible window has that title.
none_shown() { ! "${X[@]}" search --onlyvisible --name "$1" >/dev/null 2>&1; }
# frame_rendered <earlier screenshot> <screenshot>: once the command has ended, the page with
# nothing selected against its reference, and changed since the earlier one.
frame_rendered() {
  finished
  "${PUSH[@]}" "/local a = View(2):getAtomList():listHead() while a do a:select(false) a = a:listNext() end View(2):refresh()" >/dev/null
  shot_ref "$2"
  changed_from "$1" "$2"
}
# edit_frame: the frame alone selected, its dialog opened; BITMAP holds it.
edit_frame() {
  "${PUSH[@]}" "/local v = View(2) v:clearPoint() local a = v:getAtomList():listHead() while a do a:select(false) a = a:listNext() end $FRAME:select(true)" >/dev/null
  background "View(2):sendCmdMsg(40028)"
  dialog '^Rendu Bitmap$' && BITMAP=$DIALOG
}

# ---- 6. Silhouetté: the threaded outline tracer into the frame -----------------------------------
# "&Type de Rendu": "Silhouetté" is the sixth type; its stoppable task dialog ends by itself.
if edit_frame; then
  "${X[@]}" key alt+t Home Down Down Down Down Down Return
  poll none_shown '^(Rendu Bitmap|Rendering)' || fail "the outline render into the frame did not end"
fi
frame_rendered bitmap-5-wire-frame.png bitmap-6-outline-frame.png

# ---- 6b. Silhouetté Ombré, its render-mix form cancelled: the frame keeps its picture ------------
# "Silhouetté Ombré" is the eighth type; Escape cancels "Rendu Silhouetté Ombré", which closes the
# frame's dialog as applied with nothing rendered.
if edit_frame; then
  "${X[@]}" key alt+t Home Down Down Down Down Down Down Down Return
  dialog '^Rendu Silhouetté Ombré$' && "${X[@]}" key Escape
  poll none_shown '^(Rendu Bitmap|Rendu Silhouetté Ombré)$' || fail "the cancelled render-mix form left a dialog"
fi
finished
"${PUSH[@]}" "/local a = View(2):getAtomList():listHead() while a do a:select(false) a = a:listNext() end View(2):refresh()" >/dev/null
# The page as it was after 6 (once the deselected page has been drawn again).
kept_picture() {
  shot bitmap-6b-mix-cancelled.png >/dev/null
  KEPT=$(compare -metric RMSE "$OUT/bitmap-6-outline-frame.png" "$OUT/bitmap-6b-mix-cancelled.png" null: 2>&1 | sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
  awk -v r="${KEPT:-1}" 'BEGIN { exit !(r < 0.005) }'
}
poll kept_picture || fail "the cancelled render-mix form changed the frame's picture"
echo "bitmap-6b-mix-cancelled.png against bitmap-6-outline-frame.png: RMSE ${KEPT:-?}"

# ---- 7. Rendu Architectural: the global-illumination tracer's dialog into the frame --------------
# The second type opens "Rendu"; "&Rendu" traces (the full render leaves rndr.jpg), Stop (Escape)
# closes the idle dialog, and the off-screen picture it drew becomes the frame's. Its settings
# come from section "0" of the rendered 3D page's information text (a direct light of 99% set
# there, which leaves the picture as its reference, shows in its field) and go back there when it
# closes.
rm -f "$DATA/rndr.jpg"
"${PUSH[@]}" "/local i = View(1):openIni() i:section('0') i:set('RTC_KD', '99') i:close()" >/dev/null
PAGE_RT_INI="(function() local i = View(1):openIni() i:section('0') local r = i:get('RTC_KD', '-') .. ' ' .. i:get('RTC_KI', '-') i:close() return r end)()"
if edit_frame; then
  "${X[@]}" key alt+t Home Down Return
  if dialog '^Rendu$'; then
    RT=$DIALOG
    "${X[@]}" key alt+r
    wait_for $((3 * E2E_WAIT)) picture_written || fail "the architectural render wrote no rndr.jpg"
    shot bitmap-7-architectural-dialog.png
    # Escape only while "Rendu" is there to take it (a stray one would reach the page).
    stop_idle() { "${X[@]}" windowfocus --sync "$RT" 2>/dev/null && "${X[@]}" key Escape; none_shown '^Rendu$'; }
    poll stop_idle || fail "Stop did not close the architectural dialog"
  fi
  poll none_shown '^Rendu Bitmap$' || fail "the frame's dialog stayed after the architectural render"
fi
RT_INI=$(value "$PAGE_RT_INI")
[ "$RT_INI" = "99 100" ] || fail "the 3D page's RTC_KD and RTC_KI after the architectural render: \"$RT_INI\" (expected \"99 100\")"
frame_rendered bitmap-6-outline-frame.png bitmap-8-architectural-frame.png

# ---- 8. A picture on the page, "&Editer l'image" of its form -------------------------------------
# "&Image..." (40012) over two points inside the frame places the fixture picture; its form
# (40028) with "&Editer l'image" checked hands it to the outside editor, and the answer Yes to the
# replacement question puts the edited picture in its place.
PICTURE="(function() local e = View(2):getAtomList():listHead() while e and e:typeName() ~= 'BMP2D' do e = e:listNext() end return e end)()"
rm -f "$OUT/edited"
"${PUSH[@]}" "/local v = View(2) local a = v:getAtomList():listHead() while a do a:select(false) a = a:listNext() end v:clearPoint() v:pushPoint(Vec3(25, 25)) v:pushPoint(Vec3(60, 45))" >/dev/null
background "View(2):sendCmdMsg(40012)"
if dialog 'Ouvrir|Open'; then
  "${X[@]}" key ctrl+a
  "${X[@]}" type --delay 20 "$OUT/fixture.jpg"
  "${X[@]}" key Return
fi
finished
[ "$(value "$PICTURE ~= nil")" = true ] || fail "no picture on the 2D page"
"${PUSH[@]}" "/View(2):refresh()" >/dev/null
shot bitmap-9-picture.png
"${PUSH[@]}" "/local v = View(2) v:clearPoint() local a = v:getAtomList():listHead() while a do a:select(false) a = a:listNext() end $PICTURE:select(true)" >/dev/null
background "View(2):sendCmdMsg(40028)"
if dialog '^Image$'; then
  shot bitmap-9-picture-form.png
  # The box's mnemonic checks it at once (its text is its own, at its left), before the Return.
  "${X[@]}" key alt+e Return
  edited() { [ -f "$OUT/edited" ]; }
  poll edited || fail "the outside editor was not started"
  if dialog '^(Confirm|Confirmer|Confirmation)'; then
    shot bitmap-9-replace-question.png
    "${X[@]}" key Return
  fi
fi
frame_rendered bitmap-9-picture.png bitmap-10-edited-picture.png

finish "$E2E_NAME"
