#!/bin/bash
# End-to-end check of the plug-ins and the internet functions: the studio runs from a private
# prefix whose plug-in folder (lib/modelith) holds the test plug-in as "Vellum.so" and a test key
# keys/scripts.pub; a loopback HTTP server is the script server of the settings. Through pushbuild:
# tools.require_pdf initialises the plug-in, pdf.RenderAtom3D hands it the pixels of a box (the
# plug-in writes them as a PNG, compared with its reviewed reference), tools.ReadInternetFile reads
# a page, tools.DoInternetFile runs a script signed with the test key and refuses an altered one, an
# unsigned one and one signed with another key.
#   tools/plugins_e2e.sh [build folder] [output folder]
set -u
E2E_NAME=plugins-e2e
source "$(dirname "$0")/e2e_session.sh"
TOP=$(cd "$(dirname "$0")/.." && pwd)
SERVER=
cleanup() { session_kill "$SERVER"; end_session; }
trap cleanup EXIT

for tool in minisign python3; do
  command -v "$tool" >/dev/null || { fail "$tool is missing (tools/deps.sh installs it)"; finish "plugins e2e"; }
done
[ -f "$BUILD/script/test_plugins/Vellum.so" ] || { fail "no test plug-in (build script_tests)"; finish "plugins e2e"; }

# ---- the private prefix: the program, its plug-in folder, the script key ----------------------
PREFIX="$OUT/prefix"
rm -rf "$PREFIX" && mkdir -p "$PREFIX/bin" "$PREFIX/lib/modelith/keys"
# The plug-in folder is found from the program's own path: a link would lead back to the build.
ln "$BUILD/modelith" "$PREFIX/bin/modelith" 2>/dev/null || cp "$BUILD/modelith" "$PREFIX/bin/modelith"
cp "$BUILD/script/test_plugins/Vellum.so" "$PREFIX/lib/modelith/Vellum.so"
KEYS="$OUT/keys"; rm -rf "$KEYS" && mkdir -p "$KEYS"
minisign -G -W -p "$PREFIX/lib/modelith/keys/scripts.pub" -s "$KEYS/scripts.sec" >"$OUT/minisign.log" 2>&1 &&
  minisign -G -W -p "$KEYS/other.pub" -s "$KEYS/other.sec" >>"$OUT/minisign.log" 2>&1 ||
  { fail "minisign could not make the keys"; finish "plugins e2e"; }

# ---- the script server --------------------------------------------------------------------------
WEB="$OUT/web"; rm -rf "$WEB" && mkdir -p "$WEB/docs"
python3 "$TOP/shell/tests/https_server.py" - - "$WEB/port" "$WEB/docs" &
SERVER=$!
server_listening() { [ -s "$WEB/port" ]; }
poll server_listening || { fail "the HTTP server did not start"; finish "plugins e2e"; }
PORT=$(cat "$WEB/port")
printf 'abc' >"$WEB/docs/abc"
publish() { # name, text, key ("" for none)
  printf '%s' "$2" >"$WEB/docs/$1"
  rm -f "$WEB/docs/$1.minisig"
  [ -z "$3" ] || minisign -S -s "$KEYS/$3.sec" -m "$WEB/docs/$1" -x "$WEB/docs/$1.minisig" >>"$OUT/minisign.log" 2>&1
}
mark() { echo "local f = io.open('$OUT/ran-$1', 'w') f:write('$1') f:close()"; }
rm -f "$OUT"/ran-*
publish signed.lua "$(mark signed)" scripts
publish altered.lua "$(mark altered)" scripts
printf '%s\n' "$(mark altered) -- changed after signing" >"$WEB/docs/altered.lua"
publish unsigned.lua "$(mark unsigned)" ""
publish other.lua "$(mark other)" other

CONFIG="$OUT/home/.config/modelith"; mkdir -p "$CONFIG"
cat >"$CONFIG/settings.reg" <<SETTINGS
MODELITH SETTINGS 1
"INET_SCRIPT_BASE1" = sz:"http://127.0.0.1:$PORT/file"
END
SETTINGS

# The plug-in's record of its calls, and where it writes the pixels it is handed.
PNG="$OUT/render-atom3d.png"
rm -f "$PNG" "$OUT/plugin.log"
ENVS+=(MDLT_PLUGIN_LOG="$OUT/plugin.log" MDLT_PLUGIN_PNG="$PNG")
BUILD="$PREFIX/bin" start_studio || finish "plugins e2e"

# ---- plug-in ----------------------------------------------------------------------------------------
run_lua "say(tools.require_pdf()) say(tools.require_pdf()) say(pdf.add(2, 3))"
[ "$(cat "$OUT/answer.txt" 2>/dev/null | tr '\n' ' ')" = "11 true 5.0 " ] || fail "require_pdf did not initialise the plug-in once"
grep -qx "init pdf 1" "$OUT/plugin.log" 2>/dev/null || fail "the plug-in's init did not run"
grep -q "prefix/lib/modelith/Vellum.so" "/proc/$STUDIO/maps" || fail "Vellum.so was not loaded from the prefix's plug-in folder"
run_lua "local box = Atom('BOX3D', Vec3(2, 3, 4)) box:setColor(Color(0.8, 0.25, 0.15)) say(pdf.RenderAtom3D(box, 0, 5, 6, 20, 15, 4)) say(pdf.RenderAtom3D(box, 0, 5, 6, 0, 15))"
[ "$(cat "$OUT/answer.txt" 2>/dev/null | tr '\n' ' ')" = "true false " ] || fail "RenderAtom3D did not answer true, then false for a zero width"
grep -q "^raw 80 60 5 6 20 15 " "$OUT/plugin.log" 2>/dev/null || fail "the plug-in was not handed 80 x 60 pixels"
if [ -s "$PNG" ]; then
  [ "$(identify -format '%wx%h' "$PNG")" = 80x60 ] || fail "the picture is not 80 x 60"
  [ "$(convert "$PNG" -format '%k' info:)" -gt 2 ] || fail "the picture is blank"
  echo "--- picture: $PNG"
  compare_ref render-atom3d.png
else
  fail "the plug-in wrote no picture"
fi

# ---- internet ---------------------------------------------------------------------------------------
run_lua "say(#tools.ReadInternetFile('http://127.0.0.1:$PORT/file/abc')) say(tools.ReadInternetFile('http://127.0.0.1:$PORT/file/abc', false)) say(tools.ReadInternetFile('http://127.0.0.1:$PORT/moved'))"
[ "$(cat "$OUT/answer.txt" 2>/dev/null | tr '\n' ' ')" = "4 abc nil " ] || fail "ReadInternetFile answered otherwise"
run_lua "say(tools.DoInternetFile('/signed.lua')) say(tools.DoInternetFile('/altered.lua')) say(tools.DoInternetFile('/unsigned.lua')) say(tools.DoInternetFile('/other.lua'))"
[ "$(cat "$OUT/answer.txt" 2>/dev/null | tr '\n' ' ')" = "true false false false " ] || fail "DoInternetFile answered otherwise"
[ "$(cat "$OUT/ran-signed" 2>/dev/null)" = signed ] || fail "the signed script did not run"
for refused in altered unsigned other; do
  [ ! -e "$OUT/ran-$refused" ] || fail "the $refused script ran"
done

finish "plugins e2e"
