#!/bin/bash
# End-to-end check of the 3D page's file exchange under Xvfb with real input (xdotool):
#  1. "Fichier / Importer" (40284) opened from the main menu's keys: a DXF written by ezdxf (lines,
#     polylines, a 3DFACE, nested turned and scaled block inserts) typed into the file dialog, the
#     form "Import DXF" answered with its preset "Import 3": one new group first in the page, its
#     elements as ezdxf reads the file;
#  2. the same command with a glTF made by "assimp export" (two mesh nodes): a group of two meshes;
#  3. the same command with an OBJ (two objects): the page gains one element first;
#  4. "Fichier / Exporter" (40286) with the OBJ choice, once after the DXF and once after all three
#     imports: the name typed without extension gives NAME.obj and NAME.mtl, which "assimp info"
#     reads with the DXF's faces, then those plus the glTF's and the OBJ's (four triangles each);
#  5. the same command with the model library's "Stanford Polygon Library" chosen in the dialog's
#     file types by the keyboard: the PLY holds as many faces as the OBJ of the same page;
#  6. the page photographed (exchange-1-page.png, compared with tools/e2e_refs/; MAKE_REFS=1 writes
#     it from this run instead: look at it before committing it);
#  7. a box 10^8 long added and the page exported as OBJ again: the box's end faces keep their
#     normals (1, 0, 0) and (-1, 0, 0); then exported over the files of step 4: the names hold the
#     same files (but for "mtllib"), nothing is left beside them and the studio holds no old file;
#  8. a DXF whose blocks insert blocks defined after them: the entities ezdxf reads; a 2D plan of
#     LWPOLYLINEs, CIRCLEs, an ARC and a TEXT: its polylines come in and a "Nota" box counts what
#     was left out; the page exported as DXF into a folder that takes no file (made immutable):
#     an "Erreur" box says so and no file is left.
#   tools/exchange_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=exchange-e2e
source "$(dirname "$0")/e2e_session.sh"
HERE=$(cd "$(dirname "$0")/.." && pwd)

# The files: ezdxf's DXF fixtures and the model library's own conversions.
/usr/bin/python3 "$HERE/data/tests/dxf_fixtures.py" "$OUT/dxf" >"$OUT/dxf.txt" || { fail "ezdxf wrote no fixtures"; finish "exchange e2e"; }
/usr/bin/python3 "$HERE/data/tests/model_fixtures.py" "$OUT/models" >"$OUT/models.txt" || { fail "assimp made no models"; finish "exchange e2e"; }

start_studio || finish "exchange e2e"
run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
[ -n "$MAIN" ] || { fail "no main window"; finish "exchange e2e"; }
# The page's top-level elements as "type children leaves", first to last, into $OUT/$1.
list() {
  rm -f "$OUT/$1"
  run "local f = io.open('$OUT/$1.tmp', 'w')
    local function leaves(e) if e:sn() ~= 1 then return 1 end local n, c = 0, e:listHead()
      while c do n = n + leaves(c) c = c:listNext() end return n end
    local e = View(1):getAtomList():listHead()
    while e do local kids = 0 if e:sn() == 1 then local c = e:listHead() while c do kids = kids + 1 c = c:listNext() end end
      f:write(e:sn(), ' ', kids, ' ', leaves(e), '\\n') e = e:listNext() end
    f:close() os.rename('$OUT/$1.tmp', '$OUT/$1')"
  cat "$OUT/$1" 2>/dev/null
}
# The faces "assimp info" reads in $1 (triangulated), into FACES; 0 when it cannot read it.
faces_of() {
  FACES=0
  /usr/bin/assimp info "$1" >"$1.info" 2>&1 || { fail "assimp cannot read $1"; return 1; }
  FACES=$(awk '/^Faces:/ {print $2}' "$1.info")
  echo "--- $1: $FACES faces (triangulated by assimp info)"
}
# The page exported as OBJ to $OUT/$1 (typed without extension): its faces into FACES.
export_obj() {
  FACES=0
  EXPORTED=$OUT/$1
  if menu_file_dialog r "Fichier / Exporter" "$OUT/$1"; then
    written() { [ -s "$EXPORTED.obj" ] && [ -s "$EXPORTED.mtl" ]; }
    poll written || { fail "the export wrote no $OUT/$1.obj and .mtl"; return 1; }
    faces_of "$OUT/$1.obj"
  fi
}
BASE=$(visible_windows)

# ---- 1. a DXF through "Import 3" ---------------------------------------------------------------------
run "View(1):sendCmdMsg(40022)"
if menu_file_dialog m "Fichier / Importer" "$OUT/dxf/inserts.dxf"; then
  if poll dialog_shown "Import DXF"; then
    focus_window "$DIALOG"
    SHOT_WINDOW=$DIALOG shot_ref exchange-0-form.png
    "${X[@]}" key Return
    poll gone "Import DXF" || fail "the form stayed open after Return"
  else
    fail "a DXF file asked no \"Import DXF\""
  fi
