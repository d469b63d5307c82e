// The LGROUP3D element: its lists, the scale it absorbs, its module events and script methods.
#include "cAtomLuaGroup3D.h"

#include "AtomStream.h"
#include "ExtentPass.h"
#include "LuaAtom.h"
#include "LuaVecMat.h"
#include "PickContext.h"
#include "TraceOutput.h"
#include "cAtomLuaObj3D.h"
#include "cGlTrapCall.h"
#include "cGlTrapSelect.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Scales at or below 2^-23 count as zero in AbsorbScale, which then divides by nothing.
constexpr float kTiny = 1.0f / 8388608.0f; // 2^-23

// Writes just the diagonal, so it relies on a default cMatrix3D being the identity elsewhere.
cMatrix3D Diagonal(const float v[3])
{
  cMatrix3D d;
  d.m[0] = v[0], d.m[5] = v[1], d.m[10] = v[2];
  return d;
}

// Reads one group record and moves its children into `list`; anything but a group fails.
bool ReadListInto(cVirtualArc &arc, cAtomList &list)
{
  // The pointer owns the record until the end, so a wrong type is deleted on the early return.
  std::unique_ptr<cAtom> read(ReadAtom(arc));
  if (!read || read->TypeId() != ATOM_GROUP || !read->IsList())
    return false;
  auto *group = static_cast<cAtomList *>(read.get());
  // The old children go only once the record has proved to be a group; a failed read leaves `list`
  // as it was.
  list.DeleteAll();
  return list.AppendChain(group->TakeAll());
}

} // namespace

cAtomLuaGroup3D::cAtomLuaGroup3D() = default;

// The body runs before any member is destroyed, so the children go while both lists and their
// member marks still exist.
cAtomLuaGroup3D::~cAtomLuaGroup3D()
{
  mainList.DeleteAll();
  auxList.DeleteAll();
}

void cAtomLuaGroup3D::InitFromModule(const std::string &module, const std::string &object, const cMatrix3D &placement)
{
  modulePath = module;
  objectName = object;
  // AbsorbScale multiplies into the size, so it has to start at 1.
  size[0] = size[1] = size[2] = 1;
  // 1 means "not known to be missing": the first event looks the function up and RunEvent then
  // stores what it found.
  onTransfoPresent = modifyPresent = 1;
  Matrix3DIdentity(m_matrix);
  // The base version is named explicitly; the element's own Transform3D could run OnTransfo here.
  cAtomMat3D::Transform3D(placement);
  Matrix3DDecompose(m_matrix, nullptr, nullptr);
  float v[3];
  AbsorbScale(v);
}

// Divides the scale out of the matrix and multiplies it into the size, so successive scalings
// accumulate. With scale (2, 1, 0.5) and size (1, 3, 4), the inverse is (0.5, 1, 2) and the size
// becomes (2, 3, 2).
void cAtomLuaGroup3D::AbsorbScale(float v[3])
{
  Matrix3DGetScale(m_matrix, v);
  float inverse[3];
  for (int i = 0; i < 3; ++i)
    inverse[i] = std::fabs(v[i]) <= kTiny ? 1.0f : 1.0f / v[i];
  // Pre-multiplying acts along the element's own axes, before its rotation, which is where the
  // scale was measured.
  Matrix3DPreMultiply(m_matrix, Diagonal(inverse));
  for (int i = 0; i < 3; ++i)
    size[i] *= v[i];
}

void cAtomLuaGroup3D::Refresh() { TransformWith(nullptr); }

void cAtomLuaGroup3D::Transform3D(const cMatrix3D &transform) { TransformWith(&transform); }

