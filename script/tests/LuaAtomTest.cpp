// Element references seen from C++: where errors point, element hooks, loans and weak handles.
#include "AtomHandles.h"
#include "ChildProcess.h"
#include "DrawModes.h"
#include "GrowthCheck.h"
#include "GlTestFixture.h"
#include "LuaAtom.h"
#include "ProgramFolder.h"
#include "ScriptHost.h"
#include "ScriptTestSupport.h"
#include "TestEnvironment.h"
#include "cAtomBox.h"
#include "cGlTrapCall.h"
#include "cAtomIndex3D.h"
#include "cVertex.h"
#include "cAtomList.h"
#include "cAtomMat3D.h"
#include "cAtomMesh3D.h"
#include "cIniAtom.h"
#include "cOglScene2D.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

namespace {

class AtomBinding : public ScriptFixture {};

// Every error names the chunk and the line of the script, whichever layer raised it.
TEST_F(AtomBinding, ErrorsCarryTheScriptLine)
{
  struct Case {
    const char *chunk;
    const char *expected;
  };
  const Case cases[] = {
      {"local x = 1\nAtom('box3d')", "(command line):2: Bad Atom type: 'box3d'"},
      {"\n\nAtom('CYLINDER3D', 1, 2)", "(command line):3: Bad parameters count"},
      {"local b = Atom('BOX3D')\nlocal n = b.nope", "(command line):2: unknow method [ nope ] in context"},
      {"local b = Atom('BOX3D')\nb:destroy()\nb:uid()", "(command line):3: Invalid reference to NULL Atom"},
      {"local g = Atom('GROUP')\nlocal b = Atom('BOX3D')\ng:listAddTail(b)\ng:listAddTail(b)",
       "(command line):4: Cannot link identical atom in a list."},
      {"local g = Atom('GROUP')\ng:listAt('x')", "(command line):2: bad argument #1 to 'listAt' (number expected"},
      {"local b = Atom('BOX3D')\n\nb:setColor(Color(1, 2, 3), nil)", "(command line):3: Invalid operand"},
      {"Atom('LABEL2D', 't', {}, 1, 2, 3)", "(command line):1: Bad parameters count ('LABEL2D'"},
  };
  for (const Case &c : cases) {
    const std::string error = Run(c.chunk);
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.chunk << "\n -> " << error;
  }
}

// A point table gives the point its raw entries say, in whatever form: numbers of either kind,
// missing entries as 0, a flags entry, a metatable ignored; an entry of the wrong type is refused
// with the reader's own message.
TEST_F(AtomBinding, PointTablesGiveThePointTheirEntriesSay)
{
  const auto matrixOf = [&](const std::string &corner) -> std::vector<double> {
    lua_State *L = lua.State();
    const std::string chunk = "return Atom('BOX3D', " + corner + ", Vec3(1, 2, 3))";
    EXPECT_EQ(luaL_dostring(L, chunk.c_str()), LUA_OK) << lua_tostring(L, -1);
    auto *element = dynamic_cast<cAtomMat3D *>(LuaToAtom(L, -1));
    lua_settop(L, 0);
    if (!element)
      return {};
    return std::vector<double>(std::begin(element->m_matrix.m), std::end(element->m_matrix.m));
  };
  struct Same {
    const char *table;
    const char *point;
  };
  const Same same[] = {
      {"{2, 3, 4}", "Vec3(2, 3, 4)"},
      {"{2.5, -3, 4e1}", "Vec3(2.5, -3, 40)"},
      {"{2, nil, 4}", "Vec3(2, 0, 4)"},
      {"{2, 3}", "Vec3(2, 3, 0)"},
      {"{}", "Vec3(0, 0, 0)"},
      {"{2, 3, 4, 7}", "Vec3(2, 3, 4)"},
      {"{2, 3, 4, 7.0}", "Vec3(2, 3, 4)"},
      // Whatever length the table gives: holes, entries past a hole, entries set one by one, a __len.
      {"{nil, 3, 4}", "Vec3(0, 3, 4)"},
      {"{2, 3, 4, nil, 5}", "Vec3(2, 3, 4)"},
      {"(function() local t = {} t[3] = 4 t[1] = 2 t[2] = 3 return t end)()", "Vec3(2, 3, 4)"},
      {"setmetatable({2, 3, 4}, {__len = function() return 1 end})", "Vec3(2, 3, 4)"},
      {"setmetatable({2}, {__index = function() return 9 end})", "Vec3(2, 0, 0)"},
      // Raw entries only, also where the metatable answers the missing ones and not the 4th.
      {"setmetatable({2}, {__index = function(_, k) if k < 4 then return 9 end end})", "Vec3(2, 0, 0)"},
  };
  for (const Same &c : same) {
    const std::vector<double> expected = matrixOf(c.point);
    ASSERT_FALSE(expected.empty()) << c.point;
    EXPECT_EQ(matrixOf(c.table), expected) << c.table;
  }
  struct Refused {
    const char *table;
    const char *error;
  };
  const Refused refused[] = {
      {"{2, '3', 4}", "number expected, got string"},
      {"{2, 3, true}", "number expected, got boolean"},
      {"{2, 3, 4, 1.5}", "number has no integer representation"},
      {"{2, 3, 4, 'x'}", "number expected, got string"},
  };
  for (const Refused &c : refused) {
    const std::string error = Run(std::string("Atom('BOX3D', ") + c.table + ", Vec3(1, 2, 3))");
    EXPECT_NE(error.find(c.error), std::string::npos) << c.table << "\n -> " << error;
  }
}

// A box's arguments: up to two corners (the first places it, the second sizes it), then a chamfer,
// which is the last argument when that is a positive number, and nothing else; a last argument
// that is a corner, a string or no positive number leaves the edges sharp.
TEST_F(AtomBinding, BoxCornersAndChamferComeFromTheirPlaces)
{
  struct Case {
    const char *arguments;
    float chamfer;  // 0: no chamfer
    double move[3]; // the matrix's translation
    double scaleX;  // its first diagonal entry
  };
  const Case cases[] = {
      {"", 0, {0, 0, 0}, 1},
      {", 2", 2, {0, 0, 0}, 1},
      {", -1", 0, {0, 0, 0}, 1},
      {", {4, 5, 6}", 0, {0, 0, 0}, 4},
      {", {4, 5, 6}, 0.5", 0.5f, {0, 0, 0}, 4},
      {", Vec3(4, 5, 6), 1", 1, {0, 0, 0}, 4},
      {", {1, 2, 3}, {4, 5, 6}", 0, {1, 2, 3}, 4},
      {", {1, 2, 3}, {4, 5, 6}, 0.25", 0.25f, {1, 2, 3}, 4},
      {", {1, 2, 3}, {4, 5, 6}, 'x'", 0, {1, 2, 3}, 4},
      {", {1, 2, 3}, {4, 5, 6}, '0.5'", 0, {1, 2, 3}, 4}, // a string that reads as a number
      {", '2'", 0, {0, 0, 0}, 1},
      {", {1, 2, 3}, {4, 5, 6}, 7, 0.75", 0.75f, {1, 2, 3}, 4},
      {", 3, {4, 5, 6}", 0, {0, 0, 0}, 1},
      {", {2, 5, 6}, 3", 3, {0, 0, 0}, 2},
  };
  lua_State *L = lua.State();
  for (const Case &c : cases) {
    const std::string chunk = std::string("return Atom('BOX3D'") + c.arguments + ")";
    ASSERT_EQ(luaL_dostring(L, chunk.c_str()), LUA_OK) << chunk << ": " << lua_tostring(L, -1);
    auto *box = dynamic_cast<cAtomBox *>(LuaToAtom(L, -1));
    lua_settop(L, 0);
    ASSERT_NE(box, nullptr) << chunk;
    EXPECT_EQ((box->m_flags & cAtomBox::kFlagChamfer) != 0, c.chamfer > 0) << chunk;
    if (c.chamfer > 0) {
      EXPECT_FLOAT_EQ(box->m_chamfer, c.chamfer) << chunk;
    }
    EXPECT_DOUBLE_EQ(box->m_matrix.m[12], c.move[0]) << chunk;
    EXPECT_DOUBLE_EQ(box->m_matrix.m[13], c.move[1]) << chunk;
    EXPECT_DOUBLE_EQ(box->m_matrix.m[14], c.move[2]) << chunk;
    EXPECT_DOUBLE_EQ(box->m_matrix.m[0], c.scaleX) << chunk;
  }
}

// Method look-ups answer by the element's class every time, also once a class has looked a name
// up before: a common method reaches every class, a class's own method only its class, and a name
// no class knows stays unknown.
TEST_F(AtomBinding, MethodLookupsAnswerByClassEveryTime)
{
  EXPECT_EQ(Run("local b, g = Atom('BOX3D'), Atom('GROUP')\n"
                "for round = 1, 3 do\n"
                "  assert(b:uid() ~= g:uid() and b:typeName() == 'BOX3D' and g:typeName() == 'GROUP')\n"
                "  assert(type(b:getMatrix()) ~= 'nil')\n"
                "  assert(not pcall(function() return g.getMatrix end), 'a group has no matrix')\n"
                "  assert(g:listSize() == 0)\n"
                "  assert(not pcall(function() return b.listSize end), 'a box is no list')\n"
                "  assert(not pcall(function() return b.uidx end))\n"
                "end\n"
                "b:destroy() g:destroy()"),
            "");
}

// A name string freed and another made at its address: the second answers its own method, whatever
// the look-ups kept of the first (a name's address alone tells nothing once the name is gone). The
// state's allocator hands the freed name's block to the next string of its size, so that the second
// name surely takes the address.
TEST_F(AtomBinding, ANameMadeAtAFreedNamesAddressAnswersItsOwnMethod)
{
  struct cReuse {
    lua_Alloc base = nullptr;
    void *baseData = nullptr;
    const char *watched = nullptr; // a text inside the block to hand on
    void *kept = nullptr;
    size_t keptSize = 0;
    bool handed = false;

    static void *Allocate(void *ud, void *ptr, size_t oldSize, size_t newSize)
    {
      auto *self = static_cast<cReuse *>(ud);
      const uintptr_t at = reinterpret_cast<uintptr_t>(ptr), watched = reinterpret_cast<uintptr_t>(self->watched);
      if (ptr && newSize == 0 && !self->kept && watched >= at && watched - at < oldSize) {
        self->kept = ptr;
        self->keptSize = oldSize;
        return nullptr;
      }
      if (!ptr && oldSize == LUA_TSTRING && self->kept && newSize == self->keptSize) {
        self->handed = true;
        return std::exchange(self->kept, nullptr);
      }
      return self->base(self->baseData, ptr, oldSize, newSize);
    }
  };
  lua_State *L = lua.State();
  ASSERT_EQ(Run("b = Atom('BOX3D')"), "");
  cReuse reuse;
  reuse.base = lua_getallocf(L, &reuse.baseData);
  lua_setallocf(L, cReuse::Allocate, &reuse);
  // The state's own allocator back and the held block freed, also when a check below ends the
  // test early (the state must not keep an allocator that lived on this frame).
  struct cRestore {
    lua_State *L;
    cReuse &reuse;
    void Now()
    {
      if (!L)
        return;
      lua_setallocf(L, reuse.base, reuse.baseData);
      if (reuse.kept)
        reuse.base(reuse.baseData, std::exchange(reuse.kept, nullptr), reuse.keptSize, 0);
      L = nullptr;
    }
    ~cRestore() { Now(); }
  } restore{L, reuse};
  // The method of the name at the top (left there), called on b: its result's type and text.
  const auto callNamed = [L]() -> std::pair<int, std::string> {
    lua_getglobal(L, "b");
    lua_pushvalue(L, -2);
    lua_gettable(L, -2);
    lua_insert(L, -2);
    const bool ran = lua_pcall(L, 1, 1, 0) == LUA_OK;
    const int type = ran ? lua_type(L, -1) : LUA_TNONE;
    const char *text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
    std::pair<int, std::string> result{type, text};
    lua_pop(L, 1);
    return result;
  };
  // Both names are common methods of the same length, unknown to the state before.
  lua_pushstring(L, "typeName");
  reuse.watched = lua_tostring(L, -1);
  for (int round = 0; round < 2; ++round) // found, then kept
    EXPECT_EQ(callNamed(), (std::pair<int, std::string>{LUA_TSTRING, "BOX3D"}));
  lua_settop(L, 0);
  lua_gc(L, LUA_GCCOLLECT);
  ASSERT_NE(reuse.kept, nullptr) << "the first name was not freed";
  lua_pushstring(L, "checkSum");
  ASSERT_TRUE(reuse.handed);
  ASSERT_EQ(lua_tostring(L, -1), reuse.watched) << "the second name is not at the first one's address";
  EXPECT_EQ(callNamed().first, LUA_TNUMBER);
  lua_settop(L, 0);
  restore.Now();
  EXPECT_EQ(Run("b:destroy()"), "");
}

// Growth check: the time per element of Atom('GROUP', list) stays flat from 500 to 5,000
// elements: the check for duplicates and the links once looked through every element before for
// each element. The elements are made before and deleted after the times are taken.
TEST_F(AtomBinding, TimePerElementToMakeAGroupStaysFlat)
{
  ASSERT_EQ(Run("pool, groups = {}, {}\n"
                "for _, n in ipairs({500, 5000}) do\n"
                "  pool[n] = {}\n"
                "  for run = 1, n == 500 and 11 or 6 do\n"
                "    local t = {}\n"
                "    for i = 1, n do t[i] = Atom('BOX3D') end\n"
                "    pool[n][run] = t\n"
                "  end\n"
                "end"),
            "");
  const double growth = mdlt::testing::GrowthOfTimePerItem(
      [this](int elements) {
        lua_pushinteger(lua.State(), elements);
        lua_setglobal(lua.State(), "N");
        EXPECT_EQ(Run("local t = table.remove(pool[N])\nlocal g = Atom('GROUP', t)\ngroups[#groups + 1] = g\n"
                      "assert(g:listTail():uid() == t[N]:uid())"),
                  "");
      },
      500, 5000);
  EXPECT_LT(growth, mdlt::testing::kMaxGrowthOfTimePerItem);
  EXPECT_EQ(Run("for _, g in ipairs(groups) do g:destroy() end\n"
                "for _, runs in pairs(pool) do for _, t in ipairs(runs) do for _, b in ipairs(t) do b:destroy() end end end\n"
                "pool, groups = nil, nil"),
            "");
}

TEST_F(AtomBinding, PushedReferencesAreNewValuesOfOneElement)
{
  cAtomBox *box = cAtomBox::Create(0, nullptr, 0);
  lua.PushAtom(box);
  lua.PushAtom(box);
  lua_State *L = lua.State();
  EXPECT_FALSE(lua_rawequal(L, -1, -2));
  EXPECT_EQ(lua.CheckAtom(-1), box);
  lua_setglobal(L, "r1");
  lua_setglobal(L, "r2");
  EXPECT_EQ(Run("assert(r1:uid() == r2:uid() and r1 ~= r2)"), "");
  // deleted by the program, not by a script: both references see it
  delete box;
  EXPECT_NE(Run("r1:getName()").find("Invalid reference to NULL Atom"), std::string::npos);
  EXPECT_NE(Run("r2:getName()").find("Invalid reference to NULL Atom"), std::string::npos);
  // a null reference
  lua.PushAtom(nullptr);
  lua_setglobal(L, "none");
  EXPECT_NE(Run("none:uid()").find("Invalid reference to NULL Atom"), std::string::npos);
}

// Method calls recognise a live reference by its block without asking for its metatable; values
// that only look like references (same block size and tag, but a wrong or dead handle, a block
// too small, a light userdata) get the errors of the metatable check, through the lookup and
// through a method called on them directly.
TEST_F(AtomBinding, ValuesThatOnlyLookLikeReferencesAreRefused)
{
  lua_State *L = lua.State();
  ASSERT_EQ(Run("live = Atom('BOX3D') gone = Atom('BOX3D') gone2 = gone gone:destroy()"), "");
  lua_getglobal(L, "live");
  const LuaAtomRef liveBlock = *static_cast<LuaAtomRef *>(lua_touserdata(L, -1));
  void *liveAddress = lua_touserdata(L, -1);
  lua_getglobal(L, "gone2");
  const LuaAtomRef goneBlock = *static_cast<LuaAtomRef *>(lua_touserdata(L, -1));
  lua_settop(L, 0);
  ASSERT_EQ(liveBlock.tag, LuaAtomRef::kTag);
  LuaAtomRef wrongLife = liveBlock;
  ++wrongLife.life;
  LuaAtomRef wrongSlot = liveBlock;
  ++wrongSlot.slot;
  struct Case {
    const char *name;
    std::function<void()> push;
    const char *expected;
  };
  const auto block = [L](const LuaAtomRef &bytes, size_t size, bool withMetatable) {
    return [=] {
      std::memcpy(lua_newuserdatauv(L, size, 1), &bytes, std::min(size, sizeof bytes));
      if (withMetatable)
        luaL_setmetatable(L, kAtomMetatable);
    };
  };
  const Case cases[] = {
      {"a live reference's bytes with another life", block(wrongLife, sizeof(LuaAtomRef), false), "atom_metatable expected"},
      {"a live reference's bytes with another slot", block(wrongSlot, sizeof(LuaAtomRef), false), "atom_metatable expected"},
      {"a dead reference's bytes", block(goneBlock, sizeof(LuaAtomRef), false), "atom_metatable expected"},
      {"a live reference's first bytes", block(liveBlock, 16, false), "atom_metatable expected"},
      {"a live reference's first bytes given the metatable", block(liveBlock, 16, true), "atom_metatable expected"},
      {"a live reference's bytes and more given the metatable", block(liveBlock, sizeof(LuaAtomRef) + 8, true),
       "atom_metatable expected"},
      {"a dead reference", block(goneBlock, sizeof(LuaAtomRef), true), "Invalid reference to NULL Atom"},
      {"a light userdata at a live reference", [&] { lua_pushlightuserdata(L, liveAddress); }, "atom_metatable expected"},
  };
  for (const Case &c : cases)
    for (const char *use : {"return live.uid(x)", "return getmetatable(live).__index(x, 'uid')"}) {
      c.push();
      lua_setglobal(L, "x");
      EXPECT_NE(Run(use).find(c.expected), std::string::npos) << c.name << ": " << use << " -> " << LuaLastError();
    }
  EXPECT_EQ(Run("assert(live:uid() > 0 and live.uid(live) == live:uid())"), "");
}

// A page's element list (a group the program owns) takes an element from a script; the script
// can neither destroy it nor link it elsewhere, and once the page goes, so does the element.
TEST_F(AtomBinding, ElementsOfAClosedPageAreGoneForScripts)
{
  auto page = std::make_unique<cAtomList>();
  lua.PushAtom(page.get());
  lua_setglobal(lua.State(), "page");
  EXPECT_EQ(Run("kept = Atom('BOX3D')\n"
                "page:listAddTail(kept)\n"
                "assert(page:listSize() == 1)"),
            "");
  const char *refused[][2] = {
      {"kept:destroy()", "Cannot destroy an atom that a list holds"},
      {"Atom('GROUP', kept)", "Cannot link an atom that another list holds"},
      {"Atom('GROUP'):listAddTail(kept)", "Cannot link an atom that another list holds"},
  };
  for (const auto &r : refused)
    EXPECT_NE(Run(r[0]).find(r[1]), std::string::npos) << r[0] << " -> " << LuaLastError();
  EXPECT_EQ(page->Count(), 1);
  page.reset(); // the page closes: its list deletes what it holds
  for (const char *use : {"kept:uid()", "page:listSize()", "Atom(kept)", "Atom('GROUP', {kept})"})
    EXPECT_NE(Run(use).find("Invalid reference to NULL Atom"), std::string::npos) << use;
}

// While the program lends an element to a script, no script operation deletes it or a group
// holding it; once the loan ends they may.
TEST_F(AtomBinding, LentElementsAreNotDeletedUnderTheirCaller)
{
  EXPECT_EQ(Run("inner = Atom('BOX3D') outer = Atom('GROUP', Atom('GROUP', inner))"), "");
  cAtom *inner = nullptr;
  {
    lua_getglobal(lua.State(), "inner");
    inner = LuaToAtom(lua.State(), -1);
    lua_settop(lua.State(), 0);
  }
  ASSERT_NE(inner, nullptr);
  {
    cAtomLoan loan(inner);
    const char *refused[][2] = {
        {"outer:destroy()", "Cannot destroy an atom while the program uses it"},
        {"outer:listSetEmpty()", "Cannot empty a list holding an atom the program uses"},
        {"outer:listHead():listSetEmpty()", "Cannot empty a list holding an atom the program uses"},
        {"Atom('GROUP', outer)", "Cannot link an atom while the program uses it"},
    };
    for (const auto &r : refused)
      EXPECT_NE(Run(r[0]).find(r[1]), std::string::npos) << r[0] << " -> " << LuaLastError();
    EXPECT_EQ(inner->TypeId(), ATOM_BOX3D); // still there
  }
  EXPECT_EQ(Run("outer:listSetEmpty() assert(outer:listSize() == 0)\n"
                "assert(not pcall(function() return inner:uid() end))"),
            "");
}

// A lent reference (its methods found in a table of its own) answers every use as a plain
// reference of the same element: the same methods, values and errors, whatever the key.
TEST_F(AtomBinding, LentReferencesAnswerAsPlainOnes)
{
  ASSERT_EQ(Run("box = Atom('BOX3D') holder = Atom('GROUP', box) other = Atom('BOX3D')"), "");
  lua_State *L = lua.State();
  lua_getglobal(L, "box");
  cAtom *box = LuaToAtom(L, -1);
  lua_settop(L, 0);
  ASSERT_NE(box, nullptr);
  cAtomLoan loan(box);
  LuaPushAtom(L, box);
  lua_setglobal(L, "plain");
  LuaPushLentAtom(L, box);
  lua_setglobal(L, "lent");
  lua_getglobal(L, "lent");
  EXPECT_TRUE(LuaIsAtomReference(L, -1));
  EXPECT_EQ(LuaToAtom(L, -1), box);
  lua_settop(L, 0);
  ASSERT_EQ(Run("function describe(f)\n"
                "  local r = table.pack(pcall(f))\n"
                "  if not r[1] then return 'error ' .. tostring(r[2]) end\n"
                "  local out = {}\n"
                "  for i = 2, r.n do out[#out + 1] = type(r[i]) == 'function' and 'function' or tostring(r[i]) end\n"
                "  return 'ok ' .. table.concat(out, ' ')\n"
                "end"),
            "");
  // Each use twice: the second finds what the first kept (checked below).
  const char *uses[] = {
      "x.uid", "x:uid()", "x.uid == x.uid", "x.typeName", "x:typeName()", "x.getMatrix ~= nil",
      "x.nope", "x.Uid", "x.uidx", "x.ui", "x['']", "x['uid\\0']", "x[1]", "x[2.5]", "x[true]", "x[x]",
      "x[nil]", "x.listSize", "x:listSize()", "x.vertex", "tostring(x)", "type(x)", "rawequal(x, x)", "x == x",
      "getmetatable(x) == getmetatable(other)", "getmetatable(x).__index(x, 'uid') == x.uid",
      "getmetatable(x).__index(x, 'nope')", "(function() x.uid = 1 end)()", "(function() x[1] = 1 end)()",
      "#x", "x()", "x .. ''", "x < x", "x:destroy()", "Atom(x):typeName()", "Atom('GROUP', x)",
      "holder:listAddTail(x)", "other.uid(x) == box:uid()", "select('#', x:uid())",
  };
  for (const char *use : uses) {
    const std::string chunk = std::string("local x = ...\nreturn describe(function() return ") + use + " end)";
    std::string answers[2];
    for (int side = 0; side < 2; ++side) {
      for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), "=(probe)"), LUA_OK) << use;
        lua_getglobal(L, side == 0 ? "plain" : "lent");
        ASSERT_EQ(lua_pcall(L, 1, 1, 0), LUA_OK) << use << ": " << lua_tostring(L, -1);
        answers[side] += lua_tostring(L, -1);
        answers[side] += '\n';
        lua_settop(L, 0);
      }
    }
    EXPECT_EQ(answers[1], answers[0]) << use;
  }
  // Answers that show each use reached what it names (not merely two like failures).
  EXPECT_NE(Eval("describe(function() return lent.nope end)").find("unknow method [ nope ] in context"),
            std::string::npos);
  EXPECT_NE(Eval("describe(function() return lent:destroy() end)").find("Cannot destroy an atom that a list holds"),
            std::string::npos);
  EXPECT_EQ(Eval("lent:typeName() .. ' ' .. tostring(lent.uid == plain.uid)"), "BOX3D true");
  // The lent one found them in its own table, which now holds what its class answers by name.
  EXPECT_EQ(Eval("tostring(debug.getmetatable(lent) ~= debug.getmetatable(plain) and "
                 "rawget(debug.getmetatable(lent).__index, 'uid') == plain.uid and "
                 "rawget(debug.getmetatable(lent).__index, 'nope') == nil)"),
            "true");
  // The lent metatable on a block that is no reference makes it none.
  EXPECT_EQ(Run(std::string(kLuaTestPreamble) + "local v = Vec3(1, 2, 3)\n"
                "debug.setmetatable(v, debug.getmetatable(lent))\n"
                "assert(Atom(v) == nil)\n"
                "expectError(function() return plain.uid(v) end, 'atom_metatable expected')\n"
                // Nor does the shared one: a smaller block is never read as a reference.
                "local c = Vec3(1, 2, 3)\n"
                "debug.setmetatable(c, getmetatable(plain))\n"
                "expectError(function() return plain.uid(c) end, 'atom_metatable expected')\n"
                "expectError(function() return c:uid() end, 'atom_metatable expected')\n"
                "assert(not pcall(tostring, c))"),
            "");
}

