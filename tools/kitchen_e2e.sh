#!/bin/bash
# End-to-end check of the kitchen tools in the studio's 3D view under Xvfb with real input:
#  1. an L of walls: three corners and "M&urs..." (40077), applied with Return;
#  2. construction points placed with the keyboard's Space at cursor positions (Ctrl held for a
#     point that keeps its edge), the first body from one point through Ctrl+K and its "Corpus" size
#     form (60 x 72 x 56 typed), four more from two points each along both walls;
#  3. "&Graph Modifier..." (40028) on two bodies opens the "Corpus" parameter form: the schemas
#     "2 3" and "E 30 -20" typed, the second with "&Utiliser par défaut" ticked, so that the body
#     made after it starts with that schema; the panels are checked through getPanels; with
#     "Attraction sur tous les sommets" ticked the selected body's points (40249) are the corners
#     of its panels, within its box;
#  4. View():addon(0) opens the popup "LINEAR." of the linear tool; its entries chosen with the
#     mouse build the worktop "302" (its form "Plan de Travail." accepted with Return), the plinth
#     "001" ("Socle.") and the cornice "306" ("Corniche.") along the fronts (the worktop and the
#     plinth clicked in the other order: the side comes from the room), and a straight filler
#     from two points placed by right-drags and Space; View():addon(2) is Ctrl+K; the tool INI
#     holds the worktop's values afterwards; addon on the 3D page while the 2D page is active
#     shows "Une vue 3D est nécessaire";
#  5. the page photographed lit, in hidden lines and in the plan view; Ctrl+S saves the project, the
#     studio started again on it lists the same elements and panels and shows the same pictures;
#  6. then the ceiling joint "011" up to the walls' top, the angle filler "107" from five points and
#     "Exportable" on one selected body, each chosen in the popup with the mouse.
# Screenshots (kitchen-*.png) are compared at low resolution with tools/e2e_refs/ (MAKE_REFS=1
# writes them from this run instead: look at each before committing it).
#   tools/kitchen_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=kitchen-e2e
source "$(dirname "$0")/e2e_session.sh"
source "$(dirname "$0")/e2e_kitchen.sh"
# Centimetres (UNITS 1): the tool's unit factor is 1.
mkdir -p "$OUT/home/.config/modelith"
printf 'MODELITH SETTINGS 1\n"UNITS" = binary:01000000\nEND\n' >"$OUT/home/.config/modelith/settings.reg"
start_studio || finish "kitchen e2e"

run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
# A command whose dialog is modal: sent in the background, the dialog titled $2 awaited.
modal() {
  ("${PUSH[@]}" "/$1" >>"$OUT/commands.log" 2>&1 &)
  poll dialog_shown "$2" || { fail "$1 showed no \"$2\""; return 1; }
  focus_window "$DIALOG"
}
deselect() { run "local e = View():getAtomList():listHead() while e do e:select(false) e = e:listNext() end"; }
# The elements of the 3D page as "type low high", one a line.
LIST="(function() local t = {} local e = View():getAtomList():listHead()
  while e do local lo, hi = e:getBBox()
    t[#t + 1] = string.format('%d %.1f %.1f %.1f  %.1f %.1f %.1f', e:sn(), lo.x, lo.y, lo.z, hi.x, hi.y, hi.z)
    e = e:listNext() end
  return table.concat(t, '\\n') end)()"
# The panels of every body: its box and the refs of its panels.
PANELS="(function() local t = {} local e = View():getAtomList():listHead()
  while e do if e:sn() == 38 then local p = e:call('getPanels') local r = {}
      for i = 1, #p do r[#r + 1] = p[i].ref end
      t[#t + 1] = string.format('%g %g %g: ', p.box.x, p.box.y, p.box.z) .. table.concat(r, ' ') end
    e = e:listNext() end
  table.sort(t) return table.concat(t, '\\n') end)()"

MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
[ -n "$MAIN" ] || { fail "no main window"; finish "kitchen e2e"; }

