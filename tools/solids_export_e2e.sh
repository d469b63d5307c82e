#!/bin/bash
# End-to-end check of the exported geometry of the 3D element kinds under Xvfb: one element of
# each kind made in the running studio, by script (Atom(...)) or by its creation command from
# construction points (the forms that open answered with Return, the walls dialog with Escape), each named after what it must
# be; the page exported as OBJ through "Fichier / Exporter" (40286) opened from the main menu's
# keys; and every object of the file judged by tools/obj_solids_check.py, which reads only the OBJ
# text: each face wound counter-clockwise seen from the side its normals point to, closed kinds
# closed 2-manifold with a positive volume, the walls closed but for their floor, open kinds wound
# one way. The page is photographed lit (solids-export-page.png).
#   tools/solids_export_e2e.sh [build folder] [output folder]
# Exit 0 when every object is right.
set -u
E2E_NAME=solids-export-e2e
source "$(dirname "$0")/e2e_session.sh"
HERE=$(cd "$(dirname "$0")/.." && pwd)
start_studio || finish "solids export e2e"
run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
[ -n "$MAIN" ] || { fail "no main window"; finish "solids export e2e"; }
run "View(1):sendCmdMsg(40022)"
NAMES=()
COUNT="(function() local n, e = 0, View(1):getAtomList():listHead() while e do n = n + 1 e = e:listNext() end return n end)()"
# The newest element of the page (the page adds at its head) named $1.
name_newest() {
  run "local e = View(1):getAtomList():listHead() if e then e:setName('$1') end"
  NAMES+=("$1")
}
# By script: Atom(KIND, ...) added to the page and named $1.
scripted() {
  run_lua "local e = $2 if not e then error('nothing made') end View(1):addAtom(e) say('made')"
  grep -qx made "$OUT/answer.txt" || { fail "$1: $2 made nothing"; return; }
  name_newest "$1"
}
# By command: the construction points set by $3, command $2 sent; with $4 a key, each form that
# opens answered with it (the command waits for it, so it runs in the background).
command() {
  local name=$1 id=$2 points=$3 answerKey=${4:-}
  local before count
  count=$(value "$COUNT")
  "${PUSH[@]}" "/local v = View(1) v:clearPoint() $points" >/dev/null 2>&1
  before=$(window_list)
  ("${PUSH[@]}" "/View(1):sendCmdMsg($id)" >"$OUT/command-$id.log" 2>&1) &
  local pending=$!
  if [ -n "$answerKey" ]; then
    local shown=0
    while wait_for 10 opened_dialog "$before"; do
      focus_window "$OPENED" && "${X[@]}" key "$answerKey"
      poll window_gone "$OPENED" || { fail "$name: the form stayed open"; break; }
      shown=1
      session_child "$pending" || break
    done
    [ "$shown" = 1 ] || fail "$name: command $id showed no form"
  fi
  wait "$pending"
  made() { [ "$(value "$COUNT")" -gt "${count:-0}" ]; }
  poll made || { fail "$name: command $id made nothing"; return; }
  name_newest "$name"
}

scripted "closed box" "Atom('BOX3D', Vec3(0, 0, 0), Vec3(100, 80, 60))"
scripted "closed cylinder" "Atom('CYLINDER3D', Vec3(200, 0, 0), Vec3(200, 100, 0), 30)"
scripted "closed prism" "Atom('PRISM3D', {{300, 0, 0}, {400, 0, 0}, {400, 0, 80}, {300, 0, 80}, {300, 90, 80}})"
scripted "closed prism drawn clockwise" "Atom('PRISM3D', {{450, 0, 0}, {450, 0, 80}, {550, 0, 80}, {550, 0, 0}, {550, 90, 0}})"
scripted "closed swept grid" "Atom('GRID3D', {{0, 0, 200}, {0, 50, 200}, {0, 100, 200}}, {{0, 0, 200}, {50, 0, 200}, {50, 0, 250}, {0, 0, 250}, {0, 0, 200}}, 'tb')"
scripted "closed cut box" "Atom('BOOL3D', {{600, 0, 0}, {700, 100, 100}})"
scripted "open polygon" "Atom('POLYG3D', {{0, 0, -200}, {100, 0, -200}, {100, 0, -100}, {0, 0, -100}})"
scripted "open bezier surface" "Atom('BEZIERSURF3D', {{{200, 0, -200}, {250, 0, -200}, {300, 0, -200}}, {{200, 0, -150}, {250, 60, -150}, {300, 0, -150}}, {{200, 0, -100}, {250, 0, -100}, {300, 0, -100}}})"
command "closed sphere" 40009 "v:pushPoint(Vec3(400, 50, -150)) v:pushPoint(Vec3(440, 50, -150))"
command "closed revolution" 40125 "v:pushPoint(Vec3(600, 0, -200)) v:pushPoint(Vec3(650, 0, -200)) v:pushPoint(Vec3(650, 80, -200)) v:pushPoint(Vec3(600, 80, -200)) v:pushPoint(Vec3(600, 0, -200)) v:pushPoint(Vec3(600, 80, -200))" Return
# The walls open their dialog on the new element: Escape leaves them as made.
command "floor walls" 40077 "v:pushPoint(Vec3(-600, 0, 0)) v:pushPoint(Vec3(-200, 0, 0)) v:pushPoint(Vec3(-200, 0, 300))" Escape
command "open poster" 32776 "v:pushPoint(Vec3(-400, 0, -300))"

# ---- the page exported as OBJ through the menu ------------------------------------------------------------
BASE=$(visible_windows)
menu_open() { [ "$(visible_windows)" -gt "$BASE" ]; }
"${X[@]}" windowfocus --sync "$MAIN" 2>/dev/null
"${X[@]}" key --window "$MAIN" alt+f
if poll menu_open; then
  "${X[@]}" key r
  if poll dialog_shown "Fichier / Exporter"; then
    focus_window "$DIALOG"
    "${X[@]}" type --delay 15 "$OUT/solids"
    "${X[@]}" key Return
  else
    fail "the menu key r showed no \"Fichier / Exporter\""
  fi
else
  fail "alt+f opened no menu"
fi
written() { [ -s "$OUT/solids.obj" ] && [ -s "$OUT/solids.mtl" ]; }
if poll written; then
  echo "--- the objects of $OUT/solids.obj:"
  /usr/bin/python3 "$HERE/tools/obj_solids_check.py" "$OUT/solids.obj" "${NAMES[@]}" ||
    fail "an exported object is not the solid or surface it must be"
else
  fail "the export wrote no $OUT/solids.obj and .mtl"
fi

run "View(1):sendCmdMsg(40017) View(1):setViewRotation({0.5, 0.6, 0})"
shot solids-export-page.png
finish "solids export e2e"
