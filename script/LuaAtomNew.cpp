// The global Atom: new elements from a kind keyword and the script's arguments, or a copy of an
// element. Every kind reads and checks all its arguments before it makes anything, and a new
// element is held by a unique_ptr until its reference is pushed, so a script error never leaves a
// half-made element behind.
#include "LuaAtom.h"
#include "LuaCorpus.h"

#include "AtomStream.h"
#include "CsgSolids.h"
#include "Elements2D.h"
#include "LuaVecMat.h"
#include "MessageBox.h"
#include "ObjImport.h"
#include "ProgramSettings.h"
#include "cAtomBmp2D.h"
#include "cAtomBox.h"
#include "cAtomCsg3D.h"
#include "cAtomDim2D.h"
#include "cAtomGrid3D.h"
#include "cAtomLabel2D.h"
#include "cAtomIndex3D.h"
#include "cAtomLine2D.h"
#include "cAtomList.h"
#include "cAtomMesh3D.h"
#include "cAtomPolyg2D.h"
#include "cAtomPolyg3D.h"
#include "cAtomPrism3D.h"
#include "cAtomSphere.h"
#include "cAtomSurfBezier3D.h"
#include "cAtomTable2D.h"
#include "cAtomText2D.h"
#include "cLua.h"
#include "cMatrix3D.h"

#include <array>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// ---- argument readers ------------------------------------------------------------------------------

// A string argument: only a string value counts (numbers are not converted).
std::string StringArg(lua_State *L, int index)
{
  luaL_checktype(L, index, LUA_TSTRING);
  size_t length = 0;
  const char *text = lua_tolstring(L, index, &length);
  return std::string(text, length);
}

// The common point table, {x, y, z} with three numbers and no flags, read with one look at each
// entry; false (and `out` untouched) for any other table, which the general reader then answers
// or refuses with its own message. A raw length of 3 is a border (entry 3 set, entry 4 not), so
// entry 4 needs no look of its own; a table whose length is not 3 goes to the general reader,
// which reads a table of three numbers as this one does.
bool ReadPlainPointTable(lua_State *L, int index, cVertex3D &out)
{
  if (lua_rawlen(L, index) != 3 || !lua_checkstack(L, 3))
    return false;
  const int x = lua_rawgeti(L, index, 1), y = lua_rawgeti(L, index, 2), z = lua_rawgeti(L, index, 3);
  const bool plain = x == LUA_TNUMBER && y == LUA_TNUMBER && z == LUA_TNUMBER;
  if (plain) {
    cVertex3D v;
    v.x = float(lua_tonumber(L, -3));
    v.y = float(lua_tonumber(L, -2));
    v.z = float(lua_tonumber(L, -1));
    v.flags = 0;
    out = v;
  }
  lua_pop(L, 3);
  return plain;
}

// The point at index when it holds a point value (a Vec3 or a table): false for any other value.
// A table as PointArg reads it ("Invalid argument" or its entries' errors).
bool PointValueArg(lua_State *L, int index, cVertex3D &out)
{
  const int type = lua_type(L, index);
  if (type == LUA_TTABLE) {
    if (!ReadPlainPointTable(L, index > 0 ? index : lua_absindex(L, index), out)) {
      lua_pushvalue(L, index);
      cLua(L).PopVec3OrTable(out);
    }
    return true;
  }
  if (type == LUA_TUSERDATA)
    if (const LuaVec3 *v = LuaToVec3(L, index)) {
      out = *v;
      return true;
    }
  return false;
}

// A point: a Vec3 or a table {x, y, z, flags}; "Invalid argument" for anything else.
cVertex3D PointArg(lua_State *L, int index)
{
  cVertex3D v;
  if (!PointValueArg(L, index, v)) {
    lua_pushvalue(L, index);
    cLua(L).PopVec3OrTable(v); // raises
  }
  return v;
}

std::vector<cVertex3D> PointListArg(lua_State *L, int index)
{
  std::vector<cVertex3D> points;
  cLua(L).GetVertexList(points, index);
  return points;
}

cVector3D Xyz(const cVertex3D &v) { return {v.x, v.y, v.z}; }

