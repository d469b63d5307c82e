#!/bin/bash
# End-to-end check of the photon renderer under Xvfb:
#  1. pushbuild builds a box on a floor and a light ("&Spot.." 40018 at a point above them);
#  2. View():render() sends the scene: the studio starts mdlt_rt beside itself, which renders
#     ("Modelith running..."), saves "rndr.jpg" in the user's data folder and comes back idle;
#  3. xdotool on mdlt_rt's tool bar: Copy (the picture on the clipboard, read with xclip, and the
#     same picture in the window, pixel for pixel, where rays missed too), Fast AO
#     off and on (RT.INI's renderer key follows), Start (the studio sends the scene again: a second
#     render), View():render() during it (the studio's question, Yes: the renderer stops with its
#     picture and the scene follows; the render thread below the renderer's priority), Pause and
#     Stop (the render ends early and still saves its picture), Tools, Denoise..., Yes (the
#     smoothed picture saved), Start with variance_min=1e+30 (ends with its picture), Tools,
#     Parameters... (Escape changes nothing), the context menu's "About…";
#  4. a second mdlt_rt started by hand raises the first and ends at once.
# Screenshots (photon-*.png) are compared at low resolution with tools/e2e_refs/ (MAKE_REFS=1 writes
# them from this run instead: look at each before committing it).
#   tools/photon_e2e.sh [build folder] [output folder]
set -u
E2E_NAME=photon-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "photon e2e"

