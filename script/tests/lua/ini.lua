-- Ini from scripts, in the test's program folder: typed get and set, iteration, closing.
local ini = Ini("test.ini")
assert(tostring(ini):find("Section = 0 }", 1, true))
ini:section("S")
assert(tostring(ini):match("^Ini { File = .*test%.ini, Section = S }$"), tostring(ini))
ini:set("flag", true)
assert(ini:get("flag", false) == true)
ini:set("n", 3)
local n = ini:get("n", 0)
assert(n == 3 and math.type(n) == "float")
ini:set("pi", 3.14159265)
assert(ini:get("pi", "") == "3.14159")
ini:set("s", "line1\nline2")
assert(ini:get("s", "") == "line1\r\nline2")
ini:set("s", "")
assert(ini:get("s", "default") == "default")
local t = {}
assert(ini:get("missing", t) == t and ini:get("missing", nil) == nil)
ini:set("v", Vec3(1, 2, 3))
assert(ini:get("v", "") == "V1;2;3;0")
local v = ini:get("v", Vec3())
assert(v == Vec3(1, 2, 3))
ini:set("v2", Vec3(1.5, -2, 0, 0x1000 + 0x20000))
assert(ini:get("v2", Vec3()).i == 0x21000)
ini:set("short", "V1;2")
local default = Vec3(9, 9, 9)
assert(rawequal(ini:get("short", default), default)) -- too short to parse
ini:set("old", "3F800000|40000000|40400000|1000")
assert(ini:get("old", Vec3()) == Vec3(1, 2, 3) and ini:get("old", Vec3()):isArc())
ini:set("nobar", "3F800000;40000000")
assert(rawequal(ini:get("nobar", default), default))
ini:set("yes", "true")
assert(ini:get("yes", false) == true and ini:get("pi", false) == false)
expectError(function() ini:set("tbl", {}) end, "Value have an unknow type")
assert(ini:get("tbl", "") == "0")
expectError(function() return ini:get("n", {}) end, "Default value is an unknow type")
expectError(function() return ini:get("n", io.stdout) end, "Default value is an unknow user type")
expectError(function() return ini:get("n") end, "Bad parameters count :get(lbl, defval)")
expectError(function() ini:set("a", 1, 2) end, "Ini - invalide parameter count")
expectError(function() ini.x = 1 end, "Undefined index [x] for Ini\n")
ini:set("plain", io.stdout) -- another userdata writes nothing
assert(ini:get("plain", "none") == "none")

-- entries and sections
ini:section("E")
ini:set("a", 1)
ini:set("b", 2)
assert(ini:nextEntry() == "a" and ini:nextEntry("A") == "b" and ini:nextEntry("b") == nil)
ini:set("b")
assert(ini:nextEntry("a") == nil)
local sections = {}
local s = ini:nextSection()
while s do
  sections[#sections + 1] = s
  s = ini:nextSection(s)
end
assert(table.concat(sections, ",") == "S,E", table.concat(sections, ","))
ini:section("E")
ini:set() -- removes the section
assert(ini:nextSection() == "S" and ini:nextSection("S") == nil)

ini:close()
expectError(function() return ini:get("a", 1) end, "Ini not open")
expectError(function() return ini:nextEntry() end, "Ini not open")
expectError(function() return ini:nextSection() end, "Ini not open")
expectError(function() return tostring(ini) end, "Ini not open")
ini:close() -- harmless twice

do
  local scoped <close> = Ini("\\scoped.ini")
  scoped:set("k", "v")
  assert(tostring(scoped):find("scoped.ini", 1, true))
end
assert(Ini("scoped.ini"):get("k", "") == "v") -- a leading separator adds none of its own
assert(tostring(Ini()):find("MDLT-5.INI", 1, true))
expectError(function() return Ini(5) end, "string expected")
expectError(function() return getmetatable(Ini()).section(5, "x") end, "Invalid operand\n")
