#!/bin/bash
# End-to-end check of hostile inputs in the running studio under Xvfb: the 3D library browser opens
# with thumbnails on a library of broken rows (a damaged record, an unknown kind, a number, a text,
# an empty record) beside a good object: no box while it paints, the studio answers a request at
# once; selecting a broken row (Down in the list) says why in exactly one box. A FIFO named to
# Atom('FILE') is refused at once (its open once waited for a writer for ever). A pattern that backtracks
# without end (string.find of '.-.-.-b' over 1200 characters) is stopped by Escape. The library's
# rows are unchanged (sqlite3). Escape stops table.move over 10^12 elements as well, and a repeat of
# 8 GB is refused with "not enough memory" at once. A damaged project named on the command line says so in one box,
# shown over the main window, and the file stays as it was. Screenshot: hostile-browser.png.
#   tools/hostile_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=hostile-e2e
source "$(dirname "$0")/e2e_session.sh"
source "$(dirname "$0")/e2e_loaders.sh" # answers_at_once
PATTERN=
cleanup() {
  session_kill "$PATTERN"
  end_session
}
trap cleanup EXIT
mkdir -p -m 700 "$OUT/home/.local" "$OUT/home/.local/share" "$OUT/home/.local/share/modelith"
CONFIG="$OUT/home/.config/modelith"
mkdir -p "$CONFIG"
cat >"$CONFIG/settings.reg" <<SETTINGS
MODELITH SETTINGS 1
"LoadObjDlg_Prev3D" = binary:01
"CURRENT_LIBRARY_3D" = sz:"HOSTILE"
END
SETTINGS
DB="$OUT/home/.local/share/modelith/modelith.db3"
sqlite3 "$DB" "CREATE TABLE HOSTILE ( Ref VARCHAR(31) NOT NULL PRIMARY KEY, Data3D BLOB );
  INSERT INTO HOSTILE VALUES ('DAMAGED', x'0300000001000000ffffffffffffffff'), ('EMPTYREC', x'0000000000000000'),
    ('NUMBER', 12345678901), ('TEXT', 'not a record at all'), ('UNKNOWN', x'3f420f0000000000')" ||
  fail "the library table"
start_studio || finish "hostile e2e"
run_lua "local b = Atom('BOX3D', Vec3(0,0,0), Vec3(40,30,20)) b:setName('BOX') say(tostring(b:save(true, 'HOSTILE')))"
ROWS=$(sqlite3 "$DB" "SELECT group_concat(Ref || ':' || length(Data3D), ' ') FROM (SELECT * FROM HOSTILE ORDER BY 1)")
echo "library rows: $ROWS"


