#!/bin/bash
# End-to-end check of the scripted mesh elements (LOBJ3D) under Xvfb, the studio's program folder
# holding the hand-written module "fabric/cadre" of scripted/tests/testdata:
#  1. pushbuild makes a frame with a bevelled moulding, a capped rod, a holed panel and a block cut
#     through (and a script's offset sweep with ranges answers its outline); the page is photographed
#     lit;
#  2. the frame alone selected, "&Echelle..." (40054) opened from the TRANSFORMATION menu and its
#     form filled with real keys: factor 2 on X; the module rebuilds it at the new size (the bevel
#     keeps its width, the frame is twice as wide); "&Graph Modifier..." (40028) chosen in the
#     GRAPHIQUE menu runs the module's OnModify;
#  3. Ctrl+S saves the project; the module is deleted and the studio started again on the file:
#     the same elements and the same picture, drawn from the stored meshes;
#  4. a broken module: a rebuild fails, the frame keeps its mesh and the request's reply says why;
#  5. the module mended, the forms opened from the TRANSFORMATION menu: "Re&dimensionner..."
#     (40057) makes the frame 3 wide, rebuilt (the bevel keeps its width); "&Rotation..." (40055)
#     turns it a quarter about Y without a rebuild; "S&ymétrie..." (40056) about x = 0 mirrors it,
#     while a block whose module sets the rigid flag keeps its place.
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
start_studio || finish "scripted e2e"

run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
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
# A script's moulding swept smooth along a run of outline points gets its final outline back (an
# element of its own, never placed on the page).
run_lua "local e = Atom('LOBJ3D')
  local out = e:call('offset1', {{0,0},{1,0},{1,1},{0,1}}, {{0,0},{0.02,0.1}}, {{1, 2}})
  say(type(out) == 'table' and #out .. ' points' or 'no outline') e:destroy()"
grep -qx "4 points" "$OUT/answer.txt" || fail "offset1 with ranges answered: $(cat "$OUT/answer.txt")"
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
rm -f "$OUT/scripted.320" # a file left by an earlier run must not pass for the saved one
# The name typed over the file dialog's field and read back; the keys only while it holds the focus.
save_through_dialog "$MAIN" "$OUT/scripted"
saved() { [ -s "$OUT/scripted.320" ]; }
poll saved || fail "Ctrl+S wrote no $OUT/scripted.320"
rm "$PROGRAM/fabric/cadre.LUA"
restart_studio "$OUT/scripted.320" || finish "scripted e2e"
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

# ---- 5. resized, turned and mirrored through the forms ---------------------------------------------
# The module mended, and a second one whose block keeps its shape (the rigid flag "s").
cp "$SOURCE/scripted/tests/testdata/fabric/cadre.LUA" "$PROGRAM/fabric/cadre.LUA"
printf 'local bloc = {}\nfunction bloc.OnTransfo(e) e:clear() e:setFlags("s") e:call("box") e:set("builds", (e:get("builds", 0) or 0) + 1) end\nreturn {bloc = bloc}\n' \
  >"$PROGRAM/fabric/rigide.LUA"
run_lua "local e = Atom('LOBJ3D', 'fabric/rigide', 'bloc', Mat3():translate(5, 0, 0)) e:refresh() View(1):addAtom(e) say(e:getNextIndex() > 1 and 'made' or 'empty')"
grep -qx made "$OUT/answer.txt" || fail "the rigid block was not made: $(cat "$OUT/answer.txt")"
# transform KEY TITLE: the TRANSFORMATION item of mnemonic KEY chosen, its form titled TITLE awaited.
transform() {
  menu alt+t "$1"
  poll dialog_shown "$2" || { fail "TRANSFORMATION ($1) showed no \"$2\""; return 1; }
  focus_window "$DIALOG"
}
select_only() { run "local e = View(1):getAtomList():listHead() while e do e:select(e:getTypeName() == '$1') e = e:listNext() end"; }
# state NAME: "builds bevel  lo.x lo.y lo.z  hi.x hi.y hi.z" of the element of that object.
state() {
  run_lua "local e = View(1):getAtomList():listHead() while e and e:getTypeName() ~= '$1' do e = e:listNext() end
    local lo, hi = e:getBBox()
    say(string.format('%d %.3f  %.3f %.3f %.3f  %.3f %.3f %.3f', e:get('builds', 0), e:getVertex(2).x - e:getVertex(1).x,
      lo[1], lo[2], lo[3], hi[1], hi[2], hi[3]))" >/dev/null
  cat "$OUT/answer.txt"
}
MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1) # the studio started again
select_only cadre
run "View(1):clearPoint()"
read -r B0 BEVEL LX LY LZ HX HY HZ <<<"$(state cadre)"
# "&Dimensions": 3 wide. The module builds the frame again at that size: the bevel keeps its width.
if transform d Dimensions; then
  "${X[@]}" key alt+x ctrl+a
  "${X[@]}" type 3
  "${X[@]}" key Return
  poll gone Dimensions || fail "the size form stayed open after Return"
