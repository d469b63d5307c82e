#!/bin/bash
# End-to-end check of the 3D view's own keys and right click under Xvfb with real input (xdotool):
# a box is put on the 3D page by pushbuild. The cursor keys move the cursor by the step (10) along
# x, y and z; Space, Shift+Space, Ctrl+F2 and F4 add construction points at the cursor with their
# flags; Backspace takes the last one away, Shift+Backspace all of them, and Ctrl+Z brings them
# back one record at a time. A Shift + right click near the box's corner puts the cursor on the
# corner and adds a point there with the Shift flag. With the box selected, End puts the cursor on
# its centre, Alt+Shift+Right turns it by 10 degrees about the vertical through the cursor, Insert
# with two points copies it, Delete removes the selection and Ctrl+Z appends it again, selected;
# Ctrl+Z still does so after the edit menu was last opened with nothing to undo.
# The cursor, the points and the elements are read by script after each step. Screenshot:
# view3d-keys-points.png (the points and the status line; not compared).
#   tools/view3d_keys_e2e.sh [build folder] [output folder]
# Exit 0 when every step came out as expected.
set -u
E2E_NAME=view3d-keys-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "view3d keys e2e"

CURSOR="(function() local p = View():getCursorPos() return string.format('%g %g %g', p.x, p.y, p.z) end)()"
# The points as "x y z flags" with the flags as letters: s Shift, c Ctrl, b F2, a F4.
POINTS="(function() local v, t = View(), {} for i = 1, v:getPointCount() do local q = v:getPoint(i)
  t[#t + 1] = string.format('%g %g %g %s%s%s%s', q.x, q.y, q.z, q:isShift() and 's' or '', q:isCtrl() and 'c' or '',
  q:isBezier3() and 'b' or '', q:isArc() and 'a' or '') end return table.concat(t, ',') end)()"
