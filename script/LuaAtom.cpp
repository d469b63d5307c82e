// Element references: the reference type, its metatable and lookup, the 34 common element methods,
// the call object through which element classes read arguments and push results, and the element
// host installed into the core.
#include "LuaAtom.h"

#include "AtomHandles.h"
#include "AtomStream.h"
#include "AtomTypes.h"
#include "LuaColor.h"
#include "LuaIni.h"
#include "LuaVecMat.h"
#include "NamedCalls2D.h"
#include "OffscreenRender.h"
#include "PageMainWindow.h"
#include "SymbolCut.h"
#include "cIteratorListAux.h"
#include "PointElementServices.h"
#include "ScriptHost.h"
#include "cAtom.h"
#include "cAtom2D.h"
#include "cAtomCsg3D.h"
#include "cAtomList.h"
#include "cAtomText2D.h"
#include "cColor3D.h"
#include "cIniAtom.h"
#include "cLua.h"
#include "cMatrix2D.h"
#include "Elements3DServices.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

constexpr const char *kOwnedLink = "Cannot link an atom that another list holds: unlink it first.\n";
constexpr const char *kHeldDestroy = "Cannot destroy an atom that a list holds: unlink it first.\n";
constexpr const char *kLentDestroy = "Cannot destroy an atom while the program uses it.\n";
constexpr const char *kLentLink = "Cannot link an atom while the program uses it.\n";

cColorStockAccess *gColorStock = nullptr;

// ================================================================================================
// References
// ================================================================================================

// The identity of the state's "atom_metatable", kept in the state's extra space by LuaOpenAtom
// (threads copy it from the main thread): a pointer comparison is cheaper than finding the
// metatable by name each time.
const void *&AtomMetatableIdentity(lua_State *L) { return *static_cast<const void **>(lua_getextraspace(L)); }

// The registry also holds the metatable under this address (LuaOpenAtom), for LuaPushAtom.
const char kAtomMetatableKey = 0;

// The key under which a lent reference's metatable holds true (LuaPushLentAtom).
const char kLentMetatableKey = 0;

// True when the table on top is the metatable of a lent reference: one with the mark, whose
// __metatable is "atom_metatable" (what getmetatable answers for it).
bool IsLentMetatable(lua_State *L)
{
  if (lua_rawgetp(L, -1, &kLentMetatableKey) != LUA_TBOOLEAN) {
    lua_pop(L, 1);
    return false;
  }
  lua_pop(L, 1);
  lua_pushliteral(L, "__metatable");
  const bool atom = lua_rawget(L, -2) == LUA_TTABLE && lua_topointer(L, -1) == AtomMetatableIdentity(L);
  lua_pop(L, 1);
  return atom;
}

// The value at index as a reference's block, by its size and tag alone (its metatable unchecked),
// or null.
inline LuaAtomRef *RefBlock(lua_State *L, int index)
{
  auto *ref = static_cast<LuaAtomRef *>(lua_touserdata(L, index));
  return ref && lua_rawlen(L, index) == sizeof(LuaAtomRef) && ref->tag == LuaAtomRef::kTag ? ref : nullptr;
}

// The block of the reference at index, or null when the value is no reference: the test of what a
// reference is, for arguments and errors.
LuaAtomRef *ToRef(lua_State *L, int index)
{
  index = lua_absindex(L, index);
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
    return nullptr;
  // The shared metatable, or a lent reference's own.
  bool reference = lua_topointer(L, -1) == AtomMetatableIdentity(L) || IsLentMetatable(L);
  lua_pop(L, 1);
  // And a reference's block: a script can give any userdata either metatable (the debug
  // library), and a smaller block must not be read as a reference.
  return reference ? RefBlock(L, index) : nullptr;
}

// The element of a reference that ToRef gave, or null when it is gone.
cAtom *Live(LuaAtomRef &ref)
{
  cAtom *element = ResolveAtomHandle({ref.element, ref.life, ref.slot});
  if (!element)
    ref.element = nullptr; // stale: never looked at again
  return element;
}

bool Is3DOrGroup(const cAtom &e) { return e.TypeId() == ATOM_GROUP || e.TypeId() < 49; }
bool Is2DOrGroup(const cAtom &e) { return e.TypeId() == ATOM_GROUP || e.TypeId() > 48; }

void PushAtomOrNil(lua_State *L, cAtom *element)
{
  if (element)
    LuaPushAtom(L, element);
  else
    lua_pushnil(L);
}

// "Atom = { Type=GROUP, Name= }"
int PushAtomText(lua_State *L, cAtom &e)
{
  const char *name = e.Name();
  lua_pushfstring(L, "Atom = { Type=%s, Name=%s }", AtomTypeName(e.TypeId()), name ? name : "");
  return 1;
}

// The 2D affine matrix of a Mat3: the first two elements of rows 0, 1 and 3.
cMatrix2D Affine2D(const cMatrix3D &M)
{
  cMatrix2D m;
  m.m00 = M(0, 0);
  m.m01 = M(0, 1);
  m.m10 = M(1, 0);
  m.m11 = M(1, 1);
  m.tx = M(3, 0);
  m.ty = M(3, 1);
  return m;
}

// ================================================================================================
// The call object of element classes
// ================================================================================================

