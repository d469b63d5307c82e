#!/bin/bash
# End-to-end check of vertex capture, plan-view placement and the page script toolbar in the
# studio under Xvfb. The program folder is the session's own, holding the toolbar's image strip
# (Modelith.png), an application script "Modelith" whose "ToolBar" lists one button and one label,
# and the button's script, whose OnCommand writes its value to a file. pushbuild adds two boxes;
# "&Sommets de la Sélection" (40249) turns the vertices of both into construction points (16); in
# the plan view (40251) a right drag with real input carries the first box from its centre into
# the second one's corner, and the release pushes it out until the nearest corners meet (its box
# read by script); a second drag with a left click on the way turns it by 45 degrees; a click on
# the script button writes its value (5).
# Screenshots: placement-1-plan.png (the two boxes, the first selected, and the script toolbar),
# placement-2-placed.png (after the drag), each against its reference.
#   tools/placement_e2e.sh [build folder] [output folder]
# Exit 0 when every step came out as expected.
set -u
E2E_NAME=placement-e2e
source "$(dirname "$0")/e2e_session.sh"
ROOT=$(cd "$(dirname "$0")/.." && pwd)

# The session's program folder: the shipped data, the application script and the button's script.
PROGRAM="$OUT/program"
mkdir -p "$PROGRAM"
cp -r "$ROOT/data_files/." "$PROGRAM/"
cat >"$PROGRAM/Modelith.LUA" <<LUA
return { ToolBar = {
  { id_img = '5', text = 'Placer', source = 'button', context = '23' },
  { text = 'Script' },
} }
LUA
cat >"$PROGRAM/button.LUA" <<LUA
return { OnCommand = function(value)
  local f = io.open('$OUT/button.tmp', 'w') f:write(tostring(value)) f:close()
  os.rename('$OUT/button.tmp', '$OUT/button.txt')
end }
LUA
ENVS+=(MODELITH_HOME="$PROGRAM")
start_studio || finish "placement e2e"

# The first box's bounding box, "lo hi".
FIRST="(function() local a = View():getAtomList():listHead() local lo, hi = a:getBBox()
  return tostring(lo) .. ' ' .. tostring(hi) end)()"

# 1. Two boxes 60 x 80 x 60: the second first, so that the first is the list's head and selected.
"${PUSH[@]}" "/local v = View() v:addAtom(Atom('BOX3D', Vec3(150,0,-150), Vec3(60,80,60)))
  v:addAtom(Atom('BOX3D', Vec3(0,0,0), Vec3(60,80,60)))" >/dev/null 2>&1 || fail "boxes not added"

# 2. Vertex capture: both selected (40040), 40249 gives their eight corners each, exactly.
"${PUSH[@]}" "/local v = View() v:clearPoint() v:sendCmdMsg(40040) v:sendCmdMsg(40249)" >/dev/null 2>&1
COUNT=$(value "View():getPointCount()")
echo "construction points: $COUNT"
[ "$COUNT" = "16" ] || fail "40249 gave $COUNT construction points, not 16"
CORNER=$(value "View():getPoint(16)")
echo "last point: $CORNER"
# Only the first box selected again (all inverted twice refreshes the selection box), no points.
"${PUSH[@]}" "/local v = View() v:clearPoint() local a = v:getAtomList():listHead() a:select(true)
  a:listNext():select(false) v:sendCmdMsg(40048) v:sendCmdMsg(40048)" >/dev/null 2>&1

