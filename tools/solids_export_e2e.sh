#!/bin/bash
# End-to-end check of the 3D element kinds' geometry under Xvfb, drawn and exported: one element of
# each kind the studio makes, by script (Atom(...)) or by its creation command from construction
# points (each form that opens answered with Return, the walls dialog with Escape), from selected
# elements (the spline surface from two spline lines, the repeat of a cube, the boolean of two
# boolean solids placed from a library) or by import (Atom('WOBJ3D', file)), a sphere and a box
# mirrored by a negative scale, each named after what it must be and laid out on a grid of its own
# cell; the grids from points begun by Ctrl-placed points; a sphere and a mirrored sphere converted
# into polygons by "&Convertir Sélection" (chosen in the main menu's "&Graphique" by its keys); a
# room of walls with a door and a window typed in the walls dialog; the scripted elements from the
# program folder (a drawn definition, a module group, the test frame module); from the library a
# legacy window (which becomes the scripted window) and a faceted solid; the kitchen's plinth,
# pelmet and cornice chosen with the mouse in the linear tool's popup. The extruded grid, the
# repeat, the boolean and the faceted cube must also enclose their closed-form volumes.
# Then:
#  1. the page exported through "Fichier / Exporter" (40286), opened from the main menu's keys, as
#     OBJ, DXF, glTF and binary STL (the file types chosen in the dialog's type list by the mouse and
#     the keyboard); each file judged by a reader of that file alone: tools/obj_solids_check.py
#     (each object wound counter-clockwise seen from the side its normals point to, closed kinds
#     closed 2-manifold with a positive volume, the walls closed but for their floor, open kinds
#     wound one way), tools/model_solids_check.py for the glTF (the same per object), the STL
#     (every facet with its normal, each closed piece positive) and the DXF (ezdxf's 3DFACEs wound
#     as the OBJ's faces on the same corners, each closed piece positive);
#  2. the page photographed lit (40022) from the front and from the back, each element fitted in
#     view (solids-lit-front.png, solids-lit-back.png), and each picture judged by
#     tools/lit_faces_check.py: every element seen, none showing faces that the light (the eye's)
#     reaches as black;
#  3. the check's negative control: the page emptied, a sound imported cube, one with inward normals
#     and one wound inward (its normals outward) photographed lit (solids-lit-control.png): both
#     faulty cubes must be found black, the sound one right.
#   tools/solids_export_e2e.sh [build folder] [output folder]
# Exit 0 when every object and picture is right.
set -u
E2E_NAME=solids-export-e2e
source "$(dirname "$0")/e2e_session.sh"
source "$(dirname "$0")/e2e_kitchen.sh"
HERE=$(cd "$(dirname "$0")/.." && pwd)
# The library of the boolean's operands: a table of the default database in the session's home.
DB="$OUT/home/.local/share/modelith/modelith.db3"
mkdir -p -m 700 "$OUT/home/.local" "$OUT/home/.local/share" "$OUT/home/.local/share/modelith"
sqlite3 "$DB" "CREATE TABLE SOLIDS ( Ref VARCHAR(31) NOT NULL PRIMARY KEY, Data3D BLOB )" || fail "the library table"
# The program folder: the shipped scripts, the drawn definitions and the module group of the
# scripted elements' tests, and their test frame module.
PROGRAM="$OUT/program"
mkdir -p "$PROGRAM/draw" "$PROGRAM/fabric"
cp -r "$HERE/data_files/." "$PROGRAM/"
cp "$HERE/scripted/tests/testdata/draw/formes.LUA" "$HERE/scripted/tests/testdata/draw/etagere.LUA" "$PROGRAM/draw/"
cp "$HERE/scripted/tests/testdata/fabric/cadre.LUA" "$PROGRAM/fabric/"
ENVS+=(MODELITH_HOME="$PROGRAM")
start_studio || finish "solids export e2e"
run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
[ -n "$MAIN" ] || { fail "no main window"; finish "solids export e2e"; }
run "View(1):sendCmdMsg(40022)"
NAMES=()
# Whether the page's first element (the newest) is a new one: every element the check made before
# it was named (a command may take elements away, as the spline surface takes its lines).
UNNAMED_HEAD="(function() local e = View(1):getAtomList():listHead() return e ~= nil and (e:getName() or '') == '' end)()"
# The newest element of the page (the page adds at its head) named $1, and moved by ($2, $3, $4)
# when given.
name_newest() {
  run "local e = View(1):getAtomList():listHead() if e then e:setName('$1')
    if ${2:-0} ~= 0 or ${3:-0} ~= 0 or ${4:-0} ~= 0 then e:transfo(Mat3():translate(${2:-0}, ${3:-0}, ${4:-0})) end end"
  NAMES+=("$1")
}
# By script: Atom(KIND, ...) added to the page and named $1.
scripted() {
  run_lua "local e = $2 if not e then error('nothing made') end View(1):addAtom(e) say('made')" >/dev/null
  grep -qx made "$OUT/answer.txt" || { fail "$1: $2 made nothing ($(cat "$OUT/answer.txt" 2>/dev/null))"; return; }
  name_newest "$1"
}
# How a form is answered (it holds the focus): as it stands; without its changes (the walls
# dialog on the new walls); the cabinet body's sizes typed first.
answer_return() { "${X[@]}" key Return; }
answer_escape() { "${X[@]}" key Escape; }
answer_tube() { "${X[@]}" type --delay 15 20; "${X[@]}" key Return; }
answer_cabinet() { "${X[@]}" type --delay 15 60; "${X[@]}" key Tab; "${X[@]}" type --delay 15 72; "${X[@]}" key Tab; "${X[@]}" type --delay 15 56; "${X[@]}" key Return; }
# By command: the construction points set by $3 (or the selection made by it), command $2 sent,
# each form that opens answered by the function $4 (default answer_return; the command waits for
# its forms, so it runs in the background); the new element named $1 and moved by ($5, $6, $7).
command() {
  local name=$1 id=$2 points=$3 answer=${4:-answer_return}
  local before
  "${PUSH[@]}" "/local v = View(1) v:clearPoint() $points" >/dev/null 2>&1
  before=$(window_list)
  ("${PUSH[@]}" "/View(1):sendCmdMsg($id)" >"$OUT/command-$id.log" 2>&1) &
  local pending=$!
  settled() { ! session_child "$pending" || opened_dialog "$before"; }
  while poll settled && session_child "$pending"; do
    focus_window "$OPENED" && "$answer"
    poll window_gone "$OPENED" || { fail "$name: the form stayed open"; break; }
  done
  wait "$pending"
  made() { [ "$(value "${MADE:-$UNNAMED_HEAD}")" = true ]; }
  poll made || { fail "$name: command $id made nothing"; return; }
  name_newest "$name" "${5:-0}" "${6:-0}" "${7:-0}"
}

