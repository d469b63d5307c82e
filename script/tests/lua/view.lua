-- View against the page doubles of the test: tab 1 a 3D view "Page3D" (active), tab 2 a 2D view
-- "Page2D", tab 3 a note page "Notes".
local v = View()
assert(v ~= nil and View(0) ~= nil and View(1.0) ~= nil)
assert(View(4) == nil and View(-1) == nil)
local v2, note = View(2), View(3)
assert(tostring(v) == "View = { Type=3, Name='Page3D' }")
assert(tostring(note) == "View = { Type=4, Name='Notes' }")
assert(v:sn() == 3 and v2:sn() == 2 and note:sn() == 4)
assert(v:name() == "Page3D" and v2:name() == "Page2D")
assert(v:isCurrent() and View(1.0):isCurrent() and not v2:isCurrent())
assert(v.nothing == nil)
expectError(function() v.x = 1 end, "Undefined index [x] for View\n")
expectError(function() v.sn(5) end, "Invalid operand\n")
expectError(function() v.sn(Vec3()) end, "Invalid operand\n")

-- construction points: indexes from 1, negative from the end, read from the last argument
assert(v:getPointCount() == 0)
expectError(function() v:getPoint(1) end, "Index greater then the total point count")
expectError(function() v:getPoint(-1) end, "Index begins at 1")
expectError(function() v:popPoint() end, "Buffer point is empty")
assert(select("#", v:getPoint()) == 0)
v:pushPoint(1, 2)
v:pushPoint(1, 2, 3)
v:pushPoint(4, 5, 6, 0x21000)
v:pushPoint(Vec3(7, 8, 9))
v:pushPoint({10, 11, 12})
expectError(function() v:pushPoint(1, 2, 3, 4, 5) end, "Invalid argument")
assert(v:getPointCount() == 5)
local a, b, c = v:getPoint(1, -1, 3)
assert(a == Vec3(1, 2, 0) and b == Vec3(10, 11, 12) and c == Vec3(4, 5, 6) and c.i == 0x21000)
expectError(function() v:getPoint(0) end, "Index begins at 1")
expectError(function() v:getPoint(1, 6) end, "Index greater then the total point count")
expectError(function() v:getPoint(6, 0) end, "Index begins at 1") -- the last argument is read first
assert(v:popPoint() == Vec3(10, 11, 12) and v:getPointCount() == 4)
v:clearPoint()
assert(v:getPointCount() == 0)
for i = 1, 257 do v:pushPoint(i, 0, 0) end
assert(v:getPointCount() == 256 and v:getPoint(-1) == Vec3(256, 0, 0))
-- a 2D view keeps x and y
v2:pushPoint(1.5, 2.5, 99)
assert(v2:getPoint(1) == Vec3(1.5, 2.5, 0))
v2:clearPoint()
-- a note page ignores points
note:pushPoint(1, 2)
assert(note:getPointCount() == 0)

-- cursor
v:setCursorPos(Vec3(1, 2, 3))
assert(v:getCursorPos() == Vec3(1, 2, 3))
v2:setCursorPos({4, 5, 6})
assert(v2:getCursorPos() == Vec3(4, 5, 0))
assert(note:getCursorPos() == Vec3(0, 0, 0))

-- direction frame
assert(v:getDirMatrixState() == false)
assert(v:setDirMatrixState(1) == false and v:getDirMatrixState() == true)
assert(v:setDirMatrixState(true) == true)
local m = Mat3():translate(Vec3(5, 6, 7))
v:setDirMatrix(m)
assert(v:getDirMatrix() * Vec3(1, 0, 0) == Vec3(6, 6, 7))
v2:setDirMatrix(m)
assert(v2:getDirMatrix() * Vec3(1, 0, 0) == Vec3(6, 6, 0)) -- a 2D frame keeps x and y
expectError(function() v:setDirMatrix(Vec3()) end, "matrix3_metatable")

