#!/bin/bash
# End-to-end check of the cursor and construction point tools in the studio's 3D view under Xvfb:
# two boxes and two construction points are added by script, the first box selected. "Aller en
# position" (40107) takes the code C: the cursor goes to the selection's centre. The construction
# point editor (40326) changes point 2's X to 7. "Contrainte d'Attraction" (40155) gets
# "85 plan de travail" typed over its value, added to the set with "+" and applied: the cursor's
# height becomes 85 and the entry is in the settings file. "&Y..." (40105) opens the relative move
# on its Y field: a typed 3 lifts the cursor by 3. "=" (40312) slides the box along the points
# until it touches the second box. The boxes are grouped (40061) and "&Graph Modifier..." (40028)
# opens "Groupement", where both boxes are ticked. "Aide > &Notes" and "&Introduction", which have
# nothing to show here, each say so in an error box.
# Screenshots: points-goto.png, points-attraction.png, points-moved.png, points-group.png.
#   tools/points_e2e.sh [build folder] [output folder]
# Exit 0 when every step came out as expected.
set -u
E2E_NAME=points-e2e
source "$(dirname "$0")/e2e_session.sh"
# The desktop's opener fails at once, as it does for a page that is not there: a real one may take
# longer than the studio waits for its answer on a loaded machine.
mkdir -p "$OUT/bin"
printf '#!/bin/sh\nexit 4\n' >"$OUT/bin/xdg-open"
chmod +x "$OUT/bin/xdg-open"
ENVS+=(PATH="$OUT/bin:$PATH")
start_studio || finish "points e2e"

find_dialog() { "${X[@]}" search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
dialog_shown() { [ -n "$(find_dialog "$1")" ]; }
gone() { ! dialog_shown "$1"; }
# Runs the command $1 of the view in the background (its dialog is modal) and focuses the dialog
# titled $2; D is its window.
open_dialog() {
  ("${PUSH[@]}" "/View():sendCmdMsg($1)" >>"$OUT/commands.log" 2>&1) &
  PENDING=$!
  D=
  poll dialog_shown "$2" || { fail "no dialog \"$2\" after $1"; return 1; }
  D=$(find_dialog "$2")
  focus_window "$D"
}
CURSOR="(function() local p = View():getCursorPos() return string.format('%g %g %g', p.x, p.y, p.z) end)()"
# The lowest corner of the box named A.
FIRST="(function() local e = View():getAtomList():listHead() while e and e:getName() ~= 'A' do e = e:listNext() end
  local lo = e:getBBox() return string.format('%g %g %g', lo.x, lo.y, lo.z) end)()"

"${PUSH[@]}" "/local v = View() local a = Atom('BOX3D', Vec3(0,0,0), Vec3(20,20,20)) v:addAtom(a)
  local b = Atom('BOX3D', Vec3(100,-10,-10), Vec3(10,50,50)) v:addAtom(b) a:setName('A') a:select(true) b:select(false)
  v:clearPoint() v:pushPoint(Vec3(0,0,0)) v:pushPoint(Vec3(5,0,0)) v:sendCmdMsg(40017)" >/dev/null 2>&1 ||
  fail "the boxes and points were not added"

# 1. The code C: the centre of the selected box.
if open_dialog 40107 "Aller en position"; then
  "${X[@]}" type C
  SHOT_WINDOW=$D shot_ref points-goto.png
  "${X[@]}" key Return
  poll gone "Aller en position" || fail "the position dialog stayed open"
fi
wait "$PENDING"
at_centre() { [ "$(value "$CURSOR")" = "10 10 10" ]; }
poll at_centre || fail "the code C put the cursor at $(value "$CURSOR"), not 10 10 10"

# 2. The point editor opens on point 2: its X becomes 7 as it is typed.
if open_dialog 40326 "Modifier Point de Contruction"; then
  "${X[@]}" key alt+x ctrl+a && "${X[@]}" type 7
  "${X[@]}" key Escape
  poll gone "Modifier Point de Contruction" || fail "the point editor stayed open"