fi
resized() { read -r b bevel lx ly lz hx hy hz <<<"$(state cadre)"; [ "$b" -gt "$B0" ] && [ "$bevel" = 0.050 ] &&
  awk -v l="$lx" -v h="$hx" 'BEGIN { exit !(h - l > 2.999 && h - l < 3.001) }'; }
poll resized || fail "the resized frame was not rebuilt 3 wide with its bevel: $(state cadre) (builds before $B0)"
read -r B1 BEVEL LX LY LZ HX HY HZ <<<"$(state cadre)"
# "&Rotation" 90° about Y: the frame turns, as a whole, without a rebuild (its mesh turns with it).
if transform r Rotation; then
  "${X[@]}" key alt+r ctrl+a
  "${X[@]}" type 90
  # A mnemonic clicks a radio button a moment later: Space checks it at once.
  "${X[@]}" key alt+y space Return
  poll gone Rotation || fail "the rotation form stayed open after Return"
fi
turned() { read -r b bevel lx ly lz hx hy hz <<<"$(state cadre)"; [ "$b" = "$B1" ] &&
  awk -v a="$lx" -v b="$hx" -v c="$lz" -v d="$hz" -v w="$(awk -v l="$LX" -v h="$HX" 'BEGIN{print h-l}')" \
    -v t="$(awk -v l="$LZ" -v h="$HZ" 'BEGIN{print h-l}')" 'BEGIN { x = b - a; z = d - c;
      exit !(x > t - 0.002 && x < t + 0.002 && z > w - 0.002 && z < w + 0.002) }'; }
poll turned || fail "the frame did not turn a quarter about Y without a rebuild: $(state cadre) (before: $B1 $LX $LZ $HX $HZ)"
# "Symétriser" about X through a construction point at the origin: the frame goes to the other side;
# the rigid block does not take a mirror.
read -r B2 BEVEL LX LY LZ HX HY HZ <<<"$(state cadre)"
run "View(1):clearPoint() View(1):pushPoint(Vec3(0, 0, 0))"
if transform y "Symétriser"; then
  "${X[@]}" key alt+x space Return
  poll gone "Symétriser" || fail "the mirror form stayed open after Return"
fi
mirrored() { read -r b bevel lx ly lz hx hy hz <<<"$(state cadre)";
  awk -v a="$lx" -v b="$hx" -v A="$LX" -v B="$HX" 'BEGIN { exit !(a + B > -0.002 && a + B < 0.002 && b + A > -0.002 && b + A < 0.002) }'; }
poll mirrored || fail "the frame was not mirrored about x = 0: $(state cadre) (before: $LX $HX)"
BLOCK=$(state bloc)
select_only bloc
run "View(1):clearPoint() View(1):pushPoint(Vec3(0, 0, 0))"
if transform y "Symétriser"; then
  "${X[@]}" key alt+x space Return
  poll gone "Symétriser" || fail "the mirror form stayed open after Return"
fi
[ "$(state bloc)" = "$BLOCK" ] || fail "the rigid block took the mirror: $(state bloc) (before: $BLOCK)"
echo "--- after the size, the turn and the mirror:"
run_lua "$LIST"
run "local e = View(1):getAtomList():listHead() while e do e:select(false) e = e:listNext() end"
picture
shot_ref scripted-3-transformed.png
finish "scripted e2e"