fi
dxf_in() { [ -n "$(list after-dxf.txt)" ]; }
poll dxf_in || fail "the DXF import added nothing"
echo "--- after the DXF import (type, children, leaves):"
cat "$OUT/after-dxf.txt"
# ezdxf's reading: every entity of the modelspace once the inserts are exploded.
EZ=$(awk '/^file inserts$/ {on = 1; next} /^file / {on = 0} on && /^entity/ {n++} END {print n}' "$OUT/dxf.txt")
[ "$(head -1 "$OUT/after-dxf.txt")" = "1 3 $EZ" ] ||
  fail "expected one group of three (a line, two placed blocks) holding the $EZ entities ezdxf reads"

# Its faces as the exporter writes them (the 3DFACE's quad and triangle in each placed block; the
# lines write none).
export_obj after-dxf
DXF_FACES=$FACES
[ "$DXF_FACES" -gt 0 ] || fail "the DXF's faces were not exported"

# ---- 2. a glTF through the model library --------------------------------------------------------------
if menu_file_dialog m "Fichier / Importer" "$OUT/models/base_gltf.gltf"; then
  gltf_in() { [ "$(list after-gltf.txt | wc -l)" = 2 ]; }
  poll gltf_in || fail "the glTF import added nothing"
fi
echo "--- after the glTF import:"
cat "$OUT/after-gltf.txt"
[ "$(head -1 "$OUT/after-gltf.txt")" = "1 2 2" ] || fail "expected the glTF's two mesh nodes as a group first"
# The meshes (type 42) of the group.
run_lua "local g = View(1):getAtomList():listHead() local c = g:listHead() local s = '' while c do s = s .. c:sn() .. ' ' c = c:listNext() end say(s)"
grep -qx "42 42 " "$OUT/answer.txt" || fail "the glTF's nodes did not become mesh elements"

# ---- 3. an OBJ through the studio's reader -------------------------------------------------------------
if menu_file_dialog m "Fichier / Importer" "$OUT/models/base.obj"; then
  obj_in() { [ "$(list after-obj.txt | wc -l)" = 3 ]; }
  poll obj_in || fail "the OBJ import added nothing"
fi
echo "--- after the OBJ import:"
cat "$OUT/after-obj.txt"
[ "$(tail -n 2 "$OUT/after-obj.txt")" = "$(cat "$OUT/after-gltf.txt")" ] || fail "the OBJ import did not go first"

# ---- 4. the page exported as OBJ ----------------------------------------------------------------------
# The DXF's faces, the glTF's four triangles and the OBJ's quad and two triangles (four triangulated).
export_obj exported
OBJ_FACES=$FACES
[ "$OBJ_FACES" = $((DXF_FACES + 8)) ] || fail "the exported OBJ holds $OBJ_FACES faces, not $((DXF_FACES + 8))"

# ---- 5. the page exported as PLY through the model library ---------------------------------------------
if menu_file_dialog r "Fichier / Exporter" "$OUT/exported.ply" "Stanford Polygon Library"; then
  ply_written() { [ -s "$OUT/exported.ply" ]; }
  poll ply_written || fail "the export wrote no $OUT/exported.ply"
fi
if [ -s "$OUT/exported.ply" ]; then
  head -c 3 "$OUT/exported.ply" | grep -qx ply || fail "the PLY export does not start with \"ply\""
  faces_of "$OUT/exported.ply"
  [ "$FACES" = "$OBJ_FACES" ] || fail "the PLY holds $FACES faces, the OBJ of the same page $OBJ_FACES"
fi

# ---- 6. the page ------------------------------------------------------------------------------------
run "View(1):sendCmdMsg(40022) View(1):setViewRotation({0.5, 0.6, 0}) View(1):sendCmdMsg(40017)"
shot_ref exchange-1-page.png

# ---- 7. the normals of a long element ------------------------------------------------------------------
# A box 10^8 long: the normals of its end faces, which its matrix shrinks by 10^-8 on their way to
# the file, still arrive as (1, 0, 0) and (-1, 0, 0), and no face takes the fallback diagonal.
run "View(1):addAtom(Atom('BOX3D', Vec3(0,0,0), Vec3(100000000,100,100)))"
export_obj long
if [ -s "$OUT/long.obj" ]; then
  tr -d '\r' <"$OUT/long.obj" | grep '^vn ' | sort -u >"$OUT/long-normals.txt"
  grep -qx 'vn 1 0 0' "$OUT/long-normals.txt" && grep -qx 'vn -1 0 0' "$OUT/long-normals.txt" ||
    fail "the long box's end faces lost their normals: $(tr '\n' ';' <"$OUT/long-normals.txt")"
  ! grep -q '^vn 0.57735' "$OUT/long-normals.txt" || fail "a face of the export took the fallback normal"