# ---- one element of every kind, a cell of 200 x 200 each (x across, y up) --------------------------------
# Row 0.
scripted "closed box" "Atom('BOX3D', Vec3(0, 0, 0), Vec3(100, 80, 60))"
scripted "closed cylinder" "Atom('CYLINDER3D', Vec3(250, 0, 30), Vec3(250, 100, 30), 30)"
scripted "closed prism" "Atom('PRISM3D', {{400, 0, 0}, {500, 0, 0}, {500, 0, 80}, {400, 0, 80}, {400, 90, 80}})"
scripted "closed prism drawn clockwise" "Atom('PRISM3D', {{600, 0, 0}, {600, 0, 80}, {700, 0, 80}, {700, 0, 0}, {700, 90, 0}})"
scripted "closed swept grid" "Atom('GRID3D', {{800, 0, 0}, {800, 50, 0}, {800, 100, 0}}, {{800, 0, 0}, {850, 0, 0}, {850, 0, 50}, {800, 0, 50}, {800, 0, 0}}, 'tb')"
scripted "closed cut box" "Atom('BOOL3D', {{1000, 0, 0}, {1100, 100, 100}})"
# Row 1.
scripted "open polygon" "Atom('POLYG3D', {{0, 200, 0}, {100, 200, 0}, {100, 300, 0}, {0, 300, 0}})"
scripted "open bezier surface" "Atom('BEZIERSURF3D', {{{200, 200, 0}, {250, 200, 0}, {300, 200, 0}}, {{200, 250, 0}, {250, 250, 60}, {300, 250, 0}}, {{200, 300, 0}, {250, 300, 0}, {300, 300, 0}}})"
scripted "closed mesh" "Atom('MESH3D', {{400, 200, 0}, {500, 200, 0}, {450, 200, 80}, {450, 290, 40}}, {{1, 2, 3}, {1, 4, 2}, {2, 4, 3}, {3, 4, 1}})"
printf 'v %s\n' "600 200 0" "680 200 0" "680 280 0" "600 280 0" "600 200 80" "680 200 80" "680 280 80" "600 280 80" >"$OUT/cube.obj"
printf 'f %s\n' "1 4 3 2" "5 6 7 8" "1 2 6 5" "2 3 7 6" "3 4 8 7" "4 1 5 8" >>"$OUT/cube.obj"
scripted "closed imported mesh" "Atom('WOBJ3D', '$OUT/cube.obj')"
command "closed sphere" 40009 "v:pushPoint(Vec3(850, 250, 0)) v:pushPoint(Vec3(890, 250, 0))"
command "closed revolution" 40125 "v:pushPoint(Vec3(1050, 200, 0)) v:pushPoint(Vec3(1100, 200, 0)) v:pushPoint(Vec3(1100, 280, 0)) v:pushPoint(Vec3(1050, 280, 0)) v:pushPoint(Vec3(1050, 200, 0)) v:pushPoint(Vec3(1050, 280, 0))"
# Row 2.
command "closed torus" 40021 "v:pushPoint(Vec3(50, 450, 0)) v:pushPoint(Vec3(50, 450, 40)) v:pushPoint(Vec3(50, 450, 50))"
command "closed cone" 40161 "v:pushPoint(Vec3(250, 400, 0)) v:pushPoint(Vec3(250, 500, 0)) v:pushPoint(Vec3(270, 500, 0))"
command "open disc" 40160 "v:pushPoint(Vec3(450, 450, 0)) v:pushPoint(Vec3(500, 450, 0)) v:pushPoint(Vec3(450, 500, 0))"
command "closed text" 40060 "v:pushPoint(Vec3(30, 20, 0))"
# The text's letters are small: twenty times larger, at (600, 400).
run "local e = View(1):getAtomList():listHead() e:transfo(Mat3():scale(20, 20, 20))"
command "closed tube" 40123 "v:pushPoint(Vec3(810, 410, 0)) v:pushPoint(Vec3(890, 410, 0)) v:pushPoint(Vec3(890, 490, 0)) v:pushPoint(Vec3(810, 490, 0))" answer_tube
command "closed indexed extrusion" 40310 "v:pushPoint(Vec3(1000, 400, 0)) v:pushPoint(Vec3(1100, 400, 0)) v:pushPoint(Vec3(1100, 400, 80)) v:pushPoint(Vec3(1000, 400, 80)) v:pushPoint(Vec3(1000, 490, 80))"
# Row 3.
command "open profiled border" 40261 "v:pushPoint(Vec3(0, 600, 0)) v:pushPoint(Vec3(100, 600, 0)) v:pushPoint(Vec3(100, 700, 0)) v:pushPoint(Vec3(0, 700, 0))"
# The spline surface: two spline lines made by their command, selected in order, then 40154.
command "spline line a" 40153 "v:pushPoint(Vec3(400, 600, 0)) v:pushPoint(Vec3(450, 650, 20)) v:pushPoint(Vec3(500, 600, 0))"
command "spline line b" 40153 "v:pushPoint(Vec3(400, 700, 0)) v:pushPoint(Vec3(450, 750, 20)) v:pushPoint(Vec3(500, 700, 0))"
unset 'NAMES[-1]'; unset 'NAMES[-1]'
SELECT_LINES="local a, b for e in (function() local e = View(1):getAtomList():listHead() return function() local c = e if e then e = e:listNext() end return c end end)() do
  local n = tostring(e:getName()):lower() if n == 'spline line a' then a = e elseif n == 'spline line b' then b = e end end
  if a then a:select(true) end if b then b:select(true) end"
