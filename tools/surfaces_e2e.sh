#!/bin/bash
# End-to-end check of the grid and poster elements in the studio's 3D view under Xvfb, with real
# input (xdotool) for the menus and dialogs:
#  1. nine construction points in three rows (the first point of each new row flagged 0x4000 by
#     script) and "GRAPHIQUE" > "&Grille" > "&Explicite..." (40080, typed Alt+G, G, E): a grid of
#     3 rows x 3 columns;
#  2. a closed square profile and a two-point path (its first point flagged 0x4000) and
#     "&Grille" > "E&xtrusion..." (40085, Alt+G, G, X): a swept grid of 2 rows x 4 columns;
#  3. one point and "Imposte&r..." (32776, clicked in the open menu: its mnemonic is shared with
#     "P&risme"): a poster at the point;
#  4. "&Graph Modifier..." (40028) on the first grid opens "Maille": both faces and "Isoler Faces
#     Visibles" checked and OK put the two face polygons right after the grid (last column first);
#  5. 40028 on the poster opens "Imposter": 250 typed and Return make it 250 high;
#  6. the page's elements (type and box) are listed, Ctrl+S saves the project, the studio starts
#     again on it and lists the same elements.
# Screenshots (surfaces-*.png) are compared at low resolution with their references in
# tools/e2e_refs/ (MAKE_REFS=1 writes them from this run instead: look at each before committing).
#   tools/surfaces_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=surfaces-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "surfaces e2e"

run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
# The value of a Lua expression on the studio, as text.
COUNT="View(1):getAtomList():listSize()"
# Every element of the 3D page as "type low high", one a line.
LIST="(function() local t = {} local e = View(1):getAtomList():listHead()
  while e do local lo, hi = e:getBBox() t[#t + 1] = e:sn() .. ' ' .. tostring(lo) .. ' ' .. tostring(hi) e = e:listNext() end
  return table.concat(t, '\\n') end)()"
MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
[ -n "$MAIN" ] || { fail "no main window"; finish "surfaces e2e"; }
# A menu path typed with the keyboard: "GRAPHIQUE" opens with Alt+G, then the keys given.
menu() {
  focus_window "$MAIN"
  "${X[@]}" key alt+g
  local key
  for key in "$@"; do "${X[@]}" key "$key"; done
}
counted() { [ "$(value "$COUNT")" = "$1" ]; }
dialog() {
  local id i
  for i in $(seq 1 $((E2E_WAIT * 5))); do
    id=$("${X[@]}" search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
command_async() { "${PUSH[@]}" "/View(1):sendCmdMsg($1)" >/dev/null 2>&1 & }
select_nth() {
  run "local i = 0 local e = View(1):getAtomList():listHead()
    while e do i = i + 1 e:select(i == $1) e = e:listNext() end"
}

# 1. Rows of points.
run "local v = View(1) v:clearPoint()
  for r = 0, 2 do for c = 0, 2 do v:pushPoint(c * 100, r * 40, r * r * 20 + c * 10, (c == 0 and r > 0) and 0x4000 or 0) end end"
menu g e
poll counted 1 || fail "&Grille > &Explicite... made no grid"
# 2. A closed square swept along a path.
run "local v = View(1) v:clearPoint()
  for _, p in ipairs({{0,0}, {50,0}, {50,50}, {0,50}, {0,0}}) do v:pushPoint(p[1] + 400, p[2], 0, 0) end
  v:pushPoint(425, 25, 0, 0x4000) v:pushPoint(425, 25, 300, 0)"
menu g x
poll counted 2 || fail "&Grille > E&xtrusion... made no grid"
# 3. A poster at one point: "Imposte&r..." clicked in the open menu (IMPOSTER_X, IMPOSTER_Y move it).
run "local v = View(1) v:clearPoint() v:pushPoint(-300, 0, 0, 0)"
W=$(visible_windows)
menu
# The click goes where the pointer is when it is made: the menu must be on screen first.
poll new_window_shown "$W" || fail "the GRAPHIQUE menu did not open"
"${X[@]}" mousemove "${IMPOSTER_X:-607}" "${IMPOSTER_Y:-732}" click 1
poll counted 3 || fail "Imposte&r... made no poster"
run "View(1):clearPoint() View(1):sendCmdMsg(40017)"
shot_ref surfaces-1-page.png

# 4. "Maille" on the first grid (new elements come first: poster, swept grid, grid): both faces,
#    isolated.
select_nth 3
command_async 40028
D=$(dialog Maille) || fail "no grid dialog"
if [ -n "${D:-}" ]; then
  focus_window "$D"
  "${X[@]}" key alt+u
  "${X[@]}" key alt+o
  "${X[@]}" key Tab
  "${X[@]}" key space
  # The dialog with the three boxes checked (the reference) before OK.
  SHOT_WINDOW=$D shot_ref surfaces-2-maille.png
  "${X[@]}" key Return
  wait_for 10 gone Maille || fail "the grid dialog stayed open"
fi
poll counted 5 || fail "isolating the faces did not add two polygons"
# 5. "Imposter" on the poster.
select_nth 1
command_async 40028
P=$(dialog Imposter) || fail "no poster form"
if [ -n "${P:-}" ]; then
  focus_window "$P"
  "${X[@]}" key ctrl+a
  "${X[@]}" type 250
  SHOT_WINDOW=$P shot_ref surfaces-3-imposter.png
  "${X[@]}" key Return
  wait_for 10 gone Imposter || fail "the poster form stayed open"
fi

# 6. Listed, saved, reopened.
BEFORE=$(value "$LIST")
echo "--- the page's elements (type, low and high corners):"
echo "$BEFORE"
expected_types="43 18 18 16 16"
[ "$(awk '{printf "%s%s", (NR > 1 ? " " : ""), $1}' <<<"$BEFORE")" = "$expected_types" ] ||
  fail "the page does not hold poster, grid, grid, two faces"
grep -q '^43 Vec3(-350, 0, 0, 0x0) Vec3(-250, 250, 0, 0x0)$' <<<"$BEFORE" ||
  fail "the poster is not 250 high and 0.4 x 250 wide"
grep -q '^18 Vec3(400, 0, 0, 0x0) Vec3(450, 50, 300, 0x0)$' <<<"$BEFORE" || fail "the swept grid's box is wrong"
grep -q '^16 Vec3(200, 0, 20, 0x0) Vec3(200, 80, 100, 0x0)$' <<<"$BEFORE" || fail "no top face along the last column"
run "View(1):sendCmdMsg(40017)"
shot_ref surfaces-4-isolated.png
# The name typed over the file dialog's field and read back; the keys only while it holds the focus.
save_through_dialog "$MAIN" "$OUT/surfaces"
saved() { [ -s "$OUT/surfaces.320" ]; }
poll saved || fail "Ctrl+S wrote no $OUT/surfaces.320"
restart_studio "$OUT/surfaces.320" || finish "surfaces e2e"
AFTER=$(value "$LIST")
[ "$AFTER" = "$BEFORE" ] || fail "the reopened page differs:
$AFTER"
finish "surfaces e2e"
