#!/bin/bash
# End-to-end check of the 2D elements' edit dialogs under Xvfb with real input (xdotool), on the
# 2D page ("&Graph Modifier..." 40028 on the single selected element unless said otherwise):
#  1. "Ligne" over a polyline with two construction points on its ends: "Flèche à la &fin" (Alt+F)
#     and "&Insérer" (Alt+I), then Return: the end flags read 2 and the closing segment is added;
#     the view's points are used up;
#  2. a polygon with two construction points 10 apart asks "Experimental : circle insertion ?";
#     No (Escape) adds nothing but still uses up the points;
#  3. "Label" over a label: a new text typed, "&Rectangle / Cercle" (Alt+R), Return: the label's
#     text is the typed one;
#  4. "Te&xte..." (40060) with one point opens "Texte" in creation mode: a word typed and Return
#     make a text element of that word;
#  5. "Texte" over that text given a paragraph with a soft break (a lone CR) opens with
#     "Forma&ter" checked, in the text's font at its fixed size, the dialog widened towards the
#     paragraph's longest line and the caret at the start; Escape leaves the text as it was;
#  6. "Te&xtes..." (40168) over a label: 14 typed into "Taille du Texte" and Return give the label
#     a size of 14 points.
# Values are read back by script through pushbuild; the dialogs' screenshots (edit2d-*.png) are
# compared at low resolution with tools/e2e_refs/ (MAKE_REFS=1 writes them from this run instead:
# look at each before committing). Everything runs in a fresh folder with its own home and runtime
# folder; only the processes started here are ended.
#   tools/edit2d_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=edit2d-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "edit2d e2e"

run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
# expect <what> <got> <wanted>
expect() { [ "$2" = "$3" ] || fail "$1: \"$2\", expected \"$3\""; }
# Command $1 sent to the 2D page from a request in the background (a modal dialog keeps the request
# open until it closes), the dialog titled $2 awaited and focused.
modal() { page_modal 2 "$@"; }
# A Lua chunk on `v` (the 2D page): element $1 added, every other one unselected, it selected.
add_selected() {
  echo "local v = View(2) local a = v:getAtomList():listHead() while a do a:select(false) a = a:listNext() end
    v:clearPoint() v:addAtom($1)
    local last = nil local e = v:getAtomList():listHead() while e do last = e e = e:listNext() end last:select(true)"
}
# The newest element of type $1 (a Lua expression's head: `newest('TYPE')` in $2).
newest() {
  value "(function() local function newest(t) local last = nil local e = View(2):getAtomList():listHead()
    while e do if e:typeName() == t then last = e end e = e:listNext() end return last end return $1 end)()"
}
count() { value "View(2):getPointCount()"; }

# The second page (the 2D view) shown by its tab (TAB_X, TAB_Y move it).
"${X[@]}" mousemove "${TAB_X:-975}" "${TAB_Y:-776}" click 1
page2d_current() { [ "$(value "View(2):isCurrent() and 1 or 0")" = 1 ]; }
poll page2d_current || fail "the 2D page's tab did not make it the current page"

# 1. Polyline: the end arrow and the segment between the two points.
run "$(add_selected "Atom('LINE2D', {Vec3(0,0), Vec3(40,0), Vec3(40,40)})") v:pushPoint(Vec3(0,0)) v:pushPoint(Vec3(40,40))"
if modal 40028 Ligne; then
  SHOT_WINDOW=$DIALOG shot_ref edit2d-1-line.png
  # A mnemonic clicks its box at once (the box then holds the focus); the picture of both boxes
  # checked is awaited before the dialog is closed.
  keys_to "$DIALOG" alt+f alt+i
  SHOT_WINDOW=$DIALOG shot_ref edit2d-2-line-checked.png
  keys_to "$DIALOG" Return
  poll gone Ligne || fail "the line dialog stayed open after Return"
fi
expect "the polyline's end flags" "$(newest "newest('LINE2D'):getLineMarker()")" 2
expect "the polyline's vertices after the insertion" "$(newest "newest('LINE2D'):getVertexIDCount()")" 4
expect "construction points after the line dialog" "$(count)" 0

# 2. Polygon: the circle insertion declined.
run "$(add_selected "Atom('POLYG2D', {Vec3(100,0), Vec3(160,0), Vec3(160,60), Vec3(100,60)})")
  v:pushPoint(Vec3(130,30)) v:pushPoint(Vec3(140,30))"
if modal 40028 Confirmer; then
  SHOT_WINDOW=$DIALOG shot_ref edit2d-3-circle-question.png
  keys_to "$DIALOG" Escape
  poll gone Confirmer || fail "the circle question stayed open after Escape"
fi
expect "the polygon's vertices after No" "$(newest "newest('POLYG2D'):getVertexIDCount()")" 4
expect "construction points after the circle question" "$(count)" 0

# 3. Label: a new text and a frame.
run "$(add_selected "Atom('LABEL2D', 'Repere', {Vec3(200,140), Vec3(220,160)}, 10, 2)")"
if modal 40028 Label; then
  type_to "$DIALOG" "Porte 2"
  keys_to "$DIALOG" alt+r
  SHOT_WINDOW=$DIALOG shot_ref edit2d-4-label.png
  keys_to "$DIALOG" Return
  poll gone Label || fail "the label dialog stayed open after Return"
fi
expect "the label's text" "$(newest "newest('LABEL2D'):call('getText')")" "Porte 2"

# 4. A new text from one point.
run "local v = View(2) local a = v:getAtomList():listHead() while a do a:select(false) a = a:listNext() end
  v:clearPoint() v:pushPoint(Vec3(0,100))"
if modal 40060 Texte; then
  "${X[@]}" type --delay 15 "Cuisine"
  SHOT_WINDOW=$DIALOG shot_ref edit2d-5-new-text.png
  keys_to "$DIALOG" Return
  poll gone Texte || fail "the new text's dialog stayed open after Return"
fi
expect "the new text" "$(newest "newest('TEXT2D'):getText()")" "Cuisine"

# 5. The new text given a paragraph with a soft break: "Texte" opens on it with "Forma&ter"
#    checked, in the text's font at its fixed size, widened towards the longest line, the caret at
#    the start; Escape leaves the text as it was.
run "local v = View(2) local last = nil local e = v:getAtomList():listHead()
  while e do e:select(false) if e:typeName() == 'TEXT2D' then last = e end e = e:listNext() end
  last:setText('les murs de la cuisine sont peints\\rpuis vernis') last:select(true)"
if modal 40028 Texte; then
  SHOT_WINDOW=$DIALOG shot_ref edit2d-6-formatted-text.png
  keys_to "$DIALOG" Escape
  poll gone Texte || fail "the text dialog stayed open after Escape"
fi
expect "the formatted text after Escape" "$(newest "string.format('%q', newest('TEXT2D'):getText())")" \
  '"les murs de la cuisine sont peints\13puis vernis"'

# 6. The text size form over a label.
run "$(add_selected "Atom('LABEL2D', 'Cote', {Vec3(260,140), Vec3(280,160)}, 10, 0)")"
if modal 40168 "Taille du Texte"; then
  type_to "$DIALOG" 14
  keys_to "$DIALOG" Return
  poll gone "Taille du Texte" || fail "the text size form stayed open after Return"
fi
expect "the label's size after the text size form" \
  "$(newest "string.format('%g', newest('LABEL2D'):call('getFontSize'))")" 14

finish "edit2d e2e"