TEST(AtomHandles, NewElementAtAnAddressOfADeletedOneIsToldApart)
{
  auto *first = new cAtomList;
  const cAtomHandle handle = TakeAtomHandle(first);
  EXPECT_EQ(ResolveAtomHandle(handle), first);
  EXPECT_EQ(TakeAtomHandle(first).life, handle.life); // one registration per element
  delete first;
  EXPECT_EQ(ResolveAtomHandle(handle), nullptr);
  // whatever address the allocator gives next, the old handle stays dead
  for (int i = 0; i < 8; ++i) {
    auto second = std::make_unique<cAtomList>();
    const cAtomHandle again = TakeAtomHandle(second.get());
    EXPECT_EQ(ResolveAtomHandle(handle), nullptr);
    EXPECT_NE(again.life, handle.life);
  }
  EXPECT_EQ(ResolveAtomHandle(cAtomHandle{}), nullptr);
}

TEST(AtomHandles, IniOverAnElementWritesBackOnlyWhileItLives)
{
  auto element = std::make_unique<cAtomList>();
  {
    cIniAtom ini(element.get());
    ini.SetSection("0");
    ini.WritePrivateProfileString("key", "value");
  }
  ASSERT_NE(element->Text(), nullptr);
  EXPECT_NE(std::string(element->Text()).find("key=value"), std::string::npos);
  auto *doomed = new cAtomList;
  cIniAtom late(doomed);
  late.SetSection("0");
  late.WritePrivateProfileString("key", "value");
  delete doomed;
  EXPECT_EQ(late.Element(), nullptr);
  EXPECT_TRUE(late.Flush()); // nothing to write into, and nothing reached
}

