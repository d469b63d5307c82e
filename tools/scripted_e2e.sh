#!/bin/bash
# End-to-end check of the scripted mesh elements (LOBJ3D) under Xvfb, the studio's program folder
# holding the hand-written module "fabric/cadre" of scripted/tests/testdata:
#  1. pushbuild makes a frame with a bevelled moulding, a capped rod, a holed panel and a block cut
#     through; the page is photographed lit;
#  2. the frame alone selected, "&Echelle..." (40054) opened from the TRANSFORMATION menu and its
#     form filled with real keys: factor 2 on X; the module rebuilds it at the new size (the bevel
#     keeps its width, the frame is twice as wide); "&Graph Modifier..." (40028) chosen in the
#     GRAPHIQUE menu runs the module's OnModify;
#  3. Ctrl+S saves the project; the module is deleted and the studio started again on the file:
#     the same elements and the same picture, drawn from the stored meshes;
#  4. a broken module: a rebuild fails, the frame keeps its mesh and the request's reply says why.
# Screenshots (scripted-*.png) are compared with tools/e2e_refs/ (MAKE_REFS=1 writes them from this
# run instead: look at each before committing it).
#   tools/scripted_e2e.sh [build folder] [output folder]
set -u
E2E_NAME=scripted-e2e
source "$(dirname "$0")/e2e_session.sh"
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
PROGRAM="$OUT/program"
mkdir -p "$PROGRAM/fabric"
cp -r "$SOURCE/data_files/." "$PROGRAM/"
cp "$SOURCE/scripted/tests/testdata/fabric/cadre.LUA" "$PROGRAM/fabric/cadre.LUA"
ENVS+=(MODELITH_HOME="$PROGRAM")
stop() { kill "$STUDIO"; wait "$STUDIO" 2>/dev/null; STUDIO=; }
start_studio || finish "scripted e2e"

