#!/bin/bash
# End-to-end check of stopping a script under Xvfb with real input: pushbuild runs a script that
# loops for ever; Escape typed into the studio (xdotool) stops it, the waiting pushbuild gets the
# script's error ("interrupted!"), and the studio answers the next request. Then a script's
# os.exit on a modified document goes through the main window's close: the studio stays and asks
# whether to save; answering No ends it normally. Screenshots: script-stop-*.png. Everything runs
# in a fresh folder with its own home and runtime folder; only the processes started here are ended.
#   tools/script_stop_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=script-stop-e2e
source "$(dirname "$0")/e2e_session.sh"
LOOPER=
cleanup() {
  session_kill "$LOOPER"
  end_session
}
trap cleanup EXIT
start_studio || finish "script stop"
"${PUSH[@]}" /=1 | grep -q '^OK$' || fail "the studio does not answer requests"

# 1. An endless script, stopped by Escape.
"${PUSH[@]}" "/while true do end" >"$OUT/loop.txt" 2>&1 &
LOOPER=$!
# The script must still be running a while later (a pause is the only way to see it has not ended).
sleep 2
session_child "$LOOPER" || fail "the endless script ended by itself"
shot script-stop-1-looping.png
"${X[@]}" mousemove 640 450 sleep 0.2 key Escape
looper_ended() { ! session_child "$LOOPER"; }
poll looper_ended
if session_child "$LOOPER"; then
  fail "Escape did not stop the script"
else
  wait "$LOOPER"; echo "pushbuild of the endless script: exit $?"
  LOOPER=
fi
echo "--- its reply:"; cat "$OUT/loop.txt"
grep -q "interrupted!" "$OUT/loop.txt" || fail "the stop was not reported"
NEXT=$(timeout 10 "${PUSH[@]}" "/=6 * 7")
echo "--- the next request:"; echo "$NEXT"
echo "$NEXT" | grep -q '^OK$' || fail "the studio does not answer the next request"
grep -q "interrupted!" "$OUT/studio.log" && echo "(the stop is in the studio's trace)"

# 2. os.exit with a modified document: the close asks whether to save.
"${PUSH[@]}" "/View():addAtom(Atom('BOX3D', Vec3(0,0,0), Vec3(100,100,100)))" >/dev/null
WINDOWS=$(window_list)
timeout 10 "${PUSH[@]}" "/os.exit(0)" >"$OUT/exit.txt" 2>&1
# The save question is a new window (or the studio ended without asking).
asked_or_ended() { opened_window "$WINDOWS" || ! session_child "$STUDIO"; }
poll asked_or_ended
shot script-stop-2-exit-asks.png
if session_child "$STUDIO"; then
  echo "the studio is still running after os.exit (the save question is up)"
else
  fail "os.exit ended the studio without asking"
  STUDIO=
fi
if [ -n "$STUDIO" ]; then
  # The question's default button is Yes (save): Tab moves to No, which closes without saving.
  # The keys go to the box once it holds the focus.
  keys_to "$OPENED" Tab space
  studio_ended() { ! session_child "$STUDIO"; }
  poll studio_ended
  if session_child "$STUDIO"; then
    shot script-stop-3-after-no.png
    fail "the studio did not close after No"
  else
    wait "$STUDIO"; echo "the studio closed after No: exit $?"
    STUDIO=
  fi
fi
finish "script stop"
