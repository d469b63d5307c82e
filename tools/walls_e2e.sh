#!/bin/bash
# End-to-end check of the walls in the studio's 3D view under Xvfb: a library PORTES holding a box
# PORTE is made by script (the element's library save) before the walls; four room corners as
# construction points, "M&urs..." (40077) builds the walls and opens "Murs & Ouvertures"; "&Fermer"
# ticked with its key closes the outline and Return applies it; "Créer" on segment 0 opens
# "Ouverture" where a door (sill 0) is typed and dressed through "&Habillage..." (the library
# browser "Charger Objet" chooses the object); "&>>" moves to segment 1 where "Créer" makes a window
# (sill 90). The element is listed by script (type 17 and its box) and photographed in the plan
# view (40251: the section and the openings' marks), in wire frame (40089), hidden lines (40088), lit (40022)
# and pure colour (40095), each against its reference; Ctrl+S saves the project, the studio starts
# again on it and the same pictures follow; "&Séparer Murs..." (40212) on the selected walls gives
# one walls element per wall, and Ctrl+Z gives the one room back; "Schéma Murs" typed as a square
# back to its start gives a closed room of four corners. A new closed room with "&Invisible" ticked on its first segment is
# photographed lit from the open side: the walls on both sides of the gap end in a face; before,
# with the walls dialog moved aside, the selected walls show the dialog's segment and opening.
# Screenshots: walls-dialog.png, walls-opening.png, walls-first-{plan,wire,hidden,lit,colour}.png
# before the save and walls-{plan,wire,hidden,lit,colour}.png after it (the same references),
# walls-gap-dialog.png, walls-gap-highlight.png and walls-gap-lit.png.
#   tools/walls_e2e.sh [build folder] [output folder]
# Exit 0 when every step came out as expected.
set -u
E2E_NAME=walls-e2e
source "$(dirname "$0")/e2e_session.sh"
# The library the dressing comes from: a table of the default database in the session's home.
mkdir -p -m 700 "$OUT/home/.local" "$OUT/home/.local/share" "$OUT/home/.local/share/modelith"
sqlite3 "$OUT/home/.local/share/modelith/modelith.db3" \
  "CREATE TABLE PORTES ( Ref VARCHAR(31) NOT NULL PRIMARY KEY, Data3D BLOB )" || fail "the library table"
start_studio || finish "walls e2e"
run_lua "local b = Atom('BOX3D', Vec3(0,0,0), Vec3(90,210,10)) b:setName('PORTE') b:setColor(Color(0.2, 0.35, 0.8)) say('NOT STORED ' .. tostring(b:save(true, 'PORTES')))"
grep -qx "NOT STORED false" "$OUT/answer.txt" || fail "the dressing was not stored in the library"