// Common path of Transform3D and Refresh. A transform that leaves unit axes ends after the base
// call; otherwise the scale moves into the size and the children, and OnTransfo may run. A null
// transform skips that early return, so the event gets its chance even when the scale is 1.
void cAtomLuaGroup3D::TransformWith(const cMatrix3D *transform)
{
  if (transform) {
    cAtomMat3D::Transform3D(*transform); // the placement and the turn angle
    if (Matrix3DHasUnitAxes(m_matrix))
      return;
  }
  Matrix3DDecompose(m_matrix, nullptr, nullptr);
  float v[3];
  AbsorbScale(v);
  // The children live in the placement's local space. Once the matrix has lost the scale they must
  // take it themselves to keep their shown size: for x scaled by 2, a child 1 wide becomes 2 wide
  // under a unit matrix.
  const cMatrix3D stretch = Diagonal(v);
  // With the flag, OnTransfo sees children already stretched; without it, the stretch comes last
  // and also reaches children the event has just added.
  const bool scaleFirst = (groupFlags & kFlagScaleFirst) != 0;
  if (scaleFirst)
    mainList.Transform3D(stretch);
  // In debug mode the event is tried even when known to be absent, so that the lookup's messages
  // appear.
  if (LuaDebugEnabled() || onTransfoPresent == 1) {
    // The outcome is not used: the stretch below follows even when the event fails.
    bool ok = false;
    RunEvent(Event::Transfo, ok);
  }
  if (!scaleFirst)
    mainList.Transform3D(stretch);
}

bool cAtomLuaGroup3D::PushEvent(cLua &lua, const char *event)
{
  if (modulePath.empty())
    return false;
  // PushModuleEvent fills the placeholders by position: event, object, module; then module; then
  // object, module; then module, object, event. Any reordering here must be matched there.
  static const cModuleEventTexts kTexts{
      "Call function '%s(atom)' for '%s' in '%s'",
      "The module '%s' must return a table of available objects tables.\n",
      "Field '%s' absent in returned interface table '%s'.\n",
      "Lua object '%s': type '%s' : function %s(...) not found.\n",
  };
  return PushModuleEvent(lua, modulePath, objectName, event, kTexts);
}

// Runs one event in a script state of its own, under a budget. `ok` ends true only when the
// function exists and finished without failure; an absent function gives 0 and false without the
// error trace below.
int64_t cAtomLuaGroup3D::RunEvent(Event event, bool &ok)
{
  ok = false;
  // Indexed by the Event value, so the order must follow the enum.
  static const char *const kNames[] = {"OnTransfo", "CanModify", "OnModify"};
  const char *name = kNames[int(event)];
  cScriptedEventScope scope(this, event == Event::CanModify ? Obj3DEventLimits().canModifyInstructions
                                                            : Obj3DEventLimits().instructions);
  if (!scope.Open()) {
    TracePrintf("Error in module '%s', object '%s', event '%s'.\n", modulePath.c_str(), objectName.c_str(), name);
    return 0;
  }
  lua_State *L = scope.State();
  cLua lua(L);
  int64_t answer = 0;
  bool failed = false, found = false;
  try {
    // The result is remembered to skip later lookups. CanModify and OnModify share modifyPresent,
    // and a module that fails to load counts as absent too.
    found = PushEvent(lua, name);
    (event == Event::Transfo ? onTransfoPresent : modifyPresent) = found ? 1 : 0;
    if (found) {
      LuaPushAtom(L, this);
      const int status = LuaDoCall(L, 1, event == Event::Transfo ? 0 : 1);
      if (status != LUA_OK) {
        // The limits are lifted before reporting, since building the report may need memory that
        // the event has used up.
        scope.Lift();
        LuaReport(L, status);
        failed = true;
      } else if (event == Event::Transfo) {
        LuaDebugPrintf("LGROUP3D: OnTransfo");
      } else {
        const int type = lua_type(L, -1);
        if (event == Event::CanModify) {
          if (type == LUA_TBOOLEAN)
            answer = lua_toboolean(L, -1);
          else
            TracePrintf("Error in module '%s', object '%s', event 'CanModify' : not a boolean return value.\n",
                        modulePath.c_str(), objectName.c_str());
        } else if (type == LUA_TBOOLEAN) {
          // OnModify may also answer nothing (0) or a whole number: 2.0 gives 2, while 2.5 makes
          // the event fail.
          answer = lua_toboolean(L, -1);
        } else if (type != LUA_TNIL && !ScriptIntegralAnswer(L, -1, answer)) {
          failed = true;
        }
        lua_pop(L, 1);
      }
    }
  } catch (const std::exception &) {
    failed = true;
  }
  // Reached on every path after the call, including an exception, so the limits no longer apply
  // while the state closes.
  scope.Lift();
  if (failed) {
    TracePrintf("Error in module '%s', object '%s', event '%s'.\n", modulePath.c_str(), objectName.c_str(), name);
    if (event == Event::CanModify && found)
      TracePrintf("Error in module '%s', object '%s', event 'CanModify' : not a boolean return value.\n",
                  modulePath.c_str(), objectName.c_str());
    return 0;
  }
  ok = found;
  return answer;
}

