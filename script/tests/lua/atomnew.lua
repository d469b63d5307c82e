-- Atom: the creation kinds with good and bad arguments.

local function near3(v, x, y, z) return near(v.x, x, 1e-4) and near(v.y, y, 1e-4) and near(v.z, z, 1e-4) end

-- first argument
assert(Atom() == nil and Atom(5) == nil and Atom(true) == nil and Atom({}) == nil)
expectError(function() Atom("box3d") end, "Bad Atom type: 'box3d'")
expectError(function() Atom("BOX3D ") end, "Bad Atom type: 'BOX3D '")

-- kinds whose elements the program does not have yet
for _, keyword in ipairs({"LUA3D", "LOBJ3D", "LGROUP3D",
                          "FILE"}) do
  expectError(function() Atom(keyword, {}) end, "Atom('" .. keyword .. "') - kind not available")
end

expectError(function() Atom("GRID3D", {Vec3(0, 0), Vec3(1, 0)}) end, "Invalid parameters")
expectError(function() Atom("CORPUS3D", {}) end, "string expected, got table")
assert(Atom("CORPUS3D", "2 3"):sn() == 38 and Atom("CORPUS3D"):sn() == 38)

-- kinds and the element they make: keyword, arguments, type id (nil: no element)
local square = {Vec3(0, 0), Vec3(4, 0), Vec3(4, 2), Vec3(0, 2)}
local kinds = {
  {"GROUP", {}, 1},
  {"ATOM_LIST", {}, 1},
  {"POLYG3D", {{Vec3(0, 0, 0), Vec3(1, 0, 0)}}, nil},
  {"POLYG3D", {{Vec3(0, 0, 0), Vec3(1, 0, 0), {1, 1, 0}}}, 16},
  {"GRID3D", {{Vec3(0, 0), Vec3(1, 0), Vec3(2, 0), {0, 1, 0, 0x4000}, Vec3(1, 1), Vec3(2, 1)}}, 18},
  {"GRID3D", {{Vec3(0, 0), Vec3(1, 0), Vec3(2, 0), Vec3(0, 1), Vec3(1, 1), Vec3(2, 1)}}, nil},
  {"GRID3D", {{Vec3(0, 0, 0), Vec3(0, 0, 5), Vec3(5, 0, 5)}, square}, 18},
  {"GRID3D", {{Vec3(0, 0, 0), Vec3(0, 0, 5), Vec3(5, 0, 5)}, square, "tbc"}, 18},
  {"GRID3D", {{Vec3(0, 0, 0), Vec3(0, 0, 5), Vec3(5, 0, 5)}, {Vec3(0, 0)}}, nil},
  {"BOX3D", {}, 11},
  {"CUBE3D", {Vec3(1, 2, 3)}, 11},
  {"CYLINDER3D", {}, 14},
  {"PRISM3D", {{Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 0, 2)}}, 23},
  {"PRISM3D", {{Vec3(0, 0, 0)}}, nil},
  {"NET", {1, 2, 3}, nil},
  {"LINE2D", {{Vec3(0, 0)}}, nil},
  {"LINE2D", {{Vec3(0, 0), Vec3(1, 1)}, 3}, 1017},
  {"POLYG2D", {{Vec3(0, 0), Vec3(1, 1)}}, nil},
  {"POLYG2D", {square}, 1010},
  {"TEXT2D", {"hello", 12}, 1013},
  {"TEXT2D", {"no size"}, 1013},
  {"DIM2D", {{Vec3(0, 0)}}, nil},
  {"DIM2D", {{Vec3(0, 0), Vec3(10, 0)}, 3.5, "o3"}, 1015},
  {"DIM2D", {{Vec3(0, 0), Vec3(0, 0)}}, nil},
  {"GRID2D", {Vec3(1, 2), "a|b\r\nc|d", 1}, 1018},
  {"LABEL2D", {"12", {Vec3(0, 0), Vec3(5, 5)}, 2.5, 3}, 1020},
  {"IMG2D", {"no-such-picture.jpg", Vec3(0, 0), 10}, nil},
  {"2D", {"", "key"}, nil},
  {"3D", {"", "key"}, nil},
}
for _, case in ipairs(kinds) do
  local e = Atom(case[1], table.unpack(case[2]))
  if case[3] == nil then
    assert(e == nil, case[1] .. " should give nil")
  else
    assert(e and e:sn() == case[3], case[1] .. " gave " .. tostring(e and e:sn()))
  end