// Pushes a reference to a new element (nil for none); the element is owned by nobody from then on.
template <typename T> int PushNew(lua_State *L, std::unique_ptr<T> element)
{
  if (!element) {
    lua_pushnil(L);
    return 1;
  }
  // Kinds run inside Atom, whose upvalue is the references' metatable.
  LuaPushAtomWithMetatableAt(L, element.get(), lua_upvalueindex(1));
  element.release();
  return 1;
}

template <typename T> int PushNew(lua_State *L, T *element) { return PushNew(L, std::unique_ptr<T>(element)); }

[[noreturn]] void Fail(lua_State *L, const char *message)
{
  luaL_error(L, "%s", message);
  std::abort();
}

// ---- the kinds ------------------------------------------------------------------------------------------

int NewGroup(lua_State *L)
{
  std::vector<cAtom *> items;
  const int top = lua_gettop(L);
  for (int i = 2; i <= top; ++i) {
    if (lua_type(L, i) == LUA_TTABLE)
      cLua(L).GetAtomList(items, i);
    else
      items.push_back(LuaCheckAtomElement(L, i));
  }
  // Every item is checked before the group is made: a refused call links nothing.
  std::unordered_set<const cAtom *> seen;
  seen.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    if (!seen.insert(items[i]).second)
      Fail(L, "Cannot link duplicate identical atom in a list");
    if (IsAtomHeld(items[i]))
      Fail(L, "Cannot link an atom that another list holds: unlink it first.\n");
    if (cLuaAtomLoan::IsLent(items[i]))
      Fail(L, "Cannot link an atom while the program uses it.\n");
    if (1 + cAtomList::NestingHeight(items[i]) > cAtomList::kMaxNesting)
      Fail(L, cAtomList::kNestingRefusal);
  }
  auto group = std::make_unique<cAtomList>();
  for (cAtom *item : items)
    group->Append(item);
  // Pushing can only fail for memory; the items are then given back free.
  try {
    LuaPushAtom(L, group.get());
  } catch (...) {
    while (group->children)
      group->Unlink(group->children);
    throw;
  }
  group.release();
  return 1;
}

int NewPolyg3D(lua_State *L)
{
  const std::vector<cVertex3D> points = PointListArg(L, 2);
  if (points.size() < 3)
    return PushNew(L, std::unique_ptr<cAtom>());
  return PushNew(L, cAtomPolyg3D::Create(int32_t(points.size()), points.data()));
}

// ("GRID3D", points): rows of points (0x4000 starts each row after the first). ("GRID3D", path,
// profile [, options]): the profile swept along the path; the options string adds 't' (face on
// the last column), 'b' (face on the first column) and 'c' (closed path).
int NewGrid3D(lua_State *L)
{
  const int top = lua_gettop(L);
  std::vector<cVertex3D> path = PointListArg(L, 2);
  if (path.size() < 3)
    Fail(L, "Invalid parameters");
  if (top <= 2)
    return PushNew(L, cAtomGrid3D::CreateFromRows(int32_t(path.size()), path.data()));
  std::vector<cVertex3D> points = PointListArg(L, 3);
  int32_t flags = 0;
  if (top == 4) {
    const std::string options = StringArg(L, 4);
    if (options.find('t') != std::string::npos)
      flags |= cAtomGrid3D::kLastColumnFace;
    if (options.find('b') != std::string::npos)
      flags |= cAtomGrid3D::kFirstColumnFace;
    if (options.find('c') != std::string::npos)
      flags |= cAtomGrid3D::kClosedPath;
  }
  for (cVertex3D &v : points)
    v.flags = uint16_t(v.flags & ~kVertexContourStart);
  path[0].flags |= kVertexContourStart;
  points.insert(points.end(), path.begin(), path.end());
  return PushNew(L, cAtomGrid3D::CreateSweep(int32_t(points.size()), points.data(), flags));
}

int NewBox3D(lua_State *L)
{
  cVector3D corners[2];
  uint32_t mode = 0;
  cVertex3D corner;
  if (PointValueArg(L, 2, corner)) {
    corners[mode++] = Xyz(corner);
    if (PointValueArg(L, 3, corner))
      corners[mode++] = Xyz(corner);
  }
  // The chamfer is a number last, after the corners: when the last argument is a corner (no
  // number), there is none to look for.
  const int top = lua_gettop(L);
  const float chamfer = top > 1 + int(mode) && lua_type(L, top) == LUA_TNUMBER ? float(lua_tonumber(L, top)) : 0.0f;
  return PushNew(L, cAtomBox::Create(mode, mode ? corners : nullptr, chamfer));
}

