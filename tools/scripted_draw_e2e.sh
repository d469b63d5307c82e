#!/bin/bash
# End-to-end check of the drawn scripted elements (LUA3D) and the module groups (LGROUP3D) under
# Xvfb, the studio's program folder holding the definitions "draw/formes" and the group module
# "draw/etagere" of scripted/tests/testdata:
#  1. pushbuild makes a block, a rod, a prism (LUA3D) and a shelf (LGROUP3D); the project is saved
#     with Ctrl+S and opened again, which compiles the drawings; the page is photographed lit;
#  2. the block alone selected, "&Graph Modifier..." (40028) chosen in the GRAPHIQUE menu: its
#     definition's OnModify doubles its height and the drawing is compiled again (the top keeps its
#     thickness, so the box grows by the height alone);
#  3. the shelf alone selected, "&Echelle..." (40054) from the TRANSFORMATION menu with factor 2 on
#     X: the scale moves into the group's size and the module rebuilds the shelves at it (their
#     thickness kept); the page is photographed again;
#  4. the shelf selected with its second board highlighted (superSelectUID): the selection drawing
#     shows that board in green (scripted-draw-3-highlight.png, checked by its green pixels).
# Screenshots (scripted-draw-*.png) are compared with tools/e2e_refs/ (MAKE_REFS=1 writes them from
# this run instead: look at each before committing it).
#   tools/scripted_draw_e2e.sh [build folder] [output folder]
set -u
E2E_NAME=scripted-draw-e2e
source "$(dirname "$0")/e2e_session.sh"
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
PROGRAM="$OUT/program"
rm -f "$OUT/drawings.320"
mkdir -p "$PROGRAM/draw"
cp -r "$SOURCE/data_files/." "$PROGRAM/"
cp "$SOURCE/scripted/tests/testdata/draw/formes.LUA" "$SOURCE/scripted/tests/testdata/draw/etagere.LUA" "$PROGRAM/draw/"
ENVS+=(MODELITH_HOME="$PROGRAM")
start_studio || finish "scripted draw e2e"

run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
# Every element of the 3D page: name, kind and box, one a line.
LIST="local out = {} local e = View(1):getAtomList():listHead()
  while e do local lo, hi = e:getBBox()
    out[#out + 1] = string.format('%s %s  %.3f %.3f %.3f  %.3f %.3f %.3f', tostring(e:getName()), e:typeName(),
      lo[1], lo[2], lo[3], hi[1], hi[2], hi[3])
    e = e:listNext() end
  say(table.concat(out, '\\n'))"
named() { echo "local e = View(1):getAtomList():listHead() while e and e:getName() ~= '$1' do e = e:listNext() end"; }
only() { run "local e = View(1):getAtomList():listHead() while e do e:select(e:getName() == '$1') e = e:listNext() end"; }
none() { run "local e = View(1):getAtomList():listHead() while e do e:select(false) e = e:listNext() end"; }
picture() { run "View(1):sendCmdMsg(40022) View(1):setViewRotation({0.5, 0.6, 0}) View(1):sendCmdMsg(40017) View(1):clearPoint()"; }

MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
[ -n "$MAIN" ] || { fail "no main window"; finish "scripted draw e2e"; }

# ---- 1. three drawings and a shelf, saved and opened again ---------------------------------------------
run_lua "local function add(kind, name, m) local e = Atom('LUA3D', 'draw/formes', kind) e:setMatrix(m) e:setName(name)
    View(1):addAtom(e) return e end
  local bloc = add('Bloc', 'BLOC', Mat3():scale(0.8, 0.6, 0.5))
  bloc:setColor(Color(0.8, 0.8, 0.75))
  add('Tube', 'TUBE', Mat3():scale(1.6, 0.5, 0.5):translate(1.2, 0.3, 0))
  add('Prisme', 'PRISME', Mat3():scale(0.8, 1, 0.4):translate(3.2, 0, 0))
  local shelf = Atom('LGROUP3D', 'draw/etagere', 'etagere', Mat3():scale(1, 1.2, 0.4):translate(-1.6, 0, 0))
  -- The module rebuilds its shelves at the new size: the children are scaled before it runs (t).
  shelf:setName('ETAGERE') shelf:setFlags('t') shelf:refresh() View(1):addAtom(shelf)
  say('made ' .. shelf:getAtomList():listSize())"
