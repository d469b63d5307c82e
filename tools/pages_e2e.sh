#!/bin/bash
# End-to-end check of the page dialogs in the studio under Xvfb, driven from the tab menu with the
# keyboard: the new-page dialog refuses a name that differs from an existing page's only in letter
# case, then makes a page under a new name; the rename dialog moves that page's tab to the front
# with "<" and refuses a case-only clash too. The tab names are read back through pushbuild after
# each step, and a screenshot is saved after each (pages-*.png). Everything runs in a fresh folder
# with its own home and runtime folder; only the processes started here are ended.
#   tools/pages_e2e.sh [build folder] [output folder]
set -u
E2E_NAME=pages-e2e
source "$(dirname "$0")/e2e_session.sh"
cleanup() {
  [ -n "${STUDIO:-}" ] && kill "$STUDIO" 2>/dev/null
  kill "$XVFB" 2>/dev/null
}
trap cleanup EXIT
sleep 1
"${ENVS[@]}" DISPLAY="$DISPLAY_NUM" QT_QPA_PLATFORM=xcb "$BUILD/modelith" >"$OUT/studio.log" 2>&1 &
STUDIO=$!
PUSH=("${ENVS[@]}" "$BUILD/pushbuild/pushbuild")
for i in $(seq 1 100); do "${PUSH[@]}" /=0 >/dev/null 2>&1 && break; sleep 0.2; done
X=(env DISPLAY="$DISPLAY_NUM" xdotool)
shot() { sleep 0.7; import -display "$DISPLAY_NUM" -window root "$OUT/$1"; echo "--- screenshot: $OUT/$1"; }
# The tab names in tab order, as scripts see them.
tabs() {
  "${PUSH[@]}" "/=local t = {} local i = 1 while true do local ok, v = pcall(View, i) if not ok or not v or v:name() == '' or i > 9 then break end t[#t + 1] = v:name() i = i + 1 end return table.concat(t, ' | ')"
}
# Waits for a window whose title is $1; answers its id (empty when none came within 5 s).
window() { for i in $(seq 1 25); do id=$("${X[@]}" search --name "^$1\$" 2>/dev/null | head -1); [ -n "$id" ] && { echo "$id"; return; }; sleep 0.2; done; }
# A right click on the tab at TAB_X, TAB_Y (screen pixels of a fresh home's window placement on the
# 1280 x 900 screen), then the tab menu's item $1 (1 new page, 2 rename) by the keyboard.
tab_menu() {
  "${X[@]}" mousemove "${TAB_X:-975}" "${TAB_Y:-776}" click 3
  sleep 0.7
  for i in $(seq 1 "$1"); do "${X[@]}" key Down; done
  "${X[@]}" key Return
}
# Replaces the text of the focused edit by $1.
retype() { "${X[@]}" key ctrl+a BackSpace; "${X[@]}" type --delay 30 "$1"; }
echo "tabs at start: $(tabs)"
shot pages-0-start.png

tab_menu 1
DIALOG=$(window "Nouvelle Vue")
echo "new-page dialog: ${DIALOG:-none}"
retype page2d
"${X[@]}" key Return
BOX=$(window "Erreur")
echo "error box after 'page2d': ${BOX:+shown}"
shot pages-1-case-clash-refused.png
"${X[@]}" key Return
sleep 0.5
echo "new-page dialog still open: $([ -n "$(window "Nouvelle Vue")" ] && echo yes || echo no)"
retype Plan
"${X[@]}" key Return
sleep 1
echo "tabs after the new page: $(tabs)"
shot pages-2-new-page.png

tab_menu 2
DIALOG=$(window "Renommer Vue")
echo "rename dialog: ${DIALOG:-none}"
retype PAGE3D
"${X[@]}" key Return
BOX=$(window "Erreur")
echo "error box after 'PAGE3D': ${BOX:+shown}"
"${X[@]}" key Return
sleep 0.5
retype Plan
# From the name: Tab reaches "<" (the kind buttons are disabled); Space presses it, twice.
"${X[@]}" key Tab space
sleep 0.3
shot pages-3-moved-once.png
"${X[@]}" key space
sleep 0.3
echo "tabs with the dialog open: $(tabs)"
"${X[@]}" key Escape
sleep 1
echo "tabs after Cancel (moves stay): $(tabs)"
shot pages-4-moved-to-front.png
kill "$STUDIO"; wait "$STUDIO" 2>/dev/null; STUDIO=
echo "--- studio log: $OUT/studio.log"
