#!/bin/bash
# End-to-end check of the resource INI (MDLT5_RES.INI) under Xvfb with real input (xdotool): a
# translation file in the user's folder before the studio starts
#  1. renames the first item of the menu bar (section "MENU ", with its blank) to "&ZFILE": Alt+Z
#     opens that popup;
#  2. gives its first item the text "New project" with the accelerator text after a TAB (seen on
#     the screenshot resini-menu.png of the output folder);
#  3. "p" in the popup opens the settings dialog, whose title comes from [DLG Parametres]
#     ("Preferences"); Escape closes it.
#   tools/resini_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=resini-e2e
source "$(dirname "$0")/e2e_session.sh"
window_named() { "${X[@]}" search --onlyvisible --name "$1" 2>/dev/null | head -1; }
wait_window() { local w=; named_shown() { w=$(window_named "$1"); [ -n "$w" ]; }; poll named_shown "$1" && echo "$w"; }
wait_gone() { named_gone() { [ -z "$(window_named "$1")" ]; }; poll named_gone "$1"; }

CONFIG="$OUT/home/.config/modelith"; mkdir -p "$CONFIG"
printf '[General]\r\nOK=Okay\r\nCancel=Abandon\r\n[DLG Parametres]\r\nTitle=Preferences\r\n[MENU ]\r\n0=&ZFILE\r\n[MENU Fichier]\r\n0=New project\\tCtrl+N\r\n' >"$CONFIG/MDLT5_RES.INI"
start_studio
MAIN=$(window_named '^Modelith-3D')
[ -n "$MAIN" ] || { echo "FAIL: no main window"; exit 1; }
"${X[@]}" windowfocus --sync "$MAIN"

# ---- 1. the menu bar's own section -------------------------------------------------------------
before=$(window_list)
"${X[@]}" key alt+z
if ! wait_for 10 opened_window "$before"; then
  "${X[@]}" windowfocus --sync "$MAIN"
  "${X[@]}" key alt+z
  poll opened_window "$before" || fail "Alt+Z opened no popup: the menu bar was not translated"
fi
sleep 1
shot resini-menu.png

# ---- 3. the dialog title -------------------------------------------------------------------------
if [ -n "${OPENED:-}" ]; then
  "${X[@]}" key p
  DIALOG=$(wait_window '^Preferences$') || fail "the settings dialog is not titled Preferences"
  if [ -n "$DIALOG" ]; then
    focus_window "$DIALOG"
    "${X[@]}" key Escape
    wait_gone '^Preferences$' || fail "Escape did not close the settings dialog"
  fi
fi
finish "resini e2e"
