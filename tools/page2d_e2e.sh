#!/bin/bash
# End-to-end check of the studio's 2D page under Xvfb with real input events (xdotool):
#  0. pushbuild puts a triangle (40,40) (200,40) (120,160), black on white, and a text on "Page2D"; its tab is
#     clicked and a click on the grey border around the sheet leaves nothing selected;
#  1. two wheel turns away from the user zoom about a point of the triangle: the triangle's pixels
#     grow by 1 / 0.9² about that point;
#  2. Alt + wheel and Alt + Shift + wheel, towards the user, pan the view: the triangle's pixels
#     move up and right, keeping their size;
#  3. a left click inside the triangle selects it (and only it);
#  4. Shift + Right twice and Shift + Up once move it by (20, 10) model units (the cursor step, 10);
#  5. a Shift + right drag of (120, -60) pixels (after the move that starts it) moves it by that many
#     pixels in model units;
#  6. Ctrl+Z puts its vertices back exactly where the keys left them, three more where they began;
#  7. the print setup, opened from the file menu with keys (Alt+F, C), takes the scale 1/50 typed in
#     its panel, OK: the page's scale becomes 10 / 50 and the status line's scale indicator shows
#     "1/50".
# Values are read back by script through pushbuild after each step (the vertices of the selection
# through command 40249, then the points cleared), and a screenshot is taken after each step
# (page2d-0-start.png ... page2d-6-undone.png, page2d-7-menu.png, page2d-7-dialog.png,
# page2d-7-scale.png), compared at low resolution (64 x 45) with the references in tools/e2e_refs/
# (RMSE below 0.006); the scale indicator is compared at full resolution with its reference
# (page2d-scale-1-50.png). MAKE_REFS=1 writes the references from this run instead (look at each
# before committing). Everything runs in a fresh folder with its own home and runtime folder; only
# the processes started here are ended.
#   tools/page2d_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=page2d-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "page2d e2e"

# ---- Reading the studio back --------------------------------------------------------------------
# One line per element of the active page: "type selected|free xmin ymin xmax ymax", then the
# vertices of the selection ("v x y" per point, from command 40249, the points cleared after),
# then "scale S" and "name N" of the page. Numbers as %.9g.
state() {
  rm -f "$OUT/state.txt"
  "${PUSH[@]}" "/local v = View() local f = io.open('$OUT/state.tmp', 'w')
    local e = v:getAtomList():listHead()
    while e do
      local lo, hi = e:getBBox() local x0, y0 = lo:unpack() local x1, y1 = hi:unpack()
      f:write(e:typeName(), e:isSelected() and ' selected ' or ' free ', string.format('%.9g %.9g %.9g %.9g', x0, y0, x1, y1), '\\n')
      e = e:listNext()
    end
    if v:getPointCount() == 0 then
      v:sendCmdMsg(40249)
      for i = 1, v:getPointCount() do local x, y = v:getPoint(i):unpack() f:write(string.format('v %.9g %.9g', x, y), '\\n') end
      v:clearPoint()
    end
    f:write(string.format('scale %.9g', v:getPageInfo().scale), '\\n', 'name ', v:name(), '\\n') f:close()
    os.rename('$OUT/state.tmp', '$OUT/state.txt')" >/dev/null 2>&1
  cat "$OUT/state.txt" 2>/dev/null
}
# The selection's vertices as one line "x y x y ...".
vertices() { grep '^v ' <<<"$1" | cut -d' ' -f2- | tr '\n' ' ' | sed 's/ $//'; }
# The given vertices moved by (dx, dy), formatted as the studio's floats would be after the move.
moved() {
  python3 -c "import struct, sys
v = [float(t) for t in sys.argv[3].split()]
f = lambda x: struct.unpack('f', struct.pack('f', x))[0]
print(' '.join('%.9g' % f(x + (float(sys.argv[1]) if i % 2 == 0 else float(sys.argv[2]))) for i, x in enumerate(v)))" "$1" "$2" "$3"
}

# ---- Pixels --------------------------------------------------------------------------------------
# The page's area of a screenshot: below the toolbars, above the scroll bar, left of the vertical
# one, in a fresh home's window placement on the 1280 x 900 screen (VIEW_AREA changes it).
AREA=${VIEW_AREA:-1094x552+86+190}
# The bounding box of the triangle's outline (black, or the highlight's red once selected; the
# largest patch of such pixels, so the small text beside it is not taken): "x0 y0 x1 y1" in screen
# pixels.
shape_box() { /usr/bin/python3 "$(dirname "$0")/e2e_pixels.py" "$AREA" shape_box "$OUT/$1"; }
# near A B TOLERANCE: |A - B| <= TOLERANCE.
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'; }

