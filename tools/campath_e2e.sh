#!/bin/bash
# End-to-end check of camera paths and animation groups under Xvfb with real input (xdotool):
#  1. a scene of boxes, one of them made an animation group (40172); "&Graph Modifier..." (40028)
#     on it opens the object animation dialog "Animation" (213), "&Ajouter Position" adds a key;
#     opened again it shows the key (its test button enabled) and keeps a duration typed;
#     "&Tester Animation" runs the test and ends the dialog;
#  2. Ctrl+F8 opens the recorder "0 Cliché(s)"; F8 three times, the camera turned between, makes
#     "3 Cliché(s)"; the recorder's buttons are clicked with the mouse (it is a tool window that
#     never holds the keyboard focus without a window manager); F9 (the plan view) greys the
#     recorder's controls and F9 again gives them back;
#     "&Suppr." takes the last keyframe out ("2 Cliché(s)") and "&Insérer" puts one back after the
#     one shown ("3 Cliché(s)");
#  3. "A&nimer" without a duration opens "Paramètres Animation": 2 seconds typed; "&Param." again,
#     "AVI en rendu &silhouetté" ticked shows ticked once more when opened again (then unticked);
#     "A&nimer" plays the path;
#  4. ">A&VI" opens the movie options "Animation" (187); "C&ompresseur" asks for the compression
#     ("Motion JPEG" kept) and the movie is recorded: movie.avi read by ffprobe (MJPEG frames of the
#     view's size, one first frame and 15 a segment at 15 frames a second);
#  5. the view's own camera is back; Ctrl+F8 closes the recorder.
# Screenshots (campath-*.png) are compared at low resolution with tools/e2e_refs/ (MAKE_REFS=1
# writes them from this run instead: look at each before committing it).
#   tools/campath_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=campath-e2e
source "$(dirname "$0")/e2e_session.sh"
start_console
start_studio || finish "campath e2e"

run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
WIN=
titled() { WIN=$("${X[@]}" search --onlyvisible --name "$1" 2>/dev/null | head -1); [ -n "$WIN" ]; }
gone() { ! "${X[@]}" search --onlyvisible --name "$1" >/dev/null 2>&1; }
# A command whose dialog is modal: sent in the background, the dialog titled $2 awaited.
modal() {
  ("${PUSH[@]}" "/View(1):sendCmdMsg($1)" >/dev/null 2>&1 &)
  poll titled "$2" || { fail "$1 showed no \"$2\""; return 1; }
  focus_window "$WIN"
}
# A click on a control of the recorder, at its centre in the window (dialog units x 1.75, 1.625).
click_recorder() { "${X[@]}" mousemove --window "$RECORDER" "$1" "$2" click 1; }
PLAY_AT=(54 70) MOVIE_AT=(152 70) PARAMS_AT=(54 96) INSERT_AT=(152 18) DELETE_AT=(152 44)
traced() { grep -q "$1" "$OUT/trace.log" 2>/dev/null; }

MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
[ -n "$MAIN" ] || { fail "no main window"; finish "campath e2e"; }

# ---- 1. an animation group edited through its dialog --------------------------------------------------
run "local v = View(1) for i = 0, 3 do v:addAtom(Atom('BOX3D', {i * 30, 0, 0}, {i * 30 + 20, 20 + 10 * i, 20})) end
  v:sendCmdMsg(40022) v:setViewRotation({0.5, 0.6, 0}) v:sendCmdMsg(40017)"
run "local e = View(1):getAtomList():listHead() while e do e:select(false) e = e:listNext() end
  View(1):getAtomList():listHead():select(true) View(1):sendCmdMsg(40172)"
