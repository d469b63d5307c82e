#!/bin/bash
# End-to-end check of the 3D view's shape and material commands under Xvfb with real input
# (xdotool) and pushbuild:
#  1. a square polygon (100 x 100 on the floor) selected, four construction points of a square
#     inside it, "&Coupe..." opened from the "&Transformation" menu (Alt+T, C); in "Coupe" the
#     choice "Supprimer l'&intérieur coupé." (Alt+I) and Return: the polygon keeps its outline and
#     gains the hole (8 vertices, same box); one Ctrl+Z gives back the square and the points, and
#     the cut is made again over them;
#  2. a box selected, "&Convertir Sélection" (40217): a group of six polygons in the box's place;
#  3. two boolean solids (BOOL3D) of a library made for the check (two mesh boxes stored by script,
#     their records turned into BOOL3D by sqlite3), A then B selected, "Opération &Booléenne..."
#     of the Transformation menu (Alt+T, B) and its form "Opération Booléenne" accepted with
#     Return: one BOOL3D, A minus B, where A was;
#  4. "&Sol" (40166) adds a ground and opens "Colorisation" (OK with Return), "Ci&el" (40238) a
#     sky (Escape: the sky stays); the page photographed lit;
#  5. "&Coloriser..." (40026) opens the material dialog on the selected red box; a blue box selected
#     and "Appliquer" (Return) makes it red; a green box selected, "Lire couleur" clicked, the blue
#     box selected again and "Appliquer" clicked makes it green;
#  6. with the camera-path recorder open (40132), "Appliquer" with Shift held opens "Cibler
#     Composant" with the material dialog and the recorder hidden; Escape brings both back.
# Counts and colours come from scripts; screenshots (shapes-*.png) are compared at low resolution
# with tools/e2e_refs/ (MAKE_REFS=1 writes them from this run instead: look at each first).
#   tools/shapes_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=shapes-e2e
source "$(dirname "$0")/e2e_session.sh"
# The library of the boolean solids: a table of the default database in the session's home.
DB="$OUT/home/.local/share/modelith/modelith.db3"
mkdir -p -m 700 "$OUT/home/.local" "$OUT/home/.local/share" "$OUT/home/.local/share/modelith"
sqlite3 "$DB" "CREATE TABLE SOLIDS ( Ref VARCHAR(31) NOT NULL PRIMARY KEY, Data3D BLOB )" || fail "the library table"
start_studio || finish "shapes e2e"

