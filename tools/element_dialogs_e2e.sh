#!/bin/bash
# End-to-end check of the element edit dialogs under Xvfb with real input (xdotool):
#  1. pushbuild puts a dimension on "Page2D" and selects it; "&Graph Modifier..." (40028), sent by
#     a script in the background, opens "Cotation"; "3" typed over the focused decimals, then
#     Escape ("Fermer" applies too): the dimension's text of a 10-unit span reads "10.000";
#  2. a table built by script opens "Table" by the same command; Return (OK) leaves its text byte
#     for byte as it was; opened again, a click selects the row "Door" and a second click opens
#     the cell editor over its second cell: "5" typed and Escape leaves the text as it was, "5"
#     typed and Return (then OK) stores "5" in that cell;
#  3. a polygon and a polyline across it, selected in that order, open "Coupe" by the cut command
#     (40122); "Supprimer l'&extérieur." chosen with Alt+E and Return leaves one polygon, the square's
#     half inside the polyline (its area and extent from its vertices);
#  4. a cut solid made by the 3D page's factory from two points opens "Sculpture" by 40028 over two
#     new points (a box); Return does nothing there, Escape ("Fermer") without a change leaves the
#     construction points;
#  5. the other dialogs of the element and page commands open by their commands and close with
#     Escape;
#  6. colour by name (40224) on the 3D page over a blue box named PIED and a repeater of a red box
#     of the same name: the name is clicked in the list, "&Coloriser" (Alt+C) opens the material
#     dialog, "Coller" gives it the material clipboard's grey, OK and Escape ("&Fermer"): both
#     boxes, the repeated one too, are grey.
# Values are read back by script through pushbuild; each dialog's screenshot
# (element-dialogs-*.png) is compared at low resolution with its reference in tools/e2e_refs/
# (MAKE_REFS=1 writes them from this run instead: look at each before committing). Everything
# runs in a fresh folder with its own home and runtime folder; only the processes started here are
# ended.
#   tools/element_dialogs_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=element-dialogs-e2e
source "$(dirname "$0")/e2e_session.sh"
REFS="$(cd "$(dirname "$0")" && pwd)/e2e_refs"
trap end_session EXIT
start_studio
FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }
# The value of a Lua expression on the studio, as text (written to a file: pushbuild answers only
# whether the request ran).
run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
# The dialog window titled $1 once it shows (poll): its id, or nothing.
dialog() {
  local id=
  titled_shown() { id=$("${X[@]}" search --onlyvisible --name "^$1\$" 2>/dev/null | head -1); [ -n "$id" ]; }
  poll titled_shown "$1" && echo "$id"
}
# Sends command $2 to view $1 from a request that runs in the background (a modal dialog keeps
# the request open until it closes).
command_async() { "${PUSH[@]}" "/View($1):sendCmdMsg($2)" >/dev/null 2>&1 & }

# The second page (the 2D view) shown by its tab (TAB_X, TAB_Y move it).
"${X[@]}" mousemove "${TAB_X:-975}" "${TAB_Y:-776}" click 1
page2d_current() { [ "$(value "View(2):isCurrent() and 1 or 0")" = 1 ]; }
poll page2d_current || fail "the 2D page's tab did not make it the current page"

# ==================================================================================================
# 1. Dimension.
run "local v = View(2) v:addAtom(Atom('DIM2D', {Vec3(40,60), Vec3(50,60)}))
  local e = v:getAtomList():listHead() while e and e:typeName() ~= 'DIM2D' do e = e:listNext() end e:select(true)"
command_async 2 40028
D=$(dialog Cotation) || fail "no dimension dialog"
if [ -n "${D:-}" ]; then
  focus_window "$D"
  shot_ref element-dialogs-1-dimension.png
  "${X[@]}" key ctrl+a
  "${X[@]}" type 3
  "${X[@]}" key Escape
  wait_for 10 gone Cotation || fail "the dimension dialog stayed open"
