#!/bin/bash
# End-to-end check of the 3D view's vertex capture, reference frame and panorama under Xvfb with
# real input (xdotool): a box 0..20 made by script and selected.
#  1. three construction points (30,0,0) (30,0,20) (30,20,20) and "&Position" > "Poin&ter" >
#     "Sommets de la Sélection Proc&hes d'un Circuit..." (40319, Alt+P, T, H): the form "Capture
#     points" takes the radius 12; the box corners within 12 of the circuit become the points, once
#     per segment they are near ((20,0,20) is near both), the circuit's own points are gone, and
#     "radius_snap_polyline" holds 12 as an 8-byte double;
#  2. two points (0,0,0) (0,10,0) and "Sommets de la Sélection d'un Côté d'un &Plan" (40324,
#     Alt+P, T, P): only corners with y > 10 are kept;
#  3. one point (5,5,5) and "Dé&finir Référentiel" (40046, Alt+P, F): the frame starts at the point,
#     which is taken away; F3 ("Position Absolue") shows the cursor (15,25,35) as 10 20 30 in the
#     frame, Return leaves it there, and 1 2 3 typed put it at (6,7,8);
#  4. one point and "&Panoramique" (40329): the form refuses the width 31 with "Too small/big size
#     (8k max) !" and shows itself again; 64 with the screen test renders on screen only (no render
#     viewer), "RT.INI" [renderer] holds ambient_ao=0.5 and kLight=50000, the settings pano_width 64.
# Screenshots: capture-circuit-form.png, capture-position.png, capture-panorama.png (not compared).
#   tools/capture_e2e.sh [build folder] [output folder]
# Exit 0 when every step came out as expected.
set -u
E2E_NAME=capture-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "capture e2e"

run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
points() {
  local lua="local v = View(1) v:clearPoint()"
  while [ $# -ge 3 ]; do lua="$lua v:pushPoint(Vec3($1,$2,$3))"; shift 3; done
  run "$lua"
}
# The construction points as "x y z" sorted, joined by ";".
POINTS="(function() local v, t = View(1), {} for i = 1, v:getPointCount() do local p = v:getPoint(i)
  t[#t + 1] = string.format('%g %g %g', p.x, p.y, p.z) end table.sort(t) return table.concat(t, ';') end)()"
CURSOR="(function() local p = View(1):getCursorPos() return string.format('%g %g %g', p.x, p.y, p.z) end)()"
SETTINGS="$OUT/home/.config/modelith/settings.reg"

MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
[ -n "$MAIN" ] || { fail "no main window"; finish "capture e2e"; }
run "local b = Atom('BOX3D', Vec3(0,0,0), Vec3(20,20,20)) View(1):addAtom(b) b:select(true)"

# Opens the main menu's "&Position" popup and sends it the keys.
position_menu() {
  focus_window "$MAIN"
  local shown
  shown=$(window_list)
  "${X[@]}" key alt+p
  poll opened_window "$shown" || { fail "Alt+P opened no menu"; return 1; }
  menu_keys "$OPENED" "$@"
}

# ---- 1. the points near a circuit ---------------------------------------------------------------------
points 30 0 0 30 0 20 30 20 20
position_menu t h
if poll dialog_shown "Capture points"; then
  focus_window "$DIALOG"
  "${X[@]}" key ctrl+a && "${X[@]}" type 12
  SHOT_WINDOW=$DIALOG shot capture-circuit-form.png
  "${X[@]}" key Return
  poll gone "Capture points" || fail "the radius form stayed open"
else
  fail "Alt+P, T, H showed no \"Capture points\""
fi
circuit() { [ "$(value "$POINTS")" = "20 0 0;20 0 20;20 0 20;20 20 20" ]; }
poll circuit || fail "the circuit captured $(value "$POINTS"), not 20 0 0;20 0 20;20 0 20;20 20 20"
RADIUS=$(python3 -c 'import struct; print(struct.pack("<d", 12).hex())')
poll grep -qi "\"radius_snap_polyline\" = binary:$RADIUS" "$SETTINGS" ||
  fail "the radius is not in the settings file: $(grep -i radius_snap "$SETTINGS" 2>/dev/null)"

# ---- 2. the points beyond a plane ---------------------------------------------------------------------
points 0 0 0 0 10 0
position_menu t p
beyond() { [ "$(value "$POINTS")" = "0 20 0;0 20 20;20 20 0;20 20 20" ]; }
poll beyond || fail "the plane captured $(value "$POINTS"), not the four corners at y 20"

# ---- 3. the reference frame and the absolute position ---------------------------------------------------
points 5 5 5
position_menu f
framed() { [ "$(value "View(1):getPointCount()")" = 0 ]; }
poll framed || fail "\"Dé&finir Référentiel\" left the construction point"
run "View(1):setCursorPos(Vec3(15,25,35))"
# F3 over the view: "Position Absolue" with the cursor in the frame.
absolute() {
  focus_window "$MAIN"
  "${X[@]}" mousemove 900 400 sleep 0.2 key F3
  poll dialog_shown "Position Absolue" || { fail "F3 showed no \"Position Absolue\""; return 1; }
  focus_window "$DIALOG"
}
if absolute; then
  # The X field read back through the clipboard, as type_to does.
  printf '' | "${ENVS[@]}" DISPLAY="$DISPLAY_NUM" timeout 10 xclip -selection clipboard 2>/dev/null
  "${X[@]}" key alt+x ctrl+a ctrl+c
  SHOWN_X=
  field_copied() { SHOWN_X=$("${ENVS[@]}" DISPLAY="$DISPLAY_NUM" timeout 10 xclip -o -selection clipboard 2>/dev/null | tr -d ' ') && [ -n "$SHOWN_X" ]; }
  poll field_copied
  SHOT_WINDOW=$DIALOG shot capture-position.png
  "${X[@]}" key Return
  poll gone "Position Absolue" || fail "the position form stayed open"
  case "$SHOWN_X" in 10|10.0*) ;; *) fail "the form showed X \"$SHOWN_X\", not 10 (the cursor in the frame)" ;; esac