run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
# A command whose dialog or form is modal: sent in the background, the dialog titled $2 awaited.
modal() { page_modal 1 "$@"; }
points() {
  local lua="local v = View(1) v:clearPoint()"
  while [ $# -ge 3 ]; do lua="$lua v:pushPoint(Vec3($1,$2,$3))"; shift 3; done
  run "$lua"
}
deselect() { run "local e = View(1):getAtomList():listHead() while e do e:select(false) e = e:listNext() end"; }
# The page's elements as "type vertices lo hi" (a group: "group N" with N children), one a line.
LIST="(function() local t = {} local e = View(1):getAtomList():listHead()
  while e do local lo, hi = e:getBBox()
    if e:isList() then local n, c = 0, e:listHead() while c do n = n + 1 c = c:listNext() end t[#t + 1] = 'group ' .. n
    else t[#t + 1] = string.format('%d %d %.1f %.1f %.1f  %.1f %.1f %.1f', e:sn(), e:getVertexIDCount(),
      lo[1], lo[2], lo[3], hi[1], hi[2], hi[3]) end
    e = e:listNext() end
  return table.concat(t, ';') end)()"
# The element at position $1 (from 1) of the main list, as Lua.
nth() { echo "(function() local e = View(1):getAtomList():listHead() for i = 2, $1 do e = e:listNext() end return e end)()"; }

MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
[ -n "$MAIN" ] || { fail "no main window"; finish "shapes e2e"; }

# ---- 1. a polygon cut through the menu ---------------------------------------------------------------
run "local p = Atom('POLYG3D', {Vec3(0,5,0), Vec3(0,5,100), Vec3(100,5,100), Vec3(100,5,0)})
  p:setColor(Color(0.8, 0.6, 0.3)) View(1):addAtom(p) p:select(true)"
points 30 5 30 70 5 30 70 5 70 30 5 70
"${X[@]}" windowfocus --sync "$MAIN"
"${X[@]}" key alt+t c
if poll dialog_shown Coupe; then
  focus_window "$DIALOG"
  "${X[@]}" key alt+i Return
  poll gone Coupe || fail "the cut dialog stayed open"
else
  fail "Alt+T, C showed no \"Coupe\""
fi
CUT=$(value "$LIST")
echo "after the cut: $CUT"
[ "$CUT" = "16 8 0.0 5.0 0.0  100.0 5.0 100.0" ] || fail "the square did not get its hole: $CUT"
[ "$(value "View(1):getPointCount()")" = 0 ] || fail "the cut left its construction points"
# One Ctrl+Z gives back the state before the cut: the square alone, whole, and the four points.
"${X[@]}" windowfocus --sync "$MAIN"
"${X[@]}" key ctrl+z
uncut() { UNCUT=$(value "$LIST"); [ "$UNCUT" = "16 4 0.0 5.0 0.0  100.0 5.0 100.0" ]; }
poll uncut || fail "Ctrl+Z after the cut: $UNCUT"
[ "$(value "View(1):getPointCount()")" = 4 ] || fail "Ctrl+Z after the cut did not give the points back"
# Cut again over the points given back: the scene of the later steps holds the square with its hole.
"${X[@]}" key alt+t c
if poll dialog_shown Coupe; then
  focus_window "$DIALOG"
  "${X[@]}" key alt+i Return
  poll gone Coupe || fail "the second cut dialog stayed open"
fi
[ "$(value "$LIST")" = "$CUT" ] || fail "the cut again over the given-back points: $(value "$LIST")"

# ---- 2. a box converted into its faces ---------------------------------------------------------------
deselect
run "local b = Atom('BOX3D', Vec3(150,0,0), Vec3(60,40,30)) b:setColor(Color(0.3, 0.6, 0.8)) View(1):addAtom(b) b:select(true)"
run "View(1):sendCmdMsg(40217)"
FIRST=$(value "(function() local e = View(1):getAtomList():listHead() local lo, hi = e:getBBox()
  local n, c = 0, e:listHead() while c do if c:sn() == 16 then n = n + 1 end c = c:listNext() end
  return string.format('%s %d %.1f %.1f %.1f %.1f %.1f %.1f', tostring(e:isList()), n, lo[1], lo[2], lo[3], hi[1], hi[2], hi[3]) end)()")
echo "the converted box: $FIRST"
FACE=$(value "(function() local c = View(1):getAtomList():listHead():listHead():getColor() local r, g, b = c:getRGB() return string.format('%.2f %.2f %.2f', r, g, b) end)()")
[ "$FACE" = "0.30 0.60 0.80" ] || fail "the faces did not keep the box's colour: $FACE"
[ "$FIRST" = "true 6 150.0 0.0 0.0 210.0 40.0 30.0" ] || fail "the box did not become six polygons in its place: $FIRST"

# ---- 3. A minus B of two boolean solids ---------------------------------------------------------------
# Two closed boxes as meshes, stored in the library; their records become BOOL3D records (type id
# 41, the mesh record then int32 1) in the database.
mesh_box() { # name x0 y0 z0 x1 y1 z1
  echo "local m = Atom('MESH3D', {Vec3($2,$3,$4), Vec3($5,$3,$4), Vec3($5,$6,$4), Vec3($2,$6,$4),
    Vec3($2,$3,$7), Vec3($5,$3,$7), Vec3($5,$6,$7), Vec3($2,$6,$7)},
    {{1,4,3,2}, {5,6,7,8}, {1,2,6,5}, {2,3,7,6}, {3,4,8,7}, {4,1,5,8}})
    m:setName('$1') say('STORED ' .. tostring(m:save(true, 'SOLIDS')))"
}
run_lua "$(mesh_box A 250 0 0 310 40 40)"
run_lua "$(mesh_box B 290 20 -10 330 60 50)"
python3 - "$DB" <<'EOF' || fail "the library records were not turned into BOOL3D"
import sqlite3, struct, sys
db = sqlite3.connect(sys.argv[1])
rows = db.execute("SELECT Ref, Data3D FROM SOLIDS").fetchall()
assert len(rows) == 2, rows
for ref, blob in rows:
    assert struct.unpack_from('<i', blob)[0] == 40 and blob[-4:] == b'\0\0\0\0'
    bool3d = struct.pack('<i', 41) + blob[4:-4] + struct.pack('<ii', 1, 0)
    db.execute("UPDATE SOLIDS SET Data3D = ? WHERE Ref = ?", (bool3d, ref))
db.commit()
EOF
deselect
run "local v = View(1) local a = Atom('3D', 'SOLIDS', 'A') a:setColor(Color(0.9, 0.85, 0.4)) v:addAtom(a)
  local b = Atom('3D', 'SOLIDS', 'B') v:addAtom(b) b:select(false) a:select(true) b:select(true)"
# "Opération &Booléenne..." of the Transformation menu (Alt+T, then B), beside "&Coupe...".
MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
focus_window "$MAIN"
SHOWN=$(window_list)
"${X[@]}" key alt+t
if poll opened_window "$SHOWN"; then
  menu_keys "$OPENED" b
  if poll dialog_shown "Opération Booléenne" && focus_window "$DIALOG"; then
    "${X[@]}" key Return
    poll gone "Opération Booléenne" || fail "the boolean form stayed open"
  else
    fail "\"Opération &Booléenne...\" showed no \"Opération Booléenne\""
  fi
else
  fail "Alt+T opened no menu"
fi
booleaned() { [ "$(value "$(nth 1):sn()")" = 41 ] && [ "$(value "View(1):getAtomList():listHead():getName()")" = A ]; }
poll booleaned || fail "no boolean result came"
RESULT=$(value "$LIST")
echo "after the boolean: $RESULT"
COUNT=$(echo "$RESULT" | tr ';' '\n' | grep -c '^41 ')
[ "$COUNT" = 1 ] || fail "expected the one result in place of both operands: $RESULT"
echo "$RESULT" | tr ';' '\n' | grep -q '^41 [0-9]* 250.0 0.0 -\?0.0  310.0 40.0 40.0$' || fail "the result is not A minus B: $RESULT"