# ---- Screenshots ---------------------------------------------------------------------------------
# The scale indicator of the status line, at full resolution (INDICATOR changes its place).
INDICATOR=${INDICATOR:-60x16+781+766}
indicator() { convert "$OUT/$1" -crop "$INDICATOR" +repage "$OUT/$2"; }
indicator_difference() { compare -metric RMSE "$OUT/$1" "$2" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/'; }

# ==================================================================================================
# 0. The drawing on the second page, shown, nothing selected.
"${PUSH[@]}" "/=View(2):addAtom(Atom('POLYG2D', {Vec3(40,40), Vec3(200,40), Vec3(120,160)}))" >/dev/null || fail "pushbuild"
"${PUSH[@]}" "/=View(2):addAtom(Atom('TEXT2D', 'Modelith', 10))" >/dev/null || fail "pushbuild"
# The tab of the second page (TAB_X, TAB_Y move it).
"${X[@]}" mousemove "${TAB_X:-975}" "${TAB_Y:-776}" click 1
shown() { [[ "$(state)" == *"name Page2D"* ]]; }
poll shown || fail "the tab did not show Page2D"
# A click on the grey border left of the sheet selects nothing and gives the page the keys.
"${X[@]}" mousemove 150 400 click 1
nothing() { ! grep -q ' selected ' <<<"$(state)"; }
poll nothing || fail "the click beside the sheet left something selected"
START=$(state)
echo "$START"
shot_ref page2d-0-start.png
indicator page2d-0-start.png scale-before.png
read -r X0 Y0 X1 Y1 <<<"$(shape_box page2d-0-start.png)"
echo "triangle pixels: $X0 $Y0 $X1 $Y1"
[ "$X0" != none ] || { fail "the triangle is not on the screen"; finish "page2d e2e"; }

# 1. Two wheel turns away from the user at a point of the triangle: the view zooms closer by 1/0.9
#    per turn, the model point under the pointer staying in place.
PX=$(((X0 + X1) / 2)); PY=$(((Y0 * 2 + Y1) / 3))
"${X[@]}" mousemove "$PX" "$PY" click 4 click 4
zoomed() { read -r A0 B0 A1 B1 <<<"$(shape_box page2d-1-zoomed.png)"; }
shot_ref page2d-1-zoomed.png
zoomed
K=$(awk 'BEGIN { print 1 / 0.81 }')
for pair in "$A0 $X0 $PX" "$A1 $X1 $PX" "$B0 $Y0 $PY" "$B1 $Y1 $PY"; do
  read -r got was at <<<"$pair"
  want=$(awk -v w="$was" -v p="$at" -v k="$K" 'BEGIN { printf "%.1f", p + (w - p) * k }')
  near "$got" "$want" 3 || fail "zoom: a side of the triangle at $got, expected $want (pointer $PX $PY)"
done
echo "zoomed triangle pixels: $A0 $B0 $A1 $B1 (about $PX $PY by $K)"

# 2. Pan: Alt + wheel moves the view up or down, Alt + Shift + wheel left or right, by a tenth of
#    the visible extent; the triangle keeps its size on the screen.
"${X[@]}" keydown alt click 5 keyup alt
"${X[@]}" keydown alt keydown shift click 5 keyup shift keyup alt
shot_ref page2d-2-panned.png
read -r C0 D0 C1 D1 <<<"$(shape_box page2d-2-panned.png)"
echo "panned triangle pixels: $C0 $D0 $C1 $D1"
[ "$C0" != none ] || { fail "the pan lost the triangle"; C0=$A0; D0=$B0; C1=$A1; D1=$B1; }
near $((C1 - C0)) $((A1 - A0)) 2 && near $((D1 - D0)) $((B1 - B0)) 2 || fail "the pan changed the triangle's size"
# Towards the user: the view goes down and left, so the drawing moves up and right on the screen.
[ "$C0" -gt $((A0 + 5)) ] || fail "Alt + Shift + wheel towards the user did not move the drawing right"
[ "$D0" -lt $((B0 - 5)) ] || fail "Alt + wheel towards the user did not move the drawing up"

# 3. Select: a left click inside the triangle (its centroid).
"${X[@]}" mousemove $(((C0 + C1) / 2)) $(((D0 + 2 * D1) / 3)) click 1
selected() { SELECTED=$(state); grep -q '^POLYG2D selected' <<<"$SELECTED"; }
poll selected || fail "the click did not select the triangle"
grep -q '^TEXT2D free' <<<"$SELECTED" || fail "the click selected the text too"
BEFORE=$(vertices "$SELECTED")
echo "selected; vertices: $BEFORE"
[ "$BEFORE" = "40 40 200 40 120 160" ] || fail "the triangle's vertices are not those given: $BEFORE"
shot_ref page2d-3-selected.png

# 4. Shift + arrows: each press moves the selection by the cursor step (10 model units).
"${X[@]}" key shift+Right shift+Right shift+Up
WANT=$(moved 20 10 "$BEFORE")
nudged() { NUDGED=$(vertices "$(state)"); [ "$NUDGED" = "$WANT" ]; }
poll nudged || fail "Shift + arrows: vertices $NUDGED, expected $WANT"
echo "after Shift + Right, Right, Up: $NUDGED"
shot_ref page2d-4-nudged.png

# 5. Selection drag: Shift + right drag by (120, -60) pixels from inside the selection box. The drag
#    starts with the first move past the drag time and distance (12 pixels); the selection follows the
#    pointer from there.
#    The scale and place come from the panned (unselected) picture, whose box holds no handles:
#    the keys moved the triangle by (20, 10) units since.
PPU=$(awk -v a="$C0" -v b="$C1" 'BEGIN { print (b - a) / 160 }') # pixels per model unit
SX=$(awk -v a="$C0" -v b="$C1" -v p="$PPU" 'BEGIN { printf "%d", (a + b) / 2 + 20 * p }')
SY=$(awk -v a="$D0" -v b="$D1" -v p="$PPU" 'BEGIN { printf "%d", (a + 2 * b) / 3 - 10 * p }')
"${X[@]}" keydown shift mousemove "$SX" "$SY" mousedown 3 sleep 0.3 mousemove_relative -- 12 -6
for step in 1 2 3 4 5 6; do sleep 0.1; "${X[@]}" mousemove_relative -- 20 -10; done
"${X[@]}" mouseup 3 keyup shift
dragged() { DRAGGED=$(vertices "$(state)"); [ -n "$DRAGGED" ] && [ "$DRAGGED" != "$NUDGED" ]; }
poll dragged || fail "the drag did not move the triangle"
echo "after the drag: $DRAGGED"
python3 - "$NUDGED" "$DRAGGED" "$PPU" <<'EOF' || fail "the drag did not move the triangle by (120, -60) pixels"
import sys
a = [float(t) for t in sys.argv[1].split()]; b = [float(t) for t in sys.argv[2].split()]; ppu = float(sys.argv[3])
d = [(b[i] - a[i], b[i + 1] - a[i + 1]) for i in range(0, len(a), 2)]
same = all(abs(x - d[0][0]) < 1e-3 and abs(y - d[0][1]) < 1e-3 for x, y in d)
want = (120 / ppu, 60 / ppu)
print("moved by (%.4g, %.4g), expected about (%.4g, %.4g), the same for every vertex: %s" % (d[0][0], d[0][1], want[0], want[1], same))
sys.exit(0 if same and abs(d[0][0] - want[0]) < 0.04 * want[0] and abs(d[0][1] - want[1]) < 0.04 * want[1] else 1)
EOF
shot_ref page2d-5-dragged.png

# 6. Undo: Ctrl+Z takes back the drag (vertices exactly as the keys left them), three more the
#    three key moves (vertices exactly as given).
"${X[@]}" key ctrl+z
undone() { UNDONE=$(vertices "$(state)"); [ "$UNDONE" = "$NUDGED" ]; }
poll undone || fail "Ctrl+Z: vertices $UNDONE, expected $NUDGED"
echo "after Ctrl+Z: $UNDONE"
"${X[@]}" key ctrl+z ctrl+z ctrl+z
back() { BACK=$(vertices "$(state)"); [ "$BACK" = "$BEFORE" ]; }
poll back || fail "three more Ctrl+Z: vertices $BACK, expected $BEFORE"
echo "after three more: $BACK"
shot_ref page2d-6-undone.png

# 7. Print setup from the file menu: Alt+F opens "Fichier" (a new window on the screen), its item
#    "&Configuration Imprimante..." is taken by its mnemonic C; the scale is typed into the panel's
#    fraction, 1 over 50, and OK is pressed.
WINDOWS=$(window_list)
"${X[@]}" key alt+f
poll opened_window "$WINDOWS" || fail "Alt+F did not open the file menu"
shot_ref page2d-7-menu.png
# The C once the menu is painted (it takes the keys through the main window, which holds the focus).
menu_keys "$OPENED" c
DIALOG=""
opened() { DIALOG=$("${X[@]}" search --onlyvisible --name "Configuration de l'impression" 2>/dev/null | head -1); [ -n "$DIALOG" ]; }
poll opened || fail "the print setup did not open"
# Alt+E goes to the scale's numerator ("&Echelle"), Tab to its denominator.
focus_window "$DIALOG"
"${X[@]}" key alt+e ctrl+a type 1
"${X[@]}" key Tab ctrl+a type 50
shot_ref page2d-7-dialog.png
"${X[@]}" key Return
closed() { [ -z "$("${X[@]}" search --name "Configuration de l'impression" 2>/dev/null)" ]; }
poll closed || fail "the print setup did not close"
scaled() { [[ "$(state)" == *"scale 0.200000003"* ]]; }
poll scaled || fail "the page's scale is not 10/50: $(grep scale "$OUT/state.txt")"
shot_ref page2d-7-scale.png
indicator page2d-7-scale.png scale-after.png
if [ "${MAKE_REFS:-0}" = 1 ]; then
  cp "$OUT/scale-after.png" "$REFS/page2d-scale-1-50.png"
else
  d=$(indicator_difference scale-after.png "$REFS/page2d-scale-1-50.png")
  was=$(indicator_difference scale-before.png "$REFS/page2d-scale-1-50.png")
  echo "scale indicator: difference $d from the 1/50 reference ($was before the setup)"
  awk -v d="$d" 'BEGIN { exit !(d < 0.02) }' || fail "the status line does not show 1/50"
  awk -v d="$was" 'BEGIN { exit !(d > 0.05) }' || fail "the scale indicator showed 1/50 before the setup"
fi

finish "page2d e2e"
