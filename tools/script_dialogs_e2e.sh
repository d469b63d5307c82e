#!/bin/bash
# End-to-end check of script dialogs under Xvfb with real input (xdotool):
#  1. pushbuild sends a script that opens a resizable dialog with two pages: a Lua code editor on
#     the first, an editable list view with groups and a trackbar on the second; the script logs
#     every event to a file;
#  2. the editor is clicked and Lua typed into it (Return indents the new line like the last one);
#  3. the second page is shown by a click on its tab, two cells of the list view are edited in
#     place (Return commits, a click opens the next row's cell), the trackbar is moved with End;
#  4. the dialog's corner is dragged: it grows and its anchored controls follow; dragged far inwards,
#     it stops at its opening size;
#  5. OK: the script logs the editor's text, the cells and the trackbar, and ends the dialog;
#  6. a second script shows a box of its own in an embedded 3D view (lit), OK takes it out again;
#  7. a form is clicked through with the mouse: a check box, a radio group, a list box, an edit
#     field (its tooltip shown) and a push button whose event drives the active page through View
#     (construction points, which a number field then reads with x and z); Esc, which only tells
#     the script; OK, at which the script reads the values and ends the dialog.
# Screenshots (script-dialogs-*.png) are compared at low resolution with tools/e2e_refs/
# (MAKE_REFS=1 writes them from this run instead: look at each before committing it).
#   tools/script_dialogs_e2e.sh [build folder] [output folder]
set -u
E2E_NAME=script-dialogs-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "script dialogs e2e"

EVENTS="$OUT/events.log"
rm -f "$EVENTS"
# The dialog script: every event is one line "id value" (line breaks of texts written as \n).
read -r -d '' SCRIPT <<LUA
local log = io.open('$EVENTS', 'w')
local function put(...)
  local t = {}
  for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))):gsub('\\r', ''):gsub('\\n', '\\\\n') end
  log:write(table.concat(t, ' '), '\\n') log:flush()
end
local code = Dialog{title = 'Dialogue de script', style = 's', marge = 8,
  pages = {
    {title = 'Code', {ctrl = 'editor', id = 'code', style = 'LRTB', x = 4, y = 4, cx = 220, cy = 100}},
    {title = 'Liste',
      {ctrl = 'listview', id = 'lv', style = 'LRTBgGe', x = 4, y = 4, cx = 220, cy = 80},
      {ctrl = 'trackbar', id = 'tb', style = 'LRB', x = 4, y = 88, cx = 220, cy = 16}}},
  {ctrl = 'button', id = 'ok', text = 'OK', style = 'RB', x = 130, y = 110, cx = 45, cy = 14},
  {ctrl = 'button', id = 'cancel', text = 'Annuler', style = 'RB', x = 180, y = 110, cx = 45, cy = 14},
  message = function(dlg, id, value)
    put(id, value)
    if id == nil then
      dlg:set('code', '-- essai')
      dlg:set('code', 'keywords', 'and do else end for function if local nil not or return then while')
      dlg:set('lv', 'coltext', 1, 'Nom', 80)
      dlg:set('lv', 'coltext', 2, 'Largeur', 60)
      dlg:set('lv', 'sizingcol', 2)
      dlg:set('lv', 'addgroup', 1, 'Portes')
      dlg:set('lv', 'addgroup', 2, 'Fenêtres')
      dlg:set('lv', 'inserttext', 1, 'porte', 1)
      dlg:set('lv', 'settext', 1, 2, '80')
      dlg:set('lv', 'inserttext', 2, 'fenêtre', 2)
      dlg:set('lv', 'settext', 2, 2, '120')
      dlg:set('tb', 0.25)
    elseif id == 'ok' then
      put('text', dlg:get('code'))
      put('cells', dlg:get('lv', 'gettext', 1, 2), dlg:get('lv', 'gettext', 2, 2))
      put('track', dlg:get('tb'))
      dlg:exit(1)
    end
  end}
put('end', code)
log:close()
LUA
# A request holds a short text only: the script goes through a file.
printf '%s\n' "$SCRIPT" >"$OUT/dialog.lua"
("${PUSH[@]}" "/dofile('$OUT/dialog.lua')" >"$OUT/push.log" 2>&1 &)

DIALOG=
dialog_shown() { DIALOG=$("${X[@]}" search --onlyvisible --name '^Dialogue de script$' 2>/dev/null | head -1); [ -n "$DIALOG" ]; }
logged() { grep -q -- "$1" "$EVENTS" 2>/dev/null; }
poll dialog_shown || { fail "the script dialog was not shown"; finish "script dialogs e2e"; }
focus_window "$DIALOG"
poll logged '^nil nil$' || fail "no init event"
geometry() { "${X[@]}" getwindowgeometry --shell "$DIALOG" | sed -n 's/^\(WIDTH\|HEIGHT\)=//p' | tr '\n' ' '; }
click() { "${X[@]}" mousemove --window "$DIALOG" "$1" "$2" click 1; }