run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
DIALOG=
dialog_shown() { DIALOG=$("${X[@]}" search --onlyvisible --name "^$1\$" 2>/dev/null | head -1); [ -n "$DIALOG" ]; }
gone() { ! "${X[@]}" search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# Every element of the 3D page: type, object, vertex count and box, one a line.
LIST="local out = {} local e = View(1):getAtomList():listHead()
  while e do local lo, hi = e:getBBox()
    out[#out + 1] = string.format('%d %s %d  %.3f %.3f %.3f  %.3f %.3f %.3f', e:sn(), e:getTypeName(), e:getNextIndex() - 1,
      lo[1], lo[2], lo[3], hi[1], hi[2], hi[3])
    e = e:listNext() end
  say(table.concat(out, '\\n'))"
frame() { echo "local e = View(1):getAtomList():listHead() while e and e:getTypeName() ~= 'cadre' do e = e:listNext() end"; }
picture() { run "View(1):sendCmdMsg(40022) View(1):setViewRotation({0.5, 0.6, 0}) View(1):sendCmdMsg(40017) View(1):clearPoint()"; }

MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
[ -n "$MAIN" ] || { fail "no main window"; finish "scripted e2e"; }

# ---- 1. four scripted elements -----------------------------------------------------------------------
run_lua "local function add(kind, m) local e = Atom('LOBJ3D', 'fabric/cadre', kind, m) e:refresh() View(1):addAtom(e) end
  add('cadre', Mat3():scale(1, 1.5, 0.1))
  add('tige', Mat3():scale(0.2, 1.5, 0.2):translate(1.3, 0, 0))
  add('panneau', Mat3():translate(1.8, 0, 0))
  add('decoupe', Mat3():scale(1, 1, 0.3):translate(3.1, 0, 0))
  say('made')"
grep -qx made "$OUT/answer.txt" || fail "the elements were not made: $(cat "$OUT/answer.txt")"
run_lua "$LIST"
BEFORE=$(cat "$OUT/answer.txt")
echo "$BEFORE" | awk '{print $1, $2}' | tr '\n' ' ' | grep -qx "44 decoupe 44 panneau 44 tige 44 cadre " ||
  fail "expected four LOBJ3D elements: $BEFORE"
echo "$BEFORE" | awk '$3 == 0 {bad = 1} END {exit bad}' || fail "an element has no mesh: $BEFORE"
run "local e = View(1):getAtomList():listHead() while e do e:select(false) e = e:listNext() end"
picture
shot_ref scripted-1-page.png

# ---- 2. the frame scaled through the form, then edited ------------------------------------------------
run "local e = View(1):getAtomList():listHead() while e do e:select(e:getTypeName() == 'cadre') e = e:listNext() end"
# The keyboard focus is given to the main window by hand (no window manager under Xvfb); the menu
# bar is worked with its mnemonics, as a person does: TRANSFORMATION (Alt+T), "&Echelle..." (E).
# menu KEYS: opens the popup of the bar's mnemonic KEYS and, once it shows, sends the item's keys.
menu() {
  local before
  before=$(visible_windows)
  "${X[@]}" windowfocus --sync "$MAIN"
  "${X[@]}" key "$1"
  poll new_window_shown "$before" || fail "$1 opened no menu"
  shift
  "${X[@]}" key "$@"
}
menu alt+t e
if poll dialog_shown Echelle; then
  focus_window "$DIALOG"
  "${X[@]}" key alt+x ctrl+a
  "${X[@]}" type 2
  "${X[@]}" key Return
  poll gone Echelle || fail "the scale form stayed open after Return"
else
  fail "TRANSFORMATION > \"&Echelle...\" showed no \"Echelle\""
fi
rebuilt() {
  run_lua "$(frame) local lo, hi = e:getBBox() say(string.format('%.3f %.3f', e:getVertex(2).x - e:getVertex(1).x, hi[1] - lo[1]))" >/dev/null
  grep -qx "0.050 2.000" "$OUT/answer.txt"
}
poll rebuilt || fail "the scaled frame was not rebuilt at its size (bevel, width): $(cat "$OUT/answer.txt")"
# "&Graph Modifier..." is the last item of GRAPHIQUE (Alt+G, then Up from the first item).
menu alt+g Up Return
modified() { run_lua "$(frame) say(tostring(e:get('width')))" >/dev/null; grep -qx 0.07 "$OUT/answer.txt"; }
poll modified || fail "GRAPHIQUE > \"&Graph Modifier...\" did not run the module's OnModify: $(cat "$OUT/answer.txt")"
poll rebuilt || fail "the edited frame lost its size (bevel, width): $(cat "$OUT/answer.txt")"
run "local e = View(1):getAtomList():listHead() while e do e:select(false) e = e:listNext() end"
run_lua "$LIST"
SCALED=$(cat "$OUT/answer.txt")
echo "--- after the scale and the edit:"
echo "$SCALED"
picture
shot_ref scripted-2-scaled.png

# ---- 3. saved, the module deleted, reopened ------------------------------------------------------------
"${X[@]}" windowfocus --sync "$MAIN"
ids() { "${X[@]}" search --onlyvisible --name '' 2>/dev/null | sort; }
OPEN=$(ids)
"${X[@]}" key --window "$MAIN" ctrl+s
SAVE=
save_shown() { SAVE=$(comm -13 <(echo "$OPEN") <(ids) | head -1); [ -n "$SAVE" ]; }
poll save_shown || fail "Ctrl+S showed no file dialog"
[ -n "$SAVE" ] && focus_window "$SAVE"
"${X[@]}" type --delay 15 "$OUT/scripted"
"${X[@]}" key Return
saved() { [ -s "$OUT/scripted.320" ]; }
poll saved || fail "Ctrl+S wrote no $OUT/scripted.320"
stop
rm "$PROGRAM/fabric/cadre.LUA"
start_studio "$OUT/scripted.320" || finish "scripted e2e"
run_lua "$LIST"
REOPENED=$(cat "$OUT/answer.txt")
[ "$REOPENED" = "$SCALED" ] || fail "the reopened project does not hold the same elements: $REOPENED"
picture
shot_ref scripted-2-scaled.png

# ---- 4. a broken module keeps the last mesh ------------------------------------------------------------
printf 'return {cadre = {OnTransfo = function(e) e:clear() e:call("box") error("the moulding is broken") end}}\n' \
  >"$PROGRAM/fabric/cadre.LUA"
REPLY=$("${PUSH[@]}" "/$(frame) e:refresh()" 2>&1)
echo "--- the reply to the broken rebuild: $REPLY"
echo "$REPLY" | grep -q "the moulding is broken - previous mesh kept" || fail "the reply does not say the rebuild failed"
run_lua "$LIST"
[ "$(cat "$OUT/answer.txt")" = "$SCALED" ] || fail "the broken module changed the elements: $(cat "$OUT/answer.txt")"
finish "scripted e2e"
