#!/bin/bash
# End-to-end check of the script module geo in the running studio under Xvfb: pushbuild sends
# scripts that call the polygon functions (a boolean, an offset, an area, a point test, a hatch, a
# curve expansion, a fit), one that gives a coordinate that is not finite (a script error, and the
# studio answers on), and one that writes a polyline with geo.ExportPolylineDXF2D, which ezdxf
# reads back clean with the script's vertices. Exits non-zero on any failure.
#   tools/geo_e2e.sh [build folder] [output folder]
set -u
E2E_NAME=geo-e2e
source "$(dirname "$0")/e2e_session.sh"
# expect_answer WHAT LINE: $OUT/answer.txt holds LINE.
expect_answer() { grep -qxF "$2" "$OUT/answer.txt" 2>/dev/null || fail "$1: no line [$2] in the answer"; }

start_studio || finish "geo e2e"

echo "--- polygon functions"
run_lua "local function area(pp) local s = 0 for _, c in ipairs(pp) do s = s + geo.areaPolyg2(c) end return s / 1e14 end
  local a, b = {{{0,0},{2,0},{2,2},{0,2}}}, {{{1,1},{3,1},{3,3},{1,3}}}
  say('intersection ' .. area(geo.clipPolyPolyg2(a, b, '*')))
  say('union ' .. area(geo.clipPolyPolyg2(a, b, '+')))
  say('offset ' .. area(geo.offsetPolyPolyg2({{{0,0},{3,0},{3,3},{0,3}}}, 1)))
  say('inside ' .. tostring(geo.pointInsidePolyg2({{0,0},{1,0},{1,1},{0,1}}, 0.5, 0.5)))
  say('hatch ' .. #geo.getHashPolygonLinePairs2({Vec3(0,0,0), Vec3(10,0,0), Vec3(10,10,0), Vec3(0,10,0)}, 1, 0))
  say('curve ' .. #geo.explodeCircuit({Vec3(0,0,0), Vec3(2,0,0,0x1000), Vec3(2,2,0), Vec3(0,2,0)}, true)[1])
  say('fit ' .. #geo.bezierFit2(4, {{0,0},{1,1},{2,0},{3,1},{4,0}}))"
expect_answer "clipPolyPolyg2 intersection" "intersection 1.0"
expect_answer "clipPolyPolyg2 union" "union 7.0"
expect_answer "offsetPolyPolyg2 miter" "offset 25.0"
expect_answer "pointInsidePolyg2" "inside true"
expect_answer "getHashPolygonLinePairs2" "hatch 20"
expect_answer "explodeCircuit" "curve 39"
expect_answer "bezierFit2" "fit 5"

echo "--- a coordinate that is not finite is a script error"
run_lua "say(geo.areaPolyg2({{0,0},{0/0,0},{1,1}}))"
grep -q "^ERROR .*is not finite or beyond" "$OUT/answer.txt" 2>/dev/null || fail "a NaN coordinate was not a script error"
run_lua "say('still ' .. geo.areaPolyg2({{0,0},{1,0},{1,1},{0,1}}))"
expect_answer "the studio answers after the error" "still 1e+14"

echo "--- a polyline written as a 2D DXF file"
DXF="$OUT/outline.dxf"
run_lua "say('dxf ' .. tostring(geo.ExportPolylineDXF2D('$DXF', {Vec3(0,0,0), Vec3(10,0,0), Vec3(10,5.25,0), {-2.5,3}})))
  say('short ' .. tostring(geo.ExportPolylineDXF2D('$OUT/short.dxf', {Vec3(0,0,0), Vec3(1,0,0)})))"
expect_answer "ExportPolylineDXF2D" "dxf true"
expect_answer "ExportPolylineDXF2D with two vertices" "short false"
[ -e "$OUT/short.dxf" ] && fail "a polyline of two vertices was written"
READ=$(/usr/bin/python3 "$(dirname "$0")/../data/tests/exchange_oracle.py" dxf "$DXF" 2>&1)
echo "$READ" | sed 's/^/    /'
echo "$READ" | grep -qx "errors 0" || fail "ezdxf's audit found errors in $DXF"
echo "$READ" | grep -qx "entity LWPOLYLINE 0.0 0.0 0.0 10.0 0.0 0.0 10.0 5.25 0.0 -2.5 3.0 0.0" ||
  fail "ezdxf did not read the script's polyline from $DXF"

finish "geo e2e"