// Reads arguments and pushes results of one script call of an element method. Errors are
// recorded and raised by Raise once the method has returned.
class cLuaCall final : public cScriptCall,
                       public cMatrixScriptValues,
                       public cIndexedMeshScriptValues,
                       public cCutScriptValues,
                       public cText2DScriptValues {
public:
  explicit cLuaCall(lua_State *L) : L(L) {}

  int Top() override { return lua_gettop(L); }

  std::optional<cAtom *> ArgAtom(int position) override
  {
    LuaAtomRef *ref = ToRef(L, position);
    if (!ref)
      return TypeError(position, kAtomMetatable), std::nullopt;
    cAtom *element = Live(*ref);
    if (!element)
      return Message(kNullAtomMessage), std::nullopt;
    return element;
  }

  std::optional<int64_t> ArgInteger(int position) override
  {
    int isInteger = 0;
    const lua_Integer value = lua_tointegerx(L, position, &isInteger);
    if (isInteger)
      return int64_t(value);
    if (lua_isnumber(L, position))
      return ArgError(position, "number has no integer representation"), std::nullopt;
    return TypeError(position, "number"), std::nullopt;
  }

  std::optional<std::string> ArgString(int position) override
  {
    const int type = lua_type(L, position);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
      return TypeError(position, "string"), std::nullopt;
    size_t length = 0;
    const char *text = lua_tolstring(L, position, &length);
    return std::string(text, length);
  }

  void PushAtom(cAtom *element) override { LuaPushAtom(L, element); }
  void PushNil() override { lua_pushnil(L); }
  void PushInteger(int64_t value) override { lua_pushinteger(L, lua_Integer(value)); }

  void PushListIterator(cAtom *first) override
  {
    auto *next = static_cast<cAtomHandle *>(lua_newuserdatauv(L, sizeof(cAtomHandle), 0));
    *next = TakeAtomHandle(first);
    lua_pushcclosure(L, ListIteratorStep, 1);
  }

  int Fail(const std::string &message) override { return Message(message), kScriptError; }

  // ---- matrix elements ----
  void PushVec3(float x, float y, float z, uint32_t word) override
  {
    cVertex3D v;
    v.x = x;
    v.y = y;
    v.z = z;
    SetVec3Word(v, word);
    LuaPushVec3(L, &v);
  }
  void PushMat3(const cMatrix3D &matrix) override { LuaPushMat3(L, &matrix); }
  void PushBool(bool value) override { lua_pushboolean(L, value); }
  std::optional<cMatrix3D> ArgMat3(int position) override
  {
    if (const LuaMat3 *m = LuaToMat3(L, position))
      return *m;
    return TypeError(position, kMat3Metatable), std::nullopt;
  }

  // ---- indexed mesh ----
  void PushIntegerSequence(const std::vector<int64_t> &values) override
  {
    lua_createtable(L, int(std::min<size_t>(values.size(), INT32_MAX)), 0);
    lua_Integer i = 1;
    for (int64_t value : values) {
      lua_pushinteger(L, lua_Integer(value));
      lua_rawseti(L, -2, i++);
    }
  }
  std::optional<cVector3D> ArgVec3OrTable(int position) override
  {
    if (const LuaVec3 *v = LuaToVec3(L, position))
      return cVector3D{v->x, v->y, v->z};
    if (lua_type(L, position) != LUA_TTABLE)
      return TypeError(position, kVec3Metatable), std::nullopt;
    float xyz[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      const int type = lua_rawgeti(L, position, i + 1);
      if (type == LUA_TNUMBER)
        xyz[i] = float(lua_tonumber(L, -1));
      lua_pop(L, 1);
      if (type != LUA_TNUMBER && (type != LUA_TNIL || i < 2))
        return Message("Invalid argument"), std::nullopt;
    }
    return cVector3D{xyz[0], xyz[1], xyz[2]};
  }

  // ---- cut element ----
  Kind ArgKind(int position) override
  {
    if (position > lua_gettop(L))
      return Kind::kNone;
    switch (lua_type(L, position)) {
    case LUA_TNIL:
      return Kind::kNil;
    case LUA_TBOOLEAN:
      return Kind::kBoolean;
    case LUA_TTABLE:
      return Kind::kTable;
    case LUA_TUSERDATA:
      return ToRef(L, position) ? Kind::kElement : Kind::kOther;
    default:
      return Kind::kOther;
    }
  }
  std::optional<std::vector<cAtom *>> ArgElementTable(int position) override
  {
    if (lua_type(L, position) != LUA_TTABLE)
      return TypeError(position, "table"), std::nullopt;
    std::vector<cAtom *> elements;
    const lua_Integer n = lua_Integer(lua_rawlen(L, position));
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, position, i);
      LuaAtomRef *ref = ToRef(L, -1);
      cAtom *element = ref ? Live(*ref) : nullptr;
      lua_pop(L, 1);
      if (!ref)
        return Message(std::string("bad table entry (") + kAtomMetatable + " expected)"), std::nullopt;
      if (!element)
        return Message(kNullAtomMessage), std::nullopt;
      elements.push_back(element);
    }
    return elements;
  }
  std::optional<bool> ArgBoolean(int position) override
  {
    if (lua_type(L, position) != LUA_TBOOLEAN)
      return TypeError(position, "boolean"), std::nullopt;
    return lua_toboolean(L, position) != 0;
  }
  void PushBoolean(bool value) override { lua_pushboolean(L, value); }
  void PushNewElement(cAtom *element) override { LuaPushAtom(L, element); }

  // ---- 2D texts and their kin ----
  std::optional<double> ArgNumber(int position) override
  {
    if (lua_type(L, position) != LUA_TNUMBER)
      return TypeError(position, "number"), std::nullopt;
    return double(lua_tonumber(L, position));
  }
  void PushNumber(double value) override { lua_pushnumber(L, value); }
  void PushString(const std::string &text) override { lua_pushlstring(L, text.data(), text.size()); }

  // Raises the recorded error; a method that answered kScriptError without one raises a generic
  // text rather than returning garbage.
  [[noreturn]] void Raise()
  {
    switch (error) {
    case kTypeError:
      luaL_typeerror(L, errorPosition, errorText.c_str());
      break;
    case kArgError:
      luaL_argerror(L, errorPosition, errorText.c_str());
      break;
    case kMessage:
      luaL_error(L, "%s", errorText.c_str());
      break;
    case kNone:
      luaL_error(L, "class internal error");
      break;
    }
    std::abort(); // the raises above do not return
  }

  // Runs a method body and answers its result count, raising its error.
  template <typename Body> int Run(cAtom &self, Body body)
  {
    int count;
    {
      cLuaAtomLoan loan(&self);
      count = body();
    }
    if (count < 0)
      Raise();
    return count;
  }

