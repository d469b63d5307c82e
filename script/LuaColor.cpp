// The script type Color: constructor, "color_metatable" and the exchange of materials with other bindings.
#include "LuaColor.h"

#include "CIni.h"
#include "LuaVecMat.h"
#include "MaterialServices.h"
#include "TextUtils.h"
#include "cColor3D.h"
#include "cLua.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The material of the Color at index; a Color whose material a script already freed (an explicit
// call of __gc) counts as no Color.
cColor3D &Material(lua_State *L, int index)
{
  // LuaCheckColor refuses other types, but a Color emptied by ColorGc still passes it, so the null
  // test has to come before the dereference. luaL_error does not return.
  LuaColor *color = LuaCheckColor(L, index);
  if (!color->material)
    luaL_error(L, "Invalid operand\n");
  return *color->material;
}

cMaterialServices &Services(lua_State *L)
{
  // Asked for at each use, so a script gets a Lua error instead of a null reference when no
  // services are installed.
  cMaterialServices *services = MaterialServices();
  if (!services)
    luaL_error(L, "material services not available");
  return *services;
}

// A 0..1 value as a channel byte: × 255 in single precision, truncated to 32 bits, low byte kept
// (nothing is clamped: 1.5 gives 126, -0.1 gives 231).
uint8_t ChannelByte(lua_Number value)
{
  // 0.5 gives 127.5 and so the byte 127. The range test is a negated "less than" because every
  // comparison with NaN is false; converting NaN or an out-of-range float to int32_t would be
  // undefined.
  const float scaled = float(value) * 255.0f;
  if (!(std::fabs(scaled) < 2147483648.0f))
    return 0; // out of the 32-bit range (or NaN): the processor's conversion gives 0x80000000
  return uint8_t(int32_t(scaled) & 0xFF);
}

// Reads b, g, r (the arguments from `first`) from the last to the first, removing each.
void PopRgb(lua_State *L, int first, cColor3D &material)
{
  // b must be on top of the stack, since each lua_pop removes the argument just read. The channels
  // are written after the third check, so a bad argument leaves the material as it was.
  const uint8_t b = ChannelByte(LuaCheckNumberValue(L, first + 2));
  lua_pop(L, 1);
  const uint8_t g = ChannelByte(LuaCheckNumberValue(L, first + 1));
  lua_pop(L, 1);
  const uint8_t r = ChannelByte(LuaCheckNumberValue(L, first));
  lua_pop(L, 1);
  material.r = r;
  material.g = g;
  material.b = b;
  material.a = 255;
}

// The way back from ChannelByte is not exact: 0.5 is stored as 127 and read as about 0.498.
float ChannelValue(uint8_t byte) { return float(byte) * (1.0f / 255.0f); }

// Setters: exactly `count` arguments after the receiver, else the setter's own message.
cColor3D &Setter(lua_State *L, int count, const char *message)
{
  // The receiver is checked before the count. The exact count also fixes the stack layout: PopRgb
  // and the pop in ColorSetTexture rely on the last argument being on top.
  cColor3D &material = Material(L, 1);
  if (lua_gettop(L) != count + 1)
    luaL_error(L, "%s", message);
  return material;
}

// The receiver changed; a copy of it is the result.
int ReturnCopy(lua_State *L, const cColor3D &material)
{
  // The receiver still lies at index 1, so a collection started by the allocation in LuaPushColor
  // cannot free the material being copied. In a chain such as c:setReflect(a):setShini(b) the
  // second call changes the copy, not c.
  LuaPushColor(L, &material);
  return 1;
}

bool CheckBoolean(lua_State *L, int index)
{
  // Lua's truth rule is not applied: nil, 0 or a string raises a type error instead of counting as
  // false or true.
  luaL_checktype(L, index, LUA_TBOOLEAN);
  return lua_toboolean(L, index);
}

// A name ending in ".TEX" (any case; its first occurrence must be the end).
bool IsDescriptionName(const std::string &name)
{
  // "WOOD.TEX" has 8 characters and matches at 4; 4 + 4 = 8, so it qualifies. "A.TEX.TEX" matches
  // first at 1, and 1 + 4 is not 9.
  const auto at = StrIStr(name, ".TEX");
  return name.size() >= 4 && at && *at + 4 == name.size();
}

