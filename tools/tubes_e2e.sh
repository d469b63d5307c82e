#!/bin/bash
# End-to-end check of the tubes and solids of revolution under Xvfb with real input (xdotool):
#  1. four tubes, each from three construction points through "&Tube..." (40123) and its dialog
#     "Tube": a diameter typed, the join chosen by its key (A&ucun, &Onglets, &Chanfreins,
#     A&rrondis) and, for two of them, the square section chosen in the section list;
#  2. a vase: a profile of four points and two axis points, "Rotation Gé&nératrice..." (40125),
#     the form "Rotation génératrice" accepted with Return (360°, 18 faces);
#  3. a line of two vertices (40149) selected, two axis points, 40125: the line turned about them;
#  4. a polygon selected and two points, "E&xtrusion" (40138): its prism along them;
#  5. the elements listed by script (type id and bounding box), the page photographed lit; a tube
#     selected, "&Graph Modifier..." (40028) opens "Tube" again, Escape closes it;
#  6. Ctrl+S saves the project; the studio started again on the file lists the same elements and
#     shows the same picture;
#  7. "&Graph Modifier..." (40028) on the turned line (its form: a half turn), on a repeater of the prism
#     made by "Ré&pétition" (40201; the form "Répétiteur" again) and on a Bezier surface (dialog
#     "Surface de Bézier": 8 steps); the elements listed, the page photographed.
# Screenshots (tubes-*.png) are compared at low resolution with tools/e2e_refs/ (MAKE_REFS=1 writes
# them from this run instead: look at each before committing it).
#   tools/tubes_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=tubes-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "tubes e2e"

