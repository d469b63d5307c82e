#!/bin/bash
# End-to-end: libraries in a MariaDB server through ODBC. The script starts a MariaDB server of its
# own (a data folder made by mariadb-install-db, a private socket, networking off), writes a
# private odbc.ini (ODBCINI, ODBCSYSINI) whose data source MODELITH5 names it and a settings file
# with DB_PROVIDER 1; the studio starts and connects (trace), a script stores a named box in a
# library through the element's save and reads it back by key, and the mariadb client sees the
# row. The server is stopped on every path.
#   tools/odbc_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed (and when no MariaDB server is installed: it says SKIP).
set -u
E2E_NAME=odbc-e2e
source "$(dirname "$0")/e2e_session.sh"
source "$(dirname "$0")/e2e_mariadb.sh"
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

[ "$FAILED" = 0 ] && echo "odbc e2e: every check passed" || echo "odbc e2e: FAILED"
exit "$FAILED"
