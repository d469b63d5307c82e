#!/bin/bash
# End-to-end check of the page dialogs in the studio under Xvfb, driven from the tab menu with the
# keyboard (the tab menu opens above the pointer, its bottom edge on the clicked point): the
# new-page dialog refuses a name that differs from an existing page's only in letter
# case, then makes a page under a new name; the rename dialog moves that page's tab to the front
# with "<" (and from the first place to the last), refuses a case-only clash too, keeps the moves
# after Cancel, and renames on OK. A duplicated page takes a name that no tab has in any letter
# case. Last, a letter typed on the 3D page that the page does not take
# opens the main menu of that mnemonic. The tab names are read back through pushbuild after
# each step, and a screenshot is saved after each (pages-*.png). Everything runs in a fresh folder
# with its own home and runtime folder; only the processes started here are ended.
#   tools/pages_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=pages-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "pages e2e"
# expect <what> <got> <wanted>
expect() { [ "$2" = "$3" ] || fail "$1: \"$2\", expected \"$3\""; }
# The tab names in tab order, as scripts see them (raised as the request's error text, which is
# what the reply carries). Requests wait while a modal dialog runs.
tabs() {
  timeout 10 "${PUSH[@]}" "/local t = {} for i = 1, 9 do local ok, v = pcall(View, i) if not ok or not v or v:name() == '' then break end t[#t + 1] = v:name() end error('TABS ' .. table.concat(t, ' | '), 0)" 2>&1 | tr -d '\r' | grep -v '^compile' | grep -o 'TABS .*' | cut -c6-
}
# Waits for a window whose title is $1; answers its id (empty when none came within E2E_WAIT).
window() {
  local id
  titled() { id=$("${X[@]}" search --onlyvisible --name "^$1\$" 2>/dev/null | head -1); [ -n "$id" ]; }
  poll titled "$1"; echo "$id"
}
# Waits (at most E2E_WAIT) until the tab names are $1; answers them.
tabs_become() { local t; tabs_are() { t=$(tabs); [ "$t" = "$1" ]; }; poll tabs_are "$1"; echo "$t"; }
# A right click on the tab at TAB_X, TAB_Y (screen pixels of a fresh home's window placement on the
# 1280 x 900 screen), then the tab menu's item $1 (1 new page, 2 rename) by the keyboard.
tab_menu() {
  local before; before=$(window_list)
  "${X[@]}" mousemove "${TAB_X:-975}" "${TAB_Y:-776}" click 3
  poll opened_window "$before" || { fail "the tab menu did not open"; return 1; }
  # The menu opens above the pointer, its bottom edge on the clicked point.
  local g top height
  g=$("${X[@]}" getwindowgeometry --shell "$OPENED")
  top=$(sed -n 's/^Y=//p' <<<"$g"); height=$(sed -n 's/^HEIGHT=//p' <<<"$g")
  [ $((top + height - ${TAB_Y:-776})) -ge -2 ] && [ $((top + height - ${TAB_Y:-776})) -le 2 ] ||
    fail "the tab menu is not above the pointer: top $top, height $height, pointer at ${TAB_Y:-776}"
  menu_keys "$OPENED" $(printf 'Down %.0s' $(seq 1 "$1")) Return
}
# Replaces the text of the focused edit by $1.
retype() { "${X[@]}" key ctrl+a BackSpace; "${X[@]}" type --delay 30 "$1"; }
T=$(tabs); echo "tabs at start: $T"; expect "tabs at start" "$T" "Page3D | Page2D"
shot pages-0-start.png

tab_menu 1
DIALOG=$(window "Nouvelle Vue")
echo "new-page dialog: ${DIALOG:-none}"; [ -n "$DIALOG" ] || fail "the new-page dialog did not open"
# Keys sent before a new window holds the focus go to the window behind it (no window manager).
focus_window "$DIALOG"
retype page2d
"${X[@]}" key Return
BOX=$(window "Erreur")
echo "error box after 'page2d': ${BOX:+shown}"; [ -n "$BOX" ] || fail "no error box after 'page2d'"
shot pages-1-case-clash-refused.png
[ -n "$BOX" ] && focus_window "$BOX"
"${X[@]}" key Return
poll gone Erreur
# Without a window manager the keyboard focus goes back to the dialog by hand.
focus_window "$DIALOG"
T=$([ -n "$(window "Nouvelle Vue")" ] && echo yes || echo no)
echo "new-page dialog still open: $T"; expect "new-page dialog still open after the refusal" "$T" yes
retype Plan
"${X[@]}" key Return
T=$(tabs_become "Page3D | Page2D | Plan"); echo "tabs after the new page: $T"; expect "tabs after the new page" "$T" "Page3D | Page2D | Plan"
shot pages-2-new-page.png