# The window titled $1 once it shows: its id, or nothing.
find_dialog() { "${X[@]}" search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
dialog_shown() { [ -n "$(find_dialog "$1")" ]; }
gone() { ! dialog_shown "$1"; }
# Type ids and boxes of the 3D page's elements, one line each.
LIST="(function() local t = {} local e = View():getAtomList():listHead()
  while e do local lo, hi = e:getBBox() t[#t + 1] = e:sn() .. ' ' .. tostring(lo) .. ' ' .. tostring(hi) e = e:listNext() end
  return table.concat(t, ';') end)()"

# 1. Four corners and "M&urs...": the walls dialog opens over the new element.
"${PUSH[@]}" "/local v = View() v:clearPoint() v:pushPoint(Vec3(0,0,0)) v:pushPoint(Vec3(400,0,0))
  v:pushPoint(Vec3(400,0,300)) v:pushPoint(Vec3(0,0,300))" >/dev/null 2>&1 || fail "points not set"
("${PUSH[@]}" "/View():sendCmdMsg(40077)" >"$OUT/walls-command.log" 2>&1) &
pending=$!
poll dialog_shown "Murs & Ouvertures" || fail "no walls dialog"
D=$(find_dialog "Murs & Ouvertures")
# One opening typed in "Ouverture": position, sill, width, height (each field reached by its
# label's key, its text replaced), then OK. With a library named, "&Habillage..." (the next stop
# after the height) dresses it from the library browser "Charger Objet".
opening() {
  local O
  poll dialog_shown "Ouverture" || { fail "no opening dialog"; return; }
  O=$(find_dialog "Ouverture")
  focus_window "$O" || return
  "${X[@]}" key alt+x ctrl+a && "${X[@]}" type "$1"
  "${X[@]}" key alt+y ctrl+a && "${X[@]}" type "$2"
  "${X[@]}" key alt+l ctrl+a && "${X[@]}" type "$3"
  "${X[@]}" key Tab ctrl+a && "${X[@]}" type "$4"
  if [ -n "${5:-}" ]; then
    "${X[@]}" key Tab space
    # The browser's title is its filter's ("*.*" for none).
    poll dialog_shown '\*\.\*' || { fail "no library browser"; return; }
    local F
    F=$(find_dialog '\*\.\*')
    focus_window "$F" || return
    # The browser opens on the library's first object, in the list that has the focus: the
    # fixture's only library ($5) and its only object ($6); Return is its OK.
    "${X[@]}" key Return
    poll gone '\*\.\*' || fail "the library browser stayed open"
    focus_window "$O" || return
    SHOT_WINDOW=$O shot walls-opening.png
    "${X[@]}" key alt+x
  fi
  "${X[@]}" key Return  # OK
  poll gone "Ouverture" || fail "the opening dialog stayed open"
}
if [ -n "$D" ]; then
  focus_window "$D"
  # "&Face Mur" comes first with the same letter: a second Alt+F moves on to "&Fermer", which
  # Space ticks (the box applies at once: the outline is closed).
  "${X[@]}" key alt+f alt+f space
  "${X[@]}" key Return  # "Appliquer"
  # Segment 0: "Créer" is the stop after the opening height ("Hau&teur"; the opening arrows are
  # off while the segment has none): a door from the floor, dressed with the library's PORTE.
  "${X[@]}" key alt+t Tab space
  opening 50 0 90 210 PORTES PORTE
  focus_window "$D"
  # "&>>" is the third stop after the segment length ("&Largeur"): segment 1, and a window there.
  "${X[@]}" key alt+l Tab Tab Tab space
  "${X[@]}" key alt+t Tab space
  opening 100 90 120 100
  focus_window "$D"
  "${X[@]}" key Return  # "Appliquer"
  SHOT_WINDOW=$D shot walls-dialog.png
  "${X[@]}" key Escape
  poll gone "Murs & Ouvertures" || fail "the walls dialog stayed open"
fi
wait "$pending"

# 2. The element: closed walls of the stored default size (height 250, thickness 25) outside the
#    counter-clockwise room.
ELEMENTS=$(value "$LIST")
echo "elements: $ELEMENTS"
[ "$ELEMENTS" = "17 Vec3(-25, 0, -25, 0x0) Vec3(425, 250, 325, 0x0)" ] ||
  [ "$ELEMENTS" = "17 Vec3(0, 0, -25, 0x0) Vec3(425, 250, 325, 0x0)" ] || fail "the walls are not as expected"

# 3. Pictures: the plan view with the hatched section and the openings' marks, then wire frame,
#    hidden lines, lit and pure colour, each fitted to the view.
# The walls a brick colour and not selected, so that every mode shows their faces as the reopened
# project does.
"${PUSH[@]}" "/local e = View():getAtomList():listHead() e:setColor(Color(0.75, 0.45, 0.3)) e:select(false)
  View():sendCmdMsg(40017)" >/dev/null 2>&1
pictures() {
  "${PUSH[@]}" "/View():sendCmdMsg(40022) View():sendCmdMsg(40251) View():sendCmdMsg(40017)" >/dev/null 2>&1
  shot_ref "$1plan.png"
  # Seen from above at an angle: both openings show.
  "${PUSH[@]}" "/View():sendCmdMsg(40251) View():setViewRotation({0.5, 0.6, 0}) View():sendCmdMsg(40089)
    View():sendCmdMsg(40017)" >/dev/null 2>&1
  shot_ref "$1wire.png"
  "${PUSH[@]}" "/View():sendCmdMsg(40088)" >/dev/null 2>&1
  shot_ref "$1hidden.png"
  "${PUSH[@]}" "/View():sendCmdMsg(40022)" >/dev/null 2>&1
  shot_ref "$1lit.png"
  "${PUSH[@]}" "/View():sendCmdMsg(40095)" >/dev/null 2>&1
  shot_ref "$1colour.png"
}
pictures walls-
for n in plan wire hidden lit colour; do mv "$OUT/walls-$n.png" "$OUT/walls-first-$n.png"; done

# 3b. Ctrl+S into a new project file, the studio started again on it: the same element, the
#     same pictures.
MAIN=$("${X[@]}" search --name '^Modelith-3D' | head -1)
# The name typed over the file dialog's field and read back; the keys only while it holds the focus.
save_through_dialog "$MAIN" "$OUT/walls"
saved() { [ -s "$OUT/walls.320" ]; }
poll saved || fail "Ctrl+S wrote no $OUT/walls.320"
restart_studio "$OUT/walls.320" || finish "walls e2e"
REOPENED=$(value "$LIST")
echo "elements after reopening: $REOPENED"
[ "$REOPENED" = "$ELEMENTS" ] || fail "the reopened walls differ"
pictures walls-

# 4. "&Séparer Murs..." on the selected walls: four walls elements of two points each.
"${PUSH[@]}" "/View():getAtomList():listHead():select(true) View():sendCmdMsg(40212)" >/dev/null 2>&1
COUNT=$(value "(function() local n = 0 local e = View():getAtomList():listHead()
  while e do if e:sn() == 17 then n = n + 1 end e = e:listNext() end return n end)()")
echo "walls elements after the split: $COUNT"
[ "$COUNT" = "4" ] || fail "the split gave $COUNT walls elements"
# 4b. Ctrl+Z: the split taken back in one step, the one room again (the pieces stayed beside it).
MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
focus_window "$MAIN" && "${X[@]}" key --window "$MAIN" ctrl+z
ROOM="(function() local n, v = 0, 0 local e = View():getAtomList():listHead()
  while e do if e:sn() == 17 then n = n + 1 v = e:getVertexIDCount() end e = e:listNext() end return n .. ' ' .. v end)()"