COUNT="(function() local n, e = 0, View():getAtomList():listHead() while e do n = n + 1 e = e:listNext() end return n end)()"
# The elements in list order: "x-axis of the matrix, translation, s(elected) or f(ree)".
ELEMENTS="(function() local t, e = {}, View():getAtomList():listHead() while e do local m = tostring(e:getMatrix())
  t[#t + 1] = m .. (e:isSelected() and ' s' or ' f') e = e:listNext() end return table.concat(t, ';') end)()"
is() { [ "$(value "$1")" = "$2" ]; }
expect() { # expect WHAT EXPRESSION VALUE
  poll is "$2" "$3" || fail "$1: $(value "$2"), not $3"
}

"${PUSH[@]}" "/View():addAtom(Atom('BOX3D', Vec3(0,0,0), Vec3(100,100,100)))" >/dev/null 2>&1 ||
  fail "the box was not added"
expect "the box" "$COUNT" 1
# A click on the empty page gives the window and the view the keyboard (no window manager here);
# it also lets the box go.
MAIN=$("${X[@]}" search --name '^Modelith-3D' | head -1)
focus_window "$MAIN"
"${X[@]}" mousemove 1100 300 click 1
expect "the box after the click on the empty page" "View():getAtomList():listHead():isSelected()" false

# 1. Cursor keys: Right twice, Up, Page Up.
"${PUSH[@]}" "/View():setCursorPos(Vec3(0,0,0))" >/dev/null 2>&1
"${X[@]}" key Right Right Up Prior
expect "the cursor after Right, Right, Up, Page Up" "$CURSOR" "20 10 -10"

# 2. Points at the cursor with the keys' flags, taken away and brought back.
"${PUSH[@]}" "/View():clearPoint()" >/dev/null 2>&1
"${X[@]}" key space shift+space ctrl+F2 F4
expect "the points of Space, Shift+Space, Ctrl+F2, F4" "$POINTS" "20 10 -10 ,20 10 -10 s,20 10 -10 cb,20 10 -10 a"
"${X[@]}" key BackSpace
expect "the points after Backspace" "$POINTS" "20 10 -10 ,20 10 -10 s,20 10 -10 cb"
"${X[@]}" key shift+BackSpace
expect "the points after Shift+Backspace" "$POINTS" ""
"${X[@]}" key ctrl+z
expect "the points after one undo" "$POINTS" "20 10 -10 ,20 10 -10 s,20 10 -10 cb"
"${X[@]}" key ctrl+z
expect "the points after two undos" "$POINTS" "20 10 -10 ,20 10 -10 s,20 10 -10 cb,20 10 -10 a"

# 3. Shift + right click just beside the box's top corner on the right: the cursor snaps to a
#    corner of the box and the new point carries the Shift flag. The box's pixels come from the
#    selection's highlight (red) of a screenshot.
"${PUSH[@]}" "/View():clearPoint() View():getAtomList():listHead():select(true) View():refresh()" >/dev/null 2>&1
AREA=1090x550+86+192
red_box() {
  local w h x y
  read -r w h x y <<<"$(convert "$OUT/$1" -crop "$AREA" +repage -alpha off -separate \
    \( -clone 0 -threshold 60% \) \( -clone 1 -negate -threshold 55% \) \( -clone 2 -negate -threshold 60% \) \
    -delete 0-2 -evaluate-sequence min -format '%@' info: | sed 's/[x+]/ /g')"
  echo "$w $h $((x + 86)) $((y + 192))"
}
highlighted() {
  shot view3d-keys-selected.png >/dev/null
  read -r W H BX BY <<<"$(red_box view3d-keys-selected.png)"
  [ -n "${W:-}" ] && [ "$W" -gt 4 ] && [ "$W" -lt 1000 ]
}
poll highlighted || { fail "the box is not highlighted"; W=0; H=0; BX=0; BY=0; }
echo "box pixels: ${W}x${H} at $BX,$BY"
"${X[@]}" mousemove $((BX + W + 2)) $((BY - 2)) keydown shift click 3 keyup shift
on_corner() { [[ "$(value "$POINTS")" =~ ^(0|100)\ (0|100)\ (0|100)\ s$ ]]; }
poll on_corner || fail "the right click gave the points \"$(value "$POINTS")\", not one box corner with Shift"
expect "the cursor on the new point" "$CURSOR" "$(value "$POINTS" | cut -d' ' -f1-3)"
shot view3d-keys-points.png

# 4. End: the cursor on the selected box's centre.
"${X[@]}" key End
expect "the cursor after End" "$CURSOR" "50 50 50"

# 5. Alt+Shift+Right: a turn of 10 degrees about the vertical through the cursor (50, y, 50).
"${X[@]}" key alt+shift+Right
TURNED="Mat3={{98.4808, 0.0000, -17.3648, 0.0000},{0.0000, 100.0000, 0.0000, 0.0000},{17.3648, 0.0000, 98.4808, 0.0000},{-7.9228, 0.0000, 9.4420, 1.0000}} s"
expect "the box after Alt+Shift+Right" "$ELEMENTS" "$TURNED"

# 6. Insert with the points at (50, 50, 50) and (50, 50, 150): one copy 100 further along z,
#    selected alone at the end of the list; the points are gone.
"${PUSH[@]}" "/local v = View() v:clearPoint() v:pushPoint(Vec3(50,50,50)) v:pushPoint(Vec3(50,50,150))" >/dev/null 2>&1
"${X[@]}" key Insert
COPY="Mat3={{98.4808, 0.0000, -17.3648, 0.0000},{0.0000, 100.0000, 0.0000, 0.0000},{17.3648, 0.0000, 98.4808, 0.0000},{-7.9228, 0.0000, 109.4420, 1.0000}} s"
expect "the elements after Insert" "$ELEMENTS" "${TURNED% s} f;$COPY"
expect "the points after Insert" "View():getPointCount()" 0

# 7. Delete takes the copy away; Ctrl+Z appends it again, selected.
"${X[@]}" key Delete
expect "the elements after Delete" "$ELEMENTS" "${TURNED% s} f"
"${X[@]}" key ctrl+z
expect "the elements after the undo of Delete" "$ELEMENTS" "${TURNED% s} f;$COPY"

# 8. The edit menu opened while there is nothing to undo shows "Resta&urer" greyed; after the menu
#    is closed, Delete gives Ctrl+Z something to undo again, and the key brings the copy back.
"${PUSH[@]}" "/local v = View() for i = 1, 40 do v:sendCmdMsg(40006) end" >/dev/null 2>&1
# Undoing everything (back to the Insert, which recorded nothing and cut the undo list): the box's
# matrix now, free once the page is clicked.
BOX="$(value "tostring(View():getAtomList():listHead():getMatrix())") f"
WINDOWS=$(window_list)
"${X[@]}" key alt+e
poll opened_window "$WINDOWS" || fail "Alt+E opened no menu"
[ -n "${OPENED:-}" ] && { menu_keys "$OPENED" Escape; poll window_gone "$OPENED" || fail "Escape left the edit menu open"; }
"${X[@]}" mousemove 1100 300 click 1
"${PUSH[@]}" "/local e = View():getAtomList():listHead() e:listNext():select(true)" >/dev/null 2>&1
expect "the elements before Delete, past the menu" "$ELEMENTS" "$BOX;$COPY"
"${X[@]}" key Delete
expect "the elements after Delete, past the menu" "$ELEMENTS" "$BOX"
"${X[@]}" key ctrl+z
expect "the elements after Ctrl+Z, past the menu that showed it greyed" "$ELEMENTS" "$BOX;$COPY"
finish "view3d keys e2e"
