#!/bin/bash
# End-to-end check of the object libraries as scripts and the pages' other library windows see
# them, in the studio under Xvfb. A 3D library MEUBLES (made with sqlite3, its objects BANC and
# CHAISE saved by script) is read by a script through Db: the record set of a query, its columns,
# a walk through its rows, an object read back from its blob. A script's tools.dialogLoadAtom(true)
# shows the modal browser; the keyboard picks CHAISE and OK, the script adds the element it gets
# to the 3D view (read back by script). The Window menu's library pane (40179) docks beside the 3D
# page; an object double-clicked in it lands on the page, and so does one chosen with Return; 40179
# closes it again. F1 on the browser (40070) and on the delete form (40113) asks the main window
# for the help of the command: the desktop opener (a stand-in first in PATH) receives the help
# page's address.
# Screenshots (each window alone): library-script-browser.png (the modal browser, BANC selected),
# library-script-picked.png (CHAISE selected), library-script-pane.png (the main window with the
# pane docked right of the 3D page).
#   tools/library_script_e2e.sh [build folder] [output folder]
# Exit 0 when every step came out as expected.
set -u
E2E_NAME=library-script-e2e
source "$(dirname "$0")/e2e_session.sh"
mkdir -p -m 700 "$OUT/home/.local" "$OUT/home/.local/share" "$OUT/home/.local/share/modelith" "$OUT/bin"
DB="$OUT/home/.local/share/modelith/modelith.db3"
sqlite3 "$DB" "CREATE TABLE MEUBLES ( Ref VARCHAR(31) NOT NULL PRIMARY KEY, Data3D BLOB )" || fail "the library table"
# The desktop opener the help goes to: it writes down what it was asked to open.
cat >"$OUT/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$OUT/opened.txt"
EOF
chmod +x "$OUT/bin/xdg-open"
ENVS+=(PATH="$OUT/bin:$PATH")
start_console
start_studio || finish "library script e2e"
run_lua "for _, o in ipairs({{'BANC', 100, 45, 40}, {'CHAISE', 45, 90, 45}}) do
  local b = Atom('BOX3D', Vec3(0,0,0), Vec3(o[2], o[3], o[4])) b:setName(o[1])
  say(o[1] .. ' ' .. tostring(b:save(true, 'MEUBLES'))) end"
[ "$(sqlite3 "$DB" "SELECT group_concat(Ref, ' ') FROM (SELECT Ref FROM MEUBLES ORDER BY 1)")" = "BANC CHAISE" ] ||
  fail "the objects were not stored in the library"

