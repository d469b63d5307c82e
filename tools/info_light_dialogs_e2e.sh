#!/bin/bash
# End-to-end check of the text, label, light, object list, name and information dialogs in the
# studio under Xvfb. Elements and construction points are set by script (pushbuild); each dialog
# is opened by its command (sent by script in the background, as the menu sends it), answered with
# real keys (xdotool), and the elements are read back by script:
#  1. 2D page: "Lab&el..." (40246) at two points, the text typed, "&Rectangle / Cercle" chosen: a
#     LABEL2D (its text seen in the screenshot);
#  2. 2D page: "Te&xte..." (40060) at one point, the text typed, Return (OK): a TEXT2D holding it;
#  3. 2D page: "I&nfo..." (40199) over a 10 x 10 square of points: the report shows (screenshot);
#  4. 3D page: "&Spot.." (40018) at one point, the name typed: a SPOT3D named so; "Eclair&age..."
#     (40110) renames it; "&Graph Modifier..." (40028) on it, Escape: the name stays;
#  5. 3D page: "&Lister.." (40064) lists the box and the light (screenshot), closed with Return;
#  6. 3D page: the name command (40072) names the selected box;
#  7. 3D page: "&Information..." (40162) on the box: a text typed, Tab and Return (OK); opened
#     again, the text is copied to the clipboard and read back (xclip);
#  8. 3D page: "Copier Fe&nêtre" (40131): the view shows the light's marker, the window image on
#     the clipboard (xclip) leaves it out: it equals the image copied once the light is deleted.
# Screenshots (dialogs-*.png) are compared at low resolution with tools/e2e_refs/ (MAKE_REFS=1
# writes them instead: look at each before committing).
#   tools/info_light_dialogs_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=info-light-dialogs-e2e
source "$(dirname "$0")/e2e_session.sh"
REFS="$(cd "$(dirname "$0")" && pwd)/e2e_refs"
trap end_session EXIT
start_studio
FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }

# The elements of page $1, one line each: "type|name|text" (text only for 2D texts and labels).
elements() {
  rm -f "$OUT/elements.txt"
  "${PUSH[@]}" "/local f = io.open('$OUT/elements.tmp', 'w')
    local e = View($1):getAtomList():listHead()
    while e do
      local t = e:typeName() local text = ''
      if t == 'TEXT2D' or t == 'LABEL2D' then
        local ok, got = pcall(function() return e:getText() end)
        text = ok and (got or '') or ('?' .. tostring(got))
      end
      f:write(t, '|', e:getName() or '', '|', text, '\\n') e = e:listNext()
    end
    f:close() os.rename('$OUT/elements.tmp', '$OUT/elements.txt')" >/dev/null 2>&1
  cat "$OUT/elements.txt" 2>/dev/null
}
# dialog <title regex>: waits (30 s) for a visible window of that title; its id in DIALOG.
dialog() {
  DIALOG=""
  found() { DIALOG=$("${X[@]}" search --onlyvisible --name "$1" 2>/dev/null | head -1); [ -n "$DIALOG" ]; }
  poll found "$1" || { fail "no dialog \"$1\" showed"; return 1; }
  focus_window "$DIALOG"
}
# command <page> <id> [points script]: the points set on the page, then the command sent in the
# background (it returns when its dialog closes); its process in PENDING.
command() {
  "${PUSH[@]}" "/local v = View($1) v:clearPoint() ${3:-}" >/dev/null
  ("${PUSH[@]}" "/View($1):sendCmdMsg($2)" >"$OUT/command-$2.log" 2>&1) &
  PENDING=$!
}
finished() { wait_for 30 bash -c "! kill -0 $PENDING 2>/dev/null" || fail "the command did not end"; wait "$PENDING" 2>/dev/null; }

