#!/bin/bash
# End-to-end: libraries in a MariaDB server through ODBC. The script starts a MariaDB server of its
# own (a data folder made by mariadb-install-db, a private socket, networking off), writes a
# private odbc.ini (ODBCINI, ODBCSYSINI) whose data source MODELITH5 names it and a settings file
# with DB_PROVIDER 1; the studio starts and connects (trace), a script stores a named box in a
# library through the element's save and reads it back by key, and the mariadb client sees the
# row; the browser filters that library by its categories (one applied, one refused); the
# libraries dialog lists the tables of the data source's database only and runs an update read
# from an SQLite file, and one whose command is lost while it runs (its session killed) says so once
# and changes nothing; its "Vérification..." of a library holding a damaged object names it in one
# box; after the server restarts, the studio connects again. The server is stopped on every path.
#   tools/odbc_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed (and when no MariaDB server is installed: it says SKIP).
set -u
E2E_NAME=odbc-e2e
source "$(dirname "$0")/e2e_session.sh"
source "$(dirname "$0")/e2e_mariadb.sh"
source "$(dirname "$0")/e2e_libraries.sh"
mariadb_installed || { echo "SKIP: the MariaDB server (mariadb-server) is not installed"; exit 0; }
trap 'end_session; stop_mariadb' EXIT
start_mariadb || finish "odbc e2e"
LIB='Chaises; `x`'
mariadb_client -e "CREATE TABLE libs.\`Chaises; \`\`x\`\`\` (Ref VARCHAR(31) NOT NULL, Data3D LONGBLOB, PRIMARY KEY(Ref))" ||
  fail "the library table"
# The settings: DB_PROVIDER 1.
mkdir -p "$OUT/home/.config/modelith"
printf 'MODELITH SETTINGS 1\n"DB_PROVIDER" = binary:01000000\nEND\n' >"$OUT/home/.config/modelith/settings.reg"

start_console
start_studio
"${PUSH[@]}" /=0 >/dev/null 2>&1 || fail "the studio does not answer"
# The connection shows in what follows: the box is stored on the server and read back from it.

run_lua "local b = Atom('BOX3D', Vec3(0,0,0), Vec3(120,60,45)) b:setName('FAUTEUIL') say('NOT STORED ' .. tostring(b:save(true, '$LIB')))"
grep -qx "NOT STORED false" "$OUT/answer.txt" || fail "the box was not stored"
run_lua "local e = Atom('3D', '$LIB', 'FAUTEUIL') say('READ ' .. tostring(e ~= nil))"
grep -qx "READ true" "$OUT/answer.txt" || fail "the stored box was not read back by key"

rows=$(mariadb_client -D libs -e "SELECT Ref, LENGTH(Data3D) > 8, HEX(SUBSTR(Data3D, -4)) FROM \`Chaises; \`\`x\`\`\`")
echo "mariadb client: $rows"
[ "$rows" = "$(printf 'FAUTEUIL\t1\t00000000')" ] || fail "the mariadb client does not see the stored object"
# A value that contains no password may be traced; none is in the data source, and none is shown.
if grep -qi "password" "$OUT/studio.log" "$OUT/trace.log"; then fail "a password is traced"; fi

# The browser over the server's library, filtered by its categories: "Sieges" (Ref LIKE 'CH%') is
# read by the studio's own clause grammar and sent with the value bound (the list shows CHAISE
# only: libraries-odbc-sieges.png); "Piege" hides "OR 1=1" behind "--1", which MySQL reads as two
# minus signs: refused, traced and told in one box, nothing listed under it.
run_lua "for _, n in ipairs({'CHAISE', 'BANC'}) do local b = Atom('BOX3D', Vec3(0,0,0), Vec3(40,60,80)) b:setName(n)
  say(n .. ' ' .. tostring(b:save(true, '$LIB'))) end"
mariadb_client -D libs -e "CREATE TABLE _CATEGORY_ (TABLE_NAME varchar(31), DESCRIPTION varchar(32), SQL_TEXT varchar(255),
  SUB_CAT varchar(31)); INSERT INTO _CATEGORY_ VALUES ('$LIB', 'Piege', 'Ref = ''X'' --1 OR 1=1', ''),
  ('$LIB', 'Sieges', 'Ref LIKE ''CH%''', '')" || fail "the category table"