private:
  enum ErrorKind { kNone, kMessage, kTypeError, kArgError };

  void Message(const std::string &text) { Record(kMessage, 0, text); }
  void TypeError(int position, const char *expected) { Record(kTypeError, position, expected); }
  void ArgError(int position, const char *text) { Record(kArgError, position, text); }
  void Record(ErrorKind kind, int position, const std::string &text)
  {
    if (error != kNone)
      return; // the first error stands
    error = kind;
    errorPosition = position;
    errorText = text;
  }

  // The iterator of PushListIterator: gives the element after the one given last.
  static int ListIteratorStep(lua_State *L)
  {
    auto *next = static_cast<cAtomHandle *>(lua_touserdata(L, lua_upvalueindex(1)));
    if (!next->element)
      return 0;
    cAtom *current = ResolveAtomHandle(*next);
    if (!current)
      return luaL_error(L, "%s", kNullAtomMessage);
    *next = TakeAtomHandle(current->next);
    LuaPushAtom(L, current);
    return 1;
  }

  lua_State *L;
  ErrorKind error = kNone;
  int errorPosition = 0;
  std::string errorText;
};

// ================================================================================================
// The common methods
// ================================================================================================

int AtomBuildSymbol2D(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  const int top = lua_gettop(L);
  luaL_checktype(L, top, LUA_TBOOLEAN);
  const cMatrix3D matrix = *LuaCheckMat3(L, top - 1);
  const bool option = lua_toboolean(L, top);
  lua_pop(L, 2);
  // e itself, or a group's direct children in order.
  class cLuaAtomIterator : public cAtomIterator {
  public:
    explicit cLuaAtomIterator(cAtom *e) : e(e), list(dynamic_cast<cAtomList *>(e)) {}
    cAtom *First() override { return at = list ? list->First() : e; }
    cAtom *Next() override { return at = list && at ? at->next : nullptr; }

  private:
    cAtom *e, *at = nullptr;
    cAtomList *list;
  } walk(e);
  cAtomList results;
  cPageMainWindow *main = PageMainWindow();
  BuildSymbol2DFromList(main ? main->MainWindow() : nullptr, &matrix, walk, results, nullptr, false, 0, option,
                        false);
  if (!results.First()) {
    lua_pushnil(L);
    return 1;
  }
  auto *group = new cAtomList;
  while (cAtom *child = results.First()) {
    results.Unlink(child);
    group->Append(child);
  }
  group->modified = true;
  LuaPushAtom(L, group);
  return 1;
}

int AtomCall(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  const char *name = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
  const int base = lua_gettop(L);
  int count;
  {
    cLuaAtomLoan loan(e);
    count = e->LuaProperty(L, name);
  }
  return std::clamp(count, 0, lua_gettop(L) - base);
}

int AtomCheckSum(lua_State *L)
{
  lua_pushinteger(L, LuaCheckAtomElement(L, 1)->GeometryChecksum());
  return 1;
}

int AtomDestroy(lua_State *L)
{
  LuaAtomRef *ref = LuaCheckAtom(L, 1);
  cAtom *e = ref->element;
  if (IsAtomHeld(e)) // a group, or a page whose list it is
    return luaL_error(L, "%s", kHeldDestroy);
  if (cLuaAtomLoan::IsLent(e))
    return luaL_error(L, "%s", kLentDestroy);
  ref->element = nullptr;
  delete e;
  return 0;
}

// drawImageGLBK(flag, width, height, style): the element's picture drawn into the OpenGL context
// that is current (RenderViewInto); false without a current context or for a size below 1.
int AtomDrawImageGLBK(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  luaL_checktype(L, 2, LUA_TBOOLEAN);
  const bool is3D = lua_toboolean(L, 2) != 0;
  auto int32Arg = [L](int index) {
    return int32_t(std::clamp<lua_Integer>(luaL_checkinteger(L, index), INT32_MIN, INT32_MAX));
  };
  const int32_t width = int32Arg(3), height = int32Arg(4), style = int32Arg(5);
  bool drawn;
  {
    cLuaAtomLoan loan(e);
    drawn = RenderViewInto(is3D, e, width, height, style);
  }
  lua_pushboolean(L, drawn);
  return 1;
}

// The optional Mat3 of getBBox and getBRect: exactly one argument after e.
const LuaMat3 *OptionalMat3(lua_State *L)
{
  return lua_gettop(L) == 2 ? LuaCheckMat3(L, 2) : nullptr;
}

void PushCorner(lua_State *L, float x, float y, float z)
{
  cVertex3D v;
  v.x = x;
  v.y = y;
  v.z = z;
  LuaPushVec3(L, &v);
}

int AtomGetBBox(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  const LuaMat3 *m = OptionalMat3(L);
  const cMatrix3D transform = m ? *m : cMatrix3D();
  cBoundBox3D box;
  e->ExtentAll(m ? &transform : nullptr, box);
  PushCorner(L, box.minX, box.minY, box.minZ);
  PushCorner(L, box.maxX, box.maxY, box.maxZ);
  return 2;
}

int AtomGetBRect(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  const LuaMat3 *m = OptionalMat3(L);
  const cMatrix2D transform = m ? Affine2D(*m) : cMatrix2D();
  cExtentBox2D box;
  box.minX = box.minY = 1e10f;
  box.maxX = box.maxY = -1e10f;
  e->ExtentPoints2D(m ? &transform : nullptr, box);
  PushCorner(L, box.minX, box.minY, 0);
  PushCorner(L, box.maxX, box.maxY, 0);
  return 2;
}

bool HasColorStock(const cAtom &e) { return e.TypeId() == ATOM_LUA3D || e.TypeId() == ATOM_LOBJ3D; }

int StockCount(cAtom &e) { return HasColorStock(e) && gColorStock ? gColorStock->Count(e) : 0; }