run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
# RT is the renderer's window once found (a later look for another title leaves it as it is).
RT=
rt_window() {
  local found
  found=$("${X[@]}" search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
  [ -n "$found" ] && RT=$found
}
result() { find "$OUT/home" -name rndr.jpg 2>/dev/null | head -1; }
rt_ini() { find "$OUT/home" -name RT.INI 2>/dev/null | head -1; }
newer() { [ -n "$(result)" ] && [ "$(result)" -nt "$OUT/mark" ]; }
# A tool bar button of mdlt_rt by its place (x from the window's left edge, in the tool bar row).
click() {
  "${X[@]}" mousemove --window "$RT" "$1" 14 click 1
}
DIALOG=
dialog_shown() { DIALOG=$("${X[@]}" search --onlyvisible --name "$1" 2>/dev/null | head -1); [ -n "$DIALOG" ]; }
# rt_menu HOW KEY...: the renderer holding the keyboard focus, its Tools menu (HOW "tools") or its
# context menu (HOW "context", a right click in the picture) opened, then the keys sent to the
# menu as it answers them (menu_keys).
rt_menu() {
  local how=$1 before; shift
  focus_window "$RT" || return 1
  before=$(window_list)
  if [ "$how" = tools ]; then click 405; else "${X[@]}" mousemove --window "$RT" 300 200 click 3; fi
  poll opened_window "$before" || { fail "$how opened no menu"; return 1; }
  menu_keys "$OPENED" "$@"
}

# ---- 1. the scene (a box is given by its corner and its size) ------------------------------------------------------------------------------------
run "local v = View(1)
  local floor = Atom('BOX3D', {-300, -10, -300}, {600, 10, 600}) floor:setColor(Color(0.8, 0.8, 0.8)) v:addAtom(floor)
  local box = Atom('BOX3D', {-50, 0, -50}, {100, 140, 100}) box:setColor(Color(0.9, 0.3, 0.2)) v:addAtom(box)
  v:clearPoint() v:pushPoint(Vec3(150, 400, 200))"
("${PUSH[@]}" "/View(1):sendCmdMsg(40018)" >/dev/null 2>&1 &)
if poll dialog_shown '^Source Lumineuse'; then
  focus_window "$DIALOG"
  "${X[@]}" key alt+n
  "${X[@]}" key Return
fi
run "View(1):clearPoint() View(1):setViewRotation({0.45, 0.6, 0}) View(1):sendCmdMsg(40017)"

# ---- 2. the render -----------------------------------------------------------------------------------
touch "$OUT/mark"
run "View():render()"
poll rt_window "Modelith running\\.\\.\\." || poll rt_window "Modelith photon renderer" || fail "mdlt_rt showed no window"
[ -n "$RT" ] || finish "photon e2e"
E2E_WAIT=$((E2E_WAIT * 3)) poll newer || fail "no rndr.jpg after the render"
poll rt_window "Modelith photon renderer" || fail "mdlt_rt did not come back idle"
grep -q "mdlt_view=1" "$(rt_ini)" 2>/dev/null || fail "View():render() did not write mdlt_view=1 into RT.INI"
if [ -n "$(result)" ]; then
  cp "$(result)" "$OUT/photon-1-rndr.jpg"
  convert "$OUT/photon-1-rndr.jpg" "$OUT/photon-1-rndr.png"
  SIZE=$(identify -format '%w %h' "$OUT/photon-1-rndr.png")
  [ "$SIZE" = "712 400" ] || fail "rndr.jpg is $SIZE, not the forced 712 x 400"
  compare_ref photon-1-rndr.png
fi
SHOT_WINDOW=$RT shot_ref photon-2-window.png

# ---- 3. the tool bar -----------------------------------------------------------------------------------
# Copy: the displayed picture on the clipboard.
click 247
poll sh -c "\"\${@}\" xclip -selection clipboard -t image/png -o > '$OUT/clip.png' 2>/dev/null && [ -s '$OUT/clip.png' ]" _ "${ENVS[@]}" env DISPLAY="$DISPLAY_NUM" ||
  fail "Copy put no picture on the clipboard"
[ "$(identify -format '%w %h' "$OUT/clip.png" 2>/dev/null)" = "712 400" ] || fail "the clipboard picture is not the render's"
# The window shows the picture it copies: also where the rays missed and on the silhouettes.
import -display "$DISPLAY_NUM" -window "$RT" "$OUT/photon-2b-window.png"
HOLDS=$(/usr/bin/python3 "$(dirname "$0")/e2e_pixels.py" "$(identify -format '%wx%h+0+0' "$OUT/photon-2b-window.png")" holds "$OUT/photon-2b-window.png" "$OUT/clip.png")
echo "the window against the copied picture: mean difference $HOLDS"
awk -v d="${HOLDS:-none}" 'BEGIN { exit !(d != "none" && d < 1.5) }' || fail "the window does not show the picture it copies (mean difference $HOLDS)"
# Fast AO off, then on again: RT.INI's renderer key follows the button.
click 325
poll grep -q "^renderer=0" "$(rt_ini)" || fail "Fast AO off did not write renderer=0"
click 325
poll grep -q "^renderer=1" "$(rt_ini)" || fail "Fast AO on did not write renderer=1"
# Start: the studio sends its scene again; Pause, then Stop end that render early.
grep -q "^pass_ao=" "$(rt_ini)" && sed -i 's/^pass_ao=.*/pass_ao=100000/' "$(rt_ini)"
touch "$OUT/mark"
click 172
poll rt_window "Modelith running\\.\\.\\." || fail "Start did not render again"
# The render runs two steps below the renderer: one of its threads at the program's nice + 2.
RTPID=$("${X[@]}" getwindowpid "$RT" 2>/dev/null)
task_nice() { sed 's/^.*) //' "$1" 2>/dev/null | awk '{print $17}'; }
lowered() {
  local base want t
  base=$(task_nice "/proc/$RTPID/stat")
  [ -n "$base" ] || return 1
  want=$((base + 2 > 19 ? 19 : base + 2))
  for t in /proc/"$RTPID"/task/*/stat; do [ "$(task_nice "$t")" = "$want" ] && return 0; done
  return 1
}
[ -n "$RTPID" ] && poll lowered || fail "no thread of the renderer runs below its priority while it renders"
# The studio's render while that one runs: its question over the studio, Yes (No is the default):
# the renderer stops, saves its picture, and the scene comes again (a render again).
touch "$OUT/mark"
BEFORE=$(window_list)
"${PUSH[@]}" "/View():render()" >/dev/null 2>&1 &
SENDER=$!
sent() { ! session_child "$SENDER"; }
if poll opened_dialog "$BEFORE" && [ "$("${X[@]}" getwindowname "$OPENED" 2>/dev/null)" = Modelith ]; then
  keys_to "$OPENED" shift+Tab space
  poll window_gone "$OPENED" || fail "the question of the busy renderer stayed open after Yes"
  E2E_WAIT=$((E2E_WAIT * 2)) poll newer || fail "Yes did not stop the busy renderer with its picture"
  # The request returns once the studio has sent the whole scene.
  poll sent || fail "the studio's render did not return after Yes"
  poll rt_window "Modelith running\\.\\.\\." || fail "the scene did not follow the stop"
else
  fail "the studio's render asked nothing while the renderer was busy"
fi
touch "$OUT/mark"
click 100
rt_window "Modelith running\\.\\.\\." || fail "the paused render ended"
click 30
E2E_WAIT=$((E2E_WAIT * 2)) poll newer || fail "Stop after Pause did not end the render with its picture"
poll rt_window "Modelith photon renderer" || fail "mdlt_rt did not come back idle after Stop"

# Tools, Denoise..., Yes: the smoothed picture is saved as rndr.jpg. The denoise is the renderer's
# own work, as long as a short render: the question waits as long as the render may.
touch "$OUT/mark"
if rt_menu tools Down Down Return && E2E_WAIT=$((E2E_WAIT * 3)) poll dialog_shown '^Confirm$'; then
  focus_window "$DIALOG"
  "${X[@]}" key Return # "Yes", the first button, is the default
  poll newer || fail "Denoise, Yes did not save rndr.jpg"
else
  fail "Denoise asked nothing"
fi
poll rt_window "Modelith photon renderer" || fail "mdlt_rt did not come back idle after Denoise"

# A variance limit no int holds (RT.INI may carry any number): the render ends with its picture.
sed -i 's/^variance_min=.*/variance_min=1e+30/' "$(rt_ini)"
touch "$OUT/mark"
click 172
E2E_WAIT=$((E2E_WAIT * 2)) poll newer || fail "the render with variance_min=1e+30 saved no picture"
poll rt_window "Modelith photon renderer" || fail "mdlt_rt did not come back idle after variance_min=1e+30"
sed -i 's/^variance_min=.*/variance_min=2.5/' "$(rt_ini)"

# Tools, Parameters...: the dialog of the renderer's keys; Escape leaves RT.INI as it was.
cp "$(rt_ini)" "$OUT/rt-before.ini"
if rt_menu tools Down Return && poll dialog_shown '^Parameters$'; then
  focus_window "$DIALOG"
  SHOT_WINDOW=$DIALOG shot_ref photon-3-parameters.png
  "${X[@]}" key Escape
  poll sh -c "! \"\$@\" search --onlyvisible --name '^Parameters\$' >/dev/null 2>&1" _ "${X[@]}" || fail "Escape left the Parameters dialog open"
  cmp -s "$(rt_ini)" "$OUT/rt-before.ini" || fail "Cancel changed RT.INI"
else
  fail "Parameters... showed no dialog"
fi
# The window's context menu: "About…" shows the program's line.
if rt_menu context Down Return && poll dialog_shown '^Info$'; then
  focus_window "$DIALOG"
  "${X[@]}" key Return
else
  fail "About… showed no Info dialog"
fi

# ---- 4. single instance --------------------------------------------------------------------------------
"${ENVS[@]}" env DISPLAY="$DISPLAY_NUM" timeout 20 "$BUILD/mdlt_rt"; CODE=$?
[ "$CODE" = 0 ] || fail "a second mdlt_rt ended with $CODE"
[ "$("${X[@]}" search --onlyvisible --name '^Modelith photon renderer$' | wc -l)" = 1 ] || fail "two renderer windows"

PID=$("${X[@]}" getwindowpid "$RT" 2>/dev/null)
[ -n "$PID" ] || fail "the renderer's window names no process"
# As the close box: the renderer stops, saves and ends.
DISPLAY="$DISPLAY_NUM" python3 "$(dirname "$0")/e2e_close_window.py" "$RT" || fail "the close request was not sent"
if [ -n "$PID" ]; then
  # Gone, or ended and not yet collected by the studio that started it.
  rt_ended() { ! kill -0 "$PID" 2>/dev/null || [ "$(sed 's/.*) \(.\).*/\1/' "/proc/$PID/stat" 2>/dev/null)" = Z ]; }
  poll rt_ended || { fail "the renderer did not exit once its window was closed"; kill "$PID" 2>/dev/null; }
fi
finish "photon e2e"