echo "--- the browser on the broken library: no box while it paints"
MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
need_window "$MAIN" "the main window"
BEFORE=$(window_list)
"${PUSH[@]}" "/View():sendCmdMsg(40070)" >/dev/null 2>&1 || fail "the browser command"
find_dialog() { "${X[@]}" search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
dialog_shown() { [ -n "$(find_dialog "$1")" ]; }
poll dialog_shown '\*\.\*' || { fail "no browser"; finish "hostile e2e"; }
B=$(find_dialog '\*\.\*')
window_settled "$B" hostile-browser.png
answers_at_once "with the browser open"
WITH_BROWSER=$(window_list)
echo "windows: $(echo "$BEFORE" | wc -l) before, $(echo "$WITH_BROWSER" | wc -l) with the browser"
[ "$(comm -13 <(echo "$BEFORE") <(echo "$WITH_BROWSER") | wc -l)" -le 1 ] ||
  { fail "a box opened beside the browser while it painted"; window_names; }

echo "--- selecting the damaged row says why, once"
keys_to "$B" Down
poll opened_window "$WITH_BROWSER" || fail "selecting the damaged row said nothing"
BOX=${OPENED:-}
if [ -n "$BOX" ]; then
  echo "the box: $("${X[@]}" getwindowname "$BOX" 2>/dev/null)"
  keys_to "$BOX" Return
  poll window_gone "$BOX" || fail "the box did not close"
  window_settled "$B" hostile-after-box.png
  [ "$(window_list)" = "$WITH_BROWSER" ] || { fail "another box followed the first"; window_names; }
fi
answers_at_once "after the box"
keys_to "$B" Escape
poll window_gone "$B" || fail "Escape did not close the browser"

echo "--- a FIFO is refused at once"
mkfifo "$OUT/pipe.320"
expect_nil() {
  local reply
  reply=$(value "$1")
  echo "$1 -> [$reply]"
  [ "$reply" = "nil" ] || fail "$1 did not answer nil at once: [$reply]"
}
expect_nil "Atom('FILE', '$OUT/pipe.320')"
answers_at_once "after the FIFO"

echo "--- an empty picture file: nil and the reason"
: >"$OUT/empty.png"
REASON=$(value "select(2, Atom('IMG2D', '$OUT/empty.png', Vec3(0, 0), 10))")
echo "reason: [$REASON]"
[ "$REASON" = "The picture file [$OUT/empty.png] cannot be used: it is empty." ] ||
  fail "the empty picture was not refused with its reason: [$REASON]"

# A pattern that backtracks without end (string.find of '.-.-.-b' over 1200 characters), and a
# table call looping over 10^12 elements inside one call: Escape stops each.
for long_call in "string.rep('a', 1200):find('.-.-.-b')" "table.move({}, 1, 1e12, 2)"; do
  echo "--- Escape stops $long_call"
  "${PUSH[@]}" "/=$long_call" >"$OUT/long-call.txt" 2>&1 &
  PATTERN=$!
  # Still running a while later (a pause is the only way to see it has not ended).
  sleep 2
  session_child "$PATTERN" || fail "$long_call ended by itself: $(cat "$OUT/long-call.txt")"
  "${X[@]}" mousemove 640 450 sleep 0.2 key Escape
  pattern_ended() { ! session_child "$PATTERN"; }
  poll pattern_ended
  if session_child "$PATTERN"; then
    fail "Escape did not stop $long_call"
  else
    wait "$PATTERN"
    PATTERN=
  fi
  cat "$OUT/long-call.txt"
  grep -q "interrupted!" "$OUT/long-call.txt" || fail "the stop of $long_call was not reported"
  answers_at_once "after the stop"
done

echo "--- a repeat larger than the scripts' memory bound fails at once"
REASON=$(value "select(2, pcall(string.rep, 'ab', 2^32))")
echo "reason: [$REASON]"
[ "$REASON" = "not enough memory" ] || fail "an 8 GB repeat was not refused: [$REASON]"
answers_at_once "after the refused repeat"

[ "$(sqlite3 "$DB" "SELECT group_concat(Ref || ':' || length(Data3D), ' ') FROM (SELECT * FROM HOSTILE ORDER BY 1)")" = "$ROWS" ] ||
  fail "the library's rows changed"

echo "--- a damaged project on the command line: one box, once the window shows what was read"
"${PUSH[@]}" "/View():addAtom(Atom('BOX3D', Vec3(0,0,0), Vec3(100,100,100)))" >/dev/null
MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
need_window "$MAIN" "the main window"
save_through_dialog "$MAIN" "$OUT/doc"
# Saved once the title names the file (the dialog closes before the project is written).
saved() { [ -s "$OUT/doc.320" ] && "${X[@]}" search --onlyvisible --name 'doc\.320' >/dev/null 2>&1; }
poll saved || fail "the project was not saved"
cp "$OUT/doc.320" "$OUT/cut.320" && truncate -s -12 "$OUT/cut.320" && cp "$OUT/cut.320" "$OUT/cut.kept"
end_process "$STUDIO"
"${ENVS[@]}" DISPLAY="$DISPLAY_NUM" QT_QPA_PLATFORM=xcb "$BUILD/modelith" "$OUT/cut.320" >>"$OUT/studio.log" 2>&1 &
STUDIO=$!
poll box_says "The project $OUT/cut.320 is damaged" || fail "no box saying the project is damaged: [$SAID]"
echo "while the box is open: $SAID"
main_shown() { [ -n "$("${X[@]}" search --onlyvisible --name '^Modelith-3D' 2>/dev/null | head -1)" ]; }
main_shown || fail "the box came before the main window"
[ "$(window_names | wc -l)" -eq 2 ] || { fail "not one box over the main window"; window_names; }
DAMAGE_BOX=$(comm -13 <("${X[@]}" search --onlyvisible --name '^Modelith-3D' | sort) <(window_list) | head -1)
need_window "$DAMAGE_BOX" "the damaged project's box"
keys_to "$DAMAGE_BOX" Return
poll window_gone "$DAMAGE_BOX" || fail "the box did not close"
answers_at_once "after the damaged project"
[ "$(value "View():getAtomList():listHead() ~= nil")" = "true" ] || fail "what could be read is not open"
cmp -s "$OUT/cut.320" "$OUT/cut.kept" || fail "the damaged file was changed"
finish "hostile e2e"
