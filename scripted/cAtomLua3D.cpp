// The LUA3D element: compile of its definition, the drawing functions that record the program,
// the replay, and the element protocol.
#include "cAtomLua3D.h"

#include "AtomHandles.h"
#include "ExtentPass.h"
#include "LuaAtom.h"
#include "LuaVecMat.h"
#include "PickContext.h"
#include "Planes.h"
#include "PointElementSinks.h"
#include "TraceOutput.h"
#include "cAtomLuaObj3D.h"
#include "Vectors.h"
#include "cCircuit.h"
#include "cGlTrapCall.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// The smallest step a float can show above 1.0. It serves as the least height a prism may have and
// the shortest prism edge whose direction is still normalised by a division.
constexpr float kEpsilon = 1.1920929e-07f;
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Holds the drawing that was current before each live cLuaDraw, so its bottom entry is null. As a
// function-local static it is built on first use, whatever the order in which other globals are
// set up.
std::vector<cLuaDraw *> &LuaDrawStack()
{
  static std::vector<cLuaDraw *> stack;
  return stack;
}
// The innermost drawing being compiled, null outside a compile. The cLuaDraw constructor and
// destructor set it, and the functions called from Lua find their recording through it.
cLuaDraw *gCurrentDraw = nullptr;

// Copies the bits rather than converting the value, so 1.0f is stored as 0x3F800000 and WordFloat
// returns exactly the number recorded. This lets opcodes, counts and floats share one vector of
// words.
uint32_t FloatWord(float f)
{
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
float WordFloat(uint32_t w)
{
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

// Words of the instruction at `at` (opcode included), or 0 when it is no instruction or runs past
// the end.
uint64_t gInstructionsDecoded = 0;

// Reads p[at] without a test, so the caller must pass an offset below p.size(). Everything that
// walks a program steps by this length, so a new opcode needs its length here or the walk stops at
// it.
size_t InstructionLength(const std::vector<uint32_t> &p, size_t at)
{
  ++gInstructionsDecoded;
  size_t length = 0;
  switch (p[at]) {
  case cAtomLua3D::kOpFlipNormal:
  case cAtomLua3D::kOpPush:
  case cAtomLua3D::kOpPop:
  case cAtomLua3D::kOpPopMul:
  case cAtomLua3D::kOpReset: length = 1; break;
  case cAtomLua3D::kOpTrans:
  case cAtomLua3D::kOpScale: length = 4; break;
  case cAtomLua3D::kOpTransX:
  case cAtomLua3D::kOpTransY:
  case cAtomLua3D::kOpTransZ:
  case cAtomLua3D::kOpScaleX:
  case cAtomLua3D::kOpScaleY:
  case cAtomLua3D::kOpScaleZ:
  case cAtomLua3D::kOpRotX:
  case cAtomLua3D::kOpRotY:
  case cAtomLua3D::kOpRotZ:
  case cAtomLua3D::kOpUseColor:
  case cAtomLua3D::kOpDrawPara:
  case cAtomLua3D::kOpDrawPolygon:
  case cAtomLua3D::kOpDrawCylinder: length = 2; break;
  case cAtomLua3D::kOpRot: length = 5; break;
  case cAtomLua3D::kOpDrawPrism: length = 4; break;
  case cAtomLua3D::kOpArrayXY:
    // The point count is itself an operand, so it must lie inside the program before it is read.
    if (at + 1 >= p.size())
      return 0;
    // Opcode, count, then an x and a y for each point: 3 points take 2 + 2 * 3 = 8 words. The
    // count is widened first so that doubling it does not wrap at 32 bits.
    length = 2 + 2 * size_t(p[at + 1]);
    break;
  default: return 0;
  }
  // An instruction whose operands run past the end counts as none. Callers can therefore read all
  // its operands without further tests once the length is not 0.
  return at + length <= p.size() ? length : 0;
}

// luaL_error does not return, so the dereference below is reached only with a drawing present.
cLuaDraw &Context(lua_State *L)
{
  if (!gCurrentDraw)
    luaL_error(L, "AtomLua3D_ctx: no drawing is being compiled");
  return *gCurrentDraw;
}

// The recording with room for `more` words; what it holds counts against the event's bytes.
std::vector<uint32_t> &Room(lua_State *L, size_t more)
{
  cLuaDraw &context = Context(L);
  std::vector<uint32_t> &w = context.words;
  const size_t need = w.size() + more;
  if (need <= w.capacity())
    return w;
  // Doubling keeps the number of moves low: a full recording of 64 words that needs 5 more gets
  // max(69, 128, 64) = 128.
  const size_t capacity = std::max({need, 2 * w.capacity(), size_t(64)});
  // The charge names the whole size of both vectors, not the increase, and comes before the memory
  // is taken, so a refused charge leaves the recording as it was.
  ChargeScriptBytes(L, (capacity + context.arrays.capacity()) * sizeof(uint32_t));
  // The error is raised after the handler has ended, because luaL_error leaves by a jump that must
  // not cross a catch block still in progress.
  bool failed = false;
  try {
    w.reserve(capacity);
  } catch (const std::bad_alloc &) {
    failed = true;
  }
  if (failed)
    luaL_error(L, "not enough memory");
  return w;
}

// Appends one whole instruction. Room has reserved the space already, so the insert allocates
// nothing and cannot throw through Lua's frames.
void Record(lua_State *L, std::initializer_list<uint32_t> words)
{
  auto &w = Room(L, words.size());
  w.insert(w.end(), words);
}

float Number(lua_State *L, int index) { return float(luaL_checknumber(L, index)); }

int RecordNone(lua_State *L, uint32_t op)
{
  Record(L, {op});
  return 0;
}

// trans and scale: a Vec3, three numbers, or (scale) one number.
int RecordVector(lua_State *L, uint32_t op)
{
  const int top = lua_gettop(L);
  float v[3];
  if (top == 4) {
    for (int i = 0; i < 3; ++i)
      v[i] = Number(L, 2 + i);
  } else if (top == 2 && LuaToVec3(L, 2)) {
    const LuaVec3 *p = LuaToVec3(L, 2);
    v[0] = p->x, v[1] = p->y, v[2] = p->z;
  } else if (top == 2 && op == cAtomLua3D::kOpScale && lua_type(L, 2) == LUA_TNUMBER) {
    v[0] = v[1] = v[2] = Number(L, 2);
  } else {
    return luaL_error(L, "Invalid argument count");
  }
  Record(L, {op, FloatWord(v[0]), FloatWord(v[1]), FloatWord(v[2])});
  return 0;
}

// Takes the last argument, so the call works with a dot or a colon. The factor is applied in
// double before narrowing: rotX(90) records 90 * kDegree, about 1.5708.
int RecordLastNumber(lua_State *L, uint32_t op, double factor = 1.0)
{
  const float value = float(luaL_checknumber(L, lua_gettop(L)) * factor);
  Record(L, {op, FloatWord(value)});
  return 0;
}

int CtxInclude(lua_State *L)
{
  const char *name = luaL_checkstring(L, lua_gettop(L));
  // Called just for its error: an include is refused when no drawing is being compiled. A
  // definition that fails to load is reported by IncludeDefinition, and the calling script then
  // goes on.
  Context(L);
  IncludeDefinition(L, name);
  return 0;
}
int CtxFlipNormal(lua_State *L) { return RecordNone(L, cAtomLua3D::kOpFlipNormal); }
int CtxPush(lua_State *L) { return RecordNone(L, cAtomLua3D::kOpPush); }
int CtxPop(lua_State *L) { return RecordNone(L, cAtomLua3D::kOpPop); }
int CtxPopMul(lua_State *L) { return RecordNone(L, cAtomLua3D::kOpPopMul); }
int CtxReset(lua_State *L) { return RecordNone(L, cAtomLua3D::kOpReset); }
int CtxTrans(lua_State *L) { return RecordVector(L, cAtomLua3D::kOpTrans); }
int CtxScale(lua_State *L) { return RecordVector(L, cAtomLua3D::kOpScale); }
int CtxTransX(lua_State *L) { return RecordLastNumber(L, cAtomLua3D::kOpTransX); }
int CtxTransY(lua_State *L) { return RecordLastNumber(L, cAtomLua3D::kOpTransY); }
int CtxTransZ(lua_State *L) { return RecordLastNumber(L, cAtomLua3D::kOpTransZ); }
int CtxScaleX(lua_State *L) { return RecordLastNumber(L, cAtomLua3D::kOpScaleX); }
int CtxScaleY(lua_State *L) { return RecordLastNumber(L, cAtomLua3D::kOpScaleY); }
int CtxScaleZ(lua_State *L) { return RecordLastNumber(L, cAtomLua3D::kOpScaleZ); }
int CtxRotX(lua_State *L) { return RecordLastNumber(L, cAtomLua3D::kOpRotX, kDegree); }
int CtxRotY(lua_State *L) { return RecordLastNumber(L, cAtomLua3D::kOpRotY, kDegree); }
int CtxRotZ(lua_State *L) { return RecordLastNumber(L, cAtomLua3D::kOpRotZ, kDegree); }

// The axis is recorded as given, of whatever length; Replay normalises it and skips a rotation
// about a zero axis. The angle comes in degrees and is stored in radians.
int CtxRot(lua_State *L)
{
  if (lua_gettop(L) != 3)
    return luaL_error(L, "rot : argument count!");
  const LuaVec3 *axis = LuaCheckVec3(L, 2);
  const float angle = float(luaL_checknumber(L, 3) * kDegree);
  Record(L, {cAtomLua3D::kOpRot, FloatWord(axis->x), FloatWord(axis->y), FloatWord(axis->z), FloatWord(angle)});
  return 0;
}

// Records a flat table x1, y1, x2, y2, ... and returns the offset of the instruction as the
// array's id. In an empty recording a first array of 3 points gets id 0 and fills 8 words, so an
// array recorded straight after it gets id 8.
int CtxArrayXY(lua_State *L)
{
  luaL_checktype(L, 2, LUA_TTABLE);
  // Halving drops an odd last entry: a table of 7 numbers gives 3 points.
  const lua_Integer n = lua_Integer(lua_rawlen(L, 2)) / 2;
  if (n < 3)
    return luaL_error(L, "arrayXY - Vertice count < 3");
  if (n > (1 << 22))
    return luaL_error(L, "arrayXY - too many vertices");
  cLuaDraw &context = Context(L);
  // Room for the words and for the id is made before the first word is written, so a failed
  // allocation cannot leave half an array behind.
  std::vector<uint32_t> &words = Room(L, 2 + 2 * size_t(n));
  const size_t id = words.size();
  if (context.arrays.size() == context.arrays.capacity()) {
    // Grown by doubling as the words are, and counted with them.
    const size_t grown = std::max<size_t>(16, 2 * context.arrays.capacity());
    ChargeScriptBytes(L, (words.capacity() + grown) * sizeof(uint32_t));
    bool failed = false;
    try {
      context.arrays.reserve(grown);
    } catch (const std::bad_alloc &) {
      failed = true;
    }
    if (failed)
      return luaL_error(L, "not enough memory");
  }
  words.push_back(cAtomLua3D::kOpArrayXY);
  words.push_back(uint32_t(n));
  for (lua_Integer i = 1; i <= 2 * n; ++i) {
    // The raw read runs no metamethod, so no script code can record another instruction in the
    // middle of this array.
    lua_rawgeti(L, 2, i);
    if (!lua_isnumber(L, -1)) {
      // Takes back the opcode, the count and the points written so far. A script may catch the
      // error and draw on, and the recording must still consist of whole instructions.
      words.resize(id);
      return luaL_error(L, "arrayXY - entry %d is not a number", int(i));
    }
    words.push_back(FloatWord(float(lua_tonumber(L, -1))));
    lua_pop(L, 1);
  }
  // Offsets only grow, so appending keeps the list sorted, which the binary search in
  // RecordedArray relies on.
  context.arrays.push_back(uint32_t(id));
  lua_pushinteger(L, lua_Integer(id));
  return 1;
}

// True when `id` names an XY array recorded so far (the offsets are kept as they are recorded).
bool RecordedArray(const cLuaDraw &context, lua_Integer id)
{
  // The range is tested before the id is narrowed; otherwise 4294967296 would become 0 and match
  // an array at the start of the recording.
  return id >= 0 && id <= lua_Integer(UINT32_MAX) &&
         std::binary_search(context.arrays.begin(), context.arrays.end(), uint32_t(id));
}

// The array id at index of the words recorded so far, or -1.
int64_t CheckArray(lua_State *L, int index)
{
  const lua_Integer id = luaL_checkinteger(L, index);
  return RecordedArray(Context(L), id) ? int64_t(id) : -1;
}

// Returns four values: x, y and two zeros. It reads from the words recorded so far, so a script
// can query an array while it is still drawing.
int CtxArrayGet(lua_State *L)
{
  const int64_t id = CheckArray(L, 2);
  const lua_Integer i = luaL_checkinteger(L, 3);
  const auto &words = Context(L).words;
  // Points count from 1: 0 and below name none.
  if (id < 0 || i < 1 || i > lua_Integer(words[size_t(id) + 1]))
    return luaL_error(L, "arrayGet error");
  // Skips the opcode and the count, then two words per point: point 2 of the array with id 8 has
  // its x at word 12 and its y at word 13.
  const size_t at = size_t(id) + 2 + 2 * size_t(i - 1);
  lua_pushnumber(L, WordFloat(words[at]));
  lua_pushnumber(L, WordFloat(words[at + 1]));
  lua_pushnumber(L, 0.0);
  lua_pushinteger(L, 0);
  return 4;
}

int CtxDrawPolygon(lua_State *L)
{
  const int64_t id = CheckArray(L, 2);
  if (id < 0)
    return luaL_error(L, "o:drawPolygon - bad array index");
  if (Context(L).words[size_t(id) + 1] < 3)
    return luaL_error(L, "o:drawPolygon - array size<3");
  Record(L, {cAtomLua3D::kOpDrawPolygon, uint32_t(id)});
  return 0;
}

int CtxDrawPara(lua_State *L)
{
  const char *axis = luaL_checkstring(L, lua_gettop(L));
  // In ASCII this maps X, Y and Z, in either case, to 1, 2 and 3. Other letters are recorded as
  // they come out, and ReplayPara reduces them to one of the three axes.
  const uint32_t code = uint32_t(std::toupper(static_cast<unsigned char>(axis[0])) - 87);
  Record(L, {cAtomLua3D::kOpDrawPara, code});
  return 0;
}

int CtxDrawCylinder(lua_State *L)
{
  if (lua_gettop(L) != 2)
    return luaL_error(L, "Invalid arguments");
  const char *options = luaL_checkstring(L, 2);
  // The value is a pair of cap bits, 1 for the end at x = 0 and 2 for the end at x = 1, so the
  // letter c asks for both.
  Record(L, {cAtomLua3D::kOpDrawCylinder, std::strchr(options, 'c') ? 3u : 0u});
  return 0;
}

int CtxDrawPrism(lua_State *L)
{
  const lua_Integer given = luaL_checkinteger(L, 2);
  const char *options = luaL_checkstring(L, 3);
  const float h = Number(L, 4);
  // Bit 1 closes the outline with a side from the last point back to the first; bit 2 adds the two
  // caps.
  const uint32_t flags = (std::strchr(options, 'l') ? 1u : 0u) | (std::strchr(options, 'c') ? 2u : 0u);
  // Written as a negated comparison so that NaN is refused too. A negative height passes when it
  // is large enough.
  if (!(std::fabs(h) >= kEpsilon))
    return luaL_error(L, "drawPrism - h too small");
  if (!RecordedArray(Context(L), given))
    return luaL_error(L, "drawPrism - invalid array id");
  Record(L, {cAtomLua3D::kOpDrawPrism, uint32_t(given), flags, FloatWord(h)});
  return 0;
}

// Looks up a variable of the element by name. A missing or empty one gives the third argument if
// there is one, else nil. The first character of the stored text is its type letter, and a letter
// outside the list raises an error.
int CtxGet(lua_State *L)
{
  const char *name = luaL_checkstring(L, 2);
  const bool hasDefault = lua_gettop(L) >= 3;
  const LuaVarMap &map = Context(L).element->variables;
  const auto found = map.find(name);
  if (found == map.end() || found->second.empty()) {
    if (hasDefault)
      lua_pushvalue(L, 3);
    else
      lua_pushnil(L);
    return 1;
  }
  if (!std::strchr("$Bbnv", found->second[0]))
    return luaL_error(L, "Unhandled type");
  cLua lua(L);
  return lua.GetVariable(map, 2, 0);
}

int CtxUseColor(lua_State *L)
{
  const lua_Integer index = luaL_checkinteger(L, lua_gettop(L));
  // Index 0 means the element's own material and stock colours count from 1, so an index equal to
  // the size is still valid. Replay tests it again, because the stock is kept apart from the
  // program.
  if (index < 0 || index > lua_Integer(Context(L).element->colourStock.size()))
    return luaL_error(L, "Bad color identifier");
  Record(L, {cAtomLua3D::kOpUseColor, uint32_t(index)});
  return 0;
}

int CtxAtom(lua_State *L)
{
  LuaPushAtom(L, Context(L).element);
  return 1;
}

const luaL_Reg kContextFunctions[] = {
    {"include", CtxInclude},   {"flipNormal", CtxFlipNormal}, {"push", CtxPush},
    {"pop", CtxPop},           {"popMul", CtxPopMul},         {"reset", CtxReset},
    {"trans", CtxTrans},       {"transX", CtxTransX},         {"transY", CtxTransY},
    {"transZ", CtxTransZ},     {"scale", CtxScale},           {"scaleX", CtxScaleX},
    {"scaleY", CtxScaleY},     {"scaleZ", CtxScaleZ},         {"rot", CtxRot},
    {"rotX", CtxRotX},         {"rotY", CtxRotY},             {"rotZ", CtxRotZ},
    {"arrayXY", CtxArrayXY},   {"arrayGet", CtxArrayGet},     {"drawPolygon", CtxDrawPolygon},
    {"drawPara", CtxDrawPara}, {"drawCylinder", CtxDrawCylinder}, {"drawPrism", CtxDrawPrism},
    {"get", CtxGet},           {"useColor", CtxUseColor},     {"atom", CtxAtom},
    {nullptr, nullptr},
};
// 27 functions and the null pair that ends the list.
static_assert(std::size(kContextFunctions) == 28);

void PushVec3(lua_State *L, const float v[3])
{
  cVertex3D p;
  p.x = v[0], p.y = v[1], p.z = v[2];
  LuaPushVec3(L, &p);
}

void Vertex(float x, float y, float z) { CurrentTrap->Vertex3d(x, y, z, false); }

} // namespace

// ---- compile context -----------------------------------------------------------------------------------

cLuaDraw *CurrentLuaDraw() { return gCurrentDraw; }
size_t LuaDrawStackDepth() { return LuaDrawStack().size(); }

// Compiles may nest, so the outer drawing is put aside here and the destructor brings it back.
// Drawings must therefore end in the reverse order of their creation, as locals do.
cLuaDraw::cLuaDraw(cAtomLua3D *element) : element(element)
{
  LuaDrawStack().push_back(gCurrentDraw);
  gCurrentDraw = this;
}

cLuaDraw::~cLuaDraw()
{
  gCurrentDraw = LuaDrawStack().back();
  LuaDrawStack().pop_back();
}

void OpenLua3DContext(lua_State *L) { LuaOpenLib(L, "AtomLua3D_ctx", kContextFunctions); }

// Runs the definition's chunk for the globals it sets, such as the type table RunDefinition looks
// up; the chunk gets no arguments and its results are dropped. True means that it loaded and ran
// without error.
bool IncludeDefinition(lua_State *L, const std::string &name)
{
  bool precompiled = false;
  const std::string file = ResolveModuleFile(name, precompiled, true);
  int status;
  if (file.empty()) {
    // A file that is not found pushes its own message, so that LuaReport meets the same stack as
    // after a failed load or call.
    lua_pushfstring(L, "cannot open definition '%s' below the program folder", name.c_str());
    status = LUA_ERRFILE;
  } else {
    // The leading @ is Lua's mark for a chunk that comes from a file, so error messages show the
    // name as it is.
    status = LoadModuleChunk(L, file, precompiled, "@" + name);
    if (status == LUA_OK)
      status = LuaDoCall(L, 0, 0);
  }
  return LuaReport(L, status) == LUA_OK;
}

// Fills the element from the global table named by the type, calling OnSize, OnAttract and OnDraw
// in turn. It returns false only when the definition does not run or the table is missing; a
// failing or absent callback still gives true.
bool cLuaDraw::RunDefinition(const std::string &file, const std::string &type)
{
  lua_State *L = lua.State();
  if (!IncludeDefinition(L, file))
    return false;
  if (lua_getglobal(L, type.c_str()) != LUA_TTABLE) {
    TracePrintf("LuaDef Object %s: type %s - table not found\n", file.c_str(), type.c_str());
    lua_pop(L, 1);
    return false;
  }
  // An absolute index, since the calls below push and pop above it. Cutting the stack to one below
  // it at the end also removes whatever a failed call left.
  const int table = lua_gettop(L);
  lua_getfield(L, table, "OnModify");
  element->hasOnModify = lua_isfunction(L, -1);
  lua_pop(L, 1);

  // OnSize(element, scale): the size in real units; anything but a Vec3 keeps (1, 1, 1).
  float size[3] = {element->scale[0], element->scale[1], element->scale[2]};
  bool sized = false;
  if (lua_getfield(L, table, "OnSize") == LUA_TFUNCTION) {
    LuaPushAtom(L, element);
    PushVec3(L, element->scale);
    const int status = LuaDoCall(L, 2, 1);
    if (LuaReport(L, status) == LUA_OK) {
      if (const LuaVec3 *v = LuaToVec3(L, -1)) {
        size[0] = v->x, size[1] = v->y, size[2] = v->z;
        sized = true;
      }
      lua_pop(L, 1);
    }
  } else {
    lua_pop(L, 1);
  }
  // Extents are kept in the element's own coordinates, where m_matrix brings the scale back. With
  // a scale of 600 and an OnSize answer of 300 the extent is 0.5; without an answer it is 1, the
  // full unit cube.
  for (int i = 0; i < 3; ++i)
    element->extent[i] = sized ? size[i] * element->inverseScale[i] : 1.0f;

  if (lua_getfield(L, table, "OnAttract") == LUA_TFUNCTION) {
    // Emptied before the call, so a failing OnAttract or an answer that is no table leaves no
    // points rather than old ones.
    element->attractors.clear();
    LuaPushAtom(L, element);
    PushVec3(L, element->scale);
    const int status = LuaDoCall(L, 2, 1);
    if (LuaReport(L, status) == LUA_OK) {
      if (lua_istable(L, -1)) {
        std::vector<cVector3D> points;
        lua.PopPointList(points);
        element->attractors = std::move(points);
      } else {
        lua_pop(L, 1);
      }
    }
  } else {
    lua_pop(L, 1);
  }

  if (lua_getfield(L, table, "OnDraw") != LUA_TFUNCTION) {
    TracePrintf("LuaDef Object %s: type %s : OnDraw(...) not found\n", file.c_str(), type.c_str());
    lua_settop(L, table - 1);
    return true;
  }
  // Leaves the context on the stack as OnDraw's first argument; the scale pushed next is the
  // second.
  OpenLua3DContext(L);
  PushVec3(L, element->scale);
  const int status = LuaDoCall(L, 2, 0);
  // A drawing the budget stopped (instructions, memory, Escape) is dropped whole: the last good
  // program stays. A script error keeps what was recorded before it.
  const bool stopped = status == LUA_ERRMEM || (status != LUA_OK && ScriptBudgetStopped(L));
  LuaReport(L, status);
  lua_settop(L, table - 1);
  // The recording replaces the program in one move at the end, so the element never holds a
  // half-built one. An OnDraw that records nothing leaves the previous program in place.
  if (!words.empty() && !stopped)
    element->program = std::move(words);
  return true;
}

// ---- element -------------------------------------------------------------------------------------------

cAtomLua3D::cAtomLua3D() = default;
cAtomLua3D::~cAtomLua3D() = default;

uint64_t Lua3DInstructionsDecoded() { return gInstructionsDecoded; }

// Walks from the start, because a coordinate or count may have the same bits as the array opcode.
// With an array of 8 words at 0, id 3 is refused: the walk goes from 0 to 8 and has passed it.
bool cAtomLua3D::IsArray(const std::vector<uint32_t> &p, uint32_t id)
{
  for (size_t at = 0; at < p.size();) {
    const size_t length = InstructionLength(p, at);
    if (length == 0 || at > id)
      return false;
    if (at == id)
      return p[at] == kOpArrayXY;
    at += length;
  }
  return false;
}

// Stock colours count from 1; 0, negative and too large indices give the element's material. The
// result refers into the element, so changes to colourStock may leave it dangling.
cColor3D &cAtomLua3D::GetStockColor(int32_t i)
{
  return i >= 1 && size_t(i) <= colourStock.size() ? colourStock[size_t(i - 1)] : material;
}

// Takes the scale from the matrix anew, then runs the definition under a budget of its own. The
// scale must be ready first, since the callbacks receive it and the extents are divided by it. A
// refused compile keeps the earlier program.
void cAtomLua3D::Compile()
{
  Matrix3DGetScale(m_matrix, scale);
  cVector3D inverse{scale[0], scale[1], scale[2]};
  Vec3Reciprocal(inverse);
  inverseScale[0] = inverse.x, inverseScale[1] = inverse.y, inverseScale[2] = inverse.z;
  // A reference to a shared counter: a definition can set off further events while it runs, and
  // the limit stops such a chain before it exhausts the native stack.
  int32_t &nesting = ScriptedEventNesting();
  if (nesting >= kObj3DMaxEventDepth) {
    TracePrintf("LUA3D %s (%s): compile refused: more than %d events nested\n", definitionFile.c_str(),
                typeName.c_str(), int(kObj3DMaxEventDepth));
    return;
  }
  cScriptBudget budget(Obj3DEventLimits().instructions);
  cLuaDraw context(this);
  if (!budget.Open(context.lua))
    return;
  // Raised only after the budget has opened, so the early returns above need not lower it again.
  ++nesting;
  cAtomLoan loan(this);
  const bool ran = context.RunDefinition(definitionFile, typeName);
  --nesting;
  // Done while the context is still alive, because the Lua state is reached through it.
  budget.Lift(context.lua.State());
  if (ran)
    TracePrintf("LUA3D: Compiled - %d instructions\n", int(program.size()));
}

// Runs the definition's OnModify and compiles again if it answers a number other than 0. An event
// that does not open, a missing function or a failed call gives 0 and leaves the element
// uncompiled.
int32_t cAtomLua3D::Edit(void *, void *)
{
  int64_t answer = 0;
  {
    // The inner block ends the event before Compile is called below, so the compile opens its own
    // budget instead of running inside this one.
    cScriptedEventScope event(this, Obj3DEventLimits().instructions);
    if (!event.Open())
      return 0;
    lua_State *L = event.State();
    if (IncludeDefinition(L, definitionFile) && lua_getglobal(L, typeName.c_str()) == LUA_TTABLE &&
        lua_getfield(L, -1, "OnModify") == LUA_TFUNCTION) {
      LuaPushAtom(L, this);
      // An integral number is the answer; anything else (a failed call too) counts as unchanged.
      if (LuaReport(L, LuaDoCall(L, 1, 1)) == LUA_OK && !ScriptIntegralAnswer(L, -1, answer))
        answer = 0;
    }
  }
  // An answer too large for 32 bits becomes 1. Plain truncation would turn 4294967296 into 0,
  // which means unchanged, and the compile would be missed.
  const int32_t result = answer > INT32_MAX || answer < INT32_MIN ? 1 : int32_t(answer);
  if (result != 0)
    Compile();
  return result;
}

void cAtomLua3D::Dump()
{
  cAtomMat3D::Dump();
  TracePrintf("[%s]\n", "LUA3D");
}

// Copies the compiled program with its scale, extents and attractors, so no script runs for a
// clone. A field added to the class must be added here as well.
cAtom *cAtomLua3D::Clone() const
{
  auto *copy = new cAtomLua3D;
  copy->CopyFrom(*this);
  copy->lua3dFlags = lua3dFlags;
  copy->definitionFile = definitionFile;
  copy->typeName = typeName;
  copy->variables = variables;
  copy->colourStock = colourStock;
  std::copy(scale, scale + 3, copy->scale);
  std::copy(inverseScale, inverseScale + 3, copy->inverseScale);
  std::copy(extent, extent + 3, copy->extent);
  copy->hasOnModify = hasOnModify;
  copy->program = program;
  copy->attractors = attractors;
  copy->textureSeed = textureSeed;
  return copy;
}

// Moves the element without compiling it again: the body leaves scale, inverseScale and the
// program as the last Compile set them.
void cAtomLua3D::Transform3D(const cMatrix3D &transform)
{
  Matrix3DMultiply(m_matrix, transform);
  cAtom::Transform3D(transform); // the turn angle
  if (!Matrix3DHasUnitAxes(transform))
    Matrix3DDecompose(m_matrix, nullptr, nullptr);
}

void cAtomLua3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  cExtentPass pass(&m_matrix, outer, box);
  // The three low bits of i choose between 0 and the extent on x, y and z; i = 5 gives (extent[0],
  // 0, extent[2]). The pass declared above must stay alive through the loop.
  for (int i = 0; i < 8; ++i)
    AddExtentPoint(i & 1 ? extent[0] : 0.0f, i & 2 ? extent[1] : 0.0f, i & 4 ? extent[2] : 0.0f);
}