# ---- 1. Label -------------------------------------------------------------------------------------
command 2 40246 "v:pushPoint(Vec3(50,50)) v:pushPoint(Vec3(80,90))"
dialog '^Label$' && {
  "${X[@]}" type --delay 20 "Cuisine E2E"
  "${X[@]}" key alt+r
  shot_ref dialogs-1-label.png
  "${X[@]}" key Return
}
finished
# Scripts cannot read a label's text yet ("getText" is a text's method only): the label is checked
# by its kind, its text by the screenshot.
grep -q '^LABEL2D||' <<<"$(elements 2)" || fail "no label: $(elements 2)"

# ---- 2. Text --------------------------------------------------------------------------------------
command 2 40060 "v:pushPoint(Vec3(120,40))"
dialog '^Texte$' && {
  "${X[@]}" type --delay 20 "Bonjour"
  shot_ref dialogs-2-text.png
  "${X[@]}" key Return
}
finished
grep -qx 'TEXT2D||Bonjour' <<<"$(elements 2)" || fail "no text holding the typed text: $(elements 2)"

# ---- 3. Points report -----------------------------------------------------------------------------
command 2 40199 "v:pushPoint(Vec3(0,0)) v:pushPoint(Vec3(10,0)) v:pushPoint(Vec3(10,10)) v:pushPoint(Vec3(0,10))"
dialog '^Info$' && {
  shot_ref dialogs-3-report.png
  "${X[@]}" key ctrl+a ctrl+c
  REPORT=
  report_copied() { REPORT=$(xclip -display "$DISPLAY_NUM" -selection clipboard -o 2>/dev/null); grep -q 'Closed Perimeter' <<<"$REPORT"; }
  poll report_copied
  echo "$REPORT"
  grep -q 'Closed Perimeter : .40.00' <<<"$REPORT" || fail "the report has no closed perimeter of 40"
  grep -q 'Enclosed Surface : .100.00' <<<"$REPORT" || fail "the report has no surface of 100"
  "${X[@]}" key Escape
}
finished

# ---- 4. Light -------------------------------------------------------------------------------------
"${PUSH[@]}" "/=View(1):addAtom(Atom('BOX3D'))" >/dev/null || fail "pushbuild"
command 1 40018 "v:pushPoint(Vec3(0,500,0))"
dialog '^Source Lumineuse' && {
  "${X[@]}" key alt+n
  "${X[@]}" type --delay 20 "lampe"
  shot_ref dialogs-4-light.png
  "${X[@]}" key Return
}
finished
grep -qx 'SPOT3D|LAMPE|' <<<"$(elements 1)" || fail "no light named LAMPE: $(elements 1)"
command 1 40110
dialog '^Source Lumineuse \(1\)$' && {
  "${X[@]}" key alt+n ctrl+a
  "${X[@]}" type --delay 20 "soleil"
  "${X[@]}" key Return
}
finished
grep -qx 'SPOT3D|SOLEIL|' <<<"$(elements 1)" || fail "Eclairage did not rename the light: $(elements 1)"
command 1 40028
dialog '^Source Lumineuse' && {
  "${X[@]}" key alt+n ctrl+a
  "${X[@]}" type --delay 20 "other"
  "${X[@]}" key Escape
}
finished
grep -qx 'SPOT3D|SOLEIL|' <<<"$(elements 1)" || fail "Escape did not give the light its name back: $(elements 1)"

# ---- 5. Object list -------------------------------------------------------------------------------
command 1 40064
dialog '^Liste des objets$' && {
  shot_ref dialogs-5-list.png
  "${X[@]}" key Return
}
finished

# ---- 6. Name --------------------------------------------------------------------------------------
"${PUSH[@]}" "/local e = View(1):getAtomList():listHead() while e do e:select(e:typeName() == 'BOX3D') e = e:listNext() end" >/dev/null
command 1 40072
dialog '^Nom$' && {
  "${X[@]}" type --delay 20 "boite"
  shot_ref dialogs-6-name.png
  "${X[@]}" key Return
}
finished
grep -qx 'BOX3D|BOITE|' <<<"$(elements 1)" || fail "the name dialog did not name the box: $(elements 1)"

