// The legacy element RUNIC3D: its record, its script fields and its replacement after loading.
#include "cAtomRunic3D.h"

#include "AtomHandles.h"
#include "LuaAtom.h"
#include "LuaFstruct.h"
#include "LuaVecMat.h"
#include "PickContext.h"
#include "Text1252.h"
#include "TraceOutput.h"
#include "cAtomLuaObj3D.h"
#include "cGlTrapCall.h"
#include "cLua.h"
#include "cVirtualArc.h"

#include <cmath>
#include <cstring>
#include <strings.h>
#include <utility>

namespace {

CabinetBodyCreator &CabinetCreator()
{
  static CabinetBodyCreator creator;
  return creator;
}

bool FinitePlacement(const cMatrix3D &m)
{
  for (double v : m.m)
    if (!std::isfinite(v))
      return false;
  return true;
}

template <typename T> T BlockValue(const std::vector<uint8_t> &block, size_t offset)
{
  T value{};
  std::memcpy(&value, block.data() + offset, sizeof value);
  return value;
}

// A panel thickness of the old body: values below 0.1, and values that are no number at all, give
// the fallback.
float Thickness(float stored, float fallback) { return std::isfinite(stored) && stored >= 0.1f ? stored : fallback; }

} // namespace

CabinetBodyCreator SetCabinetBodyCreator(CabinetBodyCreator creator)
{
  return std::exchange(CabinetCreator(), std::move(creator));
}

// ---- construction ------------------------------------------------------------------------------------

cAtomRunic3D::cAtomRunic3D() = default;

cAtomRunic3D::~cAtomRunic3D() { SetParamBlockSize(0); }

void cAtomRunic3D::SetParamBlockSize(uint32_t n)
{
  if (!block.empty())
    LuaUnregisterBlock(block.data());
  block.assign(n, 0);
  block.shrink_to_fit();
  // Scripts get the block's address as a light userdata: tools.fstruct reads within it only.
  if (!block.empty())
    LuaRegisterBlock(block.data(), block.size());
}

// ---- protocol ----------------------------------------------------------------------------------------

void cAtomRunic3D::Dump()
{
  TracePrintf("[virtual ATOM3D]\n");
  DumpBase();
  TracePrintf("[%s]\n", AtomTypeName(ATOM_RUNIC3D));
  Matrix3DTrace(placement);
  TracePrintf("zWordPrefix=%s\n", wordName.c_str());
}

void cAtomRunic3D::Draw(uint32_t)
{
  // Accepted or not, there is nothing to draw.
  CurrentTrap->BeginElement(this);
}

void cAtomRunic3D::EnumPoints()
{
  EmitPickPoint(float(placement.m[12]), float(placement.m[13]), float(placement.m[14]), 0);
}

void cAtomRunic3D::Transform3D(const cMatrix3D &transform)
{
  cAtom::Transform3D(transform); // the turn angle, when elements turn with their transforms
  Matrix3DMultiply(placement, transform);
}

bool cAtomRunic3D::Save(cVirtualArc &arc)
{
  return SaveHeader(arc) && material.Save(arc) && arc.WriteValue(kRecordMarker) && Matrix3DSave(placement, arc) &&
         arc.WriteValue(legacyValue) && arc.WriteString(wordName, "legacy word name") &&
         arc.WriteValue(uint32_t(block.size())) && (block.empty() || arc.Write(block.data(), uint32_t(block.size())));
}

bool cAtomRunic3D::Load(cVirtualArc &arc)
{
  SetParamBlockSize(0);
  uint8_t marker = 0;
  int32_t legacy = 0;
  uint32_t n = 0;
  std::string word;
  if (!LoadHeader(arc) || !material.Load(arc) || !arc.ReadValue(marker) || marker != kRecordMarker ||
      !Matrix3DLoadFinite(placement, arc) || !arc.ReadValue(legacy) ||
      !arc.ReadStdString(word, kMaxWordName + 1) || !arc.ReadValue(n) || n > kMaxBlock || !arc.HasBytes(n))
    return false;
  SetParamBlockSize(n);
  if (n > 0 && !arc.Read(block.data(), n)) {
    SetParamBlockSize(0);
    return false;
  }
  legacyValue = legacy;
  wordName = std::move(word);
  return true;
}

cAtom *cAtomRunic3D::Clone() const
{
  auto *copy = new cAtomRunic3D;
  copy->CopyHeader(*this);
  copy->material.Assign(material);
  copy->placement = placement;
  copy->wordName = wordName;
  copy->SetParamBlockSize(uint32_t(block.size()));
  if (!block.empty())
    std::memcpy(copy->block.data(), block.data(), block.size());
  return copy; // the legacy value stays 0
}

int cAtomRunic3D::LuaProperty(lua_State *L, const char *name)
{
  if (name && std::strcmp(name, "wordname") == 0) {
    lua_pushstring(L, wordName.c_str());
    return 1;
  }
  if (name && std::strcmp(name, "data") == 0) {
    if (block.empty())
      lua_pushnil(L);
    else
      lua_pushlightuserdata(L, block.data());
    return 1;
  }
  if (name && std::strcmp(name, "matrix") == 0) {
    LuaPushMat3(L, &placement);
    return 1;
  }
  return cAtom3D::LuaProperty(L, name);
}

// ---- replacement ---------------------------------------------------------------------------------

