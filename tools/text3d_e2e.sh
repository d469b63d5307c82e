#!/bin/bash
# End-to-end check of the 3D text under Xvfb with real input (xdotool):
#  1. one construction point on the 3D page (pushbuild); "Te&xte..." (40060) clicked in the 3D
#     view's menu GRAPHIQUE (opened with Alt+G) opens "Texte" (225); the text is typed into it, a
#     height of 1e30 is refused by Return (the dialog stays), 10 is typed over it and Return (OK)
#     closes it: the page lists one TEXT3D with that text and a box of height 10 and the default
#     depth 1 at the point (screenshots of the dialog and of the letters);
#  2. Ctrl+S saves the project; the studio started again on it lists the same element, text and
#     box;
#  3. "&Graph Modifier..." (40028) on the selected text opens "Texte" on its text; Escape leaves it;
#  4. a script evaluates a BezierCurve (its middle point and derivative against the closed form).
# Screenshots (text3d-*.png) are compared at low resolution with tools/e2e_refs/ (MAKE_REFS=1
# writes them instead: look at each before committing).
#   tools/text3d_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=text3d-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "text3d e2e"

# The 3D page's elements, one line each: "TYPE|lo|hi" (the box rounded to 0.01).
LIST="local out = {} local e = View(1):getAtomList():listHead()
  while e do
    local lo, hi = e:getBBox()
    local function p(v) local x, y, z = v:unpack() return string.format('%.2f,%.2f,%.2f', x, y, z) end
    out[#out + 1] = e:typeName() .. '|' .. p(lo) .. '|' .. p(hi)
    e = e:listNext()
  end
  say(table.concat(out, ';'))"
listed() { run_lua "$LIST" >/dev/null; grep -q "^TEXT3D|" "$OUT/answer.txt" 2>/dev/null; }
MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
[ -n "$MAIN" ] || { fail "no main window"; finish "text3d e2e"; }
texte() { DIALOG=$("${X[@]}" search --onlyvisible --name '^Texte$' 2>/dev/null | head -1); [ -n "$DIALOG" ]; }
no_texte() { ! texte; }

# ---- 1. "Te&xte..." from the menu ------------------------------------------------------------------
run_lua "View(1):clearPoint() View(1):pushPoint(Vec3(5, 0, 0))"
focus_window "$MAIN"
BEFORE=$(window_list)
"${X[@]}" key alt+g
poll opened_window "$BEFORE" || fail "Alt+G opened no menu"
# "Te&xte..." clicked as a person clicks it (its place in GRAPHIQUE under a fresh home's main window):
# the pointer on it once the menu is painted, the press once the item shows it is under the pointer.
GEOMETRY=$("${X[@]}" getwindowgeometry --shell "$MAIN")
WX=$(echo "$GEOMETRY" | sed -n 's/^X=//p')
WY=$(echo "$GEOMETRY" | sed -n 's/^Y=//p')
[ -n "$OPENED" ] && { window_settled "$OPENED" menu-look.png || fail "the GRAPHIQUE menu was never painted"; }
"${X[@]}" mousemove $((WX + ${TEXTE_X:-434})) $((WY + ${TEXTE_Y:-484}))
[ -n "$OPENED" ] && { poll window_changed_from "$OPENED" menu-look.png || fail "\"Te&xte...\" did not light up under the pointer"; }
"${X[@]}" mousedown 1
"${X[@]}" mouseup 1
DIALOG=
poll texte || fail "GRAPHIQUE's \"Te&xte...\" opened no dialog \"Texte\""
if [ -n "$DIALOG" ]; then
  focus_window "$DIALOG"
  "${X[@]}" type --delay 30 "Modelith"
  SHOT_WINDOW=$DIALOG shot_ref text3d-1-dialog.png
  # A height beyond what the studio can draw and measure is refused: Return leaves the dialog open
  # on it, and the height typed then is the one the letters get.
  "${X[@]}" key alt+h ctrl+a
  "${X[@]}" type --delay 30 "1e30"
  "${X[@]}" key Return
  "${X[@]}" key alt+h ctrl+a
  "${X[@]}" type --delay 30 "10"
  "${X[@]}" key Return
  poll no_texte || fail "Return did not close \"Texte\""
fi
poll listed || fail "no TEXT3D on the 3D page"
FIRST=$(cat "$OUT/answer.txt")
echo "3D page: $FIRST"
# The letters stand on the point, 10 high, solid from z 0 to 1 (the default depth).
# (The text itself shows in the edit dialog of step 3.)
grep -q '^TEXT3D|5.00,0.00,0.00|[0-9.]*,10.00,1.00$' <<<"$FIRST" ||
  fail "the 3D text is not 10 high and 1 deep at (5, 0, 0): $FIRST"
run_lua "View(1):clearPoint()" >/dev/null
shot_ref text3d-2-letters.png

# ---- 2. saved and opened again -----------------------------------------------------------------------
# The name typed over the file dialog's field and read back; the keys only while it holds the focus.
save_through_dialog "$MAIN" "$OUT/saved"
saved() { [ -s "$OUT/saved.320" ]; }
poll saved || fail "Ctrl+S wrote no $OUT/saved.320"
restart_studio "$OUT/saved.320" || finish "text3d e2e"
poll listed || fail "the reopened project has no TEXT3D"
AGAIN=$(cat "$OUT/answer.txt")
echo "reopened: $AGAIN"
[ "$AGAIN" = "$FIRST" ] || fail "the reopened 3D page differs: $AGAIN (saved: $FIRST)"

# ---- 3. "&Graph Modifier..." on the text -------------------------------------------------------------
MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
run_lua "View(1):clearPoint() local e = View(1):getAtomList():listHead() while e do e:select(e:typeName() == 'TEXT3D') e = e:listNext() end" >/dev/null
("${PUSH[@]}" "/View(1):sendCmdMsg(40028)" >"$OUT/command-40028.log" 2>&1) &
EDIT=$!
DIALOG=
poll texte || fail "\"&Graph Modifier...\" on the 3D text opened no \"Texte\""
if [ -n "$DIALOG" ]; then
  focus_window "$DIALOG"
  SHOT_WINDOW=$DIALOG shot_ref text3d-3-edit.png
  "${X[@]}" key Escape
  poll no_texte || fail "Escape did not close \"Texte\""
fi
wait_for 30 bash -c "! kill -0 $EDIT 2>/dev/null" || fail "the edit command did not end"
poll listed
[ "$(cat "$OUT/answer.txt")" = "$FIRST" ] || fail "Escape changed the text: $(cat "$OUT/answer.txt")"

# ---- 4. a Bezier curve in a script -------------------------------------------------------------------
run_lua "local c = BezierCurve({Vec3(0,0,0), Vec3(1,2,0), Vec3(2,0,0)})
  local p, d = c:eval(0.5), c:evald(0)
  say(tostring(c)) say(string.format('%.3f %.3f %.3f %.3f', p.x, p.y, d.x, d.y))"
ANSWER=$(tr '\n' '|' <"$OUT/answer.txt")
[ "$ANSWER" = "BezierCurve {order=3}|1.000 1.000 1.000 2.000|" ] || fail "the Bezier curve answered: $ANSWER"

finish "text3d e2e"