# The tab menu on the second tab selects it: the rename dialog works on "Page2D".
tab_menu 2
DIALOG=$(window "Renommer Vue")
echo "rename dialog: ${DIALOG:-none}"; [ -n "$DIALOG" ] || fail "the rename dialog did not open"
focus_window "$DIALOG"
retype plan
"${X[@]}" key Return
BOX=$(window "Erreur")
echo "error box after 'plan': ${BOX:+shown}"; [ -n "$BOX" ] || fail "no error box after 'plan'"
[ -n "$BOX" ] && focus_window "$BOX"
"${X[@]}" key Return
poll gone Erreur
focus_window "$DIALOG"
# From the name, Tab reaches "<" (the kind buttons are disabled); Space presses it: once to the
# first place, once more from the first place to the last.
"${X[@]}" key Tab space
shot pages-3-moved-to-front.png
"${X[@]}" key space
shot pages-4-wrapped-to-the-end.png
"${X[@]}" key Escape
poll gone "Renommer Vue"
T=$(tabs_become "Plan | Page3D | Page2D"); echo "tabs after Cancel (moves stay, names too): $T"; expect "tabs after Cancel" "$T" "Plan | Page3D | Page2D"
# The page now second is renamed with OK.
tab_menu 2
DIALOG=$(window "Renommer Vue")
[ -n "$DIALOG" ] || fail "the rename dialog did not open the second time"
focus_window "$DIALOG"
retype "Vue 3D"
"${X[@]}" key Return
poll gone "Renommer Vue"
T=$(tabs_become "Plan | Vue 3D | Page2D"); echo "tabs after renaming the second: $T"; expect "tabs after renaming the second" "$T" "Plan | Vue 3D | Page2D"
T=$([ -n "$("${X[@]}" search --onlyvisible --name '^Renommer Vue$' 2>/dev/null)" ] && echo yes || echo no)
echo "rename dialog still shown: $T"; expect "rename dialog still shown after OK" "$T" no
shot pages-5-renamed.png
# A page named like the second one with a quote added, in other letter case: duplicating the
# second page passes over that name too (page names are told apart without regard to case), and
# the rename dialog that follows offers the name with two quotes. Cancel keeps it.
tab_menu 1
DIALOG=$(window "Nouvelle Vue")
[ -n "$DIALOG" ] || fail "the new-page dialog did not open for VUE 3D'"
focus_window "$DIALOG"
retype "VUE 3D'"
"${X[@]}" key Return
T=$(tabs_become "Plan | Vue 3D | Page2D | VUE 3D'"); echo "tabs after the new page VUE 3D': $T"
expect "tabs after the new page VUE 3D'" "$T" "Plan | Vue 3D | Page2D | VUE 3D'"
tab_menu 3
DIALOG=$(window "Renommer Vue")
echo "rename dialog after duplicating: ${DIALOG:-none}"; [ -n "$DIALOG" ] || fail "no rename dialog after duplicating"
shot pages-7-duplicate-named.png
[ -n "$DIALOG" ] && focus_window "$DIALOG"
"${X[@]}" key Escape
poll gone "Renommer Vue"
T=$(tabs_become "Plan | Vue 3D | Page2D | VUE 3D' | Vue 3D''"); echo "tabs after duplicating the second: $T"
expect "tabs after duplicating the second" "$T" "Plan | Vue 3D | Page2D | VUE 3D' | Vue 3D''"
# A letter the page does not take goes on to the main window: "v" opens the menu of its mnemonic.
"${X[@]}" mousemove 300 300 click 1
# The studio answers a request only once it has handled the click before it.
"${PUSH[@]}" /=0 >/dev/null 2>&1
WINDOWS=$(visible_windows)
"${X[@]}" key v
poll new_window_shown "$WINDOWS" && OPENED=yes || OPENED=no
T=$(visible_windows); echo "visible windows: $WINDOWS before the letter, $T after; a menu opened: $OPENED"
shot pages-6-letter-opens-menu.png
if [ "$OPENED" != yes ] || [ "$T" -le "$WINDOWS" ]; then
  fail "the letter v did not open a menu"
  echo "focus: $("${X[@]}" getwindowfocus 2>/dev/null); pointer: $("${X[@]}" getmouselocation 2>/dev/null)"
  window_names
fi
"${X[@]}" key Escape
finish "pages e2e"