fi
stays() { [ "$(value "$CURSOR")" = "15 25 35" ]; }
poll stays || fail "Return on the shown values moved the cursor to $(value "$CURSOR")"
if absolute; then
  "${X[@]}" key alt+x ctrl+a && "${X[@]}" type 1
  "${X[@]}" key alt+y ctrl+a && "${X[@]}" type 2
  "${X[@]}" key alt+z ctrl+a && "${X[@]}" type 3
  "${X[@]}" key Return
  poll gone "Position Absolue" || fail "the position form stayed open"
fi
typed() { [ "$(value "$CURSOR")" = "6 7 8" ]; }
poll typed || fail "1 2 3 in the frame put the cursor at $(value "$CURSOR"), not 6 7 8"

# ---- 4. the panorama's form, its screen test and its settings -------------------------------------------
points 10 10 -60
SHOWN=$(window_list)
("${PUSH[@]}" "/View(1):sendCmdMsg(40329)" >/dev/null 2>&1 &)
if poll dialog_shown "Panoramique"; then
  focus_window "$DIALOG"
  "${X[@]}" key alt+l ctrl+a && "${X[@]}" type 31
  "${X[@]}" key Return
  poll gone "Panoramique" || fail "the width 31 did not close the form"
  if poll opened_window "$SHOWN"; then
    BOX=$OPENED
    dialog_shown "Panoramique" && fail "the form came back before the message went"
    focus_window "$BOX"
    "${X[@]}" key Return
  else
    fail "the width 31 gave no message"
  fi
  if poll dialog_shown "Panoramique"; then
    focus_window "$DIALOG"
    "${X[@]}" key alt+l ctrl+a && "${X[@]}" type 64
    "${X[@]}" key Return
    poll gone "Panoramique" || fail "the width 64 did not close the form"
  else
    fail "the form did not come back after the refused width"
  fi
else
  fail "40329 showed no \"Panoramique\""
fi
"${PUSH[@]}" /=0 >/dev/null 2>&1 || fail "the studio does not answer after the panorama"
shot capture-panorama.png
rt_ini() { find "$OUT/home" -name RT.INI 2>/dev/null | head -1; }
INI=$(rt_ini)
grep -q "^ambient_ao=0.5" "$INI" 2>/dev/null || fail "RT.INI holds no ambient_ao=0.5: $(cat "$INI" 2>/dev/null)"
grep -q "^kLight=50000" "$INI" 2>/dev/null || fail "RT.INI holds no kLight=50000"
WIDTH=$(python3 -c 'import struct; print(struct.pack("<i", 64).hex())')
grep -qi "\"pano_width\" = binary:$WIDTH" "$SETTINGS" || fail "pano_width is not 64: $(grep -i pano_ "$SETTINGS")"
# The screen test opens no window (no render viewer): once its render has gone, the windows are
# those shown before the command.
as_before() { [ "$(window_list)" = "$SHOWN" ]; }
poll as_before || fail "a window stayed open after the screen test: $(window_list | tr '\n' ' ') (before: $(echo $SHOWN))"
finish "capture e2e"
