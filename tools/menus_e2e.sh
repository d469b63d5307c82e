#!/bin/bash
# End-to-end check of the studio's menus and forms under Xvfb with real input (xdotool):
#  1. right after start-up, before any tab is clicked, "VISION" opens with the 3D view's items
#     (menu 148, some forty of them), not the two of the placeholder;
#  2. every popup of the main menu, "FICHIER" to "AIDE", opens with items: the first by a click on
#     the bar, each next one with the Right key;
#  3. a "v" typed on the 3D page opens "VISION";
#  4. a form opened by its command (F3, "Position Absolue") has its first field selected: "123"
#     typed and Return make the cursor's x 123 (it was 5, and "5.00123" would have been kept);
#  5. the popup and the form closed leave nothing of them painted over the 3D view.
# A popup is seen as the studio's X window that appears while it is open; its height tells its
# items. Screenshots (menus-*.png) are compared at low resolution with the references in
# tools/e2e_refs/ (MAKE_REFS=1 writes them from this run instead: look at each before committing).
# Everything runs in a fresh folder with its own home and runtime folder; only the processes
# started here are ended.
#   tools/menus_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=menus-e2e
source "$(dirname "$0")/e2e_session.sh"
REFS="$(cd "$(dirname "$0")" && pwd)/e2e_refs"
trap end_session EXIT
sleep 1
start_studio
FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }
shot() { sleep 0.7; import -display "$DISPLAY_NUM" -window root "$OUT/$1"; echo "--- screenshot: $OUT/$1"; }

MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
[ -n "$MAIN" ] || { echo "FAIL: no main window"; exit 1; }
# The studio's windows shown before any popup (the main window, the views' GL surfaces).
BASE=" $("${X[@]}" search --onlyvisible --pid "$STUDIO" 2>/dev/null | tr '\n' ' ') "
# The height in pixels of the popup open now: the tallest visible window of the studio that was
# not there at the start (0 when none is open).
popup_height() {
  local id h best=0
  for id in $("${X[@]}" search --onlyvisible --pid "$STUDIO" 2>/dev/null); do
    case "$BASE" in *" $id "*) continue ;; esac
    h=$("${X[@]}" getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
    [ -n "$h" ] && [ "$h" -gt "$best" ] && best=$h
  done
  echo "$best"
}
# A click as a person makes it, with the pointer still a moment first.
click() { "${X[@]}" mousemove "$1" "$2"; sleep 0.3; "${X[@]}" mousedown 1; sleep 0.1; "${X[@]}" mouseup 1; }
# Waits up to 2 s for a popup at least $1 pixels high; answers its height.
wait_popup() {
  local i h=0
  for i in $(seq 1 20); do h=$(popup_height); [ "$h" -ge "$1" ] && break; sleep 0.1; done
  echo "$h"
}
# The menu bar's titles, left to right, at the main window's top left (a fresh home's placement).
GEOMETRY=$("${X[@]}" getwindowgeometry --shell "$MAIN")
WX=$(echo "$GEOMETRY" | sed -n 's/^X=//p')
WY=$(echo "$GEOMETRY" | sed -n 's/^Y=//p')
BAR_Y=$((WY + 9))
title_x() { echo $((WX + $1)); }

# ---- 1. VISION at start-up ------------------------------------------------------------------------
# Without a window manager the keyboard focus is given to the main window by hand.
"${X[@]}" windowfocus --sync "$MAIN"
# Under Xvfb without a window manager the first click on the bar only activates the window (the
# second opens the menu).
click "$(title_x 490)" "$BAR_Y"
h=$(wait_popup 300)
[ "$h" = 0 ] && { click "$(title_x 490)" "$BAR_Y"; h=$(wait_popup 300); }
echo "VISION at start-up: popup $h pixels high"
[ "$h" -ge 300 ] || fail "VISION did not open with the 3D view's items at start-up"
shot menus-1-vision-at-start.png
compare_ref menus-1-vision-at-start.png
"${X[@]}" key Escape Escape
sleep 0.5

# ---- 2. every popup ------------------------------------------------------------------------------
click "$(title_x 30)" "$BAR_Y"
names=(FICHIER EDITION OBJET POSITION TRANSFORMATION GRAPHIQUE VISION FENETRE AIDE)
for k in "${!names[@]}"; do
  [ "$k" -gt 0 ] && "${X[@]}" key Right
  h=$(wait_popup 60)
  echo "${names[$k]}: popup $h pixels high"
  [ "$h" -ge 60 ] || fail "${names[$k]} opened without items"
  [ "$k" = 1 ] && { shot menus-2-edition.png; compare_ref menus-2-edition.png; }
done
"${X[@]}" key Escape Escape
sleep 0.5

# ---- 3. "v" on the 3D page -----------------------------------------------------------------------
click "$(title_x 300)" $((WY + 300))
sleep 0.3
"${X[@]}" key v
h=$(wait_popup 300)
echo "'v' on the 3D page: popup $h pixels high"
[ "$h" -ge 300 ] || fail "'v' did not open VISION"
"${X[@]}" key Escape
sleep 0.5
shot menus-3-closed.png
compare_ref menus-3-closed.png

# ---- 4. a form's first field is selected ---------------------------------------------------------
"${PUSH[@]}" "/View():clearPoint() View():setCursorPos({5, 0, 0})" >/dev/null 2>&1
click "$(title_x 300)" $((WY + 300))
sleep 0.3
"${X[@]}" key F3
FORM=
for i in $(seq 1 25); do FORM=$("${X[@]}" search --onlyvisible --name '^Position Absolue$' 2>/dev/null | head -1); [ -n "$FORM" ] && break; sleep 0.2; done
[ -n "$FORM" ] || fail "F3 opened no form"
shot menus-4-form.png
compare_ref menus-4-form.png
"${X[@]}" type --delay 50 123
"${X[@]}" key Return
sleep 0.7
x=
for i in $(seq 1 10); do
  x=$("${PUSH[@]}" "/local p = View():getCursorPos() local x = p:unpack() error(string.format('CURSOR %.4f', x), 0)" 2>&1 | tr -d '\r' | grep -o 'CURSOR [-0-9][0-9.]*' | head -1 | cut -c8-)
  [ -n "$x" ] && break
  sleep 0.3
done
echo "cursor x after typing 123: $x"
[ "$x" = "123.0000" ] || fail "the typed digits did not replace the field's text (x = $x)"

# ---- 5. nothing of the form stays painted --------------------------------------------------------
shot menus-5-form-closed.png
compare_ref menus-5-form-closed.png

kill "$STUDIO"; wait "$STUDIO" 2>/dev/null; STUDIO=
echo "--- studio log: $OUT/studio.log"
[ "$FAILED" = 0 ] && echo "menus e2e: all checks passed" || echo "menus e2e: FAILED"
exit "$FAILED"
