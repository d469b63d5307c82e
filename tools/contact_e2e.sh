#!/bin/bash
# End-to-end check of the 3D view's contact move, "&Juxtaposer" (40312, key "="), under Xvfb with
# real input (xdotool): pushbuild puts a box of 100 and a wall 1000 ahead of it in x on the 3D page
# and selects the box.
#  1. Two construction points one unit apart along +x and "=": the box travels the whole 1000 and
#     touches the wall; the move uses the points up.
#  2. The same along -x (nothing lies behind the box): the box stays where it is, the points too.
#  3. Along +y, where the wall is not: the box and the points stay.
#  4. Along +x again, against the wall the box now touches: the box stays.
# The elements' boxes are read back by script after each step.
#   tools/contact_e2e.sh [build folder] [output folder]
# Exit 0 when every step came out as expected.
set -u
E2E_NAME=contact-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "contact e2e"

# The elements in list order as "low high" corners of their boxes, ';' between them.
BOXES="(function() local t, e = {}, View():getAtomList():listHead() while e do local lo, hi = e:getBBox()
  t[#t + 1] = string.format('%g %g %g %g %g %g', lo.x, lo.y, lo.z, hi.x, hi.y, hi.z) e = e:listNext() end
  return table.concat(t, ';') end)()"
is() { [ "$(value "$1")" = "$2" ]; }
expect() { # expect WHAT EXPRESSION VALUE
  poll is "$2" "$3" || fail "$1: $(value "$2"), not $3"
}

"${PUSH[@]}" "/local v = View() v:addAtom(Atom('BOX3D', Vec3(1100,0,0), Vec3(50,100,100)))
  v:addAtom(Atom('BOX3D', Vec3(0,0,0), Vec3(100,100,100)))" >/dev/null 2>&1 || fail "the boxes were not added"
expect "the box and the wall" "$BOXES" "0 0 0 100 100 100;1100 0 0 1150 100 100"
# A click on the empty page gives the window and the view the keyboard (no window manager here);
# the box is selected by script afterwards (the click lets everything go).
MAIN=$("${X[@]}" search --name '^Modelith-3D' | head -1)
focus_window "$MAIN"
"${X[@]}" mousemove 1100 300 click 1
"${PUSH[@]}" "/View():getAtomList():listHead():select(true)" >/dev/null 2>&1
expect "the box selected" "View():getAtomList():listHead():isSelected()" true

# move DX DY DZ: two construction points that far apart, then the key "=".
move() {
  "${PUSH[@]}" "/local v = View() v:clearPoint() v:pushPoint(Vec3(0,0,0)) v:pushPoint(Vec3($1,$2,$3))" >/dev/null 2>&1
  expect "two points" "View():getPointCount()" 2
  "${X[@]}" key equal
}

# 1. One unit toward the wall: carried up to it.
move 1 0 0
expect "the box moved toward the wall" "$BOXES" "1000 0 0 1100 100 100;1100 0 0 1150 100 100"
expect "the points after the move" "View():getPointCount()" 0

# 2. Away from the wall, with nothing behind: no move.
move -1 0 0
sleep 1
expect "the box moved away from the wall" "$BOXES" "1000 0 0 1100 100 100;1100 0 0 1150 100 100"
expect "the points after no move" "View():getPointCount()" 2

# 3. Across, where nothing lies: no move.
move 0 1 0
sleep 1
expect "the box moved across" "$BOXES" "1000 0 0 1100 100 100;1100 0 0 1150 100 100"
expect "the points after no move across" "View():getPointCount()" 2

# 4. Toward the wall again, which the box now touches: it stays (it went on into the wall).
move 1 0 0
sleep 1
expect "the box moved against the wall it touches" "$BOXES" "1000 0 0 1100 100 100;1100 0 0 1150 100 100"

finish "contact e2e"