bool cAtomLuaGroup3D::CanModify(int32_t, intptr_t)
{
  if (modifyPresent == 0 && !LuaDebugEnabled())
    return false;
  bool ok = false;
  return RunEvent(Event::CanModify, ok) != 0 && ok;
}

int32_t cAtomLuaGroup3D::Edit(void *, void *)
{
  if (modifyPresent == 0 && !LuaDebugEnabled())
    return 0;
  bool ok = false;
  const int64_t answer = RunEvent(Event::Modify, ok);
  // An answer outside 32 bits becomes 1, as a plain cast could lose it: 4294967296 would turn into
  // 0, meaning "nothing modified".
  return ok && answer != 0 ? (answer > INT32_MAX || answer < INT32_MIN ? 1 : int32_t(answer)) : 0;
}

// ---- drawing, points, extent ---------------------------------------------------------------------------

void cAtomLuaGroup3D::Draw(uint32_t flags)
{
  cGlTrapCall *trap = CurrentTrap;
  if (mainList.First()) {
    trap->PushMatrix();
    trap->MultMatrix(m_matrix.m);
    // Only this draw mode shows the highlight, so the children are drawn one by one here; a
    // `highlighted` of 0 matches none.
    if (CurrentDrawMode == 4) {
      for (cAtom *c = mainList.First(); c; c = c->next) {
        if (highlighted != 0 && c->serialNumber == highlighted) {
          SelectionHighlightColour(0.2, 1.0, 0.3);
          c->Draw(flags);
          SelectionHighlightColour(0.8, 0.3, 0.2);
        } else {
          c->Draw(flags);
        }
      }
    } else {
      mainList.Draw(flags);
    }
    trap->PopMatrix();
    return;
  }
  // Without children a wire cube stands in for the element.
  if (!trap->BeginElement(this))
    return;
  ApplyMaterial(material);
  trap->PushMatrix();
  // The size comes first, then the placement. The matrix holds no scale, so the unit cube needs
  // the size here; real children have already been stretched.
  cMatrix3D placed = Diagonal(size);
  Matrix3DMultiply(placed, m_matrix);
  trap->MultMatrix(placed.m);
  DrawUnitCubeWire();
  trap->PopMatrix();
}

