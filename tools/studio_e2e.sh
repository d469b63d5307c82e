#!/bin/bash
# End-to-end check of the studio with its companions under Xvfb: echoport first (in tmux), then
# the studio, then pushbuild requests; prints pushbuild's lines and exit codes and the console's
# pane, and saves a screenshot of the studio. A failing script named on the command line then says
# why in a box. Everything runs in a fresh folder with its own home and runtime folder, and only the
# processes started here are ended.
#   tools/studio_e2e.sh [build folder] [output folder]
# Exit 0 when every reply, exit code and console line came out as expected.
set -u
E2E_NAME=studio-e2e
source "$(dirname "$0")/e2e_session.sh"
SOCKET="studio-e2e-$$"
cleanup() {
  tmux -L "$SOCKET" kill-server 2>/dev/null
  end_session
}
trap cleanup EXIT
tmux -L "$SOCKET" new-session -d -s e2e -x 160 -y 40 "${ENVS[*]} $BUILD/echoport"
# echoport is up once it listens on its trace socket.
TRACER="$OUT/run/modelith/ModelithTracer"
listening() { [ -S "$TRACER" ]; }
poll listening || fail "echoport did not start"
start_studio || finish "studio e2e"
# Script files are named relative to the studio's current folder (its program folder).
HERE=$(cd "$BUILD/.." && pwd)/data_files
printf 'local t = {} for i = 1, 3 do t[i] = i end\n' >"$OUT/good.lua"
printf 'error("broken on purpose")\n' >"$OUT/bad.lua"
REL=$(realpath --relative-to="$HERE" "$OUT")
# expect <exit code> <text the reply holds> <pushbuild arguments...>: runs pushbuild, prints its
# reply and exit code, and checks both.
expect() {
  local code=$1 text=$2 reply rc; shift 2
  echo "\$ pushbuild $(echo "$*" | cut -c1-40)"
  reply=$("${PUSH[@]}" "$@" 2>&1); rc=$?
  echo "$reply"; echo "exit $rc"
  [ "$rc" = "$code" ] || fail "pushbuild $(echo "$*" | cut -c1-40): exit $rc, expected $code"
  grep -qF -- "$text" <<<"$reply" || fail "pushbuild $(echo "$*" | cut -c1-40): no \"$text\" in the reply"
}
expect 0 $'=> Modelith 5\ncompile [/=1+1]\nOK\ncompile end' /=1+1
expect 0 $'OK\ncompile end' "$REL/good.lua"
expect 0 'bad.lua:1: broken on purpose' "$REL/bad.lua"
expect 1 '' # no request
expect 255 'Too long string command' "/=$(head -c 999 /dev/zero | tr '\0' 1)"
printf '\x1bTModelith trace' | socat - UNIX-CONNECT:"$TRACER"
python3 -c "import sys; sys.stdout.write('L' * 2046 + '\n')" | socat - UNIX-CONNECT:"$TRACER"
tmux -L "$SOCKET" send-keys -t e2e 'print("typed " .. 6 * 7)' Enter
pane() { tmux -L "$SOCKET" capture-pane -p -J -t e2e | grep -v '^$'; }
# The console writes its next prompt as soon as a line is sent, so the reply may follow a ">".
typed_answered() { pane | grep -qxE '>?typed 42'; }
poll typed_answered
shot studio.png
end_process "$STUDIO"; STUDIO=
expect 1 'no target Modelith / Sumtrix V5 compiler' /=1
echo "--- echoport pane (long lines cut at 80 characters) ---"
PANE=$(pane)
cut -c1-80 <<<"$PANE"
# The console shows the result of 1+1, the failed script's error, the 2046-character line sent to
# the trace pipe whole, and the answer to the line typed into it.
grep -qxE '>?2' <<<"$PANE" || fail "the console does not show 1+1's result"
grep -qF 'bad.lua:1: broken on purpose' <<<"$PANE" || fail "the console does not show the script's error"
grep -qxE ">?$(printf 'L%.0s' $(seq 1 2046))" <<<"$PANE" || fail "the console does not show the long trace line whole"
grep -qxE '>?typed 42' <<<"$PANE" || fail "the console did not run the typed line"
echo "--- a script named on the command line that fails: one box says why, in the script's words"
"${ENVS[@]}" DISPLAY="$DISPLAY_NUM" QT_QPA_PLATFORM=xcb "$BUILD/modelith" "$OUT/bad.lua" >>"$OUT/studio.log" 2>&1 &
STUDIO=$!
poll box_says "The script [$OUT/bad.lua] failed:" || fail "no box saying the script failed: [$SAID]"
[[ "$SAID" == *"bad.lua:1: broken on purpose"* ]] || fail "the box does not give the script's error: [$SAID]"
echo "while the box is open: $SAID"
echo "--- screenshot: $OUT/studio.png"
finish "studio e2e"
