#!/bin/bash
# End-to-end check of element creation from construction points in the studio's 3D view under
# Xvfb: for a box (40007), a cylinder (40020) and a disc (40160), pushbuild sets two construction
# points and sends the command; the form that opens is answered with keys (a diameter of 50 for the
# cylinder, a radius of 100 for the disc, Return); the page's elements are then listed by script
# (type id and bounding box) and checked, and the page is photographed after "zoom all".
# Screenshots: form-box.png (no form: a box takes its two corners), form-cylinder.png,
# form-disc.png, page.png.
#   tools/create3d_e2e.sh [build folder] [output folder]
# Exit 0 when every element came out as expected.
set -u
E2E_NAME=create3d-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "create3d e2e"
# make <command> <name> <text typed into the form> <script setting the points>
make() {
  local id=$1 name=$2 text=$3 points=$4
  "${PUSH[@]}" "/local v = View() v:clearPoint() $points" >/dev/null
  # The command waits for its form: it runs in the background while the keys answer it.
  local windows before
  windows=$(visible_windows)
  before=$(window_list)
  ("${PUSH[@]}" "/View():sendCmdMsg($id)" >"$OUT/$name.log" 2>&1) &
  local pending=$!
  # The form is a new window on the display (the box has none: its command ends at once).
  form_shown() { [ "$(visible_windows)" -gt "$windows" ]; }
  ended() { ! kill -0 "$pending" 2>/dev/null; }
  if [ -n "$text" ]; then
    poll form_shown || fail "command $id showed no form"
    # Keys go to the window with the focus: the form must hold it before they are typed.
    local form
    form=$(comm -13 <(echo "$before") <(window_list) | head -1)
    [ -n "$form" ] && focus_window "$form"
    "${X[@]}" key ctrl+a type "$text"
    shot "form-$name.png"
    "${X[@]}" key Return
  else
    poll ended || fail "command $id did not end"
    shot "form-$name.png"
  fi
  wait "$pending"
}
make 40007 box "" "v:pushPoint(Vec3(0,0,0)) v:pushPoint(Vec3(200,150,100))"
make 40020 cylinder 50 "v:pushPoint(Vec3(400,0,0)) v:pushPoint(Vec3(400,300,0))"
make 40160 disc 100 "v:pushPoint(Vec3(-400,0,0)) v:pushPoint(Vec3(-300,0,0))"
"${PUSH[@]}" "/local f = io.open('$OUT/list.txt', 'w') local e = View():getAtomList():listHead() while e do local lo, hi = e:getBBox() f:write(e:sn(), ' ', tostring(lo), ' ', tostring(hi), '\\n') e = e:listNext() end f:close()" >/dev/null
"${PUSH[@]}" "/View():sendCmdMsg(40017)" >/dev/null
shot page.png
echo "--- the page's elements (type, low and high corners):"
cat "$OUT/list.txt" 2>/dev/null
expected="28 Vec3(-500, -100, 0, 0x0) Vec3(-300, 100, 0, 0x0)
14 Vec3(375, 0, -25, 0x0) Vec3(425, 300, 25, 0x0)
11 Vec3(0, 0, 0, 0x0) Vec3(200, 150, 100, 0x0)"
[ "$(cat "$OUT/list.txt" 2>/dev/null)" = "$expected" ] || fail "the page's elements are not (expected:)
$expected"
finish "create3d e2e"