int AtomGetColor(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  if (!Is3DOrGroup(*e))
    return luaL_error(L, "Not an 3D atom - usage only with 3D Atom.");
  lua_Integer index = 0;
  if (lua_gettop(L) >= 2) {
    index = LuaIntegerValue(L, -1);
    lua_pop(L, 1);
  }
  if (index > 0) {
    if (!HasColorStock(*e))
      return luaL_error(L, "Not an atom LOBJ3D");
    if (index > StockCount(*e))
      return luaL_error(L, "getColor - index out of range");
    LuaPushColor(L, gColorStock->At(*e, int(index - 1)));
    return 1;
  }
  LuaPushColor(L, e->GetColor());
  return 1;
}

int AtomGetColorStockCount(lua_State *L)
{
  lua_pushinteger(L, StockCount(*LuaCheckAtomElement(L, 1)));
  return 1;
}

int AtomGetID(lua_State *L)
{
  lua_pushinteger(L, LuaCheckAtomElement(L, 1)->number);
  return 1;
}

int AtomGetName(lua_State *L)
{
  const char *name = LuaCheckAtomElement(L, 1)->Name();
  lua_pushstring(L, name ? name : "");
  return 1;
}

int AtomGetRotY(lua_State *L)
{
  lua_pushnumber(L, LuaCheckAtomElement(L, 1)->roty);
  return 1;
}

int AtomGetStatus(lua_State *L)
{
  lua_pushinteger(L, lua_Integer(LuaCheckAtomElement(L, 1)->classWord));
  return 1;
}

void SetIntegerField(lua_State *L, const char *name, lua_Integer value)
{
  lua_pushinteger(L, value);
  lua_setfield(L, -2, name);
}

int AtomGetStyle2D(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  cAtom *styled = e;
  if (auto *group = dynamic_cast<cAtomList *>(e)) {
    for (cAtom *c = group->children; c; c = c->next)
      if (!c->IsList()) {
        styled = c;
        break;
      }
  }
  if (!Is2DOrGroup(*styled))
    return luaL_error(L, "Not an 2D atom (use 'getColor' with 3D object)");
  const cColorMaterial *line = &Current2DStyle.lineColor;
  const cColorMaterial *fill = &Current2DStyle.fillColor;
  uint8_t fillStyle = Current2DStyle.fillStyle, lineStyle = Current2DStyle.lineStyle,
          lineWidth = Current2DStyle.lineWidth;
  if (auto *element2D = dynamic_cast<cAtom2D *>(styled)) {
    line = element2D->GetLineColor();
    fill = element2D->GetFillColor();
    fillStyle = element2D->GetFillStyle();
    lineStyle = element2D->GetLineStyle();
    lineWidth = element2D->GetLineWidth();
  }
  lua_createtable(L, 0, 5);
  SetIntegerField(L, "lineRGB", line->r + line->g * 256 + line->b * 65536);
  SetIntegerField(L, "fillRGB", fill->r + fill->g * 256 + fill->b * 65536);
  SetIntegerField(L, "fillStyle", fillStyle);
  SetIntegerField(L, "lineStyle", lineStyle);
  SetIntegerField(L, "lineWidth", lineWidth);
  return 1;
}

int AtomGetVertexID(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  const lua_Integer i = LuaIntegerValue(L, 2);
  cVertex3D v;
  if (i >= 1 && i <= INT32_MAX) {
    const int32_t id = e->GetVertex(int32_t(i - 1), &v);
    v.id = uint16_t(id);
  }
  LuaPushVec3(L, &v);
  return 1;
}

int AtomGetVertexIDCount(lua_State *L)
{
  lua_pushinteger(L, LuaCheckAtomElement(L, 1)->VertexCount());
  return 1;
}

int AtomIsList(lua_State *L)
{
  lua_pushboolean(L, LuaCheckAtomElement(L, 1)->IsList());
  return 1;
}

int AtomIsSelected(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  lua_pushboolean(L, e->selectionNumber != 0);
  lua_pushinteger(L, e->selectionNumber);
  return 2;
}

int AtomListNext(lua_State *L)
{
  PushAtomOrNil(L, LuaCheckAtomElement(L, 1)->next);
  return 1;
}

int AtomOpenIni(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  LuaPushIni(L, new cIniAtom(e));
  return 1;
}

int AtomSave(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  const int top = lua_gettop(L);
  const std::string library = luaL_checkstring(L, top);
  lua_pop(L, 1);
  luaL_checktype(L, top - 1, LUA_TBOOLEAN);
  const bool is3D = lua_toboolean(L, top - 1);
  lua_pop(L, 1);
  // true when the element was not stored, as scripts have always read it
  lua_pushboolean(L, SaveLibraryAtom(*e, is3D, library.c_str()) != SAVE_LIBRARY_STORED);
  return 1;
}

int AtomSelect(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  e->Select(lua_gettop(L) < 2 || lua_toboolean(L, 2));
  return 0;
}

// Copies a material for setColor: a Color whose material is gone gives the default grey.
cColor3D ColorArgument(lua_State *L, int index)
{
  LuaColor *color = LuaCheckColor(L, index);
  return color->material ? *color->material : cColor3D();
}

int AtomSetColor(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  if (!Is3DOrGroup(*e))
    return luaL_error(L, "Not an 3D atom (use setStyle2D with 2D object)");
  const cColor3D material = ColorArgument(L, lua_gettop(L));
  lua_pop(L, 1);
  const lua_Integer index = lua_gettop(L) == 2 ? LuaIntegerValue(L, 2) : 0;
  if (index == 0) {
    e->SetColor(&material, 0);
    return 0;
  }
  if (!HasColorStock(*e))
    return luaL_error(L, "Not an atom LOBJ3D");
  if (gColorStock)
    gColorStock->Set(*e, int(std::clamp<lua_Integer>(index, INT32_MIN, INT32_MAX)), material);
  else
    e->SetColor(&material, 0);
  return 0;
}

int AtomSetID(lua_State *L)
{
  LuaCheckAtomElement(L, 1)->number = uint16_t(LuaIntegerValue(L, 2) & 0xFFFF);
  return 0;
}

int AtomSetName(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  e->SetName(luaL_checkstring(L, 2), true);
  return 0;
}

