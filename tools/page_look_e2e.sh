#!/bin/bash
# End-to-end check of what the studio draws on its pages, under Xvfb with real input (xdotool) and
# pushbuild:
#  1. a right click on the 3D view and one on the 2D view each place a construction point, which
#     is drawn (its olive square shows);
#  2. a polygon a script puts on the 2D page takes the view's starting style: a black outline and
#     a white inside (no mid-grey anywhere);
#  3. a picture (IMG2D of a picture in four colours) shows its red, green, blue and yellow;
#  4. a polyline of width 8 is 2 model units thick at the scale 1/25 and 4 at 1/50, measured in
#     pixels against a thin square of 40 units around it, the view zoomed in by wheel turns;
#  5. a dashed polyline (line style 1, thin) of 30 units inside that square, in that zoomed view at
#     the scale 1/50, shows three dashes and two gaps of 5 model units each: dashes are measured
#     in model units along the line, not in pixels.
# Screenshots page-look-*.png are compared at low resolution with the references in
# tools/e2e_refs/ (compare_ref of e2e_session.sh; MAKE_REFS=1 writes them: look at each before
# committing). Only the processes started here are ended.
#   tools/page_look_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=page-look-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "page look e2e"
# The pages' drawing area on the 1280 x 900 screen of a fresh home (VIEW_AREA changes it).
AREA=${VIEW_AREA:-1094x552+86+190}

# Questions about a screenshot's pixels inside AREA (tools/e2e_pixels.py says which).
pixels() { /usr/bin/python3 "$(dirname "$0")/e2e_pixels.py" "$AREA" "$1" "$OUT/$2" "${@:3}"; }
# The active view's construction points, and its elements deselected (their handles hide lines).
points() { "${PUSH[@]}" "/local f = io.open('$OUT/n.txt', 'w') f:write(View():getPointCount()) f:close()" >/dev/null 2>&1; cat "$OUT/n.txt"; }
deselect() {
  "${PUSH[@]}" "/local v = View() local e = v:getAtomList():listHead() while e do e:select(false) e = e:listNext() end v:clearPoint() v:refresh()" >/dev/null
}
# Puts only the given elements (a Lua list of constructors) on the 2D page.
only() {
  "${PUSH[@]}" "/local v = View(2) local e = v:getAtomList():listHead()
    while e do e:select(true) e = e:listNext() end
    v:sendCmdMsg(40044)
    for _, make in ipairs({$1}) do v:addAtom(make()) end" >/dev/null || fail "pushbuild: $1"
  deselect
}

# ==================================================================================================
# 1. Construction points by right clicks: first on the 3D view (the page shown at start), then on
#    the 2D view.
#    Points are drawn as squares of the construction points' olive (128, 128, 26).
olive() { pixels count "$1" 128 128 26 6; }
drawn() { [ "$(olive "$1")" -ge 9 ]; }
shot page-look-1-3d-before.png
"${X[@]}" mousemove 640 450 click 3
placed() { [ "$(points)" = 1 ]; }
poll placed || fail "the right click placed no point on the 3D view ($(points))"
shot_when page-look-1-3d-point.png drawn page-look-1-3d-point.png
before=$(olive page-look-1-3d-before.png); after=$(olive page-look-1-3d-point.png)
echo "3D point: $before olive pixels before the click, $after after"
[ "$before" -lt 4 ] && [ "$after" -ge 9 ] || fail "the point placed on the 3D view is not drawn"
"${X[@]}" mousemove "${TAB_X:-975}" "${TAB_Y:-776}" click 1
on2D() { "${PUSH[@]}" "/assert(View():name() == 'Page2D')" >/dev/null 2>&1; }
poll on2D || fail "the tab did not show Page2D"
"${X[@]}" mousemove 150 400 click 1
deselect
# The 2D page shown, without the 3D view's point.
undrawn() { ! drawn "$1"; }
shot_when page-look-1-2d-before.png undrawn page-look-1-2d-before.png
"${X[@]}" mousemove 700 350 click 3
poll placed || fail "the right click placed no point on the 2D view ($(points))"
shot_when page-look-1-2d-point.png drawn page-look-1-2d-point.png
before=$(olive page-look-1-2d-before.png); after=$(olive page-look-1-2d-point.png)
echo "2D point: $before olive pixels before the click, $after after"
[ "$before" -lt 4 ] && [ "$after" -ge 9 ] || fail "the point placed on the 2D view is not drawn"
compare_ref page-look-1-2d-point.png

