#!/bin/bash
# End-to-end check of the object-library browser in the studio under Xvfb: a 3D library MEUBLES
# (made with sqlite3, its objects saved by script: BANC, BOITE, CHAISE) is browsed from the 3D
# page's "Charger Objet" command (40070, ticked while open); the archive menu of the "?" button
# (right click) filters the list with the name pattern "B*" (the title turns from "*.*" to "B*");
# a double click on the first object delivers it to the 3D view at its input point, and a
# right-button drag of the second one out of the list into the view delivers that too. The live
# preview beside the list shows the selected object: a middle drag on it turns it, and a right
# click on it delivers the object to the view. The archive menu renames BOITE to BAHUT and saves
# an alias BIBLIO of it; the list then selects the object. The elements placed are read back by
# script, the library rows with sqlite3; the browser's pictures are compared with their
# references. Opened again after sqlite3 changed the library, the browser lists the change, and
# over a long library a name typed in the list selects it past the first screen's rows. Last,
# the studio starts with a database setting naming a file that is no database: one box once its
# window shows, the file unchanged.
# Screenshots: libraries-browser.png (every object, BANC in the preview), libraries-filtered.png
# (B*), libraries-preview-turned.png (the preview after the middle drag), libraries-renamed.png
# (BAHUT selected after the rename), libraries-reopened.png (the browser opened again after the
# library changed outside the studio), libraries-long.png (P140 typed in the list of a library of
# 153 objects).
#   tools/libraries_e2e.sh [build folder] [output folder]
# Exit 0 when every step came out as expected.
set -u
E2E_NAME=libraries-e2e
source "$(dirname "$0")/e2e_session.sh"
mkdir -p -m 700 "$OUT/home/.local" "$OUT/home/.local/share" "$OUT/home/.local/share/modelith"
DB="$OUT/home/.local/share/modelith/modelith.db3"
sqlite3 "$DB" "CREATE TABLE MEUBLES ( Ref VARCHAR(31) NOT NULL PRIMARY KEY, Data3D BLOB );
  CREATE TABLE _CATEGORY_ ( TABLE_NAME varchar(31), DESCRIPTION varchar(32), SQL_TEXT varchar(255), SUB_CAT varchar(31) );
  INSERT INTO _CATEGORY_ VALUES ('MEUBLES', 'Sieges', 'Ref LIKE ''CH%''', '')" || fail "the library table"
start_studio || finish "libraries e2e"
run_lua "for _, o in ipairs({{'BANC', 100, 45, 40}, {'BOITE', 30, 30, 30}, {'CHAISE', 45, 90, 45}}) do
  local b = Atom('BOX3D', Vec3(0,0,0), Vec3(o[2], o[3], o[4])) b:setName(o[1]) b:setColor(Color(0.2, 0.35, 0.8))
  say(o[1] .. ' ' .. tostring(b:save(true, 'MEUBLES'))) end"
[ "$(sqlite3 "$DB" "SELECT group_concat(Ref, ' ') FROM (SELECT Ref FROM MEUBLES ORDER BY 1)")" = "BANC BOITE CHAISE" ] ||
  fail "the objects were not stored in the library"