# ---- 4. ground and sky -------------------------------------------------------------------------------
deselect
if modal 40166 Colorisation; then
  "${X[@]}" key Return
  poll gone Colorisation || fail "the ground's material dialog stayed open"
fi
if modal 40238 Colorisation; then
  "${X[@]}" key Escape
  poll gone Colorisation || fail "the sky's material dialog stayed open"
fi
run "View(1):sendCmdMsg(40022) View(1):setViewRotation({0.35, 0.6, 0}) View(1):sendCmdMsg(40017) View(1):clearPoint()"
shot_ref shapes-1-scenery.png

# ---- 5. the material dialog --------------------------------------------------------------------------
run "local v = View(1)
  local r = Atom('BOX3D', Vec3(0,0,150), Vec3(30,30,30)) r:setColor(Color(0.9, 0.1, 0.1)) v:addAtom(r) r:setName('RED')
  local g = Atom('BOX3D', Vec3(50,0,150), Vec3(30,30,30)) g:setColor(Color(0.1, 0.8, 0.1)) v:addAtom(g) g:setName('GREEN')
  local b = Atom('BOX3D', Vec3(100,0,150), Vec3(30,30,30)) b:setColor(Color(0.1, 0.1, 0.9)) v:addAtom(b) b:setName('BLUE')"
# By name: the element's script object.
named() { echo "(function() local e = View(1):getAtomList():listHead() while e and e:getName() ~= '$1' do e = e:listNext() end return e end)()"; }
only() { deselect; run "$(named "$1"):select(true)"; }
red_of() { value "(function() local c = $(named "$1"):getColor() local r, g, b = c:getRGB() return string.format('%.2f %.2f %.2f', r, g, b) end)()"; }
only RED
"${X[@]}" windowfocus --sync "$MAIN"
run "View(1):sendCmdMsg(40026)"
poll dialog_shown Colorisation || fail "40026 showed no material dialog"
MATERIAL=$DIALOG
only BLUE
focus_window "$MATERIAL"
"${X[@]}" key Return
blue_is() { [ "$(red_of BLUE)" = "$1" ]; }
poll blue_is "0.90 0.10 0.10" || fail "\"Appliquer\" did not give the dialog's red to the blue box: $(red_of BLUE)"
# "Lire couleur": its place in the dialog (212, 190 of 300 x 214 dialog units, 36 x 20).
only GREEN
GEOMETRY=$("${X[@]}" getwindowgeometry --shell "$MATERIAL")
DX=$(echo "$GEOMETRY" | sed -n 's/^X=//p'); DY=$(echo "$GEOMETRY" | sed -n 's/^Y=//p')
DW=$(echo "$GEOMETRY" | sed -n 's/^WIDTH=//p'); DH=$(echo "$GEOMETRY" | sed -n 's/^HEIGHT=//p')
"${X[@]}" mousemove $((DX + DW * 230 / 300)) $((DY + DH * 200 / 214)) click 1
SHOT_WINDOW=$MATERIAL shot_ref shapes-2-material.png
only BLUE
# "Appliquer" clicked (Return would press the focused "Lire couleur" again).
"${X[@]}" mousemove $((DX + DW * 274 / 300)) $((DY + DH * 200 / 214)) click 1
poll blue_is "0.10 0.80 0.10" || fail "\"Lire couleur\" then \"Appliquer\" did not give the green: $(red_of BLUE)"

# ---- 6. the target dialog with the view's dialogs out of its way -----------------------------------
# The camera-path recorder opened beside the material dialog; "Appliquer" with Shift held opens
# "Cibler Composant" with both hidden; Escape cancels it, both come back, no colour changes.
run "View(1):sendCmdMsg(40132)"
poll dialog_shown "0 Clich.*" || fail "40132 showed no recorder"
RECORDER=$DIALOG
focus_window "$MATERIAL"
"${X[@]}" mousemove $((DX + DW * 274 / 300)) $((DY + DH * 200 / 214)) keydown shift click 1 keyup shift
if poll dialog_shown "Cibler Composant"; then
  TARGET=$DIALOG
  window_shown "$MATERIAL" && fail "the material dialog stayed shown over the target dialog"
  window_shown "$RECORDER" && fail "the recorder stayed shown over the target dialog"
  shot shapes-3-target.png
  keys_to "$TARGET" Escape
  poll window_gone "$TARGET" || fail "Escape did not close the target dialog"
  poll window_shown "$MATERIAL" || fail "the material dialog did not come back"
  poll window_shown "$RECORDER" || fail "the recorder did not come back"
else
  fail "Shift + \"Appliquer\" showed no \"Cibler Composant\""
fi
[ "$(red_of BLUE)" = "0.10 0.80 0.10" ] || fail "the cancelled target dialog changed the blue box: $(red_of BLUE)"
finish "shapes e2e"