// Element hooks: a module of the program folder answers through one function.
class ElementHooks : public AtomBinding {
protected:
  void SetUp() override
  {
    AtomBinding::SetUp();
    savedFolder = ProgramFolder();
    folder = mdlt::testing::MakeTempDir("hooks");
    SetProgramFolder(folder.string());
  }
  void TearDown() override
  {
    SetProgramFolder(savedFolder);
    AtomBinding::TearDown();
  }
  void Module(const std::string &name, const std::string &text) { std::ofstream(folder / (name + ".LUA")) << text; }
  std::string savedFolder;
  std::filesystem::path folder;
};

TEST_F(ElementHooks, AnswersByKind)
{
  Module("named", "return { check = function(e) return e:getName() == 'HOOKED' end }");
  Module("counting", "return { check = function(e) return 2.5 end }");
  Module("textual", "return { check = function(e) return 'yes' end }");
  Module("failing", "return { check = function(e) error('broken') end }");
  Module("plain", "return 5");
  Module("destroying", "return { check = function(e) e:destroy() return true end }");
  struct Case {
    const char *module;
    bool numbers;
    cScriptHookResult::Kind kind;
    double value;     // boolean as 0/1 or the number
    const char *error; // kept error text, or "" for none
  };
  const Case cases[] = {
      {"named", false, cScriptHookResult::kBoolean, 1, ""},
      {"counting", true, cScriptHookResult::kNumber, 2.5, ""},
      {"counting", false, cScriptHookResult::kFailed, 0, "a number result"},
      {"textual", true, cScriptHookResult::kFailed, 0, "a string result"},
      {"failing", false, cScriptHookResult::kFailed, 0, "broken"},
      {"plain", false, cScriptHookResult::kFailed, 0, ""},
      {"missing", false, cScriptHookResult::kFailed, 0, "missing"},
      {"destroying", false, cScriptHookResult::kFailed, 0, "Cannot destroy an atom while the program uses it"},
  };
  for (const Case &c : cases) {
    auto element = std::make_unique<cAtomList>();
    element->SetName("hooked", true);
    LuaClearLastError();
    const cScriptHookResult result = ScriptHost()->RunElementHook(c.module, "check", *element, c.numbers);
    EXPECT_EQ(result.kind, c.kind) << c.module;
    if (c.kind == cScriptHookResult::kBoolean) {
      EXPECT_EQ(result.boolean, c.value != 0) << c.module;
    }
    if (c.kind == cScriptHookResult::kNumber) {
      EXPECT_EQ(result.number, c.value) << c.module;
    }
    const std::string error = LuaLastError();
    if (*c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.module << ": " << error;
    } else {
      EXPECT_EQ(error, "") << c.module;
    }
    EXPECT_EQ(element->Name(), std::string("HOOKED")); // still alive and whole
  }
}