cAtom *cAtomRunic3D::ReplaceAfterLoad()
{
  if (strcasecmp(wordName.c_str(), "CORPUS50") == 0)
    return ReplaceCabinetBody();
  if (strcasecmp(wordName.c_str(), "FENETRE50") == 0)
    return ReplaceWindow();
  return ConvertByScript(wordName);
}

cAtom *cAtomRunic3D::ReplaceCabinetBody()
{
  if (block.size() < kCorpusMinBlock || BlockValue<int32_t>(block, 0) != int32_t(kCorpusTag))
    return nullptr;
  const CabinetBodyCreator &creator = CabinetCreator();
  if (!creator) {
    TracePrintf("RUNIC3D CORPUS50: no cabinet body to replace it with; kept\n");
    return nullptr;
  }
  cCabinetBodySetup setup;
  setup.flags = BlockValue<uint32_t>(block, 4);
  const float first = Thickness(BlockValue<float>(block, 8), 1.8f);
  const float second = Thickness(BlockValue<float>(block, 16), first);
  setup.parameters[0] = first;
  setup.parameters[1] = second;
  setup.parameters[2] = second / 2;
  setup.parameters[3] = 1.0f;
  Matrix3DScale(setup.placement, 100, 100, 100);
  Matrix3DMultiply(setup.placement, placement);
  const char *text = reinterpret_cast<const char *>(block.data()) + 20;
  setup.parameterText = mdlt::Utf8FromCp1252(std::string_view(text, strnlen(text, block.size() - 20)));
  return creator(setup);
}

cAtom *cAtomRunic3D::ReplaceWindow()
{
  // Its two factors lie at offsets 8 and 12: a shorter block has none.
  if (block.size() < kWindowMinBlock)
    return nullptr;
  const float w = BlockValue<float>(block, 8), h = BlockValue<float>(block, 12);
  cMatrix3D matrix;
  Matrix3DScale(matrix, w, h, 1);
  Matrix3DMultiply(matrix, placement);
  if (!FinitePlacement(matrix))
    return nullptr;
  cAtomLuaObj3D *window = cAtomLuaObj3D::Create("fabric/fenetre", "fenetre", &matrix);
  window->objFlags = 0;
  window->onTransfoPresent = window->modifyPresent = 1;
  window->SetColor(&material, 0);
  window->AfterTransform();
  return window;
}

namespace {

// What a conversion made stays the script's: the elements it made and left free are deleted when
// its state closes, but for the one taken.
class cConversionElements {
public:
  explicit cConversionElements(const cAtom *legacy) : legacy(legacy), firstSerial(AtomSerialCounter) {}
  ~cConversionElements()
  {
    // Free elements only, chosen before any is deleted: a group takes its children with it, and
    // those are not free themselves.
    std::vector<cAtom *> left;
    for (const cAtomHandle &handle : registered.Handles())
      if (cAtom *e = ResolveAtomHandle(handle); e && e != taken && e != legacy && IsMadeNow(e) && !e->owner &&
                                                 !IsAtomHeld(e) && !cAtomLoan::IsLent(e))
        left.push_back(e);
    for (cAtom *e : left)
      delete e;
  }
  bool IsMadeNow(const cAtom *e) const { return e->serialNumber >= firstSerial; }
  cAtom *taken = nullptr;

private:
  const cAtom *legacy;
  const int32_t firstSerial;
  // Only what was registered during the call is looked at: a load converting many elements
  // never walks the whole register for each.
  cAtomRegistrationLog registered;
};

} // namespace

cAtom *cAtomRunic3D::ConvertByScript(const std::string &word)
{
  // The conversion runs under a scripted element's event budget: a looping or memory-hungry
  // script stops with its error and the legacy element stays. The budget outlives the state.
  cScriptBudget budget(Obj3DEventLimits().instructions);
  cLua lua;
  if (!budget.Open(lua))
    return nullptr;
  lua_State *L = lua.State();
  if (!lua.DoFile("fabric/RnzToLua"))
    return nullptr; // reported
  if (!lua_isfunction(L, -1)) {
    TracePrintf("fabric/RnzToLua gives no conversion function; %s kept\n", word.c_str());
    return nullptr;
  }
  // While the script runs, the legacy element is lent: it can be neither destroyed nor linked.
  cLuaAtomLoan loan(this);
  cConversionElements made(this);
  LuaPushAtom(L, this);
  lua_pushstring(L, word.c_str());
  const int status = LuaDoCall(L, 2, 1);
  if (status != LUA_OK) {
    LuaReport(L, status);
    budget.Lift(L);
    return nullptr;
  }
  budget.Lift(L);
  cAtom *result = LuaToAtom(L, -1);
  if (!result)
    return nullptr; // a word the script does not know
  // Only an element the script made now and left free takes the legacy element's place: the
  // legacy element itself would be deleted under the reader, one in a list would be owned twice.
  if (result == this || result->owner || IsAtomHeld(result) || !made.IsMadeNow(result) ||
      cAtomLoan::IsLent(result)) {
    TracePrintf("fabric/RnzToLua: the element it gives for %s is not a new free element; %s kept\n", word.c_str(),
                word.c_str());
    return nullptr;
  }
  made.taken = result;
  lua_settop(L, 0);
  result->AfterTransform();
  return result; // taken before the state closes with `lua`
}