"${PUSH[@]}" "/View():sendCmdMsg(40070)" >/dev/null 2>&1 || fail "the browser command"
poll dialog_shown '\*\.\*' || { fail "no browser"; finish "odbc e2e"; }
B=$(find_dialog '\*\.\*')
GEOMETRY=$("${X[@]}" getwindowgeometry --shell "$B")
WX=$(sed -n 's/^X=//p' <<<"$GEOMETRY"); WY=$(sed -n 's/^Y=//p' <<<"$GEOMETRY")
WW=$(sed -n 's/^WIDTH=//p' <<<"$GEOMETRY"); WH=$(sed -n 's/^HEIGHT=//p' <<<"$GEOMETRY")
# Category $1 (the keys that reach it in the menu of "?") gives the title $2.
choose_category() {
  local before
  before=$(window_list)
  "${X[@]}" mousemove $((WX + 170 * WW / 190)) $((WY + 13 * WH / 250)) click 1
  poll opened_window "$before" || { fail "no category menu"; return 1; }
  menu_keys "$OPENED" $1 Return
  poll dialog_shown "$2" || fail "the category $2 was not chosen"
}
choose_category "Down Down" Piege
refused() { grep -q "Category 'Piege' of 'Chaises; \`x\`' not applied.*(a comment at character 12); nothing is listed" "$OUT/trace.log"; }
poll refused || fail "the hidden comment form was not refused"
if poll dialog_shown Erreur; then return_closes "$(find_dialog Erreur)"; else fail "the refused category Piege was not told"; fi
choose_category "Down Down Down" Sieges
"${X[@]}" mousemove 5 5
# Where the focus comes back after the refused category's box decides which push button is drawn as
# the default ("?" or OK): either look is right.
REF_LIMIT=0.012 SHOT_WINDOW=$B shot_ref libraries-odbc-sieges.png
if grep -q "Category 'Sieges'" "$OUT/trace.log"; then fail "the category Sieges was not applied"; fi
[ "$(mariadb_client -D libs -e "SELECT COUNT(*) FROM \`Chaises; \`\`x\`\`\`")" = 3 ] || fail "the library changed"

# The libraries dialog's update on the server's libraries: "Mise à &Jour.." takes an SQLite file
# whose _SQL_ (three commands, one with <MDB>) the provider copies to the server with bound
# values; confirmed once, the commands run in REF order in one transaction and _SQL_ goes.
# (Before, ODBC libraries answered that an update was not possible.)
focus_window "$B" && "${X[@]}" key Escape
poll gone Sieges || fail "the browser stayed open"
UPDATE="$OUT/update.db3"
rm -f "$UPDATE"
sqlite3 "$UPDATE" "CREATE TABLE _SQL_ (REF VARCHAR(31), SQLCMD VARCHAR(1023));
  INSERT INTO _SQL_ VALUES ('3', 'DELETE FROM \`Chaises; \`\`x\`\`\` WHERE Ref = ''BANC''');
  INSERT INTO _SQL_ VALUES ('1', 'INSERT INTO NOTES (T) VALUES (<MDB>)');
  INSERT INTO _SQL_ VALUES ('2', 'INSERT INTO NOTES (T) SELECT Ref FROM \`Chaises; \`\`x\`\`\` WHERE Ref LIKE ''B%''');" ||
  fail "the update file"
mariadb_client -D libs -e "CREATE TABLE NOTES (N INT AUTO_INCREMENT PRIMARY KEY, T VARCHAR(255))" || fail "the notes table"
# A library file of SQLite beside the update: FAUTEUIL's object as CANAPE, and CHAISE again.
LIBRARY="$OUT/library.db3"
rm -f "$LIBRARY"
BLOB=$(mariadb_client -D libs -e "SELECT HEX(Data3D) FROM \`Chaises; \`\`x\`\`\` WHERE Ref = 'FAUTEUIL'")
sqlite3 "$LIBRARY" "CREATE TABLE NOTES (T TEXT); CREATE TABLE SOFAS (Ref VARCHAR(31) PRIMARY KEY, Data3D BLOB);
  INSERT INTO SOFAS VALUES ('CANAPE', X'$BLOB'), ('CHAISE', X'$BLOB');" || fail "the library file"
# Another database of the server holds a library of its own: the libraries dialog lists the data
# source's database only (libraries-odbc-own.png: _CATEGORY_, "Chaises; `x`", NOTES), neither AUTRE nor
# the server's own tables (mysql.*, information_schema).
mariadb_client -e "CREATE DATABASE autre; CREATE TABLE autre.AUTRE (Ref VARCHAR(31) NOT NULL PRIMARY KEY, Data3D LONGBLOB)" ||
  fail "the other database"
("${PUSH[@]}" "/View():sendCmdMsg(40073)" >>"$OUT/commands.log" 2>&1) &
REQUEST=$!
if take "Bibliothèques 3D"; then
  "${X[@]}" mousemove 5 5
  SHOT_WINDOW=$D shot_ref libraries-odbc-own.png
  library_update "$UPDATE"
  # "&Importer..": the SQLite library file's tables are listed (NOTES, SOFAS); SOFAS is copied to
  # the server as a new library, then merged into the library under its typed name (asked once,
  # "(3D)": CANAPE added, CHAISE replaced by the file's object).
  take "Bibliothèques 3D" && library_import "$LIBRARY" End
  take "Bibliothèques 3D" && library_import "$LIBRARY" End "$LIB"
  confirm_yes
  take "Bibliothèques 3D" && "${X[@]}" key Escape
  poll gone "Bibliothèques 3D" || fail "the libraries dialog stayed open"
fi
wait "$REQUEST"
T=$(mariadb_client -D libs -e "SELECT GROUP_CONCAT(T ORDER BY N SEPARATOR '|') FROM NOTES")
echo "notes: $T"; [ "$T" = "$UPDATE|BANC" ] || fail "the update's commands did not run in order"
T=$(mariadb_client -D libs -e "SELECT COUNT(*) FROM \`Chaises; \`\`x\`\`\` WHERE Ref = 'BANC'")
[ "$T" = 0 ] || fail "the update's delete did not run"
T=$(mariadb_client -e "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'libs' AND table_name = '_SQL_'")
[ "$T" = 0 ] || fail "the update left _SQL_ behind"
T=$(mariadb_client -D libs -e "SELECT GROUP_CONCAT(Ref ORDER BY Ref) FROM SOFAS")
echo "imported library: $T"; [ "$T" = "CANAPE,CHAISE" ] || fail "the import did not copy the library"
T=$(mariadb_client -D libs -e "SELECT GROUP_CONCAT(Ref, '=', HEX(Data3D) = '$BLOB' ORDER BY Ref) FROM \`Chaises; \`\`x\`\`\`")
echo "library after the merge: $T"; [ "$T" = "CANAPE=1,CHAISE=1,FAUTEUIL=1" ] || fail "the import did not merge"
T=$(mariadb_client -e "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'libs' AND table_name = 'imported_table_temp'")
[ "$T" = 0 ] || fail "the merge left its work table behind"
run_lua "local e = Atom('3D', 'SOFAS', 'CANAPE') say('IMPORTED ' .. tostring(e ~= nil))"
grep -qx "IMPORTED true" "$OUT/answer.txt" || fail "the imported object does not read back"

# An update whose second command is lost while it runs on the server (its session killed from
# another connection): one box, nothing of the update stays (the first command's row neither), the
# lost command is not run again, and the studio's next read connects again.
LOST="$OUT/update-lost.db3"
rm -f "$LOST"
sqlite3 "$LOST" "CREATE TABLE _SQL_ (REF VARCHAR(31), SQLCMD VARCHAR(1023));
  INSERT INTO _SQL_ VALUES ('1', 'INSERT INTO NOTES (T) VALUES (''lost'')');
  INSERT INTO _SQL_ VALUES ('2', 'UPDATE NOTES SET T = ''changed'' WHERE SLEEP(60) = 0');" || fail "the lost update's file"
NOTES_BEFORE=$(mariadb_client -D libs -e "SELECT GROUP_CONCAT(T ORDER BY N SEPARATOR '|') FROM NOTES")
("${PUSH[@]}" "/View():sendCmdMsg(40073)" >>"$OUT/commands.log" 2>&1) &
REQUEST=$!
if take "Bibliothèques 3D"; then
  choose_file alt+j "$LOST"
  take "Mise à Jour" && "${X[@]}" key Return
  take "Confirmer" && "${X[@]}" key shift+Tab space
  lost_id() { mariadb_client -e "SELECT ID FROM information_schema.processlist WHERE INFO LIKE 'UPDATE NOTES SET%'"; }
  running_update() { [ -n "$(lost_id)" ]; }
  if poll running_update; then
    mariadb_client -e "KILL CONNECTION $(lost_id)" || fail "the session was not killed"
    if take "Erreur"; then
      "${X[@]}" key Return
      poll gone "Erreur" || fail "the box stayed open"
    fi
    said_lost() { grep -q "the connection to the database server was lost while the command ran; it is not run again" "$OUT/trace.log"; }
    poll said_lost || fail "the lost command was not told as lost"
    poll gone "Mise à Jour" || fail "the update dialog stayed open"
    if dialog_shown Erreur; then fail "a second box"; fi
  else
    fail "the update's second command never ran on the server"
  fi
  take "Bibliothèques 3D" && "${X[@]}" key Escape
  poll gone "Bibliothèques 3D" || fail "the libraries dialog stayed open"
fi
wait "$REQUEST"
T=$(mariadb_client -D libs -e "SELECT GROUP_CONCAT(T ORDER BY N SEPARATOR '|') FROM NOTES")
[ "$T" = "$NOTES_BEFORE" ] || fail "the lost update left changes: $T"
T=$(mariadb_client -e "SELECT COUNT(*) FROM information_schema.processlist WHERE INFO LIKE 'UPDATE NOTES SET%'")
[ "$T" = 0 ] || fail "the lost command runs again"
run_lua "local e = Atom('3D', '$LIB', 'FAUTEUIL') say('AFTER THE LOST UPDATE ' .. tostring(e ~= nil))"
grep -qx "AFTER THE LOST UPDATE true" "$OUT/answer.txt" || fail "the studio did not connect again after the lost command"

# "Vérification..." of the libraries dialog over SOFAS holding a damaged object (CASSE, CANAPE's
# record cut short): once the check is over one box names CASSE and why (the reader's reason is
# traced once), none follows, and the studio answers afterwards.
mariadb_client -D libs -e "INSERT INTO SOFAS SELECT 'CASSE', SUBSTR(Data3D, 1, 24) FROM SOFAS WHERE Ref = 'CANAPE'" ||
  fail "the damaged object"
DAMAGED=$(grep -c 'element stream: Damaged BOX3D element record at offset 0' "$OUT/trace.log")
("${PUSH[@]}" "/View():sendCmdMsg(40073)" >>"$OUT/commands.log" 2>&1) &
REQUEST=$!
if take "Bibliothèques 3D"; then
  GEOMETRY=$("${X[@]}" getwindowgeometry --shell "$D")
  WX=$(sed -n 's/^X=//p' <<<"$GEOMETRY"); WY=$(sed -n 's/^Y=//p' <<<"$GEOMETRY")
  WW=$(sed -n 's/^WIDTH=//p' <<<"$GEOMETRY"); WH=$(sed -n 's/^HEIGHT=//p' <<<"$GEOMETRY")
  in_libraries() { echo $((WX + $1 * WW / 232)) $((WY + $2 * WH / 150)); } # the dialog is 232 x 150 units
  "${X[@]}" mousemove $(in_libraries 40 12) click 1 key End # the list's last library: SOFAS
  "${X[@]}" mousemove $(in_libraries 195 69) click 1        # "Vérification..."
  take SOFAS && "${X[@]}" key Return                         # the check dialog's OK starts the check
  if take "Erreur"; then
    "${X[@]}" key Return
    poll gone "Erreur" || fail "the box stayed open"
  fi
  poll gone SOFAS || fail "the check dialog stayed open"
  if dialog_shown Erreur; then fail "a second box after the check"; fi
  [ "$(grep -c 'element stream: Damaged BOX3D element record at offset 0' "$OUT/trace.log")" = "$((DAMAGED + 1))" ] ||
    fail "the damaged object's reason was not given once"
  take "Bibliothèques 3D" && "${X[@]}" key Escape
  poll gone "Bibliothèques 3D" || fail "the libraries dialog stayed open"
fi
wait "$REQUEST"
"${PUSH[@]}" /=0 >/dev/null 2>&1 || fail "the studio does not answer after the check"

# The server restarts under the running studio: its next read connects again (traced), with no
# box; before, every later operation failed until the studio was started again.
restart_mariadb || finish "odbc e2e"
mariadb_client -D libs -e "INSERT INTO \`Chaises; \`\`x\`\`\` SELECT 'BERGERE', Data3D FROM \`Chaises; \`\`x\`\`\` WHERE Ref = 'FAUTEUIL'" ||
  fail "a row added after the restart"
run_lua "local e = Atom('3D', '$LIB', 'BERGERE') say('AFTER RESTART ' .. tostring(e ~= nil))"
grep -qx "AFTER RESTART true" "$OUT/answer.txt" || fail "the studio did not connect again after the server restarted"
grep -q "connection to the database server was lost; connected again" "$OUT/trace.log" || fail "connecting again was not traced"
if [ -n "$(find_dialog Erreur)" ]; then fail "a box after the restart"; fi

[ "$FAILED" = 0 ] && echo "odbc e2e: every check passed" || echo "odbc e2e: FAILED"
exit "$FAILED"