// FRONT3D: the program's front script makes the element.
TEST_F(ElementHooks, FrontScriptMakesTheElement)
{
  std::filesystem::create_directories(folder / "fabric");
  std::ofstream(folder / "fabric" / "front.LUA")
      << "return { NewFront = function(p, a, b)\n"
         "  local e = Atom('BOX3D', Vec3(p[1], p[2], p[3]))\n"
         "  e:setName(a .. b .. math.type(p[4]))\n"
         "  return e end }";
  EXPECT_EQ(Run("local f = Atom('FRONT3D', Vec3(1, 2, 3), 'door', 'x')\n"
                "assert(f:sn() == 11 and f:getName() == 'DOORXINTEGER', f:getName())\n"
                "local lo, hi = f:getBBox()\n"
                "assert(hi == Vec3(1, 2, 3))"),
            "");
  std::ofstream(folder / "fabric" / "front.LUA") << "return { NewFront = function() return 5 end }";
  EXPECT_NE(Run("Atom('FRONT3D', Vec3(), 'a')").find("atom_metatable expected"), std::string::npos);
  std::ofstream(folder / "fabric" / "front.LUA") << "return { NewFront = function() error('no front') end }";
  EXPECT_EQ(Run("assert(Atom('FRONT3D', Vec3(), 'a') == nil)"), "");
}