fi
DIM=$(value "(function() local e = View(2):getAtomList():listHead()
  while e and e:typeName() ~= 'DIM2D' do e = e:listNext() end return e:call('getDimText', 10) end)()")
echo "dimension text: $DIM"
[ "$DIM" = "10.000" ] || fail "the decimals typed were not applied ($DIM)"

# 2. Table.
TABLE='10.0000|-6.5000|\r\nName|Qty|\r\nDoor|2|'
run "local v = View(2) local a = v:getAtomList():listHead() while a do a:select(false) a = a:listNext() end
  v:addAtom(Atom('GRID2D', Vec3(40,120), '$TABLE', 0))
  local e = v:getAtomList():listHead() while e and e:typeName() ~= 'TABLE2D' do e = e:listNext() end e:select(true)"
command_async 2 40028
T=$(dialog Table) || fail "no table dialog"
if [ -n "${T:-}" ]; then
  focus_window "$T"
  shot_ref element-dialogs-2-table.png
  "${X[@]}" key Return
  wait_for 10 gone Table || fail "the table dialog stayed open"
fi
SAME=$(value "(function() local e = View(2):getAtomList():listHead()
  while e and e:typeName() ~= 'TABLE2D' do e = e:listNext() end return e:getText() == '$TABLE' end)()")
[ "$SAME" = "true" ] || fail "the table's text changed on OK without edits: $(value "(function() local e = View(2):getAtomList():listHead()
  while e and e:typeName() ~= 'TABLE2D' do e = e:listNext() end return string.format('%q', e:getText()) end)()")"

# A click at ($2, $3) in window $1 that changes its picture (a row selected, the cell editor
# opened), and the picture settled after it. The pointer is moved there first and the window let
# settle: a hover highlight is no answer to the click (taken for one, the next click could follow
# within the double-click time).
click_changes() {
  "${X[@]}" mousemove --window "$1" "$2" "$3"
  window_settled "$1" table-look.png || return 1
  "${X[@]}" click 1
  poll window_changed_from "$1" table-look.png && window_settled "$1" table-look.png
}
# Keys $2... to window $1 that change its picture, and the picture settled after them.
keys_change() {
  local id=$1; shift
  "${X[@]}" key "$@"
  poll window_changed_from "$id" table-look.png && window_settled "$id" table-look.png
}
# The second cell of the row "Door" typed over with "5" and left with key $1, then OK.
edit_door() {
  command_async 2 40028
  local T
  T=$(dialog Table) || { fail "no table dialog for the cell edit"; return; }
  focus_window "$T"
  click_changes "$T" 142 37 || fail "the first click on the row Door did not select it"
  click_changes "$T" 142 37 || fail "the second click on the row Door did not open the cell editor"
  "${X[@]}" type --delay 30 5
  poll window_changed_from "$T" table-look.png || fail "the cell editor did not show the typed 5"
  window_settled "$T" table-look.png
  keys_change "$T" "$1" || fail "$1 did not close the cell editor"
  keys_to "$T" Return
  wait_for 10 gone Table || fail "the table dialog stayed open after the cell edit"
}
table_text() {
  value "(function() local e = View(2):getAtomList():listHead()
    while e and e:typeName() ~= 'TABLE2D' do e = e:listNext() end return string.format('%q', e:getText()) end)()"
}
edit_door Escape
SAME=$(value "(function() local e = View(2):getAtomList():listHead()
  while e and e:typeName() ~= 'TABLE2D' do e = e:listNext() end return e:getText() == '$TABLE' end)()")
[ "$SAME" = "true" ] || fail "a cell left with Escape kept what was typed: $(table_text)"
edit_door Return
EDITED=${TABLE%2|}5\|
SAME=$(value "(function() local e = View(2):getAtomList():listHead()
  while e and e:typeName() ~= 'TABLE2D' do e = e:listNext() end return e:getText() == '$EDITED' end)()")