# ---- 1. an L of walls ------------------------------------------------------------------------------
run "local v = View() v:clearPoint() v:pushPoint(Vec3(0,0,0)) v:pushPoint(Vec3(400,0,0)) v:pushPoint(Vec3(400,0,300))"
if modal "View():sendCmdMsg(40077)" "Murs & Ouvertures"; then
  "${X[@]}" key Return
  "${X[@]}" key Escape
  poll gone "Murs & Ouvertures" || fail "the walls dialog stayed open"
fi
walls_made() { value "$LIST" | grep -q '^17 '; }
poll walls_made || fail "no walls element"
deselect

# ---- 2. construction points and bodies -------------------------------------------------------------
# The view takes the keyboard from a click on its lower left corner (away from the elements).
VIEW_CORNER=${VIEW_CORNER:-120 720}
focus_view() { "${X[@]}" mousemove $VIEW_CORNER click 1; }
# point X Y Z [ctrl]: the cursor put there, Space (Ctrl+Space) pressed in the view.
point() {
  local before
  focus_view
  before=$(value "View():getPointCount()")
  run "View():setCursorPos(Vec3($1,$2,$3))"
  "${X[@]}" key "${4:+ctrl+}space"
  added() { [ "$(value "View():getPointCount()")" -gt "$before" ]; }
  poll added || fail "Space added no point at $1 $2 $3"
}
body() { # two points then Ctrl+K (View():addon(2) with BODY_BY=addon)
  run "View():clearPoint()"
  point "$1" "$2" "$3"
  point "$4" "$5" "$6"
  local n
  n=$(value "$LIST" | grep -c '^38 ')
  if [ "${BODY_BY:-}" = addon ]; then run "View():addon(2)"; else "${X[@]}" key ctrl+k; fi
  one_more() { [ "$(value "$LIST" | grep -c '^38 ')" -gt "$n" ]; }
  poll one_more || fail "Ctrl+K made no body from $*"
}
# The first body from one point and the size form.
run "View():clearPoint()"
point 0 0 0
("${X[@]}" key ctrl+k &)
if poll dialog_shown Corpus && focus_window "$DIALOG"; then
  "${X[@]}" key alt+x ctrl+a && "${X[@]}" type 60
  "${X[@]}" key alt+y ctrl+a && "${X[@]}" type 72
  "${X[@]}" key alt+z ctrl+a && "${X[@]}" type 56
  SHOT_WINDOW=$DIALOG shot_ref kitchen-1-size.png
  "${X[@]}" key Return
  poll gone Corpus || fail "the size form stayed open"
else
  fail "Ctrl+K with one point showed no Corpus form"
fi
body 60 0 0 140 72 56
body 140 0 0 200 72 56
body 344 0 56 400 72 116
echo "--- bodies:"
value "$LIST" | grep '^38 '

# ---- 3. schemas through the parameter form ---------------------------------------------------------
# edit_body XLOW SCHEMA [default]: the body whose box starts at XLOW selected, 40028, the schema typed.
edit_body() {
  deselect
  run "local e = View():getAtomList():listHead() while e do local lo = e:getBBox()
    if e:sn() == 38 and math.abs(lo.x - ($1)) < 0.5 then e:select(true) break end e = e:listNext() end"
  modal "View():sendCmdMsg(40028)" Corpus || return
  "${X[@]}" key alt+s ctrl+a && "${X[@]}" type "$2"
  [ -n "${3:-}" ] && "${X[@]}" key alt+u alt+u space
  [ -n "${3:-}" ] && SHOT_WINDOW=$DIALOG shot_ref kitchen-2-parameters.png
  "${X[@]}" key Return
  poll gone Corpus || fail "the parameter form stayed open"
}
edit_body 0 "2 3"
edit_body 60 "E 30 -20" default
# "Attraction sur tous les sommets" ticked (the check box after the schema field): the points of
# the selected body (40249) are then the corners of its panels, inside its box in world
# coordinates, not only the eight corners of its box.
deselect
run "local e = View():getAtomList():listHead() while e do local lo = e:getBBox()
  if e:sn() == 38 and math.abs(lo.x - 140) < 0.5 then e:select(true) break end e = e:listNext() end"