// Named commands of 2D and 3D kinds run through the installed runners.
TEST_F(AtomBinding, NamedCallsReachTheElementClasses)
{
  EXPECT_EQ(Run("local l = Atom('LABEL2D', 'A1', {Vec3(0, 0), Vec3(3, 3)}, 2, 0)\n"
                "assert(l:call('getText') == 'A1')\n"
                "l:call('setText', 'B2')\n"
                "assert(l:call('getText') == 'B2')"),
            "");
  EXPECT_NE(Run("local p = Atom('POLYG3D', {Vec3(), Vec3(1, 0, 0), Vec3(1, 1, 0)})\n"
                "p:call('cutl', 5)")
                .find("atom_metatable expected"),
            std::string::npos);
}

// The 3D scene of a 2D page answers call('getRenderStyle') with its options x 256 + its style, an
// integer, and other names with the unknown-method error.
TEST_F(AtomBinding, TheSceneElementCallGivesItsRenderStyle)
{
  cOglScene2D scene;
  scene.renderOptions = 3;
  scene.renderStyle = 0;
  lua.PushAtom(&scene);
  lua_setglobal(lua.State(), "scene");
  EXPECT_EQ(Run("local r = table.pack(scene:call('getRenderStyle'))\n"
                "assert(r.n == 1 and math.type(r[1]) == 'integer' and r[1] == 768, tostring(r[1]))"),
            "");
  EXPECT_NE(Run("scene:call('getRenderStyles')").find("unknow method [ getRenderStyles ] in context"),
            std::string::npos);
  lua_pushnil(lua.State());
  lua_setglobal(lua.State(), "scene");
}