[ "$SAME" = "true" ] || fail "a cell left with Return did not take the typed 5: $(table_text)"

# 3. Polygon cut.
run "local v = View(2) local a = v:getAtomList():listHead() while a do a:select(false) a = a:listNext() end
  v:addAtom(Atom('POLYG2D', {Vec3(0,0), Vec3(100,0), Vec3(100,100), Vec3(0,100)}))
  v:addAtom(Atom('LINE2D', {Vec3(-20,-20), Vec3(50,-20), Vec3(50,120), Vec3(-20,120)}))
  local p = v:getAtomList():listHead() local last = nil
  while p do if p:typeName() == 'POLYG2D' then p:select(true) last = p end p = p:listNext() end
  last:listNext():select(true)"
command_async 2 40122
C=$(dialog Coupe) || fail "no cut dialog"
if [ -n "${C:-}" ]; then
  focus_window "$C"
  shot_ref element-dialogs-3-cut.png
  # "Supprimer l'extérieur" and OK are clicked (the focus may still be on its way back to the main
  # window from the table dialog, and a key would go there).
  "${X[@]}" mousemove --window "$C" 21 49 click 1
  "${X[@]}" mousemove --window "$C" 294 24 click 1
  wait_for 10 gone Coupe || fail "the cut dialog stayed open"
fi
POLYGONS=$(value "(function() local n = 0 local e = View(2):getAtomList():listHead()
  while e do if e:typeName() == 'POLYG2D' then n = n + 1 end e = e:listNext() end return n end)()")
echo "polygons after the cut: $POLYGONS"
[ "$POLYGONS" = "1" ] || fail "the cut left $POLYGONS polygons"
# The polygon left is the square's part inside the polyline: the left half, x 0..50 and y 0..100,
# of area 5000 (its outline's area by the shoelace formula and its extent, from its vertices).
SHAPE=$(value "(function() local e = View(2):getAtomList():listHead()
  while e and e:typeName() ~= 'POLYG2D' do e = e:listNext() end
  local n = e:getVertexIDCount() local area = 0 local x0, x1, y0, y1 = 1e9, -1e9, 1e9, -1e9
  for i = 1, n do local p, q = e:getVertexID(i), e:getVertexID(i % n + 1)
    area = area + p.x * q.y - q.x * p.y
    x0, x1, y0, y1 = math.min(x0, p.x), math.max(x1, p.x), math.min(y0, p.y), math.max(y1, p.y) end
  return string.format('%.1f %.1f %.1f %.1f %.1f', math.abs(area) / 2, x0, x1, y0, y1) end)()")
echo "polygon after the cut (area, x from, x to, y from, y to): $SHAPE"
[ "$SHAPE" = "5000.0 0.0 50.0 0.0 100.0" ] || fail "the cut's polygon is not the left half of the square: $SHAPE"

# 4. Sculpture on the 3D page (the first page): a cut solid made by the factory from two points
#    ("&Sculpture..." 40000), then two more points, and the dialog opened over them.
run "local v = View(1) v:clearPoint() v:pushPoint(Vec3(0,0,0)) v:pushPoint(Vec3(10,10,10)) v:sendCmdMsg(40000)
  v:clearPoint() v:pushPoint(Vec3(2,2,-1)) v:pushPoint(Vec3(4,4,11))
  local e = v:getAtomList():listHead() while e and e:typeName() ~= 'CUT3D' do e = e:listNext() end
  if e then e:select(true) end"
CUTS=$(value "(function() local n = 0 local e = View(1):getAtomList():listHead()
  while e do if e:typeName() == 'CUT3D' then n = n + 1 end e = e:listNext() end return n end)()")
[ "$CUTS" = "1" ] || fail "the factory made $CUTS cut solids"
command_async 1 40028
S=$(dialog Sculpture) || fail "no sculpture dialog"
if [ -n "${S:-}" ]; then
  focus_window "$S"
  # The dialog alone: the page behind it is the 2D page of the steps before.
  SHOT_WINDOW=$S shot_ref element-dialogs-4-sculpture.png
  # Return first: it does nothing here (the focus is on OK); Escape then closes the dialog.
  "${X[@]}" key Return Escape
  wait_for 10 gone Sculpture || fail "the sculpture dialog stayed open"