find_dialog() { "${X[@]}" search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
dialog_shown() { [ -n "$(find_dialog "$1")" ]; }
LIST="(function() local t = {} local e = View():getAtomList():listHead()
  while e do local lo, hi = e:getBBox() t[#t + 1] = e:sn() .. ' ' .. tostring(lo) .. ' ' .. tostring(hi) e = e:listNext() end
  return table.concat(t, ';') end)()"

# 1. The browser from the 3D page, with the view's input point where the object goes.
"${PUSH[@]}" "/local v = View() v:clearPoint() v:pushPoint(Vec3(200,0,100)) v:sendCmdMsg(40070)" >/dev/null 2>&1 ||
  fail "the browser command"
poll dialog_shown '\*\.\*' || { fail "no browser"; finish "libraries e2e"; }
B=$(find_dialog '\*\.\*')
SHOT_WINDOW=$B shot_ref libraries-browser.png

# Where a control of the browser lies on the screen: its dialog-unit centre scaled by the window's
# size (dialog 229 is 190 x 250 units). Laid out in two columns: the "?" button ends the top row,
# the list fills the left column, the info field and the preview the right one.
GEOMETRY=$("${X[@]}" getwindowgeometry --shell "$B")
WX=$(sed -n 's/^X=//p' <<<"$GEOMETRY"); WY=$(sed -n 's/^Y=//p' <<<"$GEOMETRY")
WW=$(sed -n 's/^WIDTH=//p' <<<"$GEOMETRY"); WH=$(sed -n 's/^HEIGHT=//p' <<<"$GEOMETRY")
at() { echo $((WX + $1 * WW / 190)) $((WY + $2 * WH / 250)); }

# 2. The archive menu of "?" (right click), "Filtrer...", the pattern B*.
before=$(visible_windows)
# archive_menu KEY...: the menu opened, then the keys sent to it as it answers them (menu_keys).
archive_menu() {
  local before
  before=$(window_list)
  "${X[@]}" mousemove $(at 170 13) click 3
  poll opened_window "$before" || { fail "no archive menu"; return 1; }
  menu_keys "$OPENED" "$@"
}
# Answers the box titled $1 (a pattern): the keys $2 take its field, then the text $3 and Return.
answer_box() {
  local box
  poll dialog_shown "$1" || { fail "no box \"$1\""; return 1; }
  box=$(find_dialog "$1")
  focus_window "$box"
  "${X[@]}" key $2 && "${X[@]}" type "$3"
  "${X[@]}" key Return
}
archive_menu Down Return
answer_box 'Query wildcard characters: \* _ \[ \] \[\^\]' ctrl+a 'B*'
poll dialog_shown 'B\*' || fail "the filter did not apply (title B*)"
"${X[@]}" mousemove 5 5  # no button under the pointer: no hover highlight in the picture
SHOT_WINDOW=$B shot_ref libraries-filtered.png

# 3. A double click on the first object (BANC) delivers it to the 3D view at its input point.
"${X[@]}" mousemove $(at 40 36) click --repeat 2 --delay 80 1
placed() { [ -n "$(value "$LIST")" ]; }
poll placed || fail "nothing was placed in the 3D view"
ELEMENTS=$(value "$LIST")
echo "elements: $ELEMENTS"
case "$ELEMENTS" in
  "11 "*) ;;
  *) fail "the placed element is not the library's box: $ELEMENTS" ;;
esac

# 4. A right-button drag of the second object (BOITE) from the list into the 3D view delivers it.
# The page took the focus with the first object: a new input point, and the browser on top again.
"${PUSH[@]}" "/View():pushPoint(Vec3(0,0,300))" >/dev/null 2>&1
"${X[@]}" windowraise "$B"
focus_window "$B"
"${X[@]}" mousemove $(at 40 80) mousedown 3
for step in 1 2 3 4 5 6; do "${X[@]}" mousemove_relative -- -40 10; done
"${X[@]}" mousemove 300 450 mouseup 3
two() { [ "$(value "$LIST" | tr ';' '\n' | grep -c '^11 ')" = 2 ]; }
poll two || fail "the dragged object was not placed"
ELEMENTS=$(value "$LIST")
echo "elements: $ELEMENTS"
case "$ELEMENTS" in
  *";11 "*) [ "$(sqlite3 "$DB" "SELECT count(*) FROM MEUBLES")" = 3 ] || fail "the library changed" ;;
  *) fail "the dragged element is not there: $ELEMENTS" ;;
esac