// Class methods read their arguments and push their results through the call object's value
// interfaces: matrices, texts, integer sequences and points.
TEST_F(AtomBinding, ClassMethodsExchangeValuesThroughTheCallObject)
{
  const cVertex3D square[] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 2, 3}};
  cAtomIndex3D *extrusion = cAtomIndex3D::CreateExtrusion(5, square);
  ASSERT_NE(extrusion, nullptr);
  ASSERT_FALSE(extrusion->faces.empty());
  lua.PushAtom(extrusion);
  lua_setglobal(lua.State(), "mesh");
  // The first face as the mesh holds it, numbered from 1 as scripts see it.
  std::string first = "{";
  for (int32_t index : extrusion->faces[0].indices)
    first += std::to_string(index + 1) + ",";
  EXPECT_EQ(Run("local n = mesh:getCycleCount()\n"
                "assert(n == " + std::to_string(extrusion->faces.size()) + ", tostring(n))\n"
                "local kind, cycle = mesh:getCycle(1)\n"
                "local want = " + first + "}\n"
                "assert(kind == " + std::to_string(extrusion->faces[0].kind) + " and #cycle == #want)\n"
                "for i, v in ipairs(want) do assert(cycle[i] == v) end\n"
                "mesh:attractor(Vec3(1, 1, 1))\n"
                "mesh:attractor({1, 2})"),
            "");
  const char *errors[][2] = {
      {"mesh:getCycle(0)", "getFaceIndex - invalid index"},
      {"mesh:getCycle('x')", "number expected"},
      {"mesh:attractor(5)", "Vec3 expected"},
      {"mesh:attractor({1, 'y'})", "Invalid argument"},
      {"Atom('BOX3D'):setMatrix(5)", "matrix3_metatable expected"},
      {"Atom('TEXT2D', 'a', 10):setFontSize('big')", "number expected"},
  };
  for (const auto &e : errors)
    EXPECT_NE(Run(e[0]).find(e[1]), std::string::npos) << e[0] << " -> " << LuaLastError();
  EXPECT_EQ(Run("local b = Atom('BOX3D')\n"
                "b:setMatrix(Mat3():translate(1, 2, 3))\n"
                "local lo = b:getBBox()\n"
                "assert(lo == Vec3(1, 2, 3) and b:getMatrix() * Vec3(0, 0, 0) == Vec3(1, 2, 3))\n"
                "local t = Atom('TEXT2D', 'hello', 10)\n"
                "assert(t:getText() == 'hello')\n"
                "t:setText('bye')\n"
                "assert(t:getText() == 'bye')"),
            "");
}

