#!/bin/bash
# End-to-end check of the scripts' user-interface tools in the running studio under Xvfb: pushbuild
# sends scripts that call tools.msgBox (a Yes/No/Cancel box with No as its default button: Return
# answers 7), tools.inputBox (an upper-case entry: typed letters come back in capitals after OK),
# tools.popupMenu (three entries, the middle one a separator: the last one chosen with the keys
# answers command 2, index 3; with the style t it opens on the main window's top edge) and
# tools.getMainMenu (the long form shows the accelerators). Exits
# non-zero on any failure.
#   tools/tools_ui_e2e.sh [build folder] [output folder]
set -u
E2E_NAME=tools-ui-e2e
source "$(dirname "$0")/e2e_session.sh"

start_studio || finish "tools ui e2e"

# ask NAME STATEMENTS: runs the statements in the background (they open a modal window); their
# `say` lines land in $OUT/NAME.txt once the script ends. REQUEST is the pushbuild process.
ask() {
  rm -f "$OUT/$1.txt"
  ("${PUSH[@]}" "/local f = io.open('$OUT/$1.tmp', 'w') local function say(s) f:write(tostring(s), '\\n') end
    local ok, err = pcall(function() $2 end) if not ok then say('ERROR ' .. tostring(err)) end f:close()
    os.rename('$OUT/$1.tmp', '$OUT/$1.txt')" >/dev/null 2>&1) &
  REQUEST=$!
}
answered() { [ -e "$OUT/$1.txt" ]; }
# geometry ID: "X Y WIDTH HEIGHT" of window ID on the display.
geometry() {
  "${X[@]}" getwindowgeometry --shell "$1" 2>/dev/null |
    awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}'
}
MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith' 2>/dev/null | head -1)
need_window "$MAIN" "the main window"
# expect NAME TEXT: the script NAME ended and said TEXT.
expect() {
  poll answered "$1" || { fail "$1: the script never ended"; return; }
  wait "$REQUEST"
  [ "$(cat "$OUT/$1.txt")" = "$2" ] || fail "$1: the script said [$(cat "$OUT/$1.txt")], not [$2]"
}

echo "--- msgBox: Yes, No, Cancel with a question icon, No as the default button"
SHOWN=$(window_list)
ask msgbox "say(tools.msgBox('Keep the walls?', 'Walls', 'YESNOCANCEL+ICONQUESTION+2'))"
if poll opened_window "$SHOWN"; then
  BOX=$OPENED
  focus_window "$BOX"
  window_settled "$BOX" msgbox.png
  shot msgbox-display.png
  read -r MX MY MW MH <<<"$(geometry "$MAIN")"
  read -r BX BY BW BH <<<"$(geometry "$BOX")"
  echo "main $MX $MY $MW $MH, box $BX $BY $BW $BH"
  DX=$(( (BX + BW / 2) - (MX + MW / 2) )) DY=$(( (BY + BH / 2) - (MY + MH / 2) ))
  [ "${DX#-}" -le 40 ] && [ "${DY#-}" -le 40 ] || fail "the box is not centred over the main window ($DX, $DY off)"
  keys_to "$BOX" Return
else
  fail "tools.msgBox showed no box"
fi
expect msgbox 7

echo "--- inputBox: the prompt's /u asks for capitals"
SHOWN=$(window_list)
ask input "local v, ok = tools.inputBox('Name/u', 'ab', 'Rename') say(v .. ' ' .. tostring(ok))"
if poll opened_window "$SHOWN"; then
  BOX=$OPENED
  focus_window "$BOX"
  keys_to "$BOX" ctrl+a
  "${X[@]}" type --delay 50 "xy"
  window_settled "$BOX" inputbox.png
  keys_to "$BOX" Return
else
  fail "tools.inputBox showed no dialog"
fi
expect input "XY true"

echo "--- popupMenu: an item, a separator, an item"
focus_window "$MAIN"
"${X[@]}" mousemove 300 300
SHOWN=$(window_list)
ask popup "local c, i = tools.popupMenu({{'First'}, {}, {'Third', 1}}) say(c .. ' ' .. i)"
if poll opened_window "$SHOWN"; then
  MENU=$OPENED
  window_settled "$MENU" popup.png
  read -r PX PY _ _ <<<"$(geometry "$MENU")"
  echo "menu at $PX $PY"
  [ "$(( PX - 300 ))" -ge -2 ] && [ "$(( PX - 300 ))" -le 8 ] && [ "$(( PY - 300 ))" -ge -2 ] &&
    [ "$(( PY - 300 ))" -le 8 ] || fail "the menu opened at $PX, $PY, not at the mouse cursor (300, 300)"
  menu_keys "$MENU" Down Down Return
else
  fail "tools.popupMenu showed no menu"
fi
expect popup "2 3"

echo "--- popupMenu with the style t: at the cursor's column, on the main window's top edge"
read -r MX MY _ _ <<<"$(geometry "$MAIN")"
SHOWN=$(window_list)
ask top "local c, i = tools.popupMenu({{'Only'}, style = 't'}) say(c .. ' ' .. i)"
if poll opened_window "$SHOWN"; then
  MENU=$OPENED
  window_settled "$MENU" popup-top.png
  read -r PX PY _ _ <<<"$(geometry "$MENU")"
  echo "menu at $PX $PY, main window top $MY"
  # The top edge is the window rectangle's, which holds the title bar: above the client area
  # that the display (without a window manager, so without a frame) places at MY.
  [ "$(( PX - 300 ))" -ge -2 ] && [ "$(( PX - 300 ))" -le 8 ] && [ "$(( MY - PY ))" -ge 0 ] &&
    [ "$(( MY - PY ))" -le 40 ] || fail "the menu opened at $PX, $PY, not at (300, the top edge above $MY)"
  menu_keys "$MENU" Escape
else
  fail "tools.popupMenu showed no menu"
fi
expect top "0 0"

echo "--- getMainMenu: the long form shows the accelerators"
run_lua "local function find(t, word) for k = 1, #t, 2 do
    if type(t[k + 1]) == 'table' then local r = find(t[k + 1], word) if r then return r end
    elseif t[k]:find(word, 1, true) then return t[k] end end end
  say(find(tools.getMainMenu('s'), '[Ctrl+O]') or 'none')
  say(find(tools.getMainMenu(), 'Ctrl+O') or 'none')"
grep -q '^.* \[Ctrl+O\]$' "$OUT/answer.txt" 2>/dev/null || fail "the long form shows no item with [Ctrl+O]"
[ "$(sed -n 2p "$OUT/answer.txt" 2>/dev/null)" = none ] || fail "the short form kept an accelerator"

finish "tools ui e2e"
