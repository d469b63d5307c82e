#!/bin/bash
# End-to-end check of the installed studio, under Xvfb:
#  1. `cmake --install --strip` (programs as the package ships them) with DESTDIR lays the programs, helpers, program folder, desktop entry, MIME
#     type and icon out below DESTDIR/<prefix>; then the same into a prefix of the check's own;
#  2. the installed studio (from that prefix, its build folder out of reach) starts, builds a box
#     and a spot light by a request and renders a photo: the installed mdlt_rt (the process behind
#     the renderer's window) saves rndr.jpg;
#  3. the PDF export of the 2D page goes through the installed PDF device: a one-page PDF;
#  4. the project saved (Ctrl+S) is opened again by the installed studio given it on its command
#     line: its box is there;
#  5. the files the install listed removed (and the folders it made, once empty), nothing is left
#     in the prefix: none of the programs wrote into it.
#   tools/install_e2e.sh [build folder] [output folder]
set -u
E2E_NAME=install-e2e
source "$(dirname "$0")/e2e_session.sh"

# The PDF device shows no viewer here.
ENVS+=(MODELITH_PDF_VIEWER=)
PREFIX=$OUT/prefix
STAGE=$OUT/stage
rm -rf "$PREFIX" "$STAGE"
# ---- 1. the layout ----------------------------------------------------------------------------------
DESTDIR=$STAGE cmake --install "$BUILD" --prefix /opt/modelith --strip >"$OUT/install-stage.log" 2>&1 ||
  fail "cmake --install with DESTDIR failed (see $OUT/install-stage.log)"
for f in bin/modelith bin/mdlt_rt bin/pushbuild bin/echoport lib/modelith/mdlt_cut lib/modelith/Vectrel.so \
  share/modelith/CAISSON.LUA share/applications/modelith.desktop share/mime/packages/modelith-project.xml \
  share/icons/hicolor/scalable/apps/modelith.svg; do
  [ -e "$STAGE/opt/modelith/$f" ] || fail "DESTDIR install: no $f below $STAGE/opt/modelith"
done
[ -z "$(find "$STAGE" -mindepth 1 -maxdepth 1 ! -name opt)" ] || fail "DESTDIR install wrote outside DESTDIR/opt/modelith"
desktop-file-validate "$STAGE/opt/modelith/share/applications/modelith.desktop" >"$OUT/desktop-validate.log" 2>&1 ||
  fail "the desktop entry is not valid: $(head -3 "$OUT/desktop-validate.log" | tr '\n' ' ')"
rm -rf "$STAGE"
cmake --install "$BUILD" --prefix "$PREFIX" --strip >"$OUT/install.log" 2>&1 || { fail "cmake --install failed"; finish "install e2e"; }
cp "$BUILD/install_manifest.txt" "$OUT/install_manifest.txt"

# ---- 2. the installed studio and its photon renderer ---------------------------------------------------
# The session's programs become the installed ones.
BUILD=$PREFIX/bin
PUSHBUILD=$PREFIX/bin/pushbuild
PUSH[${#PUSH[@]}-1]=$PUSHBUILD
start_studio || finish "install e2e"
run() { "${PUSH[@]}" "/$1" >/dev/null 2>&1 || fail "request: $1"; }
studio_exe=$(readlink "/proc/$STUDIO/exe")
[ "$studio_exe" = "$PREFIX/bin/modelith" ] || fail "the studio runs from $studio_exe"
run "local v = View(1)
  local floor = Atom('BOX3D', {-300, -10, -300}, {600, 10, 600}) floor:setColor(Color(0.8, 0.8, 0.8)) v:addAtom(floor)
  local box = Atom('BOX3D', {-50, 0, -50}, {100, 140, 100}) box:setColor(Color(0.9, 0.3, 0.2)) v:addAtom(box)
  v:setViewRotation({0.45, 0.6, 0}) v:sendCmdMsg(40017)"
RT=
rt_window() { RT=$("${X[@]}" search --onlyvisible --name "^$1\$" 2>/dev/null | head -1); [ -n "$RT" ]; }
result() { find "$OUT/home" -name rndr.jpg 2>/dev/null | head -1; }
run "View():render()"
poll rt_window "Modelith running\\.\\.\\." || poll rt_window "Modelith photon renderer" || fail "mdlt_rt showed no window"
if [ -n "$RT" ]; then
  rt_exe=$(readlink "/proc/$("${X[@]}" getwindowpid "$RT" 2>/dev/null)/exe")
  [ "$rt_exe" = "$PREFIX/bin/mdlt_rt" ] || fail "the photon renderer runs from '$rt_exe', not the installed one"
  rendered() { [ -n "$(result)" ]; }
  E2E_WAIT=$((E2E_WAIT * 3)) poll rendered || fail "the installed mdlt_rt saved no rndr.jpg"
  if [ -n "$(result)" ]; then
    # The red box shows: a part of the picture (it covers about 2 %) is saturated red.
    red=$(convert "$(result)" -fx 'r > 0.45 && g < 0.3 && b < 0.3' -format '%[fx:mean]' info: 2>/dev/null)
    echo "the render's share of red pixels: $red"
    awk -v f="${red:-0}" 'BEGIN { exit !(f > 0.005) }' || fail "the render shows no red box (red share ${red:-none})"
  fi
  end_process "$("${X[@]}" getwindowpid "$RT" 2>/dev/null)"
fi

# ---- 3. the PDF device -------------------------------------------------------------------------------
PDF=$OUT/home/.local/share/modelith/2D2PDF.PDF
if page_modal 2 40286 "Export PDF"; then
  keys_to "$DIALOG" Return
  pdf_written() { [ -s "$PDF" ] && pdfinfo "$PDF" >"$OUT/pdfinfo.txt" 2>/dev/null; }
  poll pdf_written || fail "the PDF export wrote no readable $PDF"
  grep -q '^Pages: *1$' "$OUT/pdfinfo.txt" || fail "the PDF holds not one page: $(grep Pages "$OUT/pdfinfo.txt")"
fi

# ---- 4. a project saved and opened again ---------------------------------------------------------------
MAIN=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
save_through_dialog "$MAIN" "$OUT/sample.320"
saved() { [ -s "$OUT/sample.320" ]; }
poll saved || fail "Ctrl+S wrote no $OUT/sample.320"
restart_studio "$OUT/sample.320" || finish "install e2e"
boxes=$(value "(function() local n, e = 0, View(1):getAtomList():listHead() while e do n = n + 1 e = e:listNext() end return n end)()")
[ "$boxes" = 2 ] || fail "the reopened project's 3D page holds '$boxes' elements, not the 2 saved"
end_process "$STUDIO"; STUDIO=

# ---- 5. uninstalled -----------------------------------------------------------------------------------
xargs -d '\n' rm -f <"$OUT/install_manifest.txt"
find "$PREFIX" -depth -type d -empty -delete 2>/dev/null
if [ -e "$PREFIX" ]; then
  fail "the prefix still holds files once the installed ones are removed: $(find "$PREFIX" ! -type d | head -5 | tr '\n' ' ')"
fi
finish "install e2e"
