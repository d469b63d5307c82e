#!/bin/bash
# End-to-end check that scripts cannot break the ownership of the studio's elements, under Xvfb:
# the sequences that once crashed or froze the studio run through pushbuild (and real keys for
# the user's delete, undo and save), each refused with a script error where it must be, and after
# each the studio must still answer a script that walks the pages:
#   - a box made by command 40007, then its page list's head destroyed and the view refreshed;
#   - a box added by addAtom, then destroyed, grouped, placed again;
#   - a box the user deleted (Delete key), added again by the script, then Ctrl+Z;
#   - the saved project read with Atom('FILE', path), the head of its page groups destroyed, then
#     the file group itself;
#   - a million groups nested inside one another, then getBBox.
#   tools/ownership_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=ownership-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "ownership e2e"
# run <script>: runs it in the studio inside a protected call; what it says (say(x)), and the
# error it raised, go to $OUT/answer.txt and the terminal.
run() {
  rm -f "$OUT/answer.txt"
  "${PUSH[@]}" "/local f = io.open('$OUT/answer.txt', 'w') local function say(s) f:write(tostring(s), '\\n') end local ok, err = pcall(function() $1 end) if not ok then say('ERROR ' .. tostring(err)) end f:close()" >/dev/null 2>&1
  sed 's/^/    /' "$OUT/answer.txt" 2>/dev/null
}
# refused <text> <script>: the script must fail with an error holding the text.
refused() {
  local text=$1 script=$2
  echo "\$ $script"
  run "$script"
  grep -qF "$text" "$OUT/answer.txt" 2>/dev/null || fail "not refused with '$text': $script"
}
# alive <step>: the studio answers a script that walks and counts every page's elements.
alive() {
  run "local n = 0 for t = 1, 2 do local e = View(t):getAtomList():listHead() while e do n = n + 1 e = e:listNext() end end say('ALIVE ' .. n)"
  if ! session_child "$STUDIO"; then
    fail "the studio is gone after $1"
    return 1
  fi
  grep -q '^ALIVE' "$OUT/answer.txt" 2>/dev/null || fail "the studio does not answer after $1"
}
count() {
  run "say('COUNT ' .. View(1):getAtomList():listSize())" >/dev/null
  sed -n 's/^COUNT \([0-9]*\).*/\1/p' "$OUT/answer.txt" 2>/dev/null | head -1
}

echo "--- a box made by command 40007, then the head of the page list destroyed"
run "local v = View(1) v:clearPoint() v:pushPoint(Vec3(0,0,0)) v:pushPoint(Vec3(200,150,100)) v:sendCmdMsg(40007)"
[ "$(count)" = 1 ] || fail "command 40007 made no box"
refused "Cannot destroy an atom that a list holds" "View(1):getAtomList():listHead():destroy()"
run "View(1):refresh()"
alive "destroying the head of the page list" || finish "ownership e2e"

echo "--- a box added by addAtom, then destroyed, grouped and placed again"
run "b = Atom('BOX3D', Vec3(300,0,0), Vec3(400,100,100)) View(1):addAtom(b)"
refused "Cannot destroy an atom that a list holds" "b:destroy()"
refused "another list holds" "Atom('GROUP', b)"
refused "another list holds" "View(1):placeAtom(b)"
run "View(1):refresh()"
alive "destroying, grouping and placing a held box" || finish "ownership e2e"
[ "$(count)" = 2 ] || fail "the page does not hold its two boxes"

echo "--- the user deletes the script's box; the script adds it again; Ctrl+Z"
MAIN=$("${X[@]}" search --name '^Modelith-3D' | head -1)
"${X[@]}" windowfocus --sync "$MAIN"
"${X[@]}" mousemove 640 450 sleep 0.3 key Delete
count_is() { [ "$(count)" = "$1" ]; }
poll count_is 1 || fail "the Delete key did not delete the selected box"
refused "another list holds" "View(1):addAtom(b)"
refused "Cannot destroy an atom that a list holds" "b:destroy()"
"${X[@]}" key ctrl+z
poll count_is 2 || fail "the undo did not bring the box back once"
alive "the undo" || finish "ownership e2e"
run "View(1):refresh() assert(View(1):getAtomList():listTail():uid() == b:uid()) say('BACK')"
grep -q BACK "$OUT/answer.txt" || fail "the box that came back is not the script's"

echo "--- the project saved, read again with Atom('FILE', path)"
# The name typed over the file dialog's field and read back; the keys only while it holds the focus.
save_through_dialog "$MAIN" "$OUT/saved"
saved() { [ -s "$OUT/saved.320" ]; }
poll saved || fail "the project was not saved"
run "local f = Atom('FILE', '$OUT/saved.320') local n = 0 local g = f:listHead() while g do n = n + g:listSize() g = g:listNext() end say('FILE ' .. f:listSize() .. ' ' .. n) file = f"
grep -q "FILE 2 2" "$OUT/answer.txt" || fail "Atom('FILE') did not give the two pages with the two boxes"
refused "Cannot destroy an atom that a list holds" "file:listHead():destroy()"
run "file:destroy() say('DESTROYED')"
grep -q DESTROYED "$OUT/answer.txt" || fail "the file group could not be destroyed"
alive "destroying the file group" || finish "ownership e2e"

echo "--- a million nested groups, then getBBox"
refused "Cannot link groups nested more than 250 deep" \
  "nested = Atom('GROUP', Atom('BOX3D')) for i = 1, 1000000 do nested = Atom('GROUP', nested) end"
run "local lo, hi = nested:getBBox() say('BBOX ' .. tostring(hi)) nested:destroy()"
grep -q BBOX "$OUT/answer.txt" || fail "getBBox of the deepest group failed"
alive "the nested groups"
finish "ownership e2e"