int NewLibrary(lua_State *L, bool is3D)
{
  const int top = lua_gettop(L);
  if (top < 2)
    luaL_checktype(L, 2, LUA_TSTRING); // no key: the standard type error (nothing below the keyword)
  const std::string key = StringArg(L, top);
  const std::string library = StringArg(L, top - 1);
  if (library.empty())
    return PushNew(L, std::unique_ptr<cAtom>());
  // The reader's reports (a damaged object, a link to itself) are the script's answer, nil and the
  // first of them, not a box opened from inside the reader.
  cAtom *element = nullptr;
  std::string why;
  {
    mdlt::cMessageBoxHold reader(mdlt::cMessageBoxHold::Takes::TellingOnly);
    cAtomReadReasons stream;
    element = LoadLibraryAtom(is3D, library, key);
    why = stream.First();
    if (why.empty() && !reader.Held().empty())
      why = reader.Held().front().text;
  }
  if (!element && !why.empty()) {
    lua_pushnil(L);
    lua_pushlstring(L, why.data(), why.size());
    return 2;
  }
  return PushNew(L, element);
}

int NewLibrary3D(lua_State *L) { return NewLibrary(L, true); }
int NewLibrary2D(lua_State *L) { return NewLibrary(L, false); }

int NewPrism3D(lua_State *L)
{
  const std::vector<cVertex3D> points = PointListArg(L, 2);
  std::string flags;
  if (lua_gettop(L) == 3)
    flags = StringArg(L, 3);
  std::unique_ptr<cAtomPrism3D> prism(flags.find('e') != std::string::npos
                                          ? cAtomPrism3D::CreateFromPoints(int32_t(points.size()), points.data())
                                          : cAtomPrism3D::CreateFromOutline(int32_t(points.size()), points.data()));
  if (prism)
    prism->options = (flags.find('t') != std::string::npos ? 1 : 0) | (flags.find('b') != std::string::npos ? 2 : 0);
  return PushNew(L, std::move(prism));
}

int NewFront3D(lua_State *L)
{
  const cVertex3D position = PointArg(L, 2);
  const std::string text1 = StringArg(L, 3);
  const std::string text2 = lua_gettop(L) == 4 ? StringArg(L, 4) : std::string();
  cLua lua(L);
  const int base = lua_gettop(L);
  if (!lua.DoFile("fabric\\front")) {
    lua_settop(L, base);
    lua_pushnil(L);
    return 1;
  }
  if (!lua_istable(L, -1) || lua.GetField("NewFront") != LUA_TFUNCTION) {
    lua_settop(L, base);
    lua_pushnil(L);
    return 1;
  }
  lua_createtable(L, 4, 0);
  lua_pushnumber(L, position.x);
  lua_rawseti(L, -2, 1);
  lua_pushnumber(L, position.y);
  lua_rawseti(L, -2, 2);
  lua_pushnumber(L, position.z);
  lua_rawseti(L, -2, 3);
  lua_pushinteger(L, Vec3Word(position));
  lua_rawseti(L, -2, 4);
  lua_pushlstring(L, text1.data(), text1.size());
  lua_pushlstring(L, text2.data(), text2.size());
  const int status = LuaDoCall(L, 3, 1);
  if (status != LUA_OK) {
    LuaReport(L, status);
    lua_settop(L, base);
    lua_pushnil(L);
    return 1;
  }
  cAtom *element = LuaCheckAtomElement(L, -1);
  lua_settop(L, base);
  LuaPushAtom(L, element);
  return 1;
}