end

-- a picture file that is refused: nil and the sentence that says what is wrong
local picture, why = Atom("IMG2D", "no-such-picture.jpg", Vec3(0, 0), 10)
assert(picture == nil and why == "The picture file [no-such-picture.jpg] cannot be used: it does not exist.", tostring(why))

-- argument errors: keyword, arguments, message
local errors = {
  {"CYLINDER3D", {Vec3(), Vec3(1)}, "Bad parameters count"},
  {"CYLINDER3D", {Vec3(), Vec3(0, 1, 0), "r"}, "number expected"},
  {"CYLINDER3D", {Vec3(), 5, 1}, "Invalid argument"},
  {"POLYG3D", {5}, "table expected"},
  {"POLYG3D", {{Vec3(), "x", Vec3()}}, "Invalid argument"},
  {"BOOL3D", {{}, "r", 1}, "Atom('BOOL3D', tbl_vert[, strFlags]) - too much parameters"},
  {"BOOL3D", {{}, 1}, "string expected"},
  {"TEXT2D", {12}, "string expected"},
  {"IMG2D", {"a.jpg", Vec3()}, "Bad parameters count ('IMG2D', strFile, vPos, width)"},
  {"IMG2D", {"a.jpg", Vec3(), "w"}, "number expected"},
  {"LABEL2D", {"t", {}, 1}, "Bad parameters count ('LABEL2D', Text, vPosTable, sizePoints, flags)"},
  {"LABEL2D", {"t", {}, 1, 0, 0}, "Bad parameters count ('LABEL2D', Text, vPosTable, sizePoints, flags)"},
  {"LABEL2D", {"t", {}, 1, 0}, "Bad point count (min=1)"},
  {"LABEL2D", {"t", 5, 1, 0}, "table expected"},
  {"DIM2D", {{Vec3(), Vec3(1)}, 1, 5}, "string expected"},
  {"PRISM3D", {{}, 5}, "string expected"},
  {"FRONT3D", {Vec3(), 5}, "string expected"},
  {"2D", {"lib", 5}, "string expected"},
  {"3D", {}, "string expected"}, -- no key: nothing is read below the keyword
  {"GROUP", {5}, "atom_metatable expected"},
  {"GROUP", {{5}}, "atom_metatable expected"},
}
for _, case in ipairs(errors) do
  expectError(function() return Atom(case[1], table.unpack(case[2])) end, case[3])
end

-- boxes: unit, size, corner and size
local lo, hi = Atom("BOX3D"):getBBox()
assert(lo == Vec3(0, 0, 0) and hi == Vec3(1, 1, 1))
lo, hi = Atom("BOX3D", {2, 3, 4}):getBBox()
assert(lo == Vec3(0, 0, 0) and hi == Vec3(2, 3, 4))
lo, hi = Atom("CUBE3D", Vec3(1, 1, 1), Vec3(2, 2, 2), 0.1):getBBox()
assert(lo == Vec3(1, 1, 1) and hi == Vec3(3, 3, 3))

-- cylinders: the unit cylinder's axis (0, -1, 0)..(0, 1, 0) becomes the segment a..b, radius r
local cylinders = {
  {Vec3(0, 0, 0), Vec3(0, 10, 0), 2},
  {Vec3(1, 2, 3), Vec3(4, 6, 3), 0.5},
  {Vec3(-1, 0, 0), Vec3(-1, 0, -7), 3},
}
for _, case in ipairs(cylinders) do
  local a, b, r = case[1], case[2], case[3]
  local M = Atom("CYLINDER3D", a, b, r):getMatrix()
  assert(near3(M * Vec3(0, -1, 0), a.x, a.y, a.z), tostring(M * Vec3(0, -1, 0)))
  assert(near3(M * Vec3(0, 1, 0), b.x, b.y, b.z), tostring(M * Vec3(0, 1, 0)))
  -- a rim point lies r away from the axis, square to it
  local rim = M * Vec3(1, -1, 0) - a
  assert(near(rim:length(), r, 1e-4) and near(rim:dot(b - a), 0, 1e-3))