# 2. A polygon in the view's starting style: black outline, white inside, no grey.
only "function() return Atom('POLYG2D', {Vec3(40,40), Vec3(200,40), Vec3(120,160)}) end"
shot_ref page-look-2-polygon.png
read -r X0 Y0 X1 Y1 <<<"$(pixels dark_box page-look-2-polygon.png)"
echo "polygon's dark outline: $X0 $Y0 $X1 $Y1"
if [ "$X0" = none ]; then
  fail "the polygon has no dark outline"
else
  # Its inside, a third of the way up from its base, is white; nothing of it is mid-grey.
  inside=$(convert "$OUT/page-look-2-polygon.png" -format "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]" \
    -crop "1x1+$(((X0 + X1) / 2))+$(((Y0 + 2 * Y1) / 3))" info:)
  echo "inside: $inside"
  [ "$inside" = "255 255 255" ] || fail "the polygon's inside is not white: $inside"
fi
grey=$(pixels count page-look-2-polygon.png 128 128 128 12)
[ "$grey" -lt 20 ] || fail "$grey mid-grey pixels: the polygon is drawn grey"

# 3. A picture in four colours (red and green below, blue and yellow above, 64 pixels square).
convert -size 32x32 xc:blue xc:yellow +append \( -size 32x32 xc:red xc:lime +append \) -append "$OUT/four.png"
only "function() return Atom('IMG2D', '$OUT/four.png', Vec3(100,100), 60) end"
shot_ref page-look-3-picture.png
for colour in "255 0 0 red" "0 255 0 green" "0 0 255 blue" "255 255 0 yellow"; do
  read -r r g b name <<<"$colour"
  n=$(pixels count page-look-3-picture.png "$r" "$g" "$b" 40)
  echo "picture: $n $name pixels"
  [ "$n" -ge 100 ] || fail "the picture shows no $name"
done