command "open spline surface" 40154 "$SELECT_LINES"
# Mirrored (a negative scale): a sphere made by its command at (-250, 650) and a box at (-780, 600),
# each turned over x = 0 into its cell.
command "closed mirrored sphere" 40009 "v:pushPoint(Vec3(-250, 650, 0)) v:pushPoint(Vec3(-210, 650, 0))"
run "View(1):getAtomList():listHead():transfo(Mat3():scale(-1, 1, 1))"
scripted "closed mirrored box" "Atom('BOX3D', Vec3(-780, 600, 0), Vec3(80, 80, 60))"
run "View(1):getAtomList():listHead():transfo(Mat3():scale(-1, 1, 1))"
command "open poster" 32776 "v:pushPoint(Vec3(850, 600, 0)) v:pushPoint(Vec3(850, 700, 0))"
# "&Convertir Sélection" (40217) of a sphere and of a mirrored sphere, each made by its command at
# (450, 850) and (650, 850) and selected alone: its group of polygons, which takes the sphere's
# name (emptied first), is a closed solid: its polygons named after it, the exports' objects.
# by_menu NAME KEY KEYS...: the main menu's popup of Alt+KEY opened, then the keys sent to it as it
# answers each (menu_keys); the new element named NAME. "&Convertir Sélection" is the fourth item of
# "&Graphique" with the letter C.
by_menu() {
  local name=$1 key=$2 before; shift 2
  before=$(window_list)
  "${X[@]}" windowfocus --sync "$MAIN" 2>/dev/null
  "${X[@]}" key --window "$MAIN" "alt+$key"
  poll opened_window "$before" || { fail "$name: Alt+$key opened no menu"; return; }
  menu_keys "$OPENED" "$@" || return
  made() { [ "$(value "$UNNAMED_HEAD")" = true ]; }
  poll made || { fail "$name: the menu made nothing"; return; }
  name_newest "$name"
}
SELECT_NEWEST="local e = View(1):getAtomList():listHead() local c = e while c do c:select(false) c = c:listNext() end e:select(true)"
convert_sphere() {
  command "sphere to convert" 40009 "v:pushPoint(Vec3($2, 850, 0)) v:pushPoint(Vec3($(($2 + 40)), 850, 0))"
  unset 'NAMES[-1]'
  [ -n "${3:-}" ] && run "View(1):getAtomList():listHead():transfo(Mat3():scale(-1, 1, 1))"
  run "View(1):getAtomList():listHead():setName('')"
  run "$SELECT_NEWEST"
  by_menu "$1" g c c c c Return
  run "local g = View(1):getAtomList():listHead() local c = g:listHead() while c do c:setName(g:getName()) c = c:listNext() end"
}
convert_sphere "closed converted sphere" 450
convert_sphere "closed converted mirror sphere" -650 mirrored
# Row 4: the cabinet body (its form answered as it stands) and the walls.
command "parts cabinet body" 40263 "v:pushPoint(Vec3(1000, 600, 0))" answer_cabinet
command "floor walls" 40077 "v:pushPoint(Vec3(0, 850, 0)) v:pushPoint(Vec3(150, 850, 0)) v:pushPoint(Vec3(150, 850, -100))" answer_escape
# Row 5 (above the walls): the grids made from construction points, a row or the path begun by a point placed with
# Ctrl (flag 0x4000): two rows of three points (40080), and a square profile swept along a path of
# two points (40085), closed by its caps: 50 x 50 x 100.
command "open explicit grid" 40080 "v:pushPoint(0, 1250, 0) v:pushPoint(50, 1250, 30) v:pushPoint(100, 1250, 0)
  v:pushPoint(0, 1350, 0, 0x4000) v:pushPoint(50, 1350, 30) v:pushPoint(100, 1350, 0)"
