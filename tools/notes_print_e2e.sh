#!/bin/bash
# End-to-end check of printing and note pages in the studio under Xvfb: pushbuild draws a polygon
# on the 2D page; the print setup (File menu) takes the "PDF" printer, Ctrl+P prints the page
# through the print dialog and the file dialog to a PDF file that pdfinfo, pdfimages and pdftoppm
# read back (one page, its bands drawn by the shared context as the settings leave it, the polygon
# where it belongs); a note page made from the tab menu
# gets "2+3=", Enter and Tab, which write the 5, a new line and a tab, and the screen must show the 5;
# the project is saved with Ctrl+S, the studio is ended
# and started again on the file, and the note page comes back with its text.
#   tools/notes_print_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=notes-print-e2e
source "$(dirname "$0")/e2e_session.sh"
push() {
  local reply rc
  echo "\$ pushbuild $1"
  reply=$(timeout 60 "${PUSH[@]}" "$1" 2>&1); rc=$?
  grep -v '^compile\|^=>' <<<"$reply"; echo "exit $rc"
  [ "$rc" = 0 ] || fail "pushbuild $1: exit $rc"
}
ids() { "${X[@]}" search --onlyvisible --name '' 2>/dev/null | sort; }
# new_window BEFORE: the id of a visible window that was not in the list BEFORE (for poll).
new_window() { NEW=$(comm -13 <(echo "$1") <(ids) | tail -1); [ -n "$NEW" ]; }
window() {
  local id
  titled() { id=$("${X[@]}" search --onlyvisible --name "^$1\$" 2>/dev/null | head -1); [ -n "$id" ]; }
  poll titled "$1"; echo "$id"
}
# The studio's main window, once shown (MAIN).
main_shown() { MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' 2>/dev/null | head -1); [ -n "$MAIN" ]; }
tabs() {
  timeout 10 "${PUSH[@]}" "/local t = {} for i = 1, 9 do local ok, v = pcall(View, i) if not ok or not v or v:name() == '' then break end t[#t + 1] = v:name() end error('TABS ' .. table.concat(t, ' | '), 0)" 2>&1 | tr -d '\r' | grep -v '^compile' | grep -o 'TABS .*' | cut -c6-
}

start_studio || finish "notes print e2e"
# A triangle from (40, 40) to (200, 160) model units on the 2D page; the check of the PDF reads the
# page's scale (paper millimetres per model unit).
push "/=View(2):addAtom(Atom('POLYG2D', {Vec3(40,40), Vec3(200,40), Vec3(120,160)}))"
poll main_shown || { fail "the studio showed no main window"; finish "notes print e2e"; }
keys_to "$MAIN" ctrl+F6
on2D() { "${PUSH[@]}" "/assert(View():name() == 'Page2D')" 2>/dev/null | grep -q '^OK$'; }
poll on2D || fail "Ctrl+F6 did not show the 2D page"

# The print setup from the File menu: its printer list holds "PDF", the default without queues.
BEFORE=$(ids)
keys_to "$MAIN" alt+f
poll new_window "$BEFORE" || { fail "Alt+F opened no menu"; finish "notes print e2e"; }
MENU=$NEW
shot notes-print-0-menu.png
BEFORE=$(ids)
menu_keys "$MENU" c
poll new_window "$BEFORE" || { fail "the menu's C opened no print setup"; finish "notes print e2e"; }
SETUP=$NEW
focus_window "$SETUP"
shot notes-print-1-setup.png
keys_to "$SETUP" Return
closed() { ! ids | grep -qx "$1"; }
poll closed "$SETUP" || fail "the print setup stayed open"

# Ctrl+P: the print dialog, then the PDF printer's file.
BEFORE=$(ids)
keys_to "$MAIN" ctrl+p
poll new_window "$BEFORE" || { fail "Ctrl+P showed no print dialog"; finish "notes print e2e"; }
PRINT=$NEW
focus_window "$PRINT"
# Clicked where its button is: once it is painted where it stays.
window_settled "$PRINT" print-look.png || fail "the print dialog was never painted"
shot notes-print-2-dialog.png
BEFORE=$(ids)
# A click on "Imprimer" (the button at the right of the copies; its text is the dialogs' OK).
read -r PX PY PW PH < <("${X[@]}" getwindowgeometry --shell "$PRINT" | awk -F= '/^(X|Y|WIDTH|HEIGHT)=/ {printf "%s ", $2}')
"${X[@]}" mousemove $((PX + PW * 84 / 100)) $((PY + PH * 64 / 100)) click 1
poll new_window "$BEFORE" || { fail "printing to PDF asked no file"; finish "notes print e2e"; }
FILE=$NEW
focus_window "$FILE"
shot notes-print-3-file.png
# The path typed over the proposed name, read back before it is taken.
type_to "$FILE" "$OUT/page.pdf" || finish "notes print e2e"
keys_to "$FILE" Return
printed() { [ -s "$OUT/page.pdf" ] && closed "$PRINT" && pdfinfo "$OUT/page.pdf" >/dev/null 2>&1; }
poll printed || fail "no PDF written at $OUT/page.pdf"
pdfinfo "$OUT/page.pdf" | grep -E '^(Pages|Page size):'
PAGES=$(pdfinfo "$OUT/page.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')
[ "$PAGES" = 1 ] || fail "the PDF has ${PAGES:-no} pages, expected 1"
pdfinfo "$OUT/page.pdf" | grep -q 'Page size: .*(A4)' || fail "the PDF's page is not A4"
# The bands are the PDF's pictures: a grid of them, together as large as the printable area at
# 300 dpi (A4 less 10 mm margins: about 2244 x 3271 pixels, each band drawn once).
pdfimages -list "$OUT/page.pdf" | tee "$OUT/images.txt" | head -8
BANDS=$(awk 'NR > 2' "$OUT/images.txt" | wc -l)
WIDEST=$(awk 'NR > 2 {print $4}' "$OUT/images.txt" | sort -n | tail -1)
echo "bands: $BANDS, widest $WIDEST pixels"
[ "$BANDS" -ge 1 ] || fail "the PDF holds no band"
[ "${WIDEST:-0}" -ge 32 ] && [ $((WIDEST % 32)) = 0 ] || fail "a band of ${WIDEST:-0} pixels is no multiple of 32"
# "Imprimer avec OpenGL générique" is off unless the settings turn it on: the shared context draws
# the bands, each no wider than the screen (1280 pixels; a bitmap context's are 1920 wide here).
[ "${WIDEST:-0}" -le 1280 ] || fail "bands of ${WIDEST:-0} pixels: not drawn by the shared context, the generic setting being off"
# The page at the printer's resolution: the triangle's pixels are where the page puts them. The
# default page setup: A4 landscape (297 x 210 mm) at 1/25, 0.4 paper millimetres a model unit, so
# the triangle spans x 16..80 mm and y 16..64 mm from the lower-left corner: at 300 dpi, pixels
# 189..945 across and 1724..2291 down.
pdftoppm -r 300 -png -singlefile "$OUT/page.pdf" "$OUT/page"
BOX=$(convert "$OUT/page.png" -colorspace gray -threshold 60% -negate -trim -format '%w %h %X %Y' info: 2>/dev/null | tr -d '+')
echo "dark pixels of the PDF at 300 dpi: width height left top = $BOX (expected about 756 567 189 1724)"
read -r BW BH BX BY <<<"$BOX"
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(d < 20 && d > -20) }'; }
near "${BX:-0}" 189 && near "${BY:-0}" 1724 && near "${BW:-0}" 756 && near "${BH:-0}" 567 ||
  fail "the triangle is not where the page puts it in the PDF ($BOX)"
convert "$OUT/page.png" -resize 25% "$OUT/notes-print-4-pdf.png"

# A note page from the Window menu's new page: name, then the kind "Notes".
BEFORE=$(ids)
keys_to "$MAIN" alt+n
poll new_window "$BEFORE" || { fail "Alt+N opened no menu"; finish "notes print e2e"; }
MENU=$NEW
BEFORE=$(ids)
menu_keys "$MENU" n
poll new_window "$BEFORE" || { fail "the menu's N opened no new-page dialog"; finish "notes print e2e"; }
DIALOG=$NEW
focus_window "$DIALOG"
window_settled "$DIALOG" new-page-look.png || fail "the new-page dialog was never painted"
type_to "$DIALOG" "Calcul" || finish "notes print e2e"
# A click on the kind "Notes" (its mnemonic is the name's too).
read -r DX DY DW DH < <("${X[@]}" getwindowgeometry --shell "$DIALOG" | awk -F= '/^(X|Y|WIDTH|HEIGHT)=/ {printf "%s ", $2}')
"${X[@]}" mousemove $((DX + DW * 10 / 100)) $((DY + DH * 78 / 100)) click 1
shot notes-print-5-new-note.png
keys_to "$DIALOG" Return
poll closed "$DIALOG" || fail "the new-page dialog stayed open"
# The note page's text takes the keys: "2+3=" and Enter write the 5 and a new line, Tab a tab.
"${X[@]}" mousemove 400 300 click 1
"${PUSH[@]}" /=0 >/dev/null 2>&1
[ "$(focused_window)" = "$MAIN" ] || { fail "the main window lost the focus before the note's keys"; finish "notes print e2e"; }
"${X[@]}" type --delay 40 "2+3="
"${X[@]}" key Return Tab
"${X[@]}" type --delay 40 "fin"
# What the page shows: the widths of its first two lines of ink, "2+3=5" and "fin" (5 and 3
# characters of a fixed-pitch font), so the first must be well over the second's.
INK=$(cat <<'PY'
import sys
# PBM (P1) from stdin: the widths of the bands of rows that hold ink, top to bottom.
tokens = sys.stdin.read().split()
assert tokens[0] == 'P1'
w, h = int(tokens[1]), int(tokens[2])
bits = ''.join(tokens[3:])
rows = [bits[y * w:(y + 1) * w] for y in range(h)]
bands, current = [], None
for row in rows:
    if '1' in row:
        l, r = row.index('1'), row.rindex('1')
        current = [min(current[0], l), max(current[1], r)] if current else [l, r]
    elif current:
        bands.append(current[1] - current[0] + 1)
        current = None
if current:
    bands.append(current[1] - current[0] + 1)
print(' '.join(map(str, bands)))
PY
)
ink_widths() { convert "$OUT/$1" -crop 400x80+84+190 +repage -colorspace gray -threshold 60% -compress none pbm:- | python3 -c "$INK"; }
shows_result() { set -- $(ink_widths notes-print-6-note.png); [ $# -ge 2 ] && [ $(($1 * 10)) -ge $(($2 * 14)) ]; }
shot_when notes-print-6-note.png shows_result ||
  fail "the note page does not show 2+3=5 above fin (ink widths $(ink_widths notes-print-6-note.png))"

# Saved with Ctrl+S through the file dialog.
save_through_dialog "$MAIN" "$OUT/saved" || finish "notes print e2e"
saved() { [ -s "$OUT/saved.320" ]; }
poll saved || fail "Ctrl+S wrote no $OUT/saved.320"
# The bytes "2+3=5" CR LF tab "fin" in the file (grep would take the LF as a second pattern).
holds_note() { python3 -c 'import sys; sys.exit(b"2+3=5\r\n\tfin" not in open(sys.argv[1], "rb").read())' "$OUT/saved.320"; }
holds_note && echo "the note record holds \"2+3=5\" CR LF tab \"fin\"" ||
  fail "the saved project does not hold the note's text 2+3=5 CR LF tab fin"
echo "--- the studio started again on the saved project"
restart_studio "$OUT/saved.320" || finish "notes print e2e"
poll main_shown || { fail "the studio showed no main window"; finish "notes print e2e"; }
# The note page is the third tab: Ctrl+F6 twice from the first.
keys_to "$MAIN" ctrl+F6 ctrl+F6
shot_when notes-print-7-reopened.png true
# Saved again under its name (no dialog): the note page came back with its text.
rm -f "$OUT/saved.320"
# Save (Ctrl+S) is greyed while the document is unchanged, as its menu item is: the reopened
# project is marked changed first.
"${PUSH[@]}" "/View(1):setModified()" >/dev/null 2>&1 || fail "the reopened project could not be marked changed"
keys_to "$MAIN" ctrl+s
poll saved || fail "the reopened project was not saved again"
holds_note && echo "saved again: the note record still holds its text" ||
  fail "the reopened note page lost its text"
finish "notes print e2e"