int AtomSetRotY(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  e->roty = LuaCheckNumberValue(L, 2);
  return 0;
}

int AtomSetStatus(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  e->classWord = uint32_t(LuaIntegerValue(L, 2));
  return 0;
}

// A colour with the element's alpha and the three low bytes of the value as red, green, blue.
cColor2D ColorFromRGB(const cColorMaterial *current, lua_Integer value)
{
  cColor2D color;
  if (current)
    color.a = current->a;
  color.r = uint8_t(value & 0xFF);
  color.g = uint8_t((value >> 8) & 0xFF);
  color.b = uint8_t((value >> 16) & 0xFF);
  return color;
}

int AtomSetStyle2D(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  if (!Is2DOrGroup(*e))
    return luaL_error(L, "Not an 2D atom (use 'setColor' with 3D object)");
  if (lua_gettop(L) != 2 || !lua_istable(L, 2))
    return luaL_error(L, "Bad parameters (one color2d table expected)");
  auto *element = dynamic_cast<cAtom2D *>(e);
  if (!element)
    return 0; // a group keeps its style
  auto field = [&](const char *name) -> std::optional<lua_Integer> {
    std::optional<lua_Integer> value;
    if (lua_getfield(L, 2, name) != LUA_TNIL)
      value = LuaIntegerValue(L, -1);
    lua_pop(L, 1);
    return value;
  };
  if (auto value = field("lineRGB")) {
    const cColor2D color = ColorFromRGB(element->GetLineColor(), *value);
    element->SetLineColor(&color);
  }
  if (auto value = field("fillRGB")) {
    const cColor2D color = ColorFromRGB(element->GetFillColor(), *value);
    element->SetFillColor(&color);
  }
  if (auto value = field("fillStyle"))
    element->SetFillStyle(uint8_t(*value & 0xFF));
  if (auto value = field("lineStyle"))
    element->SetLineStyle(uint8_t(*value & 0xFF));
  if (auto value = field("lineWidth"))
    element->SetLineWidth(uint8_t(*value & 0xFF));
  return 0;
}

int AtomSetVertexID(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  const lua_Integer i = LuaIntegerValue(L, 2);
  const lua_Integer id = LuaIntegerValue(L, 3);
  if (i >= INT32_MIN + 1 && i <= INT32_MAX)
    e->SetVertexId(int32_t(i - 1), int32_t(id));
  return 0;
}

int AtomSn(lua_State *L)
{
  lua_pushinteger(L, LuaCheckAtomElement(L, 1)->TypeId());
  return 1;
}

int AtomToString(lua_State *L) { return PushAtomText(L, *LuaCheckAtomElement(L, 1)); }

int AtomTransfo(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  std::optional<bool> as3D;
  if (lua_gettop(L) >= 3) {
    luaL_checktype(L, lua_gettop(L), LUA_TBOOLEAN);
    as3D = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
  }
  const cMatrix3D matrix = *LuaCheckMat3(L, lua_gettop(L));
  lua_pop(L, 1);
  if (!as3D)
    e->TransformAll(matrix);
  else if (*as3D)
    e->Transform3D(matrix);
  else
    e->Transform2D(Affine2D(matrix));
  return 0;
}

int AtomTypeNameMethod(lua_State *L)
{
  lua_pushstring(L, AtomTypeName(LuaCheckAtomElement(L, 1)->TypeId()));
  return 1;
}

int AtomUid(lua_State *L)
{
  lua_pushinteger(L, LuaCheckAtomElement(L, 1)->serialNumber);
  return 1;
}

struct CommonMethod {
  std::string_view name;
  lua_CFunction function;
};

// Sorted by byte value of the names.
constexpr std::array<CommonMethod, 34> AtomCommonMethods = {{
    {"buildSymbol2D", AtomBuildSymbol2D},
    {"call", AtomCall},
    {"checkSum", AtomCheckSum},
    {"destroy", AtomDestroy},
    {"drawImageGLBK", AtomDrawImageGLBK},
    {"getBBox", AtomGetBBox},
    {"getBRect", AtomGetBRect},
    {"getColor", AtomGetColor},
    {"getColorStockCount", AtomGetColorStockCount},
    {"getID", AtomGetID},
    {"getName", AtomGetName},
    {"getRotY", AtomGetRotY},
    {"getStatus", AtomGetStatus},
    {"getStyle2D", AtomGetStyle2D},
    {"getVertexID", AtomGetVertexID},
    {"getVertexIDCount", AtomGetVertexIDCount},
    {"isList", AtomIsList},
    {"isSelected", AtomIsSelected},
    {"listNext", AtomListNext},
    {"openIni", AtomOpenIni},
    {"save", AtomSave},
    {"select", AtomSelect},
    {"setColor", AtomSetColor},
    {"setID", AtomSetID},
    {"setName", AtomSetName},
    {"setRotY", AtomSetRotY},
    {"setStatus", AtomSetStatus},
    {"setStyle2D", AtomSetStyle2D},
    {"setVertexID", AtomSetVertexID},
    {"sn", AtomSn},
    {"tostring", AtomToString},
    {"transfo", AtomTransfo},
    {"typeName", AtomTypeNameMethod},
    {"uid", AtomUid},
}};

constexpr bool CommonMethodsSorted()
{
  for (size_t i = 1; i < AtomCommonMethods.size(); ++i)
    if (AtomCommonMethods[i - 1].name >= AtomCommonMethods[i].name)
      return false;
  return true;
}
static_assert(CommonMethodsSorted(), "the common methods are listed by byte value of their names");

// The common methods by a hash of a name's length and three of its bytes, which no two names
// share (checked below): every method access of every element that does not answer the name
// itself looks here, and one comparison costs less than the six steps of a halving search.
constexpr size_t kCommonHashSize = 64;

constexpr size_t CommonNameHash(std::string_view name)
{
  const size_t length = name.size();
  const auto byte = [&](size_t i) { return size_t(static_cast<unsigned char>(name[i])); };
  return (length * 33 + byte(0) * 18 + byte(length - 1) * 3 + byte(length > 3 ? 3 : 0)) % kCommonHashSize;
}