command "closed extruded grid" 40085 "v:pushPoint(200, 1250, 0) v:pushPoint(250, 1250, 0) v:pushPoint(250, 1250, 50)
  v:pushPoint(200, 1250, 50) v:pushPoint(200, 1250, 0) v:pushPoint(200, 1250, 0, 0x4000) v:pushPoint(200, 1350, 0)"
VOLUMES=("closed extruded grid=$((50 * 50 * 100))")
# The repeat (40201, "Répétiteur"): a 40 cube selected, two construction points 60 apart, the count
# typed in its form: three cubes stepped by 60. The copies are exported under the repeated
# element's name.
run_lua "local e = Atom('BOX3D', Vec3(400, 1250, 0), Vec3(40, 40, 40)) e:setName('closed repeat') View(1):addAtom(e)
  View(1):getAtomList():listHead():select(true) say('made')" >/dev/null
answer_repeat() { "${X[@]}" type --delay 15 3; "${X[@]}" key Return; }
command "closed repeat" 40201 "v:pushPoint(0, 0, 0) v:pushPoint(60, 0, 0)" answer_repeat
VOLUMES+=("closed repeat=$((3 * 40 * 40 * 40))")
# The boolean (40264, its form answered as it stands: A minus B) of two boolean solids: no creation
# item makes one, a document or a library brings them. Two closed boxes stored in the library as
# meshes, their records turned into boolean solids (type id 41: the mesh record, then int32 1),
# placed, A then B selected. A = 60 x 40 x 40, B takes a 20 x 20 x 40 corner off it.
mesh_box() { # name x0 y0 z0 x1 y1 z1
  echo "local m = Atom('MESH3D', {Vec3($2,$3,$4), Vec3($5,$3,$4), Vec3($5,$6,$4), Vec3($2,$6,$4),
    Vec3($2,$3,$7), Vec3($5,$3,$7), Vec3($5,$6,$7), Vec3($2,$6,$7)},
    {{1,4,3,2}, {5,6,7,8}, {1,2,6,5}, {2,3,7,6}, {3,4,8,7}, {4,1,5,8}})
    m:setName('$1') say(tostring(m:save(true, 'SOLIDS')))"
}
run_lua "$(mesh_box 'closed boolean' 600 1250 0 660 1290 40)" >/dev/null
run_lua "$(mesh_box 'boolean b' 640 1270 -10 680 1310 50)" >/dev/null
/usr/bin/python3 - "$DB" <<'EOF' || fail "the library records were not turned into boolean solids"
import sqlite3, struct, sys
db = sqlite3.connect(sys.argv[1])
rows = db.execute("SELECT Ref, Data3D FROM SOLIDS").fetchall()
assert len(rows) == 2, rows
for ref, blob in rows:
    assert struct.unpack_from('<i', blob)[0] == 40 and blob[-4:] == b'\0\0\0\0'
    db.execute("UPDATE SOLIDS SET Data3D = ? WHERE Ref = ?", (struct.pack('<i', 41) + blob[4:-4] + struct.pack('<ii', 1, 0), ref))