run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
# The 3D page's elements as "type low high", one a line, into $OUT/$1.
list() {
  rm -f "$OUT/$1"
  run "local f = io.open('$OUT/$1.tmp', 'w') local e = View(1):getAtomList():listHead()
    while e do local lo, hi = e:getBBox()
      f:write(e:sn(), string.format(' %.1f %.1f %.1f  %.1f %.1f %.1f', lo[1], lo[2], lo[3], hi[1], hi[2], hi[3]), '\\n')
      e = e:listNext() end f:close() os.rename('$OUT/$1.tmp', '$OUT/$1')"
  cat "$OUT/$1" 2>/dev/null
}
# Construction points from "x y z" triples.
points() {
  local lua="local v = View(1) v:clearPoint()"
  while [ $# -ge 3 ]; do lua="$lua v:pushPoint(Vec3($1,$2,$3))"; shift 3; done
  run "$lua"
}
# A command whose dialog or form is modal: sent in the background, the dialog titled $2 awaited.
modal() { page_modal 1 "$@"; }
deselect() { run "local e = View(1):getAtomList():listHead() while e do e:select(false) e = e:listNext() end"; }

MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
[ -n "$MAIN" ] || { fail "no main window"; finish "tubes e2e"; }

# ---- 1. a tube per join kind, two of them square -----------------------------------------------------
# tube X JOINKEY SQUARE: the path (X,0,0) (X,0,-100) (X+60,50,-100), diameter 16.
tube() {
  points "$1" 0 0 "$1" 0 -100 $(($1 + 60)) 50 -100
  modal 40123 Tube || return
  "${X[@]}" key alt+d ctrl+a
  "${X[@]}" type 16
  "${X[@]}" key "alt+$2"
  if [ "$3" = square ]; then
    # From the join: the end caps, the smoothing, "&Fermer Section", then the section list.
    "${X[@]}" key Tab Tab Tab Tab Down
  fi
  [ "$2" = r ] && SHOT_WINDOW=$DIALOG shot_ref tubes-1-dialog.png
  "${X[@]}" key Return
  poll gone Tube || fail "the tube dialog stayed open after Return"
}
tube 0 u round
tube 100 o square
tube 200 c round
tube 300 r square

# ---- 2. a vase from points ---------------------------------------------------------------------------
# Drawn from the top down, the profile's outer side faces out in the lit view.
points 435 100 0 420 70 0 445 25 0 430 0 0 400 0 0 400 10 0
if modal 40125 "Rotation génératrice"; then
  "${X[@]}" key Return
  poll gone "Rotation génératrice" || fail "the rotation form stayed open after Return"
fi

# ---- 3. a line turned about two points ---------------------------------------------------------------
points 540 0 0 560 60 0
run "View(1):sendCmdMsg(40149)"
# The axis given downwards: the turned line shows its outer side, as the vase does.
points 520 10 0 520 0 0
if modal 40125 "Rotation génératrice"; then
  "${X[@]}" key Return
  poll gone "Rotation génératrice" || fail "the rotation form stayed open after Return"
fi

# ---- 4. a polygon extruded along two points ----------------------------------------------------------
deselect
run "local p = Atom('POLYG3D', {Vec3(620,0,0), Vec3(680,0,0), Vec3(650,0,-50)}) p:setColor(Color(0.8, 0.6, 0.3))
  View(1):addAtom(p) p:select(true)"
points 620 0 0 620 40 0
run "View(1):sendCmdMsg(40138)"

# ---- 5. the elements, the picture, the edit ----------------------------------------------------------
echo "--- the 3D page's elements (type, low and high corners):"
BEFORE=$(list before.txt)
echo "$BEFORE"
TYPES=$(echo "$BEFORE" | awk '{print $1}' | sort -n | tr '\n' ' ')
[ "$TYPES" = "20 20 20 20 21 21 23 " ] || fail "expected four tubes, two solids of revolution and a prism: $TYPES"
# The vase: its profile's widest point, 45 off the axis, on the rings every 20° (the nearest to
# the Z axis at 80°: 45 sin 80° = 44.3), from 0 to 100 high.
echo "$BEFORE" | grep -qx "21 355.0 0.0 -44.3  445.0 100.0 44.3" || fail "the vase is not where its points were"
# The line turned about x = 520: radii 20 to 40 (40 sin 80° = 39.4), 0 to 60 high.
echo "$BEFORE" | grep -qx "21 480.0 0.0 -39.4  560.0 60.0 39.4" || fail "the turned line is not where it was drawn"
deselect
run "View(1):sendCmdMsg(40022) View(1):setViewRotation({0.5, 0.6, 0}) View(1):sendCmdMsg(40017) View(1):clearPoint()"
shot_ref tubes-2-page.png
run "local e = View(1):getAtomList():listHead() while e do if e:sn() == 20 then e:select(true) break end e = e:listNext() end"
if modal 40028 Tube; then
  "${X[@]}" key Escape
  poll gone Tube || fail "Escape did not close the tube dialog"
fi
AFTER_EDIT=$(list edited.txt)
[ "$AFTER_EDIT" = "$BEFORE" ] || fail "closing the edit without a change changed the elements: $AFTER_EDIT"

# ---- 6. saved and reopened ---------------------------------------------------------------------------
deselect
rm -f "$OUT/tubes.320" # a file left by an earlier run must not pass for the saved one
# The name typed over the file dialog's field and read back; the keys only while it holds the focus.
save_through_dialog "$MAIN" "$OUT/tubes"
saved() { [ -s "$OUT/tubes.320" ]; }
poll saved || fail "Ctrl+S wrote no $OUT/tubes.320"
restart_studio "$OUT/tubes.320" || finish "tubes e2e"
REOPENED=$(list reopened.txt)
echo "--- after reopening:"
echo "$REOPENED"
[ "$REOPENED" = "$BEFORE" ] || fail "the reopened project does not hold the same elements"
run "View(1):sendCmdMsg(40022) View(1):setViewRotation({0.5, 0.6, 0}) View(1):sendCmdMsg(40017)"
shot_ref tubes-2-page.png
# The open sections ("&Fermer Section" off, the dialog's default) stay open: "&Enregistrer" (40003)
# of the reopened project writes the tubes' flags as the first save did (they came back closed,
# 0x1000 set).
# tube_flags FILE: the flags of the tube records of radius 8 (version 101, three points).
tube_flags() {
  /usr/bin/python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
head, found = struct.pack("<ii", 101, 3), []
at = data.find(head)
while at >= 0:
    flags = at + 8 + 3 * 16
    if flags + 8 <= len(data) and struct.unpack_from("<f", data, flags + 4)[0] == 8.0:
        found.append("%x" % (struct.unpack_from("<I", data, flags)[0] & 0xFFFFF))
    at = data.find(head, at + 1)
print(" ".join(found))
PY
}
FIRST_FLAGS=$(tube_flags "$OUT/tubes.320")
cp "$OUT/tubes.320" "$OUT/tubes-first.320"
FIRST_TIME=$(date -r "$OUT/tubes.320" +%s%N)
run "tools.sendCmdMsg(40003)"
saved_again() { [ -s "$OUT/tubes.320" ] && [ "$(date -r "$OUT/tubes.320" +%s%N)" != "$FIRST_TIME" ]; }
poll saved_again || fail "40003 did not save the reopened project"
echo "tube flags: first save $FIRST_FLAGS; after reopening $(tube_flags "$OUT/tubes.320")"
[ "$(echo "$FIRST_FLAGS" | wc -w)" = 4 ] || fail "the first save holds no four tubes: $FIRST_FLAGS"
[ "$(tube_flags "$OUT/tubes.320")" = "$FIRST_FLAGS" ] || fail "the reopened tubes are not saved as they were made"
for f in $FIRST_FLAGS; do (( (0x$f & 0x1000) == 0 )) || fail "a tube made with an open section was saved closed"; done

# ---- 7. "&Graph Modifier..." on a solid of revolution, a repeater and a Bezier surface -----------------
# select_first TYPE: the first element of that type id selected alone.
select_first() {
  deselect
  run "local e = View(1):getAtomList():listHead() while e do if e:sn() == $1 then e:select(true) break end e = e:listNext() end"
}
# The turned line (the first solid of revolution in the list) turned half way only: its form
# takes 180°, its rings then reach one side of the axis.
select_first 21
if modal 40028 "Rotation génératrice"; then
  "${X[@]}" key alt+a ctrl+a
  "${X[@]}" type 180
  "${X[@]}" key Return
  poll gone "Rotation génératrice" || fail "the rotation form stayed open after Return"
fi
HALF=$(list half.txt)
echo "$HALF" | grep -q "^21 480.0 0.0 -39.4  560.0 60.0 39.4$" && fail "the turned line did not take its new sweep"
echo "$HALF" | grep -Eq "^21 480.0 0.0 -?0.0  560.0 60.0 39.4$" ||
  fail "the turned line is not turned half way: $(echo "$HALF" | grep '^21 ')"
# A repeater of the prism along two points, then its form again through the edit.
select_first 23
points 620 0 0 620 0 -200
if modal 40201 "Répétiteur"; then
  "${X[@]}" key Return
  poll gone "Répétiteur" || fail "the repeater form stayed open after Return"
fi
select_first 33
if modal 40028 "Répétiteur"; then
  "${X[@]}" key Return
  poll gone "Répétiteur" || fail "the repeater's edit form stayed open after Return"
fi
# A Bezier surface from three rows of three points, its dialog 195 through the edit: 8 steps in X.
run "local v = View(1) v:clearPoint() for r = 0, 2 do for c = 0, 2 do v:pushPoint(800 + 50 * c, 30 * r, -40 * r + (c % 2) * 30, (r == 1 and c == 0) and 0x4000 or 0) end end v:sendCmdMsg(40142)"
select_first 24
if modal 40028 "Surface de Bézier"; then
  "${X[@]}" key alt+x ctrl+a
  "${X[@]}" type 8
  SHOT_WINDOW=$DIALOG shot_ref tubes-3-bezier-dialog.png
  "${X[@]}" key Return
  poll gone "Surface de Bézier" || fail "the Bezier surface dialog stayed open after Return"
fi
EDITED=$(list edited-all.txt)
echo "--- after the edits:"
echo "$EDITED"
TYPES=$(echo "$EDITED" | awk '{print $1}' | sort -n | tr '\n' ' ')
[ "$TYPES" = "20 20 20 20 21 21 24 33 " ] || fail "expected four tubes, two solids of revolution, the surface and the repeater: $TYPES"
# The repeater holds the prism twice, 200 apart along -Z.
echo "$EDITED" | grep -q "^33 620.0 0.0 -250.0  680.0 40.0 0.0$" || fail "the repeater does not hold two prisms 200 apart"
deselect
run "View(1):sendCmdMsg(40022) View(1):setViewRotation({0.5, 0.6, 0}) View(1):sendCmdMsg(40017) View(1):clearPoint()"
shot_ref tubes-4-edited.png
finish "tubes e2e"
