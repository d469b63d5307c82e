#!/bin/bash
# End-to-end look at the studio's 2D page under Xvfb: pushbuild puts a filled polygon and a text on
# "Page2D", the page's tab is clicked, then the wheel zooms twice about a point of the drawing;
# a screenshot after each step (page2d-1-shown.png, page2d-2-zoomed.png). Everything runs in a
# fresh folder with its own home and runtime folder; only the processes started here are ended.
#   tools/page2d_e2e.sh [build folder] [output folder]
set -u
E2E_NAME=page2d-e2e
source "$(dirname "$0")/e2e_session.sh"
trap end_session EXIT
sleep 1
start_studio
shot() { import -display "$DISPLAY_NUM" -window root "$OUT/$1"; echo "--- screenshot: $OUT/$1"; }
# The drawing: a filled triangle and a text on the sheet of the second page.
"${PUSH[@]}" "/=View(2):addAtom(Atom('POLYG2D', {Vec3(40,40), Vec3(200,40), Vec3(120,160)}))"; echo "exit $?"
"${PUSH[@]}" "/=View(2):addAtom(Atom('TEXT2D', 'Modelith', 10))"; echo "exit $?"
shot page2d-0-start.png
# The tab of the second page and a point of its drawing, in screen pixels of a fresh home's window
# placement on the 1280 x 900 screen (TAB_X, TAB_Y, AT_X, AT_Y move them).
"${X[@]}" mousemove "${TAB_X:-975}" "${TAB_Y:-776}" click 1
sleep 1
shot page2d-1-shown.png
# Two wheel turns away from the user (button 4) at a point of the drawing.
"${X[@]}" mousemove "${AT_X:-420}" "${AT_Y:-520}" click 4 click 4
sleep 1
shot page2d-2-zoomed.png
kill "$STUDIO"; wait "$STUDIO" 2>/dev/null; STUDIO=
echo "--- studio log: $OUT/studio.log"