if modal "View():sendCmdMsg(40028)" Corpus; then
  "${X[@]}" key alt+s Tab space
  "${X[@]}" key Return
  poll gone Corpus || fail "the parameter form stayed open"
fi
run "View():clearPoint() View():sendCmdMsg(40249)"
CORNERS=$(value "(function() local v = View() local n, off = v:getPointCount(), 0
  for i = 1, n do local p = v:getPoint(i)
    if p.x < 139.99 or p.x > 200.01 or p.y < -0.01 or p.y > 72.01 or p.z < -0.01 or p.z > 56.01 then off = off + 1 end
  end return n .. ' ' .. off end)()")
echo "--- captured points, points off the body: $CORNERS"
read -r CAUGHT OFF <<<"$CORNERS"
[ "${CAUGHT:-0}" -gt 8 ] || fail "with attraction on every corner the body gave ${CAUGHT:-no} points, not its panel corners"
[ "${OFF:-1}" = 0 ] || fail "with attraction on every corner ${OFF:-?} of the body's points lie outside it"
# Attraction back off (the form again, the box unticked): the eight corners of the box.
if modal "View():sendCmdMsg(40028)" Corpus; then
  "${X[@]}" key alt+s Tab space
  "${X[@]}" key Return
  poll gone Corpus || fail "the parameter form stayed open"
fi
run "View():clearPoint() View():sendCmdMsg(40249)"
[ "$(value "View():getPointCount()")" = 8 ] || fail "with attraction off the body did not give the eight corners of its box"
run "View():clearPoint()"
deselect
# The next body, made by View():addon(2), starts with the schema made the default.
BODY_BY=addon body 344 0 116 400 72 176
PANELS_BEFORE=$(value "$PANELS")
echo "--- panels:"
echo "$PANELS_BEFORE"
echo "$PANELS_BEFORE" | grep -qx "60 72 56: JL JR FOND TOP DOS SEPA SEPA ETAG ETAG ETAG ETAG ETAG ETAG ETAG ETAG ETAG" ||
  fail "the body with schema \"2 3\" does not list two separators and nine shelves"
[ "$(echo "$PANELS_BEFORE" | grep -c ": JL JR FOND TOP DOS ETAG ETAG$")" = 2 ] ||
  fail "the body with schema \"E 30 -20\" and the one made after it do not list two shelves each"