fi
# ---- 7b. the page exported again over the files of step 4 ------------------------------------------------
# The names take the new files (those of step 7 but for the "mtllib" line), nothing is left beside
# them, and the studio keeps no descriptor on the old files once it has let them go.
OLD_OBJ=$(stat -c %i "$OUT/exported.obj" 2>/dev/null) OLD_MTL=$(stat -c %i "$OUT/exported.mtl" 2>/dev/null)
if [ -s "$OUT/long.obj" ] && menu_file_dialog r "Fichier / Exporter" "$OUT/exported"; then
  replaced() { [ "$(stat -c %i "$OUT/exported.obj" 2>/dev/null)" != "$OLD_OBJ" ] &&
    [ "$(stat -c %i "$OUT/exported.mtl" 2>/dev/null)" != "$OLD_MTL" ]; }
  poll replaced || fail "the export over the files of step 4 did not replace them"
  cmp -s <(grep -v '^mtllib' "$OUT/long.obj") <(grep -v '^mtllib' "$OUT/exported.obj") &&
    cmp -s "$OUT/long.mtl" "$OUT/exported.mtl" || fail "the files exported over the old ones are not the page's"
  old_let_go() { ! ls -l "/proc/$STUDIO/fd" 2>/dev/null | grep -q "exported\.\(obj\|mtl\) (deleted)"; }
  poll old_let_go || fail "the studio still holds the old exported files"
  [ -z "$(ls -A "$OUT" | grep '^\.exported\.')" ] || fail "the export left a temporary file: $(ls -A "$OUT" | grep '^\.exported\.')"
fi
# ---- 8. blocks defined later, a 2D plan, a refused export -------------------------------------------
# The DXF form answered with its preset; $2: the box expected after it ("" for none), closed by
# Return and its text photographed into $OUT/$3.
import_dxf() {
  if menu_file_dialog m "Fichier / Importer" "$1"; then
    if poll dialog_shown "Import DXF"; then
      focus_window "$DIALOG"
      "${X[@]}" key Return
      poll gone "Import DXF" || fail "the form stayed open after Return"
    else
      fail "a DXF file asked no \"Import DXF\""
    fi
  fi
  if [ -n "$2" ]; then
    if poll dialog_shown "$2"; then
      SHOT_WINDOW=$DIALOG shot "$3"
      focus_window "$DIALOG"
      "${X[@]}" key Return
      poll gone "$2" || fail "the \"$2\" box stayed open after Return"
    else
      fail "the import of $1 showed no \"$2\" box"
    fi
  fi
}
run "View(1):sendCmdMsg(40022)"
BEFORE=$(list before-later.txt | wc -l)
import_dxf "$OUT/dxf/later.dxf" ""
later_in() { [ "$(list after-later.txt | wc -l)" -gt "$BEFORE" ]; }
poll later_in || fail "the DXF of blocks defined later added nothing"
EZ=$(awk '/^file later$/ {on = 1; next} /^file / {on = 0} on && /^entity/ {n++} END {print n}' "$OUT/dxf.txt")
[ "$(head -1 "$OUT/after-later.txt")" = "1 2 $EZ" ] ||
  fail "expected one group of the two placed blocks holding the $EZ entities ezdxf reads: $(head -1 "$OUT/after-later.txt")"
BEFORE=$(list before-plan.txt | wc -l)
import_dxf "$OUT/dxf/plan.dxf" Nota exchange-plan-box.png
plan_in() { [ "$(list after-plan.txt | wc -l)" -gt "$BEFORE" ]; }
poll plan_in || fail "the 2D plan added nothing"
[ "$(head -1 "$OUT/after-plan.txt")" = "1 2 2" ] || fail "expected the plan's two LWPOLYLINEs: $(head -1 "$OUT/after-plan.txt")"
# The export refused by its folder: one made immutable (where even root may create no file), else
# /proc (whose listing the file dialog is slower to show).
REFUSED=$OUT/locked
mkdir -p "$REFUSED"
chattr +i "$REFUSED" 2>/dev/null || REFUSED=/proc
if menu_file_dialog r "Fichier / Exporter" "$REFUSED/modelith-export" "Autocad"; then
  if poll dialog_shown Erreur; then
    SHOT_WINDOW=$DIALOG shot exchange-export-refused.png
    focus_window "$DIALOG"
    "${X[@]}" key Return
    poll gone Erreur || fail "the \"Erreur\" box stayed open after Return"
  else
    fail "a refused DXF export showed no \"Erreur\" box"
  fi
fi
[ -z "$(ls -A "$REFUSED" 2>/dev/null | grep modelith-export)" ] || fail "the refused export left a file"
[ "$REFUSED" = /proc ] || chattr -i "$REFUSED"
finish "exchange e2e"
