#!/bin/bash
# End-to-end check of the copy of a 2D page's selection as an enhanced metafile, under Xvfb with
# real input (xdotool): pushbuild puts on "Page2D" a triangle (40,40) (200,40) (120,160) filled
# with horizontal hatches, a rectangle (100,100)-(250,200) with a solid fill and a dotted outline,
# the text "Modelith" and the text "Ignored"; all but the last are selected. The page's tab is
# clicked and Ctrl+C copies the selection: the clipboard offers the page's own elements and
# "image/emf", whose metafile (read back with xclip) holds, in list order, the two figures at
# hundredths of a millimetre (a model unit is a millimetre: 100 logical units), the hatched and the
# solid brush, the dotted pen, and the selected text only. Inkscape reads the metafile when it is
# there. Everything runs in a fresh folder with its own home and runtime folder; only the processes
# started here are ended.
#   tools/copy2d_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=copy2d-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "copy2d e2e"

"${PUSH[@]}" "/local v = View(2)
  local p = Atom('POLYG2D', {Vec3(40,40), Vec3(200,40), Vec3(120,160)}) p:setStyle2D({fillStyle = 4}) v:addAtom(p)
  local q = Atom('POLYG2D', {Vec3(100,100), Vec3(250,100), Vec3(250,200), Vec3(100,200)})
  q:setStyle2D({fillStyle = 0, lineStyle = 1}) v:addAtom(q)
  local t = Atom('TEXT2D', 'Modelith', 10) v:addAtom(t)
  local u = Atom('TEXT2D', 'Ignored', 10) v:addAtom(u)
  u:select(false) p:select() q:select() t:select()" >/dev/null || fail "pushbuild did not put the drawing"

# The page's elements: "type selected|free" per line, then the page's name.
state() {
  rm -f "$OUT/state.txt"
  "${PUSH[@]}" "/local v = View() local f = io.open('$OUT/state.tmp', 'w')
    local e = v:getAtomList():listHead()
    while e do f:write(e:typeName(), e:isSelected() and ' selected' or ' free', '\\n') e = e:listNext() end
    f:write('name ', v:name(), '\\n') f:close() os.rename('$OUT/state.tmp', '$OUT/state.txt')" >/dev/null 2>&1
  cat "$OUT/state.txt" 2>/dev/null
}
# The tab of the second page (TAB_X, TAB_Y move it).
"${X[@]}" mousemove "${TAB_X:-975}" "${TAB_Y:-776}" click 1
shown() { [[ "$(state)" == *"name Page2D"* ]]; }
poll shown || fail "the tab did not show Page2D"
STATE=$(state)
echo "$STATE"
[ "$(grep -c ' selected$' <<<"$STATE")" = 3 ] || fail "three elements should be selected"

clip() { "${ENVS[@]}" DISPLAY="$DISPLAY_NUM" timeout 10 xclip -selection clipboard "$@" 2>/dev/null; }
printf '' | clip
MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
keys_to "$MAIN" ctrl+c
offered() { clip -t TARGETS -o | grep -qx 'image/emf'; }
poll offered || fail "Ctrl+C put no enhanced metafile on the clipboard"
clip -t TARGETS -o | grep -qx 'application/x-modelith5-2d' || fail "Ctrl+C put no 2D elements on the clipboard"
clip -t image/emf -o >"$OUT/copy.emf"
ls -l "$OUT/copy.emf"

# The metafile's records, as "what" lines the checks below look for.
/usr/bin/python3 - "$OUT/copy.emf" >"$OUT/records.txt" <<'EOF' || fail "the metafile could not be read"
import struct, sys
b = open(sys.argv[1], 'rb').read()
assert len(b) >= 108 and struct.unpack_from('<I', b, 0)[0] == 1 and b[40:44] == b' EMF', 'no metafile header'
o = 0
while o + 8 <= len(b):
    t, s = struct.unpack_from('<II', b, o)
    assert s >= 8 and o + s <= len(b), 'a broken record at %d' % o
    if t == 27:
        print('move %d %d' % struct.unpack_from('<ii', b, o + 8))
    elif t == 39:
        print('brush style %d colour %06x hatch %d' % struct.unpack_from('<III', b, o + 12))
    elif t == 95:
        print('pen style %x width %d' % struct.unpack_from('<II', b, o + 28))
    elif t == 63:
        print('stroke and fill')
    elif t == 84:
        count, at = struct.unpack_from('<II', b, o + 44)
        print('text ' + b[o + at:o + at + 2 * count].decode('utf-16-le'))
    o += s
assert o == len(b) and struct.unpack_from('<I', b, o - 20)[0] == 14, 'the metafile does not end with its end record'
EOF
cat "$OUT/records.txt"
expect() { grep -qx "$1" "$OUT/records.txt" || fail "the metafile holds no \"$1\" ($2)"; }
expect "move 4000 4000" "the triangle's first point at 40 mm"
expect "move 10000 10000" "the rectangle's first point at 100 mm"
expect "brush style 2 colour ffffff hatch 0" "the triangle's horizontal hatches"
expect "brush style 0 colour ffffff hatch 0" "the rectangle's solid fill"
expect "pen style 10007 width 40" "the rectangle's dotted pen"
expect "text Modelith" "the selected text"
[ "$(grep -c '^stroke and fill$' "$OUT/records.txt")" = 2 ] || fail "both figures should be filled and stroked"
[ "$(grep -m1 -n '^move 4000' "$OUT/records.txt" | cut -d: -f1)" -lt "$(grep -m1 -n '^move 10000' "$OUT/records.txt" | cut -d: -f1)" ] ||
  fail "the figures are not in list order"
! grep -q '^text Ignored' "$OUT/records.txt" || fail "the text left unselected was copied"
if command -v inkscape >/dev/null; then
  inkscape "$OUT/copy.emf" --export-type=png --export-filename="$OUT/copy.png" >/dev/null 2>&1
  [ -s "$OUT/copy.png" ] || fail "Inkscape could not read the copied metafile"
fi

finish "copy2d e2e"
