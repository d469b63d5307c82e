#!/bin/sh
# xdotool as the end-to-end sessions run it (tools/e2e_session.sh's X): within a time bound, and
# never with a window id that is empty or no number. A look-up that found no window gives an empty
# id; xdotool (and the picture tools) then act on whatever window they pick, or wait for ever.
# Either fault ends the check at once: a "FAIL:" line naming the command in the check's log
# (descriptor 9, the session's own error output), a mark the session's `finish` reads, and the
# signal USR1 to the session's shell, whose trap ends the check.
#   e2e_xdotool.sh SECONDS MARK SESSION DISPLAY [ARGUMENT...]
# Plain POSIX shell (dash): every poll of every check starts it several times a second.
bound=$1 mark=$2 session=$3 display=$4
shift 4
refuse() {
  message="FAIL: xdotool $*"
  { printf '%s\n' "$message" >&9; } 2>/dev/null || printf '%s\n' "$message" >&2
  printf '%s\n' "$message" >>"$mark"
  session_above && kill -USR1 "$session" 2>/dev/null
  exit 2
}
# The session's shell is signalled only while it is one of this process's forebears: a call left
# running in the background after its check ended would otherwise signal whatever program has been
# given the number since (USR1 ends most programs), another check's display server among them. A
# detached call's refusal is still in the mark, which the check's `finish` reads.
session_above() {
  p=$$
  while [ -n "$p" ] && [ "$p" -gt 1 ]; do
    [ "$p" = "$session" ] && return 0
    p=$(sed 's/.*) . \([0-9]*\) .*/\1/' "/proc/$p/stat" 2>/dev/null)
  done
  return 1
}
quoted() { for a in "$@"; do printf "'%s' " "$a"; done; }
# The window id of a window command: after its options, the next word is a number, a window
# stack reference (%1, %@) or the next command of a chain (the default window, as xdotool has it).
commands=' key keydown keyup type mousemove mousemove_relative click mousedown mouseup sleep search
  getwindowfocus getactivewindow getmouselocation selectwindow set_window windowfocus windowactivate
  windowraise windowmap windowunmap windowkill windowminimize windowsize windowmove getwindowgeometry
  getwindowname getwindowpid behave exec set_desktop get_desktop '
window_arg=0 previous=
for a in "$@"; do
  if [ "$window_arg" = 1 ]; then
    case "$a" in
      --sync|--shell|--usehints|--relative) ;;
      %[0-9@]*) window_arg=0 ;;
      ''|*[!0-9]*)
        case "$commands" in
          *" $a "*) ;;
          *) refuse "$(quoted "$@"): the window id '$a' is no number (a look-up found no window)" ;;
        esac
        window_arg=0 ;;
      *) window_arg=0 ;;
    esac
  fi
  if [ "$previous" = --window ]; then
    case "$a" in
      %[0-9@]*) ;;
      ''|*[!0-9]*) refuse "$(quoted "$@"): the window id '$a' given to --window is no number (a look-up found no window)" ;;
    esac
  elif [ -z "$a" ]; then
    case "$previous" in
      --name|--class|--classname|--role) ;;
      *) refuse "$(quoted "$@"): an empty argument (a look-up found no window)" ;;
    esac
  fi
  case "$a" in
    windowfocus|windowactivate|windowraise|windowmap|windowunmap|windowkill|windowminimize|windowsize|windowmove|getwindowgeometry|getwindowname|getwindowpid)
      window_arg=1 ;;
  esac
  previous=$a
done
# A search walks the window tree and asks each window for its name and state: a window destroyed
# meanwhile (a tooltip that hides, a dialog that closed a moment before) makes xdotool die of the X
# error BadWindow, with nothing printed and exit 1, the same exit as a search that found nothing.
# The check then took "no window" for its answer: a window list without the windows on screen (the
# save dialog of a two-core run was taken for the root window, the one "new" id in the next list),
# or a dialog "gone" that was still shown. A search that dies of an X error is asked again; a
# command line that acts (keys, focus, a window moved) is never repeated.
searching=0
if [ "${1:-}" = search ]; then
  searching=1
  for a in "$@"; do
    case "$a" in
      key|keydown|keyup|type|mousemove|mousemove_relative|click|mousedown|mouseup|selectwindow|set_window|windowfocus|windowactivate|windowraise|windowmap|windowunmap|windowkill|windowminimize|windowsize|windowmove|behave|exec|set_desktop|set_desktop_for_window|set_desktop_viewport|set_num_desktops)
        searching=0 ;;
    esac
  done
fi
# In the caller's process group: tools/e2e.sh ends a check's whole group when it runs out of time.
if [ "$searching" = 1 ]; then
  errors=${mark%/*}/xdotool-search-errors.$$
  tries=0
  while :; do
    found=$(DISPLAY=$display timeout --foreground -k 5 "$bound" xdotool "$@" 2>"$errors")
    rc=$?
    tries=$((tries + 1))
    [ "$rc" != 0 ] && [ "$rc" != 124 ] && [ "$rc" != 137 ] && [ "$tries" -lt 10 ] &&
      grep -q '^X Error of failed request' "$errors" 2>/dev/null || break
  done
  [ -n "$found" ] && printf '%s\n' "$found"
  cat "$errors" >&2 2>/dev/null
  rm -f "$errors"
else
  DISPLAY=$display timeout --foreground -k 5 "$bound" xdotool "$@"
  rc=$?
fi
if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
  refuse "$(quoted "$@"): no end within $bound s"
fi
exit "$rc"
