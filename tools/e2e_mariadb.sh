# A MariaDB server of the check's own for the end-to-end scripts, sourced after e2e_session.sh:
#
#   source "$(dirname "$0")/e2e_mariadb.sh"
#   mariadb_installed || { echo "SKIP: ..."; ...; }
#   trap 'stop_mariadb; end_session' EXIT     # the server is stopped on every path
#   start_mariadb || finish "thing e2e"
#   mariadb_client -e "CREATE TABLE libs.t ..."
#
# start_mariadb makes a data folder ($OUT/mariadb, by mariadb-install-db), starts the server on a
# private socket with networking off, creates the database "libs", writes a private odbc.ini whose
# data source MODELITH5 names it (odbcinst.ini with the MariaDB driver beside it) and adds
# ODBCSYSINI and ODBCINI to ENVS and PUSH, so a studio started afterwards finds the data source.
# It answers 1 (after `fail`) when the server does not come up. restart_mariadb stops the server
# and starts it again on the same data.
#
# Variables: MARIADB_DIR (the server's folder, its socket m.sock), MARIADB (the server's process,
# empty once stopped).
MARIADB_DIR="$OUT/mariadb"
MARIADB=
mariadb_installed() { [ -x /usr/sbin/mariadbd ] && command -v mariadb-install-db >/dev/null && command -v mariadb >/dev/null; }
mariadb_client() { mariadb --no-defaults -S "$MARIADB_DIR/m.sock" -uroot -N -B "$@"; }
start_mariadb() {
  # Its temporary files in its own folder: bootstraps of several checks at once shared /tmp's.
  mkdir -p "$MARIADB_DIR/tmp"
  mariadb-install-db --no-defaults --datadir="$MARIADB_DIR/data" --tmpdir="$MARIADB_DIR/tmp" --auth-root-authentication-method=normal \
    --skip-test-db --skip-name-resolve >"$MARIADB_DIR/install.log" 2>&1 ||
    { cat "$MARIADB_DIR/install.log"; fail "mariadb-install-db"; return 1; }
  launch_mariadb || return 1
  mariadb_client -e "CREATE DATABASE libs CHARACTER SET utf8mb4" || { fail "the database libs"; return 1; }
  mkdir -p "$OUT/odbc"
  printf '[MariaDB]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so\n' >"$OUT/odbc/odbcinst.ini"
  printf '[MODELITH5]\nDriver=MariaDB\nSOCKET=%s\nDATABASE=libs\nUSER=root\nCHARSET=utf8mb4\nOPTION=2\n' \
    "$MARIADB_DIR/m.sock" >"$OUT/odbc/odbc.ini"
  ENVS+=(ODBCSYSINI="$OUT/odbc" ODBCINI="$OUT/odbc/odbc.ini")
  # Still within the session's bound: a request left unanswered fails the step, never hangs it.
  PUSH=("${ENVS[@]}" "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/e2e_pushbuild.sh" $((5 * E2E_WAIT))
    "$OUT/unanswered-request" "$PUSHBUILD")
}
# The server on the data folder, answering (after `fail`, 1 when it does not come up).
launch_mariadb() {
  local user=(); [ "$(id -u)" = 0 ] && user=(--user=root)
  /usr/sbin/mariadbd --no-defaults --datadir="$MARIADB_DIR/data" --tmpdir="$MARIADB_DIR/tmp" --socket="$MARIADB_DIR/m.sock" --skip-networking \
    --local-infile=0 --pid-file="$MARIADB_DIR/m.pid" --log-error="$MARIADB_DIR/error.log" \
    --character-set-server=utf8mb4 "${user[@]}" >>"$MARIADB_DIR/error.log" 2>&1 &
  MARIADB=$!
  mariadb_answers() { mariadb_client -e "SELECT 1" >/dev/null 2>&1; }
  poll mariadb_answers || { cat "$MARIADB_DIR/error.log"; fail "mariadbd did not start"; return 1; }
}
# Stops the server and starts it again on the same data: every client's connection is gone.
restart_mariadb() {
  stop_mariadb
  launch_mariadb
}
stop_mariadb() {
  if [ -n "$MARIADB" ]; then end_process "$MARIADB"; MARIADB=; fi
}
