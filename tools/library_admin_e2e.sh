#!/bin/bash
# End-to-end check of the object libraries' administration in the studio under Xvfb: the page's
# "Bibliothèques" (40073) creates the 3D libraries MEUBLES and STOCK through "&Créer.."; a box
# selected in the 3D view is saved with "&Archiver..." (40071): "Archiver Objet" takes the name
# typed in lower case and stores it upper case; "Classer en Bibliothèques" (32795) renames it
# ("<Renommer") and copies it to STOCK ("Copier>"); "Mise à &Jour.." runs the update file
# prepared beside the check (its _SQL_ table: three commands, one with <MDB>) and "&Importer.."
# copies and merges a library of another file. Every stored row is read back with sqlite3.
# Screenshots: library-admin-{libraries,save,manager,update}.png (each dialog alone).
#   tools/library_admin_e2e.sh [build folder] [output folder]
# Exit 0 when every step came out as expected.
set -u
E2E_NAME=library-admin-e2e
source "$(dirname "$0")/e2e_session.sh"
source "$(dirname "$0")/e2e_libraries.sh"
DB="$OUT/home/.local/share/modelith/modelith.db3"
# The update file: _SQL_ with three commands that run in REF order.
UPDATE="$OUT/update.db3"
sqlite3 "$UPDATE" "CREATE TABLE _SQL_ (REF VARCHAR(31), SQLCMD VARCHAR(1023));
  INSERT INTO _SQL_ VALUES ('3', 'INSERT INTO NOTES VALUES (<MDB>)');
  INSERT INTO _SQL_ VALUES ('1', 'CREATE TABLE NOTES (T TEXT)');
  INSERT INTO _SQL_ VALUES ('2', 'INSERT INTO NOTES SELECT Ref FROM STOCK');" || fail "the update file"
start_studio || finish "library admin e2e"

rows() { sqlite3 "$DB" "$1" 2>&1; }
# Sends a page command from a script; the dialog it opens keeps the request waiting, so it runs in
# the background (its process in REQUEST, for `wait "$REQUEST"`).
command() {
  ("${PUSH[@]}" "/View():sendCmdMsg($1)" >>"$OUT/commands.log" 2>&1) &
  REQUEST=$!
}

# 1. Two 3D libraries made through "&Créer.." of "Bibliothèques 3D".
create_library() {
  take "Bibliothèques 3D" || return
  "${X[@]}" key alt+c
  take "Créer.." || return
  "${X[@]}" type "$1"
  "${X[@]}" key Return
  poll gone "Créer.." || fail "the name box stayed open"
}
command 40073
create_library MEUBLES
create_library STOCK
take "Bibliothèques 3D" && SHOT_WINDOW=$D shot_ref library-admin-libraries.png
"${X[@]}" key Escape
poll gone "Bibliothèques 3D" || fail "the libraries dialog stayed open"
wait "$REQUEST"
T=$(rows "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('MEUBLES', 'STOCK') ORDER BY name)")
echo "libraries: $T"; [ "$T" = "MEUBLES,STOCK" ] || fail "the libraries were not made"

# 2. A box saved to MEUBLES under a name typed in lower case.
run_lua "local v = View() local b = Atom('BOX3D', Vec3(0,0,0), Vec3(50,40,30)) b:setName('BOITE') v:addAtom(b) b:select(true) say('added')"
command 40071
if take "Archiver Objet"; then
  "${X[@]}" key alt+n ctrl+a
  "${X[@]}" type caisse
  SHOT_WINDOW=$D shot_ref library-admin-save.png
  "${X[@]}" key Return
  poll gone "Archiver Objet" || fail "the save dialog stayed open"
fi
wait "$REQUEST"
T=$(rows "SELECT Ref, length(Data3D) > 8, hex(substr(Data3D, -4)) FROM MEUBLES")
echo "saved: $T"; [ "$T" = "CAISSE|1|00000000" ] || fail "the box was not stored as CAISSE"
run_lua "say(View():getAtomList():listHead():getName())"
grep -qx "CAISSE" "$OUT/answer.txt" || fail "the element did not take the stored name"

