// The View object over the studio's real pages: a 3D view, a 2D view and a plain 2D page in the
// pages' main-window double, driven by scripts through the services the studio installs.
#include "LuaView.h"
#include "PageMainWindowDouble.h"
#include "QtTestFixture.h"
#include "ScriptTestSupport.h"
#include "StudioViewServices.h"
#include "View3DElementMaker.h"

#include "DrawModes.h"
#include "Elements2D.h"
#include "Elements3D.h"
#include "cAtomList.h"
#include "cGraphPage2D.h"
#include "cGraphPageLibraryPreview.h"
#include "cMatrix3D.h"
#include "cView2D.h"
#include "cView3D.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The three turns from their closed forms, so that the camera's rotation is checked against turns
// written out here rather than the ones it is built from.
cMatrix3D Turn(int axis, double a)
{
  const int u = (axis + 1) % 3, v = (axis + 2) % 3; // the plane turned: u towards v
  cMatrix3D r;
  r.m[5 * u] = r.m[5 * v] = std::cos(a);
  r.m[4 * u + v] = std::sin(a);
  r.m[4 * v + u] = -std::sin(a);
  return r;
}

class StudioViewServices : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    RegisterOglDrawModes();
    RegisterElements2D();
    RegisterElements3D();
    InstallElementScriptHost();
    view3 = &Add<cView3D>("Page3D");
    view2 = &Add<cView2D>("Page2D", cPageSetupDlg::NoDefault{});
    plain2 = &Add<cGraphPage2D>("Plain2D", cPageSetupDlg::NoDefault{});
    InstallStudioViewServices();
    ASSERT_TRUE(lua.Open(cLua::kOpenAll));
    ASSERT_TRUE(lua.DoString(kLuaTestPreamble));
  }
  void TearDown() override
  {
    SetScriptViewServices(nullptr);
    lua.Close();
  }
  // A real page in the next tab, in a window on the desk.
  template <class Page, class... Args> Page &Add(const char *name, Args &&...args)
  {
    auto page = std::make_unique<Page>(std::forward<Args>(args)...);
    Page &ref = *page;
    EXPECT_TRUE(ref.CreatePageWindow(main.Desk()));
    SetWindowText(ref.hWnd, name);
    MoveWindow(ref.hWnd, 0, 0, 160, 120, false);
    main.AppendTab(std::move(page), name);
    return ref;
  }
  std::string Run(const std::string &chunk)
  {
    LuaClearLastError();
    return lua.DoString(chunk.c_str()) ? std::string() : LuaLastError();
  }

  cPageMainWindowDouble main;
  cView3D *view3 = nullptr;
  cView2D *view2 = nullptr;
  cGraphPage2D *plain2 = nullptr;
  cLua lua;
};

TEST_F(StudioViewServices, TheCameraOfA3DViewAnswersItsEyeAndTakesTheScriptsRotation)
{
  view3->camera.eye[0] = 12.5f, view3->camera.eye[1] = -3, view3->camera.eye[2] = 40;
  ASSERT_EQ(Run("assert(View(1):getViewPoint() == Vec3(12.5, -3, 40))"), "");
  ASSERT_EQ(Run("assert(View(2):getViewPoint() == Vec3(0, 0, 0))"), "") << "a 2D view has no camera";

  const cMatrix3D before = view3->camera.rotation;
  ASSERT_EQ(Run("View(1):setViewRotation({0.3, -0.7, 1.1})"), "");
  cMatrix3D expected = Turn(1, -0.7);
  Matrix3DMultiply(expected, Turn(0, 0.3));
  Matrix3DMultiply(expected, Turn(2, 1.1));
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(view3->camera.rotation.m[i], expected.m[i], 1e-6) << i; // angles arrive as floats
  EXPECT_NE(view3->camera.rotation, before);
  // Read as a point from the last argument; a new rotation replaces the former one.
  ASSERT_EQ(Run("View(1):setViewRotation(Vec3(0, 0, 0))"), "");
  EXPECT_EQ(view3->camera.rotation, cMatrix3D{});
  ASSERT_EQ(Run("View(2):setViewRotation({1, 2, 3})"), "") << "nothing on a 2D page";
}

