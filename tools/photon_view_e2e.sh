#!/bin/bash
# End-to-end check that the photon renderer shows the view as the studio's 3D view draws it, after
# the user has panned and zoomed it, under Xvfb:
#  1. pushbuild builds a thin red slab, turns the view and sizes it to 712 x 400 (the renderer's
#     own frame, so that both pictures have the same pixels);
#  2. real keys pan the view (keypad 1, 3) and zoom it (keypad *): the slab's place and size in
#     the OpenGL picture change;
#  3. View():render() sends the panned view to mdlt_rt, which saves rndr.jpg: the slab's red
#     extent there lies within 2 px of where OpenGL draws it, on every side.
#   tools/photon_view_e2e.sh [build folder] [output folder]
set -u
E2E_NAME=photon-view-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "photon view e2e"

run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
W=712 H=400
PIXELS=("/usr/bin/python3" "$(dirname "$0")/e2e_pixels.py")

# ---- 1. the scene and the view's size ------------------------------------------------------------
run "local v = View(1)
  local slab = Atom('BOX3D', {-100, 0, -100}, {200, 3, 200}) slab:setColor(Color(0.9, 0.1, 0.1)) v:addAtom(slab)
  v:setViewRotation({1.5707963, 0, 0}) v:setSize($W, $H) v:sendCmdMsg(40022) v:sendCmdMsg(40017)"
MAIN=
main_shown() { MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' 2>/dev/null | head -1); [ -n "$MAIN" ]; }
poll main_shown || { fail "no main window"; finish "photon view e2e"; }
# The view's OpenGL window: the one window of the view's size; AREA its place on the screen.
AREA=
view_found() {
  AREA=$(xwininfo -display "$DISPLAY_NUM" -root -tree 2>/dev/null |
    awk -v s="${W}x${H}" '{ for (i = 1; i < NF; ++i) if ($i ~ "^" s "\\+") { split($(i + 1), a, "+"); print s "+" a[2] "+" a[3]; exit } }')
  [ -n "$AREA" ]
}
poll view_found || { fail "no window of the view's size ${W}x${H}"; finish "photon view e2e"; }
OX=$(echo "$AREA" | cut -d+ -f2) OY=$(echo "$AREA" | cut -d+ -f3)
# The red slab's extent in the view, relative to the view's corner.
view_box() {
  import -display "$DISPLAY_NUM" -window root "$OUT/view.png" 2>/dev/null || return 1
  local b
  b=$("${PIXELS[@]}" "$AREA" red_box "$OUT/view.png") || return 1
  [ "$b" != none ] || return 1
  set -- $b
  echo "$(($1 - OX)) $(($2 - OY)) $(($3 - OX)) $(($4 - OY))"
}
BOX0=
first_box() { BOX0=$(view_box); [ -n "$BOX0" ]; }
poll first_box || { fail "the view shows no red slab"; finish "photon view e2e"; }
echo "the slab in the view before the pan: $BOX0"

# ---- 2. pan and zoom by keys ---------------------------------------------------------------------
focus_window "$MAIN"
"${X[@]}" mousemove --window "$MAIN" $((OX + W / 2)) $((OY + H / 2))
"${X[@]}" key KP_1 KP_1 KP_3 KP_Multiply
GL=
# Settled: the slab moved and grew, and two screenshots in a row agree.
moved() {
  local b
  b=$(view_box) || return 1
  [ -n "$b" ] && [ "$b" != "$BOX0" ] && [ "$b" = "$GL" ] && return 0
  GL=$b
  return 1
}
poll moved || fail "the keys did not pan and zoom the view (the slab stayed at $BOX0)"
echo "the slab in the view after the pan and zoom: $GL"
cp "$OUT/view.png" "$OUT/photon-view-1-opengl.png"
set -- $BOX0
W0=$(($3 - $1))
set -- $GL
[ "$(($3 - $1))" -gt "$W0" ] || fail "the zoom did not make the slab larger ($W0 px wide before, $(($3 - $1)) after)"

# ---- 3. the photon render of the panned view -------------------------------------------------------
result() { find "$OUT/home" -name rndr.jpg 2>/dev/null | head -1; }
newer() { [ -n "$(result)" ] && [ "$(result)" -nt "$OUT/mark" ]; }
touch "$OUT/mark"
run "View():render()"
E2E_WAIT=$((E2E_WAIT * 3)) poll newer || { fail "no rndr.jpg after the render"; finish "photon view e2e"; }
sleep 0.5 # the file's last bytes
convert "$(result)" "$OUT/photon-view-2-render.png"
SIZE=$(identify -format '%w %h' "$OUT/photon-view-2-render.png")
[ "$SIZE" = "$W $H" ] || fail "rndr.jpg is $SIZE, not the view's $W x $H"
PHOTON=$("${PIXELS[@]}" "${W}x${H}+0+0" red_box "$OUT/photon-view-2-render.png")
echo "the slab in the photon render: $PHOTON"
if [ "$PHOTON" = none ]; then
  fail "the photon render shows no red slab"
else
  read -r -a g <<<"$GL"
  read -r -a p <<<"$PHOTON"
  for i in 0 1 2 3; do
    d=$((p[i] - g[i]))
    [ "${d#-}" -le 2 ] || fail "side $i of the slab: at ${p[i]} in the photon render, at ${g[i]} in the view"
  done
fi
finish "photon view e2e"
