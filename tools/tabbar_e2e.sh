#!/bin/bash
# End-to-end check of the indicator clicks of the tab bar in the studio under Xvfb, with
# "ENABLE_STATUSCLICK" on in the settings before the start: a click on the X indicator of a 3D page
# opens the cursor move form ("Déplacement"); a press on X released over Y runs nothing. Then, with
# the setting off after a restart, the same click runs nothing. The indicators are found from the
# main window's geometry (the bar along its bottom edge, X first and Y after it). Screenshots
# tabbar-*.png; everything runs in a fresh folder; only the processes started here are ended.
#   tools/tabbar_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=tabbar-e2e
source "$(dirname "$0")/e2e_session.sh"
CONFIG="$OUT/home/.config/modelith"; mkdir -p "$CONFIG"
settings() {
  printf 'MODELITH SETTINGS 1\n"ENABLE_STATUSCLICK" = binary:%s\nEND\n' "$1" >"$CONFIG/settings.reg"
}
settings 01
start_studio || finish "tabbar e2e"
form_shown() { "${X[@]}" search --onlyvisible --name '^Déplacement$' >/dev/null 2>&1; }
# Finds the indicators: X and Y centres on the bar along the bottom of the main window.
place() {
  MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' 2>/dev/null | head -1)
  need_window "$MAIN" "the main window"
  local g wx wy h
  g=$("${X[@]}" getwindowgeometry --shell "$MAIN")
  wx=$(sed -n 's/^X=//p' <<<"$g"); wy=$(sed -n 's/^Y=//p' <<<"$g"); h=$(sed -n 's/^HEIGHT=//p' <<<"$g")
  BAR_Y=$((wy + h - 11)); X_AT=$((wx + 47)); Y_AT=$((wx + 147))
  # The 3D page holds the focus; the studio answers once it has handled the click.
  "${X[@]}" mousemove $((wx + 300)) $((wy + 300)) click 1
  "${PUSH[@]}" /=0 >/dev/null 2>&1
}
place
"${X[@]}" mousemove "$X_AT" "$BAR_Y" click 1
poll form_shown && SHOWN=yes || SHOWN=no
echo "a click on X with the clicks on: form shown $SHOWN"
shot tabbar-1-x-clicked.png
[ "$SHOWN" = yes ] || fail "a click on the X indicator did not open the cursor move form"
if [ "$SHOWN" = yes ]; then
  focus_window "$("${X[@]}" search --onlyvisible --name '^Déplacement$' | head -1)"
  "${X[@]}" key Escape
  poll gone 'Déplacement' || fail "Esc did not close the cursor move form"
fi
"${X[@]}" mousemove "$X_AT" "$BAR_Y" mousedown 1 mousemove "$Y_AT" "$BAR_Y" mouseup 1
"${PUSH[@]}" /=0 >/dev/null 2>&1
wait_for 3 form_shown && fail "a press on X released over Y opened the form"

settings 00
restart_studio || finish "tabbar e2e"
place
"${X[@]}" mousemove "$X_AT" "$BAR_Y" click 1
"${PUSH[@]}" /=0 >/dev/null 2>&1
wait_for 3 form_shown && fail "a click on X with the clicks off opened the form"
shot tabbar-2-clicks-off.png
finish "tabbar e2e"
