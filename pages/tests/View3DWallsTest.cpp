// The walls commands of the 3D view in a real view window: "M&urs..." from the construction points
// or from the outline dialog, with the stored height and thickness and the walls dialog opened at
// once; "&Séparer Murs..." replacing the one selected walls element by its pieces, with undo.
#include "View3DElementMaker.h"
#include "View3DWalls.h"
#include "cView3D.h"

#include "DrawModes.h"
#include "Elements3D.h"
#include "MessageBox.h"
#include "ProgramSettings.h"
#include "QtTestFixture.h"
#include "WinWindow.h"
#include "cAtomList.h"
#include "cAtomWalls3D.h"
#include "cRegistry.h"

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <vector>

using namespace mdlt::win;

namespace {

// Drives the walls commands through OnCommand on a real view window, with the three things the
// commands call out to replaced by recording doubles. One double builds the walls or refuses, one
// stands for the walls dialog and one for the outline dialog. The fixture installs them in SetUp
// and puts the previous ones back in TearDown, so each test sets the doubles' answers, sends a
// command, then reads both the doubles' records and the view's main list.
class cWallsMaker : public cView3DElementMaker {
public:
  cAtom *CreateFromPoints(const cConstruct3D &points, HWND, int32_t typeId, int32_t, void *) override
  {
    // The type is recorded before the refusal is decided, so a refused request shows up in types
    // too.
    types.push_back(typeId);
    return refuse ? nullptr : cAtomWalls3D::CreateFromPoints(points.count, points.points);
  }
  cAtom *MeshFromSelection(cAtomList &) override { return nullptr; }
  bool ContactMove(cAtomList &, const cVector3D &, cVector3D &) override { return false; }
  std::vector<int32_t> types;
  bool refuse = false;
};

class cEditorDouble : public cWallsEditor {
public:
  int32_t EditWalls(cAtomWalls3D &walls, void *, cConstruct3D *) override
  {
    // Keeps only the address, so a test can check that the dialog was given the very element that
    // is in the list.
    edited.push_back(&walls);
    return 1;
  }
  std::vector<cAtomWalls3D *> edited;
};

class cOutlineDouble : public cWallsOutlineDialog {
public:
  bool Run(HWND, const cVertex3D *start, std::vector<cVertex3D> &points) override
  {
    ++runs;
    sawStart = start != nullptr;
    // Without an answer the double acts as a cancelled dialog and leaves the caller's points
    // untouched.
    if (!answer)
      return false;
    points = outline;
    return true;
  }
  int runs = 0;
  bool sawStart = false, answer = false;
  std::vector<cVertex3D> outline;
};

cVertex3D V(float x, float z)
{
  cVertex3D v;
  v.x = x;
  v.z = z;
  return v;
}

class View3DWalls : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    // A copy of the global settings, which TearDown writes back so that changes made by a command
    // don't reach the next test.
    settings = ProgramSettings();
    RegisterOglDrawModes();
    RegisterElements3D();
    RegisterWindowClass("TestView3DWallsDesk",
                        [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
    desk = CreateWindowEx(0, "TestView3DWallsDesk", "desk", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, 0,
                          nullptr);
    ASSERT_TRUE(view.CreatePageWindow(desk));
    MoveWindow(view.hWnd, 0, 0, 320, 240, false);
    // The view's OpenGL context must be current before glViewport is called.
    ASSERT_TRUE(view.MakeCurrent());
    glViewport(0, 0, 320, 240);
    // Each setter returns the object it replaces, which is kept for TearDown.
    previousMaker = SetView3DElementMaker(&maker);
    previousEditor = SetWallsEditor(&editor);
    previousOutline = SetWallsOutlineDialog(&outline);
    // The sizes are stored as raw 8-byte doubles. The first test expects these same 300 and 12 in
    // the new walls.
    const double height = 300, depth = 12;
    RegWriteBinary("walls_height", &height, 8);
    RegWriteBinary("walls_depth", &depth, 8);
  }
  void TearDown() override
  {
    // The doubles are members of the fixture and die with it, so they have to be uninstalled here.
    SetView3DElementMaker(previousMaker);
    SetWallsEditor(previousEditor);
    SetWallsOutlineDialog(previousOutline);
    if (view.hWnd)
      DestroyWindow(view.hWnd);
    if (desk)
      DestroyWindow(desk);
    ProgramSettings() = settings;
  }
  // The height y is fixed at 0, so points added this way all lie on one level.
  void AddPoint(float x, float z)
  {
    cVector3D p{x, 0, z};
    view.points.AddPoint(0, p, false, false);
  }
  std::vector<int32_t> Types()
  {
    std::vector<int32_t> types;
    for (cAtom *e = view.MainList().First(); e; e = e->next)
      types.push_back(e->TypeId());
    return types;
  }

  cProgramSettings settings;
  cView3D view;
  HWND desk = nullptr;
  cWallsMaker maker;
  cEditorDouble editor;
  cOutlineDouble outline;
  cView3DElementMaker *previousMaker = nullptr;
  cWallsEditor *previousEditor = nullptr;
  cWallsOutlineDialog *previousOutline = nullptr;
};

} // namespace