// Uses the first source that applies: the definition's own attractors, else the replayed drawing
// under draw mode 3 when the element has a selection number, else the eight corners of its extent
// box.
void cAtomLua3D::EnumPoints()
{
  if (!attractors.empty()) {
    for (cVector3D p : attractors) {
      // Attractors are given in real units, so the scale is divided out before m_matrix puts it
      // back. The loop variable is a copy, which keeps the stored list unchanged.
      p.x *= inverseScale[0], p.y *= inverseScale[1], p.z *= inverseScale[2];
      Matrix3DTransformPoint(m_matrix, p);
      EmitPickPoint(p.x, p.y, p.z, 0);
    }
    return;
  }
  if (selectionNumber != 0 && DrawModeObject(3)) {
    const int32_t previousMode = CurrentDrawMode;
    // Mode, flags and transparency pass are global to the drawing code, so they are saved here and
    // put back after the nested Draw. If the mode cannot be set, just the pass needs restoring.
    const uint64_t previousFlags = CurrentDrawFlags;
    const int32_t previousPass = TransparencyPass;
    TransparencyPass = 0;
    if (SetDrawMode(3)) {
      // Drawn under the model-view the pick context captured (the view's camera): the attraction
      // mode carries what it sees back to world through that camera's inverse.
      CurrentTrap->PushMatrix();
      Draw(0);
      CurrentTrap->PopMatrix();
      SetDrawMode(previousMode, previousFlags);
    }
    TransparencyPass = previousPass;
    return;
  }
  for (int i = 0; i < 8; ++i) {
    cVector3D corner{i & 1 ? extent[0] : 0.0f, i & 2 ? extent[1] : 0.0f, i & 4 ? extent[2] : 0.0f};
    Matrix3DTransformPoint(m_matrix, corner);
    EmitPickPoint(corner.x, corner.y, corner.z, 0);
  }
}

