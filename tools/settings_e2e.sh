#!/bin/bash
# End-to-end check of the settings dialog, the on-screen keypad, the about box and the update
# check under Xvfb with real input (xdotool):
#  1. "FICHIER" then "p" opens the settings dialog; a new cursor step typed into its first field
#     and Return (OK) is stored in the settings file;
#  2. "AIDE" then "p" opens the keypad; a click on its Down key moves the 3D view's cursor (read
#     by script);
#  3. the studio closed with the keypad open and started again shows the keypad where it was;
#  4. "AIDE" then "t" opens the about box;
#  5. "AIDE" then "v" checks the version page of a loopback HTTPS server started here (a test CA
#     made by openssl): a newer version gives the update dialog, the same version the up-to-date
#     dialog, a redirect the error box;
#  6. "FICHIER" then "p" opens the settings dialog again; on its Database page a click chooses
#     MySQL, whose data source MODELITH5 is a MariaDB server started here (a private socket,
#     networking off, a private odbc.ini: tools/e2e_mariadb.sh; stopped on every path); OK opens
#     the connection again, which the trace (echoport's, $OUT/trace.log) shows with provider 1,
#     connected; a box stored by script in a library is then read by the mariadb client. Without a
#     MariaDB server this step says SKIP.
# Screenshots (settings-*.png) are compared at low resolution with tools/e2e_refs/ (MAKE_REFS=1
# writes them from this run instead: look at each before committing).
#   tools/settings_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=settings-e2e
source "$(dirname "$0")/e2e_session.sh"
source "$(dirname "$0")/e2e_mariadb.sh"
TOP="$(cd "$(dirname "$0")/.." && pwd)"
REFS="$TOP/tools/e2e_refs"
SERVER=
cleanup() { session_kill "$SERVER"; stop_mariadb; end_session; }
trap cleanup EXIT
FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }
click() { "${X[@]}" mousemove "$1" "$2"; sleep 0.3; "${X[@]}" mousedown 1; sleep 0.1; "${X[@]}" mouseup 1; }
window_named() { "${X[@]}" search --onlyvisible --name "$1" 2>/dev/null | head -1; }
# wait_window TITLE: the id of the visible window titled TITLE, once it shows (poll).
wait_window() { local w=; named_shown() { w=$(window_named "$1"); [ -n "$w" ]; }; poll named_shown "$1" && echo "$w"; }
wait_gone() { named_gone() { [ -z "$(window_named "$1")" ]; }; poll named_gone "$1"; }
# dialog TITLE: waits for the dialog titled TITLE and gives it the keyboard (DIALOG is its id).
DIALOG=
dialog() { DIALOG=$(wait_window "$1") && focus_window "$DIALOG"; }

# ---- the loopback HTTPS server with a CA of its own -------------------------------------------
TLS="$OUT/tls"; mkdir -p "$TLS/docs"
(cd "$TLS" &&
  printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n' >ext.cnf &&
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem -days 2 \
    -subj '/CN=Modelith e2e CA' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign &&
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr -subj /CN=localhost &&
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile ext.cnf) \
  >"$OUT/openssl.log" 2>&1 || { echo "FAIL: openssl could not make the certificates"; exit 1; }
python3 "$TOP/shell/tests/https_server.py" "$TLS/server.pem" "$TLS/server.key" "$TLS/port" "$TLS/docs" &
SERVER=$!
port_written() { [ -s "$TLS/port" ]; }
poll port_written || { echo "FAIL: the HTTPS server did not start"; exit 1; }
PORT=$(cat "$TLS/port")
printf '<p>Modelith version 90.05</p><p>From min. 80.00</p><!--message Release notes: <a href="https://example.org/">example.org</a>-->' >"$TLS/docs/version"
# The update page and its CA in the studio's settings before it starts.
CONFIG="$OUT/home/.config/modelith"; mkdir -p "$CONFIG"
cat >"$CONFIG/settings.reg" <<SETTINGS
MODELITH SETTINGS 1
"UPDATE_PAGE" = sz:"https://localhost:$PORT/file/version"
"UPDATE_CA_FILE" = sz:"$TLS/ca.pem"
END
SETTINGS

