#!/bin/bash
# End-to-end check of the Bezier and spline elements in the studio's 3D view under Xvfb: pushbuild
# sets construction points (a Bezier surface's rows broken by flag 0x4000) and sends each creation
# command of the 3D menu ("&Polygone Bézier" 40194, "Surface &Bézier" 40142, "&Courbe Spline" 40153,
# "&Surface Spline" 40154 on two selected curves); "Surface &Bézier" again on 2 to 9 selected
# polylines; "&Graph Modifier..." (40028) on a spline opens the "Spline" dialog, answered with keys.
# The page's elements are listed by script (type id and bounding box), the project is saved with
# Ctrl+S and the studio started again on it must list the same; the saved file with the Bezier
# polygon given 3000 points must open and draw at once. Screenshots (compared with
# tools/e2e_refs/): curves-page.png (the page after "zoom all"), curves-spline-dialog.png.
#   tools/curves_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=curves-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "curves e2e"
# The 3D page's elements, one line each: type id, low and high corners of the box.
LIST="local f = io.open('OUTFILE', 'w') local e = View(1):getAtomList():listHead() while e do local lo, hi = e:getBBox() f:write(e:sn(), ' ', tostring(lo), ' ', tostring(hi), '\\n') e = e:listNext() end f:close()"
list() { rm -f "$OUT/$1"; "${PUSH[@]}" "/${LIST/OUTFILE/$OUT/$1}" >/dev/null; cat "$OUT/$1" 2>/dev/null; }
# command <id> <script setting the points>
create() {
  "${PUSH[@]}" "/local v = View(1) v:clearPoint() $2" >/dev/null
  "${PUSH[@]}" "/View(1):sendCmdMsg($1)" >/dev/null || fail "command $1 was not answered"
}
create 40194 "v:pushPoint(0,0,0) v:pushPoint(100,200,0) v:pushPoint(200,0,0) v:pushPoint(300,150,0)"
create 40142 "for r = 0, 2 do for c = 0, 2 do v:pushPoint(400 + 100 * c, 100 * r, (c % 2) * 80, (r == 1 and c == 0) and 0x4000 or 0) end end"
create 40153 "v:pushPoint(0,300,0) v:pushPoint(100,400,50) v:pushPoint(200,300,0) v:pushPoint(300,400,50)"
create 40153 "v:pushPoint(0,300,200) v:pushPoint(100,400,250) v:pushPoint(200,300,200) v:pushPoint(300,400,250)"
# The two spline lines (the last two elements made, at the head of the list) lofted.
"${PUSH[@]}" "/local l = View(1):getAtomList() l:listAt(1):select(true) l:listAt(2):select(true) View(1):sendCmdMsg(40154)" >/dev/null
# "Surface &Bézier" on N selected polylines (40149 from points), N = 2 ... 9: each gives one
# surface of N rows in place of the polylines.
for N in 2 3 4 5 6 7 8 9; do
  "${PUSH[@]}" "/local v = View(1) for i = 1, $N do v:clearPoint() for k = 0, i % 3 + 1 do v:pushPoint(600 + 60 * k, 500 + 40 * i, 20 * ((k + i) % 2) + 30 * $N) end v:sendCmdMsg(40149) end local l = v:getAtomList() for i = 1, $N do l:listAt(i):select(true) end v:sendCmdMsg(40142)" >/dev/null
done
echo "--- the page's elements (type, low and high corners):"
list before.txt
types=$(cut -d' ' -f1 "$OUT/before.txt" 2>/dev/null | sort | uniq -c | awk '{print $2 "x" $1}' | tr '\n' ' ')
echo "types: $types"
[ "$types" = "24x9 27x1 32x1 " ] || fail "expected 9 Bezier surfaces, 1 spline surface and 1 Bezier polygon"

# "&Graph Modifier..." on a spline line opens "Spline".
"${PUSH[@]}" "/local v = View(1) v:clearPoint() v:pushPoint(0,0,0) v:pushPoint(50,50,0) v:pushPoint(100,0,0) v:pushPoint(150,50,0) v:sendCmdMsg(40153)" >/dev/null
windows=$(visible_windows)
("${PUSH[@]}" "/View(1):sendCmdMsg(40028)" >"$OUT/edit.log" 2>&1) &
pending=$!
dialog() { DIALOG=$("${X[@]}" search --onlyvisible --name '^Spline$' 2>/dev/null | head -1); [ -n "$DIALOG" ]; }
if poll dialog; then
  focus_window "$DIALOG"
  shot_ref curves-spline-dialog.png
  "${X[@]}" key Return
else
  fail "40028 on a spline showed no \"Spline\" dialog"
fi
ended() { ! kill -0 "$pending" 2>/dev/null; }
poll ended || fail "the edit did not end"
wait "$pending"

"${PUSH[@]}" "/View(1):sendCmdMsg(40017)" >/dev/null
shot_ref curves-page.png
list saved-list.txt >/dev/null

# Save with Ctrl+S through the file dialog, then start again on the file.
MAIN=$("${X[@]}" search --name '^Modelith-3D' | head -1)
# The name typed over the file dialog's field and read back; the keys only while it holds the focus.
save_through_dialog "$MAIN" "$OUT/curves"
saved() { [ -s "$OUT/curves.320" ]; }
poll saved || fail "Ctrl+S wrote no $OUT/curves.320"
echo "--- the studio started again on the saved project"
restart_studio "$OUT/curves.320" || finish "curves e2e"
list reopened.txt >/dev/null
if cmp -s "$OUT/saved-list.txt" "$OUT/reopened.txt"; then
  echo "reopened: the same $(wc -l <"$OUT/reopened.txt") elements"
else
  fail "the reopened page differs:"; diff "$OUT/saved-list.txt" "$OUT/reopened.txt"
fi

# The saved Bezier polygon given 2996 more control points (x 301 ... 3296; the view places at most
# 256, so only a file holds so many): the studio opened on it and "zoom all" answer at once, the
# polygon drawn by its control points (sampling a curve of that degree took minutes a drawing).
echo "--- the studio started again on the project with a Bezier polygon of 3000 points"
python3 - "$OUT/curves.320" "$OUT/curves-long.320" <<'PY' || fail "no project with a long Bezier polygon written"
import struct, sys
data = open(sys.argv[1], 'rb').read()
# The polygon's record: int32 count 4, four 16-byte points (the second at 100, 200, 0), byte 1.
at = data.find(struct.pack('<fff', 100, 200, 0)) - 16 - 4
assert at > 0 and struct.unpack_from('<i', data, at)[0] == 4 and data[at + 4 + 64] == 1
extra = b''.join(struct.pack('<fffHH', 300 + k, 150 + 10 * (k % 2), 0, 0, 0) for k in range(1, 2997))
open(sys.argv[2], 'wb').write(data[:at] + struct.pack('<i', 3000) + data[at + 4:at + 4 + 64] + extra + data[at + 4 + 64:])
PY
restart_studio "$OUT/curves-long.320" || finish "curves e2e"
"${PUSH[@]}" "/View(1):sendCmdMsg(40017)" >/dev/null || fail "zoom all on the long Bezier polygon was not answered"
list long.txt >/dev/null
long=$(grep '^32 ' "$OUT/long.txt" 2>/dev/null)
echo "long Bezier polygon: $long"
[ "$long" = "32 Vec3(0, 0, 0, 0x0) Vec3(3296, 200, 0, 0x0)" ] || fail "the long Bezier polygon did not read back (\"$long\")"
finish "curves e2e"