# 3. The manager: "<Renommer" on the left (MEUBLES), then the right side on STOCK and "Copier>".
#    Its buttons have no keys: they are clicked, at their places in the dialog (dialog units of
#    its template times the font's base units, as the reference screenshot shows them).
command 32795
# A click at x, y of the dialog D.
click() { "${X[@]}" mousemove --window "$D" "$1" "$2" click 1; }
if take "Classer en Bibliothèques"; then
  click 289 174   # "<Renommer"
  if take "Renommer"; then
    "${X[@]}" key ctrl+a
    "${X[@]}" type COFFRE
    "${X[@]}" key Return
    poll gone "Renommer" || fail "the rename box stayed open"
  fi
  take "Classer en Bibliothèques"
  # The right combo's list, its second 3D library (STOCK), then "Copier>".
  click 458 21
  "${X[@]}" key Down Return
  copied() { [ "$(rows "SELECT count(*) FROM STOCK")" = 1 ]; }
  click 289 112
  poll copied || fail "nothing was copied to STOCK"
  SHOT_WINDOW=$D shot_ref library-admin-manager.png
  focus_window "$D" && "${X[@]}" key Escape
  poll gone "Classer en Bibliothèques" || fail "the manager stayed open"
fi
wait "$REQUEST"
T=$(rows "SELECT 'M:' || group_concat(Ref) FROM MEUBLES UNION ALL SELECT 'S:' || group_concat(Ref) FROM STOCK")
echo "after the manager: $(echo $T)"
[ "$(echo $T)" = "M:COFFRE S:COFFRE" ] || fail "the manager's rename and copy are not as expected"

# 4. The update from the prepared file: three commands in REF order, <MDB> as the file's path;
# then "&Importer.." of a library file's SOFAS (its tables NOTES and SOFAS listed, End picks the
# last): as the new library CANAPES (the name typed), and
# merged into MEUBLES (asked once): its object added beside COFFRE.
LIBRARY="$OUT/library.db3"
sqlite3 "$LIBRARY" "CREATE TABLE NOTES (T TEXT); CREATE TABLE SOFAS (Ref VARCHAR(31) PRIMARY KEY, Data3D BLOB);
  ATTACH '$DB' AS s; INSERT INTO SOFAS SELECT 'SOFA', Data3D FROM s.STOCK WHERE Ref = 'COFFRE'" ||
  fail "the library file"
command 40073
if take "Bibliothèques 3D"; then
  library_update "$UPDATE" library-admin-update.png
  take "Bibliothèques 3D" && library_import "$LIBRARY" End CANAPES
  take "Bibliothèques 3D" && library_import "$LIBRARY" End MEUBLES
  confirm_yes
  take "Bibliothèques 3D" && "${X[@]}" key Escape
  poll gone "Bibliothèques 3D" || fail "the libraries dialog stayed open"
fi
wait "$REQUEST"
T=$(rows "SELECT group_concat(T, '|') FROM (SELECT T FROM NOTES ORDER BY rowid)")
echo "notes: $T"; [ "$T" = "COFFRE|$UPDATE" ] || fail "the update's commands did not run in order"
T=$(rows "SELECT count(*) FROM sqlite_master WHERE name = '_SQL_' OR type = 'trigger'")
echo "left behind: $T"; [ "$T" = "0" ] || fail "the update left _SQL_ or a trigger behind"
T=$(rows "SELECT 'C:' || group_concat(Ref) FROM CANAPES UNION ALL SELECT 'M:' || group_concat(Ref) FROM (SELECT Ref FROM MEUBLES ORDER BY Ref)")
echo "after the imports: $(echo $T)"
[ "$(echo $T)" = "C:SOFA M:COFFRE,SOFA" ] || fail "the import did not copy and merge the library"
[ "$(rows "SELECT count(*) FROM sqlite_master WHERE name = 'imported_table_temp'")" = 0 ] ||
  fail "the merge left its work table behind"
finish "library admin e2e"