// Entry + 1 of AtomCommonMethods for each hash (0: none); gCommonPushed keeps the same in one byte.
static_assert(AtomCommonMethods.size() < UINT8_MAX, "an entry + 1 of the common methods is kept in one byte");
constexpr std::array<uint8_t, kCommonHashSize> CommonHashTable()
{
  std::array<uint8_t, kCommonHashSize> table{};
  for (size_t i = 0; i < AtomCommonMethods.size(); ++i)
    table[CommonNameHash(AtomCommonMethods[i].name)] = uint8_t(i + 1);
  return table;
}
constexpr std::array<uint8_t, kCommonHashSize> kCommonHashTable = CommonHashTable();

constexpr bool CommonHashesDistinct()
{
  for (size_t i = 0; i < AtomCommonMethods.size(); ++i)
    if (kCommonHashTable[CommonNameHash(AtomCommonMethods[i].name)] != i + 1)
      return false;
  return true;
}
static_assert(CommonHashesDistinct(), "two common method names share a hash: change CommonNameHash");

constexpr size_t LongestCommonName()
{
  size_t longest = 0;
  for (const CommonMethod &method : AtomCommonMethods)
    longest = std::max(longest, method.name.size());
  return longest;
}

constexpr size_t kLongestCommonName = LongestCommonName();

// The entry of AtomCommonMethods named `name`, or -1.
int FindCommonMethodEntry(const char *name)
{
  // The length by a bounded loop: a key longer than every name is none of them, however long.
  constexpr size_t kLongest = kLongestCommonName;
  size_t length = 0;
  while (length <= kLongest && name[length])
    ++length;
  if (length == 0 || length > kLongest)
    return -1;
  const std::string_view key(name, length);
  const uint8_t entry = kCommonHashTable[CommonNameHash(key)];
  if (entry == 0)
    return -1;
  const CommonMethod &method = AtomCommonMethods[entry - 1];
  if (method.name.size() != length)
    return -1;
  for (size_t i = 0; i < length; ++i) // inline: a library call costs more than these few bytes
    if (method.name[i] != name[i])
      return -1;
  return entry - 1;
}

// The element host (InstallElementScriptHost), whose AtomLuaMethodDefault answers the common methods.
const cScriptHost *gElementHost = nullptr;
// The common method AtomLuaMethodDefault pushed last (entry + 1 of AtomCommonMethods; 0: none since reset).
uint8_t gCommonPushed = 0;
// The function a class's LuaMethod last noted as its answer for the name it was given, whatever
// the element (LuaAtomNoteClassMethod; null: none since reset).
lua_CFunction gClassPushed = nullptr;

// Common methods found per element class. An element class answers a name from the name alone,
// the same way for each of its elements (every LuaMethod compares the name with its own methods
// and passes the others to its base), so once a class has passed a name on to the common methods,
// the next access of that name on an element of that class goes there directly. A class's own
// method is kept the same way when its LuaMethod noted it (LuaAtomNoteClassMethod). Direct-mapped
// by class and name; an entry is checked against both, its name byte by byte.
// The entry holds the method's function and a copy of its name, so that a hit reads only the
// entry and the key.
struct cCommonMethodCacheEntry {
  const std::type_info *elementClass = nullptr;
  lua_CFunction function = nullptr;
  uint8_t length = 0; // of the name; 0: an empty entry
  char name[kLongestCommonName];
};
static_assert(kLongestCommonName <= UINT8_MAX, "a cached common method name's length is kept in one byte");
std::array<cCommonMethodCacheEntry, 256> gCommonMethodCache{};

cCommonMethodCacheEntry &CommonMethodCacheSlot(const std::type_info &elementClass, const char *name, size_t length)
{
  const size_t hash = (reinterpret_cast<uintptr_t>(&elementClass) >> 4) * 31 + length * 7 +
                      static_cast<unsigned char>(name[0]) * 3 + static_cast<unsigned char>(name[length - 1]);
  return gCommonMethodCache[hash % gCommonMethodCache.size()];
}

[[noreturn]] void RaiseUnknownMethod(lua_State *L, const char *name)
{
  luaL_error(L, "unknow method [ %s ] in context", name ? name : "(null)");
  std::abort();
}

// ================================================================================================
// Metamethods
// ================================================================================================