one_room() { [ "$(value "$ROOM")" = "1 4" ]; }
poll one_room || fail "Ctrl+Z after the split left $(value "$ROOM") (walls elements, corners of the last)"
# 4c. "M&urs..." without points opens "Schéma Murs": the rows 100 at 0, *90, *90, *90 are a room typed
#     back to its start; its repeated last point closes it (four corners; it made five, with a
#     broken corner).
"${PUSH[@]}" "/local e = View():getAtomList():listHead() while e do e:select(true) e = e:listNext() end
  View():sendCmdMsg(40044) View():clearPoint()" >/dev/null 2>&1
("${PUSH[@]}" "/View():sendCmdMsg(40077)" >"$OUT/walls-schema-command.log" 2>&1) &
pending=$!
if poll dialog_shown "Schéma Murs"; then
  S=$(find_dialog "Schéma Murs")
  focus_window "$S"
  "${X[@]}" key alt+1
  for row in "100 0" "100 *90" "100 *90" "100 *90"; do
    set -- $row
    "${X[@]}" key ctrl+a && "${X[@]}" type "$1"
    "${X[@]}" key Tab ctrl+a && "${X[@]}" type "$2"
    "${X[@]}" key Tab
  done
  SHOT_WINDOW=$S shot walls-schema.png
  "${X[@]}" key Return
  poll gone "Schéma Murs" || fail "the schema dialog stayed open"
  poll dialog_shown "Murs & Ouvertures" && { focus_window "$(find_dialog "Murs & Ouvertures")"; "${X[@]}" key Escape; }
  poll gone "Murs & Ouvertures" || fail "the walls dialog of the typed room stayed open"
