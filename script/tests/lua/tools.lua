-- tools and the math additions from scripts (no main window, no resource INI in the test).
assert(tools.getVersion() == 9001 and math.type(tools.getVersion()) == "integer")
assert(tools.is64() == true)
assert(tools.getLang() == "FR")
assert(tools.getProjectFileName() == nil) -- no main window
assert(tools.lua(1, {}, "x") == nil)

-- charoc: the first character of c in s; values that are no text count as empty
local charocCases = {
  {"hello", "l", true}, {"hello", "lz", true}, {"hello", "z", false}, {"hello", "", false},
  {"", "a", false}, {5, "5", false}, {"a5", 5, false}, {nil, "a", false},
}
for _, case in ipairs(charocCases) do
  assert(tools.charoc(case[1], case[2]) == case[3], "charoc " .. tostring(case[1]) .. " " .. tostring(case[2]))
end

-- hash: the Part's example, case-blind, empty
assert(tools.hash("abc") == 541327426 and tools.hash("ABC") == 541327426)
assert(tools.hash("") == 0)
assert(tools.hash("ab\0zz") == tools.hash("AB"))
expectError(function() return tools.hash({}) end, "bad argument #1 to 'hash'")

-- paths
local start = tools.getStartDir()
assert(tools.getStartDir("a\\b.lua") == start .. "/a/b.lua")
assert(tools.getStartDir("\\x") == start .. "/x")
assert(tools.getStartDir("a", "b") == start)
expectError(function() return tools.getStartDir(string.rep("x", 300)) end, "too long")
local temp = tools.getTempPath()
assert(temp:sub(-1) == "/")
assert(tools.getTempPath("f.txt") == temp .. "f.txt")
expectError(function() return tools.getTempPath(string.rep("y", 300)) end, "temp path too long string")

-- translate without a resource INI
assert(tools.translate("Bonjour") == "Bonjour")
assert(tools.translate("Bonjour", "Hello") == "Hello")

-- process-wide variables (erasing, typed defaults, errors)
tools.set("tv", 5)
assert(tools.get("tv", 0) == 5)
assert(tools.get("tv", "") == "")
expectError(function() return tools.get("tv") end, "Unhandled type (get)")
tools.set("tv")
assert(tools.get("tv") == nil and tools.get("tv", 7) == 7)
expectError(function() tools.set("tv", nil) end, "Unhandled type")
tools.set("tvec", Vec3(1, 2, 3))
assert(tools.get("tvec", Vec3()) == Vec3(1, 2, 3))
tools.set("tvec")

-- shellExecute needs exactly four arguments; other verbs fail with a code of 32 or less
expectError(function() return tools.shellExecute("open", "x") end,
  "shellExecute ( strOper, strFile, strParam, strDir ) - Error parameters count")
assert(tools.shellExecute("print", "/", "", "") <= 32)
assert(tools.shellExecute("open", "/nonexistent/file.txt", nil, nil) <= 32)
assert(tools.shellExecute("open", "", "", "") <= 32)

-- without a main window, commands reach nobody
assert(tools.sendCmdMsg(40017) == 0)

-- no Sumtrix listens in the test's private runtime folder: nothing is sent, nothing started
assert(tools.sendSumtrixCommand("x") == false)
assert(tools.msg("x") == false)
assert(tools.msg(5) == false) -- the text is looked at only when Sumtrix is there

-- math additions
local hypotCases = {{{3, 4}, 5.0}, {{1, 2, 2}, 3.0}, {{9, 9, 3, 4}, 5.0}, {{-3, 4}, 5.0}}
for _, case in ipairs(hypotCases) do
  local r = math.hypot(table.unpack(case[1]))
  assert(r == case[2] and math.type(r) == "float")
end
expectError(function() return math.hypot(3, "x") end, "number expected")
-- fewer than two numbers: the missing one is named, nothing below the arguments is read
expectError(function() return math.hypot(3) end, "bad argument #2 to 'hypot' (number expected, got no value)")
expectError(function() return math.hypot() end, "bad argument #1 to 'hypot' (number expected, got no value)")
local atofCases = {{"2.5x", 2.5}, {"  -1e3", -1000.0}, {"abc", 0.0}, {7, 0.0}}
for _, case in ipairs(atofCases) do assert(math.atof(case[1]) == case[2]) end
assert(math.atof(1, "4") == 4.0) -- the last argument counts
local atoiCases = {{"12abc", 12}, {" -7", -7}, {"x", 0}, {7, 0}, {"99999999999", 2147483647}}
for _, case in ipairs(atoiCases) do
  local r = math.atoi(case[1])
  assert(r == case[2] and math.type(r) == "integer", "atoi " .. tostring(case[1]))
end

-- the debug flag
tools.setDebug(1)
tools.setDebug(nil)