// Inline: a library call costs more than the few bytes of a method name. Two words, the first and
// the last of the name (they overlap when it is shorter than two), cover a name of one to two
// words with no loop; every read stays within the `length` bytes of each side.
template <class Word> Word WordAt(const char *p)
{
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

template <class Word> bool SameEnds(const char *a, const char *b, size_t length)
{
  return WordAt<Word>(a) == WordAt<Word>(b) &&
         WordAt<Word>(a + length - sizeof(Word)) == WordAt<Word>(b + length - sizeof(Word));
}

bool SameBytes(const char *a, const char *b, size_t length)
{
  if (length >= 8) {
    for (size_t i = 0; i + 16 < length; i += 8)
      if (WordAt<uint64_t>(a + i) != WordAt<uint64_t>(b + i))
        return false;
    return length <= 16 ? SameEnds<uint64_t>(a, b, length)
                        : SameEnds<uint64_t>(a + length - 16, b + length - 16, 16);
  }
  if (length >= 4)
    return SameEnds<uint32_t>(a, b, length);
  if (length >= 2)
    return SameEnds<uint16_t>(a, b, length);
  return length == 0 || a[0] == b[0];
}

namespace {
bool HasUpvalue(lua_State *L, int index)
{
  if (!lua_getupvalue(L, index, 1))
    return false;
  lua_pop(L, 1);
  return true;
}
} // namespace

// Whether the entry holds the method of that class for that name.
inline bool Holds(const cCommonMethodCacheEntry &slot, const std::type_info &elementClass, const char *name,
                  size_t length)
{
  return slot.elementClass == &elementClass && slot.length == length && SameBytes(slot.name, name, length);
}

// The __index of a reference at 1 for the key at 2: pushes the answer; answers the plain function
// it is, when the answer is the class's for the name on every one of its elements (kept for its
// next access), else null.
lua_CFunction IndexAnswer(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  if (lua_type(L, 2) != LUA_TSTRING)
    luaL_typeerror(L, 2, "string");
  size_t length = 0;
  const char *key = lua_tolstring(L, 2, &length);
  const bool elementHost = gElementHost && ScriptHost() == gElementHost;
  cCommonMethodCacheEntry *slot = nullptr;
  if (elementHost && length > 0) {
    const std::type_info &elementClass = typeid(*e);
    slot = &CommonMethodCacheSlot(elementClass, key, length);
    if (Holds(*slot, elementClass, key, length)) {
      lua_pushcfunction(L, slot->function);
      return slot->function;
    }
  }
  gCommonPushed = 0;
  gClassPushed = nullptr;
  if (e->LuaMethod(L, key) < 1)
    RaiseUnknownMethod(L, key); // no host installed: nothing was found
  if (!slot)
    return nullptr;
  // The class passed the name on to the common methods, or answered it with a method it noted as
  // its own for the name: kept for its next access.
  lua_CFunction kept = nullptr;
  if (gCommonPushed != 0 && AtomCommonMethods[gCommonPushed - 1].name == std::string_view(key, length))
    kept = AtomCommonMethods[gCommonPushed - 1].function;
  else if (gCommonPushed == 0 && length <= sizeof slot->name)
    kept = gClassPushed;
  // A C closure answers lua_tocfunction with its function too, but its upvalues would be lost
  // on a cached push: only a plain function is kept.
  if (kept && lua_tocfunction(L, -1) == kept && !HasUpvalue(L, -1)) {
    slot->elementClass = &typeid(*e);
    slot->function = kept;
    slot->length = uint8_t(length);
    std::copy_n(key, length, slot->name);
    return kept;
  }
  return nullptr;
}

// The __index of the shared metatable. Its common access, a live reference and a name its class
// has answered before, takes only the calls it needs (IndexAnswer's, with no frame of its own);
// every other goes to IndexAnswer from the start, which raises the same errors in the same order.
int LuaAtomIndex(lua_State *L)
{
  const LuaAtomRef *ref = RefBlock(L, 1);
  if (ref && ResolveAtomHandle({ref->element, ref->life, ref->slot}) && lua_type(L, 2) == LUA_TSTRING && gElementHost &&
      ScriptHost() == gElementHost) {
    size_t length = 0;
    const char *key = lua_tolstring(L, 2, &length);
    if (length > 0) {
      const std::type_info &elementClass = typeid(*ref->element);
      const cCommonMethodCacheEntry &slot = CommonMethodCacheSlot(elementClass, key, length);
      if (Holds(slot, elementClass, key, length)) {
        lua_pushcfunction(L, slot.function);
        return 1;
      }
    }
  }
  IndexAnswer(L);
  return 1;
}

// The methods table of a lent reference holds the answers IndexAnswer keeps, so that a script
// finds them with no call; a name it does not hold comes here, with the table at 1, the key at 2
// and the reference as upvalue 1. The answer of the reference's __index; kept in the table when
// it is the class's for the name.
int LentIndex(lua_State *L)
{
  lua_settop(L, 2);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_replace(L, 1); // the reference, the key, the table
  if (IndexAnswer(L)) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, 3);
  }
  return 1;
}

int LuaAtomNewIndex(lua_State *L)
{
  return luaL_error(L, "Undefined index [%s] for Atom\n", luaL_tolstring(L, 2, nullptr));
}

int LuaAtomToString(lua_State *L) { return PushAtomText(L, *LuaCheckAtomElement(L, 1)); }

// ================================================================================================
// The element host
// ================================================================================================

using MethodFunction = ScriptMethodFunction;

int RunClassMethod(lua_State *L)
{
  auto function = reinterpret_cast<MethodFunction>(lua_touserdata(L, lua_upvalueindex(1)));
  const int methodId = int(lua_tointeger(L, lua_upvalueindex(2)));
  cAtom *self = LuaCheckAtomElement(L, 1);
  cLuaCall call(L);
  return call.Run(*self, [&] { return function(*self, call, methodId); });
}

class cLuaElementHost final : public cScriptHost {
public:
  int PushMethod(lua_State *L, ScriptMethodFunction function, int methodId) override
  {
    lua_pushlightuserdata(L, reinterpret_cast<void *>(function));
    lua_pushinteger(L, methodId);
    lua_pushcclosure(L, RunClassMethod, 2);
    return 1;
  }

  int RunMethod(lua_State *L, cAtom &element, ScriptMethodFunction function, int methodId) override
  {
    cLuaCall call(L);
    return call.Run(element, [&] { return function(element, call, methodId); });
  }

  int AtomLuaMethodDefault(lua_State *L, cAtom &, const char *name) override
  {
    if (const int entry = name ? FindCommonMethodEntry(name) : -1; entry >= 0) {
      lua_pushcfunction(L, AtomCommonMethods[size_t(entry)].function);
      gCommonPushed = uint8_t(entry + 1);
      return 1;
    }
    RaiseUnknownMethod(L, name);
  }

  int AtomLuaPropertyDefault(lua_State *L, cAtom &, const char *name) override { RaiseUnknownMethod(L, name); }

  cScriptHookResult RunElementHook(const std::string &module, const char *hook, cAtom &element,
                                   bool numberAccepted) override
  {
    cScriptHookResult result;
    cLua lua;
    if (!lua.Open(cLua::kOpenAll) || !lua.DoFile(module.c_str()))
      return result;
    lua_State *L = lua.State();
    if (!lua_istable(L, -1) || lua_getfield(L, -1, hook) != LUA_TFUNCTION)
      return result;
    cLuaAtomLoan loan(&element);
    LuaPushAtom(L, &element);
    const int status = LuaDoCall(L, 1, 1);
    if (status != LUA_OK) {
      LuaReport(L, status);
      return result;
    }
    if (lua_type(L, -1) == LUA_TBOOLEAN) {
      result.kind = cScriptHookResult::kBoolean;
      result.boolean = lua_toboolean(L, -1) != 0;
    } else if (numberAccepted && lua_type(L, -1) == LUA_TNUMBER) {
      result.kind = cScriptHookResult::kNumber;
      result.number = double(lua_tonumber(L, -1));
    } else {
      lua_pushfstring(L, "%s.%s: a %s result was given where a boolean%s was expected", module.c_str(), hook,
                      luaL_typename(L, -1), numberAccepted ? " or a number" : "");
      LuaReport(L, LUA_ERRRUN);
    }
    return result;
  }
};

