#!/bin/bash
# End-to-end check of the legacy elements of old documents under Xvfb:
#  1. pushbuild places four boxes named RUNIC-A to RUNIC-D; Ctrl+S saves the project;
#  2. tools/runic_fixture.py puts a legacy RUNIC3D record in each box's place (A: a CORPUS50 cabinet
#     body, B: a FENETRE50 window with its word in lower case, C: a word nobody converts, D: a
#     FENETRE50 without its block);
#  3. the studio opens that document: pushbuild lists the elements read. B is the scripted window
#     "fabric/fenetre" built at 120 x 140 x 10; C and D stay RUNIC3D elements; A becomes a cabinet
#     body (CORPUS3D) when the studio has one, else stays. The page is photographed lit (with a
#     cabinet body, as runic-1-opened-body.png);
#  4. Ctrl+S writes the document again: the kept element C is in it byte for byte as it was read.
# Screenshots (runic-*.png) are compared with tools/e2e_refs/ (MAKE_REFS=1 writes them from this
# run instead: look at each before committing it).
#   tools/runic_e2e.sh [build folder] [output folder]
set -u
E2E_NAME=runic-e2e
source "$(dirname "$0")/e2e_session.sh"
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
PROGRAM="$OUT/program"
mkdir -p "$PROGRAM"
cp -r "$SOURCE/data_files/." "$PROGRAM/"
ENVS+=(MODELITH_HOME="$PROGRAM")
stop() { end_process "$STUDIO"; STUDIO=; }
start_studio || finish "runic e2e"

run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
main_window() { MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1); [ -n "$MAIN" ]; }
poll main_window || { fail "no main window"; finish "runic e2e"; }

# ---- 1. four boxes, saved ------------------------------------------------------------------------------
run_lua "local v = View(1)
  local function box(slot, x, r, g, b)
    local e = Atom('BOX3D', {x, 0, 0}, {x + 10, 10, 10}) e:setName('RUNIC-' .. slot) e:setColor(Color(r, g, b)) v:addAtom(e)
  end
  box('A', 0, 0.8, 0.6, 0.4) box('B', 100, 0.3, 0.5, 0.8) box('C', 260, 0.5, 0.8, 0.3) box('D', 320, 0.8, 0.3, 0.3)
  say('made')"
grep -qx made "$OUT/answer.txt" || fail "the boxes were not made: $(cat "$OUT/answer.txt")"
# The name typed over the file dialog's field and read back; the keys only while it holds the focus.
save_through_dialog "$MAIN" "$OUT/plain"
saved() { [ -s "$OUT/plain.320" ]; }
poll saved || { fail "Ctrl+S wrote no $OUT/plain.320"; finish "runic e2e"; }
stop

# ---- 2. the legacy document ----------------------------------------------------------------------------
python3 "$SOURCE/tools/runic_fixture.py" document "$OUT/plain.320" "$OUT/legacy.320" ||
  { fail "the legacy records were not written"; finish "runic e2e"; }

# ---- 3. opened: replaced and kept elements ---------------------------------------------------------------
restart_studio "$OUT/legacy.320" || finish "runic e2e"
poll main_window || { fail "no main window"; finish "runic e2e"; }
LIST="local out = {} local e = View(1):getAtomList():listHead()
  while e do local lo, hi = e:getBBox()
    local kind = e:sn() == 44 and e:getTypeName() or tostring(e):match('Type=(%w+)')
    local what = e:sn() == 22 and e:call('wordname') or (e:sn() == 44 and (e:getNextIndex() - 1) or '-')
    out[#out + 1] = string.format('%d %s %s  %.1f %.1f %.1f  %.1f %.1f %.1f', e:sn(), kind, tostring(what),
      lo[1], lo[2], lo[3], hi[1], hi[2], hi[3])
    e = e:listNext() end
  table.sort(out) say(table.concat(out, '\\n'))"
run_lua "$LIST"
READ=$(cat "$OUT/answer.txt")
line() { echo "$READ" | grep -E "$1" | head -1; }
WINDOW=$(line '^44 fenetre ')
[ -n "$WINDOW" ] || fail "FENETRE50 did not become the scripted window: $READ"
echo "$WINDOW" | awk '$3 > 0 && $4 == 100.0 && $5 == 0.0 && $6 == 0.0 && $7 == 220.0 && $8 == 140.0 && $9 == 10.0 {ok = 1}
  END {exit !ok}' || fail "the window is not built at 120 x 140 x 10 from x = 100: $WINDOW"
[ -n "$(line '^22 RUNIC3D OLDWORD ')" ] || fail "the unknown word was not kept: $READ"
[ -n "$(line '^22 RUNIC3D FENETRE50 ')" ] || fail "the window without its block was not kept: $READ"
run_lua "say(pcall(Atom, 'CORPUS3D'))"
PICTURE=runic-1-opened.png
if grep -qx true "$OUT/answer.txt"; then
  PICTURE=runic-1-opened-body.png # the cabinet body is in the picture too
  BODY=$(line '^38 ')
  echo "$BODY" | awk '$4 == 0.0 && $5 == 0.0 && $6 == 0.0 && $7 == 60.0 && $8 == 80.0 && $9 == 55.0 {ok = 1} END {exit !ok}' ||
    fail "CORPUS50 did not become a 60 x 80 x 55 cabinet body: $READ"
else
  echo "--- the studio has no cabinet body yet: CORPUS50 stays"
  [ -n "$(line '^22 RUNIC3D CORPUS50 ')" ] || fail "CORPUS50 is neither kept nor replaced: $READ"
fi
[ "$(echo "$READ" | wc -l)" -eq 4 ] || fail "expected four elements: $READ"
run "View(1):sendCmdMsg(40022) View(1):setViewRotation({0.4, 0.5, 0}) View(1):sendCmdMsg(40017) View(1):clearPoint()"
shot_ref "$PICTURE"

# ---- 4. written again --------------------------------------------------------------------------------------
BEFORE=$(stat -c %Y.%s "$OUT/legacy.320")
touch -d '2000-01-01' "$OUT/legacy.320"
# Save (Ctrl+S) is greyed while the document is unchanged, as its menu item is: the reopened
# document is marked changed first.
run "View(1):setModified()"
"${X[@]}" windowfocus --sync "$MAIN"
"${X[@]}" key --window "$MAIN" ctrl+s
rewritten() { [ "$(stat -c %Y "$OUT/legacy.320")" -gt 946684800 ]; }
poll rewritten || fail "Ctrl+S did not write $OUT/legacy.320 again ($BEFORE)"
python3 "$SOURCE/tools/runic_fixture.py" holds "$OUT/legacy.320" "$OUT/legacy.320.C.record" ||
  fail "the kept element was not written back as it was read"
finish "runic e2e"