int NewCylinder3D(lua_State *L)
{
  const int top = lua_gettop(L);
  if (top != 1 && top != 4)
    Fail(L, "Bad parameters count");
  auto cylinder = std::make_unique<cAtomCylinder>();
  if (top == 1)
    return PushNew(L, std::move(cylinder));
  const double radius = LuaCheckNumberValue(L, 4);
  const cVertex3D b = PointArg(L, 3);
  const cVertex3D a = PointArg(L, 2);
  const cVector3D d{b.x - a.x, b.y - a.y, b.z - a.z};
  const double h = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z) / 2;
  if (!(h > std::ldexp(1.0, -23)))
    return PushNew(L, std::move(cylinder));
  cMatrix3D &M = cylinder->m_matrix;
  Matrix3DIdentity(M);
  Matrix3DScale(M, radius, 1, radius);
  M(3, 1) += 1;
  Matrix3DScale(M, 1, h, 1);
  cMatrix3D direction;
  Matrix3DFromDirectionY(direction, d);
  Matrix3DTranspose(direction);
  Matrix3DMultiply(M, direction);
  M(3, 0) += a.x;
  M(3, 1) += a.y;
  M(3, 2) += a.z;
  return PushNew(L, std::move(cylinder));
}

int NewNothing(lua_State *L)
{
  lua_pushnil(L);
  return 1;
}

int NewBool3D(lua_State *L)
{
  const int top = lua_gettop(L);
  if (top > 3)
    Fail(L, "Atom('BOOL3D', tbl_vert[, strFlags]) - too much parameters");
  bool flag = false;
  if (top == 3) {
    flag = StringArg(L, 3).find('r') != std::string::npos;
    lua_pop(L, 1);
  }
  const std::vector<cVertex3D> points = PointListArg(L, 2);
  return PushNew(L, cAtomCsg3D::Create(flag ? 1 : 0, int32_t(points.size()), points.data(), nullptr));
}

// The vertex numbers of a face table (counted from 1), as 0-based indices; a number outside 1 to
// `count` raises an error naming it, so no element ever holds an index beyond its vertices.
std::vector<uint32_t> FaceIndices(lua_State *L, int face, size_t count, const char *kind)
{
  std::vector<uint32_t> indices;
  const lua_Integer n = luaL_len(L, face);
  for (lua_Integer j = 1; j <= n; ++j) {
    lua_rawgeti(L, face, j);
    const lua_Integer number = LuaIntegerValue(L, -1);
    lua_pop(L, 1);
    if (number < 1 || static_cast<uint64_t>(number) > count)
      luaL_error(L, "Atom('%s') - vertex number %d out of range (1 to %d)", kind, static_cast<int>(number),
                 static_cast<int>(count));
    indices.push_back(static_cast<uint32_t>(number - 1));
  }
  return indices;
}

int NewMesh3D(lua_State *L)
{
  const int top = lua_gettop(L);
  if (top != 3 && top != 4)
    Fail(L, "Invalid parameters count");
  if (top == 4)
    luaL_checktype(L, 4, LUA_TBOOLEAN);
  const std::vector<cVertex3D> points = PointListArg(L, 2);
  luaL_checktype(L, 3, LUA_TTABLE);
  std::vector<cMeshFace3D> faces;
  const lua_Integer count = luaL_len(L, 3);
  for (lua_Integer i = 1; i <= count; ++i) {
    lua_rawgeti(L, 3, i);
    luaL_checktype(L, -1, LUA_TTABLE);
    cMeshFace3D face;
    face.indices = FaceIndices(L, lua_gettop(L), points.size(), "MESH3D");
    lua_pop(L, 1);
    if (face.indices.size() >= 3)
      faces.push_back(std::move(face));
  }
  auto mesh = std::make_unique<cAtomMesh3D>();
  for (const cVertex3D &v : points)
    mesh->vertices.push_back({v.x, v.y, v.z});
  for (cMeshFace3D &face : faces) {
    mesh->ComputeFaceNormal(face);
    mesh->faces.push_back(std::move(face));
  }
  return PushNew(L, std::move(mesh));
}

int NewWavefrontObj3D(lua_State *L)
{
  float size = 0;
  if (lua_gettop(L) > 2) {
    size = static_cast<float>(LuaCheckNumberValue(L, lua_gettop(L)));
    lua_pop(L, 1);
  }
  const std::string file = StringArg(L, lua_gettop(L));
  return PushNew(L, ImportWavefrontObj(std::filesystem::path(file), size));
}