// Cylinders and boxes made by scripts, checked by an independent script against their closed forms.
TEST_F(AtomBinding, PlacementMatricesMatchClosedForms)
{
  struct Case {
    const char *line;    // the oracle's case fields
    const char *script;  // the script that makes the element
  };
  const Case cases[] = {
      {"CYL 0 0 0 0 10 0 2", "return Atom('CYLINDER3D', Vec3(0, 0, 0), Vec3(0, 10, 0), 2)"},
      {"CYL 1 2 3 4 6 3 0.5", "return Atom('CYLINDER3D', Vec3(1, 2, 3), Vec3(4, 6, 3), 0.5)"},
      {"CYL -1 0 0 -1 0 -7 3", "return Atom('CYLINDER3D', {-1, 0, 0}, {-1, 0, -7}, 3)"},
      {"CYL 5 5 5 2 -3 9 1.25", "return Atom('CYLINDER3D', Vec3(5, 5, 5), Vec3(2, -3, 9), 1.25)"},
      {"CYL 0 0 0 0 -4 0 1", "return Atom('CYLINDER3D', Vec3(0, 0, 0), Vec3(0, -4, 0), 1)"},
      {"CYL 2 2 2 2 2 2 5", "return Atom('CYLINDER3D', Vec3(2, 2, 2), Vec3(2, 2, 2), 5)"},
      {"BOX 0 0 0 0 0 0 0", "return Atom('BOX3D')"},
      {"BOX 1 2 3 4 0 0 0", "return Atom('BOX3D', Vec3(2, 3, 4))"},
      {"BOX 2 2 2 2 1 -1 5", "return Atom('CUBE3D', {1, -1, 5}, Vec3(2, 2, 2), 0.2)"},
  };
  std::ostringstream input;
  input.precision(9);
  for (const Case &c : cases) {
    lua_State *L = lua.State();
    ASSERT_EQ(luaL_dostring(L, c.script), LUA_OK) << lua_tostring(L, -1);
    auto *element = dynamic_cast<cAtomMat3D *>(LuaToAtom(L, -1));
    ASSERT_NE(element, nullptr) << c.script;
    lua_settop(L, 0);
    input << c.line;
    for (double value : element->m_matrix.m)
      input << ' ' << value;
    input << '\n';
  }
  mdlt::ChildProcessOptions options;
  options.arguments = {"/usr/bin/python3", (std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "matrix_oracle.py").string()};
  options.input = mdlt::ChildStream::Pipe;
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess oracle;
  std::string why;
  ASSERT_TRUE(oracle.Start(options, &why)) << why;
  std::string output, errors;
  ASSERT_TRUE(oracle.Communicate(input.str(), &output, &errors, 60000));
  ASSERT_EQ(oracle.ExitCode(), 0) << errors;
  std::istringstream lines(output);
  std::string verdict;
  for (const Case &c : cases) {
    ASSERT_TRUE(std::getline(lines, verdict)) << "no verdict for " << c.line;
    EXPECT_EQ(verdict, "ok") << c.line;
  }
}

// The mesh kinds: MESH3D from vertices and faces, WOBJ3D from an OBJ file, CSG1 from solid
// descriptions, each checked on the element it makes; bad face numbers never reach an element.
class MeshKinds : public ScriptFixture {
protected:
  template <typename T> T *Global(const char *name)
  {
    lua_getglobal(lua.State(), name);
    cAtom *element = LuaToAtom(lua.State(), -1);
    lua_settop(lua.State(), 0);
    return dynamic_cast<T *>(element);
  }
};

TEST_F(MeshKinds, Mesh3DTakesVerticesAndFacesCountedFromOne)
{
  ASSERT_EQ(Run("tetra = Atom('MESH3D', {Vec3(0,0,0), Vec3(1,0,0), Vec3(0,1,0), {0,0,1}},\n"
                "  {{1,3,2}, {1,2,4}, {2,3,4}, {1,4,3}, {1,2}}, true)\n"
                "assert(tetra:sn() == 40)"),
            "");
  auto *mesh = Global<cAtomMesh3D>("tetra");
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->vertices.size(), 4u);
  ASSERT_EQ(mesh->faces.size(), 4u) << "the two-number face is dropped";
  EXPECT_EQ(mesh->faces[2].indices, (std::vector<uint32_t>{1, 2, 3}));
  // Outward faces of the tetrahedron: the first one looks down -z.
  EXPECT_LT(UnpackFaceNormal(mesh->faces[0].word).z, -0.99f);
  EXPECT_GT(mesh->SignedVolume(), 0.16);

  const char *errors[][2] = {
      {"Atom('MESH3D', {})", "Invalid parameters count"},
      {"Atom('MESH3D', {}, {}, true, 1)", "Invalid parameters count"},
      {"Atom('MESH3D', {}, {}, 1)", "boolean expected"},
      {"Atom('MESH3D', {Vec3()}, {5})", "table expected"},
      {"Atom('MESH3D', {Vec3(), Vec3(1), Vec3(0,1)}, {{1,2,4}})", "vertex number 4 out of range (1 to 3)"},
      {"Atom('MESH3D', {Vec3(), Vec3(1), Vec3(0,1)}, {{0,1,2}})", "vertex number 0 out of range (1 to 3)"},
  };
  for (const auto &e : errors)
    EXPECT_NE(Run(e[0]).find(e[1]), std::string::npos) << e[0] << " -> " << LuaLastError();
}

