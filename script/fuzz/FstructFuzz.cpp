// libFuzzer entry: tools.fstruct over any block and any descriptor must read only within the
// block (the block is exactly as large as it says, so a read past it is a sanitizer report),
// answer a table or a script error, and never crash.
// Input: byte 0 bit 7 = hand the block in as a registered light userdata (else a full userdata);
// bytes 0-1 (low 10 bits) = block length; then the block; the rest is the descriptor.
#include "LuaColor.h"
#include "LuaFstruct.h"

#include <lua.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxDescriptor = 1024;

int CallFstruct(lua_State *L)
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 2)
    return 0;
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
    return 0;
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
  return 0;
}