std::string TextureNameOf(lua_State *L, const cColor3D &material)
{
  // Id 0 means no texture and gives an empty name without needing the services. An id they know no
  // name for gives an empty name too.
  const int id = material.GetTextureId();
  if (id == 0)
    return std::string();
  return Services(L).TextureName(id).value_or(std::string());
}

// ---- the global and the methods -----------------------------------------------------------------

int ColorNew(lua_State *L)
{
  switch (lua_gettop(L)) {
  case 0:
    LuaPushColor(L, nullptr);
    return 1;
  case 1:
    // lua_type keeps numbers out, so Color(5) is not looked up as a preset name and ends in
    // "Invalid operand". Without services a string gives the default-constructed material.
    if (lua_type(L, 1) == LUA_TSTRING) {
      cColor3D preset;
      if (cMaterialServices *services = MaterialServices()) {
        bool found = false;
        preset = services->FindMaterialPreset(lua_tostring(L, 1), &found);
      }
      LuaPushColor(L, &preset);
      return 1;
    }
    if (LuaToColor(L, 1)) {
      // Material repeats the check because LuaToColor also accepts a Color whose material is
      // already freed.
      LuaPushColor(L, &Material(L, 1));
      cColor3D *copy = LuaToColor(L, -1)->material;
      if (copy->IsTexRandomPos())
        copy->SetTexRandomPos(true); // a copy gets its own random texture position
      return 1;
    }
    return luaL_error(L, "Invalid operand\n");
  case 3: {
    cColor3D material;
    PopRgb(L, 1, material);
    LuaPushColor(L, &material);
    return 1;
  }
  default:
    return luaL_error(L, "bad argument count");
  }
}

int ColorNewIndex(lua_State *L)
{
  // A userdata has no raw fields, so every assignment to a Color lands here. luaL_tolstring turns
  // a key of any type into text for the message.
  LuaCheckColor(L, 1);
  const char *key = luaL_tolstring(L, 2, nullptr);
  return luaL_error(L, "Undefined index [%s] for Color\n", key);
}

int ColorToString(lua_State *L)
{
  const cColor3D &m = Material(L, 1);
  char text[128];
  // Byte 127 prints as 0.50. Channel values stay within 0..1, so each takes four characters and
  // the whole text 30, well inside the buffer.
  std::snprintf(text, sizeof text, "Color {r=%.2f, g=%.2f, b=%.2f}", double(ChannelValue(m.r)),
                double(ChannelValue(m.g)), double(ChannelValue(m.b)));
  lua_pushstring(L, text);
  return 1;
}

int ColorGc(lua_State *L)
{
  // LuaCheckColor is used instead of Material so that a second call raises no error: after an
  // explicit __gc the collector still calls this again, finds null, and the delete does nothing.
  LuaColor *color = LuaCheckColor(L, 1);
  delete color->material;
  color->material = nullptr;
  return 0;
}

int ColorPrint(lua_State *L)
{
  const cColor3D &m = Material(L, 1);
  Services(L).DumpMaterial(m);
  return 0;
}

