-- The module geo from scripts: closed forms, the reading rules, the errors and hostile inputs.
-- expectError and near come from the test preamble.
local function ppArea(pp)
  local s = 0
  for _, c in ipairs(pp) do s = s + geo.areaPolyg2(c) end
  return s / 1e14
end

-- signed areas and orientation in integer units
local sq = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}
local cw = {{0, 0}, {0, 1}, {1, 1}, {1, 0}}
assert(geo.areaPolyg2(sq) == 1e14 and geo.areaPolyg2(cw) == -1e14)
assert(geo.orientPolyg2(sq) == true and geo.orientPolyg2(cw) == false)
assert(geo.areaPolyg2({Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(2, 2, 0), Vec3(0, 2, 0)}) == 4e14)
assert(geo.areaPolyg2({{0, 0}, {1}, {1, 1}}) == 0.5e14) -- an absent coordinate counts as 0
assert(geo.pointInsidePolyg2(sq, 0.5, 0.5) == true and geo.pointInsidePolyg2(sq, 1.5, 0.5) == false)
assert(geo.pointInsidePolyg2("ignored", sq, 0.5, 0.25) == true) -- arguments taken from the end
-- a concave contour: the notch is outside
local u = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}
assert(geo.pointInsidePolyg2(u, 1.5, 2) == false and geo.pointInsidePolyg2(u, 1.5, 0.5) == true)
assert(geo.pointInsidePolyg2(u, 0.5, 2) == true and geo.pointInsidePolyg2(u, -0.5, 2) == false)

-- booleans: two unit-overlapping squares of 4
local A = {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}}
local B = {{{1, 1}, {3, 1}, {3, 3}, {1, 3}}}
for _, c in ipairs({{"*", 1}, {"+", 7}, {"-", 3}, {"x", 6}, {"", 3}, {"?", 3}, {"+x", 7}, {nil, 3}}) do
  local r = c[1] and geo.clipPolyPolyg2(A, B, c[1]) or geo.clipPolyPolyg2(A, B)
  assert(near(ppArea(r), c[2], 1e-9), tostring(c[1]) .. ": " .. ppArea(r))
  assert(geo.areaPolyg2(r[1]) >= 0, "the first result contour is positive")