# "apart" when the two pictures differ clearly (RMSE over 0.02), else "alike".
differ_rmse() {
  local d
  d=$(compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p')
  awk -v d="${d:-1}" 'BEGIN { print (d > 0.02 ? "apart" : "alike") }'
}
# Where CHAISE lies in the pane's list, and a part of its preview: from the main window's right
# edge and top.
PANE_ITEM_X=197 PANE_ITEM_Y=200 PANE_PREVIEW_X=220 PANE_PREVIEW_Y=400
find_dialog() { "${X[@]}" search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
dialog_shown() { [ -n "$(find_dialog "$1")" ]; }
gone() { ! dialog_shown "$1"; }
LIST="(function() local t = {} local e = View():getAtomList():listHead()
  while e do local lo, hi = e:getBBox() t[#t + 1] = e:sn() .. ' ' .. tostring(lo) .. ' ' .. tostring(hi) e = e:listNext() end
  return table.concat(t, ';') end)()"

# 1. Db: the rows of a query in order, the column count and names, and the object of a blob.
run_lua "local d = Db('SELECT Ref, Data3D FROM MEUBLES ORDER BY Ref')
  say(d:provider() .. ' ' .. tostring(d:isOpen()) .. ' ' .. d:getColCount() .. ' ' .. d:getColName(1) .. ' ' .. d:getColName(2))
  d:moveFirst()
  while not d:isEOF() do
    local a = d:getAtom('Data3D') local lo, hi = a:getBBox()
    say(d:get(1) .. ' ' .. a:sn() .. ' ' .. a:getName() .. ' ' .. tostring(hi - lo))
    d:moveNext()
  end
  d:close() say('closed ' .. tostring(d:isOpen()))"
EXPECTED="sqlite true 2 Ref Data3D
BANC 11 BANC $(value "tostring(Vec3(100, 45, 40))")
CHAISE 11 CHAISE $(value "tostring(Vec3(45, 90, 45))")
closed false"
[ "$(cat "$OUT/answer.txt" 2>/dev/null)" = "$EXPECTED" ] || fail "Db answered otherwise than: $EXPECTED"

# 2. tools.dialogLoadAtom(true): the modal browser; a click picks CHAISE (the second object),
#    Return is OK; the script adds the element it received to the 3D view.
("${PUSH[@]}" "/local a = tools.dialogLoadAtom(true) local v = View()
  if a then v:addAtom(a) end
  local f = io.open('$OUT/picked.txt', 'w') f:write(a and a:getName() or 'nil') f:close()" >/dev/null 2>&1) &
REQUEST=$!
poll dialog_shown '\*\.\*' || fail "tools.dialogLoadAtom showed no browser"
B=$(find_dialog '\*\.\*')
if [ -n "$B" ]; then
  focus_window "$B"
  "${X[@]}" mousemove 5 5
  SHOT_WINDOW=$B shot_ref library-script-browser.png
  "${X[@]}" mousemove --window "$B" 40 135 click 1
  "${X[@]}" mousemove 5 5
  SHOT_WINDOW=$B shot_ref library-script-picked.png
  focus_window "$B"
  "${X[@]}" key Return
fi
poll gone '\*\.\*' || fail "the browser stayed open after OK"
wait "$REQUEST"
picked() { [ -s "$OUT/picked.txt" ]; }
poll picked || fail "the script got no answer from the browser"
[ "$(cat "$OUT/picked.txt" 2>/dev/null)" = CHAISE ] || fail "the script received $(cat "$OUT/picked.txt" 2>/dev/null), not CHAISE"
ELEMENTS=$(value "$LIST")
echo "elements: $ELEMENTS"
[ "$(tr ';' '\n' <<<"$ELEMENTS" | grep -c '^11 ')" = 1 ] || fail "the received object is not in the 3D view: $ELEMENTS"

# 3. The pane: the Window menu's "Barre d'Outils +" / "Bibliothèque" (40179) docks the library
#    beside the 3D page, on its right; a double click on CHAISE in its list puts the object at the
#    view's input point (150, 0, 0); a second 40179 closes it and the page has its whole width again.
MAIN=
main_shown() { MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' 2>/dev/null | head -1); [ -n "$MAIN" ]; }
poll main_shown || fail "no main window"
if [ -n "$MAIN" ]; then
  "${PUSH[@]}" "/local v = View() v:clearPoint() v:pushPoint(Vec3(150,0,0))" >/dev/null 2>&1
  "${X[@]}" mousemove 5 5
  sleep 1
  import -display "$DISPLAY_NUM" -window "$MAIN" "$OUT/pane-before.png"
  focus_window "$MAIN"
  SHOWN=$(window_list)
  "${X[@]}" key alt+n
  poll opened_window "$SHOWN" || fail "Alt+N opened no menu"
  # B opens "Barre d'Outils +", whose B is "Bibliothèque".
  [ -n "$OPENED" ] && menu_keys "$OPENED" b b
  "${X[@]}" mousemove 5 5
  SHOT_WINDOW=$MAIN shot_ref library-script-pane.png
  # The page gave the pane its right side: the picture differs from the one before.
  [ "$(differ_rmse "$OUT/pane-before.png" "$OUT/library-script-pane.png")" = apart ] || fail "no pane beside the page"
  GEOMETRY=$("${X[@]}" getwindowgeometry --shell "$MAIN")
  WX=$(sed -n 's/^X=//p' <<<"$GEOMETRY"); WY=$(sed -n 's/^Y=//p' <<<"$GEOMETRY")
  WW=$(sed -n 's/^WIDTH=//p' <<<"$GEOMETRY")
  BEFORE_COUNT=$(tr ';' '\n' <<<"$(value "$LIST")" | grep -c '^11 ')
  "${X[@]}" mousemove $((WX + WW - PANE_ITEM_X)) $((WY + PANE_ITEM_Y)) click --repeat 2 --delay 80 1
  "${X[@]}" mousemove 5 5
  taken() { [ "$(tr ';' '\n' <<<"$(value "$LIST")" | grep -c '^11 ')" -gt "$BEFORE_COUNT" ]; }
  poll taken || fail "the object double-clicked in the pane did not reach the page"
  ELEMENTS=$(value "$LIST")
  echo "elements: $ELEMENTS"
  grep -q 'Vec3(150, 0, 0, 0x0) Vec3(195, 90, 45, 0x0)' <<<"$ELEMENTS" || fail "CHAISE is not at the input point: $ELEMENTS"
  sleep 1
  import -display "$DISPLAY_NUM" -window "$MAIN" "$OUT/pane-taken.png"
  echo "--- screenshot: $OUT/pane-taken.png"
  # Return in the pane's list delivers the selected object as OK does: CHAISE again, at (0, 300, 0).
  "${PUSH[@]}" "/local v = View() v:clearPoint() v:pushPoint(Vec3(0,300,0))" >/dev/null 2>&1
  focus_window "$MAIN"
  "${X[@]}" mousemove $((WX + WW - PANE_ITEM_X)) $((WY + PANE_ITEM_Y)) click 1
  "${X[@]}" mousemove 5 5
  "${X[@]}" key Return
  returned() { grep -q 'Vec3(0, 300, 0, 0x0) Vec3(45, 390, 45, 0x0)' <<<"$(value "$LIST")"; }
  poll returned || fail "Return in the pane's list did not deliver CHAISE: $(value "$LIST")"
  "${PUSH[@]}" "/View():sendCmdMsg(40179)" >/dev/null 2>&1
  # Closed: the window settles with the page drawn (white) where the pane's preview was.
  page_where_pane_was() {
    local mean
    window_settled "$MAIN" pane-after.png || return 1
    mean=$(convert "$OUT/pane-after.png" -crop 160x120+$((WW - PANE_PREVIEW_X))+$PANE_PREVIEW_Y -colorspace Gray \
             -format '%[fx:mean]' info: 2>/dev/null)
    awk -v m="${mean:-0}" 'BEGIN { exit !(m > 0.97) }'
  }
  poll page_where_pane_was || fail "the pane stayed beside the page"
fi

# 4. F1 on the browser (40070) and on the delete form (40113): the help of the page's command.
opened() { [ "$(wc -l <"$OUT/opened.txt" 2>/dev/null || echo 0)" -ge "$1" ]; }
# F1 to the $1 (the title pattern $2 finds it) makes the number of help pages asked for $3; the key $4
# closes it afterwards (none: the page's command closes it).
help_of() {
  local w
  poll dialog_shown "$2" || { fail "no $1"; return 1; }
  w=$(find_dialog "$2")
  focus_window "$w" || return 1
  "${X[@]}" key F1
  poll opened "$3" || fail "F1 on the $1 opened no help"
  [ -z "${4:-}" ] || { focus_window "$w" && "${X[@]}" key "$4"; }
}
"${PUSH[@]}" "/View():sendCmdMsg(40070)" >/dev/null 2>&1
help_of browser '\*\.\*' 1
"${PUSH[@]}" "/View():sendCmdMsg(40070)" >/dev/null 2>&1
poll gone '\*\.\*' || fail "the browser stayed open"
("${PUSH[@]}" "/View():sendCmdMsg(40113)" >/dev/null 2>&1) &
REQUEST=$!
help_of "delete form" Supprimer 2 Escape
poll gone 'Supprimer' || fail "the delete form stayed open"
wait "$REQUEST"
echo "help opened:"; sed 's/^/    /' "$OUT/opened.txt" 2>/dev/null
[ "$(sed -n 's|.*/help/menu/||p' "$OUT/opened.txt" 2>/dev/null | tr '\n' ' ')" = "objet-chargerobjet.htm objet-supprimerarchive.htm " ] ||
  fail "the help pages are not those of 40070 and 40113"
! grep -i "not available" "$OUT/trace.log" || fail "the studio traced a missing service"
finish "library script e2e"
