#!/bin/bash
# End-to-end save and reopen of the studio's real pages under Xvfb: pushbuild puts elements on the
# 3D and the 2D view, Ctrl+S saves the unnamed project through the file dialog, the studio starts
# again on the saved file and pushbuild checks what each page holds. A template that cannot be read
# then says why in one box and leaves no name to save over. Screenshots of the dialog and of the
# reopened project.
#   tools/studio_save_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=studio-save-e2e
source "$(dirname "$0")/e2e_session.sh"
# push <request> [text its reply must hold]: prints the reply; without a text, the request must
# have run without an error ("OK").
push() {
  local reply rc
  echo "\$ pushbuild $1"
  reply=$(timeout 60 "${PUSH[@]}" "$1" 2>&1); rc=$?
  grep -v '^compile\|^=>' <<<"$reply"; echo "exit $rc"
  [ "$rc" = 0 ] || fail "pushbuild $1: exit $rc"
  grep -qx -- "${2:-OK}" <<<"$reply" || fail "pushbuild $1: no line \"${2:-OK}\" in the reply"
}
# A request is one expression: the check is a function called at once.
COUNTS="(function() local a, b = View(1):getAtomList():listSize(), View(2):getAtomList():listSize()"
COUNTS="$COUNTS assert(a == 2 and b == 2, 'pages hold ' .. a .. ' and ' .. b .. ' elements') end)()"

start_studio || finish "studio save e2e"
push "/=View(1):addAtom(Atom('BOX3D'))"
push "/=View(1):addAtom(Atom('GROUP', Atom('BOX3D')))"
push "/=View(2):addAtom(Atom('POLYG2D', {Vec3(40,40), Vec3(200,40), Vec3(120,160)}))"
push "/=View(2):addAtom(Atom('TEXT2D', 'Modelith', 10))"
push "/=$COUNTS"
MAIN=$("${X[@]}" search --name '^Modelith-3D' | head -1)
"${X[@]}" windowfocus --sync "$MAIN"
BEFORE=$(window_list)
"${X[@]}" key --window "$MAIN" ctrl+s
# The dialog is the new window with a title; the keys go to it once it has the focus.
poll opened_dialog "$BEFORE" || fail "Ctrl+S showed no file dialog"
DIALOG=$OPENED
echo "\$ Ctrl+S, then the file name typed in the dialog: $OUT/saved"
type_to "$DIALOG" "$OUT/saved"
import -display "$DISPLAY_NUM" -window root "$OUT/dialog.png"
return_closes "$DIALOG"
saved() { [ -s "$OUT/saved.320" ]; }
poll saved
ls -l "$OUT/saved.320" | awk '{print $1, $5, $NF}'
[ -s "$OUT/saved.320" ] || fail "Ctrl+S wrote no $OUT/saved.320"
titled() { TITLE=$("${X[@]}" getwindowname "$MAIN"); [ "$TITLE" = "Modelith-3D - [saved.320]" ]; }
poll titled || fail "the title does not name the saved file"
echo "title: $TITLE"
echo "--- the studio started again on the saved project"
restart_studio "$OUT/saved.320" || finish "studio save e2e"
push "/=$COUNTS"
push "/=assert(View(2):getAtomList():listSize() == 3, 'a wrong count is an error')" "(command line):1: a wrong count is an error"
MAIN=$("${X[@]}" search --name '^Modelith-3D' | head -1)
TITLE=$("${X[@]}" getwindowname "$MAIN"); echo "title: $TITLE"
[ "$TITLE" = "Modelith-3D - [saved.320]" ] || fail "the reopened studio's title does not name the file"
"${X[@]}" windowfocus --sync "$MAIN"
"${X[@]}" key --window "$MAIN" ctrl+F6
on2D() { "${PUSH[@]}" "/assert(View():name() == 'Page2D')" 2>/dev/null | grep -q '^OK$'; }
poll on2D || fail "Ctrl+F6 did not show the 2D page"
shot reopened.png
echo "--- a template that cannot be read: after the header question one box says why, and the emptied"
echo "    window no longer bears the saved project's name, which is left as it was"
head -c 64 /dev/zero | tr '\0' Z >"$OUT/garbage.320"
cp "$OUT/saved.320" "$OUT/saved.kept"
# The box is the one window beside the main window; Return gives it its default answer.
answer_box() {
  local box
  box=$(comm -13 <("${X[@]}" search --onlyvisible --name '^Modelith-3D' | sort) <(window_list) | head -1)
  need_window "$box" "$1" || return 1
  keys_to "$box" Return
  poll window_gone "$box" || fail "$1 did not close"
}
BASE=$(visible_windows)
if menu_file_dialog b "Fichier - Nouveau Basé sur" "$OUT/garbage.320"; then
  poll box_says "Voulez-vous tenter le chargement" || fail "no question on the template's header: [$SAID]"
  answer_box "the header question"
  poll box_says "Impossible d'ouvrir le fichier [$OUT/garbage.320]: the header is invalid." ||
    fail "no box saying why the template was not opened: [$SAID]"
  echo "the box: $SAID"
  answer_box "the template's box"
  TITLE=$("${X[@]}" getwindowname "$MAIN"); echo "title: $TITLE"
  [[ "$TITLE" != *saved.320* ]] || fail "the emptied window still bears the saved project's name"
fi
cmp -s "$OUT/saved.320" "$OUT/saved.kept" || fail "the saved project was changed"
echo "--- screenshots: $OUT/dialog.png (the Save As dialog) $OUT/reopened.png (the 2D page after Ctrl+F6)"
finish "studio save e2e"