TEST_F(StudioViewServices, PlacingOnA3DViewMovesToTheLastPointOrTheCursorInTheFrame)
{
  // Without points: to the cursor, the element's own turn dropped.
  view3->cursor[0] = 100, view3->cursor[1] = 50, view3->cursor[2] = -20;
  ASSERT_EQ(Run(R"(
    local box = Atom('BOX3D')
    box:setRotY(1.25)
    local lo0, hi0 = box:getBBox()
    assert(View(1):placeAtom(box) == true)
    assert(box:getRotY() == 0)
    local lo, hi = box:getBBox()
    local function near(a, b) return (a - b):length() < 1e-3 end
    assert(near(lo, lo0 + Vec3(100, 50, -20)) and near(hi, hi0 + Vec3(100, 50, -20)), tostring(lo))
  )"),
            "");
  ASSERT_EQ(view3->MainList().Count(), 1);

  // With points and the frame in use: turned by the frame (x to y, y to -x), moved to the last.
  cVector3D first{1, 1, 1}, last{7, 8, 9};
  ASSERT_TRUE(view3->points.AddPoint(0, first, false, false));
  ASSERT_TRUE(view3->points.AddPoint(0, last, false, false));
  view3->points.frameSet = true;
  view3->points.axes = Turn(2, std::acos(-1.0) / 2);
  ASSERT_EQ(Run(R"(
    local function near(a, b) return (a - b):length() < 1e-4 end
    local box = Atom('BOX3D', Vec3(0, 0, 0), Vec3(10, 2, 3))
    local lo0, hi0 = box:getBBox()
    assert(near(lo0, Vec3(0, 0, 0)) and near(hi0, Vec3(10, 2, 3)), tostring(lo0) .. tostring(hi0))
    View(1):placeAtom(box)
    local lo, hi = box:getBBox()
    assert(near(lo, Vec3(5, 8, 9)) and near(hi, Vec3(7, 18, 12)), tostring(lo) .. tostring(hi))
  )"),
            "");
  EXPECT_EQ(view3->MainList().Count(), 2);
}

TEST_F(StudioViewServices, PlacingOnA2DViewUsesTheViewsOwnPlaceOperation)
{
  ASSERT_EQ(Run(R"(
    local v = View(2)
    v:setCursorPos(Vec3(30, 40))
    local tri = Atom('POLYG2D', {Vec3(0, 0), Vec3(4, 0), Vec3(4, 2)})
    tri:setRotY(0.5)
    assert(v:placeAtom(tri) == true)
    assert(tri:getRotY() == 0)
    local lo, hi = tri:getBRect()
    assert(lo == Vec3(30, 40) and hi == Vec3(34, 42), tostring(lo) .. tostring(hi))
    v:pushPoint(-5, 6)
    local other = Atom('POLYG2D', {Vec3(0, 0), Vec3(4, 0), Vec3(4, 2)})
    v:placeAtom(other)
    lo, hi = other:getBRect()
    assert(lo == Vec3(-5, 6) and hi == Vec3(-1, 8), tostring(lo) .. tostring(hi))
    expectError(function() v:placeAtom(other) end, "another list holds")
  )"),
            "");
  EXPECT_EQ(view2->MainList().Count(), 2);
}

TEST_F(StudioViewServices, APlain2DPageRefusesPlacingAndTheElementStaysTheScripts)
{
  ASSERT_EQ(Run(R"(
    tri = Atom('POLYG2D', {Vec3(0, 0), Vec3(4, 0), Vec3(4, 2)})
    expectError(function() View(3):placeAtom(tri) end, "Attempt to add View incompatible object.")
    View(2):addAtom(tri) -- still free: another page takes it
  )"),
            "");
  EXPECT_EQ(plain2->MainList().Count(), 0);
  EXPECT_EQ(view2->MainList().Count(), 1);
}

