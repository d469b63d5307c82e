// Elements that scripts store in object libraries (save) and read back (Atom "3D" and "2D"), over
// the element core's in-memory library database.
#include "AtomTestSupport.h"

#include "AtomHandles.h"
#include "Elements2D.h"
#include "Elements3D.h"
#include "AtomStream.h"
#include "LuaAtom.h"
#include "MessageBox.h"
#include "UserMessages.h"
#include "cMemArc.h"
#include "cLua.h"

#include <gtest/gtest.h>

namespace {

TEST(ScriptLibraries, SaveAnswersFalseWhenStoredAndAtomReadsTheElementBack)
{
  RegisterElements2D();
  RegisterElements3D();
  InstallElementScriptHost();
  coretest::FakeDB db;
  db.tables3D["objects"];
  db.tables2D["plans"];
  coretest::DatabaseScope scope(&db);
  cLua lua;
  ASSERT_TRUE(lua.Open(cLua::kOpenAll));
  LuaClearLastError();
  const bool ran = lua.DoString(R"(
    local crate = Atom("BOX3D", Vec3(2, 3, 4))
    crate:setName("crate")
    -- the result is true when nothing was stored
    local cases = {
      {crate, true, "objects", false},
      {Atom("BOX3D"), true, "objects", true},                      -- unnamed
      {crate, false, "plans", true},                               -- a 3D element in a 2D table
      {crate, true, "missing", true},                              -- no such library
      {crate, true, "", true},
    }
    for i, c in ipairs(cases) do
      assert(c[1]:save(c[2], c[3]) == c[4], "case " .. i)
    end
    local tri = Atom("POLYG2D", {Vec3(0, 0), Vec3(4, 0), Vec3(4, 2)})
    tri:setName("tri")
    assert(tri:save(true, "objects") == true, "a 2D element in a 3D table")
    assert(tri:save(false, "plans") == false)

    -- read back: a new element of the same kind and geometry, belonging to nobody
    local again = Atom("3D", "objects", "CRATE")
    assert(again and again:sn() == 11 and again:uid() ~= crate:uid() and again:getName() == "CRATE")
    local lo, hi = again:getBBox()
    assert(lo == Vec3(0, 0, 0) and hi == Vec3(2, 3, 4), tostring(hi))
    assert(Atom("2D", "plans", "TRI"):sn() == 1010)
    -- nothing found, the other kind's table, an empty library name: nil
    assert(Atom("3D", "objects", "NOTHING") == nil)
    assert(Atom("2D", "objects", "CRATE") == nil)
    assert(Atom("3D", "", "CRATE") == nil)
  )");
  EXPECT_TRUE(ran) << LuaLastError();
  EXPECT_EQ(db.tables3D["objects"].size(), 1u);
  EXPECT_EQ(db.tables2D["plans"].size(), 1u);
  lua.Close();
  DeleteUnheldRegisteredAtoms();
}

// A damaged object or a link to itself: the script gets nil and the reader's reason, and no box opens.
TEST(ScriptLibraries, AnObjectThatCannotBeReadAnswersNilAndWhyWithoutABox)
{
  RegisterElements2D();
  RegisterElements3D();
  InstallElementScriptHost();
  coretest::FakeDB db;
  const int32_t unknownKind[] = {9999, 0, 0};
  db.Store("objects", "BROKEN", std::vector<unsigned char>(reinterpret_cast<const unsigned char *>(unknownKind),
                                                           reinterpret_cast<const unsigned char *>(unknownKind) + 12));
  cMemArc link;
  ASSERT_TRUE(WriteLibraryLink(link, true, "objects", "LOOP"));
  db.Store("objects", "LOOP", std::vector<unsigned char>(link.Data(), link.Data() + link.Size()));
  coretest::DatabaseScope scope(&db);
  // The element stream's error box (in the studio a message box) is never asked for by the reader.
  int readerBoxes = 0;
  const ErrorBoxHandler before = SetErrorBoxHandler([&](std::string_view text, std::string_view caption) {
    ++readerBoxes;
    mdlt::ShowMessageBox(text, caption, mdlt::MB_OK);
  });
  int boxes = 0;
  {
    mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &) { return ++boxes, mdlt::IDOK; });
    cLua lua;
    ASSERT_TRUE(lua.Open(cLua::kOpenAll));
    const bool ran = lua.DoString(R"(
      local e, why = Atom("3D", "objects", "BROKEN")
      assert(e == nil and why:find("Unknown element type 9999", 1, true), tostring(why))
      e, why = Atom("3D", "objects", "LOOP")
      assert(e == nil and why:find("recursive links", 1, true), tostring(why))
      e, why = Atom("3D", "objects", "NOTHING")
      assert(e == nil and why == nil)
    )");
    EXPECT_TRUE(ran) << LuaLastError();
  }
  SetErrorBoxHandler(before);
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(readerBoxes, 0);
}

} // namespace