fi
CUTBOX=$(value "(function() local e = View(1):getAtomList():listHead() while e and e:typeName() ~= 'CUT3D' do e = e:listNext() end
  local lo, hi = e:getBBox() return string.format('%.1f %.1f', lo[3], hi[3]) end)()")
[ "$CUTBOX" = "0.0 10.0" ] || fail "Return in Sculpture added the points' box (the cut now spans z $CUTBOX)"
POINTS=$(value "View(1):getPointCount()")
echo "3D construction points after closing unchanged: $POINTS"
[ "$POINTS" = "2" ] || fail "closing Sculpture without a change used the construction points ($POINTS)"

# 5. The other dialogs of the list open by their commands and close with Escape: 40028 on an angle
#    dimension, a polyline, a bitmap, a text and a label; the table of "new table" (40183); on the
#    3D page colour by name (40224) and the points report (40199); a page's information (40213).
python3 -c "import struct, sys
pixels = b'\\x00\\x00\\xff\\x00' * 4
head = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
info = struct.pack('<IiiHHIIiiII', 40, 2, 2, 1, 32, 0, len(pixels), 2835, 2835, 0, 0)
open(sys.argv[1], 'wb').write(head + info + pixels)" "$OUT/red.bmp"
# reach <page> <setup request> <command> <dialog title>
reach() {
  run "local v = View($1) local a = v:getAtomList():listHead() while a do a:select(false) a = a:listNext() end
    v:clearPoint() $2"
  command_async "$1" "$3"
  local W
  if W=$(dialog "$4"); then
    focus_window "$W"
    "${X[@]}" key Escape
    wait_for 10 gone "$4" || fail "\"$4\" (command $3) stayed open after Escape"
    echo "reached: \"$4\" by command $3"
  else
    fail "command $3 on page $1 showed no \"$4\""
  fi
}
# Selects the newest element of type $1 alone (a new element comes selected at the end of the list).
select_last() {
  echo "local last = nil local e = v:getAtomList():listHead()
    while e do e:select(false) if e:typeName() == '$1' then last = e end e = e:listNext() end last:select(true)"
}
reach 2 "v:pushPoint(Vec3(200,0)) v:pushPoint(Vec3(230,0)) v:pushPoint(Vec3(200,30)) v:sendCmdMsg(40195)
  v:clearPoint() $(select_last ARCDIM2D)" 40028 "Cotation d'angle"
reach 2 "v:addAtom(Atom('LINE2D', {Vec3(200,60), Vec3(240,60)})) $(select_last LINE2D)" 40028 Ligne
reach 2 "v:addAtom(Atom('IMG2D', '$OUT/red.bmp', Vec3(200,100), 10)) $(select_last BMP2D)" 40028 Image
reach 2 "v:addAtom(Atom('TEXT2D', 'Mot')) $(select_last TEXT2D)" 40028 Texte
reach 2 "v:addAtom(Atom('LABEL2D', 'Repere', {Vec3(200,140), Vec3(220,160)}, 10, 2)) $(select_last LABEL2D)" 40028 Label
reach 2 "v:pushPoint(Vec3(200,200))" 40183 Table
reach 1 "v:pushPoint(Vec3(0,0,0)) v:pushPoint(Vec3(10,0,0)) v:pushPoint(Vec3(10,10,0))" 40199 Info
reach 1 "" 40224 "Colorisation Compo"
reach 2 "" 40213 Info

