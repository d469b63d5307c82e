#!/bin/bash
# End-to-end check of the 3D view's lit render under Xvfb:
#  1. pushbuild builds a box on a floor and a light ("&Spot.." 40018 at a point above them);
#  2. xdotool opens the 3D menu "Projection &Vue" and runs "&Eclairé" (the second "E" of the menu):
#     the "Rendering..." title bar shows the passes and closes by itself after the last one;
#  3. the view shows the render (the floor's shadow and the box lit by the light), kept after a
#     repaint; the studio is idle again (pushbuild answers).
# The screenshot (lit-1-view.png) is compared at low resolution with tools/e2e_refs/ (MAKE_REFS=1
# writes it from this run instead: look at it before committing it).
#   tools/lit_render_e2e.sh [build folder] [output folder]
set -u
E2E_NAME=lit-render-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "lit render e2e"

run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
DIALOG=
dialog_shown() { DIALOG=$("${X[@]}" search --onlyvisible --name "$1" 2>/dev/null | head -1); [ -n "$DIALOG" ]; }
dialog_gone() { ! "${X[@]}" search --onlyvisible --name "$1" >/dev/null 2>&1; }

# ---- 1. the scene ------------------------------------------------------------------------------
run "local v = View(1)
  local floor = Atom('BOX3D', {-300, -10, -300}, {600, 10, 600}) floor:setColor(Color(0.8, 0.8, 0.8)) v:addAtom(floor)
  local box = Atom('BOX3D', {-50, 0, -50}, {100, 140, 100}) box:setColor(Color(0.9, 0.3, 0.2)) v:addAtom(box)
  v:clearPoint() v:pushPoint(Vec3(150, 400, 200))"
("${PUSH[@]}" "/View(1):sendCmdMsg(40018)" >/dev/null 2>&1 &)
if poll dialog_shown '^Source Lumineuse'; then
  focus_window "$DIALOG"
  "${X[@]}" key alt+n
  "${X[@]}" key Return
else
  fail "the light dialog did not show"
fi
run "View(1):clearPoint() View(1):setViewRotation({0.45, 0.6, 0}) View(1):sendCmdMsg(40049) View(1):sendCmdMsg(40017)"

# ---- 2. "&Eclairé" from the 3D menu ---------------------------------------------------------------
MAIN=
main_shown() { MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' 2>/dev/null | head -1); [ -n "$MAIN" ]; }
poll main_shown || { fail "no main window"; finish "lit render e2e"; }
focus_window "$MAIN"
shot lit-0-before.png
SHOWN=$(window_list)
"${X[@]}" key alt+v
poll opened_window "$SHOWN" || fail "Alt+V opened no menu"
# Each E once the menu has taken the one before (the second picks the second item of that mnemonic).
menu_keys "$OPENED" e e Return
poll dialog_shown '^(Rendering\.\.\.|Pass [0-9]+ => [0-9]+)$' || fail "no Rendering... title bar"
E2E_WAIT=$((E2E_WAIT * 3)) poll dialog_gone '^(Rendering\.\.\.|Pass [0-9]+ => [0-9]+)$' ||
  fail "the Rendering... title bar did not close by itself"
"${PUSH[@]}" /=0 >/dev/null 2>&1 || fail "the studio does not answer after the render"

# ---- 3. the render in the view -------------------------------------------------------------------
shot_ref lit-1-view.png
finish "lit render e2e"
