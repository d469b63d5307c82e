// The script types Vec3, Plane and Mat3: constructors, operators, methods, and the conversions
// through which other bindings move points, lists and matrices.
#include "LuaVecMat.h"

#include "LuaAtom.h"

#include "cLua.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

namespace {

// ================================================================================================
// Common
// ================================================================================================

LuaVec3 *NewVec3(lua_State *L, const cVertex3D &v)
{
  // The block has no user values; its type is known only by the metatable set below, which
  // LuaToVec3 and LuaCheckVec3 compare. The metatable must therefore be registered before the
  // first vector is made.
  auto *block = static_cast<LuaVec3 *>(lua_newuserdatauv(L, sizeof(LuaVec3), 0));
  *block = v;
  luaL_setmetatable(L, kVec3Metatable);
  return block;
}

// word carries what a vertex holds beside its coordinates, the same value that scripts read and
// write as component "i". Passing 0 starts a vertex with an empty word.
LuaVec3 *NewVec3(lua_State *L, float x, float y, float z, uint32_t word)
{
  cVertex3D v;
  v.x = x;
  v.y = y;
  v.z = z;
  SetVec3Word(v, word);
  return NewVec3(L, v);
}

// Operators build their results here so that the word of one operand, in practice the left or only
// vector, passes on to the new vertex.
LuaVec3 *NewVec3Like(lua_State *L, const cVertex3D &flagsFrom, float x, float y, float z)
{
  return NewVec3(L, x, y, z, Vec3Word(flagsFrom));
}

LuaPlane *NewPlane(lua_State *L, const cPlane3D &p)
{
  auto *block = static_cast<LuaPlane *>(lua_newuserdatauv(L, sizeof(LuaPlane), 0));
  *block = p;
  luaL_setmetatable(L, kPlaneMetatable);
  return block;
}

LuaMat3 *NewMat3(lua_State *L, const cMatrix3D &m)
{
  auto *block = static_cast<LuaMat3 *>(lua_newuserdatauv(L, sizeof(LuaMat3), 0));
  *block = m;
  luaL_setmetatable(L, kMat3Metatable);
  return block;
}

cVector3D Xyz(const cVertex3D &v) { return {v.x, v.y, v.z}; }

float CheckFloat(lua_State *L, int index) { return float(LuaCheckNumberValue(L, index)); }

// Starts from a copy of v, so everything except x, y and z survives the transformation.
cVertex3D TransformedPoint(const cMatrix3D &m, const cVertex3D &v)
{
  cVector3D p = Xyz(v);
  Matrix3DTransformPoint(m, p);
  cVertex3D out = v;
  out.x = p.x;
  out.y = p.y;
  out.z = p.z;
  return out;
}

// A Vec3, or a table {x, y, z, flags}, at index: the vertex read.
cVertex3D Vec3OrTable(lua_State *L, int index)
{
  // PopVec3OrTable consumes the top of the stack, so a copy is pushed for it and the caller's
  // argument stays where it was.
  lua_pushvalue(L, index);
  cVertex3D v;
  cLua(L).PopVec3OrTable(v);
  return v;
}

// Key of __index / __newindex: the component number 1..4, or 0 for no match.
// A number key selects by an exact integer value.
int NumberKey(lua_State *L, int index)
{
  // A float with an integral value counts as an integer: 2.0 selects component 2, while 2.5 and 5
  // both give 0.
  int isInteger = 0;
  const lua_Integer i = lua_tointegerx(L, index, &isInteger);
  if (!isInteger)
    return 0;
  return (i >= 1 && i <= 4) ? int(i) : 0;
}

// The component selected by a character ("x", "y", "z", "i" for Vec3; Plane takes its own).
int Vec3Letter(char c)
{
  switch (c) {
  case 'x':
    return 1;
  case 'y':
    return 2;
  case 'z':
    return 3;
  case 'i':
    return 4;
  default:
    return 0;
  }
}

int PlaneLetter(char c)
{
  switch (c) {
  case 'a':
  case 'x':
    return 1;
  case 'b':
  case 'y':
    return 2;
  case 'c':
  case 'z':
    return 3;
  case 'd':
  case 'w':
    return 4;
  default:
    return 0;
  }
}

// __index of Vec3 and Plane: a method of the metatable by name; else a one-character text or a
// number selects a component (0: nothing matched).
// Answers -1 when a method was pushed.
int IndexKey(lua_State *L, int (*letter)(char))
{
  // The switch uses the real type of the key, so the text "1" is treated as a name and not as
  // component 1.
  switch (lua_type(L, 2)) {
  case LUA_TSTRING: {
    if (lua_getmetatable(L, 1)) {
      // The raw lookup reads the metatable itself and cannot run its __index again. When a method
      // is found, it stays on top of the stack, ready to be the single result of the caller.
      lua_pushvalue(L, 2);
      if (lua_rawget(L, -2) != LUA_TNIL)
        return -1;
      // Drops both the nil and the metatable, so the component path leaves the stack as it found
      // it.
      lua_pop(L, 2);
    }
    // Since no method matched, a name must now be exactly one character long. An empty or longer
    // name raises the error, which does not return.
    size_t length = 0;
    const char *key = lua_tolstring(L, 2, &length);
    if (length != 1)
      luaL_error(L, "Bad method");
    return letter(key[0]);
  }
  case LUA_TNUMBER:
    return NumberKey(L, 2);
  default:
    return luaL_error(L, "Bad index type");
  }
}

// __newindex of Vec3 and Plane: the first character of a text, or a number.
int NewIndexKey(lua_State *L, int (*letter)(char))
{
  switch (lua_type(L, 2)) {
  case LUA_TSTRING:
    // An empty text yields the terminating zero character, which no letter function knows, so it
    // ends as 0 and the caller's "Bad index".
    return letter(lua_tostring(L, 2)[0]);
  case LUA_TNUMBER:
    return NumberKey(L, 2);
  default:
    return luaL_typeerror(L, 2, "string");
  }
}

// ================================================================================================
// Vec3
// ================================================================================================

int Vec3New(lua_State *L)
{
  // The constructor is a plain global function, so the argument count alone chooses the form:
  // Vec3(1, 2) gives (1, 2, 0), and Vec3(5) gives (5, 5, 5).
  switch (lua_gettop(L)) {
  case 0:
    NewVec3(L, cVertex3D{});
    return 1;
  case 1:
    // Tested before the number and table forms; copying the whole vertex keeps its word as well as
    // its coordinates.
    if (const LuaVec3 *v = LuaToVec3(L, 1)) {
      NewVec3(L, *v);
    } else if (lua_type(L, 1) == LUA_TNUMBER) {
      const float n = CheckFloat(L, 1);
      NewVec3(L, n, n, n, 0);
    } else if (lua_istable(L, 1)) {
      NewVec3(L, Vec3OrTable(L, 1));
    } else {
      return luaL_error(L, "Vec3 - bad argument\n");
    }
    return 1;
  case 2:
    NewVec3(L, CheckFloat(L, 1), CheckFloat(L, 2), 0, 0);
    return 1;
  case 3:
    NewVec3(L, CheckFloat(L, 1), CheckFloat(L, 2), CheckFloat(L, 3), 0);
    return 1;
  case 4:
    // The conversion to 32 bits wraps, so -1 becomes 0xFFFFFFFF. A fourth value that has no
    // integer form raises an error.
    NewVec3(L, CheckFloat(L, 1), CheckFloat(L, 2), CheckFloat(L, 3), uint32_t(luaL_checkinteger(L, 4)));
    return 1;
  default:
    return luaL_error(L, "Vec3 - bad argument count\n");
  }
}

int Vec3Index(lua_State *L)
{
  const LuaVec3 *v = LuaCheckVec3(L, 1);
  // -1 means that IndexKey has already pushed a method; 1 to 4 are components, and 0 falls to the
  // error.
  switch (IndexKey(L, Vec3Letter)) {
  case -1:
    return 1;
  case 1:
    lua_pushnumber(L, v->x);
    return 1;
  case 2:
    lua_pushnumber(L, v->y);
    return 1;
  case 3:
    lua_pushnumber(L, v->z);
    return 1;
  case 4:
    lua_pushinteger(L, Vec3Word(*v));
    return 1;
  default:
    return luaL_error(L, "Bad index");
  }
}

// Writes into the userdata itself, so every script variable that refers to this vector sees the
// change. The key is resolved before the value is checked.
int Vec3NewIndex(lua_State *L)
{
  LuaVec3 *v = LuaCheckVec3(L, 1);
  switch (NewIndexKey(L, Vec3Letter)) {
  case 1:
    v->x = CheckFloat(L, 3);
    return 0;
  case 2:
    v->y = CheckFloat(L, 3);
    return 0;
  case 3:
    v->z = CheckFloat(L, 3);
    return 0;
  case 4:
    SetVec3Word(*v, uint32_t(luaL_checkinteger(L, 3)));
    return 0;
  default:
    return luaL_error(L, "Bad index");
  }
}

int Vec3ToString(lua_State *L)
{
  const LuaVec3 *v = LuaCheckVec3(L, 1);
  char text[160];
  // %g keeps six significant digits, so the text is for reading and does not restore the exact
  // floats.
  std::snprintf(text, sizeof text, "Vec3(%g, %g, %g, 0x%X)", double(v->x), double(v->y), double(v->z), Vec3Word(*v));
  lua_pushstring(L, text);
  return 1;
}

// unpack, normalize, ortho and __unm take their Vec3 from the top of the stack.
LuaVec3 *TopVec3(lua_State *L) { return LuaCheckVec3(L, lua_gettop(L)); }

// Gives x, y, z and the word as four results, in the order the four-argument constructor takes, so
// Vec3(v:unpack()) makes an equal copy.
int Vec3Unpack(lua_State *L)
{
  const LuaVec3 *v = TopVec3(L);
  lua_pushnumber(L, v->x);
  lua_pushnumber(L, v->y);
  lua_pushnumber(L, v->z);
  lua_pushinteger(L, Vec3Word(*v));
  return 4;
}

// Changes the vector in place and returns nothing, whereas v * m leaves v alone and returns a new
// vertex.
int Vec3Transfo(lua_State *L)
{
  LuaVec3 *v = LuaCheckVec3(L, 1);
  const LuaMat3 *m = LuaToMat3(L, 2);
  if (!m)
    return luaL_error(L, "argument not a Mat3");
  *v = TransformedPoint(*m, *v);
  return 0;
}

// Both operands must be Vec3; a number on either side raises an argument error. The sum takes its
// word from the left operand.
int Vec3Add(lua_State *L)
{
  const LuaVec3 *v = LuaCheckVec3(L, 1), *w = LuaCheckVec3(L, 2);
  NewVec3Like(L, *v, v->x + w->x, v->y + w->y, v->z + w->z);
  return 1;
}

int Vec3Sub(lua_State *L)
{
  const LuaVec3 *v = LuaCheckVec3(L, 1), *w = LuaCheckVec3(L, 2);
  NewVec3Like(L, *v, v->x - w->x, v->y - w->y, v->z - w->z);
  return 1;
}

int Vec3Mul(lua_State *L)
{
  // Lua also calls this metamethod when only the right operand is a Vec3, so 2 * v arrives with
  // the number first and needs its own branch.
  if (lua_type(L, 1) == LUA_TNUMBER) {
    const float s = CheckFloat(L, 1);
    const LuaVec3 *v = LuaCheckVec3(L, 2);
    NewVec3Like(L, *v, v->x * s, v->y * s, v->z * s);
  } else if (lua_type(L, 2) == LUA_TNUMBER) {
    const LuaVec3 *v = LuaCheckVec3(L, 1);
    const float s = CheckFloat(L, 2);
    NewVec3Like(L, *v, v->x * s, v->y * s, v->z * s);
  } else if (const LuaMat3 *m = LuaToMat3(L, 2)) {
    const LuaVec3 *v = LuaCheckVec3(L, 1);
    NewVec3(L, TransformedPoint(*m, *v));
  } else {
    const LuaVec3 *v = LuaCheckVec3(L, 1), *w = LuaCheckVec3(L, 2);
    // Two vectors multiply component by component: (1, 2, 3) * (4, 5, 6) gives (4, 10, 18). The
    // scalar product is the ".." operator or dot.
    NewVec3Like(L, *v, v->x * w->x, v->y * w->y, v->z * w->z);
  }
  return 1;
}

int Vec3Div(lua_State *L)
{
  const LuaVec3 *v = LuaCheckVec3(L, 1);
  if (lua_type(L, 2) == LUA_TNUMBER) {
    // The reciprocal is computed in double and then rounded to float, so a result may differ in
    // the last bit from a direct division. Zero raises no error; it yields infinite or NaN
    // components.
    const float inverse = float(1.0 / LuaCheckNumberValue(L, 2));
    NewVec3Like(L, *v, v->x * inverse, v->y * inverse, v->z * inverse);
  } else {
    const LuaVec3 *w = LuaCheckVec3(L, 2);
    NewVec3Like(L, *v, v->x / w->x, v->y / w->y, v->z / w->z);
  }
  return 1;
}

// Compares coordinates exactly, without a tolerance, and ignores the word: two vertices at the
// same place with different flags are equal. Lua skips this call when both sides are the same
// object.
int Vec3Eq(lua_State *L)
{
  const LuaVec3 *v = LuaCheckVec3(L, 1), *w = LuaCheckVec3(L, 2);
  lua_pushboolean(L, v->x == w->x && v->y == w->y && v->z == w->z);
  return 1;
}

int Vec3Unm(lua_State *L)
{
  const LuaVec3 *v = TopVec3(L);
  NewVec3Like(L, *v, -v->x, -v->y, -v->z);
  return 1;
}

// Bound to "^", which Lua groups from the right: a ^ b ^ c means a ^ (b ^ c). The cross product is
// not associative, so scripts need parentheses for the other grouping.
int Vec3Cross(lua_State *L)
{
  const LuaVec3 *v = LuaCheckVec3(L, 1), *w = LuaCheckVec3(L, 2);
  const cVector3D c = Cross(Xyz(*v), Xyz(*w));
  NewVec3Like(L, *v, c.x, c.y, c.z);
  return 1;
}

int Vec3Length(lua_State *L)
{
  lua_pushnumber(L, Xyz(*LuaCheckVec3(L, 1)).Length());
  return 1;
}

int Vec3Normalize(lua_State *L)
{
  const LuaVec3 *v = TopVec3(L);
  cVector3D n = Xyz(*v);
  // The argument type selects the vector function of the same name, not this binding. It works on
  // the copy n, so the script's own vector keeps its length.
  Vec3Normalize(n);
  NewVec3Like(L, *v, n.x, n.y, n.z);
  return 1;
}

int Vec3Ortho(lua_State *L)
{
  const LuaVec3 *v = TopVec3(L);
  cVector3D n = Xyz(*v);
  Vec3Perpendicular(n);
  NewVec3Like(L, *v, n.x, n.y, n.z);
  return 1;
}

// Multiplies each coordinate by a / b of the same axis: 6 with a = 2 and b = 3 becomes 4. An axis
// where the product a * b is close to zero keeps its coordinate, which avoids the division by zero
// and also means that a = 0 does not flatten the vector.
int Vec3Scale(lua_State *L)
{
  const LuaVec3 *v = LuaCheckVec3(L, 1), *a = LuaCheckVec3(L, 2), *b = LuaCheckVec3(L, 3);
  const float vs[3] = {v->x, v->y, v->z}, as[3] = {a->x, a->y, a->z}, bs[3] = {b->x, b->y, b->z};
  float out[3];
  for (int i = 0; i < 3; ++i)
    out[i] = std::fabs(as[i] * bs[i]) > kDegenerateLength ? vs[i] * as[i] / bs[i] : vs[i];
  NewVec3Like(L, *v, out[0], out[1], out[2]);
  return 1;
}

int Vec3Dot(lua_State *L)
{
  lua_pushnumber(L, Dot(Xyz(*LuaCheckVec3(L, 1)), Xyz(*LuaCheckVec3(L, 2))));
  return 1;
}

// The inverse (transpose) of the rotation about X by x, then about Z by z, then about Y by y.
cMatrix3D EulerMatrix(float ax, float ay, float az)
{
  // Sines and cosines are taken in double because the matrix stores doubles. For a quarter turn
  // about X alone, m[6] is -1 and m[9] is 1, so transfoNormal takes (0, 1, 0) to (0, 0, -1), while
  // Vec3Rotate with the same angle gives (0, 0, 1).
  const double sx = std::sin(double(ax)), cx = std::cos(double(ax));
  const double sy = std::sin(double(ay)), cy = std::cos(double(ay));
  const double sz = std::sin(double(az)), cz = std::cos(double(az));
  cMatrix3D m;
  m.m[0] = cz * cy;
  m.m[1] = sx * sy - sz * cy * cx;
  m.m[2] = sz * cy * sx + cx * sy;
  m.m[3] = 0;
  m.m[4] = sz;
  m.m[5] = cx * cz;
  m.m[6] = -sx * cz;
  m.m[7] = 0;
  m.m[8] = -cz * sy;
  m.m[9] = sz * sy * cx + sx * cy;
  m.m[10] = cx * cy - sz * sy * sx;
  m.m[11] = 0;
  m.m[12] = m.m[13] = m.m[14] = 0;
  m.m[15] = 1;
  return m;
}

// Reads the three coordinates as angles in radians. Mat3GetEulerVec3 reverses this as long as z
// stays clear of a quarter turn and x and y lie within half a turn.
int Vec3GetEulerMat3(lua_State *L)
{
  const LuaVec3 *v = LuaCheckVec3(L, 1);
  NewMat3(L, EulerMatrix(v->x, v->y, v->z));
  return 1;
}

// Turns about X first and then about Y, and the second turn uses the z left by the first, so the
// order matters. With both angles at pi / 2, (0, 1, 0) becomes (0, 0, 1) and then (1, 0, 0).
int Vec3Rotate(lua_State *L)
{
  const LuaVec3 *v = LuaCheckVec3(L, 1);
  const double ax = double(CheckFloat(L, 2)), ay = double(CheckFloat(L, 3));
  double x = v->x, y = v->y, z = v->z;
  // Both new values need the old y and z, so they are kept apart until both are computed.
  const double y1 = y * std::cos(ax) - z * std::sin(ax);
  const double z1 = y * std::sin(ax) + z * std::cos(ax);
  y = y1;
  z = z1;
  const double x2 = x * std::cos(ay) + z * std::sin(ay);
  const double z2 = -x * std::sin(ay) + z * std::cos(ay);
  NewVec3Like(L, *v, float(x2), float(y), float(z2));
  return 1;
}

// True when any bit of flag is set in the vertex.
int Vec3Flag(lua_State *L, uint16_t flag)
{
  lua_pushboolean(L, (LuaCheckVec3(L, 1)->flags & flag) != 0);
  return 1;
}
// The script names follow keys and curve kinds, while the constants name the vertex flags that are
// tested: isShift reads the pen-up bit and isCtrl the contour-start bit.
int Vec3IsShift(lua_State *L) { return Vec3Flag(L, kVertexPenUp); }
int Vec3IsCtrl(lua_State *L) { return Vec3Flag(L, kVertexContourStart); }
int Vec3IsBezier3(lua_State *L) { return Vec3Flag(L, kVertexBezier); }
int Vec3IsArc(lua_State *L) { return Vec3Flag(L, kVertexCurved); }

int Vec3Id(lua_State *L)
{
  lua_pushinteger(L, LuaCheckVec3(L, 1)->id);
  return 1;
}

// Returns an address inside the userdata, valid while the vector stays reachable. The error call
// does not return, so callers may use the pointer without a null test.
float *Vec3Coordinate(lua_State *L, LuaVec3 *v, lua_Integer i)
{
  switch (i) {
  case 1:
    return &v->x;
  case 2:
    return &v->y;
  case 3:
    return &v->z;
  default:
    luaL_error(L, "indice out of range 1..3");
    return nullptr;
  }
}

int Vec3GetCoord(lua_State *L)
{
  LuaVec3 *v = LuaCheckVec3(L, 1);
  lua_pushnumber(L, *Vec3Coordinate(L, v, luaL_checkinteger(L, 2)));
  return 1;
}

// Changes the vector itself and also returns a separate copy, so later changes to the result do
// not reach the original. A bad index or value raises before anything is written.
int Vec3SetCoord(lua_State *L)
{
  LuaVec3 *v = LuaCheckVec3(L, 1);
  float *c = Vec3Coordinate(L, v, luaL_checkinteger(L, 2));
  *c = CheckFloat(L, 3);
  NewVec3(L, *v);
  return 1;
}

// __index is a function here because component reads need code; IndexKey then finds the named
// methods in this same table. A one-letter method name would hide the component of that letter.
const luaL_Reg kVec3Methods[] = {
    {"__index", Vec3Index},
    {"__newindex", Vec3NewIndex},
    {"__tostring", Vec3ToString},
    {"unpack", Vec3Unpack},
    {"transfo", Vec3Transfo},
    {"__add", Vec3Add},
    {"__sub", Vec3Sub},
    {"__mul", Vec3Mul},
    {"__div", Vec3Div},
    {"__eq", Vec3Eq},
    {"__unm", Vec3Unm},
    {"__pow", Vec3Cross},
    {"length", Vec3Length},
    {"normalize", Vec3Normalize},
    {"ortho", Vec3Ortho},
    {"scale", Vec3Scale},
    {"__concat", Vec3Dot},
    {"dot", Vec3Dot},
    {"getEulerMat3", Vec3GetEulerMat3},
    {"rotate", Vec3Rotate},
    {"isShift", Vec3IsShift},
    {"isCtrl", Vec3IsCtrl},
    {"isBezier3", Vec3IsBezier3},
    {"isArc", Vec3IsArc},
    {"id", Vec3Id},
    {"getCoord", Vec3GetCoord},
    {"setCoord", Vec3SetCoord},
    {nullptr, nullptr},
};

// ================================================================================================
// Plane
// ================================================================================================

LuaPlane *CheckPlane(lua_State *L, int index)
{
  return static_cast<LuaPlane *>(luaL_checkudata(L, index, kPlaneMetatable));
}

// Any number outside 1 to 4 gives null, which lets both callers turn the 0 of an unmatched key
// into "Bad index".
float *PlaneCoefficient(LuaPlane *p, int which)
{
  switch (which) {
  case 1:
    return &p->a;
  case 2:
    return &p->b;
  case 3:
    return &p->c;
  case 4:
    return &p->d;
  default:
    return nullptr;
  }
}

int PlaneNew(lua_State *L)
{
  cPlane3D p;
  // A missing or nil argument takes the default, and d alone defaults to 1, so Plane() equals the
  // plane that LuaPushPlane makes. Any other value must be a number.
  auto optional = [L](int index, float absent) {
    return lua_isnoneornil(L, index) ? absent : float(LuaCheckNumberValue(L, index));
  };
  p.a = optional(1, 0);
  p.b = optional(2, 0);
  p.c = optional(3, 0);
  p.d = optional(4, 1);
  NewPlane(L, p);
  return 1;
}

int PlaneIndex(lua_State *L)
{
  LuaPlane *p = CheckPlane(L, 1);
  const int which = IndexKey(L, PlaneLetter);
  // Must come before the coefficient lookup: a method already lies on the stack as the result, and
  // -1 would otherwise be reported as a bad index.
  if (which == -1)
    return 1;
  const float *c = PlaneCoefficient(p, which);
  if (!c)
    return luaL_error(L, "Bad index");
  lua_pushnumber(L, *c);
  return 1;
}

int PlaneNewIndex(lua_State *L)
{
  LuaPlane *p = CheckPlane(L, 1);
  const float value = CheckFloat(L, 3); // the value is checked before the key
  float *c = PlaneCoefficient(p, NewIndexKey(L, PlaneLetter));
  if (!c)
    return luaL_error(L, "Bad index");
  *c = value;
  return 0;
}

int PlaneToString(lua_State *L)
{
  const LuaPlane *p = CheckPlane(L, 1);
  // Room for the longest case: a float prints at most 43 characters with two decimals, so four of
  // them and the fixed text take 185 plus the terminator.
  char text[200];
  std::snprintf(text, sizeof text, "Plane(%.2f, %.2f, %.2f, %.2f)", double(p->a), double(p->b), double(p->c),
                double(p->d));
  lua_pushstring(L, text);
  return 1;
}

int PlaneAdd(lua_State *L)
{
  const LuaPlane *p = CheckPlane(L, 1), *q = CheckPlane(L, 2);
  NewPlane(L, {p->a + q->a, p->b + q->b, p->c + q->c, p->d + q->d});
  return 1;
}

int PlaneSub(lua_State *L)
{
  const LuaPlane *p = CheckPlane(L, 1), *q = CheckPlane(L, 2);
  NewPlane(L, {p->a - q->a, p->b - q->b, p->c - q->c, p->d - q->d});
  return 1;
}

// The negated plane holds the same points but faces the other way: eval changes sign and distance
// stays the same.
int PlaneUnm(lua_State *L)
{
  const LuaPlane *p = CheckPlane(L, 1);
  NewPlane(L, {-p->a, -p->b, -p->c, -p->d});
  return 1;
}

// Divides d along with the normal, so the plane still holds the same points: (0, 0, 2, -6) becomes
// (0, 0, 1, -3), both z = 3. A zero normal gives an unchanged copy. The result is a new plane in
// either case.
int PlaneNormalize(lua_State *L)
{
  const LuaPlane *p = CheckPlane(L, 1);
  const float length = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
  if (length > 0)
    NewPlane(L, {p->a / length, p->b / length, p->c / length, p->d / length});
  else
    NewPlane(L, *p);
  return 1;
}

// Positive on the side the normal points to, zero on the plane, and scaled by the length of the
// normal. The sum is done in double to limit rounding.
double PlaneEval(const cPlane3D &p, const cVertex3D &v)
{
  return double(p.a) * v.x + double(p.b) * v.y + double(p.c) * v.z + p.d;
}

// Divides by the normal's length, so the plane need not be normalized: for (0, 0, 2, -6) and the
// point (1, 1, 5), eval is 4, the length is 2 and the distance is 2. The result has no sign; eval
// tells the side.
int PlaneDistance(lua_State *L)
{
  const LuaPlane *p = CheckPlane(L, 1);
  const LuaVec3 *v = LuaCheckVec3(L, 2);
  const double squared = double(p->a) * p->a + double(p->b) * p->b + double(p->c) * p->c;
  // A plane without a normal has no projection: its distance is |eval|, a finite value.
  const double length = squared > kDegenerateLength ? std::sqrt(squared) : 1.0;
  lua_pushnumber(L, float(std::fabs(PlaneEval(*p, *v)) / length));
  return 1;
}

int PlaneEvalPoint(lua_State *L)
{
  const LuaPlane *p = CheckPlane(L, 1);
  const LuaVec3 *v = LuaCheckVec3(L, 2);
  lua_pushnumber(L, float(PlaneEval(*p, *v)));
  return 1;
}

const luaL_Reg kPlaneMethods[] = {
    {"__index", PlaneIndex},
    {"__newindex", PlaneNewIndex},
    {"__tostring", PlaneToString},
    {"__add", PlaneAdd},
    {"__sub", PlaneSub},
    {"__unm", PlaneUnm},
    {"normalize", PlaneNormalize},
    {"distance", PlaneDistance},
    {"eval", PlaneEvalPoint},
    {nullptr, nullptr},
};

// ================================================================================================
// Mat3
// ================================================================================================

int Mat3New(lua_State *L)
{
  // Two arguments, or more than three, are refused. The single-argument form copies, so the new
  // matrix is independent of the old one.
  switch (lua_gettop(L)) {
  case 0:
    NewMat3(L, cMatrix3D{});
    return 1;
  case 1:
    NewMat3(L, *LuaCheckMat3(L, 1));
    return 1;
  case 3: {
    const LuaVec3 *u = LuaCheckVec3(L, 1), *v = LuaCheckVec3(L, 2), *w = LuaCheckVec3(L, 3);
    cMatrix3D m;
    // Clears the translation entries and the last column; only m[15] then needs to be set to 1.
    std::memset(m.m, 0, sizeof m.m);
    // The vectors fill the columns, not the rows. With the row-vector products used in this code,
    // the image of p is (p.u, p.v, p.w), so three orthogonal unit vectors give the change into
    // their frame.
    m.m[0] = u->x;
    m.m[4] = u->y;
    m.m[8] = u->z;
    m.m[1] = v->x;
    m.m[5] = v->y;
    m.m[9] = v->z;
    m.m[2] = w->x;
    m.m[6] = w->y;
    m.m[10] = w->z;
    m.m[15] = 1;
    NewMat3(L, m);
    return 1;
  }
  default:
    return luaL_error(L, "Bad parameter");
  }
}

// Lua calls this for any assignment to a field of a matrix, so scripts cannot alter one through
// its fields. luaL_tolstring makes a printable text from a key of any type.
int Mat3NewIndex(lua_State *L)
{
  const char *key = luaL_tolstring(L, 2, nullptr);
  return luaL_error(L, "Undefined index [%s] for Mat3\n", key);
}

int Mat3ToString(lua_State *L)
{
  const LuaMat3 *m = LuaCheckMat3(L, 1);
  std::string text = "Mat3={";
  for (int row = 0; row < 4; ++row) {
    char part[200];
    std::snprintf(part, sizeof part, "%s{%.4f, %.4f, %.4f, %.4f}", row ? "," : "", m->m[4 * row], m->m[4 * row + 1],
                  m->m[4 * row + 2], m->m[4 * row + 3]);
    text += part;
  }
  text += "}";
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

// The left operand must be a matrix, and the type of the right one selects the product. A vector
// keeps its word, and a plain table gives a plain table back.
int Mat3Mul(lua_State *L)
{
  const LuaMat3 *a = LuaCheckMat3(L, 1);
  if (const LuaMat3 *b = LuaToMat3(L, 2)) {
    // Matrix3DMultiply writes into its first argument, so it gets a copy and the script's matrix a
    // stays unchanged.
    cMatrix3D product = *a;
    Matrix3DMultiply(product, *b);
    NewMat3(L, product);
  } else if (const LuaVec3 *v = LuaToVec3(L, 2)) {
    NewVec3(L, TransformedPoint(*a, *v));
  } else if (const LuaPlane *p = LuaToPlane(L, 2)) {
    cVector4D h{p->a, p->b, p->c, p->d};
    Matrix3DTransformVec4(*a, h);
    NewPlane(L, {h.x, h.y, h.z, h.w});
  } else if (lua_istable(L, 2) && lua_rawlen(L, 2) == 4) {
    double in[4];
    for (int i = 0; i < 4; ++i) {
      lua_rawgeti(L, 2, i + 1);
      in[i] = LuaCheckNumberValue(L, -1);
      lua_pop(L, 1);
    }
    const double *m = a->m;
    // Row vector times matrix, with the translation in m[12] to m[14] weighted by the fourth
    // number. Under a shift of 5 along x, {1, 2, 3, 1} gives {6, 2, 3, 1}, while {1, 2, 3, 0} is
    // unmoved. Nothing is divided by the fourth result.
    const double out[4] = {
        in[0] * m[0] + in[1] * m[4] + in[2] * m[8] + in[3] * m[12],
        in[0] * m[1] + in[1] * m[5] + in[2] * m[9] + in[3] * m[13],
        in[0] * m[2] + in[1] * m[6] + in[2] * m[10] + in[3] * m[14],
        in[0] * m[3] + in[1] * m[7] + in[2] * m[11] + in[3] * m[15],
    };
    lua_createtable(L, 4, 0);
    for (int i = 0; i < 4; ++i) {
      lua_pushnumber(L, float(out[i]));
      lua_rawseti(L, -2, i + 1);
    }
  } else {
    return luaL_error(L, "bad argument { x,y,z,t }");
  }
  return 1;
}

// Uses only the upper 3x3 part, so translation has no effect on a direction. The length is not
// restored: a matrix that doubles everything turns (0, 0, 1) into (0, 0, 2).
int Mat3TransfoNormal(lua_State *L)
{
  const LuaMat3 *a = LuaCheckMat3(L, 1);
  const LuaVec3 *v = LuaCheckVec3(L, 2);
  const double *m = a->m;
  const double x = v->x, y = v->y, z = v->z;
  NewVec3Like(L, *v, float(x * m[0] + y * m[4] + z * m[8]), float(x * m[1] + y * m[5] + z * m[9]),
              float(x * m[2] + y * m[6] + z * m[10]));
  return 1;
}

// Computes a times the inverse of b. The "/" operator keeps just the first result in Lua; the
// success flag reaches a script that calls __div as a method.
int Mat3Div(lua_State *L)
{
  const LuaMat3 *a = LuaCheckMat3(L, 1), *b = LuaCheckMat3(L, 2);
  cMatrix3D inverse = *b;
  const bool invertible = Matrix3DInvert(inverse);
  cMatrix3D product = *a;
  Matrix3DMultiply(product, inverse); // B itself when it could not be inverted
  NewMat3(L, product);
  lua_pushboolean(L, invertible);
  return 2;
}

// Three components from the arguments after the matrix: a Vec3 or table, or 2 or 3 numbers
// (`missingZ` for an absent third); false for another argument count.
bool ThreeComponents(lua_State *L, double missingZ, double out[3])
{
  // The matrix itself is argument 1 and is not counted. A single argument must be a Vec3 or a
  // table, since Vec3OrTable raises its own error for anything else.
  const int n = lua_gettop(L) - 1;
  if (n == 1) {
    const cVertex3D v = Vec3OrTable(L, 2);
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    return true;
  }
  if (n != 2 && n != 3)
    return false;
  out[0] = LuaCheckNumberValue(L, 2);
  out[1] = LuaCheckNumberValue(L, 3);
  out[2] = n == 3 ? LuaCheckNumberValue(L, 4) : missingZ;
  return true;
}

int Mat3Translate(lua_State *L)
{
  const LuaMat3 *a = LuaCheckMat3(L, 1);
  double t[3];
  if (!ThreeComponents(L, 0, t))
    return luaL_error(L, "bad argument to Mat3:Translated\n");
  cMatrix3D m = *a;
  // Adding to these entries moves points after the rest of the matrix has acted. With a matrix
  // that doubles, followed by translate(5, 0), x = 1 goes to 7 and not to 12.
  m.m[12] += t[0];
  m.m[13] += t[1];
  m.m[14] += t[2];
  NewMat3(L, m);
  return 1;
}

int Mat3Scale(lua_State *L)
{
  const LuaMat3 *a = LuaCheckMat3(L, 1);
  double s[3];
  // A lone number scales all three axes. It has to be caught first, because ThreeComponents would
  // read a single argument as a vector or table and raise an error.
  if (lua_gettop(L) == 2 && lua_type(L, 2) == LUA_TNUMBER) {
    s[0] = s[1] = s[2] = lua_tonumber(L, 2);
  } else if (!ThreeComponents(L, 1, s)) {
    return luaL_error(L, "bad argument to Mat3:Scaled\n");
  }
  cMatrix3D m = *a;
  Matrix3DScale(m, s[0], s[1], s[2]);
  NewMat3(L, m);
  return 1;
}

int Mat3Rotate(lua_State *L)
{
  static const char *const kError = "bad argument to Mat3:rotate( Vec3|'x'|'y'|'z', Rad )\n";
  const LuaMat3 *a = LuaCheckMat3(L, 1);
  const int n = lua_gettop(L) - 1;
  cMatrix3D m = *a;
  // One argument is an angle about Z; two are an axis and an angle. Angles are in radians and pass
  // through float before use.
  if (n == 1) {
    Matrix3DRotateZ(m, double(CheckFloat(L, 2)));
  } else if (n == 2) {
    const double angle = double(CheckFloat(L, 3));
    if (lua_type(L, 2) == LUA_TSTRING) {
      // Only the first character counts, and an empty text falls to the error.
      switch (lua_tostring(L, 2)[0]) {
      case 'x':
        Matrix3DRotateX(m, angle);
        break;
      case 'y':
        Matrix3DRotateY(m, angle);
        break;
      case 'z':
        Matrix3DRotateZ(m, angle);
        break;
      default:
        return luaL_error(L, "%s", kError);
      }
    } else {
      const cVertex3D axis = Vec3OrTable(L, 2);
      // A zero axis has no direction; turning about it would fill the matrix with NaN.
      if (axis.x == 0 && axis.y == 0 && axis.z == 0)
        return luaL_error(L, "%s", kError);
      Matrix3DRotateAxis(m, angle, axis.x, axis.y, axis.z);
    }
  } else {
    return luaL_error(L, "%s", kError);
  }
  NewMat3(L, m);
  return 1;
}

// Returns a matrix and a success flag. Scripts must look at the flag, since a matrix comes back
// even when there is no inverse.
int Mat3Invert(lua_State *L)
{
  const LuaMat3 *a = LuaCheckMat3(L, 1);
  if (lua_gettop(L) != 1)
    return luaL_error(L, "bad argument to Mat3:Inverted()\n");
  cMatrix3D m = *a;
  const bool invertible = Matrix3DInvert(m);
  NewMat3(L, m);
  lua_pushboolean(L, invertible);
  return 2;
}

int Mat3Transpose(lua_State *L)
{
  const LuaMat3 *a = LuaCheckMat3(L, 1);
  if (lua_gettop(L) != 1)
    return luaL_error(L, "bad argument to Mat3:Transposed()\n");
  cMatrix3D m = *a;
  Matrix3DTranspose(m);
  NewMat3(L, m);
  return 1;
}

int Mat3GetScale(lua_State *L)
{
  float s[3];
  Matrix3DGetScale(*LuaCheckMat3(L, 1), s);
  NewVec3(L, s[0], s[1], s[2], 0);
  return 1;
}

// Reads the angles back from the entries that EulerMatrix writes: m[4] is the sine of z, and the
// two atan2 calls cancel the common cosine of z. The matrix is taken as a pure rotation; no scale
// is divided out.
int Mat3GetEulerVec3(lua_State *L)
{
  const double *m = LuaCheckMat3(L, 1)->m;
  double x, y, z;
  // Near a quarter turn in z the cosine vanishes and x and y turn about the same axis, so only
  // their combination can be recovered. x is set to 0 and y takes it all: angles (0.3, 0.2, pi /
  // 2) come back as (0, 0.5, pi / 2).
  if (m[4] > 0.998) {
    x = 0;
    y = std::atan2(m[2], m[10]);
    z = std::numbers::pi / 2;
  } else if (m[4] < -0.998) {
    x = 0;
    // On this side the same entries hold y - x: (0.3, 0.2, -pi / 2) comes back as (0, -0.1, -pi /
    // 2).
    y = std::atan2(m[2], m[10]);
    z = -std::numbers::pi / 2;
  } else {
    x = std::atan2(-m[6], m[5]);
    y = std::atan2(-m[8], m[0]);
    // The branches above keep m[4] within 0.998 of zero, so the arcsine stays inside its domain.
    z = std::asin(m[4]);
  }
  NewVec3(L, float(x), float(y), float(z), 0);
  return 1;
}

// A negative determinant of the 3x3 part means that the matrix mirrors. Scaling by (-1, 1, 1)
// gives true, by (-1, -1, 1) false, and a flat matrix with determinant 0 also false.
int Mat3IsReflector(lua_State *L)
{
  const double *d = LuaCheckMat3(L, 1)->m;
  float m[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      m[3 * r + c] = float(d[4 * r + c]);
  const float det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                    m[2] * (m[3] * m[7] - m[4] * m[6]);
  lua_pushboolean(L, det < 0);
  return 1;
}

int Mat3NoScale(lua_State *L)
{
  const LuaMat3 *a = LuaCheckMat3(L, 1);
  if (lua_gettop(L) != 1)
    return luaL_error(L, "bad argument to Mat3:noScale()\n");
  cMatrix3D m = *a;
  Matrix3DOrthonormalize(m);
  NewMat3(L, m);
  return 1;
}

// Blends entry by entry: t = 0 gives this matrix and t = 1 the other, and t is not clamped. The
// blend of two rotations need not be a rotation: halfway between no turn and a half turn about Z,
// the x and y parts cancel to zero.
int Mat3Mix(lua_State *L)
{
  const LuaMat3 *a = LuaCheckMat3(L, 1);
  if (lua_gettop(L) != 3)
    return luaL_error(L, "bad argument to Mat3:mix(t, M)\n");
  // A t that is not of number type, even a numeric text, counts as 0 instead of raising an error.
  const double t = lua_type(L, 2) == LUA_TNUMBER ? double(float(lua_tonumber(L, 2))) : 0.0;
  const LuaMat3 *b = LuaCheckMat3(L, 3);
  cMatrix3D m;
  for (int i = 0; i < 16; ++i)
    m.m[i] = (1 - t) * a->m[i] + t * b->m[i];
  NewMat3(L, m);
  return 1;
}

// There is no __index in this list; MakeMetatable points it at the metatable itself, so Lua finds
// the methods without calling a function.
const luaL_Reg kMat3Methods[] = {
    {"__newindex", Mat3NewIndex},
    {"__tostring", Mat3ToString},
    {"__mul", Mat3Mul},
    {"transfoNormal", Mat3TransfoNormal},
    {"__div", Mat3Div},
    {"translate", Mat3Translate},
    {"scale", Mat3Scale},
    {"rotate", Mat3Rotate},
    {"invert", Mat3Invert},
    {"transpose", Mat3Transpose},
    {"getScale", Mat3GetScale},
    {"getEulerVec3", Mat3GetEulerVec3},
    {"isReflector", Mat3IsReflector},
    {"noScale", Mat3NoScale},
    {"mix", Mat3Mix},
    {nullptr, nullptr},
};

const luaL_Reg kMat3Constructor[] = {{"Mat3", Mat3New}, {nullptr, nullptr}};

// Registers a type once per state. A repeated call finds the name and changes nothing, so both
// opening functions may run on one state in either order. The stack is left as it was.
void MakeMetatable(lua_State *L, const char *name, const luaL_Reg *methods, bool selfIndex)
{
  // The vector metatables open first in every state: the constructors find them complete.
  if (luaL_getmetatable(L, name) != LUA_TNIL) {
    lua_pop(L, 1);
    return;
  }
  lua_pop(L, 1);
  LuaNewMetatable(L, name, methods);
  // Only for a list without its own __index; for Vec3 and Plane this would replace the function
  // that reads components.
  if (selfIndex) {
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
  }
  lua_pop(L, 1);
}

// A table entry of a point list: a Vec3 (x, y, z) or a table {x, y [, z]}.
cVector3D PointEntry(lua_State *L)
{
  // The entry is on top of the stack and stays there; the caller pops it.
  if (const LuaVec3 *v = LuaToVec3(L, -1))
    return Xyz(*v);
  luaL_checktype(L, -1, LUA_TTABLE);
  cLua lua(L);
  cVector3D p;
  lua.GetTableFloat(1, p.x);
  lua.GetTableFloat(2, p.y);
  lua.GetTableFloat(3, p.z);
  return p;
}

} // namespace

// ================================================================================================
// Registration and access
// ================================================================================================

void LuaOpenVecMatMetatables(lua_State *L)
{
  MakeMetatable(L, kMat3Metatable, kMat3Methods, true);
  MakeMetatable(L, kVec3Metatable, kVec3Methods, false);
  MakeMetatable(L, kPlaneMetatable, kPlaneMethods, false);
}

// Registers the types if that has not been done and adds the globals Mat3, Vec3 and Plane.
void LuaOpenVecMat(lua_State *L)
{
  MakeMetatable(L, kMat3Metatable, kMat3Methods, true);
  LuaOpenLib(L, "_G", kMat3Constructor);
  lua_pop(L, 1);
  MakeMetatable(L, kVec3Metatable, kVec3Methods, false);
  lua_pushcfunction(L, Vec3New);
  lua_setglobal(L, "Vec3");
  MakeMetatable(L, kPlaneMetatable, kPlaneMethods, false);
  lua_pushcfunction(L, PlaneNew);
  lua_setglobal(L, "Plane");
}

void LuaRaiseNumberExpected(lua_State *L, int index)
{
  luaL_typeerror(L, index, "number");
  // Not reached, because the error call above jumps out to Lua's handler; it guarantees that this
  // function does not return to its caller.
  std::abort();
}

LuaVec3 *LuaPushVec3(lua_State *L, const cVertex3D *vertex) { return NewVec3(L, vertex ? *vertex : cVertex3D{}); }

LuaPlane *LuaPushPlane(lua_State *L) { return NewPlane(L, {0, 0, 0, 1}); }

// With a null matrix the entries are left unset, and the caller has to fill them through the
// returned pointer before anything reads them. LuaPushVec3 differs here: null gives it a default
// vertex.
LuaMat3 *LuaPushMat3(lua_State *L, const cMatrix3D *matrix)
{
  auto *block = static_cast<LuaMat3 *>(lua_newuserdatauv(L, sizeof(LuaMat3), 0));
  if (matrix)
    *block = *matrix;
  luaL_setmetatable(L, kMat3Metatable);
  return block;
}

// The To functions answer null for a value of another type, so callers can try one type after
// another; the Check functions raise a Lua error instead. Lua owns the returned block, which lives
// as long as the value stays reachable.
LuaVec3 *LuaToVec3(lua_State *L, int index) { return static_cast<LuaVec3 *>(luaL_testudata(L, index, kVec3Metatable)); }

LuaPlane *LuaToPlane(lua_State *L, int index)
{
  return static_cast<LuaPlane *>(luaL_testudata(L, index, kPlaneMetatable));
}

LuaMat3 *LuaToMat3(lua_State *L, int index) { return static_cast<LuaMat3 *>(luaL_testudata(L, index, kMat3Metatable)); }

LuaVec3 *LuaCheckVec3(lua_State *L, int index)
{
  return static_cast<LuaVec3 *>(luaL_checkudata(L, index, kVec3Metatable));
}

LuaMat3 *LuaCheckMat3(lua_State *L, int index)
{
  return static_cast<LuaMat3 *>(luaL_checkudata(L, index, kMat3Metatable));
}

// ================================================================================================
// cLua conversions
// ================================================================================================

void cLua::PushMat3(const cMatrix3D &matrix) { LuaPushMat3(state, &matrix); }

void cLua::PopVec3(cVertex3D &out)
{
  // The copy is made before the pop, since afterwards nothing on the stack keeps the vector from
  // being collected.
  out = *LuaCheckVec3(state, -1);
  lua_pop(state, 1);
}

void cLua::PopVec3Xyz(cVector3D &out)
{
  out = Xyz(*LuaCheckVec3(state, -1));
  lua_pop(state, 1);
}

void cLua::PopVec3OrTable(cVertex3D &out)
{
  if (const LuaVec3 *v = LuaToVec3(state, -1)) {
    out = *v;
  } else if (lua_istable(state, -1)) {
    // Filled separately and assigned at the end, so out stays unchanged if an entry raises an
    // error.
    cVertex3D v;
    int64_t flags = 0;
    GetTableFloat(1, v.x);
    GetTableFloat(2, v.y);
    GetTableFloat(3, v.z);
    GetTableInt(4, flags);
    // Only the low 16 bits of the fourth entry are kept: 0x12345 becomes 0x2345. A table sets the
    // flags but not the id, whereas a Vec3 brings its whole vertex.
    v.flags = uint16_t(flags & 0xFFFF);
    out = v;
  } else {
    luaL_error(state, "Invalid argument");
  }
  lua_pop(state, 1);
}

// Appends to out without clearing it. The length is the raw one, so a __len metamethod is not
// consulted. PopVec3OrTable removes the entry pushed in each round, which keeps a relative index
// valid too.
void cLua::GetVertexList(std::vector<cVertex3D> &out, int index)
{
  luaL_checktype(state, index, LUA_TTABLE);
  const lua_Integer n = lua_Integer(lua_rawlen(state, index));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(state, index, i);
    cVertex3D v;
    PopVec3OrTable(v);
    out.push_back(v);
  }
}

// Reads the list in argument 2 as vertices and keeps just the coordinates.
void cLua::GetPointListArg2(std::vector<cVector3D> &out)
{
  std::vector<cVertex3D> vertices;
  GetVertexList(vertices, 2);
  for (const cVertex3D &v : vertices)
    out.push_back(Xyz(v));
}

void cLua::GetIntList(std::vector<int32_t> &out, int index)
{
  luaL_checktype(state, index, LUA_TTABLE);
  const lua_Integer n = lua_Integer(lua_rawlen(state, index));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(state, index, i);
    // Larger integers are cut to 32 bits: 4294967301 becomes 5. A number with a fraction raises an
    // error.
    out.push_back(int32_t(luaL_checkinteger(state, -1)));
    lua_pop(state, 1);
  }
}

