// Element references of scripts: the script type "atom_metatable", how bindings push and check
// references, the common element methods and the element host that element classes reach through
// the core's script-host interface.
#pragma once

#include <lua.hpp>

#include "AtomHandles.h"

#include <cstdint>

class cAtom;
class cColor3D;

inline constexpr const char *kAtomMetatable = "atom_metatable";
inline constexpr const char *kNullAtomMessage = "Invalid reference to NULL Atom";

// The userdata block of a reference (no user value, so the debug library's setuservalue answers
// fail on it: nothing is kept beside it, and the smaller blocks of a script making many references
// bring the collector round less often). A reference never owns its element: it holds the element's
// address and the life number of a weak handle (AtomHandles.h), so a reference whose element was
// deleted by anything (another reference's destroy, its page or group, the user) is known as such
// and raises "Invalid reference to NULL Atom" instead of reaching freed memory. `element` is null
// after destroy through this reference.
struct LuaAtomRef {
  static constexpr uint32_t kTag = 0x41746f6d; // "Atom": set by LuaPushAtom, see `tag`
  cAtom *element;
  uint64_t life;
  uint32_t slot;
  // kTag in every reference: LuaCheckAtom recognises a live reference by the size of its block,
  // this word and its handle resolving to a live element, which needs no call into Lua for its
  // metatable (see there).
  uint32_t tag;
};

// Pushes a new reference (a new userdata on every call) to the element; null gives a reference
// on which every method raises "Invalid reference to NULL Atom".
void LuaPushAtom(lua_State *L, cAtom *element);
// LuaPushAtom for the element a C++ caller lends to a state for the state's whole life (the
// element of an event whose state closes with it): the reference answers as any other (getmetatable
// gives "atom_metatable"; the same methods, values and errors), but its metatable is its own, whose
// __index is a table of the methods its class answers by name alone, filled at their first
// look-up, so that the next ones need no call. Only for an element that outlives the state and is
// lent (cAtomLoan) until the state is closed, its finalisers run: the reference never goes stale,
// as the table could not tell. A script that changes "atom_metatable" itself (a wrapped __index,
// a new metamethod) changes it for the other references only: this one keeps its own.
void LuaPushLentAtom(lua_State *L, cAtom *element);
// True when the value at index is a reference (live, null or stale).
bool LuaIsAtomReference(lua_State *L, int index);
// LuaPushAtom, the metatable taken from the valid index `metatable` (Atom's upvalue) when it is
// the state's "atom_metatable"; from the registry when it is any other value.
void LuaPushAtomWithMetatableAt(lua_State *L, cAtom *element, int metatable);
// The error of LuaCheckAtom for the value at index: the standard type error naming
// "atom_metatable" when the value is no reference (its metatable decides), else "Invalid
// reference to NULL Atom".
[[noreturn, gnu::cold]] void LuaRaiseBadAtom(lua_State *L, int index);
// The reference at index when LuaCheckAtom would answer it, else null (no error).
inline LuaAtomRef *LuaToLiveAtomRef(lua_State *L, int index)
{
  auto *ref = static_cast<LuaAtomRef *>(lua_touserdata(L, index));
  if (!ref || lua_rawlen(L, index) != sizeof(LuaAtomRef) || ref->tag != LuaAtomRef::kTag ||
      !ResolveAtomHandle({ref->element, ref->life, ref->slot}))
    return nullptr;
  return ref;
}
// The reference at index with a live element: a value that is no reference raises the standard
// type error naming "atom_metatable"; a null or stale one "Invalid reference to NULL Atom".
// Every method call checks its reference, so this is inline and asks Lua for no metatable: a full
// userdata of a reference's size with its tag whose handle resolves. No other block passes unless
// it holds a live registered element's address, life number and slot (which scripts never see),
// and then it reaches only that live element. Anything else goes to LuaRaiseBadAtom.
inline LuaAtomRef *LuaCheckAtom(lua_State *L, int index)
{
  LuaAtomRef *ref = LuaToLiveAtomRef(L, index);
  if (!ref)
    LuaRaiseBadAtom(L, index);
  return ref;
}
// The live element of the reference at index, or the errors of LuaCheckAtom.
inline cAtom *LuaCheckAtomElement(lua_State *L, int index) { return LuaCheckAtom(L, index)->element; }
// The live element of the reference at index, or null (no error) when the value is no reference
// or its element is gone.
cAtom *LuaToAtom(lua_State *L, int index);
// LuaCheckAtomElement for an element that is about to be linked into a list (a group or a page
// list): an element that a list or a page already holds (IsAtomHeld) raises "Cannot link an atom
// that another list holds: unlink it first.\n", so that no element is owned twice, and one the
// program has lent to the running script "Cannot link an atom while the program uses it.\n".
cAtom *LuaCheckFreeAtom(lua_State *L, int index);

// For a class's LuaMethod, just after it pushed `function` for a name: that plain function
// (no upvalue) is the class's answer for the name on every one of its elements, so the next
// access of the name on an element of the class takes it without asking the class again.
void LuaAtomNoteClassMethod(lua_CFunction function);

// The metatable "atom_metatable" (__index, __newindex, __tostring) and the global Atom. Every
// state gets it (the program's library list opens it whatever the flags).
void LuaOpenAtom(lua_State *L);

// The global Atom (LuaOpenAtom sets it): a new element of a kind keyword and its arguments, a copy
// of the element of a reference, or nil.
int LuaAtomNew(lua_State *L);
// A creation kind of Atom: reads its arguments (the keyword at 1, its own from 2), checks them all
// before it makes anything, and pushes the new element's reference, or nil when the builder
// refuses the geometry.
using AtomCreator = int (*)(lua_State *L);
// Installs the creator of one keyword of the creation table (the folders that build a kind add
// theirs at start-up); answers the one replaced. A keyword outside the table changes nothing.
// Keywords without a creator raise "Atom('%s') - kind not available".
AtomCreator SetAtomCreator(const char *keyword, AtomCreator creator);

// Installs the script folder's element host: the core's script host (class methods, common
// methods and named commands, element hooks), the named-call runners of the 3D and 2D element
// folders. Installing again changes nothing.
void InstallElementScriptHost();

// Elements that a C++ caller lends to a script for the length of a call (AtomHandles.h): destroy
// refuses them and the groups holding them.
using cLuaAtomLoan = cAtomLoan;

// The colour stock of LUA3D and LOBJ3D elements, which the scripted-element folder installs.
// Without it those elements have an empty stock.
class cColorStockAccess {
public:
  virtual ~cColorStockAccess() = default;
  virtual int Count(cAtom &element) = 0;
  // Entry index (from 0) of the stock; null outside it.
  virtual cColor3D *At(cAtom &element, int index) = 0;
  // setColor with an index above 0 (as the script gave it): copies the material into that stock
  // entry, or into the element's own colour when the index lies outside the stock.
  virtual void Set(cAtom &element, int index, const cColor3D &material) = 0;
};
cColorStockAccess *SetColorStockAccess(cColorStockAccess *access);

// Lua's integer conversion as the element methods read integer arguments: an integer, or a float
// with an exact integer form; 0 (no error) for everything else.
lua_Integer LuaIntegerValue(lua_State *L, int index);