db.commit()
EOF
MADE="(function() local e = View(1):getAtomList():listHead() return e ~= nil and e:sn() == 41 and (e:getName() or ''):lower() == 'closed boolean' end)()" \
  command "closed boolean" 40264 "local e = View(1):getAtomList():listHead() while e do e:select(false) e = e:listNext() end
  local a = Atom('3D', 'SOLIDS', 'CLOSED BOOLEAN') v:addAtom(a) local b = Atom('3D', 'SOLIDS', 'BOOLEAN B') v:addAtom(b)
  b:select(false) a:select(true) b:select(true)"
VOLUMES+=("closed boolean=$((60 * 40 * 40 - 20 * 20 * 40))")

# Beside rows 0 to 5 (x from 1300): a room of walls with a door and a window, typed in the walls dialog: four corners, "&Fermer"
# ticked (a second Alt+F: "&Face Mur" comes first) and applied; "Créer" (the stop after the opening
# height) opens "Ouverture", where the position, sill, width and height are typed (each field
# reached by its label's key): a door through to the floor on segment 0, then "&>>" (the third stop
# after the segment length) and a window on segment 1; the dialog closed with Escape.
opening() {
  local O
  poll dialog_shown "Ouverture" || { fail "no opening dialog"; return 1; }
  O=$DIALOG
  focus_window "$O" || return 1
  "${X[@]}" key alt+x ctrl+a && "${X[@]}" type "$1"
  "${X[@]}" key alt+y ctrl+a && "${X[@]}" type "$2"
  "${X[@]}" key alt+l ctrl+a && "${X[@]}" type "$3"
  "${X[@]}" key Tab ctrl+a && "${X[@]}" type "$4"
  "${X[@]}" key Return
  poll gone "Ouverture" || fail "the opening dialog stayed open"
}
answer_room() {
  local D=$OPENED
  "${X[@]}" key alt+f alt+f space Return
  "${X[@]}" key alt+t Tab space
  opening 50 0 90 210 || return
  focus_window "$D" || return
  "${X[@]}" key alt+l Tab Tab Tab space
  "${X[@]}" key alt+t Tab space
  opening 100 90 120 100 || return
  focus_window "$D" || return
  "${X[@]}" key Return Escape
}
command "floor room door window" 40077 "v:pushPoint(Vec3(1300, 0, 0)) v:pushPoint(Vec3(1700, 0, 0))
  v:pushPoint(Vec3(1700, 0, 300)) v:pushPoint(Vec3(1300, 0, 300))" answer_room
