#!/bin/bash
# End-to-end check of the ray-traced renderings of a 3D page under Xvfb:
#  1. pushbuild builds a Cornell-like box (floor, ceiling, a back wall textured with a blue and
#     white checker from a fixture texture folder, a red and a green side wall, a block) and a
#     light element ("&Spot.." with its dialog answered by Return);
#  2. Ctrl+H on the 3D view opens "Rendu"; "Rendu Architectural" and "Fast" are chosen with the
#     keys, "&Rendu" is pressed; the render completes ("* COMPLETED *" in the list, screenshot),
#     writes rndr.jpg to the user's data folder, and Stop (Escape) closes the dialog; rndr.jpg
#     matches the picture left over the view, and its back wall shows the checker;
#  3. "S&ilhouetté Colorisé" (40193) from the VISION menu: the render ends by itself (its stoppable
#     task dialog, if it showed, goes), the outline picture stays over the view (screenshot);
#  4. "Silhouetté O&mbré..." (40211) from the menu: the render-mix dialog is accepted, and the
#     stoppable task dialog, if it is still up, is closed mid-render: the render ends and the
#     studio stays responsive.
# An outline render's end is the line of its time ("0:0'12\"") that its worker traces as it ends,
# finished or stopped (the trace console is started for it): the view's first frames change
# before the render ends, and a short render may end before its task dialog shows.
# Screenshots (render-*.png) are compared at low resolution with tools/e2e_refs/ (MAKE_REFS=1
# writes them instead: look at each before committing).
#   tools/render_e2e.sh [build folder] [output folder]
set -u
E2E_NAME=render-e2e
source "$(dirname "$0")/e2e_session.sh"
# The texture folder: a checker of blue and white squares.
TEX="$OUT/textures"
mkdir -p "$TEX"
convert -size 2x2 xc:white -fill '#2040c0' -draw 'point 0,0' -draw 'point 1,1' -scale 64x64 "$TEX/checker.png"
CONFIG="$OUT/home/.config/modelith"; mkdir -p "$CONFIG"
cat >"$CONFIG/settings.reg" <<SETTINGS
MODELITH SETTINGS 1
"TEXTURE_DIRECTORY" = sz:"$TEX"
END
SETTINGS
start_console || finish "render e2e"
start_studio || finish "render e2e"
RESULT="$OUT/home/.local/share/modelith/rndr.jpg"
rm -f "$RESULT"

MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
[ -n "$MAIN" ] || { fail "no main window"; finish "render e2e"; }
# A smaller window: the sanitizer build traces an order slower than a normal one.
"${X[@]}" windowsize --sync "$MAIN" 560 420

# dialog <title regex>: waits for a visible window of that title and gives it the focus; DIALOG.
dialog() {
  DIALOG=""
  found() { DIALOG=$("${X[@]}" search --onlyvisible --name "$1" 2>/dev/null | head -1); [ -n "$DIALOG" ]; }
  poll found "$1" || { fail "no dialog \"$1\" showed"; return 1; }
  focus_window "$DIALOG"
}
gone() { ! "${X[@]}" search --onlyvisible --name "$1" >/dev/null 2>&1; }
# settled PNG [BEFORE]: waits until the screen looks the same on two looks in a row (and, with
# BEFORE, differs from $OUT/BEFORE): keys sent to a menu have moved its highlight. The last look
# stays in $OUT/PNG (`differ` is the session's).
look_same() {
  import -display "$DISPLAY_NUM" -window root "$OUT/look.png" || return 1
  local same=0 apart=0
  if [ -f "$OUT/$1" ]; then
    differ "$OUT/look.png" "$OUT/$1" || apart=$?
    [ "$apart" = 1 ] && same=1
  fi
  mv "$OUT/look.png" "$OUT/$1"
  [ "$same" = 1 ] && { [ -z "${2:-}" ] || differ "$OUT/$1" "$OUT/$2"; }
}
settled() { rm -f "$OUT/$1"; poll look_same "$@"; }

# ---- 1. the scene ---------------------------------------------------------------------------------
run_lua "local v = View(1)
  local function wall(x, y, z, dx, dy, dz, r, g, b, texture)
    local c = Color(r, g, b)
    if texture then c = c:setTexture(texture) end
    local w = Atom('BOX3D', Vec3(x, y, z), Vec3(dx, dy, dz)) w:setColor(c) v:addAtom(w)
  end
  wall(-10, -10, 0, 1020, 10, 1000, 0.8, 0.8, 0.8)
  wall(-10, 1000, 0, 1020, 10, 1000, 0.8, 0.8, 0.8)
  wall(-10, -10, -10, 1020, 1020, 10, 0.8, 0.8, 0.8, 'checker.png')
  wall(-10, -10, 0, 10, 1020, 1000, 0.8, 0.1, 0.1)
  wall(1000, -10, 0, 10, 1020, 1000, 0.1, 0.8, 0.1)
  wall(550, 0, 300, 250, 450, 250, 0.7, 0.7, 0.5)
  say(v:getAtomList():listHead() ~= nil)"
