#!/bin/bash
# End-to-end check of requests, the command line and folders under Xvfb: pushbuild runs script
# files named by absolute and relative paths, answers "busy" in bounded time while a modal dialog
# is open, a second studio takes the requests over once the first is killed, and `modelith
# ../doc.320` opens the project named from the caller's folder; `modelith missing.320` is answered
# busy, the box that holds its start named, until the box is closed. Exits non-zero on any failure.
# Only the processes started here are ended.
#   tools/requests_e2e.sh [build folder] [output folder]
set -u
E2E_NAME=requests-e2e
source "$(dirname "$0")/e2e_session.sh"
SECOND=
cleanup() {
  session_kill "$SECOND"
  end_session
}
trap cleanup EXIT
# The reply lines of one request (between "compile [...]" and "compile end").
reply() { "${PUSH[@]}" "$@" | awk '/^compile end$/ { on = 0 } on { print } /^compile \[/ { on = 1 }'; }
# expect WHAT PATTERN REQUEST...: the reply must match PATTERN (grep -E).
expect() {
  local what=$1 pattern=$2 got
  shift 2
  got=$(reply "$@")
  echo "$what: $got"
  echo "$got" | grep -Eq "$pattern" || fail "$what: expected /$pattern/, got [$got]"
}
stop() { end_process "$1"; }

mkdir -p "$OUT/work/sub"
printf 'error("ran " .. "ABS-OK")\n' >"$OUT/work/abs.lua"
printf 'error("ran " .. "REL-OK")\n' >"$OUT/work/sub/rel.lua"

# The mean brightness (0 to 1) of a part of the screen, WxH+X+Y.
brightness() { import -display "$DISPLAY_NUM" -window root -crop "$1" "$OUT/part.png" && convert "$OUT/part.png" -colorspace Gray -format '%[fx:mean]' info:; }

start_studio || finish "requests_e2e"
# Requests are answered once the studio is on screen: the 3D view is painted (white) when the
# first request has its answer. (It was black at times: the socket opened during start-up, and
# what the view drew before the window system showed its surface was lost.)
VIEW=$(brightness 500x300+150+250)
echo "3D view brightness when the first request was answered: $VIEW"
awk -v b="$VIEW" 'BEGIN { exit !(b > 0.5) }' || fail "the 3D view was not painted when requests were answered ($VIEW)"
expect "studio answers" '^OK$' /=0
expect "a box on the 3D page" '^OK$' "/=View(1):addAtom(Atom('BOX3D'))"

echo "--- pushbuild: files by absolute and relative paths, --help"
cd "$OUT/work/sub" || exit 1
expect "pushbuild /abs/abs.lua" 'ran ABS-OK' "$OUT/work/abs.lua"
expect "pushbuild rel.lua (from its own folder)" 'ran REL-OK' rel.lua
expect "pushbuild ../abs.lua" 'ran ABS-OK' ../abs.lua
cd "$OUT" || exit 1
HELP=$("${PUSH[@]}" --help)
CODE=$?
[ $CODE = 0 ] && echo "$HELP" | grep -q '^Usage: pushbuild' || fail "pushbuild --help: exit $CODE, [$HELP]"
"${PUSH[@]}" >/dev/null 2>&1
CODE=$?
[ $CODE = 1 ] || fail "pushbuild without an argument: exit $CODE, not 1"

echo "--- a modal dialog: pushbuild is told the studio is busy, in bounded time"
MAIN=$("${X[@]}" search --name '^Modelith-3D' | head -1)
"${X[@]}" windowfocus --sync "$MAIN"
WINDOWS=$(window_list)
"${X[@]}" key --window "$MAIN" ctrl+s # unnamed: the Save As dialog
poll opened_window "$WINDOWS" || fail "Ctrl+S showed no dialog"
SAVE=$OPENED
T0=$(date +%s)
BUSY=$(timeout 60 "${PUSH[@]}" /=1 | awk '/^compile end$/ { on = 0 } on { print } /^compile \[/ { on = 1 }')
T1=$(date +%s)
echo "while the dialog is open ($((T1 - T0)) s): $BUSY"
echo "$BUSY" | grep -q 'busy' || fail "no busy answer while the dialog is open: [$BUSY]"
[ $((T1 - T0)) -le 15 ] || fail "the busy answer took $((T1 - T0)) s"
import -display "$DISPLAY_NUM" -window root "$OUT/dialog.png"
type_to "$SAVE" "$OUT/doc" && return_closes "$SAVE"
saved() { [ -s "$OUT/doc.320" ]; }
poll saved || fail "the project was not saved through the dialog"
expect "after the dialog" '^OK$' "/=assert(tools.getProjectFileName() == '$OUT/doc.320', tools.getProjectFileName())"