else
  fail "\"M&urs...\" without points showed no \"Schéma Murs\""
fi
wait "$pending"
closed_room() { [ "$(value "$ROOM")" = "1 4" ]; }
poll closed_room || fail "the typed room is $(value "$ROOM") (walls elements, corners), not one closed room of four"

# 5. A new closed room without a wall on its first segment ("&Invisible" ticked on segment 0, the
#    one the dialog opens on): both walls beside the gap end in a face, the last one (back to
#    vertex 0) as well as the second one (from vertex 1), seen from the open side.
"${PUSH[@]}" "/local e = View():getAtomList():listHead() while e do e:select(true) e = e:listNext() end
  View():sendCmdMsg(40044)
  local v = View() v:clearPoint() v:pushPoint(Vec3(0,0,0)) v:pushPoint(Vec3(400,0,0))
  v:pushPoint(Vec3(400,0,300)) v:pushPoint(Vec3(0,0,300))" >/dev/null 2>&1 || fail "the walls not cleared"
("${PUSH[@]}" "/View():sendCmdMsg(40077)" >"$OUT/walls-gap-command.log" 2>&1) &
pending=$!
poll dialog_shown "Murs & Ouvertures" || fail "no walls dialog for the room with a gap"
D=$(find_dialog "Murs & Ouvertures")
if [ -n "$D" ]; then
  focus_window "$D"
  "${X[@]}" key alt+f alt+f space
  "${X[@]}" key Return  # "Appliquer"
  window_settled "$D" walls-gap-applied.png
  "${X[@]}" key alt+i   # "&Invisible" ticked: applied at once
  SHOT_WINDOW=$D shot_ref walls-gap-dialog.png
  # "&>>" to segment 1, a door there and then an opening wholly past the wall's end (it cuts
  # nothing; put at the head of the list, it is the dialog's current opening). With the dialog
  # moved aside, the selected walls show segment 1 in the highlight blue and the door, which is
  # not the current opening, in the selection red.
  "${X[@]}" key alt+l Tab Tab Tab space
  "${X[@]}" key alt+t Tab space
  opening 100 0 90 210
  focus_window "$D"
  "${X[@]}" key alt+t Tab space
  opening 900 0 10 10
  focus_window "$D"
  "${X[@]}" windowmove "$D" 700 600
  shot_ref walls-gap-highlight.png
  # The highlight blue (0.2, 0.3, 0.8) in the view below its toolbar and information lines: the
  # selection colour alone would leave none.
  BLUE=$(convert "$OUT/walls-gap-highlight.png" -crop 900x350+100+250 +repage -fuzz 15% -fill black \
    +opaque "rgb(51,77,204)" -fill white -opaque "rgb(51,77,204)" -format "%[fx:round(mean*w*h)]" info:)
  echo "highlight blue pixels: $BLUE"
  [ "${BLUE:-0}" -gt 300 ] || fail "the dialog's segment is not shown in the highlight blue"
  "${X[@]}" key Escape
  poll gone "Murs & Ouvertures" || fail "the walls dialog stayed open"
fi
wait "$pending"
"${PUSH[@]}" "/local e = View():getAtomList():listHead() e:setColor(Color(0.75, 0.45, 0.3)) e:select(false)
  View():setViewRotation({0.3, -2.8, 0}) View():sendCmdMsg(40022) View():sendCmdMsg(40017)" >/dev/null 2>&1
shot_ref walls-gap-lit.png
finish "walls e2e"
