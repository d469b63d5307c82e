#!/bin/bash
# End-to-end check of the 3D point elements' edit dialogs and polygon forms under Xvfb with real
# input (xdotool), on the 3D page:
#  1. a polyline made by "&Ligne" (40149) from points, its middle one curved; one construction point
#     on that vertex and "&Graph Modifier..." (40028) open "Paramètres de la Courbe" at 16; 100
#     typed and Return store 64 in the vertex and use up the construction point;
#  2. the same with the point on a corner that is no curve vertex: the error box names the Bezier
#     vertex to point at; Return closes it and the point stays;
#  3. a polygon without construction points opens "Polygone": "&Rotation Texture" (Alt+R) turns
#     its first contour by one vertex, "Texture &Proportionelle" (Alt+P) sets the first vertex's
#     bit, OK keeps both; opened again, a second turn and the box cleared are kept by Escape (both
#     were done at once);
#  4. a 3D dimension (40087) opens the form "Cotation": 9 decimals typed are drawn as one (9 & 7),
#     and the construction points stay (the view keeps them after this edit);
#  5. "&Rectangle..." (40140) with one point asks the sizes (20 by 10, frontal), with two points of
#     the same z it asks none; "Polygone Régulier" (40141) with one point, radius 1 and 3 sides;
#     the corners read back;
#  6. "&Inclure Scène 3D" (40306) on the first page lists a second 3D page made by the tab menu;
#     checked and OK it links it: the first page shows the second one's box, and the dialog
#     opened again shows the check; unchecked and OK, the link and the box go;
#  7. the page emptied and one dimension seen close up: its number drawn in the stroke glyphs.
# Values are read back by script through pushbuild; the dialogs' screenshots (point-edits-*.png)
# are compared at low resolution with tools/e2e_refs/ (MAKE_REFS=1 writes them from this run
# instead: look at each before committing). Everything runs in a fresh folder with its own home and
# runtime folder; only the processes started here are ended.
#   tools/point_edits_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=point-edits-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "point edits e2e"