void cAtomLuaGroup3D::EnumPoints()
{
  // An empty group has no child points to offer, so it falls back to the box corners as well.
  if ((groupFlags & kFlagBoxSnap) || !mainList.First()) {
    cBoundBox3D box;
    if ((groupFlags & kFlagSizeBox) || !mainList.First()) {
      box.Add(0, 0, 0);
      box.Add(size[0], size[1], size[2]);
    } else {
      mainList.ExtentPoints(nullptr, box);
    }
    // An empty box or one shrunk to a point would give eight coinciding corners, so the unit cube
    // replaces it. A box flat along one or two axes is kept.
    if (box.empty || (box.minX == box.maxX && box.minY == box.maxY && box.minZ == box.maxZ)) {
      box = cBoundBox3D();
      box.Add(0, 0, 0);
      box.Add(1, 1, 1);
    }
    // Bits 0, 1 and 2 of `i` choose the maximum in x, y and z: 5 gives (maxX, minY, maxZ). The
    // corners are local until the placement is applied.
    for (int i = 0; i < 8; ++i) {
      cVector3D corner{i & 1 ? box.maxX : box.minX, i & 2 ? box.maxY : box.minY, i & 4 ? box.maxZ : box.minZ};
      Matrix3DTransformPoint(m_matrix, corner);
      EmitPickPoint(corner.x, corner.y, corner.z, 0);
    }
    return;
  }
  // Must be paired with PopPointMatrix, or later elements' points would be placed through this
  // matrix.
  PushPointMatrix(m_matrix);
  // The children's points stay the points of this element (which the page holds).
  for (cAtom *c = mainList.First(); c; c = c->next)
    c->EnumPoints();
  PopPointMatrix();
}

void cAtomLuaGroup3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  cMatrix3D placed = m_matrix;
  if (!(groupFlags & kFlagSizeBox) && mainList.First()) {
    if (outer)
      Matrix3DMultiply(placed, *outer);
    mainList.ExtentPoints(&placed, box);
    return;
  }
  // Turns the unit cube's corners, added below, into those of the size box; `outer` goes to the
  // pass separately.
  Matrix3DPreMultiply(placed, Diagonal(size));
  cExtentPass pass(&placed, outer, box);
  for (int i = 0; i < 8; ++i)
    AddExtentPoint(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
}

// The element's own colour changes even when the lock keeps the children's.
void cAtomLuaGroup3D::SetColor(const cColor3D *source, uint32_t flags)
{
  cAtom3D::SetColor(source, flags);
  if (!(groupFlags & kFlagColorLock))
    mainList.SetColor(source, flags);
}

void cAtomLuaGroup3D::Select(bool select)
{
  cAtom::Select(select);
  // The auxiliary list is not told about the selection.
  mainList.Select(select);
}

// ---- copies --------------------------------------------------------------------------------------------

cAtom *cAtomLuaGroup3D::Clone() const
{
  // `highlighted` is not copied, so the clone starts with no highlighted child.
  auto *copy = new cAtomLuaGroup3D;
  copy->CopyFrom(*this);
  copy->groupFlags = groupFlags;
  copy->modulePath = modulePath;
  copy->objectName = objectName;
  std::copy(size, size + 3, copy->size);
  copy->variables = variables;
  copy->mainList.CopyFrom(mainList);
  copy->auxList.CopyFrom(auxList);
  copy->onTransfoPresent = onTransfoPresent;
  copy->modifyPresent = modifyPresent;
  return copy;
}

cAtomList *cAtomLuaGroup3D::ConvertToGroup() const
{
  auto group = std::make_unique<cAtomList>();
  group->flags = 0;
  for (const cAtom *c = mainList.First(); c; c = c->next)
    if (cAtom *copy = c->Clone())
      group->Append(copy);
  if (auxList.First()) {
    auto aux = std::make_unique<cAtomList>();
    aux->CopyFrom(auxList);
    group->Prepend(aux.release());
  }
  if (Name())
    group->SetName(Name(), true); // whole characters, as every element name
  // The size is not applied, because the children already carry it. The auxiliary group is moved
  // as one member.
  for (cAtom *c = group->First(); c; c = c->next)
    c->Transform3D(m_matrix);
  group->roty = roty;
  return group.release();
}

