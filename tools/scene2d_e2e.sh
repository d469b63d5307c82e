#!/bin/bash
# End-to-end check of the 3D scenes brought into a 2D page, under Xvfb with real input (xdotool):
#  1. pushbuild puts three boxes on the 3D page and selects two of them;
#  2. on the 2D page, "Rendu &Filaire Sélection 3D..." (40322): its dialog "Rendu Filaire
#     Sélection 3D" is accepted with Return; the worker's polyline of the two boxes' visible edges
#     arrives on the page;
#  3. "Rendu 3D &Symboles 2D..." (40152): its dialog "Rendu Symbole 3D" accepted with Return gives
#     the 2D symbol of the page seen from above (a group: the three boxes' tops);
#  4. "Rendu 3D &Vectoriel..." (40066): its dialog "Rendu Vectoriel", showing the 3D page in its
#     preview, accepted with Return, gives a vector scene element linked to the 3D page;
#  5. a script builds the symbol of one box with buildSymbol2D;
#  6. Ctrl+S saves the project; the studio started again on the file lists the same 2D elements
#     and shows the same picture;
#  7. a second vector scene with "Voir Ligne &Masquées" ticked keeps that option and shows the
#     edges hidden by the boxes' faces in light grey.
# Screenshots (scene2d-*.png) are compared at low resolution with tools/e2e_refs/ (MAKE_REFS=1
# writes them from this run instead: look at each before committing it).
#   tools/scene2d_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=scene2d-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "scene2d e2e"

run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
# The elements of page $2 as "type low high" (2D: x and y), one a line, into $OUT/$1.
list() {
  rm -f "$OUT/$1"
  run "local f = io.open('$OUT/$1.tmp', 'w') local e = View($2):getAtomList():listHead()
    while e do local lo, hi = e:getBRect()
      f:write(e:typeName(), string.format(' %.1f %.1f  %.1f %.1f', lo[1], lo[2], hi[1], hi[2]), '\\n')
      e = e:listNext() end f:close() os.rename('$OUT/$1.tmp', '$OUT/$1')"
  cat "$OUT/$1" 2>/dev/null
}
# A command of the 2D page whose dialog is modal: sent in the background, the dialog titled $2
# awaited and given the keys.
modal() { page_modal 2 "$@"; }
count() { list "$1" 2 | wc -l; }

MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
[ -n "$MAIN" ] || { fail "no main window"; finish "scene2d e2e"; }

# ---- 1. three boxes, two selected ---------------------------------------------------------------
run "local v = View(1)
  local a = Atom('BOX3D', Vec3(0, 0, 0), Vec3(100, 60, 80)) a:setName('caisse') v:addAtom(a)
  local b = Atom('BOX3D', Vec3(60, 0, -40), Vec3(80, 120, 60)) v:addAtom(b)
  local c = Atom('BOX3D', Vec3(250, 0, 0), Vec3(40, 40, 40)) v:addAtom(c)
  local e = v:getAtomList():listHead() while e do e:select(false) e = e:listNext() end
  a:select(true) b:select(true)"

# ---- 2. the hidden-line drawing of the selection ------------------------------------------------
"${X[@]}" mousemove "${TAB_X:-975}" "${TAB_Y:-776}" click 1
on_2d() {
  rm -f "$OUT/page.txt"
  "${PUSH[@]}" "/local f = io.open('$OUT/page.tmp', 'w') f:write(View():name()) f:close() os.rename('$OUT/page.tmp', '$OUT/page.txt')" >/dev/null 2>&1
  [ "$(cat "$OUT/page.txt" 2>/dev/null)" = Page2D ]
}
poll on_2d || fail "the tab did not show Page2D"
if modal 40322 "Rendu Filaire Sélection 3D"; then
  SHOT_WINDOW=$DIALOG shot_ref scene2d-1-lines-dialog.png
  "${X[@]}" key Return
  poll gone "Rendu Filaire Sélection 3D" || fail "the hidden-line dialog did not end"
fi
lines_arrived() { grep -q '^LINE2D' "$OUT/lines.txt" 2>/dev/null || { list lines.txt 2 >/dev/null; false; }; }
poll lines_arrived || fail "no polyline came to the 2D page"
list lines.txt 2

# accept ID TITLE SHOT WHAT: the command's dialog photographed and accepted with Return; one more
# element on the page afterwards.
accept() {
  local before id=$1
  before=$(count "before-$id.txt")
  if modal "$1" "$2"; then
    SHOT_WINDOW=$DIALOG shot_ref "$3"
    "${X[@]}" key Return
    poll gone "$2" || fail "\"$2\" did not end"
  fi
  arrived() { [ "$(count "after-$id.txt")" -gt "$before" ]; }
  poll arrived || fail "no $4 came to the 2D page"
}

# ---- 3. the 2D symbol of the 3D page ------------------------------------------------------------
accept 40152 "Rendu Symbole 3D" scene2d-2-symbol-dialog.png symbol

# ---- 4. a vector scene of the 3D page -----------------------------------------------------------
accept 40066 "Rendu Vectoriel" scene2d-3-vector-dialog.png "vector scene"
echo "--- the 2D page's elements (type, low and high corners):"
BEFORE=$(list before.txt 2)
echo "$BEFORE"
echo "$BEFORE" | grep -q '^GROUP' || fail "the symbol of three boxes is not a group"
echo "$BEFORE" | grep -q '^2DSCENE3D' || fail "the vector scene is not on the page"
# Nothing selected (a click on the grey beside the sheet): the reopened page must show the same
# picture.
run "View(2):sendCmdMsg(40017)"
"${X[@]}" mousemove 1100 450 click 1
shot_ref scene2d-4-page.png

