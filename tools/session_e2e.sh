#!/bin/bash
# End-to-end check of the session itself (tools/e2e_session.sh, no studio): a step given no window
# (an empty or non-numeric id, as a look-up that found none gives) ends its check at once with a
# "FAIL:" line naming the step, where xdotool would act on some other window and `import` would
# wait for a click for ever; a step given a real window goes on; a remembered process is signalled
# only while it is the check's own child.
#   tools/session_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=session-e2e
source "$(dirname "$0")/e2e_session.sh"
TOOLS=$(cd "$(dirname "$0")" && pwd)

# run_step NAME STEP: STEP in a session of its own (a script of its own); answers its exit status,
# its log in $OUT/NAME.log. The bound only tells a hung step from an ended one.
run_step() {
  printf 'set -u\nE2E_NAME=%s\nsource "%s/e2e_session.sh"\n%s\necho "went on past the step"\nfinish %s\n' \
    "$1" "$TOOLS" "$2" "$1" >"$OUT/$1.sh"
  timeout -k 5 $((3 * E2E_WAIT)) bash "$OUT/$1.sh" "$BUILD" "$OUT/$1" >"$OUT/$1.log" 2>&1
}
# Each step and the text its FAIL line must hold (the step, and for a session helper the line of
# the check that called it: line 4 of its script).
while IFS='|' read -r name step said; do
  run_step "$name" "$step"
  rc=$?
  echo "$name: exit $rc; $(grep -m1 '^FAIL:' "$OUT/$name.log")"
  [ "$rc" = 1 ] || fail "$name: the check ended with exit $rc, expected 1 (124: it hung)"
  grep -q 'went on past the step' "$OUT/$name.log" && fail "$name: the check went on after the refused step"
  grep -q "^FAIL: .*$said" "$OUT/$name.log" || fail "$name: no FAIL line saying \"$said\""
done <<'STEPS'
import|import -display "$DISPLAY_NUM" -window "" "$OUT/look.png"|import -window: the window id '' is no number .*line 4
focus|focus_window ""|focus_window: the window id '' is no number .*line 4
settled|window_settled "" look.png|window_settled: .*line 4
polled|poll window_changed_from "" look.png|window_changed_from: .*line 4
menu|menu_keys "" Down Return|menu_keys: .*line 4
shot|SHOT_WINDOW="" shot_ref look.png|shot_ref look.png: .*line 4
empty|"${X[@]}" windowfocus --sync ""|xdotool 'windowfocus' '--sync' '' : an empty argument
word|"${X[@]}" key --window "abc" a|the window id 'abc' given to --window is no number
positional|"${X[@]}" getwindowgeometry --shell "abc"|the window id 'abc' is no number
substituted|W=$("${X[@]}" getwindowname "")|xdotool 'getwindowname' ''
STEPS

# A real window is taken: the display's root (what a search finds on a display with no client),
# its geometry read and its picture taken.
run_step real "W=\$(\"\${X[@]}\" search --name '' | head -1); \"\${X[@]}\" getwindowgeometry --shell \"\$W\" >/dev/null && import -display \"\$DISPLAY_NUM\" -window \"\$W\" \"\$OUT/look.png\""
rc=$?
echo "real: exit $rc"
grep -q 'went on past the step' "$OUT/real.log" || fail "a step given a real window did not go on: $(grep -m1 '^FAIL:' "$OUT/real.log")"
[ "$rc" = 0 ] || fail "a step given a real window failed its check (exit $rc)"
# A remembered process is signalled only while it is this check's own: one started elsewhere (a
# process whose number a check may still hold once its own has ended and the number was given
# again) is left running, and an ended one of its own is no longer taken for running.
sleep 600 &
OWN=$!
(sleep 600 >/dev/null 2>&1 & echo $! >"$OUT/stranger")
STRANGER=$(cat "$OUT/stranger")
session_child "$OWN" || fail "a running process the check started is not taken for its own"
session_child "$STRANGER" && fail "a process started outside the check's shell is taken for its own"
session_child "$$" && fail "the check's own shell is taken for a process it started"
session_kill "$STRANGER"
sleep 0.5
kill -0 "$STRANGER" 2>/dev/null || fail "session_kill ended a process that is not the check's"
kill "$STRANGER" 2>/dev/null
session_kill "$OWN"
own_ended() { ! session_child "$OWN"; }
wait_for 10 own_ended || fail "session_kill left the check's own process running"
end_process "$OWN"
session_child "$OWN" && fail "an ended process is still taken for running"
kill -0 "$OWN" 2>/dev/null && fail "end_process left its process running"
finish "session e2e"