# 6. Colour by name into a repeater: a blue box, and a red box made a repeater of two copies by
#    "Ré&pétition" (40201; Return takes the count offered), both named PIED.
run "local v = View(1) local a = v:getAtomList():listHead() while a do a:select(false) a = a:listNext() end
  local b = Atom('BOX3D', Vec3(0,0,300), Vec3(30,30,30)) b:setColor(Color(0.1, 0.1, 0.9)) b:setName('PIED') v:addAtom(b)
  local r = Atom('BOX3D', Vec3(0,0,400), Vec3(30,30,30)) r:setColor(Color(0.9, 0.1, 0.1)) r:setName('PIED') v:addAtom(r)
  b:select(false) r:select(true) v:clearPoint() v:pushPoint(Vec3(0,0,400)) v:pushPoint(Vec3(100,0,400))"
command_async 1 40201
R=$(dialog "Répétiteur") || fail "no repeater form"
if [ -n "${R:-}" ]; then
  focus_window "$R"
  "${X[@]}" key Return
  wait_for 10 gone "Répétiteur" || fail "the repeater form stayed open"
fi
# The colour of the first element of type $1 named PIED (the repeater's is its box's).
colour_of() {
  value "(function() local e = View(1):getAtomList():listHead()
    while e and not (e:typeName() == '$1' and (e:getName() == 'PIED' or '$1' == 'REPEAT')) do e = e:listNext() end
    local r, g, b = e:getColor():getRGB() return string.format('%.2f %.2f %.2f', r, g, b) end)()"
}
[ "$(colour_of REPEAT)" = "0.90 0.10 0.10" ] || fail "no repeater of the red box: $(colour_of REPEAT)"
run "local v = View(1) local a = v:getAtomList():listHead() while a do a:select(false) a = a:listNext() end
  v:clearPoint() a = v:getAtomList():listHead()
  while a do if a:getName() == 'PIED' or a:typeName() == 'REPEAT' then a:select(true) end a = a:listNext() end"
command_async 1 40224
N=$(dialog "Colorisation Compo") || fail "no colour-by-name dialog"
if [ -n "${N:-}" ]; then
  focus_window "$N"
  # Places in a dialog by its size in dialog units: the list's first item (200 x 180; the list at
  # 8, 26): PIED, the only name.
  at() {
    local g
    g=$("${X[@]}" getwindowgeometry --shell "$1")
    echo $(($(echo "$g" | sed -n 's/^X=//p') + $(echo "$g" | sed -n 's/^WIDTH=//p') * $2 / $4)) \
      $(($(echo "$g" | sed -n 's/^Y=//p') + $(echo "$g" | sed -n 's/^HEIGHT=//p') * $3 / $5))
  }
  "${X[@]}" mousemove $(at "$N" 40 31 200 180) click 1
  SHOT_WINDOW=$N shot_ref element-dialogs-6-colour-by-name.png
  "${X[@]}" key alt+c
  M=$(dialog Colorisation) || fail "\"&Coloriser\" opened no material dialog (no name picked)"
  if [ -n "${M:-}" ]; then
    focus_window "$M"
    # "Coller" (272, 30 of 300 x 214, 20 x 20): the material clipboard's grey; then OK (256, 190).
    "${X[@]}" mousemove $(at "$M" 282 40 300 214) click 1
    "${X[@]}" mousemove $(at "$M" 274 200 300 214) click 1
    wait_for 10 gone Colorisation || fail "the material dialog stayed open"
  fi
  focus_window "$N"
  "${X[@]}" key Escape
  wait_for 10 gone "Colorisation Compo" || fail "the colour-by-name dialog stayed open"
fi
echo "after colouring PIED by name: box $(colour_of BOX3D), repeated box $(colour_of REPEAT)"
[ "$(colour_of BOX3D)" = "0.50 0.50 0.50" ] || fail "colouring PIED by name left the box $(colour_of BOX3D)"
[ "$(colour_of REPEAT)" = "0.50 0.50 0.50" ] || fail "colouring PIED by name left the repeated box $(colour_of REPEAT)"

[ "$FAILED" = 0 ] && echo "element dialogs: every check passed"
exit "$FAILED"