void cAtomLua3D::Draw(uint32_t)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  ApplyMaterial(material);
  const int32_t mode = CurrentDrawMode;
  // Modes 4 and 5 show a plain box instead of the program, and so does an element that has none,
  // for instance after a definition that never compiled.
  if (mode != 4 && mode != 5 && !program.empty()) {
    Replay();
    return;
  }
  trap->PushMatrix();
  trap->MultMatrix(m_matrix.m);
  trap->Scale(1, 1, extent[2]);
  DrawUnitCubeSolid();
  trap->PopMatrix();
}

// Interprets the recorded program. M and its stack are local and start afresh on each run, and
// each drawing instruction hands M to the trap between its own PushMatrix and PopMatrix.
void cAtomLua3D::Replay()
{
  cGlTrapCall *trap = CurrentTrap;
  cMatrix3D M;
  cMatrix3D stack[kMaxMatrixStack];
  size_t depth = 0;
  bool flipped = false;
  trap->PushMatrix();
  trap->MultMatrix(m_matrix.m);
  // Cancels the scale held in m_matrix, so the program works in real units: trans(10, 0, 0) moves
  // by 10 however long the element is stretched.
  trap->Scale(inverseScale[0], inverseScale[1], inverseScale[2]);
  const std::vector<uint32_t> &p = program;
  auto f = [&](size_t at) { return WordFloat(p[at]); };
  // The arrays met so far, in order: a draw names one recorded before it (a compile records no
  // other); an id further on is looked for from the start.
  std::vector<uint32_t> arrays;
  auto array = [&](uint32_t id, size_t at) {
    return id < at ? std::binary_search(arrays.begin(), arrays.end(), id) : IsArray(p, id);
  };
  for (size_t at = 0; at < p.size();) {
    const size_t length = InstructionLength(p, at);
    // The loop is left rather than the function, so that the matrix pop and the front-face reset
    // below still happen.
    if (length == 0) {
      TracePrintf("LUA3D - runtime error\n");
      break;
    }
    const uint32_t op = p[at];
    switch (op) {
    case kOpFlipNormal:
      flipped = !flipped;
      trap->SetFrontFaceCW(flipped);
      break;
    case kOpPush:
      // The stack is a fixed array, so a push beyond its size is dropped; likewise a pop on an
      // empty stack leaves M as it is.
      if (depth < kMaxMatrixStack)
        stack[depth++] = M;
      break;
    case kOpPop:
      if (depth > 0)
        M = stack[--depth];
      break;
    case kOpPopMul:
      // Nothing to combine with on an empty stack.
      if (depth > 0) {
        // M is overwritten by the saved matrix on the next line, so the current one is copied
        // first.
        const cMatrix3D S = M;
        M = stack[--depth];
        Matrix3DPreMultiply(M, S);
      }
      break;
    case kOpReset: M = cMatrix3D(); break;
    case kOpTrans:
      // Adds straight to the translation, so the move runs along the outer axes and is not
      // affected by earlier rotations or scales in M.
      M.m[12] += f(at + 1), M.m[13] += f(at + 2), M.m[14] += f(at + 3);
      break;
    case kOpTransX:
    case kOpTransY:
    // The axis is the distance from kOpTransX, so the X, Y and Z opcodes must stay consecutive and
    // in this order. The single-axis scales depend on the same.
    case kOpTransZ: M.m[12 + (op - kOpTransX)] += f(at + 1); break;
    case kOpScale:
      for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
          M.m[4 * r + c] *= f(at + 1 + size_t(c));
      break;
    case kOpScaleX:
    case kOpScaleY:
    case kOpScaleZ:
      for (int r = 0; r < 4; ++r)
        M.m[4 * r + int(op - kOpScaleX)] *= f(at + 1);
      break;
    case kOpRot: {
      double ax = f(at + 1), ay = f(at + 2), az = f(at + 3);
      const double len = std::sqrt(ax * ax + ay * ay + az * az);
      // A zero axis has no direction; skipping it avoids a division by zero.
      if (len > 0)
        Matrix3DRotateAxis(M, f(at + 4), ax / len, ay / len, az / len);
      break;
    }
    case kOpRotX: Matrix3DRotateX(M, f(at + 1)); break;
    case kOpRotY: Matrix3DRotateY(M, f(at + 1)); break;
    case kOpRotZ: Matrix3DRotateZ(M, f(at + 1)); break;
    // An array draws nothing by itself. Its offset is noted, in rising order, for the binary
    // search that later drawing instructions use.
    case kOpArrayXY: arrays.push_back(uint32_t(at)); break;
    case kOpUseColor: {
      const uint32_t index = p[at + 1];
      if (index == 0)
        ApplyMaterial(material);
      else if (index <= colourStock.size())
        ApplyMaterial(colourStock[index - 1]);
      else
        TracePrintf("bad color index\n");
      break;
    }
    // Unknown opcodes have already stopped the loop, so what arrives here is one of the four
    // drawing instructions, with the prism as the last branch. A new opcode given a length needs
    // its own case, or it would be drawn as a prism.
    default:
      trap->PushMatrix();
      trap->MultMatrix(M.m);
      if (op == kOpDrawPara)
        ReplayPara(p[at + 1], M);
      else if (op == kOpDrawPolygon) {
        if (array(p[at + 1], at))
          ReplayPolygon(p[at + 1]);
      } else if (op == kOpDrawCylinder) {
        ReplayCylinder(p[at + 1]);
      } else if (array(p[at + 1], at)) {
        ReplayPrism(p[at + 1], p[at + 2], f(at + 3), M);
      }
      trap->PopMatrix();
      break;
    }
    at += length;
  }
  trap->PopMatrix();
  // The front face is state of the trap, not of the matrix stack, so an odd number of flips must
  // be undone or the next element would be drawn inside out.
  if (flipped)
    trap->SetFrontFaceCW(false);
}