int ColorPack(lua_State *L)
{
  const cColor3D &m = Material(L, 1);
  const std::string text = Services(L).MaterialToString(m);
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

int ColorUnpack(lua_State *L)
{
  cColor3D &m = Material(L, 1);
  // The text argument is checked before the material is touched, so a wrong type changes nothing.
  const char *text = luaL_checkstring(L, 2);
  Services(L).MaterialFromString(m, text); // a text read in part is no error
  return ReturnCopy(L, m);
}

int ColorGetRgb(lua_State *L)
{
  const cColor3D &m = Material(L, 1);
  lua_pushnumber(L, ChannelValue(m.r));
  lua_pushnumber(L, ChannelValue(m.g));
  lua_pushnumber(L, ChannelValue(m.b));
  return 3;
}

int ColorSetRgb(lua_State *L)
{
  cColor3D &m = Setter(L, 3, "missing argument to :setRGB(r, g, b)");
  PopRgb(L, 2, m);
  return ReturnCopy(L, m);
}

// Index 2 is the first argument after the receiver. The number is narrowed to single precision and
// passed on without a range limit of its own.
float FactorArgument(lua_State *L) { return float(LuaCheckNumberValue(L, 2)); }

int ColorSetReflect(lua_State *L)
{
  cColor3D &m = Setter(L, 1, "missing argument to :setReflect( k )");
  m.SetReflect(FactorArgument(L));
  return ReturnCopy(L, m);
}

int ColorSetTransmit(lua_State *L)
{
  cColor3D &m = Setter(L, 1, "missing argument to :setTransmit( k )");
  m.SetTransmit(FactorArgument(L));
  return ReturnCopy(L, m);
}

int ColorSetShini(lua_State *L)
{
  cColor3D &m = Setter(L, 1, "missing argument to :setShini( k )");
  m.SetShininess(FactorArgument(L));
  return ReturnCopy(L, m);
}

int ColorSetShiniMetal(lua_State *L)
{
  cColor3D &m = Setter(L, 1, "missing argument to :setShiniMetal( k )");
  m.SetMetal(CheckBoolean(L, 2));
  return ReturnCopy(L, m);
}

int ColorSetPolish(lua_State *L)
{
  cColor3D &m = Setter(L, 1, "missing argument to :setPolish( k )");
  m.SetSpecular(FactorArgument(L));
  return ReturnCopy(L, m);
}

int ColorSetTexFactor(lua_State *L)
{
  cColor3D &m = Setter(L, 1, "missing argument to :setTexFactor( k )");
  m.SetTexFactor(FactorArgument(L));
  return ReturnCopy(L, m);
}

int ColorSetTexture(lua_State *L)
{
  cColor3D &m = Setter(L, 1, "missing argument to :setTexture( name )");
  // nil and "" both take the texture away. This comes before the type check, which would refuse
  // nil.
  if (lua_isnil(L, 2) || (lua_type(L, 2) == LUA_TSTRING && lua_rawlen(L, 2) == 0)) {
    m.SetTextureId(0);
    return ReturnCopy(L, m);
  }
  if (lua_type(L, 2) != LUA_TSTRING)
    return luaL_typeerror(L, 2, "string");
  // Copied before the pop, because Lua guarantees the string's pointer only while the value is on
  // the stack.
  const std::string name = lua_tostring(L, 2);
  lua_pop(L, 1);
  cMaterialServices &services = Services(L);
  // A description file fills the material itself, while an image name is turned into an id whose
  // binding is ensured before the material takes it.
  if (IsDescriptionName(name)) {
    services.ReadTexFile(m, name, true /* in the texture folder */);
  } else {
    const int id = services.TextureIdFromName(name);
    services.EnsureTextureBinding(id, name);
    m.SetTextureId(id);
  }
  return ReturnCopy(L, m);
}

int ColorGetTexture(lua_State *L)
{
  const std::string name = TextureNameOf(L, Material(L, 1));
  lua_pushlstring(L, name.data(), name.size());
  return 1;
}

int ColorSetTexMirror(lua_State *L)
{
  cColor3D &m = Setter(L, 1, "missing argument to :setTexMirror( k )");
  m.SetTexSymmetric(CheckBoolean(L, 2));
  return ReturnCopy(L, m);
}

int ColorSetTexRotation(lua_State *L)
{
  cColor3D &m = Setter(L, 1, "missing argument to :setTexRotation( deg )");
  lua_Integer degrees = luaL_checkinteger(L, 2);
  // C++ remainders keep the sign, so -450 % 360 is -90 and becomes 270; -360 becomes 360. Angles
  // from 0 up are not reduced: 450 stays 450. The mask then keeps 31 bits, so the int cannot turn
  // negative.
  if (degrees < 0)
    degrees = degrees % 360 + 360;
  m.SetTexRotation(int(degrees & 0x7FFFFFFF));
  return ReturnCopy(L, m);
}

int ColorGetTexRotation(lua_State *L)
{
  lua_pushnumber(L, lua_Number(Material(L, 1).GetTexRotation()));
  return 1;
}

int ColorSetTexRandPos(lua_State *L)
{
  cColor3D &m = Setter(L, 1, "missing argument to :setTexRandPos( boolean )");
  m.SetTexRandomPos(CheckBoolean(L, 2));
  return ReturnCopy(L, m);
}

int ColorGetTexRandPos(lua_State *L)
{
  lua_pushboolean(L, Material(L, 1).IsTexRandomPos());
  return 1;
}

int ColorHaveBitmap(lua_State *L)
{
  const std::string name = TextureNameOf(L, Material(L, 1));
  bool image = false;
  if (!name.empty()) {
    // A name without ".TEX" counts as the image itself, and no file is looked up for it. For a
    // description file the answer is whether its TEXNAME entry is filled in.
    if (name.size() < 4 || !StrIStr(name, ".TEX")) {
      image = true;
    } else {
      CIni description((Services(L).TextureFolder() + "/" + name).c_str());
      description.SetSection("TEXTURE");
      image = !description.GetProfileString("TEXNAME", "").empty();
    }
  }
  lua_pushboolean(L, image);
  return 1;
}

// Methods and metamethods share one table, which LuaOpenColor also makes the __index; this is why
// a script can reach __gc by name. The null pair ends the list.
const luaL_Reg kColorMethods[] = {
    {"__newindex", ColorNewIndex},
    {"__tostring", ColorToString},
    {"__gc", ColorGc},
    {"print", ColorPrint},
    {"pack", ColorPack},
    {"unpack", ColorUnpack},
    {"getRGB", ColorGetRgb},
    {"setRGB", ColorSetRgb},
    {"setReflect", ColorSetReflect},
    {"setTransmit", ColorSetTransmit},
    {"setShini", ColorSetShini},
    {"setShiniMetal", ColorSetShiniMetal},
    {"setPolish", ColorSetPolish},
    {"setTexFactor", ColorSetTexFactor},
    {"setTexture", ColorSetTexture},
    {"getTexture", ColorGetTexture},
    {"setTexMirror", ColorSetTexMirror},
    {"setTexRotation", ColorSetTexRotation},
    {"getTexRotation", ColorGetTexRotation},
    {"setTexRandPos", ColorSetTexRandPos},
    {"getTexRandPos", ColorGetTexRandPos},
    {"haveBitmap", ColorHaveBitmap},
    {nullptr, nullptr},
};

const luaL_Reg kColorConstructor[] = {{"Color", ColorNew}, {nullptr, nullptr}};

} // namespace