# 4. A polyline of width 8 inside a thin square of 40 units, zoomed in by wheel turns about the
#    square; its thickness in units is its dark run across, over the square's pixels per unit.
measure() { # scale-name expected-units
  only "function() return Atom('POLYG2D', {Vec3(300,150), Vec3(340,150), Vec3(340,190), Vec3(300,190)}) end,
        function() local l = Atom('LINE2D', {Vec3(305,170), Vec3(335,170)}) l:setStyle2D({lineWidth = 8}) return l end"
  # The square drawn, the picture before it gone.
  square_shown() {
    [ "$(pixels dark_box "page-look-4-$1-whole.png")" != none ] && [ "$(pixels count "page-look-4-$1-whole.png" 0 0 255 40)" -lt 100 ]
  }
  shot_when "page-look-4-$1-whole.png" square_shown "$1"
  read -r S0 T0 S1 T1 <<<"$(pixels dark_box "page-look-4-$1-whole.png")"
  [ "$S0" != none ] || { fail "$1: the square is not on the screen"; return; }
  local turns
  for turns in 1 2 3 4; do
    "${X[@]}" mousemove $(((S0 + S1) / 2)) $(((T0 + T1) / 2)) click 4 click 4 click 4 click 4 click 4
    sleep 0.2
  done
  # The zoom centres on a rounded pixel: the thick line's ends move by a pixel from run to run.
  REF_LIMIT=0.009 shot_ref "page-look-4-$1.png"
  read -r S0 T0 S1 T1 <<<"$(pixels dark_box "page-look-4-$1.png")"
  [ "$S0" != none ] || { fail "$1: the zoom lost the square"; return; }
  local ppu run
  ppu=$(awk -v a="$S0" -v b="$S1" 'BEGIN { print (b - a) / 40 }')
  run=$(pixels run "page-look-4-$1.png" $((S0 + (S1 - S0) / 3)) $((T0 + (T1 - T0) / 4)) $((T1 - (T1 - T0) / 4)))
  local units
  units=$(awk -v r="$run" -v p="$ppu" 'BEGIN { printf "%.2f", r / p }')
  echo "$1: the square spans $((S1 - S0)) pixels ($ppu a unit); the line is $run pixels, $units units thick"
  awk -v u="$units" -v e="$2" -v p="$ppu" 'BEGIN { exit !(u > e - 1.5 / p - 0.1 && u < e + 1.5 / p + 0.1) }' ||
    fail "$1: a width-8 polyline is $units units thick, expected $2"
}
measure scale-1-25 2
# The scale 1/50 through the print setup, as page2d_e2e.sh sets it.
WINDOWS=$(window_list)
"${X[@]}" mousemove 150 400 click 1
"${X[@]}" key alt+f
poll opened_window "$WINDOWS" || fail "Alt+F did not open the file menu"
menu_keys "$OPENED" c
opened() { DIALOG=$("${X[@]}" search --onlyvisible --name "Configuration de l'impression" 2>/dev/null | head -1); [ -n "$DIALOG" ]; }
poll opened || fail "the print setup did not open"
focus_window "$DIALOG"
"${X[@]}" key alt+e ctrl+a type 1
"${X[@]}" key Tab ctrl+a type 50
"${X[@]}" key Return
closed() { [ -z "$("${X[@]}" search --name "Configuration de l'impression" 2>/dev/null)" ]; }
poll closed || fail "the print setup did not close"
measure scale-1-50 4

# 5. Line style 1 is one unit drawn and one left out, divided by the line-width scale of 1/50
#    (0.2): 5 model units each. The thin line runs from 305 to 335 across the square (300 to 340)
#    of step 4, which stays zoomed in: dash, gap, dash, gap, dash, and a gap that ends on the
#    line's last point.
only "function() return Atom('POLYG2D', {Vec3(300,150), Vec3(340,150), Vec3(340,190), Vec3(300,190)}) end,
      function() local l = Atom('LINE2D', {Vec3(305,170), Vec3(335,170)}) l:setStyle2D({lineStyle = 1, lineWidth = 0}) return l end"
# The runs along the line's row inside the square (its outline left out), in the shot $1.
dash_runs() {
  local box
  box=$(pixels dark_box "$1")
  [ "$box" != none ] || { echo none; return; }
  read -r S0 T0 S1 T1 <<<"$box"
  pixels dashes "$1" $((S0 + 3)) $((S1 - 3)) $((T0 + 3 * (T1 - T0) / 8)) $((T0 + 5 * (T1 - T0) / 8))
}
# The square shown with the dashed line, the thick line of step 4 gone.
dashed_shown() { [ "$(dash_runs "$1" | wc -w)" -ge 3 ]; }
shot_when page-look-5-dashes.png dashed_shown page-look-5-dashes.png
runs=$(dash_runs page-look-5-dashes.png)
read -r S0 T0 S1 T1 <<<"$(pixels dark_box page-look-5-dashes.png)"
ppu=$(awk -v a="$S0" -v b="$S1" 'BEGIN { print (b - a) / 40 }')
echo "dashed line: the square spans $((S1 - S0)) pixels ($ppu a unit); runs along the line: $runs"
awk -v runs="$runs" -v p="$ppu" 'BEGIN {
    n = split(runs, r, " ")
    if (n != 5 || p < 2)
      exit 1
    for (i = 1; i <= n; ++i)
      if (r[i] / p < 5 - 1.5 / p - 0.3 || r[i] / p > 5 + 1.5 / p + 0.3)
        exit 1
  }' || fail "a dashed polyline of 30 units at 1/50 shows the runs '$runs' (pixels, $ppu a unit), expected 3 dashes and 2 gaps of 5 units"

finish "page look e2e"
