#!/bin/bash
# End-to-end check of the page window's own commands in the studio under Xvfb, chosen from the
# "Fenêtre" menu with the mouse:
#  1. 2D page: "&Information..." opens the information dialog; a two-line INI text typed and OK'd
#     is the page's information text, read back by script through the page's INI document;
#  2. 3D page: "Barres de &défilement" (under "&Barre d'Outils +") hides both scroll bars and the
#     view takes their room (its white reaches the window's right and bottom edges, where the bars
#     were); chosen again, the bars come back.
# A screenshot is saved after each step (pagewin-*.png). Everything runs in a fresh folder with its
# own home and runtime folder; only the processes started here are ended.
#   tools/pagewin_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=pagewin-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "pagewin e2e"
# Screen points of a fresh home's window placement on the 1280 x 900 screen.
TAB_3D=(890 776) TAB_2D=(981 776) MENU_WINDOW=(637 146) ITEM_INFORMATION=(677 307)
ITEM_TOOLBARS=(680 277) SUBMENU_ENTRY=(900 277) ITEM_SCROLLBARS=(900 321) INFO_OK=(655 566)
# Points on the vertical and the horizontal scroll bar of the 3D page.
VBAR=(1188 400) HBAR=(600 752)

current_page() { run_lua "say(View():name())" | tail -n 1 | sed 's/^ *//'; }
page_is() { [ "$(current_page)" = "$1" ]; }
# The colour of screen point ($1, $2) now, as "r,g,b".
pixel() {
  import -display "$DISPLAY_NUM" -window root "$OUT/pixel.png" 2>/dev/null
  convert "$OUT/pixel.png" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:
}
white_at() { [ "$(pixel "$1" "$2")" = "255,255,255" ]; }
bars_gone() { white_at "${VBAR[@]}" && white_at "${HBAR[@]}"; }
bars_back() { ! white_at "${VBAR[@]}" && ! white_at "${HBAR[@]}"; }
# Waits for a window whose title is $1; answers its id (empty when none came within E2E_WAIT).
window() {
  local id
  titled() { id=$("${X[@]}" search --onlyvisible --name "^$1\$" 2>/dev/null | head -1); [ -n "$id" ]; }
  poll titled "$1"; echo "$id"
}
# Opens the "Fenêtre" menu; fails the check when no menu opened.
window_menu() {
  local before; before=$(window_list)
  "${X[@]}" mousemove "${MENU_WINDOW[@]}" click 1
  poll opened_window "$before" || { fail "the Fenêtre menu did not open"; return 1; }
  window_settled "$OPENED" menu-look.png
}
# Chooses "Barres de défilement" in the "Barre d'Outils +" submenu of the Fenêtre menu.
toggle_scroll_bars() {
  window_menu || return 1
  local before; before=$(window_list)
  "${X[@]}" mousemove "${ITEM_TOOLBARS[@]}"
  poll opened_window "$before" || { fail "the toolbar submenu did not open"; return 1; }
  window_settled "$OPENED" submenu-look.png
  "${X[@]}" mousemove "${SUBMENU_ENTRY[@]}" mousemove "${ITEM_SCROLLBARS[@]}" click 1
}

# 1. The information text of the 2D page.
"${X[@]}" mousemove "${TAB_2D[@]}" click 1
poll page_is Page2D || fail "the 2D page did not become current"
window_menu && "${X[@]}" mousemove "${ITEM_INFORMATION[@]}" click 1
DIALOG=$(window Info)
echo "information dialog: ${DIALOG:-none}"
if [ -n "$DIALOG" ]; then
  focus_window "$DIALOG"
  "${X[@]}" type --delay 30 "[Notes]"
  "${X[@]}" key Return
  "${X[@]}" type --delay 30 "auteur=moi"
  shot pagewin-1-information.png
  "${X[@]}" mousemove "${INFO_OK[@]}" click 1
  poll gone Info || fail "the information dialog did not close on OK"
  T=$(run_lua "local i = View(2):openIni() i:section('Notes') say(i:get('auteur', 'none')) i:close()" | tail -n 1 | sed 's/^ *//')
  echo "information text read back: $T"
  [ "$T" = moi ] || fail "the page's information text holds \"$T\", expected \"moi\""
else
  fail "the information dialog did not open"
fi

# 2. The scroll bars of the 3D page.
"${X[@]}" mousemove "${TAB_3D[@]}" click 1
poll page_is Page3D || fail "the 3D page did not become current"
poll bars_back || fail "the 3D page shows no scroll bars at the start"
shot pagewin-2-with-bars.png
toggle_scroll_bars
poll bars_gone && echo "scroll bars hidden, the view takes their room" ||
  fail "after hiding the scroll bars their places show $(pixel "${VBAR[@]}") and $(pixel "${HBAR[@]}"), not the view's white"
shot pagewin-3-without-bars.png
toggle_scroll_bars
poll bars_back && echo "scroll bars shown again" || fail "the scroll bars did not come back"
shot pagewin-4-bars-again.png
finish "pagewin e2e"