void LuaPushColor(lua_State *L, const cColor3D *material)
{
  // The userdata exists, with a null material, before the metatable brings in __gc. If the
  // material's allocation then fails, the collector finds null and not an uninitialized pointer.
  auto *color = static_cast<LuaColor *>(lua_newuserdatauv(L, sizeof(LuaColor), 1));
  color->material = nullptr;
  luaL_setmetatable(L, kColorMetatable);
  auto *copy = new cColor3D;
  if (material)
    copy->CopyFrom(material);
  color->material = copy;
}

LuaColor *LuaToColor(lua_State *L, int index)
{
  // This compares the metatable alone, so a freed Color is returned as well; callers that use the
  // material must test it for null.
  return static_cast<LuaColor *>(luaL_testudata(L, index, kColorMetatable));
}

LuaColor *LuaCheckColor(lua_State *L, int index)
{
  LuaColor *color = LuaToColor(L, index);
  if (!color)
    luaL_error(L, "Invalid operand\n");
  return color;
}

void LuaOpenColor(lua_State *L)
{
  LuaNewMetatable(L, kColorMetatable, kColorMethods);
  // The metatable becomes its own __index, so c:setRGB(...) finds its function there. The pops
  // after each registration leave the stack as it was found.
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
  LuaOpenLib(L, "_G", kColorConstructor);
  lua_pop(L, 1);
}