TYPES=$(run_lua "local s = '' local e = View(1):getAtomList():listHead()
  while e do s = s .. e:typeName() .. ' ' e = e:listNext() end say(s)")
echo "$TYPES" | grep -q "ANIM3D" || fail "40172 made no animation group: $TYPES"
run "local e = View(1):getAtomList():listHead() while e do e:select(e:typeName() == 'ANIM3D') e = e:listNext() end"
if modal 40028 '^Animation$'; then
  "${X[@]}" key alt+a
  poll gone '^Animation$' || fail "\"&Ajouter Position\" did not end the dialog"
fi
if modal 40028 '^Animation$'; then
  SHOT_WINDOW=$WIN shot_ref campath-1-animation.png
  "${X[@]}" key alt+u ctrl+a
  "${X[@]}" type 3.5
  "${X[@]}" key Escape
  poll gone '^Animation$' || fail "Escape did not close the animation dialog"
fi
if modal 40028 '^Animation$'; then
  SHOT_WINDOW=$WIN shot_ref campath-2-duration.png
  "${X[@]}" key Escape
  poll gone '^Animation$' || fail "Escape did not close the animation dialog"
fi
if modal 40028 '^Animation$'; then
  "${X[@]}" key alt+t
  poll gone '^Animation$' || fail "\"&Tester Animation\" did not end the dialog"
fi

# ---- 2. three keyframes by F8 -------------------------------------------------------------------------
run "local e = View(1):getAtomList():listHead() while e do e:select(false) e = e:listNext() end"
focus_window "$MAIN"
"${X[@]}" key --window "$MAIN" ctrl+F8
poll titled '^0 Clich' || fail "Ctrl+F8 showed no recorder"
RECORDER=$WIN
for i in 1 2 3; do
  run "View(1):setViewRotation({0.5, 0.6 + 0.4 * $i, 0}) View(1):sendCmdMsg(40017)"
  focus_window "$MAIN"
  "${X[@]}" key --window "$MAIN" F8
  poll titled "^$i Clich" || fail "F8 number $i made no keyframe"
done
[ -n "$RECORDER" ] && SHOT_WINDOW=$RECORDER shot_ref campath-3-recorder.png
if [ -n "$RECORDER" ]; then
  window_settled "$RECORDER" campath-recorder-free.png
  focus_window "$MAIN"
  "${X[@]}" key --window "$MAIN" F9
  poll window_changed_from "$RECORDER" campath-recorder-free.png || fail "F9 left the recorder's controls as they were"
  focus_window "$MAIN"
  "${X[@]}" key --window "$MAIN" F9
  as_free() { window_changed_from "$RECORDER" campath-recorder-free.png; [ $? -eq 1 ]; }
  poll as_free || fail "F9 again did not give the recorder's controls back"
fi
if [ -n "$RECORDER" ]; then
  click_recorder "${DELETE_AT[@]}"
  poll titled '^2 Clich' || fail "\"&Suppr.\" took no keyframe out"
  click_recorder "${INSERT_AT[@]}"
  poll titled '^3 Clich' || fail "\"&Insérer\" put no keyframe in"
fi

# ---- 3. parameters, then play -------------------------------------------------------------------------
if [ -n "$RECORDER" ]; then
  click_recorder "${PLAY_AT[@]}"
  if poll titled '^Param.*tres Animation$'; then
    focus_window "$WIN"
    "${X[@]}" key alt+t ctrl+a
    "${X[@]}" type 2
    "${X[@]}" key Return
    poll gone '^Param.*tres Animation$' || fail "the parameters stayed open after Return"
  else
    fail "play without a duration showed no parameters"
  fi
  # The silhouette style ticked in the parameters is what they show when opened again.
  for round in tick look; do
    click_recorder "${PARAMS_AT[@]}"
    if poll titled '^Param.*tres Animation$'; then
      focus_window "$WIN"
      [ "$round" = look ] && SHOT_WINDOW=$WIN shot_ref campath-5-silhouette.png
      # Clicked: its mnemonic ticks it only after the button's animated press, after a quick Return.
      "${X[@]}" mousemove --window "$WIN" 20 103 click 1
      keys_to "$WIN" Return
      poll gone '^Param.*tres Animation$' || fail "the parameters stayed open after Return"
    else
      fail "\"&Param.\" showed no parameters"
    fi
  done
  run "View(1):setViewRotation({0.3, 0.2, 0}) View(1):sendCmdMsg(40017)"
  click_recorder "${PLAY_AT[@]}"
fi

# ---- 4. the movie -------------------------------------------------------------------------------------
MOVIE="$OUT/home/.local/share/modelith/movie.avi"
if [ -n "$RECORDER" ]; then
  # A request waits while the path plays (the studio is busy): answered, the play has ended.
  run_lua "say('played')" | grep -q played || fail "no answer after the play"
  click_recorder "${MOVIE_AT[@]}"
  if poll titled '^Animation$'; then
    "${X[@]}" mousemove --window "$WIN" 63 112 click 1 # "C&ompresseur"
    if poll titled '^Compression vid'; then
      focus_window "$WIN"
      "${X[@]}" key Return
    else
      fail "\"C&ompresseur\" asked for no compression"
    fi
    poll traced "End of movie recording." || fail "the movie never ended"
  else
    fail "\">A&VI\" showed no movie options"
  fi
fi
if [ -s "$MOVIE" ]; then
  PROBE=$(ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=codec_name,width,height,nb_read_frames,r_frame_rate -of default=nw=1 "$MOVIE")
  echo "$PROBE"
  echo "$PROBE" | grep -qx "codec_name=mjpeg" || fail "the movie is not Motion JPEG"
  echo "$PROBE" | grep -qx "r_frame_rate=15/1" || fail "the movie is not 15 frames a second"
  FRAMES=$(echo "$PROBE" | sed -n 's/^nb_read_frames=//p')
  # The first frame, then 15 for each of the two segments (t in steps of 1/15 from 0).
  [ "${FRAMES:-0}" -ge 31 ] && [ "${FRAMES:-0}" -le 33 ] || fail "the movie holds $FRAMES frames, not 31"
  [ "$(echo "$PROBE" | sed -n 's/^width=//p')" -gt 100 ] || fail "the movie's frames are too small"
else
  fail "no movie at $MOVIE"
fi

# The path's cameras gone by, the view's own is back.
shot_ref campath-4-played.png

# ---- 5. the recorder closed ---------------------------------------------------------------------------
focus_window "$MAIN"
"${X[@]}" key --window "$MAIN" ctrl+F8
poll gone '^3 Clich' || fail "Ctrl+F8 did not close the recorder"
finish "campath e2e"