run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
# expect <what> <got> <wanted>
expect() { [ "$2" = "$3" ] || fail "$1: \"$2\", expected \"$3\""; }
# Command $1 sent to the 3D page from a request in the background (a modal dialog keeps the request
# open until it closes), the dialog titled $2 awaited and focused.
modal() { page_modal 1 "$@"; }
# Construction points of the 3D page from "x y z" triples (none: cleared).
points() {
  local lua="local v = View(1) v:clearPoint()"
  while [ $# -ge 3 ]; do lua="$lua v:pushPoint(Vec3($1,$2,$3))"; shift 3; done
  run "$lua"
}
# The newest element of type $1 (new elements of a 3D page come first in its list) selected alone
# (a Lua chunk on `v`).
select_newest() {
  echo "local newest = nil local e = v:getAtomList():listHead()
    while e do e:select(false) if not newest and e:typeName() == '$1' then newest = e end e = e:listNext() end
    newest:select(true)"
}
# The vertices of the newest element of type $1 as "x,y,z,flags" (flags in hexadecimal) joined by
# blanks, coordinates rounded to 0.001. (Requests wait while a modal dialog runs: read after it.)
vertices() {
  value "(function() local e = View(1):getAtomList():listHead()
    while e and e:typeName() ~= '$1' do e = e:listNext() end local last = e
    local out = {} for k = 1, last:getVertexIDCount() do local p = last:getVertexID(k)
      out[#out + 1] = string.format('%.3f,%.3f,%.3f,%x', p.x, p.y, p.z, p.i & 0xFFFF):gsub('%-0%.000', '0.000') end
    return table.concat(out, ' ') end)()"
}
count() { value "View(1):getPointCount()"; }

# ==================================================================================================
# 1. Curve resolution of a polyline's curved vertex.
run "local v = View(1) v:clearPoint() v:pushPoint(0, 0, 0) v:pushPoint(20, 20, 0, 0x1000) v:pushPoint(40, 0, 0)
  v:sendCmdMsg(40149) v:clearPoint() $(select_newest LINE3D)"
L=$(vertices LINE3D); echo "polyline: $L"
expect "the polyline made from the points" "$L" "0.000,0.000,0.000,0 20.000,20.000,0.000,1000 40.000,0.000,0.000,0"
points 20 20 0
if modal 40028 "Paramètres de la Courbe"; then
  SHOT_WINDOW=$DIALOG shot_ref point-edits-1-resolution.png
  type_to "$DIALOG" 100
  keys_to "$DIALOG" Return
  poll gone "Paramètres de la Courbe" || fail "the resolution dialog stayed open after Return"
fi
expect "the polyline after a resolution of 100" "$(vertices LINE3D)" \
  "0.000,0.000,0.000,0 20.000,20.000,0.000,1040 40.000,0.000,0.000,0"
expect "construction points after the resolution" "$(count)" 0

# 2. A point on no curve vertex.
points 40 0 0
if modal 40028 Erreur; then
  SHOT_WINDOW=$DIALOG shot_ref point-edits-2-no-curve-vertex.png
  keys_to "$DIALOG" Return
  poll gone Erreur || fail "the error box stayed open after Return"
fi
expect "construction points after the error" "$(count)" 1

# ==================================================================================================
# 3. The texture dialog of a polygon.
run "local v = View(1) v:clearPoint()
  v:addAtom(Atom('POLYG3D', {Vec3(0,-40,0), Vec3(10,-40,0), Vec3(10,-30,0), Vec3(0,-30,0)})) $(select_newest POLYG3D)"
# A mnemonic clicks its button at once, and the button then holds the focus, which it shows: the
# picture of the box's new state is awaited before the dialog is closed.
if modal 40028 Polygone; then
  SHOT_WINDOW=$DIALOG shot_ref point-edits-3-texture.png
  keys_to "$DIALOG" alt+r alt+p
  SHOT_WINDOW=$DIALOG shot_ref point-edits-4-texture-proportional-keyed.png
  keys_to "$DIALOG" Return
  poll gone Polygone || fail "the texture dialog stayed open after Return"
fi
expect "the polygon after a turn and the proportional box" "$(vertices POLYG3D)" \
  "10.000,-40.000,0.000,4000 10.000,-30.000,0.000,0 0.000,-30.000,0.000,0 0.000,-40.000,0.000,0"
# Opened again (the box checked), a second turn and the box cleared, then Escape: both stay, done
# at once.
# (Pictures of their own: the focus shows, and it is elsewhere than in the first opening's.)
if modal 40028 Polygone; then
  SHOT_WINDOW=$DIALOG shot_ref point-edits-4-texture-reopened.png
  keys_to "$DIALOG" alt+r alt+p
  SHOT_WINDOW=$DIALOG shot_ref point-edits-3-texture-cleared.png
  keys_to "$DIALOG" Escape
  poll gone Polygone || fail "the texture dialog stayed open after Escape"
fi
expect "the polygon after Escape" "$(vertices POLYG3D)" \
  "10.000,-30.000,0.000,0 0.000,-30.000,0.000,0 0.000,-40.000,0.000,0 10.000,-40.000,0.000,0"

# ==================================================================================================
# 4. The 3D dimension's form.
run "local v = View(1) v:clearPoint() v:pushPoint(Vec3(0,60,0)) v:pushPoint(Vec3(10,60,0)) v:pushPoint(Vec3(10,65,0))
  v:sendCmdMsg(40087) v:clearPoint() $(select_newest DIM3D)"
points 50 50 0 60 60 0
if modal 40028 Cotation; then
  SHOT_WINDOW=$DIALOG shot_ref point-edits-5-dimension.png
  type_to "$DIALOG" 9
  keys_to "$DIALOG" Return
  poll gone Cotation || fail "the dimension form stayed open after Return"
fi
expect "construction points after the dimension's form" "$(count)" 2
# The page seen from the front, every element in view: the dimension reads "10.0" (one decimal).
run "local v = View(1) v:clearPoint() local e = v:getAtomList():listHead()
  while e do e:select(false) e = e:listNext() end v:setViewRotation({0, 0, 0}) v:sendCmdMsg(40017)"
shot_ref point-edits-6-dimension-drawn.png

# ==================================================================================================
# 5. Rectangle and regular polygon from points.
points 100 0 0
if modal 40140 Rectangle; then
  type_to "$DIALOG" 20
  keys_to "$DIALOG" Tab
  type_to "$DIALOG" 10
  SHOT_WINDOW=$DIALOG shot_ref point-edits-7-rectangle.png
  keys_to "$DIALOG" Return
  poll gone Rectangle || fail "the rectangle dialog stayed open after Return"
fi
expect "the rectangle of one point" "$(vertices POLYG3D)" \
  "100.000,0.000,0.000,0 120.000,0.000,0.000,0 120.000,10.000,0.000,0 100.000,10.000,0.000,0"
points 200 0 5 230 15 5
if modal 40140 Rectangle; then
  SHOT_WINDOW=$DIALOG shot_ref point-edits-8-rectangle-two-points.png
  keys_to "$DIALOG" Return
  poll gone Rectangle || fail "the two-point rectangle dialog stayed open after Return"
fi
expect "the rectangle of two points" "$(vertices POLYG3D)" \
  "200.000,0.000,5.000,0 230.000,0.000,5.000,0 230.000,15.000,5.000,0 200.000,15.000,5.000,0"
points 300 0 0
if modal 40141 "Polygone Régulier"; then
  type_to "$DIALOG" 1
  keys_to "$DIALOG" Tab
  type_to "$DIALOG" 3
  SHOT_WINDOW=$DIALOG shot_ref point-edits-9-regular-polygon.png
  keys_to "$DIALOG" Return
  poll gone "Polygone Régulier" || fail "the regular-polygon dialog stayed open after Return"
fi
expect "the regular polygon" "$(vertices POLYG3D)" \
  "301.000,0.000,0.000,0 299.500,0.866,0.000,0 299.500,-0.866,0.000,0"

# ==================================================================================================
# 6. Page links: a second 3D page "Scene" by the tab menu (a right click on the second tab, its
#    first item), then the first page's links.
points
before=$(window_list)
"${X[@]}" mousemove "${TAB_X:-975}" "${TAB_Y:-776}" click 3
if poll opened_window "$before"; then
  menu_keys "$OPENED" Down Return
  if poll dialog_shown "Nouvelle Vue"; then
    focus_window "$DIALOG"
    type_to "$DIALOG" Scene
    keys_to "$DIALOG" alt+3
    SHOT_WINDOW=$DIALOG shot_ref point-edits-10-new-3d-page.png
    keys_to "$DIALOG" Return
    poll gone "Nouvelle Vue" || fail "the new-page dialog stayed open"
  else
    fail "the tab menu's first item showed no \"Nouvelle Vue\""
  fi
else
  fail "the tab menu did not open"
fi
scene_page() { [ "$(value "View(3):name()")" = Scene ]; }
poll scene_page || fail "no third page \"Scene\": $(value "View(3):name()")"
# A box on "Scene", where the first page's view shows it once linked; the first page shown by its
# tab (PAGE1_X, TAB_Y move it).
run "View(3):addAtom(Atom('BOX3D', Vec3(20,-20,0), Vec3(35,-5,15)))"
"${X[@]}" mousemove "${PAGE1_X:-888}" "${TAB_Y:-776}" click 1
page1_current() { [ "$(value "View(1):isCurrent() and 1 or 0")" = 1 ]; }
poll page1_current || fail "the first page's tab did not make it the current page"
# The list's one item ("Scene") checked with the keyboard: Space on the current item.
if modal 40306 "Inclure Page 3D"; then
  SHOT_WINDOW=$DIALOG shot_ref point-edits-11-links.png
  keys_to "$DIALOG" Home space
  SHOT_WINDOW=$DIALOG shot_ref point-edits-12-links-checked.png
  keys_to "$DIALOG" Return
  poll gone "Inclure Page 3D" || fail "the page-link dialog stayed open after Return"
fi
shot_ref point-edits-13-page-linked.png
# Opened again it shows the check; unchecked and OK, the link goes.
if modal 40306 "Inclure Page 3D"; then
  SHOT_WINDOW=$DIALOG shot_ref point-edits-12-links-checked.png
  keys_to "$DIALOG" Home space Return
  poll gone "Inclure Page 3D" || fail "the page-link dialog stayed open after Return"
fi
shot_ref point-edits-14-page-unlinked.png
if modal 40306 "Inclure Page 3D"; then
  SHOT_WINDOW=$DIALOG shot_ref point-edits-11-links.png
  keys_to "$DIALOG" Escape
  poll gone "Inclure Page 3D" || fail "the page-link dialog stayed open after Escape"
fi

# ==================================================================================================
# 7. The dimension's number close up: the first page emptied ("Supprimer", 40044, on everything
#    selected), one dimension of 10 (text 6 high, one decimal from step 4), seen from the front with
#    every element and the cursor, put above the text, in view: "10.0" in the simplex stroke glyphs.
run "local v = View(1) v:clearPoint() local e = v:getAtomList():listHead()
  while e do e:select(true) e = e:listNext() end v:sendCmdMsg(40044)"
expect "elements left on the first page" "$(value "View(1):getAtomList():listSize()")" 0
run "local v = View(1) v:pushPoint(Vec3(0,0,0)) v:pushPoint(Vec3(10,0,0)) v:pushPoint(Vec3(10,5,0))
  v:sendCmdMsg(40087) v:clearPoint() local e = v:getAtomList():listHead()
  while e do e:select(false) e = e:listNext() end v:setCursorPos(Vec3(5,14,0)) v:setViewRotation({0, 0, 0})
  v:sendCmdMsg(40017)"
expect "the close-up's element" "$(value "View(1):getAtomList():listHead():typeName()")" DIM3D
# Thin grey strokes on white: another font moves the picture by about 0.0025, so the limit is
# tighter than the default.
REF_LIMIT=0.001 shot_ref point-edits-15-dimension-number.png

finish "point edits e2e"