TEST_F(View3DWalls, WallsFromPointsTakeTheStoredSizesAndOpenTheirDialog)
{
  for (auto [x, z] : {std::pair{0.f, 0.f}, {400.f, 0.f}, {400.f, 300.f}, {0.f, 300.f}})
    AddPoint(x, z);
  ASSERT_TRUE(view.OnCommand(40077, 0, nullptr));
  EXPECT_EQ(outline.runs, 0) << "two points or more: no outline dialog";
  EXPECT_EQ(maker.types, (std::vector<int32_t>{ATOM_WALLS3D}));
  ASSERT_EQ(view.MainList().Count(), 1);
  auto *walls = dynamic_cast<cAtomWalls3D *>(view.MainList().First());
  ASSERT_TRUE(walls);
  EXPECT_EQ(walls->height, 300);
  EXPECT_EQ(walls->thickness, 12);
  EXPECT_EQ(walls->outline.size(), 4u);
  // Making the walls uses up the construction points, while a cancelled outline keeps them, as the
  // next test shows.
  EXPECT_EQ(view.points.count, 0);
  ASSERT_EQ(editor.edited.size(), 1u) << "its dialog opens at once";
  EXPECT_EQ(editor.edited[0], walls);
}

TEST_F(View3DWalls, FewerThanTwoPointsAskForTheOutline)
{
  AddPoint(10, 20);
  view.OnCommand(40077, 0, nullptr);
  EXPECT_EQ(outline.runs, 1);
  EXPECT_TRUE(outline.sawStart) << "the one point is the start";
  EXPECT_EQ(view.MainList().Count(), 0) << "cancelled: nothing made";
  EXPECT_EQ(view.points.count, 1);

  outline.answer = true;
  // Three points, not four: had the outline been added to the existing construction point, the
  // size check below would see 4.
  outline.outline = {V(10, 20), V(110, 20), V(110, -80)};
  view.OnCommand(40077, 0, nullptr);
  ASSERT_EQ(view.MainList().Count(), 1);
  auto *walls = dynamic_cast<cAtomWalls3D *>(view.MainList().First());
  ASSERT_TRUE(walls);
  ASSERT_EQ(walls->outline.size(), 3u) << "the outline's points replace the construction points";
  // A point's z becomes the outline's y, so V(110, -80) ends up as y = -80.
  EXPECT_EQ(walls->outline[2].y, -80);
}

// No element: the message says why. Points at different heights were told they coincide
// ((10, 0, 0) and (100, 50, 0), about 103 apart).
TEST_F(View3DWalls, NoElementSaysWhyThePointsMakeNoWalls)
{
  struct Case {
    cVector3D a, b;
    const char *told;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, "Des points de constructions sont confondus."},
      {{10, 0, 0}, {100, 50, 0}, "Les points de construction ne sont pas tous à la même hauteur."},
  };
  // With the maker returning null, the command has to explain the failure, and the text depends
  // only on the points.
  maker.refuse = true;
  for (Case &c : cases) {
    // Drops whatever the previous case left, so that each message is judged on exactly two points.
    view.points.count = 0;
    view.points.AddPoint(0, c.a, false, false);
    view.points.AddPoint(0, c.b, false, false);
    mdlt::ClearMessageBoxLog();
    view.OnCommand(40077, 0, nullptr);
    EXPECT_EQ(view.MainList().Count(), 0);
    ASSERT_EQ(mdlt::MessageBoxLog().size(), 1u) << c.told;
    EXPECT_EQ(mdlt::MessageBoxLog()[0].request.text, c.told);
  }
  EXPECT_TRUE(editor.edited.empty());
}

TEST_F(View3DWalls, SplitReplacesTheSelectedWallsByItsPiecesWithUndo)
{
  const cVertex3D corners[] = {V(0, 0), V(400, 0), V(400, 300), V(0, 300)};
  // A count of 2 takes only the first two corners, giving a single wall that can't be confused
  // with the four-point room.
  auto *other = cAtomWalls3D::CreateFromPoints(2, corners);
  auto *room = cAtomWalls3D::CreateFromPoints(4, corners);
  // Closing the outline adds the side from the last corner back to the first, so four corners give
  // 4 pieces instead of 3.
  room->flags |= cAtomWalls3D::kClosed;
  view.MainList().Append(other);
  view.MainList().Append(room);
  view.OnCommand(40212, 0, nullptr);
  EXPECT_EQ(view.MainList().Count(), 2) << "nothing selected: nothing split";
  other->Select(true);
  room->Select(true);
  view.OnCommand(40212, 0, nullptr);
  EXPECT_EQ(view.MainList().Count(), 2) << "two selected: nothing split";
  other->Select(false);
  view.OnCommand(40212, 0, nullptr);
  // Five elements: the untouched other plus the room's four pieces.
  EXPECT_EQ(Types(), std::vector<int32_t>(5, ATOM_WALLS3D));
  int selected = 0;
  // Starts at the second element, because the first is expected to be other, which is not a piece.
  for (cAtom *e = view.MainList().First()->next; e; e = e->next) {
    selected += e->selectionNumber != 0;
    EXPECT_EQ(static_cast<cAtomWalls3D *>(e)->outline.size(), 2u);
  }
  EXPECT_EQ(selected, 4) << "the pieces are selected";
  EXPECT_EQ(view.MainList().First(), other) << "the pieces go to the end";
  view.OnCommand(40006, 0, nullptr); // one undo brings the room back and takes the pieces away
  EXPECT_EQ(view.MainList().Count(), 2);
  bool roomBack = false;
  // The room is recognised by its four outline points and not by its address, so the check holds
  // whether undo brings back the same object or a copy.
  for (cAtom *e = view.MainList().First(); e; e = e->next)
    roomBack = roomBack || static_cast<cAtomWalls3D *>(e)->outline.size() == 4;
  EXPECT_TRUE(roomBack);
}
