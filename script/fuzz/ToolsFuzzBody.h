// The body of the tools library's fuzz target, shared with the test that replays its corpus.
//
// Outside text reaches the tools as command lines to split, message-box styles, texts to hash
// and convert, and names joined to folders. For any input: splitting never crashes and, without
// quotes or backslashes, gives exactly the blank-separated words; a style gives only box-type bits;
// the hash ignores ASCII letter case; a Windows-1252 text converted to UTF-8 and back is the same
// text; and the path and conversion functions answer a value or a script error.
#pragma once

#include "CommandLineSplit.h"
#include "LuaToolsUi.h"
#include "LuaTools.h"
#include "cLua.h"

#include <lua.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace toolsfuzz {

constexpr size_t kMaxInput = 4096;

inline void Check(bool condition)
{
  if (!condition)
    std::abort();
}

// Calls tools.<name> (or math.<name>) with the byte strings, protected; answers the first result
// when it is a string.
inline bool CallText(lua_State *L, const char *table, const char *name, const std::vector<std::string> &arguments,
                     std::string *out)
{
  lua_settop(L, 0);
  lua_getglobal(L, table);
  lua_getfield(L, -1, name);
  lua_remove(L, 1);
  for (const std::string &argument : arguments)
    lua_pushlstring(L, argument.data(), argument.size());
  const bool ok = lua_pcall(L, static_cast<int>(arguments.size()), 1, 0) == LUA_OK;
  if (ok && out && lua_type(L, -1) == LUA_TSTRING) {
    size_t length = 0;
    const char *text = lua_tolstring(L, -1, &length);
    out->assign(text, length);
  }
  lua_settop(L, 0);
  return ok;
}

inline void FuzzTools(const uint8_t *data, size_t size)
{
  if (size > kMaxInput)
    size = kMaxInput;
  const std::string input(reinterpret_cast<const char *>(data), size);

  // Command lines.
  const std::vector<std::string> words = SplitWindowsCommandLine(input);
  const std::vector<std::string> parameters = SplitWindowsCommandLine(input, false);
  Check(words.size() <= size && parameters.size() <= size);
  if (input.find_first_of("\"\\") == std::string::npos) {
    std::vector<std::string> plain;
    size_t i = 0;
    while (i < input.size()) {
      while (i < input.size() && (input[i] == ' ' || input[i] == '\t'))
        ++i;
      if (i >= input.size())
        break;
      const size_t end = input.find_first_of(" \t", i);
      plain.push_back(input.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end == std::string::npos ? input.size() : end;
    }
    Check(words == plain && parameters == plain);
  }

  // Box styles and the hash.
  Check((MessageBoxStyleFromText(input) & ~0x3F7u) == 0);
  std::string upper = input;
  for (char &c : upper)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  Check(ToolsTextHash(input) == ToolsTextHash(upper));

  // One state for the run; each input's garbage is collected at its end, so that what an input
  // allocates is freed within it.
  static cLua lua;
  if (!lua.State())
    Check(lua.Open(0));
  lua_State *L = lua.State();

  // Conversions: Windows-1252 bytes to UTF-8 and back.
  std::string ansi = input.substr(0, input.find('\0'));
  if (ansi.size() > 341)
    ansi.resize(341); // a byte is at most 3 bytes of UTF-8: at most 1023, so nothing is cut
  std::string utf8, back;
  Check(CallText(L, "tools", "ansitoutf8", {ansi}, &utf8));
  Check(CallText(L, "tools", "utf8toansi", {utf8}, &back));
  Check(back == ansi);
  Check(CallText(L, "tools", "utf8toansi", {input}, &back));

  // Names and texts from scripts: a value or a script error, nothing else.
  const size_t half = input.size() / 2;
  const std::string a = input.substr(0, half), b = input.substr(half);
  CallText(L, "tools", "getStartDir", {a}, nullptr);
  CallText(L, "tools", "getTempPath", {b}, nullptr);
  CallText(L, "tools", "charoc", {a, b}, nullptr);
  CallText(L, "tools", "hash", {input}, nullptr);
  CallText(L, "math", "atoi", {a}, nullptr);
  CallText(L, "math", "atof", {b}, nullptr);
  lua_gc(L, LUA_GCCOLLECT);
}

} // namespace toolsfuzz