grep -qx true "$OUT/answer.txt" || fail "the box was not built"
"${PUSH[@]}" "/local v = View(1) v:clearPoint() v:pushPoint(Vec3(500, 900, 500))" >/dev/null
("${PUSH[@]}" "/View(1):sendCmdMsg(40018)" >"$OUT/command-light.log" 2>&1) &
LIGHT=$!
dialog '^Source Lumineuse' && "${X[@]}" key alt+n Return
wait_for 30 bash -c "! kill -0 $LIGHT 2>/dev/null" || fail "the light dialog did not end"
"${PUSH[@]}" "/local v = View(1) v:clearPoint() v:sendCmdMsg(40049) v:sendCmdMsg(40017)" >/dev/null

# The 3D view's window: the studio's largest visible window other than the main one.
view_window() {
  local id best=0 best_id=
  for id in $("${X[@]}" search --onlyvisible --pid "$STUDIO" 2>/dev/null); do
    [ "$id" = "$MAIN" ] && continue
    local g; g=$("${X[@]}" getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
    [ -n "$g" ] || continue
    local a=$(( ${g% *} * ${g#* } ))
    [ "$a" -gt "$best" ] && { best=$a; best_id=$id; }
  done
  echo "$best_id"
}
VIEW=$(view_window)
[ -n "$VIEW" ] || fail "no 3D view window"

# ---- 2. Ctrl+H: "Rendu" ---------------------------------------------------------------------------
"${X[@]}" windowfocus --sync "$MAIN"
"${X[@]}" mousemove --window "$VIEW" 200 200
"${X[@]}" click 1
sleep 0.3
shot render-0-scene.png
"${X[@]}" key ctrl+h
if dialog '^Rendu$'; then
  RT=$DIALOG
  # Method: "Rendu Ombré" -> "Rendu Architectural"; antialiasing (third tab stop on) "-" -> "Fast".
  keys_to "$RT" Home Down Tab Tab Tab Home Down
  sleep 0.3
  shot render-1-dialog.png
  keys_to "$RT" alt+r
  written() { [ -s "$RESULT" ]; }
  wait_for $((3 * E2E_WAIT)) written || fail "the full render wrote no rndr.jpg"
  # The report's last lines: the completion report adds "* COMPLETED *" before the file is written.
  shot_ref render-2-completed.png
  # Stop (Escape) once the completion report has made the dialog idle again. One Escape, sent
  # while the dialog holds the focus, then a wait for it to close: an Escape sent again while a
  # slow studio was still closing it reached the main window, which dropped the selection and
  # the render over the view.
  closed() { gone '^Rendu$'; }
  stop_idle() {
    closed && return 0
    timeout "$E2E_WAIT" "${X[@]}" windowfocus --sync "$RT" 2>/dev/null
    [ "$(focused_window)" = "$RT" ] && ! closed && "${X[@]}" key Escape
    wait_for $((E2E_WAIT / 3)) closed
  }
  wait_for $((3 * E2E_WAIT)) stop_idle || fail "Stop did not close the idle dialog"
fi
if [ -s "$RESULT" ]; then
  identify "$RESULT"
  # The picture left over the view is the render (the view repaints once the dialog is gone; its
  # overlays, the information text and the axes, make the difference: a view that lost the
  # picture differs by 0.25).
  SIZE=$(identify -format '%wx%h' "$RESULT")
  RMSE=1
  same_as_result() {
    import -display "$DISPLAY_NUM" -window "$VIEW" "$OUT/view-after-render.png" 2>/dev/null || return 1
    convert "$OUT/view-after-render.png" -crop "$SIZE+0+0" +repage "$OUT/view-crop.png"
    RMSE=$(compare -metric RMSE "$OUT/view-crop.png" "$RESULT" null: 2>&1 | sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
    awk -v r="${RMSE:-1}" 'BEGIN { exit !(r < 0.1) }'
  }
  poll same_as_result
  echo "rndr.jpg against the view: RMSE $RMSE"
  awk -v r="${RMSE:-1}" 'BEGIN { exit !(r < 0.1) }' || fail "rndr.jpg differs from the picture over the view (RMSE $RMSE)"
  # The lit box: not black, and the red and green walls come out red and green.
  MEAN=$(convert "$RESULT" -format '%[fx:mean]' info:)
  awk -v m="$MEAN" 'BEGIN { exit !(m > 0.05) }' || fail "rndr.jpg is black (mean $MEAN)"
  # The back wall between the block and the ceiling: the checker's blue squares against its white
  # ones (a plain wall's blue varies by a few hundredths only).
  W=${SIZE%x*} H=${SIZE#*x}
  SPREAD=$(convert "$RESULT" -crop "$((W / 5))x$((H / 8))+$((W * 2 / 5))+$((H / 4))" +repage -channel R -separate \
    -format '%[fx:standard_deviation]' info:)
  echo "rndr.jpg back wall: red spread $SPREAD"
  awk -v s="$SPREAD" 'BEGIN { exit !(s > 0.1) }' || fail "the back wall of rndr.jpg shows no checker (spread $SPREAD)"
fi

# ---- 3. 40193 from the menu ----------------------------------------------------------------------
import -display "$DISPLAY_NUM" -window "$VIEW" "$OUT/view-before-outline.png"
BEFORE=$(visible_windows)
"${X[@]}" windowfocus --sync "$MAIN"
"${X[@]}" key alt+v
poll new_window_shown "$BEFORE" || fail "Alt+V opened no menu"
settled menu-open.png || fail "the VISION menu did not settle"
# "S&ilhouetté Colorisé" is the 24th item of VISION that the arrows stop at ("Face Plan" is
# greyed), the first one highlighted when the menu opens; its mnemonic is shared with other
# items: arrows pick it.
"${X[@]}" key --delay 60 $(printf 'Down %.0s' $(seq 23))
settled render-3-menu.png menu-open.png || fail "the arrows did not move VISION's highlight"
echo "--- screenshot: $OUT/render-3-menu.png"
# The outline renders' ends traced so far, and whether one more has been.
render_ends() { grep -cE "^[0-9]+:[0-9]+'[0-9]+\"$" "$OUT/trace.log" 2>/dev/null || true; }
ENDS=$(render_ends)
render_ended() { [ "$(render_ends)" -gt "$ENDS" ]; }
"${X[@]}" key Return
poll render_ended || fail "the coloured outline render never ended"
done_outline() { gone '^Rendering'; }
poll done_outline || fail "the coloured outline render's task dialog stayed after its end"
shot_ref render-4-coloured-outline.png

# ---- 4. 40211 from the menu, the task dialog closed mid-render ------------------------------------
BEFORE=$(visible_windows)
"${X[@]}" windowfocus --sync "$MAIN"
"${X[@]}" key alt+v
poll new_window_shown "$BEFORE" || fail "Alt+V opened no menu"
settled menu-open.png || fail "the VISION menu did not settle"
"${X[@]}" key --delay 60 $(printf 'Down %.0s' $(seq 24))
settled menu-moved.png menu-open.png || fail "the arrows did not move VISION's highlight"
"${X[@]}" key Return
if dialog '^Rendu Silhouetté Ombré$'; then
  ENDS=$(render_ends) CLOSED=0
  "${X[@]}" key Return
  # The task dialog shows, or the render ends first; a dialog still up with the render running is
  # closed (Escape asks the worker to stop).
  task_up() { ! gone '^Rendering'; }
  shown_or_ended() { render_ended || task_up; }
  poll shown_or_ended || fail "the shaded outline render neither showed its task dialog nor ended"
  if ! render_ended && task_up; then
    TASK=$("${X[@]}" search --onlyvisible --name '^Rendering' 2>/dev/null | head -1)
    if [ -n "$TASK" ] && timeout "$E2E_WAIT" "${X[@]}" windowfocus --sync "$TASK" 2>/dev/null; then
      task_up && "${X[@]}" key Escape && CLOSED=1
    else
      task_up && fail "the shaded outline render's task dialog did not take the focus"
    fi
  fi
  poll render_ended || fail "the shaded outline render never ended"
  [ "$CLOSED" = 1 ] && echo "the task dialog was closed mid-render" ||
    echo "the shaded outline render ended before its task dialog was closed"
  poll done_outline || fail "the shaded outline render's task dialog stayed after its end"
fi
run_lua "say(View(1):getAtomList():listHead() ~= nil)"
grep -qx true "$OUT/answer.txt" || fail "the studio no longer answers after the stopped render"
shot render-5-stopped.png
finish "render e2e"
