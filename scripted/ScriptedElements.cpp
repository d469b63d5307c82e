// The scripted elements' factory, script constructor and colour-stock access.
#include "ScriptedElements.h"

#include "LuaAtom.h"
#include "LuaVecMat.h"
#include "cAtomLua3D.h"
#include "cAtomLuaGroup3D.h"
#include "cAtomLuaObj3D.h"
#include "cAtomRunic3D.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// A name argument of the constructors: only a string value counts, a number is not taken for one.
const char *NameArg(lua_State *L, int index)
{
  // lua_tostring would turn a number into a string, so the type is checked first; a mismatch
  // raises a Lua error and never returns here. The pointer belongs to Lua, and the callers copy
  // the text while the argument is still on the stack.
  luaL_checktype(L, index, LUA_TSTRING);
  return lua_tostring(L, index);
}

// Atom("LOBJ3D" [, module, object] [, Mat3]).
int NewLuaObj3D(lua_State *L)
{
  // Slot 1 holds the class name, so the count covers what follows it and picks the form: 1 is a
  // lone Mat3, 2 the two names, 3 the names and then a Mat3 in slot 4.
  const int count = lua_gettop(L) - 1;
  std::string module, object;
  const cMatrix3D *matrix = nullptr;
  cMatrix3D identity;
  switch (count) {
  case 0: break;
  case 1: matrix = LuaCheckMat3(L, 2); break;
  case 2:
  case 3:
    module = NameArg(L, 2);
    object = NameArg(L, 3);
    if (count == 3)
      matrix = LuaCheckMat3(L, 4);
    break;
  default: return luaL_error(L, "Atom('LOBJ3D',...) - Invalid parameters");
  }
  // Without a Mat3 argument the matrix pointer is still null here, and the local default matrix is
  // passed in its place. With no names given, both strings stay empty.
  std::unique_ptr<cAtomLuaObj3D> element(cAtomLuaObj3D::Create(module, object, matrix ? matrix : &identity));
  LuaPushAtom(L, element.get());
  // Ownership is given up after the push has returned, so an exception thrown by the push still
  // deletes the element.
  element.release();
  return 1;
}

// Atom("LUA3D", definition file, type name): extent (1, 1, 1), no program; nothing runs.
int NewLua3D(lua_State *L)
{
  const char *file = NameArg(L, 2);
  const char *type = NameArg(L, 3);
  auto element = std::make_unique<cAtomLua3D>();
  // C++17 evaluates assign before the argument of resize, so size() is already the new length. A
  // name longer than the limit minus 1 is cut to that length; a shorter one keeps its size.
  element->definitionFile.assign(file).resize(std::min<size_t>(element->definitionFile.size(), cAtomLua3D::kMaxDefinitionFile - 1));
  element->typeName.assign(type).resize(std::min<size_t>(element->typeName.size(), cAtomLua3D::kMaxTypeName - 1));
  LuaPushAtom(L, element.get());
  element.release();
  return 1;
}

// Atom("LGROUP3D" [, module, object] [, Mat3]).
int NewLuaGroup3D(lua_State *L)
{
  const int count = lua_gettop(L) - 1;
  std::string module, object;
  cMatrix3D placement;
  switch (count) {
  case 0: break;
  case 1: placement = *LuaCheckMat3(L, 2); break;
  case 2:
  case 3:
    module = NameArg(L, 2);
    object = NameArg(L, 3);
    if (count == 3)
      placement = *LuaCheckMat3(L, 4);
    break;
  default: return luaL_error(L, "Atom('LGROUP3D',...) - Invalid parameters");
  }
  auto element = std::make_unique<cAtomLuaGroup3D>();
  element->InitFromModule(module, object, placement);
  LuaPushAtom(L, element.get());
  element.release();
  return 1;
}

// Reaches the stock by the element's dynamic type: directly in a cAtomLua3D, through Read() or
// Write() in a cAtomLuaObj3D. At counts from 0, whereas Set counts from 1.
class cScriptedColourStock final : public cColorStockAccess {
public:
  int Count(cAtom &element) override
  {
    if (auto *d = dynamic_cast<cAtomLua3D *>(&element))
      return int(d->colourStock.size());
    auto *e = dynamic_cast<cAtomLuaObj3D *>(&element);
    return e ? int(e->Read().colourStock.size()) : 0;
  }
  // Returns null for an index outside the stock or an element of another type. The pointer leads
  // into the vector itself, so it must not be kept across a change of the stock's size.
  cColor3D *At(cAtom &element, int index) override
  {
    if (auto *d = dynamic_cast<cAtomLua3D *>(&element))
      return index >= 0 && size_t(index) < d->colourStock.size() ? &d->colourStock[size_t(index)] : nullptr;
    auto *e = dynamic_cast<cAtomLuaObj3D *>(&element);
    if (!e)
      return nullptr;
    auto &stock = e->Read().colourStock;
    return index >= 0 && size_t(index) < stock.size() ? &stock[size_t(index)] : nullptr;
  }
  // Index i (from 1) sets stock entry i - 1; beyond the stock the element's own colour.
  void Set(cAtom &element, int index, const cColor3D &material) override
  {
    if (auto *d = dynamic_cast<cAtomLua3D *>(&element)) {
      // The number is passed on unchanged, so GetStockColor itself decides which colour an index
      // outside the stock refers to.
      d->GetStockColor(index) = material;
      return;
    }
    auto *e = dynamic_cast<cAtomLuaObj3D *>(&element);
    if (!e) {
      element.SetColor(&material, 0);
      return;
    }
    auto &stock = e->Write().colourStock;
    // With three entries, index 3 writes entry 2, while 0 and 4 both go to SetColor.
    if (index >= 1 && size_t(index) <= stock.size())
      stock[size_t(index - 1)] = material;
    else
      element.SetColor(&material, 0);
  }
};

} // namespace

void InstallScriptedElements()
{
  RegisterAtomClass(ATOM_LOBJ3D, [] { return new cAtomLuaObj3D; });
  RegisterAtomClass(ATOM_RUNIC3D, [] { return new cAtomRunic3D; });
  SetAtomCreator("LOBJ3D", NewLuaObj3D);
  RegisterAtomClass(ATOM_LUA3D, [] { return new cAtomLua3D; });
  SetAtomCreator("LUA3D", NewLua3D);
  RegisterAtomClass(ATOM_LGROUP3D, [] { return new cAtomLuaGroup3D; });
  SetAtomCreator("LGROUP3D", NewLuaGroup3D);
  // Static because SetColorStockAccess is handed its address, which has to stay valid after this
  // function returns.
  static cScriptedColourStock stock;
  SetColorStockAccess(&stock);
  SetCorpusScriptBudget(MakeCorpusScriptBudget);
}