// One solid description of "CSG1" (the table at `index`) appended to `meshes`; false when it fails.
bool ReadSolidDescription(lua_State *L, int index, std::vector<cCsgMesh> &meshes)
{
  luaL_checktype(L, index, LUA_TTABLE);
  if (lua_getfield(L, index, "v") != LUA_TTABLE) {
    lua_pop(L, 1);
    return false;
  }
  std::vector<cCsgVertex> vertices;
  for (const cVertex3D &v : PointListArg(L, lua_gettop(L)))
    vertices.push_back({v.x, v.y, v.z, 0});
  lua_pop(L, 1);
  lua_getfield(L, index, "id");
  const int id = lua_gettop(L);
  bool ok = false;
  if (lua_type(L, id) == LUA_TTABLE) {
    cCsgMesh mesh;
    mesh.vertices = vertices;
    const lua_Integer count = luaL_len(L, id);
    ok = true;
    for (lua_Integer i = 1; ok && i <= count; ++i) {
      lua_rawgeti(L, id, i);
      if (lua_type(L, -1) != LUA_TTABLE) {
        ok = false;
      } else {
        std::vector<int32_t> polygon;
        const lua_Integer n = luaL_len(L, -1);
        for (lua_Integer j = 1; ok && j <= n; ++j) {
          lua_rawgeti(L, -1, j);
          const lua_Integer number = LuaIntegerValue(L, -1);
          lua_pop(L, 1);
          if (number < 1 || static_cast<uint64_t>(number) > vertices.size())
            ok = false;
          else
            polygon.push_back(static_cast<int32_t>(number - 1));
        }
        mesh.polygons.push_back(std::move(polygon));
      }
      lua_pop(L, 1);
    }
    if (ok) {
      mesh.ComputeBounds();
      meshes.push_back(std::move(mesh));
    }
  } else if (const cMatrix3D *placement = LuaToMat3(L, id)) {
    double factor = 1.00005;
    if (lua_getfield(L, index, "kinflate") == LUA_TNUMBER) {
      const double k = lua_tonumber(L, -1);
      if (k > 0.5 && k < 2)
        factor = k;
    }
    lua_pop(L, 1);
    ok = CsgConvexPartsFromPolygon(vertices, *placement, meshes, factor);
  }
  lua_pop(L, 1);
  return ok;
}

int NewCsg1(lua_State *L)
{
  const int top = lua_gettop(L);
  if ((top != 3 && top != 4) || lua_type(L, 2) != LUA_TTABLE || lua_type(L, 3) != LUA_TTABLE)
    Fail(L, "Invalid parameters");
  if (top == 4)
    luaL_checktype(L, 4, LUA_TBOOLEAN);
  std::vector<cCsgMesh> solids, tools;
  bool ok = true;
  for (int argument : {3, 2}) {
    std::vector<cCsgMesh> &list = argument == 3 ? tools : solids;
    const lua_Integer count = luaL_len(L, argument);
    for (lua_Integer i = 1; i <= count; ++i) {
      lua_rawgeti(L, argument, i);
      ok = ReadSolidDescription(L, lua_gettop(L), list) && ok;
      lua_pop(L, 1);
    }
  }
  if (!ok)
    return PushNew(L, std::unique_ptr<cAtom>());
  return PushNew(L, CsgSubtractToIndexedMesh(solids, tools));
}

// Rows of points, all of one length (at least 2), into one list broken at the second row; with
// four arguments the two step counts too (kept as given when both are non-zero: the surface
// clamps them when it draws).
int NewBezierSurf3D(lua_State *L)
{
  const int top = lua_gettop(L);
  if (lua_type(L, 2) != LUA_TTABLE)
    return PushNew(L, std::unique_ptr<cAtom>());
  const lua_Integer rowCount = luaL_len(L, 2);
  // Every row is checked before anything is built: a type error leaves nothing behind.
  for (lua_Integer i = 1; i <= rowCount; ++i) {
    lua_rawgeti(L, 2, i);
    luaL_checktype(L, -1, LUA_TTABLE);
    lua_pop(L, 1);
  }
  lua_Integer stepsU = 0, stepsV = 0;
  if (top == 4) {
    stepsU = LuaIntegerValue(L, 3);
    stepsV = LuaIntegerValue(L, 4);
  }
  std::vector<cVertex3D> points;
  size_t rowLength = 0;
  for (lua_Integer i = 1; i <= rowCount; ++i) {
    lua_rawgeti(L, 2, i);
    std::vector<cVertex3D> row = PointListArg(L, lua_gettop(L));
    lua_pop(L, 1);
    if (i == 1)
      rowLength = row.size();
    else if (row.size() != rowLength)
      return PushNew(L, std::unique_ptr<cAtom>());
    points.insert(points.end(), row.begin(), row.end());
  }
  if (rowLength < 2)
    return PushNew(L, std::unique_ptr<cAtom>());
  for (cVertex3D &v : points)
    v.flags = 0;
  if (points.size() > rowLength)
    points[rowLength].flags = kVertexContourStart;
  std::unique_ptr<cAtomSurfBezier3D> surface(
      cAtomSurfBezier3D::CreateFromRows(int32_t(std::min<size_t>(points.size(), INT32_MAX)), points.data()));
  if (surface && stepsU != 0 && stepsV != 0) {
    surface->uSteps = int32_t(stepsU);
    surface->vSteps = int32_t(stepsV);
  }
  return PushNew(L, std::move(surface));
}