void cAtomLuaGroup3D::Dump()
{
  cAtomMat3D::Dump();
  TracePrintf("---cAtomLuaGroup3D---\n");
  TracePrintf("Source = %s\n", modulePath.substr(0, 32).c_str());
  TracePrintf("Object = %s\n", objectName.c_str());
  TracePrintf("Flags = %u\n", groupFlags);
  TracePrintf("%d atoms in list.\n", int(mainList.Count()));
  TracePrintf("%d atoms in auxilary list.\n", int(auxList.Count()));
  TracePrintf("Size = { %.2f, %.2f, %.2f }\n", size[0], size[1], size[2]);
  TracePrintf("Internal variables count = %d\n{\n", int(variables.size()));
  for (const auto &[name, value] : variables)
    TracePrintf("   %s = %s\n", name.c_str(), value.c_str());
  TracePrintf("}\n");
}

// ---- record --------------------------------------------------------------------------------------------

bool cAtomLuaGroup3D::Save(cVirtualArc &arc)
{
  // Load reads the same fields in the same order; new records carry the two-list marker even when
  // the auxiliary list is empty.
  if (!cAtomMat3D::Save(arc) || !arc.WriteValue(kMarkerTwoLists) || !arc.WriteValue(int32_t(groupFlags)) ||
      !arc.Write(size, sizeof size) || !arc.WriteString(modulePath) || !arc.WriteString(objectName) ||
      !mainList.Save(arc) || !auxList.Save(arc) || !arc.WriteValue(int32_t(variables.size())))
    return false;
  for (const auto &[name, value] : variables)
    if (!arc.WriteString(name) || !arc.WriteString(value))
      return false;
  return true;
}

bool cAtomLuaGroup3D::Load(cVirtualArc &arc)
{
  // Cleared first because the element may already hold content. A failure further on leaves it
  // partly filled.
  variables.clear();
  mainList.DeleteAll();
  auxList.DeleteAll();
  onTransfoPresent = modifyPresent = 1;
  uint8_t marker = 0;
  int32_t storedFlags = 0, count = 0;
  // The conditions run left to right in record order. A one-list record skips the auxiliary read,
  // and the count must be backed by at least two bytes per variable, so 1000 variables need 2000
  // bytes left before the loop starts.
  if (!cAtomMat3D::Load(arc) || !arc.ReadValue(marker) || (marker != kMarkerOneList && marker != kMarkerTwoLists) ||
      !arc.ReadValue(storedFlags) || !arc.Read(size, sizeof size) ||
      !arc.ReadStdString(modulePath, kMaxModulePath) || !arc.ReadStdString(objectName, kMaxObjectName) ||
      !ReadListInto(arc, mainList) || (marker == kMarkerTwoLists && !ReadListInto(arc, auxList)) ||
      !arc.ReadValue(count) || count < 0 || !arc.HasBytes(uint64_t(count) * 2))
    return false;
  groupFlags = uint32_t(storedFlags);
  for (int32_t i = 0; i < count; ++i) {
    std::string name, value;
    if (!arc.ReadStdString(name, kMaxVariableName) || !arc.ReadStdString(value, kMaxVariableValue))
      return false;
    // A repeated name keeps the later value.
    variables[name] = std::move(value);
  }
  return true;
}

// ---- script methods ------------------------------------------------------------------------------------