TEST_F(MeshKinds, WavefrontObjFileGivesItsMeshScaledToTheSize)
{
  const std::filesystem::path folder = mdlt::testing::MakeTempDir("wobj");
  std::ofstream(folder / "quad.obj") << "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nf 1 2 3 4\n";
  lua_pushstring(lua.State(), (folder / "quad.obj").string().c_str());
  lua_setglobal(lua.State(), "path");
  ASSERT_EQ(Run("plain = Atom('WOBJ3D', path)\n"
                "sized = Atom('WOBJ3D', path, 10)\n"
                "assert(plain:sn() == 42 and sized:sn() == 42)\n"
                "assert(Atom('WOBJ3D', path .. '.missing') == nil)\n"
                "local lo, hi = plain:getBBox()\n"
                "local slo, shi = sized:getBBox()\n"
                "assert((shi - slo):length() > 2 * (hi - lo):length(), tostring(shi - slo))"),
            "")
      << LuaLastError();
  EXPECT_NE(Run("Atom('WOBJ3D', path, 'big')").find("number expected"), std::string::npos);
  EXPECT_NE(Run("Atom('WOBJ3D', 5)").find("string expected"), std::string::npos);
}

TEST_F(MeshKinds, Csg1SubtractsTheToolsFromTheSolids)
{
  // A unit cube by faces, less a prism made from a square outline under a matrix.
  const char *cube = "local cube = {v = {Vec3(0,0,0), Vec3(1,0,0), Vec3(1,1,0), Vec3(0,1,0),\n"
                     "                   Vec3(0,0,1), Vec3(1,0,1), Vec3(1,1,1), Vec3(0,1,1)},\n"
                     "  id = {{1,4,3,2}, {5,6,7,8}, {1,2,6,5}, {2,3,7,6}, {3,4,8,7}, {4,1,5,8}}}\n";
  ASSERT_EQ(Run(std::string(cube) +
                "-- the prism's height 0..1 stretched past both faces of the cube, whichever order the two apply\n"
                "local through = Mat3()\n"
                "through:translate(0, 0, -0.25)\n"
                "through:scale(1, 1, 1.5)\n"
                "local hole = {v = {Vec3(0.25,0.25), Vec3(0.75,0.25), Vec3(0.75,0.75), Vec3(0.25,0.75)},\n"
                "  id = through}\n"
                "cut = Atom('CSG1', {cube}, {hole})\n"
                "whole = Atom('CSG1', {cube}, {}, false)\n"
                "assert(cut:sn() == 47 and whole:sn() == 47)\n"
                "assert(Atom('CSG1', {cube}, {{v = {Vec3()}, id = {{1, 2, 3}}}}) == nil)\n"
                "assert(Atom('CSG1', {cube}, {{id = {}}}) == nil)\n"
                "assert(Atom('CSG1', {cube}, {{v = {}, id = 'x'}}) == nil)"),
            "")
      << LuaLastError();
  auto *cut = Global<cAtomIndex3D>("cut");
  auto *whole = Global<cAtomIndex3D>("whole");
  ASSERT_TRUE(cut && whole);
  EXPECT_GT(cut->VertexCount(), whole->VertexCount()) << "the hole's walls add vertices";
  const char *errors[][2] = {
      {"Atom('CSG1', {})", "Invalid parameters"},
      {"Atom('CSG1', {}, 5)", "Invalid parameters"},
      {"Atom('CSG1', {}, {}, 1)", "boolean expected"},
      {"Atom('CSG1', {5}, {})", "table expected"},
  };
  for (const auto &e : errors)
    EXPECT_NE(Run(e[0]).find(e[1]), std::string::npos) << e[0] << " -> " << LuaLastError();
}

} // namespace

namespace {

// A script state in a headless 96 x 72 OpenGL context with the drawing modes installed: what
// drawImageGLBK draws into.
class AtomPictures : public mdlt::testing::GlTestFixture {
protected:
  mdlt::HeadlessGlOptions Options() const override
  {
    mdlt::HeadlessGlOptions o;
    o.width = 96;
    o.height = 72;
    return o;
  }
  void SetUp() override
  {
    GlTestFixture::SetUp();
    RegisterOglDrawModes();
    InstallElementScriptHost();
    ASSERT_TRUE(lua.Open(cLua::kOpenAll));
  }
  void TearDown() override
  {
    lua.Close();
    DeleteUnheldRegisteredAtoms();
    SetDrawMode(0);
    GlTestFixture::TearDown();
  }
  // Pixels of the last capture that are not white.
  int MarkedPixels()
  {
    int marked = 0;
    for (int y = 0; y < 72; ++y)
      for (int x = 0; x < 96; ++x) {
        const auto p = Pixel(x, y);
        marked += p[0] + p[1] + p[2] < 3 * 250;
      }
    return marked;
  }
  cLua lua;
};

TEST_F(AtomPictures, DrawImageGLBKFitsTheElementIntoTheCurrentContext)
{
  const struct {
    const char *element;
    const char *flag;
    int style;
  } cases[] = {
      {"Atom('POLYG2D', {Vec3(0, 0), Vec3(40, 0), Vec3(40, 30), Vec3(0, 30)})", "false", 0},
      {"Atom('BOX3D', Vec3(2, 3, 4))", "true", 1}, // hidden lines
      {"Atom('BOX3D', Vec3(2, 3, 4))", "true", 0}, // one shaded pass
  };
  for (const auto &c : cases) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::string call = std::string(c.element) + ":drawImageGLBK(" + c.flag + ", 96, 72, " +
                             std::to_string(c.style) + ")";
    ASSERT_EQ(EvalResults(lua.State(), call), "true") << call;
    Capture();
    // The picture replaced the black: white paper at the corners, the element in the middle.
    EXPECT_TRUE(mdlt::testing::RgbNear(Pixel(1, 1), 255, 255, 255)) << call;
    EXPECT_TRUE(mdlt::testing::RgbNear(Pixel(94, 70), 255, 255, 255)) << call;
    const int marked = MarkedPixels();
    EXPECT_GT(marked, 40) << call;
    EXPECT_LT(marked, 96 * 72 / 2) << call;
  }
  EXPECT_EQ(EvalResults(lua.State(), "Atom('BOX3D'):drawImageGLBK(true, 0, 72, 0)"), "false") << "no picture of width 0";
}

} // namespace