ROOM="(function() local e = View(1):getAtomList():listHead() local n = 0 while e do
  if (e:getName() or ''):lower() == 'floor room door window' then n = e:sn() end e = e:listNext() end return n end)()"
[ "$(value "$ROOM")" = 17 ] || fail "the room is not a walls element"
# The scripted elements by their script keywords, from the program folder: a drawn definition
# (LUA3D: a capped prism with its outline drawn flat beside it), a module group (LGROUP3D: three
# shelves between two sides, boxes that touch: each named on its own) and the test frame module
# (LOBJ3D: closed and open pieces).
scripted "pieces drawn definition" "Atom('LUA3D', 'draw/formes', 'Prisme') e:setMatrix(Mat3():scale(80, 80, 40):translate(1300, 400, 0))"
scripted "closed module group" "Atom('LGROUP3D', 'draw/etagere', 'etagere', Mat3():scale(80, 100, 40):translate(1500, 400, 0)) e:refresh()"
unset 'NAMES[-1]'
run_lua "local k = 0 local c = View(1):getAtomList():listHead():getAtomList():listHead()
  while c do k = k + 1 c:setName('closed module group part ' .. k) c = c:listNext() end say(tostring(k))" >/dev/null
PARTS=$(cat "$OUT/answer.txt")
[ "$PARTS" = 5 ] || fail "the module group holds $PARTS elements, not its three shelves and two sides"
for k in $(seq 1 "${PARTS:-0}"); do NAMES+=("closed module group part $k"); done
SEEN_APART=$((1 - ${PARTS:-1})) # the group's parts are one element in the pictures
scripted "pieces frame module" "Atom('LOBJ3D', 'fabric/cadre', 'cadre', Mat3():scale(100, 150, 10):translate(1700, 400, 0)) e:refresh()"
# From the library (a document or library brings them): a legacy window (RUNIC3D, which becomes
# the scripted window as it is read) and a faceted solid (POLYH3D, which no creation item makes),
# a cube of 80 built face by face; both records written into the library's table.
/usr/bin/python3 - "$DB" "$HERE/tools" <<'EOF2' || fail "the library records of the legacy window and the faceted solid"
import sqlite3, struct, sys
sys.path.insert(0, sys.argv[2])
import runic_fixture as rf
corners = [(x, y, z) for z in (0, 80) for y in (0, 80) for x in (0, 80)]
faces = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (1, 3, 7, 5), (3, 2, 6, 7), (2, 0, 4, 6)]
cube = (rf.header(19) + rf.default_colour() + struct.pack("<BH", 100, len(corners)) +
        b"".join(struct.pack("<3f", *p) for p in corners) + struct.pack("<H", 0) +
        b"".join(struct.pack("<HBiHH4H", 4, 100, 0, 0, 4, *f) for f in faces) + struct.pack("<H", 0))
db = sqlite3.connect(sys.argv[1])
for ref, record in (("RUNIC WINDOW", rf.slot_record("B", rf.default_colour(), (0, 0, 0))), ("POLYHEDRON", cube)):
    db.execute("INSERT INTO SOLIDS VALUES (?, ?)", (ref, record + struct.pack("<i", 0)))
db.commit()
EOF2
scripted "pieces legacy window" "Atom('3D', 'SOLIDS', 'RUNIC WINDOW') e:transfo(Mat3():translate(1300, 700, 0))"
[ "$(value "View(1):getAtomList():listHead():sn()")" = 44 ] || fail "the legacy window did not become the scripted window"
scripted "closed polyhedron" "Atom('3D', 'SOLIDS', 'POLYHEDRON') e:transfo(Mat3():translate(1500, 700, 0))"
[ "$(value "View(1):getAtomList():listHead():sn()")" = 19 ] || fail "the library's faceted solid is not one"
VOLUMES+=("closed polyhedron=$((80 * 80 * 80))")