# The MariaDB server and its data source (in the studio's environment from its start on), and the
# trace console the studio writes to.
if mariadb_installed; then start_mariadb; else echo "SKIP (step 6): the MariaDB server is not installed"; fi
start_console
start_studio
MAIN=$(window_named '^Modelith-3D')
[ -n "$MAIN" ] || { echo "FAIL: no main window"; exit 1; }
GEOMETRY=$("${X[@]}" getwindowgeometry --shell "$MAIN")
WX=$(echo "$GEOMETRY" | sed -n 's/^X=//p')
WY=$(echo "$GEOMETRY" | sed -n 's/^Y=//p')
BAR_Y=$((WY + 9))
"${X[@]}" windowfocus --sync "$MAIN"
# Opens a popup of the bar by a click on its title (FICHIER at 30, AIDE at 610): under Xvfb the
# first click may only activate the window, so a second one follows when no popup appeared. The
# popup is painted before its key is sent (the main window holds the keyboard focus: the key
# reaches the popup through it).
open_menu() {
  local before
  before=$(window_list)
  click $((WX + $1)) "$BAR_Y"
  if ! wait_for 10 opened_window "$before"; then
    click $((WX + $1)) "$BAR_Y"
    poll opened_window "$before" || { fail "the menu at $1 did not open"; return 1; }
  fi
  window_settled "$OPENED" menu-look.png || { fail "the menu at $1 was never painted"; return 1; }
}
open_file_menu() { open_menu 30; }
open_help_menu() { open_menu 610; }
click $((WX + 300)) $((WY + 300))

# ---- 1. settings ---------------------------------------------------------------------------------
open_file_menu
"${X[@]}" key p
dialog '^Paramètres$' || fail "the settings dialog did not open"
shot_ref settings-1-dialog.png
# The list has the focus; Tab reaches the first page's 2D cursor step.
"${X[@]}" key Tab ctrl+a
"${X[@]}" type --delay 50 25
"${X[@]}" key Return
wait_gone '^Paramètres$' || fail "OK did not close the settings dialog"
step_saved() { grep -qi '"CURSOR_STEP_2D" = binary:0000000000003940' "$CONFIG/settings.reg"; }
poll step_saved ||
  fail "the new cursor step is not in the settings file: $(grep -i CURSOR_STEP_2D "$CONFIG/settings.reg")"

# ---- 2. keypad -----------------------------------------------------------------------------------
cursor_y() {
  "${PUSH[@]}" "/local p = View():getCursorPos() local x, y = p:unpack() error(string.format('CURSOR %.4f', y), 0)" 2>&1 |
    tr -d '\r' | grep -o 'CURSOR [-0-9][0-9.]*' | head -1 | cut -c8-
}
"${PUSH[@]}" "/View():setCursorPos({0, 0, 0})" >/dev/null 2>&1
before=$(cursor_y)
open_help_menu
"${X[@]}" key p
KEYPAD=$(wait_window '^Pavé Numérique$') || fail "the keypad did not open"
if [ -n "$KEYPAD" ]; then
  KG=$("${X[@]}" getwindowgeometry --shell "$KEYPAD")
  KX=$(echo "$KG" | sed -n 's/^X=//p'); KY=$(echo "$KG" | sed -n 's/^Y=//p')
  KW=$(echo "$KG" | sed -n 's/^WIDTH=//p'); KH=$(echo "$KG" | sed -n 's/^HEIGHT=//p')
  # Keys a wide and c high: the pad spans 7.5 a across and 5 c down, 3 pixels in.
  A=$(( (KW - 8) * 2 / 15 )); C=$(( (KH - 8) / 5 ))
  click $((KX + 3 + A + A / 2)) $((KY + 3 + 4 * C + C / 2))
  after=
  cursor_moved() { after=$(cursor_y); [ -n "$after" ] && [ "$after" != "$before" ]; }
  poll cursor_moved
  echo "cursor y before the keypad's Down: $before, after: $after"
  [ -n "$after" ] && [ "$after" != "$before" ] || fail "the keypad's Down key did not move the cursor"
  shot_ref settings-2-keypad.png
  # Moved off the menu bar; it must come back here.
  "${X[@]}" windowmove --sync "$KEYPAD" 820 420
  KG=$("${X[@]}" getwindowgeometry --shell "$KEYPAD")
  KX=$(echo "$KG" | sed -n 's/^X=//p'); KY=$(echo "$KG" | sed -n 's/^Y=//p')
  echo "keypad moved to $KX,$KY"
fi

# ---- 3. the keypad comes back at the next start ------------------------------------------------
"${X[@]}" windowfocus --sync "$MAIN"
open_file_menu
"${X[@]}" key x
studio_ended() { ! session_child "$STUDIO"; }
poll studio_ended
session_child "$STUDIO" && { shot settings-close-failed.png; fail "the studio did not close"; }
restart_studio
KEYPAD2=$(wait_window '^Pavé Numérique$') || fail "the keypad did not come back at the next start"
if [ -n "$KEYPAD2" ] && [ -n "${KX:-}" ]; then
  KG2=$("${X[@]}" getwindowgeometry --shell "$KEYPAD2")
  [ "$(echo "$KG2" | sed -n 's/^X=//p')" = "$KX" ] && [ "$(echo "$KG2" | sed -n 's/^Y=//p')" = "$KY" ] ||
    fail "the keypad came back elsewhere: $(echo $KG2) (was $KX,$KY)"
