// Helpers of the script tests: a state per test, the trace output captured, chunks run with their error text.
#pragma once

#include "AtomHandles.h"
#include "LuaAtom.h"
#include "ScriptStudio.h"
#include "TraceOutput.h"
#include "cLua.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// Collects what the trace output writes (line ends as the output window gets them: CR LF).
class cTraceCapture : public cOutputWindowSink {
public:
  cTraceCapture() { previous = TraceOutput().SetOutputWindow(this); }
  ~cTraceCapture() override { TraceOutput().SetOutputWindow(previous); }
  bool IsEmpty() const override { return text.empty(); }
  void Append(std::string_view part) override { text.append(part); }
  // The text with CR LF turned back into LF.
  std::string Text() const
  {
    std::string out;
    for (char c : text)
      if (c != '\r')
        out += c;
    return out;
  }
  void Clear() { text.clear(); }

private:
  std::string text;
  cOutputWindowSink *previous = nullptr;
};

// A state opened with all libraries; Run answers "" on success, else the kept error text.
class ScriptFixture : public ::testing::Test {
protected:
  void SetUp() override
  {
    InstallElementScriptHost();
    ASSERT_TRUE(lua.Open(cLua::kOpenAll));
    LuaClearLastError();
  }
  // Scripts never own elements: what they made and never handed over is freed here.
  void TearDown() override
  {
    lua.Close();
    DeleteUnheldRegisteredAtoms();
  }
  std::string Run(const std::string &chunk)
  {
    LuaClearLastError();
    return lua.DoString(chunk.c_str()) ? std::string() : LuaLastError();
  }
  // The chunk's first result as text (luaL_tolstring), or "ERROR: " and the error.
  std::string Eval(const std::string &expression)
  {
    lua_State *L = lua.State();
    const std::string chunk = "return " + expression;
    int status = luaL_loadbuffer(L, chunk.data(), chunk.size(), "=(test)");
    if (status == LUA_OK)
      status = LuaDoCall(L, 0, 1);
    if (status != LUA_OK) {
      std::string error = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(not a string)";
      lua_pop(L, 1);
      return "ERROR: " + error;
    }
    std::string text = luaL_tolstring(L, -1, nullptr);
    lua_pop(L, 2);
    return text;
  }
  cLua lua;
};

// Lua helpers the test scripts share: expectError(fn, text) and near(a, b[, tolerance]).
inline constexpr const char *kLuaTestPreamble = R"(
function expectError(fn, text)
  local ok, err = pcall(fn)
  assert(not ok, "no error where one was expected: " .. text)
  err = tostring(err)
  assert(err:find(text, 1, true), "the error '" .. err .. "' does not hold '" .. text .. "'")
end
function near(a, b, tolerance) return math.abs(a - b) <= (tolerance or 1e-6) end
)";

// Every result of "return " + expression as text, separated by blanks, or "ERROR: " and the error.
inline std::string EvalResults(lua_State *L, const std::string &expression)
{
  const std::string chunk = "return " + expression;
  if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || LuaDoCall(L, 0, LUA_MULTRET) != LUA_OK) {
    std::string error = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(not a string)";
    lua_settop(L, 0);
    return "ERROR: " + error;
  }
  std::string text;
  for (int i = 1; i <= lua_gettop(L); ++i) {
    text += i > 1 ? " " : "";
    text += luaL_tolstring(L, i, nullptr);
    lua_pop(L, 1);
  }
  lua_settop(L, 0);
  return text;
}

// The main window of the tools: a window given by the test, a document name, a unique message.
class cScriptStudioDouble : public cScriptStudio {
public:
  HWND MainWindow() override { return main; }
  std::string ProjectFileName() override { return projectFileName; }
  UINT UniqueMessage() override { return 0xC123; }
  HWND main = nullptr;
  std::string projectFileName;
};
