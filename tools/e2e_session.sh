# The session every end-to-end script (tools/*_e2e.sh) runs in: an Xvfb display of its own, a fresh
# home and runtime folder, the studio started on it, and the helpers the checks share. A script:
#
#   #!/bin/bash
#   set -u
#   E2E_NAME=thing-e2e                       # names the default output folder
#   source "$(dirname "$0")/e2e_session.sh"  # takes the script's $1 and $2
#   start_studio                             # fails the check if the studio never answers
#   ... checks, each calling `fail "what went wrong"` and going on ...
#   finish "thing e2e"                       # ends the studio, prints the verdict, exits 0 or 1
#
# This is a contract: the scripts of every branch rely on it. Add to it; do not change or take out
# what is here.
#
# Arguments of the script: $1 the build folder (default "build"), $2 the output folder (default a
# new one in /tmp named after E2E_NAME). tools/e2e.sh passes both.
#
# Variables it sets:
#   BUILD, OUT     the two folders (absolute); OUT holds home/, run/, studio.log, screenshots
#   REFS           tools/e2e_refs, the reference screenshots
#   ENVS           `"${ENVS[@]}" command...` runs a command with the session's home and runtime
#                  folders; SESSION_VARIABLES holds those settings (NAME=value each)
#   DISPLAY_NUM    the display (":N"); XVFB is its server's process
#   PUSH, X        `"${PUSH[@]}" request` runs pushbuild in the session, `"${X[@]}" ...` xdotool;
#                  a request the studio does not answer within 5 x E2E_WAIT ends with exit 124,
#                  a "FAIL:" line in the check's log, and fails the check at `finish`; an xdotool
#                  command given an empty or non-numeric window id (a look-up that found no
#                  window), or that runs past 2 x E2E_WAIT, is refused or ended and ends the
#                  check at once with a "FAIL:" line naming the command (tools/e2e_xdotool.sh)
#   STUDIO         the studio's process (start_studio sets it; empty once it is ended)
#   FAILED         0, or 1 once `fail` was called
#   E2E_WAIT       the bound of every wait in seconds (default 60, or $MODELITH_E2E_WAIT): a
#                  sanitizer studio on a busy machine is an order slower than a normal one
#
# Functions:
#   fail MESSAGE            prints "FAIL: MESSAGE" and marks the check failed; the script goes on
#   start_studio [ARG...]   starts the studio on the display (output added to $OUT/studio.log) and
#                           waits until it answers pushbuild (at most 5 x E2E_WAIT); answers 1 and
#                           calls `fail` when it never does. An answer that the studio is busy (a
#                           box holds its start) is no answer: the failure names the last answer
#                           and the windows shown
#   restart_studio [ARG...] ends the running studio and waits until it is gone (end_process), then
#                           start_studio ARG...; an argument that is no option must name a file
#                           that is there and not empty (a project saved before): else `fail`, no
#                           studio is started, and it answers 1
#   wait_for SECONDS CMD... runs CMD every 0.2 s until it succeeds; answers 1 after SECONDS
#   poll CMD...             wait_for E2E_WAIT seconds
#   need_window ID WHAT     answers 0 when ID is a window id (a number); else ends the check at
#                           once with "FAIL: WHAT: ..." (a look-up gave no window: every helper
#                           below that takes a window id asks it first, and so does `import`,
#                           which the session bounds by 2 x E2E_WAIT: given no window it would
#                           wait for a click for ever)
#   focused_window          the id of the window that holds the keyboard focus
#   keys_to ID KEY...       focus_window ID, then the keys, sent only while ID holds the focus
#   type_to ID TEXT         focus_window ID, then types TEXT into its focused field, which is
#                           emptied first (Ctrl+A and the text typed over it); then reads the
#                           field back (Ctrl+A, Ctrl+C and the clipboard) and answers 1, with a
#                           `fail`, unless it holds TEXT. A try that lost the focus (a window
#                           mapped late took it) or read back another text is typed again, the
#                           focus given back first: three tries at most
#   return_closes ID        keys_to ID Return, again while ID stays shown (three times at most):
#                           a file dialog whose name was typed
#   window_shown ID         succeeds while window ID is visible; window_gone ID once it is not
#   dialog_shown TITLE      succeeds once a visible window is titled TITLE (a grep pattern matched
#                           whole), whose id it leaves in DIALOG; gone TITLE while none is
#                           (a script may define either its own way after sourcing this)
#   page_modal PAGE COMMAND TITLE
#                           COMMAND sent to View(PAGE) by a request in the background (a modal
#                           dialog keeps the request open until it closes), the dialog titled
#                           TITLE awaited and focused (its id in DIALOG)
#   end_process PID         ends a process of the check (TERM, KILL after E2E_WAIT) and reaps it
#   session_child PID       succeeds while PID is a process this check started (a child of its
#                           shell) that has not ended; use it, never `kill -0`, on a remembered
#                           process: once a process has ended and been reaped, its number may be
#                           given to another program (numbers wrap within minutes on a busy
#                           machine), another check's display server among them (a number
#                           given again to a later child of the same check is not told apart)
#   session_kill [-SIG] PID signals PID only while session_child PID
#   visible_windows         the number of visible windows on the display (a menu, a dialog, a
#                           message box each add one)
#   new_window_shown N      succeeds once more than N windows are visible (for poll)
#   shot NAME               a screenshot of the whole display now, $OUT/NAME
#   shot_when NAME CMD...   takes the screenshot $OUT/NAME until CMD (which looks at it) succeeds,
#                           at most E2E_WAIT seconds; answers CMD's last status
#   compare_ref NAME        compares $OUT/NAME with $REFS/NAME at low resolution (the RMSE of
#                           64 x 45 thumbnails below 0.006), `fail` when it differs; MAKE_REFS=1
#                           writes the reference (320 x 225) from the screenshot instead: look at
#                           each before committing it
#   shot_ref NAME [SECONDS] takes screenshots until one matches the reference or SECONDS (default
#                           E2E_WAIT) pass, then compare_ref: never compare a picture taken at a
#                           fixed time after an input, a slow studio paints later
#   SHOT_WINDOW=ID shot_ref NAME   the same of one window only (a dialog), whatever lies behind it
#   REF_LIMIT=D shot_ref NAME      the same with a looser bound than 0.006 (a picture that may vary)
#   start_console           starts echoport, the trace console, before the studio (the studio
#                           connects to it when it first traces); the trace lands in
#                           $OUT/trace.log. ECHOPORT is its process; end_session ends it
#   value EXPRESSION        the value of a Lua expression in the studio, as tostring gives it, on
#                           standard output (nothing when the request failed); the request's own
#                           output is dropped
#   box_says TEXT           succeeds while a box holding TEXT is open in the studio: a request
#                           is answered busy with the open box's text, which it leaves in SAID
#                           (for poll)
#   run_lua STATEMENTS      runs Lua statements in the studio, in which `say(value)` writes a line
#                           to $OUT/answer.txt (an error raised becomes the line "ERROR message");
#                           prints the statements and the answer
#   end_session             ends the studio and the display (the EXIT trap; a script that starts
#                           more processes sets its own trap, which calls end_session last)
#   finish NAME             ends the studio, prints the studio log's place and "NAME: passed" or
#                           "NAME: FAILED", and exits with FAILED
#   window_list             the visible top-level windows' ids (a menu, a dialog, not a page's
#                           view shown inside its window, never the root window), sorted, one a
#                           line
#   opened_window LIST      succeeds once a visible window is not in LIST (a window_list taken
#                           before); OPENED is its id (for poll)
#   opened_dialog LIST      the same for a window with a title (a dialog, not a menu, a tooltip or
#                           a completion list); OPENED is its id (for poll)
#   save_through_dialog MAIN NAME [KEY]   the project saved through its file dialog: KEY (default
#                           ctrl+s) to the main window MAIN (once more when no dialog opens within
#                           half of E2E_WAIT), the dialog that opens found as
#                           opened_dialog (DIALOG is its id), NAME typed into its field and read
#                           back (type_to), Return until it closes (return_closes); answers 1, with
#                           a `fail`, when a step did not happen. The caller checks the file
#   window_names            the visible top-level windows as "id [title]", one a line
#   differ A B              0 when the pictures A and B differ, 1 when they are the same, 2 when
#                           they cannot be compared (compare's own error is never "no pixel apart")
#   window_settled ID NAME  waits until window ID looks the same on two looks in a row (it is
#                           painted); the last look stays in $OUT/NAME
#   menu_keys MENU KEY...   sends the keys to the menu window MENU one at a time: waits until the
#                           menu is painted, and after each key but the last until its picture
#                           changes (the highlight moved: the menu holds the keyboard and took the
#                           key); calls `fail` and answers 1 when it never does. The menu's program
#                           must hold the keyboard focus when the menu opens (focus_window): keys
#                           reach a menu through a window of its own program until its grab holds
#   menu_file_dialog KEY TITLE PATH [TYPE]
#                           "Fichier" opened by its key on the main window MAIN (the caller's
#                           variable; BASE the caller's count of visible windows with no menu
#                           open), the item KEY, the file dialog titled TITLE awaited (DIALOG its
#                           id); with TYPE, first the file type starting with TYPE chosen in the
#                           dialog's list of types by the mouse and the keyboard (the dialog then
#                           in $OUT/file-type-chosen.png); PATH typed and Return; answers 1, with
#                           a `fail`, when a step did not happen
#
# Rules for the checks: wait for what is looked for (a window, a menu, a reply, a picture) with
# `poll`, `wait_for` or `shot_ref`, never a fixed pause; a check that cannot go on calls `fail` and
# `finish`. Keys go to a window once it holds the focus (focus_window, keys_to, type_to). The
# display has no key repeat: a key whose release comes late on a busy machine is still one key.
E2E_WAIT=${MODELITH_E2E_WAIT:-${E2E_WAIT:-60}}
BUILD=$(realpath "${1:-build}")
OUT=$(realpath -m "${2:-$(mktemp -d "/tmp/${E2E_NAME:-e2e}.XXXXXX")}")
REFS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/e2e_refs
FAILED=0
STUDIO=
mkdir -p "$OUT/home" "$OUT/run" && chmod 700 "$OUT/run"
SESSION_VARIABLES=(HOME="$OUT/home" XDG_RUNTIME_DIR="$OUT/run" XDG_STATE_HOME="$OUT/home/state")
ENVS=(env "${SESSION_VARIABLES[@]}")
fail() { echo "FAIL: $*"; FAILED=1; }
wait_for() {
  local end=$((SECONDS + $1)); shift
  until "$@"; do [ "$SECONDS" -lt "$end" ] || return 1; sleep 0.2; done
}
poll() { wait_for "$E2E_WAIT" "$@"; }
ECHOPORT=
# /proc/PID/stat: "pid (name) state ppid ...", the name in parentheses may hold anything.
session_child() {
  local stat
  [ -n "${1:-}" ] && { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  stat=${stat##*) }
  set -- $stat
  [ "$1" != Z ] && [ "$2" = "$$" ]
}
session_kill() {
  local signal=-TERM
  case "${1:-}" in -*) signal=$1; shift ;; esac
  session_child "${1:-}" && kill "$signal" "$1" 2>/dev/null
}
end_session() {
  session_kill "${STUDIO:-}"
  session_kill "${ECHOPORT:-}"
  session_kill "${XVFB:-}"
}
trap end_session EXIT
# Xvfb picks a free display and writes its number once it accepts clients (several sessions may
# run at once). The number of an earlier run in the same folder is removed first: read before the
# new Xvfb's redirection empties the file, it would name a display that is gone (or none).
rm -f "$OUT/display"
# -r: no key repeat. xdotool releases a chord's modifier before its key: a sender held up between
# the two on a busy machine made the server repeat the bare key (Ctrl+P gave "ppp" in the next
# dialog's field). -noreset: a server left by its last client (a studio ended before the next is
# started, or between two xdotool calls) resets, and a client connecting meanwhile is refused (about
# one connection in a hundred here): the restarted studio could not open the display.
Xvfb -r -noreset -displayfd 3 -screen 0 1280x900x24 3>"$OUT/display" >/dev/null 2>&1 &
XVFB=$!
display_written() { [ -s "$OUT/display" ]; }
poll display_written || { echo "FAIL: Xvfb did not start"; exit 1; }
DISPLAY_NUM=:$(head -1 "$OUT/display")
exec 9>&2 # where tools/e2e_pushbuild.sh reports a request left unanswered
rm -f "$OUT/unanswered-request"
PUSHBUILD=$BUILD/pushbuild/pushbuild # the session's own (a check may start another studio build)
PUSH=("${ENVS[@]}" "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/e2e_pushbuild.sh" $((5 * E2E_WAIT)) "$OUT/unanswered-request"
  "$PUSHBUILD")
rm -f "$OUT/refused-window"
X=("$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/e2e_xdotool.sh" $((2 * E2E_WAIT)) "$OUT/refused-window" $$ "$DISPLAY_NUM")
# The display's root window: every search of all windows lists it (it is viewable and its missing
# name matches ''), and it is never a window of the studio. A list taken while a search failed
# lacked it, and the next list's root window was taken for a new dialog.
ROOT_WINDOW=
root_found() { ROOT_WINDOW=$("${X[@]}" search --maxdepth 0 --name '' 2>/dev/null | head -1); [ -n "$ROOT_WINDOW" ]; }
poll root_found || { echo "FAIL: the display $DISPLAY_NUM has no root window"; exit 1; }
# A helper given no window (here or in tools/e2e_xdotool.sh) ends the check at once.
refused_window() {
  trap '' USR1 # a later refusal while the check ends is ignored (the default would kill the shell)
  FAILED=1
  echo "--- the check ended: a step was given no window (see the FAIL line above)"
  finish "${E2E_NAME:-e2e}"
}
trap refused_window USR1
need_window() {
  [[ "$1" =~ ^[0-9]+$ ]] && return 0
  # The check's own line that led here (the first frame outside this file).
  local j=0 where=
  while [ $((j + 1)) -lt "${#BASH_SOURCE[@]}" ]; do
    [ "${BASH_SOURCE[$((j + 1))]}" != "${BASH_SOURCE[0]}" ] && { where="${BASH_SOURCE[$((j + 1))]} line ${BASH_LINENO[$j]}"; break; }
    j=$((j + 1))
  done
  local message="FAIL: ${2:-a step}: the window id '$1' is no number (a look-up found no window), in $where"
  echo "$message" >&9; echo "$message" >>"$OUT/refused-window"
  kill -USR1 $$
  return 2
}
# The picture tools' import, as every check calls it: a window id it is given must be a number
# (given none it waits for a click for ever), and it ends within 2 x E2E_WAIT.
import() {
  local previous= a
  for a in "$@"; do
    [ "$previous" = -window ] && [ "$a" != root ] && { need_window "$a" "import -window" || return 2; }
    previous=$a
  done
  timeout --foreground -k 5 $((2 * E2E_WAIT)) import "$@"
}
start_studio() {
  "${ENVS[@]}" DISPLAY="$DISPLAY_NUM" QT_QPA_PLATFORM=xcb "$BUILD/modelith" "$@" >>"$OUT/studio.log" 2>&1 &
  STUDIO=$!
  # Each probe within E2E_WAIT: a studio that takes the request and never answers is asked again.
  # A studio that answers it is busy (a box holds its start: a project that cannot be opened, the
  # recovery question) has not started: it is asked again, and its answer is kept for the report.
  rm -f "$OUT/start-answer.txt"
  answers() {
    { "${ENVS[@]}" timeout --foreground -k 5 "$E2E_WAIT" "$PUSHBUILD" /=0 >"$OUT/start-answer.txt" 2>&1 &&
      ! grep -q '^refused: the studio is busy' "$OUT/start-answer.txt"; } ||
      { session_child "$STUDIO" || return 0; false; }
  }
  wait_for $((5 * E2E_WAIT)) answers && session_child "$STUDIO" && return 0
  if session_child "$STUDIO"; then
    shot start-failed.png
    local answer
    answer=$(grep -v '^=> \|^compile ' "$OUT/start-answer.txt" 2>/dev/null | head -3 | tr '\n' ' ')
    fail "the studio runs but did not answer pushbuild within $((5 * E2E_WAIT)) s (its last answer: ${answer:-none})"
    echo "--- the windows shown:"
    window_names | sed 's/^/    /'
  else
    wait "$STUDIO"; fail "the studio ended during its start (exit $?)"; STUDIO=
  fi
  return 1
}
restart_studio() {
  if [ -n "${STUDIO:-}" ]; then end_process "$STUDIO"; STUDIO=; fi
  local a
  for a in "$@"; do
    case "$a" in -*) continue ;; esac
    [ -s "$a" ] || { fail "the studio is not started again on $a: there is no such file (it was not written)"; return 1; }
  done
  start_studio "$@"
}
start_console() {
  # Its input is a pipe this shell holds open: echoport ends when its input does.
  mkfifo "$OUT/console-in" && exec 7<>"$OUT/console-in"
  "${ENVS[@]}" "$BUILD/echoport" <"$OUT/console-in" >>"$OUT/trace.log" 2>&1 &
  ECHOPORT=$!
  console_listening() { [ -S "$OUT/run/modelith/ModelithTracer" ]; }
  poll console_listening || { fail "echoport did not start"; return 1; }
}
value() {
  rm -f "$OUT/value.txt"
  "${PUSH[@]}" "/local f = io.open('$OUT/value.tmp', 'wb') f:write(tostring($1)) f:close()
    os.rename('$OUT/value.tmp', '$OUT/value.txt')" >/dev/null 2>&1
  cat "$OUT/value.txt" 2>/dev/null
}
SAID=
box_says() {
  SAID=$(timeout "$E2E_WAIT" "${PUSH[@]}" /=1 2>/dev/null | awk '/^compile end$/ { on = 0 } on { print } /^compile \[/ { on = 1 }')
  [[ "$SAID" == *"$1"* ]]
}
run_lua() {
  rm -f "$OUT/answer.txt"
  echo "\$ $1"
  timeout "$E2E_WAIT" "${PUSH[@]}" "/local f = io.open('$OUT/answer.txt', 'w') local function say(s) f:write(tostring(s), '\\n') end local ok, err = pcall(function() $1 end) if not ok then say('ERROR ' .. tostring(err)) end f:close()" >/dev/null 2>&1
  sed 's/^/    /' "$OUT/answer.txt" 2>/dev/null
}
# focus_window ID: waits until window ID is shown, then gives it the keyboard focus and waits until
# it holds it (there is no window manager: a dialog found by its name may not be mapped yet, and
# keys sent before it holds the focus go to the window behind it).
window_shown() { "${X[@]}" search --onlyvisible --name '' 2>/dev/null | grep -qx "$1"; }
DIALOG=
dialog_shown() { DIALOG=$("${X[@]}" search --onlyvisible --name "^$1\$" 2>/dev/null | head -1); [ -n "$DIALOG" ]; }
gone() { ! "${X[@]}" search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
focus_window() {
  need_window "$1" focus_window || return 2
  poll window_shown "$1" || { fail "window $1 was not shown"; return 1; }
  timeout "$E2E_WAIT" "${X[@]}" windowfocus --sync "$1" 2>/dev/null || { fail "window $1 did not take the focus"; return 1; }
}
page_modal() {
  ("${PUSH[@]}" "/View($1):sendCmdMsg($2)" >/dev/null 2>&1 &)
  poll dialog_shown "$3" || { fail "$2 showed no \"$3\""; return 1; }
  focus_window "$DIALOG"
}
window_list() { "${X[@]}" search --maxdepth 1 --onlyvisible --name '' 2>/dev/null | grep -vx "$ROOT_WINDOW" | sort; }
OPENED=
opened_window() { OPENED=$(comm -13 <(echo "$1") <(window_list) | head -1); [ -n "$OPENED" ]; }
titled_windows() { "${X[@]}" search --maxdepth 1 --onlyvisible --name '.' 2>/dev/null | grep -vx "$ROOT_WINDOW" | sort; }
opened_dialog() { OPENED=$(comm -12 <(comm -13 <(echo "$1") <(window_list)) <(titled_windows) | head -1); [ -n "$OPENED" ]; }
window_names() {
  local id
  for id in $(window_list); do echo "$id [$("${X[@]}" getwindowname "$id" 2>/dev/null)]"; done
}
save_through_dialog() {
  local main=$1 name=$2 key=${3:-ctrl+s} before
  DIALOG=
  focus_window "$main" || return 1
  before=$(window_list)
  "${X[@]}" key --window "$main" "$key"
  if ! wait_for $((E2E_WAIT / 2)) opened_dialog "$before"; then
    # Sent once more: a second key while the dialog is open is refused by the blocked main window,
    # and one the studio had queued behind the first saves the named project again.
    echo "--- $key showed no dialog within $((E2E_WAIT / 2)) s: sent again"
    focus_window "$main" || return 1
    "${X[@]}" key --window "$main" "$key"
    if ! poll opened_dialog "$before"; then
      shot save-dialog-missing.png
      echo "--- the windows shown:"; window_names | sed 's/^/    /'
      fail "$key showed no file dialog"
      return 1
    fi
  fi
  DIALOG=$OPENED
  type_to "$DIALOG" "$name" && return_closes "$DIALOG"
}
differ() {
  local n status
  n=$(compare -metric AE "$1" "$2" null: 2>&1)
  status=$?
  { [ "$status" -le 1 ] && [[ "$n" =~ ^[0-9.e+]+$ ]]; } || return 2
  awk -v n="$n" 'BEGIN { exit !(n + 0 > 0) }'
}
# One look at window $1 into $OUT/$2; succeeds when it is the same as the look before.
window_look_same() {
  need_window "$1" window_look_same || return 2
  import -display "$DISPLAY_NUM" -window "$1" "$OUT/look-$2" 2>/dev/null || return 1
  local apart=0
  [ -f "$OUT/$2" ] && { differ "$OUT/look-$2" "$OUT/$2" || apart=$?; }
  mv "$OUT/look-$2" "$OUT/$2"
  [ "$apart" = 1 ]
}
window_settled() { need_window "$1" window_settled || return 2; rm -f "$OUT/$2"; poll window_look_same "$1" "$2"; }
window_changed_from() {
  need_window "$1" window_changed_from || return 2
  import -display "$DISPLAY_NUM" -window "$1" "$OUT/look-$2" 2>/dev/null && differ "$OUT/look-$2" "$OUT/$2"
}
# What the display shows when a menu step fails: is the menu still there, who has the focus.
menu_state() {
  window_shown "$1" && echo "--- the menu $1 is still shown" || echo "--- the menu $1 is gone"
  echo "--- focus: $("${X[@]}" getwindowfocus 2>/dev/null); pointer: $("${X[@]}" getmouselocation 2>/dev/null)"
  echo "--- the windows shown:"; window_names | sed 's/^/    /'
}
menu_keys() {
  local menu=$1; shift
  need_window "$menu" menu_keys || return 2
  window_settled "$menu" menu-look.png || { fail "the menu $menu was never painted"; menu_state "$menu"; return 1; }
  while [ $# -gt 1 ]; do
    "${X[@]}" key "$1"
    poll window_changed_from "$menu" menu-look.png ||
      { fail "the menu $menu did not answer the key $1"; menu_state "$menu"; return 1; }
    window_settled "$menu" menu-look.png ||
      { fail "the menu $menu did not settle after the key $1"; menu_state "$menu"; return 1; }
    shift
  done
  "${X[@]}" key "$1"
}
focused_window() { "${X[@]}" getwindowfocus 2>/dev/null; }
keys_to() {
  local id=$1; shift
  focus_window "$id" || return 1
  local key
  for key in "$@"; do
    [ "$(focused_window)" = "$id" ] || { fail "window $id lost the focus before the key $key"; return 1; }
    "${X[@]}" key "$key"
  done
}
# Return to a dialog that closes on it, a file dialog whose name was typed: on a busy machine the name
# field's completion list can open after the name was read back, and a Return then only closes the
# list. A dialog still shown a few seconds later is given Return again, three times at most; what the
# dialog was to do is the caller's own check.
window_gone() { ! window_shown "$1"; }
return_closes() {
  local try
  for try in 1 2 3; do
    keys_to "$1" Return || return 1
    wait_for 5 window_gone "$1" && return 0
  done
  fail "window $1 was still shown after three Returns"
  return 1
}
# One try of type_to once window $1 holds the focus; TYPE_PROBLEM says what went wrong.
TYPE_PROBLEM=
type_once() {
  [ "$(focused_window)" = "$1" ] || { TYPE_PROBLEM="window $1 lost the focus before the text was typed"; return 1; }
  "${X[@]}" key ctrl+a
  "${X[@]}" type --delay 15 "$2"
  [ "$(focused_window)" = "$1" ] || { TYPE_PROBLEM="window $1 lost the focus while the text was typed"; return 1; }
  # Read back: the field's text copied to the clipboard, which xclip reads as the studio offers it.
  printf '' | "${ENVS[@]}" DISPLAY="$DISPLAY_NUM" timeout 10 xclip -selection clipboard 2>/dev/null
  "${X[@]}" key ctrl+a ctrl+c
  TYPED=
  field_copied() { TYPED=$("${ENVS[@]}" DISPLAY="$DISPLAY_NUM" timeout 10 xclip -o -selection clipboard 2>/dev/null) && [ -n "$TYPED" ]; }
  poll field_copied
  [ "$TYPED" = "$2" ] && return 0
  TYPE_PROBLEM="the field of window $1 holds '$TYPED' where '$2' was typed"
  return 1
}
type_to() {
  local try
  for try in 1 2 3; do
    focus_window "$1" || return 1
    type_once "$1" "$2" && { echo "typed into window $1 and read back: $TYPED"; return 0; }
    echo "--- try $try: $TYPE_PROBLEM (the focus given back, the text typed again)"
  done
  fail "$TYPE_PROBLEM"
  return 1
}
end_process() {
  [ -n "${1:-}" ] || return 0
  session_kill "$1"
  process_ended() { ! session_child "$1"; }
  wait_for "$E2E_WAIT" process_ended "$1" || { echo "process $1 did not end within $E2E_WAIT s: killed"; session_kill -KILL "$1"; }
  wait "$1" 2>/dev/null
}
visible_windows() { "${X[@]}" search --onlyvisible --name '' 2>/dev/null | wc -l; }
new_window_shown() { [ "$(visible_windows)" -gt "$1" ]; }
shot() { import -display "$DISPLAY_NUM" -window root "$OUT/$1"; echo "--- screenshot: $OUT/$1"; }
shot_when() {
  local name=$1; shift
  shot_and() { import -display "$DISPLAY_NUM" -window root "$OUT/$name" && "$@"; }
  poll shot_and "$@"; local rc=$?
  echo "--- screenshot: $OUT/$name"
  return "$rc"
}
# The RMSE of the 64 x 45 thumbnails of $OUT/$1 and $REFS/$1. The screenshot goes through the
# reference's own 320 x 225 step first: resampled once from a window's size, a picture equal to
# its reference differed from it by up to 0.005.
# One convert does all of it (a process of the picture tools costs more than these small pictures):
# each step keeps 8 bits a channel, as its written file does, so the thumbnails and the number are
# the ones that separate steps through the files gave. A failure answers a text that is no number.
ref_difference() {
  local d
  d=$(convert "$OUT/$1" -resize 320x225! -depth 8 -write "$OUT/mid-$1" -resize 64x45! -depth 8 -write "$OUT/small-$1" \
        \( "$REFS/$1" -resize 64x45! -depth 8 -write "$OUT/ref-$1" \) -metric RMSE -compare -format '%[distortion]' info: 2>&1)
  [[ "$d" =~ ^[0-9.e+-]+$ ]] && echo "$d" || echo "unmeasured: ${d//$'\n'/ }"
}
compare_ref() {
  if [ "${MAKE_REFS:-0}" = 1 ]; then
    convert "$OUT/$1" -resize 320x225! "$REFS/$1"; echo "(reference written: $REFS/$1)"; return
  fi
  [ -f "$REFS/$1" ] || { fail "no reference for $1"; return; }
  # $2: the difference of this very picture when the caller has just measured it.
  local d=${2:-}
  [ -n "$d" ] || d=$(ref_difference "$1")
  echo "$1: difference $d from the reference"
  awk -v d="$d" -v l="${REF_LIMIT:-0.006}" 'BEGIN { exit !(d < l) }' || fail "$1 differs from its reference"
}
shot_ref() {
  local end=$((SECONDS + ${2:-$E2E_WAIT})) d
  # SHOT_WINDOW given but empty is a look-up that found no window, not the whole screen.
  { [ -z "${SHOT_WINDOW+set}" ] || [ "$SHOT_WINDOW" = root ]; } || need_window "$SHOT_WINDOW" "shot_ref $1" || return 2
  while :; do
    sleep 0.5
    d=
    import -display "$DISPLAY_NUM" -window "${SHOT_WINDOW:-root}" "$OUT/$1"
    [ "${MAKE_REFS:-0}" = 1 ] || [ ! -f "$REFS/$1" ] || [ "$SECONDS" -ge "$end" ] && break
    d=$(ref_difference "$1")
    awk -v d="$d" -v l="${REF_LIMIT:-0.006}" 'BEGIN { exit !(d < l) }' && break
  done
  echo "--- screenshot: $OUT/$1"
  compare_ref "$1" "$d"
}
finish() {
  if [ -n "${STUDIO:-}" ]; then end_process "$STUDIO"; STUDIO=; fi
  [ -s "$OUT/refused-window" ] && fail "a step was given no window or did not end (see above)"
  [ -f "$OUT/unanswered-request" ] && fail "the studio left a pushbuild request unanswered (see above)"
  echo "--- studio log: $OUT/studio.log"
  [ "$FAILED" = 0 ] && echo "$1: passed" || echo "$1: FAILED"
  exit "$FAILED"
}
# "Fichier" by its key, then the item by its key: the file dialog titled $2 awaited, the path $3
# typed; with $4, first the file type starting with $4 chosen in the dialog's type list by the mouse
# and the keyboard.
menu_file_dialog() {
  "${X[@]}" windowfocus --sync "$MAIN" 2>/dev/null
  "${X[@]}" key --window "$MAIN" alt+f
  menu_open() { [ "$(visible_windows)" -gt "$BASE" ]; }
  poll menu_open || { fail "alt+f opened no menu"; return 1; }
  "${X[@]}" key "$1"
  poll dialog_shown "$2" || { fail "the menu key $1 showed no \"$2\""; return 1; }
  focus_window "$DIALOG" || return 1
  if [ -n "${4:-}" ]; then
    # The list of types, 28 pixels above the dialog's bottom edge, opened by a click; its entry
    # found by typing; the name field, 74 pixels above that edge, clicked back into.
    local height shown
    height=$("${X[@]}" getwindowgeometry --shell "$DIALOG" | sed -n 's/^HEIGHT=//p')
    shown=$(visible_windows)
    "${X[@]}" mousemove --window "$DIALOG" 300 $((height - 28)) click 1
    poll new_window_shown "$shown" || { fail "the list of file types did not open"; return 1; }
    "${X[@]}" type --delay 15 "$4"
    "${X[@]}" key Return
    import -display "$DISPLAY_NUM" -window "$DIALOG" "$OUT/file-type-chosen.png"
    "${X[@]}" mousemove --window "$DIALOG" 300 $((height - 74)) click 1
  fi
  "${X[@]}" type --delay 15 "$3"
  "${X[@]}" key Return
}
