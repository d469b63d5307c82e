-- Color from scripts, with the test's material services (texture folder and table of the test).
local c = Color()
assert(tostring(c) == "Color {r=0.50, g=0.50, b=0.50}")
local r, g, b = Color(1, 0, 0):getRGB()
assert(r == 1.0 and g == 0.0 and b == 0.0)
expectError(function() return Color(1, 2) end, "bad argument count")
expectError(function() return Color(5) end, "Invalid operand\n")
expectError(function() return Color("0.5", 1, 1) end, "number expected")

-- setters change the receiver and answer a copy
local base = Color()
local copy = base:setReflect(0.3)
assert(copy ~= base and copy:pack() == base:pack())
copy:setReflect(0.9)
assert(copy:pack() ~= base:pack())
expectError(function() base:setReflect() end, "missing argument to :setReflect( k )")
expectError(function() base:setReflect(1, 2) end, "missing argument to :setReflect( k )")
expectError(function() base:setReflect("0.5") end, "number expected")
expectError(function() base:setShiniMetal(nil) end, "boolean expected")
expectError(function() base.red = 1 end, "Undefined index [red] for Color\n")
assert(base.red == nil)
expectError(function() getmetatable(Color()).getRGB(5) end, "Invalid operand\n")

-- presets compare with case
assert(Color("white"):getRGB() == 1.0)
assert(Color("White"):pack() == Color():pack())

-- texture rotation wraps negative values
assert(Color():setTexRotation(-90):getTexRotation() == 270.0)
assert(Color():setTexRotation(-360):getTexRotation() == 360.0)
expectError(function() Color():setTexRotation(90.5) end, "number has no integer representation")

-- textures
local t = Color()
assert(t:getTexture() == "" and t:haveBitmap() == false)
t:setTexture("wood/oak.jpg")
assert(t:getTexture() == "wood/oak.jpg" and t:haveBitmap() == true)
t:setTexture(nil)
assert(t:getTexture() == "")
t:setTexture("marble.tex") -- a description: the whole material comes from the file
assert(t:getTexture() == "marble.tex" and t:haveBitmap() == true)
t:setTexture("empty.TEX")
assert(t:haveBitmap() == false) -- its TEXNAME is empty
t:setTexture("name.texture.jpg") -- ".TEX" not at the end: an image
assert(t:getTexture() == "name.texture.jpg")
expectError(function() t:setTexture(5) end, "string expected")

-- random texture positions: a copy draws its own
local rp = Color():setTexRandPos(true)
assert(rp:getTexRandPos())
assert(Color(rp):getTexRandPos())

-- the receiver freed by an explicit __gc call
local freed = Color()
getmetatable(freed).__gc(freed)
expectError(function() return freed:getRGB() end, "Invalid operand\n")
