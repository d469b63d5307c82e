// Element type ids, their keywords, and the factory table that element classes register into.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>

class cAtom;

// Type ids as they stand in element records. Ids 2 to 9 are unused; 0 ends a list and 3 marks a
// library link record. Above 1009: 2D kinds; 1: the group; other ids below 49: 3D kinds.
enum AtomTypeId : int32_t {
  ATOM_END_OF_LIST = 0,
  ATOM_GROUP = 1,
  ATOM_LIBRARY_LINK = 3,
  ATOM_GROUND3D = 10,
  ATOM_BOX3D = 11,
  ATOM_SPOT3D = 12,
  ATOM_SPHERE3D = 13,
  ATOM_CYLINDER3D = 14,
  ATOM_TORUS3D = 15,
  ATOM_POLYG3D = 16,
  ATOM_WALLS3D = 17,
  ATOM_GRID3D = 18,
  ATOM_POLYH3D = 19,
  ATOM_TUBE3D = 20,
  ATOM_ROT3D = 21,
  ATOM_RUNIC3D = 22,
  ATOM_PRISM3D = 23,
  ATOM_SBEZIER3D = 24,
  ATOM_LINE3D = 25,
  ATOM_LSPLINE3D = 26,
  ATOM_SSPLINE3D = 27,
  ATOM_ARC3D = 28,
  ATOM_ARCCONE3D = 29,
  ATOM_ANIM3D = 30,
  ATOM_TEXT3D = 31,
  ATOM_LBEZIER3D = 32,
  ATOM_REPEAT = 33,
  ATOM_DIM3D = 34,
  ATOM_SKY3D = 35,
  ATOM_VOLOFFSET3D = 36,
  ATOM_PARAM3D = 37, // keyword only: no class, CreateAtom gives null
  ATOM_CORPUS3D = 38,
  ATOM_LUA3D = 39,
  ATOM_MESH3D = 40,
  ATOM_BOOL3D = 41,
  ATOM_MULTI3D = 42,
  ATOM_POSTER3D = 43,
  ATOM_LOBJ3D = 44,
  ATOM_LGROUP3D = 45,
  ATOM_LINKVIEW3D = 46,
  ATOM_INDEXED3D = 47,
  ATOM_CUT3D = 48,
  ATOM_POLYG2D = 1010,
  ATOM_BMP2D = 1011,
  ATOM_2DVIEW3D = 1012,
  ATOM_TEXT2D = 1013,
  ATOM_2DSCENE3D = 1014,
  ATOM_DIM2D = 1015,
  ATOM_ARC2D = 1016,
  ATOM_LINE2D = 1017,
  ATOM_TABLE2D = 1018,
  ATOM_ARCDIM2D = 1019,
  ATOM_LABEL2D = 1020,
};

// Keyword of a type id ("GROUP", "BOX3D", ...); "error" for an id that has none. Static text.
const char *AtomTypeName(int32_t typeId);

// True for the ids of the table above that name an element kind (PARAM3D included, 0 and 3 not).
bool IsKnownAtomType(int32_t typeId);

// Makes an empty element of a kind; the caller owns it. Each folder of element classes exports one
// function that registers its classes, and the program's main calls them in the order of the folders
// (a static registrar object would be dropped by the linker from a static library).
using AtomFactory = std::function<cAtom *()>;

// Registers the factory of a type id, replacing any earlier one, and answers the one it replaced
// (empty when none), so a test can put the table back as it was; an empty factory removes the
// registration. Registering for an id that
// names no element kind (0, 2 to 9, 37, ids outside the table) is refused: answers empty and
// registers nothing. User-interface thread only.
AtomFactory RegisterAtomClass(int32_t typeId, AtomFactory factory);
// A factory that keeps no state (a function of cAtom *(), a lambda that captures nothing) is held
// as a plain function pointer, which reading a record calls directly; registered and answered as
// above (what it answers holds the function pointer). An empty function object that is no such
// function (a lambda answering a derived class) is made afresh, default-constructed, at each call.
using AtomMaker = cAtom *(*)();
template <typename F>
  requires(!std::is_same_v<std::decay_t<F>, AtomFactory> && !std::is_same_v<std::decay_t<F>, std::nullptr_t> &&
           (std::is_convertible_v<F, AtomMaker> ||
            (std::is_empty_v<std::decay_t<F>> && std::is_default_constructible_v<std::decay_t<F>> &&
             std::is_invocable_r_v<cAtom *, std::decay_t<F> &>)))
AtomFactory RegisterAtomClass(int32_t typeId, F &&creator)
{
  if constexpr (std::is_convertible_v<F, AtomMaker>)
    return RegisterAtomClass(typeId, AtomFactory(static_cast<AtomMaker>(creator)));
  else
    return RegisterAtomClass(typeId, AtomFactory(static_cast<AtomMaker>([]() -> cAtom * {
                               std::decay_t<F> make;
                               return make();
                             })));
}

// A new empty element of the kind, with the next serial number; null for ids without a
// registered class (0, 2 to 9, 37, unknown ids). The group (1) is always registered.
cAtom *CreateAtom(int32_t typeId);
