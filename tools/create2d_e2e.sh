#!/bin/bash
# End-to-end check of element creation from construction points on the 2D page, under Xvfb with
# real input (xdotool) in the forms:
#  1. "Polygone Régulier" (40141) over one point: radius 5 and 6 sides typed, Return: a hexagon
#     round the point whose first corner lies on its +x side;
#  2. the same form given a radius of 0.05 (accepted by the form, below the tenth the polygon
#     needs): no element;
#  3. "&Rectangle..." (40140) over one point: the form "Rectangle" takes 30 and 20, Return: the
#     rectangle standing on the point; a width of 0 and Return beeps and keeps the form open,
#     Escape then closes it and adds nothing;
#  4. the rectangle over two points asks nothing and spans their difference.
# Values are read back by script through pushbuild.
#   tools/create2d_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=create2d-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "create2d e2e"

run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
# expect <what> <got> <wanted>
expect() { [ "$2" = "$3" ] || fail "$1: \"$2\", expected \"$3\""; }
# Command $1 sent to the 2D page from a request in the background (a modal dialog keeps the request
# open until it closes), the dialog titled $2 awaited and focused.
modal() { page_modal 2 "$@"; }
# Construction points of the 2D page from "x y" pairs (none: cleared).
points() {
  local lua="local v = View(2) v:clearPoint()"
  while [ $# -ge 2 ]; do lua="$lua v:pushPoint(Vec3($1,$2))"; shift 2; done
  run "$lua"
}
# The number of POLYG2D elements of the 2D page.
polygons() {
  value "(function() local n, e = 0, View(2):getAtomList():listHead()
    while e do if e:typeName() == 'POLYG2D' then n = n + 1 end e = e:listNext() end return n end)()"
}
# The corners of the newest POLYG2D as "x,y" rounded to 0.001, joined by blanks.
corners() {
  value "(function() local last, e = nil, View(2):getAtomList():listHead()
    while e do if e:typeName() == 'POLYG2D' then last = e end e = e:listNext() end
    local out = {} for k = 1, last:getVertexIDCount() do local p = last:getVertexID(k)
      out[#out + 1] = string.format('%.3f,%.3f', p.x, p.y):gsub('%-0%.000', '0.000') end
    return table.concat(out, ' ') end)()"
}

# The second page (the 2D view) shown by its tab (TAB_X, TAB_Y move it).
"${X[@]}" mousemove "${TAB_X:-975}" "${TAB_Y:-776}" click 1
page2d_current() { [ "$(value "View(2):isCurrent() and 1 or 0")" = 1 ]; }
poll page2d_current || fail "the 2D page's tab did not make it the current page"

# 1. A regular hexagon of radius 5 round (10, 20).
points 10 20
if modal 40141 "Polygone Régulier"; then
  type_to "$DIALOG" 5
  keys_to "$DIALOG" Tab
  type_to "$DIALOG" 6
  keys_to "$DIALOG" Return
  poll gone "Polygone Régulier" || fail "the regular-polygon form stayed open after Return"
fi
expect "polygons after the hexagon" "$(polygons)" 1
expect "the hexagon" "$(corners)" \
  "15.000,20.000 12.500,24.330 7.500,24.330 5.000,20.000 7.500,15.670 12.500,15.670"

# 2. A radius of 0.05: the form takes it, the polygon is refused.
points 0 0
if modal 40141 "Polygone Régulier"; then
  type_to "$DIALOG" 0.05
  keys_to "$DIALOG" Tab
  type_to "$DIALOG" 3
  keys_to "$DIALOG" Return
  poll gone "Polygone Régulier" || fail "the regular-polygon form stayed open after Return"
fi
sleep 1
expect "polygons after a radius of 0.05" "$(polygons)" 1

# 3. A rectangle of 30 by 20 on (100, 0); then a width of 0, refused, and Escape.
points 100 0
if modal 40140 Rectangle; then
  type_to "$DIALOG" 30
  keys_to "$DIALOG" Tab
  type_to "$DIALOG" 20
  keys_to "$DIALOG" Return
  poll gone Rectangle || fail "the rectangle form stayed open after Return"
fi
expect "polygons after the rectangle" "$(polygons)" 2
expect "the rectangle of one point" "$(corners)" "100.000,0.000 130.000,0.000 130.000,20.000 100.000,20.000"
points 100 0
if modal 40140 Rectangle; then
  type_to "$DIALOG" 0
  keys_to "$DIALOG" Return
  sleep 1
  window_shown "$DIALOG" || fail "the rectangle form closed on a width of 0"
  keys_to "$DIALOG" Escape
  poll gone Rectangle || fail "the rectangle form stayed open after Escape"
fi
expect "polygons after the refused rectangle" "$(polygons)" 2

# 4. Two points: no form, their difference.
points 200 50 240 65
run "View(2):sendCmdMsg(40140)"
expect "polygons after the rectangle of two points" "$(polygons)" 3
expect "the rectangle of two points" "$(corners)" "200.000,50.000 240.000,50.000 240.000,65.000 200.000,65.000"

finish "create2d e2e"