// Collects pointers to the elements, not copies; an entry that the element check refuses raises an
// error and ends the whole call.
void cLua::GetAtomList(std::vector<cAtom *> &out, int index)
{
  luaL_checktype(state, index, LUA_TTABLE);
  const lua_Integer n = lua_Integer(lua_rawlen(state, index));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(state, index, i);
    out.push_back(LuaCheckAtomElement(state, -1));
    lua_pop(state, 1);
  }
}

void cLua::PopVertexList(std::vector<cVertex3D> &out)
{
  luaL_checktype(state, -1, LUA_TTABLE);
  // Passes the list's absolute position, which stays the same while entries are pushed above it.
  // GetVertexList leaves the list in place, so it is popped afterwards.
  GetVertexList(out, lua_gettop(state));
  lua_pop(state, 1);
}

// Like PopVertexList, but reads entries through PointEntry, so a fourth value in a table is not
// looked at.
void cLua::PopPointList(std::vector<cVector3D> &out)
{
  luaL_checktype(state, -1, LUA_TTABLE);
  const int table = lua_gettop(state);
  const lua_Integer n = lua_Integer(lua_rawlen(state, table));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(state, table, i);
    out.push_back(PointEntry(state));
    lua_pop(state, 1);
  }
  lua_pop(state, 1);
}

void cLua::PopPoint2DList(std::vector<cPoint2D> &out)
{
  luaL_checktype(state, -1, LUA_TTABLE);
  const int table = lua_gettop(state);
  const lua_Integer n = lua_Integer(lua_rawlen(state, table));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(state, table, i);
    // Entries must be plain tables here; a Vec3 is a userdata and is refused.
    luaL_checktype(state, -1, LUA_TTABLE);
    cPoint2D p;
    GetTableFloat(1, p.x);
    GetTableFloat(2, p.y);
    out.push_back(p);
    lua_pop(state, 1);
  }
  lua_pop(state, 1);
}