# Beside the room: the kitchen's linear pieces along runs of construction points, each chosen with the mouse
# in the popup of the linear tool (View():addon(0)), its form given its reference and accepted.
COUNT="View(1):getAtomList():listSize()"
# linear NAME CODE TITLE POINTS: the run's points set, the popup's entry CODE clicked, the form
# TITLE given the reference CODE and accepted; the new piece (and each of its parts) named NAME.
linear() {
  local name=$1 code=$2 title=$3 before menu= count
  run "local e = View(1):getAtomList():listHead() while e do e:select(false) e = e:listNext() end
    local v = View(1) v:clearPoint() $4"
  count=$(value "$COUNT")
  before=$(window_list)
  ("${PUSH[@]}" "/View(1):addon(0)" >"$OUT/linear-$code.log" 2>&1 &)
  popup_shown() { menu=$(comm -13 <(echo "$before") <(window_list) | head -1); [ -n "$menu" ]; }
  poll popup_shown || { fail "$name: addon(0) showed no popup"; return; }
  click_entry "$menu" "$code"
  poll dialog_shown "$title" || { fail "$name: entry $code showed no \"$title\""; return; }
  focus_window "$DIALOG" || return
  "${X[@]}" key ctrl+a && "${X[@]}" type "$code"
  "${X[@]}" key Return
  poll gone "$title" || fail "$name: the form \"$title\" stayed open"
  made() { [ "$(value "$COUNT")" -gt "$count" ] 2>/dev/null; }
  # Where no walls tell the profile's side the tool asks (the page answers no request meanwhile):
  # its first choice (+z) accepted.
  asked_or_made() { opened_window "$before" || made; }
  poll asked_or_made || { fail "$name: entry $code made nothing"; return; }
  if opened_window "$before"; then
    focus_window "$OPENED" && "${X[@]}" key Return
    poll made || { fail "$name: entry $code made nothing"; return; }
  fi
  # The new elements (the page adds at its head) named, and the parts of each.
  run "local function name(e) e:setName('$name') local ok, list = pcall(function() return e:getAtomList() end)
      if ok and list then local c = list:listHead() while c do name(c) c = c:listNext() end end end
    local e = View(1):getAtomList():listHead()
    for k = 1, $COUNT - $count do name(e) e = e:listNext() end"
  NAMES+=("$name")
  KITCHEN+=("$name")
}
KITCHEN=()
# The plinth rises from the floor to its run, the pelmet and the cornice hang at theirs.
linear "open kitchen plinth" 001 "Socle." "v:pushPoint(1800, 10, 0) v:pushPoint(1950, 10, 0)"
linear "open kitchen pelmet" 005 "Cache-lumière." "v:pushPoint(1800, 150, 0) v:pushPoint(1950, 150, 0)"
linear "open kitchen cornice" 306 "Corniche." "v:pushPoint(1800, 250, 0) v:pushPoint(1950, 250, 0)"

# ---- the page exported through the menu ---------------------------------------------------------------
BASE=$(visible_windows)
# "Fichier / Exporter" by the menu's keys, the path $1 typed, with $2 first the file type starting
# with $2 chosen.
export_as() {
  menu_file_dialog r "Fichier / Exporter" "$1" "${2:-}" || return 1
  poll gone "Fichier / Exporter" || fail "the export dialog stayed open"
}
written() { [ -s "$1" ]; }
judge() {
  local file=$1; shift
  if poll written "$file"; then
    echo "--- $file:"
    /usr/bin/python3 "$@" || fail "$file: an exported object is not the solid or surface it must be"
  else
    fail "the export wrote no $file"
  fi
}
export_as "$OUT/solids"
poll written "$OUT/solids.mtl" || fail "the OBJ export wrote no material file"
judge "$OUT/solids.obj" "$HERE/tools/obj_solids_check.py" "$OUT/solids.obj" "${NAMES[@]}" "${VOLUMES[@]}"
export_as "$OUT/solids-dxf" "Autocad"
judge "$OUT/solids-dxf.dxf" "$HERE/tools/model_solids_check.py" dxf "$OUT/solids-dxf.dxf" "$OUT/solids.obj"
export_as "$OUT/solids.gltf" "GL Transmission Format v. 2 ("
judge "$OUT/solids.gltf" "$HERE/tools/model_solids_check.py" gltf "$OUT/solids.gltf" "${NAMES[@]}" --like "$OUT/solids.obj"
export_as "$OUT/solids.stl" "Stereolithography (binary"
judge "$OUT/solids.stl" "$HERE/tools/model_solids_check.py" stl "$OUT/solids.stl"

# ---- the page lit from the front and from the back ------------------------------------------------------
# Judged by the readers only, they leave the page before the pictures: the legacy window, whose
# pane is of glass, dark by its own material, and the kitchen's pieces, thin boards and mouldings
# that are lines or touch their neighbours there.
for gone in "PIECES LEGACY WINDOW" "${KITCHEN[@]}"; do
  run "local l = View(1):getAtomList() l:listUnlink(l:listFindName(('$gone'):upper()))"
  SEEN_APART=$((SEEN_APART - 1))