namespace {

// The values index kMethodNames and travel as the closure's upvalue, so both must keep the same
// order.
enum Method {
  kConvert2group,
  kGet,
  kGetAtomList,
  kGetAuxList,
  kGetFileName,
  kGetFlags,
  kGetSize,
  kGetTypeName,
  kList,
  kRefresh,
  kSet,
  kSetFlags,
  kSetSize,
  kSuperSelectUID,
};
// Must stay byte-sorted for the binary search in LuaMethod.
constexpr std::array<const char *, 14> kMethodNames = {
    "convert2group", "get",  "getAtomList", "getAuxList", "getFileName", "getFlags", "getSize",
    "getTypeName",   "list", "refresh",     "set",        "setFlags",    "setSize",  "superSelectUID",
};

int LuaGroup3DMethod(lua_State *L)
{
  const int method = int(lua_tointeger(L, lua_upvalueindex(1)));
  cAtom *atom = LuaToAtom(L, 1);
  // Gives null both for a null reference and for an element of another class.
  auto *e = dynamic_cast<cAtomLuaGroup3D *>(atom);
  if (!e)
    return luaL_error(L, "Invalid reference to NULL Atom");
  cLua lua(L);
  switch (method) {
  case kGet: return lua.GetVariable(e->variables, 2, lua_gettop(L) >= 3 ? 3 : 0);
  case kSet:
    lua.SetVariable(e->variables, 2, 3);
    return 0;
  case kSetFlags: {
    // Takes the last argument and replaces all four flags: "at" gives 1 + 8 = 9, and an empty text
    // clears them.
    const char *text = luaL_checkstring(L, lua_gettop(L));
    e->groupFlags = (std::strchr(text, 'a') ? 1u : 0u) | (std::strchr(text, 'c') ? 2u : 0u) |
                    (std::strchr(text, 'b') ? 4u : 0u) | (std::strchr(text, 't') ? 8u : 0u);
    return 0;
  }
  case kGetFlags: {
    std::string letters;
    const char kLetters[] = {'a', 'c', 'b', 't'};
    for (int bit = 0; bit < 4; ++bit)
      if (e->groupFlags & (1u << bit))
        letters += kLetters[bit];
    lua_pushlstring(L, letters.data(), letters.size());
    return 1;
  }
  // Hands over the member list itself, so a script's edits act directly on the element's children.
  case kGetAtomList: LuaPushAtom(L, &e->mainList); return 1;
  case kGetAuxList: LuaPushAtom(L, &e->auxList); return 1;
  case kGetSize: {
    cVertex3D v;
    v.x = e->size[0], v.y = e->size[1], v.z = e->size[2];
    LuaPushVec3(L, &v);
    return 1;
  }
  case kSetSize: {
    lua_settop(L, 2);
    cVertex3D v;
    lua.PopVec3OrTable(v);
    // Stores the numbers only; neither the placement nor the children change here.
    e->size[0] = v.x, e->size[1] = v.y, e->size[2] = v.z;
    return 0;
  }
  case kRefresh: e->Refresh(); return 0;
  case kGetFileName: lua_pushlstring(L, e->modulePath.data(), e->modulePath.size()); return 1;
  case kGetTypeName: lua_pushlstring(L, e->objectName.data(), e->objectName.size()); return 1;
  case kList: {
    // The group iterator of the main list.
    lua_settop(L, 0);
    if (e->mainList.LuaMethod(L, "list") != 1)
      return luaL_error(L, "list: no group iterator");
    LuaPushAtom(L, &e->mainList);
    lua_call(L, 1, LUA_MULTRET);
    return lua_gettop(L);
  }
  case kConvert2group: {
    cAtomList *group = e->ConvertToGroup();
    LuaPushAtom(L, group);
    return 1;
  }
  // The serial number that Draw compares; 0 turns the highlight off.
  case kSuperSelectUID: e->highlighted = int32_t(luaL_checkinteger(L, 2)); return 0;
  }
  return 0;
}

} // namespace

size_t LuaGroup3DMethodCount() { return kMethodNames.size(); }
// `i` is not checked and must be below LuaGroup3DMethodCount().
const char *LuaGroup3DMethodName(size_t i) { return kMethodNames[i]; }

int cAtomLuaGroup3D::LuaMethod(lua_State *L, const char *name)
{
  if (name) {
    const auto it = std::lower_bound(kMethodNames.begin(), kMethodNames.end(), name,
                                     [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
    if (it != kMethodNames.end() && std::strcmp(*it, name) == 0) {
      // The name's index becomes the upvalue by which the one C function picks its case; names not
      // found go on to the base class.
      lua_pushinteger(L, lua_Integer(it - kMethodNames.begin()));
      lua_pushcclosure(L, LuaGroup3DMethod, 1);
      return 1;
    }
  }
  return cAtomMat3D::LuaMethod(L, name);
}
