#!/bin/bash
# End-to-end check of the studio with its companions under Xvfb: echoport first (in tmux), then
# the studio, then pushbuild requests; prints pushbuild's lines and exit codes and the console's
# pane, and saves a screenshot of the studio. Everything runs in a fresh folder with its own
# home and runtime folder, and only the processes started here are ended.
#   tools/studio_e2e.sh [build folder] [output folder]
set -u
E2E_NAME=studio-e2e
source "$(dirname "$0")/e2e_session.sh"
SOCKET="studio-e2e-$$"
cleanup() {
  tmux -L "$SOCKET" kill-server 2>/dev/null
  end_session
}
trap cleanup EXIT
sleep 1
tmux -L "$SOCKET" new-session -d -s e2e -x 160 -y 40 "${ENVS[*]} $BUILD/Echoport/echoport"
sleep 0.5
start_studio
# Script files are named relative to the studio's current folder (its program folder).
HERE=$(cd "$BUILD/.." && pwd)/data_files
printf 'local t = {} for i = 1, 3 do t[i] = i end\n' >"$OUT/good.lua"
printf 'error("broken on purpose")\n' >"$OUT/bad.lua"
REL=$(realpath --relative-to="$HERE" "$OUT")
run() { echo "\$ pushbuild $(echo "$1" | cut -c1-40)"; "${PUSH[@]}" $1; echo "exit $?"; }
run /=1+1
run "$REL/good.lua"
run "$REL/bad.lua"
echo "\$ pushbuild"; "${PUSH[@]}"; echo "exit $?"
echo "\$ pushbuild /=<a request of 1001 characters>"; "${PUSH[@]}" "/=$(head -c 999 /dev/zero | tr '\0' 1)"; echo "exit $?"
TRACER="$OUT/run/modelith/ModelithTracer"
printf '\x1bTModelith trace' | socat - UNIX-CONNECT:"$TRACER"
python3 -c "import sys; sys.stdout.write('L' * 2046 + '\n')" | socat - UNIX-CONNECT:"$TRACER"
tmux -L "$SOCKET" send-keys -t e2e 'print("typed " .. 6 * 7)' Enter
sleep 1
import -display "$DISPLAY_NUM" -window root "$OUT/studio.png"
kill "$STUDIO"; wait "$STUDIO" 2>/dev/null; STUDIO=
echo "\$ pushbuild /=1 (no studio)"; "${PUSH[@]}" /=1; echo "exit $?"
echo "--- echoport pane (long lines cut at 80 characters) ---"
tmux -L "$SOCKET" capture-pane -p -J -t e2e | grep -v '^$' | cut -c1-80
echo "--- screenshot: $OUT/studio.png"
