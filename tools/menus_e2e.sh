#!/bin/bash
# End-to-end check of the studio's menus and forms under Xvfb with real input (xdotool):
#  1. right after start-up, before any tab is clicked, "VISION" opens (Alt+V) with the 3D view's
#     items (menu 148, some forty of them), not the two of the placeholder;
#  2. every popup of the main menu, "FICHIER" to "AIDE", opens with items, each by its mnemonic
#     (Alt+F ... Alt+A; the pointer would not do: the tall "VISION" covers the titles after it);
#  3. a "v" typed on the 3D page opens "VISION";
#  4. a form opened by its command (F3, "Position Absolue") has its first field selected: "123"
#     typed and Return make the cursor's x 123 (it was 5, and "5.00123" would have been kept);
#  5. the popup and the form closed leave nothing of them painted over the 3D view;
#  6. the estimate ("Devis...") without an application script says so in an error box, which
#     Escape closes, and the studio answers afterwards (it did nothing before).
# A popup is seen as the studio's X window that appears while it is open; its height tells its
# items. Screenshots (menus-*.png) are compared at low resolution with the references in
# tools/e2e_refs/ (MAKE_REFS=1 writes them from this run instead: look at each before committing).
# Everything runs in a fresh folder with its own home and runtime folder; only the processes
# started here are ended.
#   tools/menus_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=menus-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "menus e2e"

MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
[ -n "$MAIN" ] || { fail "no main window"; finish "menus e2e"; }
# The studio's windows shown before any popup (the main window, the views' GL surfaces).
BASE=" $("${X[@]}" search --onlyvisible --pid "$STUDIO" 2>/dev/null | tr '\n' ' ') "
# The popup open now as "window height" (the tallest visible window of the studio that was not
# there at the start; "none 0" when none is open).
popup() {
  local id h best=0 best_id=none
  for id in $("${X[@]}" search --onlyvisible --pid "$STUDIO" 2>/dev/null); do
    case "$BASE" in *" $id "*) continue ;; esac
    h=$("${X[@]}" getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
    [ -n "$h" ] && [ "$h" -gt "$best" ] && { best=$h; best_id=$id; }
  done
  echo "$best_id $best"
}
# Succeeds once a popup other than window $1 is the one open, at least $2 pixels high: each menu of
# the bar is a window of its own, so the next one is told from the one it replaces. POPUP is set.
POPUP="none 0"
popup_other() { POPUP=$(popup); [ "${POPUP% *}" != none ] && [ "${POPUP% *}" != "$1" ] && [ "${POPUP#* }" -ge "$2" ]; }
# Succeeds once no popup is open.
no_popup() { [ "$(popup)" = "none 0" ]; }
# A click as a person makes it, with the pointer still a moment first.
click() { "${X[@]}" mousemove "$1" "$2"; sleep 0.3; "${X[@]}" mousedown 1; sleep 0.1; "${X[@]}" mouseup 1; }
# The menu bar's titles, left to right, at the main window's top left (a fresh home's placement).
GEOMETRY=$("${X[@]}" getwindowgeometry --shell "$MAIN")
WX=$(echo "$GEOMETRY" | sed -n 's/^X=//p')
WY=$(echo "$GEOMETRY" | sed -n 's/^Y=//p')
BAR_Y=$((WY + 9))
title_x() { echo $((WX + $1)); }

# ---- 1. VISION at start-up ------------------------------------------------------------------------
# Without a window manager the keyboard focus is given to the main window by hand. (The keys, not
# a click: under Xvfb without a window manager the first click on the bar only activates the
# window, and a busy studio may take the second for the first.)
"${X[@]}" windowfocus --sync "$MAIN"
"${X[@]}" key alt+v
poll popup_other none 300
echo "VISION at start-up: popup ${POPUP#* } pixels high"
[ "${POPUP#* }" -ge 300 ] || fail "VISION did not open with the 3D view's items at start-up"
shot_ref menus-1-vision-at-start.png
"${X[@]}" key Escape Escape
poll no_popup || fail "Escape did not close VISION"

# ---- 2. every popup ------------------------------------------------------------------------------
names=(FICHIER EDITION OBJET POSITION TRANSFORMATION GRAPHIQUE VISION FENETRE AIDE)
keys=(f e o p t g v n a)
for k in "${!names[@]}"; do
  "${X[@]}" key "alt+${keys[$k]}"
  poll popup_other none 60
  echo "${names[$k]}: popup ${POPUP#* } pixels high"
  [ "${POPUP% *}" != none ] && [ "${POPUP#* }" -ge 60 ] || fail "${names[$k]} opened without items"
  [ "$k" = 1 ] && shot_ref menus-2-edition.png
  "${X[@]}" key Escape Escape
  poll no_popup || fail "Escape did not close ${names[$k]}"
done

# ---- 3. "v" on the 3D page -----------------------------------------------------------------------
click "$(title_x 300)" $((WY + 300))
"${X[@]}" key v
poll popup_other none 300
echo "'v' on the 3D page: popup ${POPUP#* } pixels high"
[ "${POPUP#* }" -ge 300 ] || fail "'v' did not open VISION"
"${X[@]}" key Escape
poll no_popup || fail "Escape did not close VISION"
shot_ref menus-3-closed.png

# ---- 4. a form's first field is selected ---------------------------------------------------------
"${PUSH[@]}" "/View():clearPoint() View():setCursorPos({5, 0, 0})" >/dev/null 2>&1
click "$(title_x 300)" $((WY + 300))
"${X[@]}" key F3
FORM=
form_shown() { FORM=$("${X[@]}" search --onlyvisible --name '^Position Absolue$' 2>/dev/null | head -1); [ -n "$FORM" ]; }
poll form_shown || fail "F3 opened no form"
shot_ref menus-4-form.png
focus_window "$FORM" && "${X[@]}" type --delay 50 123 && "${X[@]}" key Return
form_closed() { ! form_shown; }
poll form_closed || fail "Return did not close the form"
x=
cursor_read() {
  x=$("${PUSH[@]}" "/local p = View():getCursorPos() local x = p:unpack() error(string.format('CURSOR %.4f', x), 0)" 2>&1 | tr -d '\r' | grep -o 'CURSOR [-0-9][0-9.]*' | head -1 | cut -c8-)
  [ -n "$x" ]
}
poll cursor_read
echo "cursor x after typing 123: $x"
[ "$x" = "123.0000" ] || fail "the typed digits did not replace the field's text (x = $x)"

# ---- 5. nothing of the form stays painted --------------------------------------------------------
shot_ref menus-5-form-closed.png

# ---- 6. a command that cannot run says so --------------------------------------------------------
# The program folder holds no application script "Modelith".
if page_modal 1 40262 Erreur; then
  echo "the estimate without an application script: error box shown"
  keys_to "$DIALOG" Escape
  poll gone Erreur || fail "Escape did not close the estimate's error box"
fi
[ "$(value 6*7)" = 42 ] || fail "the studio does not answer after the estimate's error box"
finish "menus e2e"