# ---- 5. buildSymbol2D from a script -------------------------------------------------------------
rm -f "$OUT/script.txt"
run "local f = io.open('$OUT/script.txt', 'w') local e = View(1):getAtomList():listHead()
  local s = e:buildSymbol2D(Mat3(), false) local lo, hi = s:getBRect()
  f:write(s:typeName(), string.format(' %.1f %.1f', hi[1] - lo[1], hi[2] - lo[2]), '\\n') f:close()"
SCRIPT=$(cat "$OUT/script.txt" 2>/dev/null)
echo "buildSymbol2D: $SCRIPT"
[[ "$SCRIPT" == GROUP* ]] || fail "buildSymbol2D gave no group: $SCRIPT"

# ---- 6. saved and reopened ----------------------------------------------------------------------
# The name typed over the file dialog's field and read back; the keys only while it holds the focus.
save_through_dialog "$MAIN" "$OUT/scenes"
saved() { [ -s "$OUT/scenes.320" ]; }
poll saved || fail "Ctrl+S wrote no $OUT/scenes.320"
restart_studio "$OUT/scenes.320" || finish "scene2d e2e"
REOPENED=$(list reopened.txt 2)
echo "--- after reopening:"
echo "$REOPENED"
[ "$REOPENED" = "$BEFORE" ] || fail "the reopened project does not hold the same 2D elements"
"${X[@]}" mousemove "${TAB_X:-975}" "${TAB_Y:-776}" click 1
poll on_2d || fail "the tab did not show Page2D after reopening"
run "View(2):sendCmdMsg(40017)"
shot_ref scene2d-5-reopened.png
# The same pixels in the page's area as before the save (the toolbar's states may differ).
AREA=${VIEW_AREA:-1094x552+86+190}
convert "$OUT/scene2d-4-page.png" -crop "$AREA" +repage "$OUT/saved-area.png"
convert "$OUT/scene2d-5-reopened.png" -crop "$AREA" +repage "$OUT/reopened-area.png"
D=$(compare -metric RMSE "$OUT/saved-area.png" "$OUT/reopened-area.png" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/')
echo "reopened against saved: difference $D"
awk -v d="$D" 'BEGIN { exit !(d < 0.003) }' || fail "the reopened page does not draw what was saved"

# ---- 7. a vector scene that shows its hidden edges ----------------------------------------------
# "Voir Ligne &Masquées" ticked (Alt+M) in "Rendu Vectoriel": the new scene of the boxes, linked to
# the 3D page, keeps the option (call('getRenderStyle'): options x 256 + style) and draws the edges
# that the boxes' faces hide in light grey (192); nothing else of the page has that grey.
grey_in_area() {
  convert "$OUT/$1" -crop "$AREA" +repage -format %c histogram:info:- |
    awk '/\(192,192,192\)/ { sub(":", "", $1); n += $1 } END { print n + 0 }'
}
GREY_BEFORE=$(grey_in_area scene2d-5-reopened.png)
before=$(count before-hidden.txt)
if modal 40066 "Rendu Vectoriel"; then
  # The box ticked once the dialog has drawn itself: the dialog then looks otherwise.
  window_settled "$DIALOG" hidden-dialog.png || fail "\"Rendu Vectoriel\" never settled"
  keys_to "$DIALOG" alt+m
  poll window_changed_from "$DIALOG" hidden-dialog.png || fail "Alt+M did not tick \"Voir Ligne Masquées\""
  # The focus shows at once on the box, its tick may follow: Return once the dialog is still.
  window_settled "$DIALOG" hidden-ticked.png || fail "\"Rendu Vectoriel\" never settled after Alt+M"
  "${X[@]}" key Return
  poll gone "Rendu Vectoriel" || fail "\"Rendu Vectoriel\" did not end"
fi
hidden_arrived() { [ "$(count after-hidden.txt)" -gt "$before" ]; }
poll hidden_arrived || fail "no vector scene with hidden edges came to the 2D page"
rm -f "$OUT/hidden.txt"
run "local f = io.open('$OUT/hidden.tmp', 'w') local ok, r = pcall(function()
  local e, last = View(2):getAtomList():listHead(), nil
  while e do if e:typeName() == '2DSCENE3D' then last = e end e = e:listNext() end
  return last and (last:call('getRenderStyle') // 256) or -1 end)
  f:write(tostring(r), '\\n') f:close() os.rename('$OUT/hidden.tmp', '$OUT/hidden.txt')"
poll test -s "$OUT/hidden.txt"
OPTIONS=$(cat "$OUT/hidden.txt" 2>/dev/null)
echo "the new vector scene's options: $OPTIONS"
[ "$OPTIONS" = 2 ] || fail "the vector scene's options are \"$OPTIONS\", not the hidden edges alone (2)"
grey_shown() { import -display "$DISPLAY_NUM" -window root "$OUT/scene2d-6-hidden.png" &&
  [ "$(grey_in_area scene2d-6-hidden.png)" -gt $((GREY_BEFORE + 20)) ]; }
poll grey_shown || fail "the hidden edges of the boxes do not show light grey"
echo "--- screenshot: $OUT/scene2d-6-hidden.png (light grey pixels: $GREY_BEFORE before, $(grey_in_area scene2d-6-hidden.png) after)"
finish "scene2d e2e"