end
assert(tostring(Atom("CYLINDER3D", Vec3(1, 1, 1), Vec3(1, 1, 1), 5):getMatrix()) == tostring(Mat3()))

-- groups: items in argument and table order, duplicates refused, held items refused
local a1, a2, a3 = Atom("BOX3D"), Atom("BOX3D"), Atom("BOX3D")
local g = Atom("GROUP", a1, {a2, a3})
assert(g:listSize() == 3 and g:listAt(1):uid() == a1:uid() and g:listAt(3):uid() == a3:uid())
local b1 = Atom("BOX3D")
expectError(function() Atom("GROUP", b1, {b1}) end, "Cannot link duplicate identical atom in a list")
expectError(function() Atom("GROUP", a1) end, "Cannot link an atom that another list holds")
-- a refused group leaves its items free
expectError(function() Atom("GROUP", b1, "x") end, "atom_metatable expected")
assert(b1:listNext() == nil)
local g2 = Atom("GROUP", b1)
assert(g2:listSize() == 1)

-- groups nest at most 250 deep, however they are linked: a script nesting a million of them once
-- overflowed the stack in the next getBBox
local nested, made = Atom("GROUP", Atom("BOX3D", Vec3(1, 2, 3))), 1
local ok, err = pcall(function()
  for _ = 1, 1000000 do
    nested = Atom("GROUP", nested)
    made = made + 1
  end
end)
assert(not ok and tostring(err):find("Cannot link groups nested more than 250 deep", 1, true), tostring(err))
assert(made == 250, made)
local lo, hi = nested:getBBox()
assert(hi.x > lo.x)
local outer = Atom("GROUP")
expectError(function() outer:listAddTail(nested) end, "nested more than 250 deep")
expectError(function() outer:listAddHead(nested) end, "nested more than 250 deep")
outer:listAddTail(Atom("BOX3D"))
expectError(function() outer:listReplace(outer:listHead(), nested) end, "nested more than 250 deep")
assert(nested:listNext() == nil and outer:listSize() == 1)
local twin = Atom(nested)
assert(select(2, twin:getBBox()).x == hi.x)
twin:destroy()
nested:destroy()
outer:destroy()

-- copies: a new element of the same kind and header, linked nowhere
local original = Atom("BOX3D", Vec3(2, 2, 2))
original:setName("orig")
local copy = Atom(original)
assert(copy:uid() ~= original:uid() and copy:getName() == "ORIG" and copy:sn() == 11 and copy:listNext() == nil)
local held = Atom(g:listAt(1))
assert(held:listNext() == nil and Atom("GROUP", held):listSize() == 1)

-- prisms: the flags word from 't' and 'b'
local prism = Atom("PRISM3D", {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 0, 2)}, "tb")
assert(prism:sn() == 23)

-- 2D lines take their end flags
local line = Atom("LINE2D", {Vec3(0, 0), Vec3(5, 0)}, 2)
assert(line:sn() == 1017)

-- FRONT3D without the program's front script gives nil
assert(Atom("FRONT3D", Vec3(), "a") == nil)

-- Bezier surfaces: rows of one length, at least 2 points and 2 rows; hostile step counts still
-- make a surface (stored as given, clamped when drawn)
local row0 = {Vec3(0, 0, 0), Vec3(1, 0, 1), Vec3(2, 0, 0)}
local row1 = {Vec3(0, 1, 0), {1, 1, 1}, Vec3(2, 1, 0)}
for _, case in ipairs({
  {{{row0, row1}}, 24},
  {{{row0, row1, row0}, 4, 6}, 24},
  {{{row0, row1}, -1, -1}, 24},
  {{{row0, row1}, 2147483647, 3}, 24},
  {{{row0, {Vec3(0, 1, 0), Vec3(1, 1, 1)}}}, nil},
  {{{row0}}, nil},
  {{{{Vec3(0, 0, 0)}, {Vec3(0, 1, 0)}}}, nil},
  {{5}, nil},
}) do
  local e = Atom("BEZIERSURF3D", table.unpack(case[1]))
  if case[2] == nil then
    assert(e == nil, "BEZIERSURF3D should give nil")
  else
    assert(e and e:sn() == 24, "BEZIERSURF3D gave " .. tostring(e and e:sn()))
  end
end
expectError(function() Atom("BEZIERSURF3D", {row0, 5}) end, "table expected")
