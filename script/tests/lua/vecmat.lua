-- Vec3, Plane and Mat3 from scripts: constructors, key decoding, operators and methods.

-- constructors
local v = Vec3(1, 2)
assert(v.x == 1 and v.y == 2 and v.z == 0 and v.i == 0)
local c = Vec3(1, 2, 3, 0x4000 + 0x10000)
assert(c:isCtrl() and not c:isArc() and c:id() == 1)
local x, y, z, w = c:unpack()
assert(x == 1 and y == 2 and z == 3 and w == 0x14000 and math.type(w) == "integer")
assert(tostring(Vec3(5)) == "Vec3(5, 5, 5, 0x0)")
assert(tostring(Vec3({1, 2, 3, 0x1000})) == "Vec3(1, 2, 3, 0x1000)")
assert(Vec3(c).i == 0x14000)
expectError(function() return Vec3(nil) end, "Vec3 - bad argument\n")
expectError(function() return Vec3("1") end, "Vec3 - bad argument\n")
expectError(function() return Vec3(1, 2, 3, 4, 5) end, "Vec3 - bad argument count\n")
expectError(function() return Vec3(1, "a") end, "number expected")

-- key decoding
local k = Vec3(1, 2, 3)
k.xyz = 9 -- the first character decides
assert(k.x == 9)
k[2] = 7
k[3.0] = 6
assert(k[2] == 7 and k[3] == 6 and math.type(k[1]) == "float")
k.i = 0x2000 + 0x50000
assert(k:isBezier3() and k:id() == 5 and k[4] == 0x52000)
expectError(function() return k.xyz end, "Bad method")
expectError(function() return k[5] end, "Bad index")
expectError(function() return k[true] end, "Bad index type")
expectError(function() k[true] = 1 end, "string expected")
expectError(function() k.x = "a" end, "number expected")

-- operators: results keep the first operand's flags word
local p = Vec3(1, 2, 3, 0x8000)
assert(p * 2 == 2 * p and p * 2 == p * Vec3(2, 2, 2))
assert((p * 2).i == 0x8000 and (2 * p).i == 0x8000)
assert(p + Vec3(1, 1, 1) == Vec3(2, 3, 4) and p - Vec3(1, 1, 1) == Vec3(0, 1, 2))
assert(Vec3(1, 2, 3) == Vec3(1, 2, 3, 7)) -- the flags word is ignored
assert(-p == Vec3(-1, -2, -3) and (-p).i == 0x8000)
assert(Vec3(1, 0, 0) ^ Vec3(0, 1, 0) == Vec3(0, 0, 1))
assert(Vec3(1, 2, 3):dot(Vec3(4, 5, 6)) == 32 and (Vec3(1, 2, 3) .. Vec3(4, 5, 6)) == 32)
assert(Vec3(2, 4, 8) / 2 == Vec3(1, 2, 4) and Vec3(2, 4, 8) / Vec3(2, 4, 8) == Vec3(1, 1, 1))
assert(Vec3(3, 4, 0):length() == 5)
assert(p:isShift())

-- normalize, ortho, scale
local n = Vec3(0, 0, 0):normalize()
assert(near(n.x, 0.57735) and near(n.y, 0.57735) and near(n.z, 0.57735))
assert(near(Vec3(0, 3, 4):normalize():length(), 1))
for _, d in ipairs({Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(1, 2, 3), Vec3(-3, 0.5, 2)}) do
  local o = d:ortho()
  assert(near(o:length(), 1) and near(o:dot(d), 0), tostring(d))
end
assert(Vec3(2, 2, 2):scale(Vec3(3, 0, 1), Vec3(1, 5, 4)) == Vec3(6, 2, 0.5))

-- coordinates
local q = Vec3(1, 2, 3)
local r = q:setCoord(2, 7)
assert(q.y == 7 and r == q and rawequal(r, q) == false)
assert(q:getCoord(3) == 3)
expectError(function() return q:getCoord(0) end, "indice out of range 1..3")

-- rotate about X then Y
local t = Vec3(0, 1, 0):rotate(math.pi / 2, 0)
assert(near(t.x, 0) and near(t.y, 0) and near(t.z, 1))
t = Vec3(1, 0, 0):rotate(0, math.pi / 2)
assert(near(t.x, 0) and near(t.z, -1))

-- transfo and the products with a matrix
local M = Mat3():translate(1, 2, 3)
local u = Vec3(1, 1, 1, 0x1000)
assert(u * M == M * u and (M * u).i == 0x1000)
assert(u:transfo(M) == nil and u == Vec3(2, 3, 4))
expectError(function() u:transfo(5) end, "argument not a Mat3")

