-- tools.fstruct over blocks the test hands in: block46 (the descriptor example), block8 (8 bytes
-- "ABCDEFGH" without a zero), and the light userdata registered46 / unregistered.
local descr = [[
	int a, b;
	float f;
	char str[32];
	short sh]]
local t = tools.fstruct(block46, descr)
assert(t.a == 1 and t.b == 2 and t.f == 2.5 and t.str == "hi" and t.sh == 7)
assert(math.type(t.a) == "integer" and math.type(t.f) == "float")
local r = tools.fstruct(registered46, descr)
assert(r.a == 1 and r.sh == 7)

assert(tools.fstruct(block46, "int a").a == 1 and tools.fstruct(block46, "int a;").a == 1)
assert(tools.fstruct(block46, "int a, a").a == 2) -- a name used twice keeps the later value
assert(tools.fstruct(block8, "char s[8]").s == "ABCDEFGH")
assert(tools.fstruct(block8, "char s").s == "A")
assert(tools.fstruct(block8, "short x, y; int z").y == 0x4443)
local packed = tools.fstruct(block46, "short x, y; double d; char s[3]") -- 2 + 2 + 8 = 12 bytes before s
assert(packed.x == 1 and packed.y == 0 and math.type(packed.d) == "float" and packed.s == "hi")
assert(tools.fstruct(block46, "int\ta; int b").b == 1) -- a tab does not separate: that statement is ignored

for _, bad in ipairs({"int", "Int a", "char s[0]", "char s[3000]", "char [4]", "char s[4", "", "int\ta"}) do
  expectError(function() return tools.fstruct(block46, bad) end, "Descripteur error:")
end
expectError(function() return tools.fstruct(block46, 5) end, "Descripteur error:") -- 5 reads as the text "5"
expectError(function() return tools.fstruct(block46, {}) end, "string expected")
expectError(function() return tools.fstruct(5, "int a") end, "userdata expected")

-- Regression: the descriptor used to be trusted to fit the block, reading past its end.
expectError(function() return tools.fstruct(block8, "double d, e") end, "past the end of the block")
expectError(function() return tools.fstruct(block8, "char s[9]") end, "past the end of the block")
expectError(function() return tools.fstruct(unregistered, "int a") end, "no registered block")

-- a packed material record (40 bytes): colour bytes at 12..15
local m = tools.fstruct(block46, "color c")
assert(tostring(m.c):find("Color {") == 1)