# 5. The preview: a middle drag turns the object it shows (BOITE, the one dragged), a right click
#    on it delivers the object to the view at its new input point.
"${X[@]}" windowraise "$B"
focus_window "$B"
"${X[@]}" mousemove 5 5
import -display "$DISPLAY_NUM" -window "$B" "$OUT/preview-before.png"
"${X[@]}" mousemove $(at 141 140) mousedown 2
# The turn starts after the page's drag delay (120 ms): the pointer moves in steps of 50 ms.
for step in 1 2 3 4 5 6 7 8; do "${X[@]}" mousemove_relative -- 8 3 sleep 0.05; done
"${X[@]}" mouseup 2
"${X[@]}" mousemove 5 5
# How far the object turns depends on when the studio sees the drag start (its drag delay), so the
# turned pictures are compared more loosely (an unturned preview differs by about 0.1).
SHOT_WINDOW=$B REF_LIMIT=0.03 shot_ref libraries-preview-turned.png
moved=$(compare -metric AE "$OUT/preview-before.png" "$OUT/libraries-preview-turned.png" null: 2>&1 | cut -d' ' -f1)
echo "pixels changed by the turn: $moved"
awk -v n="$moved" 'BEGIN { exit !(n > 500) }' || fail "the middle drag did not turn the preview"
"${PUSH[@]}" "/View():pushPoint(Vec3(-300,0,0))" >/dev/null 2>&1
"${X[@]}" windowraise "$B"
"${X[@]}" mousemove $(at 141 140) click 3
three() { [ "$(value "$LIST" | tr ';' '\n' | grep -c '^11 ')" = 3 ]; }
poll three || fail "the preview's right click placed nothing"
echo "elements: $(value "$LIST")"

# 6. The archive menu renames BOITE (selected) to BAHUT: the list selects BAHUT; then an alias
#    BIBLIO of it ("&Archiver Alias..."), a library link record, and BAHUT still selected.
"${X[@]}" windowraise "$B"
focus_window "$B"
archive_menu Down Down Down Return
answer_box 'Rename Object' ctrl+a bahut
renamed() { [ "$(sqlite3 "$DB" "SELECT group_concat(Ref, ' ') FROM (SELECT Ref FROM MEUBLES ORDER BY 1)")" = "BAHUT BANC CHAISE" ]; }
poll renamed || fail "BOITE was not renamed BAHUT"
"${X[@]}" mousemove 5 5
SHOT_WINDOW=$B REF_LIMIT=0.03 shot_ref libraries-renamed.png
focus_window "$B"
archive_menu Down Down Return
answer_box 'Archiver Objet' 'alt+n ctrl+a' biblio
aliased() { [ "$(sqlite3 "$DB" "SELECT hex(substr(Data3D, 1, 4)) FROM MEUBLES WHERE Ref = 'BIBLIO'")" = 03000000 ]; }
poll aliased || fail "no alias BIBLIO (a link record) in MEUBLES"

# 7. The page's command closes the browser again.
"${PUSH[@]}" "/View():sendCmdMsg(40070)" >/dev/null 2>&1
gone() { ! dialog_shown 'B\*'; }
poll gone || fail "the browser stayed open"

# 8. The page's delete command (40113) shows the delete form ("Supprimer"); Escape closes it and
#    the library keeps its objects.
("${PUSH[@]}" "/View():sendCmdMsg(40113)" >/dev/null 2>&1) &
pending=$!
poll dialog_shown 'Supprimer' || fail "no delete form"
D=$(find_dialog 'Supprimer')
if [ -n "$D" ]; then
  focus_window "$D"
  "${X[@]}" key Escape
fi
closed() { ! dialog_shown 'Supprimer'; }
poll closed || fail "the delete form stayed open"
wait "$pending"
[ "$(sqlite3 "$DB" "SELECT count(*) FROM MEUBLES")" = 4 ] || fail "the library changed"

# 9. Between two openings the library changes outside the studio (sqlite3 deletes BANC and renames
#    CHAISE to ARMOIRE): the browser opened again lists ARMOIRE BAHUT BIBLIO, ARMOIRE selected.
sqlite3 "$DB" "DELETE FROM MEUBLES WHERE Ref = 'BANC'; UPDATE MEUBLES SET Ref = 'ARMOIRE' WHERE Ref = 'CHAISE'" ||
  fail "the library could not be changed"
