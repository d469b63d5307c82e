#!/bin/bash
# End-to-end check of the profiled slab under Xvfb with real input (xdotool):
#  1. pushbuild puts four construction points (a 100 x 100 square) in the 3D view; "GRAPHIQUE",
#     "Prisme", "Prisme Droit à Bordure..." (40261) opened by their mnemonics (Alt+G, R, B) show
#     "Prisme Droit à Bordure Profilée"; Down in the profile list chooses "Quart de cercle", Tab and
#     "10" set H, Tab and Space untick "Circuit ouvert", "Supprimer dessus" and "Supprimer
#     dessous", Return (OK) makes the slab;
#  2. the page's elements are listed by script (type id and bounding box): one VOLOFFSET3D (36)
#     whose box is the square widened by the quarter round's run at height 0 to 10;
#  3. the slab selected, "&Graph Modifier..." (40028) opens the same dialog in editing mode
#     ("Appliquer", "Fermer"); Escape closes it;
#  4. Ctrl+S saves the project; the studio started again on the file lists the same element.
# Screenshots (slab-*.png) are compared at low resolution with tools/e2e_refs/ (MAKE_REFS=1 writes
# them from this run instead: look at each before committing it).
#   tools/slab_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=slab-e2e
source "$(dirname "$0")/e2e_session.sh"
start_studio || finish "slab e2e"

run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
TITLE="Prisme Droit à Bordure Profilée"
# The 3D page's elements as "type low high", one a line, into $OUT/$1.
list() {
  rm -f "$OUT/$1"
  run "local f = io.open('$OUT/$1.tmp', 'w') local e = View(1):getAtomList():listHead()
    while e do local lo, hi = e:getBBox()
      f:write(e:sn(), string.format(' %.2f %.2f %.2f  %.2f %.2f %.2f', lo[1], lo[2], lo[3], hi[1], hi[2], hi[3]), '\\n')
      e = e:listNext() end f:close() os.rename('$OUT/$1.tmp', '$OUT/$1')"
  cat "$OUT/$1" 2>/dev/null
}

MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
[ -n "$MAIN" ] || { fail "no main window"; finish "slab e2e"; }

# ---- 1. the slab from the menu ---------------------------------------------------------------------
run "local v = View(1) v:clearPoint() v:pushPoint(Vec3(0,0,0)) v:pushPoint(Vec3(100,0,0))
  v:pushPoint(Vec3(100,100,0)) v:pushPoint(Vec3(0,100,0))"
"${X[@]}" windowfocus --sync "$MAIN"
"${X[@]}" key alt+g
"${X[@]}" key r
"${X[@]}" key b
if poll dialog_shown "$TITLE"; then
  focus_window "$DIALOG"
  "${X[@]}" key Down
  "${X[@]}" key Tab ctrl+a
  "${X[@]}" type 10
  # Tab on to "Circuit ouvert", "Supprimer dessus" and "Supprimer dessous" (ticked for a new
  # slab) and untick them: a closed outline with both faces.
  "${X[@]}" key Tab space Tab Tab Tab space Tab space
  SHOT_WINDOW=$DIALOG shot_ref slab-1-create.png
  "${X[@]}" key Return
  poll gone "$TITLE" || fail "the dialog stayed open after Return"
else
  fail "GRAPHIQUE > Prisme > Prisme Droit à Bordure... showed no dialog"
fi

# ---- 2. the element ----------------------------------------------------------------------------------
echo "--- the 3D page's elements (type, low and high corners):"
BEFORE=$(list before.txt)
echo "$BEFORE"
# The quarter round runs out 9.80 at its first point (1/8 along its span: the span's start is not kept).
expected="36 -9.80 -9.80 0.00  109.80 109.80 10.00"
[ "$BEFORE" = "$expected" ] || fail "the page does not hold the slab (expected: $expected)"
run "View(1):sendCmdMsg(40017)"
shot_ref slab-2-page.png

# ---- 3. the edit reopens the dialog ------------------------------------------------------------------
run "local e = View(1):getAtomList():listHead() if e then e:select(true) end"
("${PUSH[@]}" "/View(1):sendCmdMsg(40028)" >/dev/null 2>&1 &)
if poll dialog_shown "$TITLE"; then
  focus_window "$DIALOG"
  SHOT_WINDOW=$DIALOG shot_ref slab-3-edit.png
  "${X[@]}" key Escape
  poll gone "$TITLE" || fail "Escape (\"Fermer\") did not close the editing dialog"
else
  fail "40028 did not reopen the dialog"
fi
AFTER_EDIT=$(list edited.txt)
[ "$AFTER_EDIT" = "$BEFORE" ] || fail "closing the edit without a change changed the slab: $AFTER_EDIT"

# ---- 4. saved and reopened ---------------------------------------------------------------------------
# The name typed over the file dialog's field and read back; the keys only while it holds the focus.
save_through_dialog "$MAIN" "$OUT/slab"
saved() { [ -s "$OUT/slab.320" ]; }
poll saved || fail "Ctrl+S wrote no $OUT/slab.320"
restart_studio "$OUT/slab.320" || finish "slab e2e"
REOPENED=$(list reopened.txt)
echo "--- after reopening: $REOPENED"
[ "$REOPENED" = "$BEFORE" ] || fail "the reopened project does not hold the same slab"
run "View(1):sendCmdMsg(40017)"
shot_ref slab-4-reopened.png
finish "slab e2e"