TEST_F(StudioViewServices, PageInfoTellsWhetherThe2DPagePrintsItsBorder)
{
  for (const bool on : {true, false}) {
    view2->pageSetup.printFrame = on;
    view2->UpdateSheetFromPageSetup();
    ASSERT_EQ(Run(std::string("assert(View(2):getPageInfo().print_border == ") + (on ? "true" : "false") + ")"), "")
        << on;
  }
  ASSERT_EQ(Run("assert(View(1):getPageInfo().print_border == nil)"), "") << "3D pages tell no paper";
}

} // namespace

namespace {

TEST_F(StudioViewServices, TheListsOfRealPagesStayTheirs)
{
  // Every list a View hands out belongs to its page: a script that tries to delete one or to link
  // it elsewhere gets an error, and the page keeps it whole.
  ASSERT_EQ(Run(R"(
    View(1):addAtom(Atom('BOX3D'))
    for tab = 1, 3 do
      local v = View(tab)
      for _, list in ipairs({v:getAtomList(), v:getAtomBackList()}) do
        expectError(function() list:destroy() end, "Cannot destroy an atom that a list holds")
        expectError(function() Atom('GROUP', list) end, "another list holds")
        local group = Atom('GROUP')
        expectError(function() group:listAddHead(list) end, "another list holds")
        group:destroy()
        expectError(function() View(tab % 3 + 1):addAtom(list) end, "another list holds")
      end
    end
  )"),
            "");
  EXPECT_EQ(view3->MainList().Count(), 1);
  EXPECT_EQ(view2->MainList().Count(), 0);
  EXPECT_EQ(plain2->MainList().Count(), 0);
}

// Every child names the page's main list and is there once (a repeat ends the walk, so a list
// linked into a ring fails here instead of hanging).
void ExpectOwnedBy(const cAtomList &list, int count)
{
  std::vector<const cAtom *> seen;
  for (cAtom *c = list.First(); c; c = c->next) {
    EXPECT_EQ(c->owner, &list);
    if (std::find(seen.begin(), seen.end(), c) != seen.end()) {
      ADD_FAILURE() << "an element linked twice";
      return;
    }
    seen.push_back(c);
  }
  EXPECT_EQ(int(seen.size()), count);
}

// Stands in for the creation form of command 40007: a box from the construction points.
class cBoxMaker : public cView3DElementMaker {
public:
  cAtom *CreateFromPoints(const cConstruct3D &, HWND, int32_t typeId, int32_t, void *) override
  {
    return typeId == ATOM_BOX3D ? CreateAtom(ATOM_BOX3D) : nullptr;
  }
  cAtom *MeshFromSelection(cAtomList &) override { return nullptr; }
  bool ContactMove(cAtomList &, const cVector3D &, cVector3D &) override { return false; }
};

// Elements a view holds, whatever put them there (its creation command, addAtom), are the page's:
// a script can neither delete them nor hand them to a group or a page again. These sequences
// once deleted a box still linked (the next redraw crashed) and linked a placed box to itself
// (deselecting never ended).
TEST_F(StudioViewServices, ElementsOfRealViewsStayThePagesWhateverAddedThem)
{
  cBoxMaker maker;
  cView3DElementMaker *previous = SetView3DElementMaker(&maker);
  cVector3D first{0, 0, 0}, second{200, 150, 100}; // a box takes its two corners, without a form
  ASSERT_TRUE(view3->points.AddPoint(0, first, false, false));
  ASSERT_TRUE(view3->points.AddPoint(0, second, false, false));
  SendMessage(view3->hWnd, WM_COMMAND, 40007, 0);
  SetView3DElementMaker(previous);
  ASSERT_EQ(view3->MainList().Count(), 1) << "command 40007 made a box";
  ASSERT_EQ(Run(R"(
    local v = View(1)
    expectError(function() v:getAtomList():listHead():destroy() end, "Cannot destroy an atom that a list holds")
    v:refresh()
    local b = Atom('BOX3D')
    v:addAtom(b)
    expectError(function() b:destroy() end, "Cannot destroy an atom that a list holds")
    expectError(function() v:getAtomList():listHead():destroy() end, "Cannot destroy an atom that a list holds")
    expectError(function() Atom('GROUP', b) end, "another list holds")
    expectError(function() v:placeAtom(b) end, "another list holds")
    expectError(function() v:addAtom(b) end, "Attempt to add existing atom in a view.")
    v:refresh()
    local line = Atom('LINE2D', {Vec3(0, 0, 0), Vec3(5, 5, 0)})
    View(2):addAtom(line)
    expectError(function() line:destroy() end, "Cannot destroy an atom that a list holds")
    expectError(function() View(2):placeAtom(line) end, "another list holds")
    View(2):refresh()
  )"),
            "");
  ExpectOwnedBy(view3->MainList(), 2);
  ExpectOwnedBy(view2->MainList(), 1);
}

// What the user deletes stays with the undo record until undo brings it back: the script that
// added it can neither add it again nor delete it meanwhile. Once, the box came back twice (added
// by the script, then by the undo) and the next script crashed.
TEST_F(StudioViewServices, AnElementTheUserDeletedWaitsForUndoUntouched)
{
  ASSERT_EQ(Run("box = Atom('BOX3D') View(1):addAtom(box) line = Atom('LINE2D', {Vec3(0, 0, 0), Vec3(5, 5, 0)}) "
                "View(2):addAtom(line)"),
            "");
  ASSERT_TRUE(view3->DeleteSelection());
  view2->DeleteSelection2D();
  ASSERT_EQ(view3->MainList().Count() + view2->MainList().Count(), 0);
  ASSERT_EQ(Run(R"(
    for _, pair in ipairs({{View(1), box}, {View(2), line}}) do
      local v, e = pair[1], pair[2]
      expectError(function() v:addAtom(e) end, "another list holds")
      expectError(function() v:placeAtom(e) end, "another list holds")
      expectError(function() e:destroy() end, "Cannot destroy an atom that a list holds")
      expectError(function() Atom('GROUP', e) end, "another list holds")
    end
  )"),
            "");
  view3->Undo();
  view2->Undo();
  ExpectOwnedBy(view3->MainList(), 1);
  ExpectOwnedBy(view2->MainList(), 1);
  ASSERT_EQ(Run(R"(
    assert(View(1):getAtomList():listHead():uid() == box:uid())
    assert(View(2):getAtomList():listHead():uid() == line:uid())
    View(1):refresh() View(2):refresh()
    expectError(function() box:destroy() end, "Cannot destroy an atom that a list holds")
    View(1):getAtomList():listUnlink(box)
    box:destroy()
  )"),
            "");
  EXPECT_EQ(view3->MainList().Count(), 0);
}

TEST_F(StudioViewServices, OnlyTheLibraryBrowsersPreviewPagesArePreviewPages)
{
  cStudioViewServices services;
  cGraphPage3D_la preview3;
  cGraphPage2D_la preview2;
  ASSERT_TRUE(preview3.CreatePreviewWindow(main.Desk(), RECT{0, 0, 40, 40}));
  ASSERT_TRUE(preview2.CreatePreviewWindow(main.Desk(), RECT{0, 0, 40, 40}));
  EXPECT_TRUE(services.IsPreviewPage(preview3.hWnd));
  EXPECT_TRUE(services.IsPreviewPage(preview2.hWnd));
  for (HWND page : {view3->hWnd, view2->hWnd, plain2->hWnd, static_cast<HWND>(nullptr)})
    EXPECT_FALSE(services.IsPreviewPage(page));
}

} // namespace