# ---- 2. Lua typed into the editor -----------------------------------------------------------------
click 120 90
# Each key goes once the editor has told of the change the key before made, so that a slow studio
# is never handed keys faster than it takes them.
changes() { grep -c '^code change$' "$EVENTS" 2>/dev/null || true; }
more_changes() { [ "$(changes)" -gt "$1" ]; }
key_synced() { local n; n=$(changes); "${X[@]}" key "$@"; poll more_changes "$n" || fail "no change event after $*"; }
type_synced() {
  local text=$1 i n
  for ((i = 0; i < ${#text}; i++)); do
    n=$(changes); "${X[@]}" type "${text:i:1}"; poll more_changes "$n" || fail "no change event after '${text:i:1}'"
  done
}
# The first key also tells that the click gave the editor the keyboard focus: on a slow studio a
# key sent right after the click was seen lost (no change, and the keys after it went in). Until a
# change is heard, the editor is clicked and the key sent again; a key only late, not lost, would
# show as a second line break in the text checked at the end.
first_return() {
  local n; n=$(changes)
  click 120 90
  "${X[@]}" key ctrl+End Return
  wait_for 15 more_changes "$n"
}
poll first_return || fail "no change event after Return"
type_synced '  local a = 1'
key_synced Return
type_synced 'b = (a)'
poll logged '^code line$' || fail "no line event from the editor"
poll logged '^code change$' || fail "no change event from the editor"
SHOT_WINDOW=$DIALOG shot_ref script-dialogs-1-editor.png

# ---- 3. the second page: cells edited in place, the trackbar moved ---------------------------------
click 80 12
poll logged '^(page) 2$' || fail "the second page was not shown"
selections() { grep -c '^lv selchange$' "$EVENTS" 2>/dev/null || true; }
more_selections() { [ "$(selections)" -gt "$1" ]; }
N=$(selections)
click 40 78            # the first row: selected
poll more_selections "$N" || fail "the first row was not selected"
click 160 78           # its second cell: the cell editor opens
# Keys go to the cell only once its editor shows (a slow studio may open it after the keys came).
SHOT_WINDOW=$DIALOG shot_ref script-dialogs-2a-cell-editor.png
# The editor opens with the cell's text selected: what is typed replaces it.
"${X[@]}" type '95'
"${X[@]}" key Return   # commits
poll logged '^lv endedit$' || fail "no endedit event after the first cell"
N=$(selections)
click 40 104           # the second row: selected
poll more_selections "$N" || fail "the second row was not selected"
click 160 104          # its second cell
SHOT_WINDOW=$DIALOG shot_ref script-dialogs-2b-next-cell.png
"${X[@]}" type '130'
"${X[@]}" key Return
ended_twice() { [ "$(grep -c '^lv endedit$' "$EVENTS")" -ge 2 ]; }
poll ended_twice || fail "no endedit event after the second cell"
click 180 200
"${X[@]}" key End
poll logged '^tb 1' || fail "the trackbar did not report its end"

# ---- 4. the corner dragged -------------------------------------------------------------------------
read -r W H <<<"$(geometry)"
"${X[@]}" mousemove --window "$DIALOG" $((W - 4)) $((H - 4)) mousedown 1 mousemove_relative --sync 80 50 mouseup 1
grown() { read -r w h <<<"$(geometry)"; [ "$w" -ge $((W + 60)) ] && [ "$h" -ge $((H + 30)) ]; }
poll grown || fail "the dialog did not grow when its corner was dragged ($W x $H -> $(geometry))"
SHOT_WINDOW=$DIALOG shot_ref script-dialogs-2-list.png
# Dragged far inwards, it stops at its size when it opened.
read -r W2 H2 <<<"$(geometry)"
"${X[@]}" mousemove --window "$DIALOG" $((W2 - 4)) $((H2 - 4)) mousedown 1 mousemove_relative --sync -- -300 -200 mouseup 1
shrunk() { read -r w h <<<"$(geometry)"; [ "$w" -lt "$W2" ] || [ "$h" -lt "$H2" ]; }
poll shrunk || fail "the dialog did not shrink when its corner was dragged inwards ($W2 x $H2 -> $(geometry))"
read -r w h <<<"$(geometry)"
[ "$w" -ge "$W" ] && [ "$h" -ge "$H" ] || fail "the dialog shrank below its opening size ($W x $H -> $w x $h)"
shot script-dialogs-2c-shrunk.png

# ---- 5. OK ----------------------------------------------------------------------------------------
"${X[@]}" key Return
poll logged '^end 1$' || fail "the dialog did not end with 1"
grep -q -- '^ok true$' "$EVENTS" || fail "no ok event"
grep -qx -- 'text -- essai\\n  local a = 1\\n  b = (a)' "$EVENTS" || fail "the editor's text is not what was typed"
grep -qx -- 'cells 95 130' "$EVENTS" || fail "the cells are not what was typed"
grep -qx -- 'track 1.0' "$EVENTS" || grep -qx -- 'track 1' "$EVENTS" || fail "the trackbar is not at its end"
echo "--- events:"; sed 's/^/    /' "$EVENTS"

# ---- 6. an embedded 3D view showing a box made by the script ---------------------------------------
VIEWLOG="$OUT/view.log"
rm -f "$VIEWLOG"
read -r -d '' VIEWSCRIPT <<LUA
local log = io.open('$VIEWLOG', 'w')
local box = Atom('BOX3D')
box:transfo(Mat3():rotate('y', 0.6):rotate('x', 0.4))
local code = Dialog{title = 'Vue de script',
  {ctrl = 'view3d', id = 'v', x = 4, y = 4, cx = 200, cy = 140},
  {ctrl = 'button', id = 'ok', text = 'OK', x = 159, y = 150, cx = 45, cy = 14},
  message = function(dlg, id, value)
    if id == nil then
      log:write('kind ', tostring(dlg:ctrlType('v')), '\n')
      log:write('empty ', tostring(dlg:get('v')), '\n')
      dlg:set('v', box)
      dlg:set('v', 'fit') -- the whole list: here the one box, as it was zoomed to
      dlg:set('v', 'render', 'light')
      log:write('shown ', tostring(dlg:get('v') ~= nil), '\n') log:flush()
    elseif id == 'ok' then
      dlg:set('v', nil)
      log:write('after ', tostring(dlg:get('v')), '\n')
      dlg:exit(7)
    end
  end}
log:write('end ', code, ' ', tostring(box:getID() ~= nil), '\n')
box:destroy() -- free again: the script's to delete
log:close()
LUA
printf '%s\n' "$VIEWSCRIPT" >"$OUT/view.lua"
("${PUSH[@]}" "/dofile('$OUT/view.lua')" >"$OUT/push-view.log" 2>&1 &)
view_logged() { grep -q -- "$1" "$VIEWLOG" 2>/dev/null; }
VIEW=
view_shown() { VIEW=$("${X[@]}" search --onlyvisible --name '^Vue de script$' 2>/dev/null | head -1); [ -n "$VIEW" ]; }
poll view_shown || { fail "the view dialog was not shown"; finish "script dialogs e2e"; }
focus_window "$VIEW"
poll view_logged '^shown true$' || fail "the view did not take the box"
grep -qx -- 'kind view3d' "$VIEWLOG" || fail "the view is not of the view3d kind"
grep -qx -- 'empty nil' "$VIEWLOG" || fail "an empty view did not answer nil"
SHOT_WINDOW=$VIEW shot_ref script-dialogs-3-view3d.png
"${X[@]}" key Return
poll view_logged '^end 7 true$' || fail "the view dialog did not end with 7, the box kept"
grep -qx -- 'after nil' "$VIEWLOG" || fail "the view still shows an element after nil"
echo "--- view:"; sed 's/^/    /' "$VIEWLOG"

# ---- 7. a form clicked through with the mouse -------------------------------------------------------
# The controls tile 200 x 100 dialog units without margin: the dialog's size in pixels gives the
# pixels of a unit, so that each control is clicked at its middle.
FORMLOG="$OUT/form.log"
rm -f "$FORMLOG"
read -r -d '' FORMSCRIPT <<LUA
local log = io.open('$FORMLOG', 'w')
local function put(...)
  local t = {}
  for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end
  log:write(table.concat(t, ' '), '\n') log:flush()
end
local v = View()
local code = Dialog{title = 'Formulaire de script', marge = 0,
  {ctrl = 'checkbox', id = 'c', text = 'Case', x = 0, y = 0, cx = 100, cy = 20},
  {ctrl = 'radio', id = 'r1', text = 'Un', x = 0, y = 20, cx = 100, cy = 20},
  {ctrl = 'radio', id = 'r2', text = 'Deux', x = 0, y = 40, cx = 100, cy = 20},
  {ctrl = 'listbox', id = 'lb', x = 100, y = 0, cx = 100, cy = 60},
  {ctrl = 'edit', id = 'e', tooltip = 'Un texte libre', x = 0, y = 60, cx = 100, cy = 20},
  {ctrl = 'static', text = 'Texte', x = 100, y = 60, cx = 50, cy = 20},
  {ctrl = 'edit', id = 'f', x = 150, y = 60, cx = 50, cy = 20},
  {ctrl = 'button', id = 'pts', text = 'Points', x = 0, y = 80, cx = 100, cy = 20},
  {ctrl = 'button', id = 'ok', text = 'OK', x = 100, y = 80, cx = 100, cy = 20},
  message = function(dlg, id, value)
    put(id, value)
    if id == nil then
      for _, t in ipairs{'un', 'deux', 'trois'} do dlg:set('lb', 'addstring', t) end
      dlg:set('r1', true)
      v:clearPoint()
    elseif id == 'pts' then
      v:pushPoint(0, 0, 0) v:pushPoint(300, 200, 100)
      put('points', v:getPointCount(), dlg:getFocus())
      put('last', tostring(v:getPoint(-1)))
      dlg:set('f', 'x(2) + z(2)') -- a number field reads the page's points
      put('formula', string.format('%g', dlg:get('f', 'formula')))
    elseif id == 'ok' then
      put('values', dlg:get('c'), dlg:get('r1'), dlg:get('r2'), dlg:get('lb', 'cursel'), dlg:get('e'))
      dlg:exit(3)
    end
  end}
put('end', code, v:getPointCount())
log:close()
LUA
printf '%s\n' "$FORMSCRIPT" >"$OUT/form.lua"
("${PUSH[@]}" "/dofile('$OUT/form.lua')" >"$OUT/push-form.log" 2>&1 &)
form_logged() { grep -q -- "$1" "$FORMLOG" 2>/dev/null; }
FORM=
form_shown() { FORM=$("${X[@]}" search --onlyvisible --name '^Formulaire de script$' 2>/dev/null | head -1); [ -n "$FORM" ]; }
poll form_shown || { fail "the form was not shown"; finish "script dialogs e2e"; }
focus_window "$FORM"
poll form_logged '^nil nil$' || fail "no init event from the form"
read -r FW FH <<<"$("${X[@]}" getwindowgeometry --shell "$FORM" | sed -n 's/^\(WIDTH\|HEIGHT\)=//p' | tr '\n' ' ')"
# at X Y: a click at dialog units (X, Y).
at() { "${X[@]}" mousemove --window "$FORM" $(($1 * FW / 200)) $(($2 * FH / 100)) click 1; }
at 5 10    # the check box (its square): checked
poll form_logged '^c true$' || fail "the check box click raised no event"
at 5 50    # the second radio button (its circle)
poll form_logged '^r2 true$' || fail "the radio button click raised no event"
at 150 4   # the list's first item
poll form_logged '^lb selchange$' || fail "the list box click raised no event"
"${X[@]}" key Down
lb_twice() { [ "$(grep -c '^lb selchange$' "$FORMLOG")" -ge 2 ]; }
poll lb_twice || fail "Down in the list box raised no event"
at 50 70   # the edit field
# The pointer leaves the field before the keys: its tooltip would come up under the pointer while a
# slow studio takes the keys, and with no window manager a key then goes to the tooltip's window.
"${X[@]}" mousemove --window "$FORM" $((125 * FW / 200)) $((70 * FH / 100))
"${X[@]}" type 'abc'
edit_thrice() { [ "$(grep -c '^e change$' "$FORMLOG")" -ge 3 ]; }
poll edit_thrice || fail "typing in the edit field did not raise a change per key"
# The mouse at rest over the named field shows its tooltip: a window more on the screen.
BEFORE=$(window_list | wc -l)
"${X[@]}" mousemove --window "$FORM" $((55 * FW / 200)) $((72 * FH / 100))
tip_shown() { [ "$(window_list | wc -l)" -gt "$BEFORE" ]; }
poll tip_shown || fail "no tooltip over the edit field"
shot script-dialogs-4-tooltip.png
at 50 90   # Points
poll form_logged '^points ' || fail "the push button raised no event"
grep -qx -- 'points 2 pts' "$FORMLOG" || fail "the page did not take the two points the form pushed"
grep -qx -- 'formula 400' "$FORMLOG" || fail "a number field did not read the page's points through x and z"
shot script-dialogs-4-form.png
# Esc only raises the cancel event: with a message function the form stays until the script ends it.
"${X[@]}" key Escape
poll form_logged '^cancel true$' || fail "Esc raised no cancel event"
window_shown "$FORM" || fail "Esc closed a form whose script did not end it"
at 150 90  # OK (Return would press the focused button)
poll form_logged '^end ' || fail "the form did not end"
grep -qx -- 'ok true' "$FORMLOG" || fail "no ok event from the form"
grep -qx -- 'values true false true 2 abc' "$FORMLOG" || fail "the form's values are not what was clicked and typed"
grep -qx -- 'end 3 2' "$FORMLOG" || fail "the form did not end with 3, the points kept"
if grep -q '^Texte' "$FORMLOG"; then fail "a static text raised an event"; fi
shot script-dialogs-5-points.png
echo "--- form:"; sed 's/^/    /' "$FORMLOG"
finish "script dialogs e2e"