echo "--- a second studio takes the requests over once the first is killed"
"${ENVS[@]}" DISPLAY="$DISPLAY_NUM" QT_QPA_PLATFORM=xcb "$BUILD/modelith" >>"$OUT/second.log" 2>&1 &
SECOND=$!
# The second studio is up once its main window shows beside the first's.
two_main_windows() { [ "$("${X[@]}" search --onlyvisible --name '^Modelith-3D' 2>/dev/null | wc -l)" -ge 2 ]; }
poll two_main_windows || fail "the second studio showed no main window"
expect "both running: the first answers" '^OK$' "/=assert(tools.getProjectFileName() == '$OUT/doc.320')"
session_kill -KILL "$STUDIO"
wait "$STUDIO" 2>/dev/null
STUDIO=
ANSWER=
T0=$SECONDS
second_answers() { ANSWER=$(reply "/=assert(tools.getProjectFileName() == '', 'not the second studio')"); [ "$ANSWER" = OK ]; }
poll second_answers
echo "after the first was killed: [$ANSWER] (after about $((SECONDS - T0)) s)"
[ "$ANSWER" = OK ] || fail "the second studio does not answer after the first was killed: [$ANSWER]"
stop "$SECOND"
SECOND=

echo "--- modelith ../doc.320 from another folder"
cd "$OUT/work" || exit 1
restart_studio ../doc.320 || finish "requests_e2e"
cd "$OUT" || exit 1
expect "opened by its relative name" '^OK$' \
  "/=assert(tools.getProjectFileName() == '$OUT/doc.320', tools.getProjectFileName())"
expect "with its box" '^OK$' "/=assert(View(1):getAtomList():listSize() == 1, View(1):getAtomList():listSize())"
MAIN=$("${X[@]}" search --name '^Modelith-3D' | head -1)
TITLE=$("${X[@]}" getwindowname "$MAIN")
echo "title: $TITLE"
[ "$TITLE" = "Modelith-3D - [doc.320]" ] || fail "title [$TITLE]"
import -display "$DISPLAY_NUM" -window root "$OUT/reopened.png"
stop "$STUDIO"
STUDIO=

echo "--- modelith missing.320: the box that holds the start is named to pushbuild"
BEFORE=$(window_list)
"${ENVS[@]}" DISPLAY="$DISPLAY_NUM" QT_QPA_PLATFORM=xcb "$BUILD/modelith" "$OUT/missing.320" >>"$OUT/studio.log" 2>&1 &
STUDIO=$!
BUSY=
told_of_box() {
  BUSY=$(timeout "$E2E_WAIT" "${PUSH[@]}" /=1 2>/dev/null | awk '/^compile end$/ { on = 0 } on { print } /^compile \[/ { on = 1 }')
  [[ "$BUSY" == "refused: the studio is busy (the box \"Fichier <$OUT/missing.320> est introuvable\" is open)"* ]]
}
poll told_of_box || fail "no busy answer naming the box while it holds the start: [$BUSY]"
echo "while the box holds the start: $BUSY"
# The box of the failed open (naming the file) is closed with Return, and any that would follow;
# the studio answers once the last is closed and its window shows.
BOXES=0
ANSWER=
answers_or_box_closed() {
  ANSWER=$(reply /=0)
  [ "$ANSWER" = OK ] && return 0
  # (The main window, once shown, is no box: the boxes come over it.)
  if [ "$BOXES" -lt 3 ] && opened_dialog "$BEFORE" && [[ "$("${X[@]}" getwindowname "$OPENED" 2>/dev/null)" == Modelith-3D* ]]; then
    BEFORE=$(printf '%s\n%s\n' "$BEFORE" "$OPENED" | sort)
  fi
  if [ "$BOXES" -lt 3 ] && opened_dialog "$BEFORE" && [[ "$("${X[@]}" getwindowname "$OPENED" 2>/dev/null)" != Modelith-3D* ]]; then
    BOXES=$((BOXES + 1))
    [ "$BOXES" = 1 ] && import -display "$DISPLAY_NUM" -window root "$OUT/missing-box.png"
    keys_to "$OPENED" Return && poll window_gone "$OPENED" || fail "the box $OPENED stayed open after Return"
  fi
  return 1
}
poll answers_or_box_closed || fail "the studio does not answer once its boxes are closed: [$ANSWER]"
echo "after $BOXES boxes closed: [$ANSWER]"
[ "$BOXES" -ge 1 ] || fail "the start on a missing project showed no box"
MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
[ -n "$MAIN" ] || fail "no main window once the box is closed"
stop "$STUDIO"
STUDIO=

echo "--- screenshots: $OUT/dialog.png (the Save As dialog) $OUT/reopened.png (the reopened project)"
finish "requests_e2e"
