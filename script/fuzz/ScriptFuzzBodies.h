// The bodies of the script host's fuzz targets, shared by the libFuzzer programs and the test
// that replays their kept corpora.
//
// Formulas: any text evaluated as formulas through the program's evaluator (its
// instruction budget and memory cap) must neither crash, leak nor end the process, and must keep
// the parser's answers consistent. The input is read as lines: a line starting with '.' runs as
// statements (the note page's lines), any other line is one expression, evaluated in one parser
// with the profile's globals H, A, B, C set.
//
// Structures: tools.fstruct over any block and any descriptor must read only within the
// block (the block is exactly as large as it says, so a read past it is a sanitizer report),
// answer a table or a script error, and never crash.
// Input: byte 0 bit 7 = hand the block in as a registered light userdata (else a full userdata);
// bytes 0-1 (low 10 bits) = block length; then the block; the rest is the descriptor.
#pragma once

#include "LuaColor.h"
#include "LuaFstruct.h"
#include "ScriptEvaluator.h"
#include "cMathParser.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace scriptfuzz {

// ---- formulas ----

constexpr size_t kMaxInput = 2048;
constexpr int kMaxLines = 8;

// A broken promise of the parser ends the run as a crash the fuzzer reports.
inline void Check(bool condition)
{
  if (!condition)
    std::abort();
}

inline void FuzzFormula(const uint8_t *data, size_t size)
{
  if (size > kMaxInput)
    size = kMaxInput;
  const std::string input(reinterpret_cast<const char *>(data), size);
  cMathParser parser(&ProgramExpressionEvaluator());
  if (!parser.Open())
    return;
  const char *names[] = {"H", "A", "B", "C"};
  for (int i = 0; i < 4; ++i)
    parser.SetGlobal(names[i], 1.5 * (i + 1));
  size_t start = 0;
  for (int line = 0; line < kMaxLines && start <= input.size(); ++line) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos)
      end = input.size();
    const std::string text = input.substr(start, end - start);
    start = end + 1;
    if (!text.empty() && text[0] == '.') {
      parser.DoString(text.c_str() + 1);
      continue;
    }
    const double sentinel = -12345.5;
    double value = sentinel;
    const char *error = parser.Evaluate(text.c_str(), &value);
    if (error) {
      Check(value == sentinel); // a failure leaves the caller's number alone
      Check(parser.ChunkHandle() == -2 || parser.ChunkHandle() >= 0);
    } else {
      Check(parser.ChunkHandle() >= 0);
      if (parser.IsInteger())
        Check(value == std::trunc(value));
    }
  }
  parser.GetGlobal("precision");
}

// ---- structures ----

constexpr size_t kMaxDescriptor = 1024;

inline int CallFstruct(lua_State *L)
{
  lua_getglobal(L, "tools");
  lua_getfield(L, -1, "fstruct");
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_call(L, 2, 1);
  if (!lua_istable(L, -1))
    std::abort(); // success always answers the table of fields
  return 0;
}

inline void FuzzFstruct(const uint8_t *data, size_t size)
{
  if (size < 2)
    return;
  const bool light = data[0] & 0x80;
  size_t length = (size_t(data[0] & 0x03) << 8 | data[1]);
  data += 2;
  size -= 2;
  if (length > size)
    length = size;
  const std::string descriptor(reinterpret_cast<const char *>(data + length),
                               std::min(size - length, kMaxDescriptor));

  lua_State *L = luaL_newstate();
  if (!L)
    return;
  LuaOpenColor(L);
  LuaOpenFstruct(L);
  lua_settop(L, 0);
  lua_pushcfunction(L, CallFstruct);
  void *block = nullptr;
  if (light) {
    block = std::malloc(length ? length : 1);
    std::memcpy(block, data, length);
    LuaRegisterBlock(block, length);
    lua_pushlightuserdata(L, block);
  } else {
    void *full = lua_newuserdatauv(L, length, 0);
    std::memcpy(full, data, length);
  }
  lua_pushlstring(L, descriptor.data(), descriptor.size());
  lua_pcall(L, 2, 0, 0);
  lua_close(L);
  if (block) {
    LuaUnregisterBlock(block);
    std::free(block);
  }
}

} // namespace scriptfuzz