int RunNamedCall3D(lua_State *L, cAtom &self, NamedCallBody body)
{
  cLuaCall call(L);
  return call.Run(self, [&] { return body(self, call); });
}

int RunNamedCall2D(lua_State *L, cAtom &self, ScriptMethodFunction body, int code)
{
  cLuaCall call(L);
  return call.Run(self, [&] { return body(self, call, code); });
}

} // namespace

// ================================================================================================
// Public functions
// ================================================================================================

void LuaAtomNoteClassMethod(lua_CFunction function) { gClassPushed = function; }

lua_Integer LuaIntegerValue(lua_State *L, int index)
{
  if (lua_type(L, index) != LUA_TNUMBER)
    return 0;
  int isInteger = 0;
  const lua_Integer value = lua_tointegerx(L, index, &isInteger);
  return isInteger ? value : 0;
}

namespace {

// LuaPushAtom, the metatable taken from `metatable` (an index) when it is non-zero.
void PushAtomRef(lua_State *L, cAtom *element, int metatable)
{
  auto *ref = static_cast<LuaAtomRef *>(lua_newuserdatauv(L, sizeof(LuaAtomRef), 0));
  const cAtomHandle handle = TakeAtomHandle(element);
  ref->element = handle.element;
  ref->life = handle.life;
  ref->slot = handle.slot;
  ref->tag = LuaAtomRef::kTag;
  // Else the metatable under its address key: no look-up of its name in the registry per push.
  if (metatable != 0)
    lua_pushvalue(L, metatable);
  else
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kAtomMetatableKey);
  lua_setmetatable(L, -2);
}

} // namespace

void LuaPushAtom(lua_State *L, cAtom *element) { PushAtomRef(L, element, 0); }

void LuaPushLentAtom(lua_State *L, cAtom *element)
{
  PushAtomRef(L, element, 0);
  // Its own metatable: the look-ups of "atom_metatable", the method table first.
  lua_createtable(L, 0, 7);
  lua_pushboolean(L, 1);
  lua_rawsetp(L, -2, &kLentMetatableKey);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kAtomMetatableKey);
  lua_setfield(L, -2, "__metatable");
  lua_pushstring(L, kAtomMetatable);
  lua_setfield(L, -2, "__name");
  lua_pushcfunction(L, LuaAtomNewIndex);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, LuaAtomToString);
  lua_setfield(L, -2, "__tostring");
  // Room for the names a module uses, so that keeping one does not allocate.
  lua_createtable(L, 0, 32);
  lua_createtable(L, 0, 1);
  lua_pushvalue(L, -4);
  lua_pushcclosure(L, LentIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
}

bool LuaIsAtomReference(lua_State *L, int index) { return ToRef(L, index) != nullptr; }

void LuaPushAtomWithMetatableAt(lua_State *L, cAtom *element, int metatable)
{
  const void *identity = AtomMetatableIdentity(L);
  const bool given = identity && lua_type(L, metatable) == LUA_TTABLE && lua_topointer(L, metatable) == identity;
  PushAtomRef(L, element, given ? metatable : 0);
}

void LuaRaiseBadAtom(lua_State *L, int index)
{
  LuaAtomRef *ref = ToRef(L, index);
  if (!ref)
    luaL_typeerror(L, index, kAtomMetatable);
  Live(*ref); // forgets a stale element
  luaL_error(L, "%s", kNullAtomMessage);
  std::abort(); // the raises above do not return
}

cAtom *LuaToAtom(lua_State *L, int index)
{
  LuaAtomRef *ref = ToRef(L, index);
  return ref ? Live(*ref) : nullptr;
}

cAtom *LuaCheckFreeAtom(lua_State *L, int index)
{
  cAtom *e = LuaCheckAtomElement(L, index);
  if (IsAtomHeld(e))
    luaL_error(L, "%s", kOwnedLink);
  // The program's caller of a loan still counts on the element being its own.
  if (cLuaAtomLoan::IsLent(e))
    luaL_error(L, "%s", kLentLink);
  return e;
}

void LuaOpenAtom(lua_State *L)
{
  static const luaL_Reg metamethods[] = {
      {"__index", LuaAtomIndex},
      {"__newindex", LuaAtomNewIndex},
      {"__tostring", LuaAtomToString},
      {nullptr, nullptr},
  };
  luaL_newmetatable(L, kAtomMetatable);
  luaL_setfuncs(L, metamethods, 0);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kAtomMetatableKey);
  AtomMetatableIdentity(L) = lua_topointer(L, -1);
  lua_pop(L, 1);
  // Atom holds the metatable as its upvalue, for the references it pushes.
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kAtomMetatableKey);
  lua_pushcclosure(L, LuaAtomNew, 1);
  lua_setglobal(L, "Atom");
}

void InstallElementScriptHost()
{
  static cLuaElementHost host;
  gElementHost = &host;
  SetScriptHost(&host);
  SetNamedCallRunner(RunNamedCall3D);
  SetElement2DCallRunner(RunNamedCall2D);
}

cColorStockAccess *SetColorStockAccess(cColorStockAccess *access) { return std::exchange(gColorStock, access); }

// ---- cLua members ----------------------------------------------------------------------------------

void cLua::PushAtom(cAtom *element) { LuaPushAtom(state, element); }

cAtom *cLua::CheckAtom(int index) { return LuaCheckAtomElement(state, index); }