done
# Nothing selected (the view then shows no element's figures over the scene), every element in one
# saturated colour (none white on the white background).
run "local e = View(1):getAtomList():listHead() while e do e:select(false) e:setColor(Color(220, 120, 60)) e = e:listNext() end View(1):refresh()"
# $2 the projection: the front (40081) or the back (40082), orthographic: every face seen faces the
# eye, and the light that comes from beside the eye reaches it.
lit() {
  run "View(1):setViewRotation({0, 0, 0}) View(1):sendCmdMsg($2) View(1):sendCmdMsg(40022) View(1):sendCmdMsg(40017)"
  window_settled "$MAIN" "$1" || fail "$1: the view did not settle"
  echo "--- $1:"
  # Every element seen but the profiled border, whose band the form makes 1 high (a line here).
  # The torus, seen edge on, is small in the picture: its rims, where the light grazes it, come
  # near a fifth of it; a face turned the wrong way is dark whole.
  /usr/bin/python3 "$HERE/tools/lit_faces_check.py" "$OUT/$1" $((${#NAMES[@]} - 1 + SEEN_APART)) 0.3 || fail "$1: an element shows black faces or is not seen"
}
lit solids-lit-front.png 40081
lit solids-lit-back.png 40082

# ---- the lit check's negative control -------------------------------------------------------------------
# The page emptied, then three imported cubes side by side: a sound one, one whose normals point
# inward (its faces wound outward) and one wound inward with its normals outward (the imported
# mesh is lit on both sides: a face seen from its back is lit by its normal turned round). Both
# faulty cubes must be found black.
cube_obj() { # file x0 normals(1 outward, -1 inward) winding(1 outward, -1 inward)
  /usr/bin/python3 - "$@" <<'EOF2'
import sys
path, x0, normal, winding = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
v = [(x0 + x, y, z) for z in (0, 80) for y in (0, 80) for x in (0, 80)]
faces = [((0, 2, 3, 1), (0, 0, -1)), ((4, 5, 7, 6), (0, 0, 1)), ((0, 1, 5, 4), (0, -1, 0)),
         ((1, 3, 7, 5), (1, 0, 0)), ((3, 2, 6, 7), (0, 1, 0)), ((2, 0, 4, 6), (-1, 0, 0))]
with open(path, "w") as out:
    out.writelines("v %g %g %g\n" % p for p in v)
    for k, (f, n) in enumerate(faces):
        out.write("vn %d %d %d\n" % tuple(normal * c for c in n))
        corners = f if winding > 0 else f[::-1]
        out.write("f " + " ".join("%d//%d" % (i + 1, k + 1) for i in corners) + "\n")
EOF2
}
cube_obj "$OUT/sound.obj" 0 1 1
cube_obj "$OUT/inward-normals.obj" 200 -1 1
cube_obj "$OUT/inward-winding.obj" 400 1 -1
run_lua "View(1):getAtomList():listSetEmpty()
  for _, f in ipairs({'sound', 'inward-normals', 'inward-winding'}) do
    local e = Atom('WOBJ3D', '$OUT/' .. f .. '.obj') e:setColor(Color(220, 120, 60)) View(1):addAtom(e) end
  View(1):refresh() say('made')" >/dev/null
grep -qx made "$OUT/answer.txt" || fail "the control cubes were not made: $(cat "$OUT/answer.txt")"
run "View(1):setViewRotation({0, 0, 0}) View(1):sendCmdMsg(40081) View(1):sendCmdMsg(40022) View(1):sendCmdMsg(40017)"
window_settled "$MAIN" solids-lit-control.png || fail "solids-lit-control.png: the view did not settle"
echo "--- solids-lit-control.png (the sound cube on the left, the two others must be black):"
/usr/bin/python3 "$HERE/tools/lit_faces_check.py" "$OUT/solids-lit-control.png" 3 >"$OUT/control.txt"
cat "$OUT/control.txt"
[ "$(sed -n 1p "$OUT/control.txt" | grep -c ': ok$')" = 1 ] && [ "$(sed -n 2,3p "$OUT/control.txt" | grep -c 'black faces')" = 2 ] ||
  fail "the lit check did not find the two faulty cubes black and the sound one right"
finish "solids export e2e"