end
-- result points are tables {x, y}
local inter = geo.clipPolyPolyg2(A, B, "*")
assert(#inter == 1 and #inter[1] == 4 and type(inter[1][1][1]) == "number" and #inter[1][1] == 2)
-- a result of one hole-less island inside a hole: outer first, hole negative
local ring = {{{0, 0}, {6, 0}, {6, 6}, {0, 6}}, {{1, 1}, {5, 1}, {5, 5}, {1, 5}}}
local island = {{{2, 2}, {4, 2}, {4, 4}, {2, 4}}}
local r = geo.clipPolyPolyg2(ring, island, "+")
assert(near(ppArea(r), 36 - 16 + 4, 1e-9) and #r == 3 and geo.areaPolyg2(r[1]) > 0)
-- input orientation: a clockwise boundary and a counter-clockwise hole read as the correct form
local wrong = {{{0, 0}, {0, 4}, {4, 4}, {4, 0}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}}
local right = {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {1, 3}, {3, 3}, {3, 1}}}
assert(near(ppArea(geo.offsetPolyPolyg2(wrong, 0.5)), 25 - 1, 1e-9))
assert(near(ppArea(geo.offsetPolyPolyg2(right, 0.5)), 25 - 1, 1e-9))
assert(near(ppArea(geo.simplifyPolyPolyg2(wrong)), 12, 1e-9))

-- offsets of the square of 3 by 1: miter (default, limit 3), round, square
local s3 = {{{0, 0}, {3, 0}, {3, 3}, {0, 3}}}
assert(near(ppArea(geo.offsetPolyPolyg2(s3, 1)), 25, 1e-9))
assert(near(ppArea(geo.offsetPolyPolyg2(s3, 1, "")), 25, 1e-9))
assert(near(ppArea(geo.offsetPolyPolyg2(s3, 1, "r")), 21 + math.pi, 1e-5))
assert(near(ppArea(geo.offsetPolyPolyg2(s3, 1, "s")), 25 - 4 * (math.sqrt(2) - 1) ^ 2, 1e-5))
assert(near(ppArea(geo.offsetPolyPolyg2(s3, -1)), 1, 1e-9))
assert(#geo.offsetPolyPolyg2(s3, -2) == 0)
-- a coarse arc tolerance (integer units) gives fewer round points
assert(#geo.offsetPolyPolyg2(s3, 1, "r", 1e5)[1] < #geo.offsetPolyPolyg2(s3, 1, "r")[1])

-- simplify: the bow tie becomes two triangles of 1 each
local bow = {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}
local simple = geo.simplifyPolyPolyg2(bow)
assert(#simple == 2 and near(math.abs(ppArea(simple)), 2, 1e-9))

-- the parallel outline of a closed polyline (counter-clockwise: outward)
local out = geo.offsetPolyg2({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 1)
assert(#out == 4)
for _, p in ipairs(out) do assert(near(math.abs(p[1] - 1), 2, 1e-5) and near(math.abs(p[2] - 1), 2, 1e-5)) end
assert(geo.offsetPolyg2({{0, 0}, {1, 0}}, 1) == nil)

-- segments
local p, on = geo.interSegSeg2({0, 0}, {2, 0}, {1, -1}, {1, 1})
assert(p[1] == 1 and p[2] == 0 and on == true)
p, on = geo.interSegSeg2({0, 0}, {1, 0}, {2, -1}, {2, 1})
assert(p[1] == 2 and p[2] == 0 and on == false)
assert(select("#", geo.interSegSeg2({0, 0}, {1, 0}, {0, 1}, {1, 1})) == 1)
assert(geo.interSegSeg2({0, 0}, {1, 0}, {0, 1}, {1, 1}) == nil)

-- Bezier fit: the two-point segment is the straight cubic x = 3t
local f = geo.bezierFit2(3, {{0, 0}, {3, 0}})
assert(#f == 4)
for i = 1, 4 do assert(near(f[i][1], i - 1, 1e-5) and f[i][2] == 0) end
f = geo.bezierFit2(0, {{0, 0}, {3, 0}})
assert(#f == 1 and f[1][1] == 3)
local wave = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}}
f = geo.bezierFit2(4, wave)
assert(#f == 5 and f[1][1] == 0 and f[1][2] == 0 and f[5][1] == 4 and f[5][2] == 0)
assert(geo.bezierFit2(-1, wave) == nil and geo.bezierFit2(4, {{1, 1}}) == nil and geo.bezierFit2(4, {}) == nil)
-- Above 256 points the fit goes on (it answered nil): 1000 points of a circle's half are fitted,
-- its samples on the circle, the ends the first and last points.
local many = {}
for i = 1, 1000 do
  local a = math.pi * (i - 1) / 999
  many[i] = {10 * math.cos(a), 10 * math.sin(a)}
end
f = geo.bezierFit2(16, many)
assert(f and #f == 17, "bezierFit2 of 1000 points")
assert(near(f[1][1], 10, 1e-4) and near(f[17][1], -10, 1e-4) and near(f[17][2], 0, 1e-3))
for i = 1, 17 do assert(near(math.sqrt(f[i][1] ^ 2 + f[i][2] ^ 2), 10, 0.02), "sample " .. i .. " off the circle") end

-- B-spline sampling: four control points of order 4 make one Bezier span
local ctrl = {{0, 0}, {1, 2}, {3, 2}, {4, 0}}
assert(geo.spline2(5, {{0, 0}, {1, 2}, {3, 2}}) == nil)
local sp = geo.spline2(5, ctrl)
assert(#sp == 5 and sp[1][1] == 0 and sp[1][2] == 0)
local function bez(t, k)
  local m = 1 - t
  return m ^ 3 * ctrl[1][k] + 3 * m * m * t * ctrl[2][k] + 3 * m * t * t * ctrl[3][k] + t ^ 3 * ctrl[4][k]
end
for i = 1, 5 do
  local t = math.min((i - 1) * 0.25, 0.9999999)
  assert(near(sp[i][1], bez(t, 1), 1e-5) and near(sp[i][2], bez(t, 2), 1e-5), "sample " .. i)
end
local one = geo.spline2(1, ctrl)
assert(#one == 1 and one[1][1] == 0 and one[1][2] == 0)
assert(#geo.spline2(0, ctrl) == 0 and #geo.spline2(-3, ctrl) == 0)

-- normals
local n, ok = geo.NormalPolygon3D({})
assert(n == Vec3(0, 0, 1) and ok == false)
n, ok = geo.NormalPolygon3D({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), {0, 1, 0}})
assert(near(n.z, 1) and ok == true)
n, ok = geo.NormalPolygon3D({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(2, 0, 0)})
assert(ok == false and n == Vec3(0, 0, 1))
n, ok = geo.NormalPolygon3D({Vec3(0, 0, 0), Vec3(2, 0, 0)})
assert(ok == false and near(n:length(), 1) and near(n.x, 0))

-- distance to a line
assert(near(geo.distancePointLine({0, 5, 0}, {0, 0, 0}, {10, 0, 0}), 5, 1e-5))
assert(near(geo.distancePointLine(Vec3(1, 1, 1), Vec3(0, 0, 0), Vec3(0, 0, 1)), math.sqrt(2), 1e-5))
assert(geo.distancePointLine({3, 4, 0}, {1, 1, 1}, {1, 1, 1}) == 0)

-- the inner controls of the quarter circle from (0, 0) to (1, 1) entered along +x
local c1, c2 = geo.CubicBezierArcTangent({-1, 0}, {0, 0}, {1, 1})
local k = 4 / 3 * (math.sqrt(2) - 1)
assert(near(c1.x, k, 1e-4) and near(c1.y, 0, 1e-4) and near(c2.x, 1, 1e-4) and near(c2.y, 1 - k, 1e-4))
assert(geo.CubicBezierArcTangent({-1, 0}, {0, 0}, {1, 0}) == nil)

-- component-wise extremes: the last argument is the start and keeps its word
local lo = geo.minVec3(Vec3(1, 5, 3, 0x1000), {4, 2, 6})
assert(lo == Vec3(1, 2, 3) and lo.i == 0)
local hi = geo.maxVec3(Vec3(1, 5, 3), Vec3(4, 2, 6, 7))
assert(hi == Vec3(4, 5, 6) and hi.i == 7)
local v = Vec3(1, 2, 3, 0x4000)
local copy = geo.minVec3(v)
assert(copy == v and copy.i == 0x4000 and not rawequal(copy, v))

-- nearest point
local i, d = geo.NearestInPolygon3D({}, Vec3(0, 0, 0))
assert(i == 0 and d == 1e32 and math.type(i) == "integer")
i, d = geo.NearestInPolygon3D({{1, 0, 0}, {-1, 0, 0}, {0, 0.5, 0}}, {0, 0, 0})
assert(i == 3 and d == 0.5)
i, d = geo.NearestInPolygon3D({{1, 0, 0}, {-1, 0, 0}}, {0, 0, 0})
assert(i == 1 and d == 1)

-- expansion: plain contours stay as they are, open or closed; a curved vertex gives 36 points
local two = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(5, 5, 0, 0x4000), Vec3(6, 5, 0), Vec3(6, 6, 0)}
for _, closed in ipairs({false, true}) do
  local lines = closed and geo.explodeCircuit(two, true) or geo.explodeCircuit(two)
  assert(#lines == 2 and #lines[1] == 3 and #lines[2] == 3, tostring(closed))
  assert(lines[2][1] == Vec3(5, 5, 0) and lines[2][1].i == 0)
end
local curved = {Vec3(0, 0, 0), Vec3(2, 0, 0, 0x1000), Vec3(2, 2, 0), Vec3(0, 2, 0)}
assert(#geo.explodeCircuit(curved, true)[1] == 3 + 36)

-- hatching the square of 10 at spacing 1: ten lines from x = 0 to x = 10
local square10 = {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(10, 10, 0), Vec3(0, 10, 0)}
local h = geo.getHashPolygonLinePairs2(square10, 1, 0)
assert(#h == 20)
for j = 1, 20, 2 do
  assert(near(h[j].x, 0, 1e-4) and near(h[j + 1].x, 10, 1e-4) and near(h[j].y, (j - 1) / 2 + 0.5, 1e-4))
end
assert(#geo.getHashPolygonLinePairs2(square10, 0, 0) == 0)
assert(#geo.getHashPolygonLinePairs2(square10, 1, math.pi / 2) == 20)

-- errors
expectError(function() geo.clipPolyPolyg2(A) end, "clip ( subject, clipper, '*+-x' ) -- bad arguments")
expectError(function() geo.clipPolyPolyg2(A, 5) end, "clip ( subject, clipper, '*+-x' ) -- bad arguments")
expectError(function() geo.clipPolyPolyg2(A, B, {}) end, "string expected")
expectError(function() geo.offsetPolyPolyg2(A) end, "offsetPolyPolyg2 ( polygs, delta ) -- bad arguments")
expectError(function() geo.offsetPolyPolyg2(5, 1) end, "offsetPolyPolyg2 ( polygs, delta ) -- bad arguments")
expectError(function() geo.offsetPolyPolyg2(A, {}) end, "number expected")
expectError(function() geo.offsetPolyPolyg2(A, 1, "m", {}) end, "number expected")
expectError(function() geo.areaPolyg2(5) end, "contour def. not a table of table {x, y}")
expectError(function() geo.areaPolyg2({{0, 0}, {1, 1}}) end, "polygon with less than 3 (x,y) points")
expectError(function() geo.areaPolyg2({{0, 0}, {1, "a"}, {1, 1}}) end, "number expected")
expectError(function() geo.areaPolyg2({{0, 0}, 5, {1, 1}}) end, "table expected")
expectError(function() geo.areaPolyg2({{0, 0}, {1, 0, "z"}, {1, 1}}) end, "number expected")
expectError(function() geo.simplifyPolyPolyg2(5) end, "not a table")
expectError(function() geo.simplifyPolyPolyg2({}) end, "empty contour polygon")
expectError(function() geo.clipPolyPolyg2(A, {sq, 5}) end, "contour def. not a table of table {x, y}")
expectError(function() geo.minVec3() end, "minVec3 - no parameter.")
expectError(function() geo.maxVec3() end, "maxVec3 - no parameter.")
expectError(function() geo.explodeCircuit({}, 5) end, "boolean expected")
expectError(function() geo.ExportPolylineDXF2D({}, sq) end, "string expected")
expectError(function() geo.interSegSeg2({0, 0}, {1, 0}, 5, {1, 1}) end, "table expected")

-- hostile values: not finite, beyond the integer range, too many round points or hatch lines
local nan, huge = 0 / 0, 1e30
for _, bad in ipairs({nan, huge, -huge, 1 / 0, 5e11}) do
  local c = {{0, 0}, {bad, 0}, {1, 1}}
  expectError(function() geo.areaPolyg2(c) end, "is not finite or beyond")
  expectError(function() geo.clipPolyPolyg2(A, {c}, "+") end, "is not finite or beyond")
  expectError(function() geo.offsetPolyPolyg2({c}, 1) end, "is not finite or beyond")
  expectError(function() geo.pointInsidePolyg2(sq, bad, 0) end, "is not finite or beyond")
  expectError(function() geo.offsetPolyPolyg2(s3, bad) end, "offsetPolyPolyg2 - ")
end
assert(near(geo.areaPolyg2({{0, 0}, {3.9e11, 0}, {0, 1}}) / 1e14, 1.95e11, 1e5))
expectError(function() geo.offsetPolyPolyg2(s3, 1, "m", nan) end, "must be finite")
expectError(function() geo.offsetPolyPolyg2(s3, 1, "r", 1 / 0) end, "must be finite")
expectError(function() geo.offsetPolyPolyg2({{{0, 0}, {3e11, 0}, {3e11, 1}}}, 2e11) end, "would reach beyond")
expectError(function() geo.offsetPolyPolyg2(s3, 1000, "r", 0.001) end, "round joins would give")
expectError(function() geo.offsetPolyPolyg2(s3, 1e6, "r") end, "round joins would give")
assert(#geo.offsetPolyPolyg2(s3, 10, "r")[1] > 1000)
expectError(function() geo.getHashPolygonLinePairs2(square10, 1e-9, 0) end, "too many")
expectError(function() geo.getHashPolygonLinePairs2({Vec3(0, 0, 0), Vec3(huge, 0, 0), Vec3(0, huge, 0)}, 1, 0) end, "too many")
local function comb(teeth)
  local c = {}
  for t = 0, teeth - 1 do
    for _, p in ipairs({{2 * t, 0}, {2 * t, 1000}, {2 * t + 1, 1000}, {2 * t + 1, 0}}) do c[#c + 1] = Vec3(p[1], p[2], 0) end
  end
  c[#c + 1] = Vec3(2 * teeth, -1, 0)
  c[#c + 1] = Vec3(0, -1, 0)
  return c
end
assert(#geo.getHashPolygonLinePairs2(comb(20), 10, 0) == 100 * 40)
expectError(function() geo.getHashPolygonLinePairs2(comb(2000), 0.5, 0) end, "too many") -- 16 million cut points
expectError(function() geo.getHashPolygonLinePairs2({Vec3(0, 0, 0), Vec3(1, 0, 0), {1 / 0, 1, 0}}, 1, 0) end, "must be finite")
expectError(function() geo.getHashPolygonLinePairs2(square10, 1, nan) end, "must be finite")
-- the functions without the integer form take such values without failing
assert(type(geo.explodeCircuit({Vec3(0, 0, 0), Vec3(nan, 0, 0, 0x1000), Vec3(huge, 1, 0)}, true)) == "table")
assert(type(geo.bezierFit2(8, {{0, 0}, {nan, 1}, {2, huge}, {3, 0}})) == "table")
assert(type(geo.spline2(8, {{0, 0}, {nan, 1}, {2, huge}, {3, 0}})) == "table")
assert(geo.offsetPolyg2({{0, 0}, {nan, 0}, {1, 1}}, 1) == nil or true)