int NewLine2D(lua_State *L)
{
  const std::vector<cVertex2D> points = cLua(L).GetPoint2DListArg2();
  const int64_t ends = lua_gettop(L) >= 3 ? int64_t(LuaIntegerValue(L, 3)) : 0;
  return PushNew(L, ScriptNewLine2D(points, ends));
}

int NewPolyg2D(lua_State *L) { return PushNew(L, ScriptNewPolyg2D(cLua(L).GetPoint2DListArg2())); }

int NewText2D(lua_State *L)
{
  const std::string text = StringArg(L, 2);
  // Without a size the text takes the default text size (rather than a scale of 0).
  std::optional<int64_t> size;
  if (lua_gettop(L) >= 3)
    size = int64_t(LuaIntegerValue(L, 3));
  return PushNew(L, ScriptNewText2D(text, size));
}

int NewImage2D(lua_State *L)
{
  int top = lua_gettop(L);
  if (top != 4 && top != 5)
    Fail(L, "Bad parameters count ('IMG2D', strFile, vPos, width)");
  if (top == 5) {
    LuaIntegerValue(L, 5); // read and ignored, as it always was
    lua_pop(L, 1);
    --top;
  }
  const double width = LuaCheckNumberValue(L, top);
  const cVertex3D position = PointArg(L, top - 1);
  const std::string file = StringArg(L, top - 2);
  cVertex2D corners[2];
  corners[0].x = position.x;
  corners[0].y = position.y;
  corners[1].x = float(position.x + 2 * width);
  corners[1].y = position.y;
  std::string why;
  std::unique_ptr<cAtomBmp2D> bitmap(NewBmp2DFromImageFile(2, corners, file, &why));
  if (!bitmap) { // nil and what is wrong with the file
    lua_pushnil(L);
    lua_pushstring(L, why.c_str());
    return 2;
  }
  bitmap->flags = 0;
  return PushNew(L, std::move(bitmap));
}

int NewDim2D(lua_State *L)
{
  const int top = lua_gettop(L);
  const std::vector<cVertex2D> points = cLua(L).GetPoint2DListArg2();
  std::optional<double> size;
  std::optional<std::string> flags;
  if (top >= 3)
    size = LuaCheckNumberValue(L, 3);
  if (top >= 4)
    flags = StringArg(L, 4);
  if (points.size() < 2)
    return PushNew(L, std::unique_ptr<cAtom>());
  return PushNew(L, ScriptNewDim2D(points, size ? &*size : nullptr, flags ? &*flags : nullptr));
}

int NewGrid2D(lua_State *L)
{
  const int64_t flags = int64_t(LuaIntegerValue(L, 4));
  const std::string text = StringArg(L, 3);
  const cVertex3D point = PointArg(L, 2);
  cVertex2D position;
  position.x = point.x;
  position.y = point.y;
  return PushNew(L, ScriptNewTable2D(position, text, flags));
}