fi
MAIN=$(window_named '^Modelith-3D')
"${X[@]}" windowfocus --sync "$MAIN"
click $((WX + 300)) $((WY + 300))

# ---- 4. about ------------------------------------------------------------------------------------
open_help_menu
"${X[@]}" key t
dialog '^A propos de Modelith-3D$' || fail "the about box did not open"
shot_ref settings-3-about.png
"${X[@]}" key Escape
wait_gone '^A propos de Modelith-3D$' || fail "Esc did not close the about box"

# ---- 5. update check -----------------------------------------------------------------------------
check_update() {
  "${X[@]}" windowfocus --sync "$MAIN"
  open_help_menu
  "${X[@]}" key v
}
check_update
dialog '^Modelith Update Info$' || fail "no update dialog for a newer version"
shot_ref settings-4-update.png
"${X[@]}" key Escape; wait_gone '^Modelith Update Info$'
printf '<p>Modelith version 90.01</p><p>From min. 80.00</p>' >"$TLS/docs/version"
check_update
dialog '^Modelith Update Info$' || fail "no dialog for the same version"
shot_ref settings-5-up-to-date.png
"${X[@]}" key Escape; wait_gone '^Modelith Update Info$'
printf '#redirect\n' >"$TLS/docs/version"
check_update
dialog '^Erreur$' || fail "a redirected update page gave no error box"
[ -z "$(window_named '^Modelith Update Info$')" ] || fail "a redirected update page was shown"
"${X[@]}" key Return
wait_gone '^Erreur$' || fail "Return did not close the error box"

# ---- 6. the Database page: MySQL through the private data source -------------------------------
if [ -n "$MARIADB" ]; then
  mariadb_client -e "CREATE TABLE libs.Chaises (Ref VARCHAR(31) NOT NULL, Data3D LONGBLOB, PRIMARY KEY(Ref))" ||
    fail "the library table"
  "${X[@]}" windowfocus --sync "$MAIN"
  open_file_menu
  "${X[@]}" key p
  SETTINGS=$(wait_window '^Paramètres$') || fail "the settings dialog did not open again"
  # Without a window manager the keyboard goes to the dialog by hand; there the list has the
  # focus: "Database" is the page before the last.
  focus_window "$SETTINGS"
  "${X[@]}" key End Up
  shot_ref settings-6-database.png
  SG=$("${X[@]}" getwindowgeometry --shell "$SETTINGS")
  SX=$(echo "$SG" | sed -n 's/^X=//p'); SY=$(echo "$SG" | sed -n 's/^Y=//p')
  # The MySQL button, the second of the provider buttons at the top of the page.
  click $((SX + 201)) $((SY + 60))
  shot_ref settings-7-mysql.png
  "${X[@]}" key Return
  wait_gone '^Paramètres$' || fail "OK did not close the settings dialog"
  reconnected() { tr -d '\r' <"$OUT/trace.log" | grep -q 'Database connection opened again: provider 1, connected$'; }
  poll reconnected || fail "the trace does not show the connection opened again with MySQL: $(grep -a 'Database connection' "$OUT/trace.log")"
  tr -d '\r' <"$OUT/trace.log" | grep -a 'Database connection'
  grep -qi '"DB_PROVIDER" = binary:01000000' "$CONFIG/settings.reg" || fail "the provider is not in the settings file"
  run_lua "local b = Atom('BOX3D', Vec3(0,0,0), Vec3(120,60,45)) b:setName('FAUTEUIL') say('NOT STORED ' .. tostring(b:save(true, 'Chaises')))"
  grep -qx "NOT STORED false" "$OUT/answer.txt" || fail "the box was not stored"
  rows=$(mariadb_client -D libs -e "SELECT Ref, LENGTH(Data3D) > 8 FROM Chaises")
  echo "mariadb client: $rows"
  [ "$rows" = "$(printf 'FAUTEUIL\t1')" ] || fail "the mariadb client does not see the box stored after the switch"
fi

end_process "$STUDIO"; STUDIO=
echo "--- studio log: $OUT/studio.log"
[ "$FAILED" = 0 ] && echo "settings e2e: all checks passed" || echo "settings e2e: FAILED"
exit "$FAILED"