# ---- 4. the linear tool ----------------------------------------------------------------------------
# linear CODE TITLE POINTS...: the points placed, addon(0), the entry clicked, its form accepted.
linear() {
  local code=$1 title=$2; shift 2
  deselect
  run "View():clearPoint()"
  while [ $# -ge 3 ]; do
    if [ "$1" = ctrl ]; then point "$2" "$3" "$4" ctrl; shift 4; else point "$1" "$2" "$3"; shift 3; fi
  done
  local before menu=
  before=$(window_list)
  ("${PUSH[@]}" "/View():addon(0)" >>"$OUT/commands.log" 2>&1 &)
  popup_shown() { menu=$(comm -13 <(echo "$before") <(window_list) | head -1); [ -n "$menu" ]; }
  poll popup_shown || { fail "addon(0) showed no popup"; return 1; }
  [ "$code" = 302 ] && shot kitchen-3-menu.png
  click_entry "$menu" "$code"
  poll dialog_shown "$title" || { fail "entry $code showed no \"$title\""; return 1; }
  focus_window "$DIALOG"
  "${X[@]}" key ctrl+a && "${X[@]}" type "$code"
  "${X[@]}" key Return
  poll gone "$title" || fail "the form \"$title\" stayed open"
}
# The worktop: its closed outline along the walls and back along the fronts of both walls' bodies
# (the edge goes 2.5 beyond it, into the room at the fronts). Clicked in this order or the other,
# it is the same worktop (one order made it 2.5 narrower on every side).
linear 302 "Plan de Travail." 0 72 0 400 72 0 400 72 176 344 72 176 344 72 56 0 72 56
# The plinth 5 behind the fronts, towards the walls, clicked from its far end: its first point
# with Ctrl, the edge from it stays on the line. The walls tell the side (the order of the clicks
# put it 5 in front of the fronts).
linear 001 "Socle." ctrl 344 10 176 344 10 56 0 10 56
# The cornice along the walls at 210.
linear 306 "Corniche." 0 210 0 400 210 0 400 210 300
# The straight filler from two points placed by right-drags (the cursor follows the pointer at its
# depth) and Space, chosen in the popup with the mouse.
# drag_point X Y: a right-drag ending at the screen point, then Space.
drag_point() {
  local before s
  focus_view
  before=$(value "View():getPointCount()")
  "${X[@]}" mousemove $(($1 - 30)) $(($2 - 15)) mousedown 3
  for s in 1 2 3 4 5 6; do
    "${X[@]}" mousemove $(($1 - 30 + 5 * s)) $(($2 - 15 + 5 * s / 2))
    sleep 0.1
  done
  "${X[@]}" mouseup 3
  "${X[@]}" key space
  added() { [ "$(value "View():getPointCount()")" -gt "$before" ]; }
  poll added || fail "a right-drag to $1 $2 and Space added no point"
}
deselect
run "View():clearPoint() View():setCursorPos(Vec3(0,0,60))"
drag_point 690 540
drag_point 705 520
before=$(window_list)
("${PUSH[@]}" "/View():addon(0)" >>"$OUT/commands.log" 2>&1 &)
popup_shown() { menu=$(comm -13 <(echo "$before") <(window_list) | head -1); [ -n "$menu" ]; }
if poll popup_shown; then
  click_entry "$menu" 007
  if poll dialog_shown "Filler." && focus_window "$DIALOG"; then
    "${X[@]}" type F-1
    "${X[@]}" key Return
    poll gone "Filler." || fail "the filler form stayed open"
  else
    fail "entry 007 showed no \"Filler.\""
  fi
else
  fail "addon(0) showed no popup for the filler"
fi
filler_made() { value "$LIST" | grep -q '^16 '; }
poll filler_made || fail "no filler from the two dragged points"
deselect
echo "--- elements:"
BEFORE=$(value "$LIST")
echo "$BEFORE"
TYPES=$(echo "$BEFORE" | awk '{print $1}' | sort -n | tr '\n' ' ')
[ "$TYPES" = "1 16 17 18 18 38 38 38 38 38 " ] ||
  fail "expected a worktop group, a filler, the walls, two grids and five bodies: $TYPES"
# The worktop 2.5 beyond its outline and 4 thick; the plinth 5 behind the fronts up to 10, its
# edge from the Ctrl point on the fronts of the second wall; the cornice 7.15 out from the walls.
echo "$BEFORE" | grep -qx "1 -2.5 72.0 -2.5  402.5 76.0 178.5" || fail "the worktop is not where its outline was"
echo "$BEFORE" | grep -qx "18 0.0 0.0 51.0  344.0 10.0 176.0" || fail "the plinth is not behind the fronts"
echo "$BEFORE" | grep -qx "18 0.0 210.0 0.0  400.0 229.0 300.0" || fail "the cornice is not along the walls"
INI=$(find "$OUT/home" -iname 'MDLT-5.INI' | head -1)
[ -n "$INI" ] && grep -q '^Ref-PTV=302' "$INI" || fail "the tool INI holds no worktop reference"

# addon on the 3D page's View (tab 1) while the 2D page is the active one: "Une vue 3D est
# nécessaire".
"${X[@]}" mousemove ${PAGE2D_TAB:-983 776} click 1
page2d_active() { [ "$(value "View(1):isCurrent() and 1 or 0")" = 0 ]; }
poll page2d_active || fail "the 2D page did not become the active one"
("${PUSH[@]}" "/View(1):addon(2)" >>"$OUT/commands.log" 2>&1 &)
if poll dialog_shown Erreur; then
  SHOT_WINDOW=$DIALOG shot_ref kitchen-7-need3d.png
  focus_window "$DIALOG" && "${X[@]}" key Return
  poll gone Erreur || fail "the error box stayed open"
else
  fail "addon on a 3D page while a 2D page is active showed no \"need-3d\" box"
fi
"${X[@]}" mousemove ${PAGE3D_TAB:-890 776} click 1
page3d_active() { [ "$(value "View(1):isCurrent() and 1 or 0")" = 1 ]; }
poll page3d_active || fail "the 3D page did not become the active one again"

# ---- 5. pictures, save, reopen ---------------------------------------------------------------------
pictures() {
  run "View():clearPoint() View():sendCmdMsg(40022) View():setViewRotation({0.45, 0.6, 0}) View():sendCmdMsg(40017)"
  shot_ref "kitchen-4-lit.png"
  run "View():sendCmdMsg(40088)"
  shot_ref "kitchen-5-hidden.png"
  run "View():sendCmdMsg(40022) View():sendCmdMsg(40251) View():sendCmdMsg(40017)"
  shot_ref "kitchen-6-plan.png"
  run "View():sendCmdMsg(40251)"
}
pictures
# The name typed over the file dialog's field and read back; the keys only while it holds the focus.
save_through_dialog "$MAIN" "$OUT/kitchen"
saved() { [ -s "$OUT/kitchen.320" ]; }
poll saved || fail "Ctrl+S wrote no $OUT/kitchen.320"
restart_studio "$OUT/kitchen.320" || finish "kitchen e2e"
AFTER=$(value "$LIST")
[ "$AFTER" = "$BEFORE" ] || fail "the reopened project does not hold the same elements: $AFTER"
PANELS_AFTER=$(value "$PANELS")
[ "$PANELS_AFTER" = "$PANELS_BEFORE" ] || fail "the reopened bodies list other panels: $PANELS_AFTER"
pictures

# ---- 6. the other entries, after the pictures ----------------------------------------------------
# The ceiling joint reaches the top of the walls (raised by 20 to 270, off the 250 used without
# walls); the angle filler from five points is the profile p1, X, p2 swept up to point 4's height;
# Exportable names the one selected body and marks it a user library object.
run "local e = View():getAtomList():listHead() while e do
  if e:sn() == 17 then e:transfo(Mat3():translate(0, 20, 0)) end e = e:listNext() end"
linear 011 "Raccord plafond." 0 100 0 400 100 0 400 100 300
HEAD=$(value "$LIST" | head -1)
echo "--- ceiling joint: $HEAD"
[ "$HEAD" = "18 0.0 100.0 -2.5  402.5 270.0 300.0" ] || fail "the ceiling joint does not reach the top of the walls: $HEAD"
linear 107 "Filler." 0 0 100 40 0 100 50 0 120 50 0 160 50 90 160
HEAD=$(value "$LIST" | head -1)
echo "--- angle filler: $HEAD"
[ "$HEAD" = "18 40.0 0.0 100.0  50.0 90.0 120.0" ] || fail "the angle filler is not the profile swept up: $HEAD"
deselect
run "View():clearPoint() local e = View():getAtomList():listHead() while e do local lo = e:getBBox()
  if e:sn() == 38 and math.abs(lo.x - 140) < 0.5 then e:select(true) break end e = e:listNext() end"
before=$(window_list)
("${PUSH[@]}" "/View():addon(0)" >>"$OUT/commands.log" 2>&1 &)
if poll popup_shown; then
  click_entry "$menu" 012
  if poll dialog_shown "Objet exportable devis." && focus_window "$DIALOG"; then
    "${X[@]}" key ctrl+a && "${X[@]}" type "meuble bas"
    "${X[@]}" key Return
    poll gone "Objet exportable devis." || fail "the exportable form stayed open"
  else
    fail "entry 012 showed no \"Objet exportable devis.\""
  fi
else
  fail "addon(0) showed no popup for Exportable"
fi
MARKED=$(value "(function() local e = View():getAtomList():listHead() while e do
  if e:isSelected() then local ini = e:openIni() ini:section('0')
    return e:sn() .. ' ' .. e:getName() .. ' ' .. ini:get('Library', '') end e = e:listNext() end end)()")
[ "$MARKED" = "38 MEUBLE BAS *user*" ] || fail "Exportable did not name and mark the selected body: $MARKED"
finish "kitchen e2e"
