// Helpers of the script tests: a state per test, the trace output captured, chunks run with their error text.
#pragma once

#include "AtomHandles.h"
#include "LuaAtom.h"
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