// Draws the unit cube, which M has been set up to size and place, with generated texture
// coordinates that follow the chosen axis.
void cAtomLua3D::ReplayPara(uint32_t code, const cMatrix3D &M)
{
  if (TransparencyPass == 2)
    return;
  cGlTrapCall *trap = CurrentTrap;
  // The sum of the translation becomes the offset of each texture plane, so parts at different
  // places usually show different stretches of the texture.
  const float w = float(M.m[12] + M.m[13] + M.m[14]);
  const float X[4] = {scale[0], 0, 0, w}, Y[4] = {0, scale[1], 0, w}, Z[4] = {0, 0, scale[2], w};
  // Indexed by axis, then by pair of opposite faces, then by s and t. For axis Z the two x faces
  // use {Z, Y}: s runs along z and t along y.
  const float *planes[3][3][2] = {
      {{Z, Y}, {X, Z}, {X, Y}},
      {{Y, Z}, {Y, Y}, {Y, X}},
      {{Z, Y}, {Z, X}, {Z, Z}},
  };
  // The low two bits bring every code into range, and 0 counts as 3. The letter W gives 0 and so
  // is drawn as Z; A gives -22, whose low bits are 2, and is drawn as Y.
  uint32_t axis = code & 3;
  if (axis == 0)
    axis = 3;
  struct Face {
    float normal[3];
    float v[4][3];
  };
  // Each face wound counter-clockwise seen from outside, so that its winding agrees with its normal.
  static const Face kFaces[6] = {
      {{-1, 0, 0}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},
      {{1, 0, 0}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}},
      {{0, -1, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
      {{0, 1, 0}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},
      {{0, 0, -1}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
      {{0, 0, 1}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},
  };
  for (int face = 0; face < 6; ++face) {
    // Faces come in opposite pairs that share their planes, so these are set once per pair,
    // outside BeginPolygon and End.
    if (face % 2 == 0)
      trap->SetTexGenPlanes(planes[axis - 1][face / 2][0], planes[axis - 1][face / 2][1]);
    trap->Normal(kFaces[face].normal);
    trap->BeginPolygon();
    for (const auto &v : kFaces[face].v)
      Vertex(v[0], v[1], v[2]);
    trap->End();
  }
}

// Replay has checked that id starts an array, and arrayXY records at least 3 points, so the first
// two vertices exist.
void cAtomLua3D::ReplayPolygon(uint32_t id)
{
  cGlTrapCall *trap = CurrentTrap;
  const uint32_t n = program[id + 1];
  std::vector<cVertex3D> vertices(n);
  for (uint32_t i = 0; i < n; ++i) {
    vertices[i].x = WordFloat(program[id + 2 + 2 * i]);
    vertices[i].y = WordFloat(program[id + 3 + 2 * i]);
    vertices[i].z = 0;
  }
  cVector3D normal{0, 0, 1};
  PolygonNormal3D(normal, int(n), vertices.data(), true);
  const float nv[3] = {normal.x, normal.y, normal.z};
  trap->Normal(nv);
  const cVertex3D &A = vertices[0], &B = vertices[1];
  // The texture's s axis runs along the first edge and t is the normal crossed with s, both
  // measured from the first point. With the first edge along +x and the normal along +z, s is +x
  // and t is +y.
  float s[4] = {B.x - A.x, B.y - A.y, B.z - A.z, 0};
  const float d = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  // When the first two points coincide the edge has no direction, so it is left undivided instead
  // of producing NaN.
  if (d >= 1.1920929e-07f) {
    s[0] /= d, s[1] /= d, s[2] /= d;
    s[3] = -(s[0] * A.x + s[1] * A.y + s[2] * A.z);
  }
  float t[4] = {normal.y * s[2] - normal.z * s[1], normal.z * s[0] - normal.x * s[2], normal.x * s[1] - normal.y * s[0], 0};
  t[3] = -(t[0] * A.x + t[1] * A.y + t[2] * A.z);
  trap->SetTexGenPlanes(s, t);
  cCircuitPolygon3D sink(vertices.data(), int(n), normal, false);
  sink.Run();
}

// A cylinder of radius 1 around the x axis from 0 to 1; M gives it its real size and direction.
void cAtomLua3D::ReplayCylinder(uint32_t caps)
{
  cGlTrapCall *trap = CurrentTrap;
  // 24 sides; the angle grows in float steps of pi/12. The 25th step of the turn closes on the
  // first point itself, so that the side and the caps share their edges exactly.
  constexpr int kSides = 24;
  float sn[kSides + 1], cs[kSides + 1];
  float a = 0;
  for (int k = 0; k < kSides; ++k, a += 0.2617994f)
    sn[k] = std::sin(a), cs[k] = std::cos(a);
  sn[kSides] = sn[0], cs[kSides] = cs[0];
  // The side as quads (the triangle capture turns a strip's triangles the other way than GL
  // does, which would take this side inside out in exports and tracers).
  trap->BeginQuads();
  for (int k = 0; k < kSides; ++k) {
    // With radius 1 around the axis, the normal of a side point is its own y and z. Using one
    // normal per edge shades the 24 flat sides as a round surface.
    const float n0[3] = {0, sn[k], cs[k]}, n1[3] = {0, sn[k + 1], cs[k + 1]};
    trap->Normal(n0);
    Vertex(0, sn[k], cs[k]);
    Vertex(1, sn[k], cs[k]);
    trap->Normal(n1);
    Vertex(1, sn[k + 1], cs[k + 1]);
    Vertex(0, sn[k + 1], cs[k + 1]);
  }
  trap->End();
  if (caps & 1) {
    const float n[3] = {-1, 0, 0};
    trap->Normal(n);
    trap->BeginPolygon();
    for (int k = 0; k < kSides; ++k)
      Vertex(0, sn[k], cs[k]);
    trap->End();
  }
  if (caps & 2) {
    // The angle falls here, so that the cap at x = 1 is wound towards its normal.
    const float n[3] = {1, 0, 0};
    trap->Normal(n);
    trap->BeginPolygon();
    for (int k = kSides; k-- > 0;)
      Vertex(1, sn[k], cs[k]);
    trap->End();
  }
}

void cAtomLua3D::ReplayPrism(uint32_t id, uint32_t flags, float h, const cMatrix3D &M)
{
  cGlTrapCall *trap = CurrentTrap;
  // These three lines send the point (1, 2, 3) through M, and its squared length becomes the
  // texture start: 1 + 4 + 9 = 14 for an identity M. The value varies with place and rotation but
  // is the same on each replay.
  const float sx = float(M.m[0] + 2 * M.m[4] + 3 * M.m[8] + M.m[12]);
  const float sy = float(M.m[1] + 2 * M.m[5] + 3 * M.m[9] + M.m[13]);
  const float sz = float(M.m[2] + 2 * M.m[6] + 3 * M.m[10] + M.m[14]);
  textureSeed = sx * sx + sy * sy + sz * sz;
  const float seed = textureSeed;
  const uint32_t n = program[id + 1];
  auto X = [&](uint32_t i) { return WordFloat(program[id + 2 + 2 * i]); };
  auto Y = [&](uint32_t i) { return WordFloat(program[id + 3 + 2 * i]); };
  // A closed outline of n points has n sides, an open one n - 1; the modulo below wraps only for
  // the closing side.
  const uint32_t sides = (flags & 1) ? n : n - 1;
  if (sides < 2)
    return;
  // Runs on along the outline so that the texture continues round the corners: from seed 14, sides
  // of 10 and 20 cover 14 to 24 and 24 to 44.
  float t0 = seed;
  for (uint32_t i = 0; i < sides; ++i) {
    const uint32_t j = (i + 1) % n;
    float dx = X(i) - X(j), dy = Y(i) - Y(j);
    const float length = std::sqrt(dx * dx + dy * dy);
    // A side between coinciding points keeps its tiny difference undivided, which avoids a
    // division by zero.
    if (length >= kEpsilon)
      dx /= length, dy /= length;
    // The edge direction turned by a right angle. For a counter-clockwise outline it points
    // outwards: the edge from (0, 0) to (1, 0) has dx = -1 and gives (0, -1, 0).
    const float normal[3] = {-dy, dx, 0};
    trap->Normal(normal);
    const float t1 = t0 + length;
    trap->BeginPolygon();
    trap->TexCoord(seed, t0);
    Vertex(X(i), Y(i), 0);
    trap->TexCoord(seed, t1);
    Vertex(X(j), Y(j), 0);
    trap->TexCoord(seed + h, t1);
    Vertex(X(j), Y(j), h);
    trap->TexCoord(seed + h, t0);
    Vertex(X(i), Y(i), h);
    trap->End();
    t0 = t1;
  }
  if (flags & 2) {
    // The bottom cap runs the outline backwards, so that it is wound towards its normal.
    const float down[3] = {0, 0, -1};
    trap->Normal(down);
    trap->BeginContour();
    for (uint32_t k = n; k-- > 0;) {
      trap->TexCoord(X(k), Y(k));
      Vertex(X(k), Y(k), 0);
    }
    trap->End();
    const float up[3] = {0, 0, 1};
    trap->Normal(up);
    trap->BeginContour();
    for (uint32_t k = 0; k < n; ++k) {
      // The caps take their texture coordinates from the outline's own x and y, not from the seed
      // used on the sides.
      trap->TexCoord(X(k), Y(k));
      const float v[3] = {X(k), Y(k), h};
      trap->VertexEdge(v, false);
    }
    trap->End();
  }
}

// ---- record --------------------------------------------------------------------------------------------

bool cAtomLua3D::Save(cVirtualArc &arc)
{
  if (!cAtomMat3D::Save(arc) || !arc.WriteValue(uint8_t(kRecordMarker)) || !arc.WriteValue(int32_t(lua3dFlags)) ||
      !arc.WriteString(definitionFile) || !arc.WriteString(typeName) || !arc.WriteValue(int32_t(variables.size())))
    return false;
  for (const auto &[name, value] : variables)
    if (!arc.WriteString(name) || !arc.WriteString(value))
      return false;
  if (!arc.WriteValue(int32_t(colourStock.size())))
    return false;
  for (const cColor3D &c : colourStock)
    if (!c.Save(arc))
      return false;
  return true;
}

bool cAtomLua3D::Load(cVirtualArc &arc)
{
  variables.clear();
  colourStock.clear();
  uint8_t marker = 0;
  int32_t count = 0;
  // The count is checked against the bytes left before the loop trusts it: each variable is two
  // strings of at least one byte each, so 1000 variables need 2000 bytes. The widening to 64 bits
  // keeps the product from overflowing.
  if (!cAtomMat3D::Load(arc) || !arc.ReadValue(marker) || marker != kRecordMarker || !arc.ReadValue(lua3dFlags) ||
      !arc.ReadStdString(definitionFile, kMaxDefinitionFile) || !arc.ReadStdString(typeName, kMaxTypeName) ||
      !arc.ReadValue(count) || count < 0 || !arc.HasBytes(uint64_t(count) * 2))
    return false;
  for (int32_t i = 0; i < count; ++i) {
    std::string name, value;
    if (!arc.ReadStdString(name, kMaxVariableName) || !arc.ReadStdString(value, kMaxVariableValue))
      return false;
    variables[name] = std::move(value); // a repeated name keeps the later value
  }
  // A colour record is at least its five-byte head.
  if (!arc.ReadValue(count) || count < 0 || !arc.HasBytes(uint64_t(count) * 5))
    return false;
  // The check above has tied the count to the data present, so a damaged count cannot ask for a
  // huge reserve.
  colourStock.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    cColor3D c; // mid grey, opaque
    if (!c.Load(arc))
      return false;
    colourStock.push_back(c);
  }
  // Comes last because the definition may read the variables, the colour stock and the matrix. A
  // definition that fails to compile does not fail the load; the element is then drawn without a
  // new program.
  Compile();
  return true;
}