# ---- 7. Element information -----------------------------------------------------------------------
command 1 40162
dialog '^Info$' && {
  "${X[@]}" type --delay 20 "Note E2E"
  "${X[@]}" key Tab Return
}
finished
command 1 40162
dialog '^Info$' && {
  shot_ref dialogs-7-info.png
  "${X[@]}" key ctrl+a ctrl+c
  INFO=
  info_copied() { INFO=$(xclip -display "$DISPLAY_NUM" -selection clipboard -o 2>/dev/null); [ "$INFO" = "Note E2E" ]; }
  poll info_copied
  [ "$INFO" = "Note E2E" ] || fail "the element's information text reads back as \"$INFO\""
  "${X[@]}" key Escape
}
finished

# ---- 8. Window image ------------------------------------------------------------------------------
# "Copier Fenêtre" (40131) on the 3D page of the box and the light, all in view: the view shows the
# light's marker, the image put on the clipboard does not: it is the image of the same view once
# the light is deleted.
# window_image <file>: the command, then the clipboard's image (xclip, PNG) into $OUT/<file>.
window_image() {
  rm -f "$OUT/$1"
  "${PUSH[@]}" "/View(1):sendCmdMsg(40131)" >/dev/null || fail "pushbuild (window image)"
  image_copied() {
    xclip -display "$DISPLAY_NUM" -selection clipboard -t image/png -o >"$OUT/$1" 2>/dev/null && [ -s "$OUT/$1" ]
  }
  poll image_copied "$1" || fail "no image on the clipboard after the window copy ($1)"
}
# pixels_apart <a> <b>: the number of pixels that differ between two pictures of $OUT.
pixels_apart() { compare -metric AE "$OUT/$1" "$OUT/$2" null: 2>&1 | cut -d' ' -f1; }
# view_pixels_apart <a> <b>: the number of pixels that differ between two screenshots of $OUT in
# the area of the view (below the toolbar, above the status bar).
view_pixels_apart() {
  convert "$OUT/$1" -crop 1080x500+100+220 +repage "$OUT/view-$1"
  convert "$OUT/$2" -crop 1080x500+100+220 +repage "$OUT/view-$2"
  pixels_apart "view-$1" "view-$2"
}
delete_lights() {
  "${PUSH[@]}" "/local e = View(1):getAtomList():listHead()
    while e do e:select(e:typeName() == 'SPOT3D') e = e:listNext() end View(1):sendCmdMsg(40044)" >/dev/null ||
    fail "pushbuild (delete the lights)"
}
delete_lights
command 1 40018 "v:pushPoint(Vec3(0.5,0.5,0.5))"
dialog '^Source Lumineuse' && "${X[@]}" key Return
finished
grep -q '^SPOT3D' <<<"$(elements 1)" || fail "no light for the window image: $(elements 1)"
"${PUSH[@]}" "/local e = View(1):getAtomList():listHead() while e do e:select(false) e = e:listNext() end
  View(1):clearPoint() View(1):sendCmdMsg(40017)" >/dev/null || fail "pushbuild (zoom on the scene)"
sleep 1
shot window-with-light.png
window_image copy-with-light.png
delete_lights
grep -q '^SPOT3D' <<<"$(elements 1)" && fail "the light was not deleted: $(elements 1)"
sleep 1
shot window-without-light.png
window_image copy-without-light.png
SHOWN=$(view_pixels_apart window-with-light.png window-without-light.png)
COPIED=$(pixels_apart copy-with-light.png copy-without-light.png)
echo "pixels apart: in the view on the screen $SHOWN, in the copied images $COPIED"
[ "${SHOWN:-0}" -gt 0 ] 2>/dev/null || fail "the view showed no light marker (pixels apart: $SHOWN)"
[ "$COPIED" = 0 ] || fail "the light marker is in the window image ($COPIED pixels apart from the image without the light)"

end_process "$STUDIO"; STUDIO=
echo "--- studio log: $OUT/studio.log"
[ "$FAILED" = 0 ] && echo "info and light dialogs e2e: passed" || echo "info and light dialogs e2e: FAILED"
exit "$FAILED"