grep -qx "made 5" "$OUT/answer.txt" || fail "the elements were not made: $(cat "$OUT/answer.txt")"
none
# The name typed over the file dialog's field and read back; the keys only while it holds the focus.
save_through_dialog "$MAIN" "$OUT/drawings"
saved() { [ -s "$OUT/drawings.320" ]; }
poll saved || fail "Ctrl+S wrote no $OUT/drawings.320"
restart_studio "$OUT/drawings.320" || finish "scripted draw e2e"
MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
run_lua "$LIST"
OPENED=$(cat "$OUT/answer.txt")
for kind in "BLOC LUA3D" "TUBE LUA3D" "PRISME LUA3D" "ETAGERE LGROUP3D"; do
  echo "$OPENED" | grep -q "^$kind " || fail "the opened project lacks $kind: $OPENED"
done
# The block's box: its placement (0.8 x 0.6 x 0.5) and the top of fixed thickness above it.
echo "$OPENED" | grep -q "^BLOC LUA3D  0.000 0.000 0.000  0.800 0.600 0.700$" || fail "the block's box is not 0.8 x 0.6 x 0.7: $OPENED"
picture
shot_ref scripted-draw-1-page.png

# ---- 2. the block edited through its definition -------------------------------------------------------
only BLOC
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
# "&Graph Modifier..." is the last item of GRAPHIQUE (Alt+G, then Up from the first item).
menu alt+g Up Return
# Twice as high, compiled again: 2 x 0.5 + 0.2 (without the compile the top would stretch: 1.4).
edited() { run_lua "$(named BLOC) local lo, hi = e:getBBox() say(string.format('%.3f', hi[3] - lo[3]))" >/dev/null; grep -qx "1.200" "$OUT/answer.txt"; }
poll edited || fail "GRAPHIQUE > \"&Graph Modifier...\" did not edit and compile the block: $(cat "$OUT/answer.txt")"

# ---- 3. the shelf scaled through the form --------------------------------------------------------------
only ETAGERE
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
# The size doubled on x, the placement without scale, the shelves rebuilt 2 wide and 0.05 thick.
rebuilt() {
  run_lua "$(named ETAGERE) local s = e:getSize() local first = e:getAtomList():listHead() local lo, hi = first:getBBox()
    say(string.format('%.3f %.3f %.3f %.3f %d', s.x, e:getMatrixScale().x, hi[1] - lo[1], hi[3] - lo[3], e:getAtomList():listSize()))" >/dev/null
  grep -qx "2.000 1.000 1.900 0.050 5" "$OUT/answer.txt"
}
poll rebuilt || fail "the scaled shelf was not rebuilt at its size (size x, scale, shelf width and thickness, count): $(cat "$OUT/answer.txt")"
none
run_lua "$LIST"
echo "--- after the edit and the scale:"
cat "$OUT/answer.txt"
picture
shot_ref scripted-draw-2-edited.png

# ---- 4. a child of the shelf highlighted in the selection drawing -------------------------------------
only ETAGERE
run "$(named ETAGERE) e:superSelectUID(e:getAtomList():listHead():listNext():uid())"
picture
# The highlight colour (0.2, 1.0, 0.3) exactly; nothing else on the page is that green. Looked for
# until the redraw has shown it (a loaded machine paints late).
green_shown() {
  shot scripted-draw-3-highlight.png >/dev/null
  GREEN=$(convert "$OUT/scripted-draw-3-highlight.png" -fill black +opaque '#33FF4C' -fill white -opaque '#33FF4C' \
    -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null)
  [ "${GREEN:-0}" -gt 50 ]
}
poll green_shown || fail "the highlighted board of the selected shelf is not drawn green (${GREEN:-no} green pixels)"
echo "--- green pixels of the highlighted board: ${GREEN:-none}"
finish "scripted draw e2e"