-- Mat3
local I = Mat3()
local inv, ok = I:invert()
assert(ok == true and tostring(inv) == tostring(I))
local S = Mat3():scale(0)
local copy, ok2 = S:invert()
assert(ok2 == false and tostring(copy) == tostring(S))
local A = Mat3():rotate("z", 0.3):translate(1, 2, 3)
local q1, q2 = A.__div(A, S) -- the operator itself keeps one result
assert(q2 == false and tostring(q1) == tostring(A * S))
local D, ok3 = A.__div(A, A)
assert(ok3 and near((D * Vec3(1, 2, 3)):dot(Vec3(1, 0, 0)), 1, 1e-5))
expectError(function() return Mat3(Vec3(), Vec3()) end, "Bad parameter")
expectError(function() return Mat3(5) end, "matrix3_metatable expected")
expectError(function() A.x = 1 end, "Undefined index [x] for Mat3\n")
assert(A.m0 == nil)
expectError(function() return A * {1, 2, 3} end, "bad argument { x,y,z,t }")
local h = Mat3():translate(1, 2, 3) * {1, 1, 1, 2}
assert(#h == 4 and h[1] == 3 and h[2] == 5 and h[3] == 7 and h[4] == 2)
assert(tostring(Mat3()) == "Mat3={{1.0000, 0.0000, 0.0000, 0.0000},{0.0000, 1.0000, 0.0000, 0.0000},{0.0000, 0.0000, 1.0000, 0.0000},{0.0000, 0.0000, 0.0000, 1.0000}}")
expectError(function() return I:invert(1) end, "bad argument to Mat3:Inverted()\n")
expectError(function() return I:transpose(1) end, "bad argument to Mat3:Transposed()\n")
expectError(function() return I:translate(1, 2, 3, 4) end, "bad argument to Mat3:Translated\n")
expectError(function() return I:scale(1, 2, 3, 4) end, "bad argument to Mat3:Scaled\n")
expectError(function() return I:rotate("w", 1) end, "bad argument to Mat3:rotate( Vec3|'x'|'y'|'z', Rad )\n")
expectError(function() return I:rotate(Vec3(0, 0, 0), 1) end, "bad argument to Mat3:rotate")
expectError(function() return I:mix(1) end, "bad argument to Mat3:mix(t, M)\n")

-- Mat3 from three Vec3: p maps to (p.u, p.v, p.w)
local U, V, W = Vec3(1, 2, 3), Vec3(0, 1, 0), Vec3(4, 0, 1)
local F = Mat3(U, V, W)
local pf = F * Vec3(1, 1, 1)
assert(pf == Vec3(6, 1, 5))

-- scale, getScale, noScale, isReflector, transpose, mix
local Sc = Mat3():scale(2, 3)
assert(Sc:getScale() == Vec3(2, 3, 1))
assert(Mat3():scale(Vec3(1, 2, 3)):getScale() == Vec3(1, 2, 3))
assert(Mat3():scale(0):getScale() == Vec3(1, 1, 1))
assert(Mat3():scale(-1, 1, 1):isReflector() and not Mat3():isReflector())
local N = Mat3():rotate("x", 0.4):scale(2, 5, 7):translate(1, 2, 3):noScale()
local gs = N:getScale()
assert(near(gs.x, 1) and near(gs.y, 1) and near(gs.z, 1))
assert(N * Vec3(0, 0, 0) == Vec3(1, 2, 3))
assert(not Mat3():scale(-1, 1, 1):noScale():isReflector()) -- comes out unmirrored
local T = Mat3():translate(1, 2, 3):transpose()
local h2 = T * {1, 0, 0, 0} -- the translation moved to column 3
assert(h2[1] == 1 and h2[2] == 0 and h2[4] == 1)
local mixed = Mat3():mix(0.5, Mat3():translate(2, 4, 6))
assert(mixed * Vec3(0, 0, 0) == Vec3(1, 2, 3))
assert(Mat3():mix("x", Mat3():translate(2, 4, 6)) * Vec3() == Vec3()) -- t not a number: 0

-- transfoNormal ignores the translation
assert(Mat3():translate(5, 5, 5):transfoNormal(Vec3(1, 0, 0, 3)) == Vec3(1, 0, 0))

-- Euler angles
local E = Vec3(0, 0, 0):getEulerMat3()
assert(E:getEulerVec3() == Vec3(0, 0, 0))

-- Plane
local pl = Plane()
assert(pl.a == 0 and pl.d == 1 and pl.w == 1)
local pz = Plane(0, 0, 1, -2)
assert(pz:eval(Vec3(0, 0, 5)) == 3 and pz:distance(Vec3(0, 0, 5)) == 3)
assert(near(Plane(0, 0, 2, -4):distance(Vec3(0, 0, 5)), 3))
assert(Plane(0, 0, 2, -4):eval(Vec3(0, 0, 5)) == 6)
assert(tostring(Plane(1, 2, 3, 4)) == "Plane(1.00, 2.00, 3.00, 4.00)")
local np = Plane(0, 3, 4, 10):normalize()
assert(near(np.b, 0.6) and near(np.c, 0.8) and near(np.d, 2))
assert(tostring(Plane(0, 0, 0, 5):normalize()) == "Plane(0.00, 0.00, 0.00, 5.00)")
local sum = Plane(1, 2, 3, 4) + Plane(1, 1, 1, 1)
assert(sum.x == 2 and sum.y == 3 and sum.z == 4 and sum[4] == 5)
assert((-Plane(1, 2, 3, 4)).c == -3 and (Plane(1, 2, 3, 4) - Plane(1, 1, 1, 1)).d == 3)
pl.b = 5
pl[3] = 6
assert(pl.y == 5 and pl.c == 6)
expectError(function() pl.q = 1 end, "Bad index")
expectError(function() pl[{}] = "x" end, "number expected") -- the value is checked first
expectError(function() return Plane(1, "a") end, "number expected")
-- a plane times a matrix: (a, b, c, d) as the homogeneous row (x, y, z, w)
local moved = Mat3():translate(0, 0, -1) * Plane(0, 0, 1, -2)
assert(moved.a == 0 and moved.c == 3 and moved.d == -2)
