-- Element references from scripts: lookup, the common methods, and references whose element is gone.

local function box(x, y, z) return Atom("BOX3D", Vec3(x or 1, y or 1, z or 1)) end
local function square2D()
  return Atom("POLYG2D", {Vec3(0, 0), Vec3(4, 0), Vec3(4, 2), Vec3(0, 2)})
end

-- lookup: names are case-sensitive, a reference has no fields of its own
local b = box()
assert(type(b.getName) == "function")
expectError(function() return b.GETNAME end, "unknow method [ GETNAME ] in context")
expectError(function() return b.nothing end, "unknow method [ nothing ] in context")
expectError(function() return b[1] end, "bad argument #2")
expectError(function() b.name = "x" end, "Undefined index [name] for Atom\n")
expectError(function() b[3] = 1 end, "Undefined index [3] for Atom\n")
expectError(function() return b.getName(5) end, "atom_metatable expected")
-- every common name is found, and names that come close to one are not
local common = {"buildSymbol2D", "call", "checkSum", "destroy", "drawImageGLBK", "getBBox", "getBRect",
  "getColor", "getColorStockCount", "getID", "getName", "getRotY", "getStatus", "getStyle2D", "getVertexID",
  "getVertexIDCount", "isList", "isSelected", "listNext", "openIni", "save", "select", "setColor", "setID",
  "setName", "setRotY", "setStatus", "setStyle2D", "setVertexID", "sn", "tostring", "transfo", "typeName", "uid"}
local seen = {}
for _, name in ipairs(common) do
  local f = b[name]
  assert(type(f) == "function" and not seen[f], name)
  seen[f] = true
end
for _, name in ipairs({"", "u", "ui", "uidx", "Uid", "s", "snn", "getColorStock", "getColorStockCountX",
    "getVertexIDCoun", "setcolor", "getIDD", "tostrinG", string.rep("getName", 20)}) do
  expectError(function() return b[name] end, "unknow method [ " .. name .. " ] in context")
end
-- the class's own names come first (groups), then the common ones
local g0 = Atom("GROUP")
assert(type(g0.listSize) == "function" and type(g0.uid) == "function")
expectError(function() return b.listSize end, "unknow method [ listSize ] in context")

-- texts
assert(tostring(Atom("GROUP")) == "Atom = { Type=GROUP, Name= }")
b:setName("box one")
assert(tostring(b) == "Atom = { Type=BOX3D, Name=BOX ONE }" and b:tostring() == tostring(b))