# 3. The plan view fitted to both boxes, the first one highlighted.
"${PUSH[@]}" "/View():sendCmdMsg(40251) View():sendCmdMsg(40017)" >/dev/null 2>&1
AREA=${VIEW_AREA:-1020x550+86+192}
red_box() {
  local w h x y
  read -r w h x y <<<"$(convert "$OUT/$1" -crop "$AREA" +repage -alpha off -separate \
    \( -clone 0 -threshold 60% \) \( -clone 1 -negate -threshold 55% \) \( -clone 2 -negate -threshold 60% \) \
    -delete 0-2 -evaluate-sequence min -format '%@' info: | sed 's/[x+]/ /g')"
  local ax ay
  ax=$(echo "$AREA" | cut -d+ -f2); ay=$(echo "$AREA" | cut -d+ -f3)
  echo "$w $h $((x + ax)) $((y + ay))"
}
highlighted() {
  shot placement-1-plan.png >/dev/null
  read -r W H BX BY <<<"$(red_box placement-1-plan.png)"
  # Seen from above the box is square (the perspective picture before the plan view is not).
  [ -n "${W:-}" ] && [ "$W" -gt 10 ] && [ "$W" -lt 1000 ] && [ "$H" -gt 10 ] && [ $((W - H)) -le 2 ] &&
    [ $((H - W)) -le 2 ]
}
poll highlighted || { fail "the first box is not highlighted in the plan view"; W=60; H=60; BX=0; BY=0; }
shot_ref placement-1-plan.png
# Pixels per unit from the first box's 60 units; its centre (30, -30 in the plan).
CX=$((BX + W / 2)); CY=$((BY + H / 2))
echo "first box: ${W}x${H} at $BX,$BY, centre $CX,$CY"

# 4. A right press on the centre and a drag to the plan point (125, 75): the box then reaches 5
#    into the second one across and 15 along; the release moves its corner (155, 105) onto the
#    second box's corner (150, 90), so that it spans x 90..150 and z -90..-30.
TX=$(( CX + (125 - 30) * W / 60 )); TY=$(( CY - (75 + 30) * H / 60 ))
echo "drag to $TX,$TY"
"${X[@]}" mousemove "$CX" "$CY" mousedown 3
for step in 1 2 3 4 5 6 7 8; do
  "${X[@]}" mousemove $(( CX + (TX - CX) * step / 8 )) $(( CY + (TY - CY) * step / 8 )); sleep 0.15
done
"${X[@]}" mouseup 3
placed() { PLACED=$(value "$FIRST"); [ "$PLACED" = "Vec3(90, 0, -90, 0x0) Vec3(150, 80, -30, 0x0)" ]; }
poll placed || fail "the first box was not placed against the second: $PLACED"
echo "placed: $PLACED"
shot_ref placement-2-placed.png

# 5. Armed again on its new centre (plan 120, 60) and dragged into the free plan towards (0, -60):
#    a left click on the way turns it by an eighth of a turn (no neighbour overlaps it there), so
#    that its box grows to 60 x sqrt 2 = 84.85 across and along; the release leaves it there.
NX=$(( CX + (120 - 30) * W / 60 )); NY=$(( CY - (60 + 30) * H / 60 ))
GX=$(( CX + (0 - 30) * W / 60 )); GY=$(( CY - (-60 + 30) * H / 60 ))
"${X[@]}" mousemove "$NX" "$NY" mousedown 3
for step in 1 2 3 4; do
  "${X[@]}" mousemove $(( NX + (GX - NX) * step / 8 )) $(( NY + (GY - NY) * step / 8 )); sleep 0.15
done
"${X[@]}" click 1; sleep 0.2
for step in 5 6 7 8; do
  "${X[@]}" mousemove $(( NX + (GX - NX) * step / 8 )) $(( NY + (GY - NY) * step / 8 )); sleep 0.15
done
"${X[@]}" mouseup 3
turned() {
  TURNED=$(value "$FIRST")
  echo "$TURNED" | tr -d 'Vec3(),' | awk '{ w = $5 - $1; d = $7 - $3
    exit !(w > 84.8 && w < 84.9 && d > 84.8 && d < 84.9 && $1 < 0 && $3 > 0) }'
}
poll turned || fail "the click did not turn the first box by 45 degrees: $TURNED"
echo "turned: $TURNED"

# 6. The script button (image 5, the first of the strip docked at the page's right edge): its
#    OnCommand writes 5.
BUTTON=${SCRIPT_BUTTON:-1152 204}
pressed() { [ "$(cat "$OUT/button.txt" 2>/dev/null)" = "5" ]; }
"${X[@]}" mousemove $BUTTON click 1
poll pressed || fail "the script button did not run OnCommand(5)"
finish "placement e2e"
