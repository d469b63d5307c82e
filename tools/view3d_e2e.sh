#!/bin/bash
# End-to-end check of the 3D view under Xvfb with real input events: pushbuild puts a box on the
# 3D page; a left click at the box's pixels selects it, a Shift + right drag moves it, Ctrl+Z
# brings it back; a left drag over half the box leaves it unselected (window selection keeps only
# the elements wholly inside the frame), a left drag around all of it selects it again. The box's
# matrix is read by script before, after the move and after the undo,
# and a screenshot is taken after each step (view3d-0-box.png ... view3d-3-undone.png), compared at
# low resolution (64 x 45) with the references in tools/e2e_refs/ (compare_ref, e2e_session.sh): the same step
# differs by about 0.002 (RMSE), the box selected instead of free or moved by about 0.01. Everything runs in a fresh
# folder with its own home and runtime folder; only the processes started here are ended.
#   tools/view3d_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=view3d-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "view3d e2e"
# The box's matrix and selection as one line of text, written by the studio's script into a file.
matrix() {
  rm -f "$OUT/matrix.txt"
  "${PUSH[@]}" "/local a = View():getAtomList():listAt(1) local f = io.open('$OUT/matrix.txt', 'w') f:write(tostring(a:getMatrix()), a:isSelected() and ' selected' or ' free') f:close()" >/dev/null
  cat "$OUT/matrix.txt" 2>/dev/null || echo "no answer"
}
# The bounding box of the highlight-red pixels in the page's area of a screenshot (the selected
# box): "width height x y" in screen pixels. The area leaves out the menus, toolbars and status
# line of a fresh home's window placement on the 1280 x 900 screen (VIEW_AREA changes it).
AREA=${VIEW_AREA:-1090x550+86+192}
red_box() {
  local w h x y
  # r > 0.6, g < 0.45, b < 0.4 as thresholds of the separate channels (the last two negated).
  read -r w h x y <<<"$(convert "$OUT/$1" -crop "$AREA" +repage -alpha off -separate \
    \( -clone 0 -threshold 60% \) \( -clone 1 -negate -threshold 55% \) \( -clone 2 -negate -threshold 60% \) \
    -delete 0-2 -evaluate-sequence min -format '%@' info: | sed 's/[x+]/ /g')"
  local ax ay
  ax=$(echo "$AREA" | cut -d+ -f2); ay=$(echo "$AREA" | cut -d+ -f3)
  echo "$w $h $((x + ax)) $((y + ay))"
}

"${PUSH[@]}" "/=View():addAtom(Atom('BOX3D', Vec3(0,0,0), Vec3(100,100,100)))"; echo "exit $?"
# The new box is selected and drawn in the highlight colour: that gives its pixels (screenshots
# until it shows).
highlighted() {
  shot view3d-0-added.png >/dev/null
  read -r W H BX BY <<<"$(red_box view3d-0-added.png)"
  [ -n "${W:-}" ] && [ "$W" -gt 4 ] && [ "$W" -lt 1000 ]
}
poll highlighted || { fail "the box is not highlighted"; W=0; H=0; BX=0; BY=0; }
# In the hidden-line style a box is picked by its edges: the middle of its left edge.
CX=$((BX + 1)); CY=$((BY + H / 2))
echo "box pixels: ${W}x${H} at $BX,$BY; clicked at $CX,$CY"
# Esc in the view deselects everything.
"${X[@]}" mousemove 1100 300 sleep 0.2 key Escape
free() { BEFORE=$(matrix); [[ "$BEFORE" == *" free" ]]; }
poll free || fail "Esc did not deselect the box"
echo "box: $BEFORE"
shot_ref view3d-0-box.png
# Select: a left click on the box's edge.
"${X[@]}" mousemove "$CX" "$CY" click 1
selected() { SELECTED=$(matrix); [[ "$SELECTED" == *" selected" ]]; }
poll selected || fail "the click did not select the box"
echo "after the click: $SELECTED"
shot_ref view3d-1-selected.png
# Move: Shift + right drag 120 pixels to the right.
"${X[@]}" keydown shift mousemove "$CX" "$CY" mousedown 3
for step in 1 2 3 4 5 6; do "${X[@]}" mousemove_relative -- 20 0; sleep 0.15; done
"${X[@]}" mouseup 3 keyup shift
moved() { MOVED=$(matrix); [ "${MOVED% *}" != "${BEFORE% *}" ]; }
poll moved || fail "the drag did not move the box"
echo "after the move: $MOVED"
shot_ref view3d-2-moved.png
# Undo.
"${X[@]}" key ctrl+z
undone() { UNDONE=$(matrix); [ "${UNDONE% *}" == "${BEFORE% *}" ]; }
poll undone || fail "the undo did not bring the matrix back"
echo "after the undo: $UNDONE"
shot_ref view3d-3-undone.png
# Window selection: a left drag from above the box's left to below its middle frames half of it:
# the box, selected, is left unselected (no Shift or Ctrl held); a drag around all of it selects it.
frame_drag() { # x0 y0 x1 y1
  "${X[@]}" mousemove "$1" "$2" mousedown 1
  local step
  for step in 1 2 3 4 5 6 7 8; do
    "${X[@]}" mousemove $(($1 + ($3 - $1) * step / 8)) $(($2 + ($4 - $2) * step / 8))
    sleep 0.05
  done
  "${X[@]}" mouseup 1
}
poll selected || fail "the box is not selected before the window selection"
frame_drag $((BX - 30)) $((BY - 30)) $((BX + W / 2)) $((BY + H + 30))
poll free || fail "a frame over half the box left it selected"
echo "after a frame over half of it: $BEFORE"
frame_drag $((BX - 30)) $((BY - 30)) $((BX + W + 30)) $((BY + H + 30))
poll selected || fail "a frame around the box did not select it"
echo "after a frame around it: $SELECTED"
finish "view3d e2e"
