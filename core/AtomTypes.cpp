// The keyword table of element type ids and the factory table of element classes.
#include "AtomTypes.h"

#include "cAtomList.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

struct TypeName {
  int32_t id;
  const char *keyword;
};

// Sorted by id; every entry names a kind (no sentinel: a search that runs off the end finds none).
constexpr std::array<TypeName, 51> kTypeNames = {{
    {ATOM_GROUP, "GROUP"},         {ATOM_GROUND3D, "GROUND3D"},   {ATOM_BOX3D, "BOX3D"},
    {ATOM_SPOT3D, "SPOT3D"},       {ATOM_SPHERE3D, "SPHERE3D"},   {ATOM_CYLINDER3D, "CYLINDER3D"},
    {ATOM_TORUS3D, "TORUS3D"},     {ATOM_POLYG3D, "POLYG3D"},     {ATOM_WALLS3D, "WALLS3D"},
    {ATOM_GRID3D, "GRID3D"},       {ATOM_POLYH3D, "POLYH3D"},     {ATOM_TUBE3D, "TUBE3D"},
    {ATOM_ROT3D, "ROT3D"},         {ATOM_RUNIC3D, "RUNIC3D"},     {ATOM_PRISM3D, "PRISM3D"},
    {ATOM_SBEZIER3D, "SBEZIER3D"}, {ATOM_LINE3D, "LINE3D"},       {ATOM_LSPLINE3D, "LSPLINE3D"},
    {ATOM_SSPLINE3D, "SSPLINE3D"}, {ATOM_ARC3D, "ARC3D"},         {ATOM_ARCCONE3D, "ARCCONE3D"},
    {ATOM_ANIM3D, "ANIM3D"},       {ATOM_TEXT3D, "TEXT3D"},       {ATOM_LBEZIER3D, "LBEZIER3D"},
    {ATOM_REPEAT, "REPEAT"},       {ATOM_DIM3D, "DIM3D"},         {ATOM_SKY3D, "SKY3D"},
    {ATOM_VOLOFFSET3D, "VOLOFFSET3D"}, {ATOM_PARAM3D, "PARAM3D"}, {ATOM_CORPUS3D, "CORPUS3D"},
    {ATOM_LUA3D, "LUA3D"},         {ATOM_MESH3D, "MESH3D"},       {ATOM_BOOL3D, "BOOL3D"},
    {ATOM_MULTI3D, "MULTI3D"},     {ATOM_POSTER3D, "POSTER3D"},   {ATOM_LOBJ3D, "LOBJ3D"},
    {ATOM_LGROUP3D, "LGROUP3D"},   {ATOM_LINKVIEW3D, "LINKVIEW3D"}, {ATOM_INDEXED3D, "INDEXED3D"},
    {ATOM_CUT3D, "CUT3D"},         {ATOM_POLYG2D, "POLYG2D"},     {ATOM_BMP2D, "BMP2D"},
    {ATOM_2DVIEW3D, "2DVIEW3D"},   {ATOM_TEXT2D, "TEXT2D"},       {ATOM_2DSCENE3D, "2DSCENE3D"},
    {ATOM_DIM2D, "DIM2D"},         {ATOM_ARC2D, "ARC2D"},         {ATOM_LINE2D, "LINE2D"},
    {ATOM_TABLE2D, "TABLE2D"},     {ATOM_ARCDIM2D, "ARCDIM2D"},   {ATOM_LABEL2D, "LABEL2D"},
}};

constexpr bool SortedAndNamed()
{
  for (size_t i = 0; i < kTypeNames.size(); ++i)
    if (!kTypeNames[i].keyword || (i > 0 && kTypeNames[i - 1].id >= kTypeNames[i].id))
      return false;
  return true;
}
static_assert(SortedAndNamed(), "the keyword table must be sorted by id and name every entry");

const TypeName *FindType(int32_t id)
{
  const auto *it = std::lower_bound(kTypeNames.begin(), kTypeNames.end(), id,
                                    [](const TypeName &t, int32_t wanted) { return t.id < wanted; });
  return it != kTypeNames.end() && it->id == id ? it : nullptr;
}

// The factory table, flat: one slot per id of the 3D and group kinds (0 to 48) and one per id of
// the 2D kinds (1010 to 1020), so that reading an element finds its class without a search. A
// factory that is a plain function pointer is also kept as one, called without std::function.
struct FactorySlot {
  AtomFactory factory;
  AtomMaker creator = nullptr; // the factory's function pointer, when it is one

  void Set(AtomFactory newFactory)
  {
    factory = std::move(newFactory);
    const AtomMaker *pointer = factory.target<AtomMaker>();
    creator = pointer ? *pointer : nullptr;
  }
};

class FactoryTable {
public:
  FactoryTable()
  {
    low[ATOM_GROUP].Set(AtomFactory(static_cast<AtomMaker>([]() -> cAtom * { return new cAtomList; })));
  }
  // The slot of an id, or null for ids outside both ranges.
  FactorySlot *Slot(int32_t id)
  {
    if (id >= 0 && id < int32_t(low.size()))
      return &low[size_t(id)];
    if (id >= kFirst2D && id < kFirst2D + int32_t(high.size()))
      return &high[size_t(id - kFirst2D)];
    return nullptr;
  }

private:
  static constexpr int32_t kFirst2D = ATOM_POLYG2D;
  std::array<FactorySlot, ATOM_CUT3D + 1> low;
  std::array<FactorySlot, ATOM_LABEL2D - ATOM_POLYG2D + 1> high;
};

FactoryTable &Factories()
{
  static FactoryTable factories;
  return factories;
}

} // namespace

const char *AtomTypeName(int32_t typeId)
{
  const TypeName *t = FindType(typeId);
  return t ? t->keyword : "error";
}

bool IsKnownAtomType(int32_t typeId) { return FindType(typeId) != nullptr; }

AtomFactory RegisterAtomClass(int32_t typeId, AtomFactory factory)
{
  if (!IsKnownAtomType(typeId) || typeId == ATOM_PARAM3D)
    return {};
  FactorySlot *slot = Factories().Slot(typeId);
  if (!slot)
    return {};
  AtomFactory previous = std::move(slot->factory);
  slot->Set(std::move(factory));
  return previous;
}

cAtom *CreateAtom(int32_t typeId)
{
  const FactorySlot *slot = Factories().Slot(typeId);
  if (!slot)
    return nullptr;
  if (slot->creator)
    return slot->creator();
  return slot->factory ? slot->factory() : nullptr;
}