"${PUSH[@]}" "/View():sendCmdMsg(40070)" >/dev/null 2>&1
poll dialog_shown '\*\.\*' || fail "the browser did not open again"
"${X[@]}" mousemove 5 5
SHOT_WINDOW=$(find_dialog '\*\.\*') REF_LIMIT=0.03 shot_ref libraries-reopened.png
"${PUSH[@]}" "/View():sendCmdMsg(40070)" >/dev/null 2>&1
gone_again() { ! dialog_shown '\*\.\*'; }
poll gone_again || fail "the browser stayed open"

# 10. Opened again with nothing changed (the closed form shown again, its preview page renewed in
#     its window): it shows what the new form of step 9 showed.
"${PUSH[@]}" "/View():sendCmdMsg(40070)" >/dev/null 2>&1
poll dialog_shown '\*\.\*' || fail "the browser did not open a third time"
"${X[@]}" mousemove 5 5
SHOT_WINDOW=$(find_dialog '\*\.\*') REF_LIMIT=0.03 shot_ref libraries-reopened.png
"${PUSH[@]}" "/View():sendCmdMsg(40070)" >/dev/null 2>&1
poll gone_again || fail "the browser stayed open"
# 11. A long library (sqlite3 adds P000 ... P149, copies of BAHUT): the browser opened again lists
#     what the library holds past the names of its first screen; "P14" typed in the list selects
#     P140, the list scrolled to it (its rows' names read then).
sqlite3 "$DB" "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 149)
  INSERT INTO MEUBLES SELECT printf('P%03d', i), Data3D FROM n, MEUBLES WHERE Ref = 'BAHUT'" ||
  fail "the long library could not be made"
"${PUSH[@]}" "/View():sendCmdMsg(40070)" >/dev/null 2>&1
poll dialog_shown '\*\.\*' || fail "the browser did not open over the long library"
L=$(find_dialog '\*\.\*')
if [ -n "$L" ]; then
  focus_window "$L"
  "${X[@]}" type P14
  "${X[@]}" mousemove 5 5
  SHOT_WINDOW=$L REF_LIMIT=0.03 shot_ref libraries-long.png
fi
"${PUSH[@]}" "/View():sendCmdMsg(40070)" >/dev/null 2>&1
poll gone_again || fail "the browser over the long library stayed open"

# The settings name a database file that is no database: the studio starts, shows its window and
# then says so in one box; the file is left as it was and the studio answers afterwards.
end_process "$STUDIO"; STUDIO=
NOTES="$OUT/notes.db3"
head -c 4096 /dev/zero | tr '\0' x >"$NOTES"
cp "$NOTES" "$OUT/notes.kept"
SETTINGS="$OUT/home/.config/modelith/settings.reg"
sed -i "/^END\$/i \"sqlite_file\" = sz:\"$NOTES\"" "$SETTINGS"
grep -q sqlite_file "$SETTINGS" || fail "the setting sqlite_file"
"${ENVS[@]}" DISPLAY="$DISPLAY_NUM" QT_QPA_PLATFORM=xcb "$BUILD/modelith" >>"$OUT/studio.log" 2>&1 &
STUDIO=$!
BUSY=
told_of_file() {
  BUSY=$(timeout "$E2E_WAIT" "${PUSH[@]}" /=1 2>&1)
  [[ "$BUSY" == *"[$NOTES] ne peut être ouverte : file is not a database"* ]]
}
poll told_of_file || fail "no box saying the database file is no database: [$BUSY]"
main_shown() { [ -n "$("${X[@]}" search --onlyvisible --name '^Modelith-3D' 2>/dev/null | head -1)" ]; }
main_shown || fail "the box came before the main window"
[ "$(window_names | wc -l)" -eq 2 ] || { fail "not one box over the main window"; window_names; }
BOX=$(find_dialog Erreur)
if [ -n "$BOX" ]; then return_closes "$BOX"; else fail "no box for a database file that is no database"; fi
"${PUSH[@]}" /=0 >/dev/null 2>&1 || fail "the studio does not answer after the box"
cmp -s "$NOTES" "$OUT/notes.kept" || fail "the file that is no database was changed"
finish "libraries e2e"