-- commands by name (any case) or number
assert(math.type(v:sendCmdMsg("ZOOM_ALL")) == "integer" and v:sendCmdMsg("zoom_all") >= 0)
expectError(function() v:sendCmdMsg("zoom_everything") end, "Unknow command string")
v:sendCmdMsg(12345)

-- adding elements: fit, duplicates, ownership
local box = Atom("BOX3D")
v:addAtom(box)
expectError(function() v:addAtom(box) end, "Attempt to add existing atom in a view.")
expectError(function() v2:addAtom(box) end, "Attempt to add View incompatible object.")
local group = Atom("GROUP")
local held = Atom("BOX3D")
group:listAddTail(held)
expectError(function() v:addAtom(held) end, "another list holds")
v:addAtom(group) -- a group fits both kinds
expectError(function() v:addAtom(held) end, "Attempt to add existing atom in a view.")
expectError(function() v:addAtom(Atom("POLYG2D", {Vec3(0, 0), Vec3(1, 0), Vec3(1, 1)})) end,
            "Attempt to add View incompatible object.")
v2:addAtom(Atom("POLYG2D", {Vec3(0, 0), Vec3(1, 0), Vec3(1, 1)}))
expectError(function() note:addAtom(Atom("GROUP")) end, "Attempt to add View incompatible object.")
expectError(function() v:addAtom(5) end, "atom_metatable")
-- addAtom tells a View from any other value in its place, another kind's reference among them.
expectError(function() v.addAtom(5, Atom("BOX3D")) end, "Invalid operand\n")
expectError(function() v.addAtom(Vec3(), Atom("BOX3D")) end, "Invalid operand\n")
expectError(function() v.addAtom(Atom("BOX3D"), Atom("BOX3D")) end, "Invalid operand\n")
expectError(function() getmetatable(v).addAtom(setmetatable({}, getmetatable(v)), Atom("BOX3D")) end, "Invalid operand\n")
expectError(function() box:destroy() end, "Cannot destroy an atom that a list holds")
local list = v:getAtomList()
assert(list:listHead():uid() == box:uid() and list:listFindUID(group:uid()) ~= nil)
expectError(function() note:getAtomList():uid() end, "Invalid reference to NULL Atom")
assert(v:getAtomBackList():listHead() == nil)
-- the page's lists are its own: a script neither deletes them nor links them anywhere else
expectError(function() list:destroy() end, "Cannot destroy an atom that a list holds")
expectError(function() v:getAtomBackList():destroy() end, "Cannot destroy an atom that a list holds")
expectError(function() Atom("GROUP", list) end, "another list holds")
expectError(function() Atom("GROUP"):listAddTail(list) end, "another list holds")
expectError(function() v2:addAtom(list) end, "another list holds")
expectError(function() v2:placeAtom(v2:getAtomList()) end, "another list holds")
assert(list:listHead():uid() == box:uid())

-- the page's information text as an Ini, one at a time
local ini = v:openIni()
expectError(function() v:openIni() end, "cannot open View:Ini")
ini:section("S")
ini:set("k", "value")
ini:close()
local again = v:openIni()
again:section("S")
assert(again:get("k", "") == "value")
again:close()

-- page information
local info3 = v:getPageInfo()
assert(info3.viewType == 3 and info3.width == nil)
local info2 = v2:getPageInfo()
assert(info2.viewType == 2 and info2.width == 297 and info2.height == 210 and info2.scale == 50)
assert(info2.marge_left == 10 and info2.marge_bottom == 11 and info2.marge_right == 12 and info2.marge_top == 13)

-- the rest
v:refresh()
v:setModified()
v:checkMenuShortcuts()
-- the kitchen tools run on a 3D page (this page double is no 3D view: the tool says so in its
-- box), other pages do nothing; a mode that is no integral number counts as 0
v:addon(0)
v:addon(2.0)
v:addon("x")
v2:addon(0)
note:addon(2)