fi
wait "$PENDING"
POINT2="string.format('%g', View():getPoint(2).x)"
edited() { [ "$(value "$POINT2")" = "7" ]; }
poll edited || fail "point 2 did not take the typed X: $(value "$POINT2")"

# 3. The attraction rule: "85 plan de travail" typed as the value (it replaces the shown height,
#    whose text is selected on entry: it was appended to it), added with "+" (the next stop) and
#    applied with Return from the value ("Appliquer"): the cursor's height is 85, the entry stored
#    in the settings file.
if open_dialog 40155 "Contrainte d'Attraction"; then
  "${X[@]}" type "85 plan de travail"
  "${X[@]}" key Tab space shift+Tab
  SHOT_WINDOW=$D shot_ref points-attraction.png
  "${X[@]}" key Return
  poll gone "Contrainte d'Attraction" || fail "the attraction dialog stayed open"
fi
wait "$PENDING"
at_height() { [ "$(value "$CURSOR")" = "10 85 10" ]; }
poll at_height || fail "the rule put the cursor at $(value "$CURSOR"), not 10 85 10"
ENTRY=$(printf '  85.00 plan de travail' | xxd -p | tr -d '\n')
SETTINGS="$OUT/home/.config/modelith/settings.reg"
stored() { grep -qi "\"ATTRACT\[0\]\" = binary:$ENTRY" "$SETTINGS" 2>/dev/null; }
poll stored || fail "the rule is not in the settings file: $(grep -i ATTRACT "$SETTINGS" 2>/dev/null)"
# The lock is put off again so that it holds no later step.
"${PUSH[@]}" "/View():sendCmdMsg(40156)" >/dev/null 2>&1

# 3b. "&Y..." (40105): the relative move opens on its Y field, so the typed 3 lifts the cursor.
if open_dialog 40105 "Déplacement"; then
  "${X[@]}" type 3
  "${X[@]}" key Return
  poll gone "Déplacement" || fail "the relative move stayed open"
fi
wait "$PENDING"
lifted() { [ "$(value "$CURSOR")" = "10 88 10" ]; }
poll lifted || fail "the relative move on Y put the cursor at $(value "$CURSOR"), not 10 88 10"

# 4. "=" over the view: the box slides along +x until it touches the second box (80 units).
MAIN=$("${X[@]}" search --name '^Modelith-3D' | head -1)
focus_window "$MAIN"
"${X[@]}" mousemove 900 400 sleep 0.2 key equal
moved() { [ "$(value "$FIRST")" = "80 0 0" ]; }
poll moved || fail "\"=\" left the first box at $(value "$FIRST"), not 80 0 0"
shot_ref points-moved.png

# 5. The boxes grouped; "&Graph Modifier..." on the group opens "Groupement".
"${PUSH[@]}" "/local e = View():getAtomList():listHead() while e do e:select(true) e = e:listNext() end
  View():sendCmdMsg(40061)" >/dev/null 2>&1
COUNT="(function() local n, e = 0, View():getAtomList():listHead() while e do n = n + 1 e = e:listNext() end return n end)()"
grouped() { [ "$(value "$COUNT")" = "1" ]; }
poll grouped || fail "the boxes were not grouped"
if open_dialog 40028 "Groupement"; then
  "${X[@]}" key alt+c alt+o
  SHOT_WINDOW=$D shot_ref points-group.png
  "${X[@]}" key Return
  poll gone "Groupement" || fail "the group dialog stayed open"
fi
wait "$PENDING"

# 6. Help that cannot be shown says so: "Aide > &Notes" (the read-me: none in the build folder, and
#    nothing here opens documents) and "&Introduction" (its help page) each show an error box (they
#    showed nothing).
MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
for key in n i; do
  focus_window "$MAIN"
  SHOWN=$(window_list)
  "${X[@]}" key alt+a
  poll opened_window "$SHOWN" || { fail "Alt+A opened no menu"; continue; }
  menu_keys "$OPENED" "$key"
  if poll dialog_shown Erreur; then
    focus_window "$(find_dialog Erreur)" && "${X[@]}" key Return
    poll gone Erreur || fail "the error box stayed open"
  else
    fail "the help entry $key of \"&Aide\" said nothing"
  fi
done
finish "points e2e"