int NewLabel2D(lua_State *L)
{
  if (lua_gettop(L) != 5)
    Fail(L, "Bad parameters count ('LABEL2D', Text, vPosTable, sizePoints, flags)");
  const int64_t flags = int64_t(LuaIntegerValue(L, 5));
  const double size = LuaCheckNumberValue(L, 4);
  luaL_checktype(L, 3, LUA_TTABLE);
  std::vector<cVertex2D> points;
  for (const cVertex3D &v : PointListArg(L, 3)) {
    cVertex2D p;
    p.x = v.x;
    p.y = v.y;
    points.push_back(p);
  }
  const std::string text = StringArg(L, 2);
  if (points.empty())
    Fail(L, "Bad point count (min=1)");
  return PushNew(L, ScriptNewLabel2D(text, points, size, flags, ProgramSettings().units));
}

struct Kind {
  std::string_view keyword; // its length known: the look-up compares lengths before any text
  AtomCreator creator; // null: the kind's elements are not part of the program yet
};

// The creation kinds, searched in this order.
std::array<Kind, 29> &AtomNewKeywords()
{
  static std::array<Kind, 29> kinds = {{
      {"ATOM_LIST", NewGroup},
      {"GROUP", NewGroup},
      {"POLYG3D", NewPolyg3D},
      {"GRID3D", NewGrid3D},
      {"BOX3D", NewBox3D},
      {"CUBE3D", NewBox3D},
      {"LUA3D", nullptr},
      {"3D", NewLibrary3D},
      {"2D", NewLibrary2D},
      {"MESH3D", NewMesh3D},
      {"PRISM3D", NewPrism3D},
      {"FRONT3D", NewFront3D},
      {"WOBJ3D", NewWavefrontObj3D},
      {"LOBJ3D", nullptr},
      {"LGROUP3D", nullptr},
      {"CYLINDER3D", NewCylinder3D},
      {"NET", NewNothing},
      {"BEZIERSURF3D", NewBezierSurf3D},
      {"CSG1", NewCsg1},
      {"FILE", nullptr},
      {"CORPUS3D", LuaNewCorpus3D},
      {"BOOL3D", NewBool3D},
      {"LINE2D", NewLine2D},
      {"POLYG2D", NewPolyg2D},
      {"TEXT2D", NewText2D},
      {"IMG2D", NewImage2D},
      {"DIM2D", NewDim2D},
      {"GRID2D", NewGrid2D},
      {"LABEL2D", NewLabel2D},
  }};
  return kinds;
}

Kind *FindKind(const char *keyword, size_t length)
{
  for (Kind &kind : AtomNewKeywords())
    if (kind.keyword.size() == length && kind.keyword[0] == keyword[0] &&
        std::memcmp(kind.keyword.data(), keyword, length) == 0)
      return &kind;
  return nullptr;
}

} // namespace

std::vector<cVertex2D> cLua::GetPoint2DListArg2()
{
  std::vector<cVertex2D> points;
  for (const cVertex3D &v : PointListArg(state, 2)) {
    cVertex2D p;
    p.x = v.x;
    p.y = v.y;
    p.flags = v.flags;
    points.push_back(p);
  }
  return points;
}

int LuaAtomNew(lua_State *L)
{
  switch (lua_type(L, 1)) {
  case LUA_TSTRING: {
    size_t length = 0;
    const char *keyword = lua_tolstring(L, 1, &length);
    Kind *kind = FindKind(keyword, length);
    if (!kind)
      return luaL_error(L, "Bad Atom type: '%s'", keyword);
    if (!kind->creator)
      return luaL_error(L, "Atom('%s') - kind not available", keyword);
    // The result is the value the creator pushed last (kinds may pop arguments as they read them),
    // with the reason after it when a kind refuses what it was given (nil, reason).
    return kind->creator(L) == 2 ? 2 : 1;
  }
  case LUA_TUSERDATA:
    if (LuaIsAtomReference(L, 1)) {
      cAtom *source = LuaCheckAtomElement(L, 1);
      std::unique_ptr<cAtom> copy(source->Clone());
      if (copy) {
        copy->next = nullptr;
        copy->owner = nullptr;
      }
      return PushNew(L, std::move(copy));
    }
    break;
  default:
    break;
  }
  lua_pushnil(L);
  return 1;
}

AtomCreator SetAtomCreator(const char *keyword, AtomCreator creator)
{
  Kind *kind = keyword ? FindKind(keyword, std::strlen(keyword)) : nullptr;
  if (!kind)
    return nullptr;
  return std::exchange(kind->creator, creator);
}
