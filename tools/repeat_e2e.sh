#!/bin/bash
# End-to-end check of repeaters and animation groups in the studio's 3D view under Xvfb: a box made
# by script and two construction points; "Ré&pétition" (40201) opens the form "Répétiteur", where 4
# occurrences are typed: one REPEAT (type 33) spans four boxes. "&Défaire..." of the repeater (40203)
# opens "Défaire Répétiteur", whose preset first choice gives the box back; "Resta&urer" brings the
# repeater back beside it. Both selected become one animation group (40172, type 30), moved by
# the "Translation" form; Ctrl+S saves the project, the studio starts again on it and lists the
# same group; dissolving it (40173) leaves the box and the repeater where the group had moved them.
# Elements are listed by script (type and box) at each step.
# Screenshots: repeat-form.png (the form), repeat-made.png, repeat-group.png (before the save and
# after reopening), repeat-dissolved.png.
#   tools/repeat_e2e.sh [build folder] [output folder]
# Exit 0 when every step came out as expected.
set -u
E2E_NAME=repeat-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "repeat e2e"

find_dialog() { "${X[@]}" search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
dialog_shown() { [ -n "$(find_dialog "$1")" ]; }
gone() { ! dialog_shown "$1"; }
# Type ids and boxes of the 3D page's elements, one entry each.
LIST="(function() local t = {} local e = View():getAtomList():listHead()
  while e do local lo, hi = e:getBBox() t[#t + 1] = e:sn() .. ' ' .. tostring(lo) .. ' ' .. tostring(hi) e = e:listNext() end
  return table.concat(t, ';') end)()"
# Selects every element (or none) of the page.
select_all() {
  "${PUSH[@]}" "/local e = View():getAtomList():listHead() while e do e:select($1) e = e:listNext() end" >/dev/null 2>&1
}
# Runs a command whose form opens, in the background (the request ends when the form closes).
command_with_form() {
  ("${PUSH[@]}" "/View():sendCmdMsg($1)" >"$OUT/command-$1.log" 2>&1) &
  PENDING=$!
}
# Unselected, seen from above at an angle, fitted and lit: the picture named $1 against its
# reference.
picture() {
  select_all false
  "${PUSH[@]}" "/View():setViewRotation({0.5, 0.6, 0}) View():sendCmdMsg(40022) View():sendCmdMsg(40017)" >/dev/null 2>&1
  shot_ref "$1"
}

# 1. A box 40 x 60 x 40 at the origin, selected, and two construction points 100 apart along x.
"${PUSH[@]}" "/local v = View() local b = Atom('BOX3D', Vec3(0,0,0), Vec3(40,60,40))
  b:setColor(Color(0.8, 0.4, 0.2)) v:addAtom(b) b:select(true)
  v:clearPoint() v:pushPoint(Vec3(0,0,0)) v:pushPoint(Vec3(100,0,0))" >/dev/null 2>&1 || fail "the box was not made"
BOX=$(value "$LIST")
echo "box: $BOX"

# 2. "Ré&pétition": the form asks the occurrences (two points); 4 typed and OK.
command_with_form 40201
poll dialog_shown "Répétiteur" || fail "no repeater form"
D=$(find_dialog "Répétiteur")
if [ -n "$D" ]; then
  focus_window "$D"
  "${X[@]}" key alt+n ctrl+a && "${X[@]}" type "4"
  SHOT_WINDOW=$D shot_ref repeat-form.png
  "${X[@]}" key Return
  poll gone "Répétiteur" || fail "the repeater form stayed open"
fi
wait "$PENDING"
MADE=$(value "$LIST")
echo "repeater: $MADE"
[ "$MADE" = "33 Vec3(0, 0, 0, 0x0) Vec3(340, 60, 40, 0x0)" ] || fail "the repeater does not span four boxes"
[ "$(value "View():getPointCount()")" = "0" ] || fail "the construction points were not used up"
picture repeat-made.png

# 3. "&Défaire..." with the preset first choice: the box comes back alone; "Resta&urer" takes it
#    away and brings the repeater back, as it was before "&Défaire...".
"${PUSH[@]}" "/View():getAtomList():listHead():select(true)" >/dev/null 2>&1
command_with_form 40203
poll dialog_shown "Défaire Répétiteur" || fail "no undo form"
U=$(find_dialog "Défaire Répétiteur")
if [ -n "$U" ]; then
  focus_window "$U"
  "${X[@]}" key Return
  poll gone "Défaire Répétiteur" || fail "the undo form stayed open"
fi
wait "$PENDING"
UNDONE=$(value "$LIST")
echo "undone: $UNDONE"
[ "$UNDONE" = "$BOX" ] || fail "the repeater did not give the box back"
"${PUSH[@]}" "/View():sendCmdMsg(40006)" >/dev/null 2>&1
RESTORED=$(value "$LIST")
echo "restored: $RESTORED"
[ "$RESTORED" = "$MADE" ] || fail "undo did not give the repeater back alone"

# 4. Both in one animation group, moved 100 along z by the "Translation" form.
select_all true
"${PUSH[@]}" "/View():sendCmdMsg(40172)" >/dev/null 2>&1
GROUPED=$(value "$LIST")
echo "group: $GROUPED"
[ "$GROUPED" = "30 Vec3(0, 0, 0, 0x0) Vec3(340, 60, 40, 0x0)" ] || fail "no animation group of both"
command_with_form 40053
poll dialog_shown "Translation" || fail "no translation form"
T=$(find_dialog "Translation")
if [ -n "$T" ]; then
  focus_window "$T"
  "${X[@]}" key alt+z ctrl+a && "${X[@]}" type "100"
  "${X[@]}" key Return
  poll gone "Translation" || fail "the translation form stayed open"
fi
wait "$PENDING"
MOVED=$(value "$LIST")
echo "moved: $MOVED"
[ "$MOVED" = "30 Vec3(0, 0, 100, 0x0) Vec3(340, 60, 140, 0x0)" ] || fail "the group did not move"
picture repeat-group.png

# 5. Ctrl+S into a new project file, the studio started again on it: the same group, the same picture.
MAIN=$("${X[@]}" search --name '^Modelith-3D' | head -1)
# The name typed over the file dialog's field and read back; the keys only while it holds the focus.
save_through_dialog "$MAIN" "$OUT/repeat"
saved() { [ -s "$OUT/repeat.320" ]; }
poll saved || fail "Ctrl+S wrote no $OUT/repeat.320"
restart_studio "$OUT/repeat.320" || finish "repeat e2e"
REOPENED=$(value "$LIST")
echo "reopened: $REOPENED"
[ "$REOPENED" = "$MOVED" ] || fail "the reopened group differs"
picture repeat-group.png

# 6. Dissolved: the members at the head in their order, where the group had moved them.
"${PUSH[@]}" "/View():getAtomList():listHead():select(true) View():sendCmdMsg(40173)" >/dev/null 2>&1
DISSOLVED=$(value "$LIST")
echo "dissolved: $DISSOLVED"
EXPECTED=$(sed -E 's/Vec3\(([^,]*), ([^,]*), 0, 0x0\)/Vec3(\1, \2, 100, 0x0)/g; s/Vec3\(([^,]*), ([^,]*), 40, 0x0\)/Vec3(\1, \2, 140, 0x0)/g' <<<"$RESTORED")
echo "expected: $EXPECTED"
[ "$DISSOLVED" = "$EXPECTED" ] || fail "the dissolved members are not where the group had moved them"
picture repeat-dissolved.png
finish "repeat e2e"