-- names: 30 characters kept, upper case; "" removes the name
local names = {
  {"abcdefghijklmnopqrstuvwxyz0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
  {"Chaise", "CHAISE"},
  {"", ""},
}
for _, case in ipairs(names) do
  b:setName(case[1])
  assert(b:getName() == case[2], case[1])
end

-- the header fields
local fields = {
  -- setter, getter, value given, value read back
  {"setID", "getID", 0x12345, 0x2345},
  {"setID", "getID", -1, 0xFFFF},
  {"setID", "getID", 2.5, 0},
  {"setStatus", "getStatus", -1, 4294967295},
  {"setStatus", "getStatus", "7", 0},
  {"setRotY", "getRotY", 1.25, 1.25},
}
for _, f in ipairs(fields) do
  b[f[1]](b, f[3])
  local got = b[f[2]](b)
  assert(got == f[4], f[1] .. " " .. tostring(f[3]) .. " gave " .. tostring(got))
end
expectError(function() b:setRotY("1") end, "number expected")

-- identity and kind
local b2 = box()
assert(b:uid() ~= b2:uid() and math.type(b:uid()) == "integer")
assert(b:sn() == 11 and b:typeName() == "BOX3D" and g0:sn() == 1 and g0:typeName() == "GROUP")
assert(not b:isList() and g0:isList())

-- selection
local sel, number = b:isSelected()
assert(sel == false and number == 0)
b:select()
sel, number = b:isSelected()
assert(sel == true and number > 0)
b:select(nil)
assert(b:isSelected() == false)
b:select(1)
assert(b:isSelected() == true)
b:select(false)

-- vertices of a 3D polygon
local p = Atom("POLYG3D", {Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(2, 3, 0)})
assert(p:getVertexIDCount() == 3)
local v2 = p:getVertexID(2)
assert(v2.x == 2 and v2.y == 0 and v2.z == 0)
p:setVertexID(2, 7)
assert(p:getVertexID(2).i >> 16 == 7)
local none = p:getVertexID(9)
assert(none.x == 0 and none.y == 0 and none.z == 0 and none.i == 0)
assert(b:getVertexIDCount() == 0)

-- extents
local lo, hi = Atom("BOX3D", Vec3(1, 1, 1), Vec3(2, 3, 4)):getBBox()
assert(lo == Vec3(1, 1, 1) and hi == Vec3(3, 4, 5))
lo, hi = box(2, 2, 2):getBBox(Mat3():translate(10, 0, 0))
assert(lo == Vec3(10, 0, 0) and hi == Vec3(12, 2, 2))
lo, hi = Atom("GROUP"):getBBox()
assert(lo == Vec3(0, 0, 0) and hi == Vec3(0, 0, 0))
lo, hi = b:getBRect()
assert(lo == Vec3(1e10, 1e10, 0) and hi == Vec3(-1e10, -1e10, 0))
lo, hi = square2D():getBRect(Mat3():translate(1, 1, 0))
assert(lo == Vec3(1, 1, 0) and hi == Vec3(5, 3, 0))
expectError(function() b:getBBox(5) end, "matrix3_metatable expected")

-- transfo: alone on a group every child; false only the x and y parts
local c1, c2 = box(), box()
local g = Atom("GROUP", c1, c2)
g:transfo(Mat3():translate(5, 6, 7))
for _, c in ipairs({c1, c2}) do
  lo = c:getBBox()
  assert(lo == Vec3(5, 6, 7), tostring(lo))
end
local s = square2D()
s:transfo(Mat3():translate(3, 4, 5), false)
lo = s:getBRect()
assert(lo == Vec3(3, 4, 0))
local t = box()
t:transfo(Mat3():translate(0, 0, 9), true)
lo = t:getBBox()
assert(lo == Vec3(0, 0, 9))
expectError(function() t:transfo(Mat3(), 1) end, "boolean expected")
expectError(function() t:transfo(5) end, "matrix3_metatable expected")

-- colours of 3D elements
local red = Color(255, 0, 0)
t:setColor(red)
local got = t:getColor()
assert(got ~= red and tostring(got) == tostring(red))
expectError(function() s:setColor(red) end, "Not an 3D atom (use setStyle2D with 2D object)")
expectError(function() s:getColor() end, "Not an 3D atom - usage only with 3D Atom.")
expectError(function() t:setColor(1, red) end, "Not an atom LOBJ3D")
expectError(function() t:getColor(1) end, "Not an atom LOBJ3D")
expectError(function() t:setColor(5) end, "Invalid operand")
assert(t:getColorStockCount() == 0)

-- 2D style
s:setStyle2D({lineRGB = 0x030201, fillRGB = 0x0A0B0C, fillStyle = 0x103, lineStyle = 2, lineWidth = 5})
local st = s:getStyle2D()
assert(st.lineRGB == 0x030201 and st.fillRGB == 0x0A0B0C and st.fillStyle == 3 and st.lineStyle == 2 and
       st.lineWidth == 5)
s:setStyle2D({lineWidth = 9}) -- absent fields stay
st = s:getStyle2D()
assert(st.lineRGB == 0x030201 and st.lineWidth == 9)
expectError(function() s:setStyle2D(1) end, "Bad parameters (one color2d table expected)")
expectError(function() s:setStyle2D({}, {}) end, "Bad parameters (one color2d table expected)")
expectError(function() t:setStyle2D({}) end, "Not an 2D atom (use 'setColor' with 3D object)")
expectError(function() Atom("GROUP", box()):getStyle2D() end, "Not an 2D atom (use 'getColor' with 3D object)")
local empty = Atom("GROUP"):getStyle2D()
for _, key in ipairs({"lineRGB", "fillRGB", "fillStyle", "lineStyle", "lineWidth"}) do
  assert(math.type(empty[key]) == "integer", key)
end
-- a group stands for its first child that is no group
assert(Atom("GROUP", Atom("GROUP"), s):getStyle2D().lineWidth == 9)

-- listNext follows the list that holds the element
assert(c1:listNext():uid() == c2:uid() and c2:listNext() == nil)

-- the element's text as an INI document
local n = box()
local ini = n:openIni()
ini:set("depth", 42)
ini:close()
local again = n:openIni()
assert(again:get("depth", 0) == 42)
again:close()

-- call runs the element's named commands
expectError(function() n:call("nothing") end, "unknow method [ nothing ] in context")
expectError(function() n:call(5) end, "unknow method [")

-- buildSymbol2D: a box seen along z is its front face, in a new group that nothing holds; a group
-- gives one result per child
local symbol = box(4, 2, 3):buildSymbol2D(Mat3(), true)
assert(symbol and symbol:isList() and symbol:typeName() == "GROUP")
local low, high = symbol:getBRect()
assert(math.abs(high.x - low.x - 4) < 1e-3 and math.abs(high.y - low.y - 2) < 1e-3)
local pair = Atom("GROUP", box(1, 1, 1), box(2, 2, 2))
assert(pair:buildSymbol2D(Mat3(), false):isList())
expectError(function() n:buildSymbol2D(Mat3(), 1) end, "boolean expected")
expectError(function() n:buildSymbol2D(1, true) end, "matrix3_metatable expected")
-- drawImageGLBK draws into the current OpenGL context: there is none here, so nothing is drawn
assert(n:drawImageGLBK(true, 10, 10, 1) == false)
expectError(function() n:drawImageGLBK(1, 10, 10, 1) end, "boolean expected")
expectError(function() n:drawImageGLBK(true, 10, "h", 1) end, "number expected")

-- save answers true when nothing was stored (an unnamed element, no library)
assert(box():save(true, "objects") == true)
expectError(function() box():save("objects", true) end, "string expected")

-- class methods through the element host: the group's own list methods
local h = Atom("GROUP")
local k1, k2 = box(), box()
h:listAddTail(k1)
h:listAddTail(k2)
assert(h:listSize() == 2 and h:listAt(2):uid() == k2:uid())
local seen = {}
for e in h:list() do seen[#seen + 1] = e:uid() end
assert(#seen == 2 and seen[1] == k1:uid() and seen[2] == k2:uid())
expectError(function() h:listAddTail(k1) end, "Cannot link identical atom in a list")
expectError(function() h:listAt("x") end, "number expected")
-- an iteration may unlink and destroy the element it was given
for e in h:list() do
  h:listUnlink(e)
  e:destroy()
end
assert(h:listSize() == 0)

-- references whose element is gone
local d = box()
Atom("GROUP", d)
expectError(function() d:destroy() end, "Cannot destroy an atom that a list holds")
assert(d:uid() > 0) -- refused: the element is still there
-- destroy through one reference: both references refuse to go on
local lone = box()
local lone2 = Atom("GROUP", lone):listUnlink(lone)
assert(lone2:uid() == lone:uid())
lone:destroy()
expectError(function() return lone:getName() end, "Invalid reference to NULL Atom")
expectError(function() return lone2:getName() end, "Invalid reference to NULL Atom")
expectError(function() return tostring(lone2) end, "Invalid reference to NULL Atom")
expectError(function() return Atom("GROUP", lone2) end, "Invalid reference to NULL Atom")
expectError(function() return Atom("GROUP", {lone2}) end, "Invalid reference to NULL Atom")
expectError(function() return Atom(lone2) end, "Invalid reference to NULL Atom")
-- the children of a destroyed group go with it
local inner = box()
local outer = Atom("GROUP", inner)
outer:destroy()
expectError(function() return inner:uid() end, "Invalid reference to NULL Atom")
-- an Ini over an element that was destroyed before the Ini was closed writes nowhere
local texted = box()
local late = texted:openIni()
late:set("a", "b")
texted:destroy()
late:close()
