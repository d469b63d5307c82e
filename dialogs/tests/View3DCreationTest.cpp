// The 3D view creates elements from its construction points through the factory the dialog
// folder installs at start-up.
#include "DialogServices.h"
#include "View3DElementMaker.h"
#include "DrawModes.h"
#include "Elements3D.h"
#include "cAtomBox.h"
#include "cAtomMesh3D.h"
#include "cAtomLine3D.h"
#include "cView3D.h"

#include "AtomTypes.h"
#include "cAtomList.h"

#include <gtest/gtest.h>

#include <vector>

TEST(View3DCreation, LineFromThePointsBecomesTheSelectedHeadAndThePointsComeBackByUndo)
{
  cView3DElementMaker *previous = View3DElementMaker();
  InstallDialogServices();
  ASSERT_NE(View3DElementMaker(), nullptr);
  cView3D view;
  view.MainList().Append(new cAtomLine3D);
  view.MainList().First()->Select(true);
  const cVertex3D a{1, 2, 3, 0, 0}, b{4, 6, 3, 0, 0};
  view.points.points[0] = a;
  view.points.points[1] = b;
  view.points.count = 2;

  cAtom *line = view.CreateFromPoints(ATOM_LINE3D, 0);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->TypeId(), ATOM_LINE3D);
  EXPECT_EQ(view.MainList().First(), line);
  EXPECT_EQ(view.MainList().SelectedCount(), 1);
  EXPECT_NE(line->selectionNumber, 0);
  ASSERT_EQ(line->VertexCount(), 2);
  cVertex3D first;
  line->GetVertex(0, &first);
  EXPECT_EQ(first.x, 1);
  EXPECT_EQ(first.y, 2);
  EXPECT_EQ(view.points.count, 0);
  view.Undo();
  EXPECT_EQ(view.points.count, 2);
  SetView3DElementMaker(previous);
}

// Command 40139: the selected elements become one mesh, selected at the head of the list; undo
// gives the removed elements back (at the end of the list; an addition has no undo record).
TEST(View3DCreation, SelectedElementsBecomeOneMeshThatUndoTakesBack)
{
  cView3DElementMaker *previous = View3DElementMaker();
  InstallDialogServices();
  RegisterOglDrawModes();
  RegisterElements3D();
  cView3D view;
  view.selectionBeep = [] {};
  auto *box = new cAtomBox;
  view.MainList().Append(box);
  view.MainList().Append(new cAtomLine3D);
  box->Select(true);
  ASSERT_TRUE(view.ConvertSelectionToMesh());
  ASSERT_EQ(view.MainList().Count(), 2);
  cAtom *mesh = view.MainList().First();
  EXPECT_EQ(mesh->TypeId(), ATOM_MESH3D);
  EXPECT_NE(mesh->selectionNumber, 0);
  ASSERT_TRUE(dynamic_cast<cAtomMesh3D *>(mesh));
  EXPECT_EQ(static_cast<cAtomMesh3D *>(mesh)->vertices.size(), 8u);
  view.Undo();
  std::vector<int32_t> kinds;
  for (cAtom *e = view.MainList().First(); e; e = e->next)
    kinds.push_back(e->TypeId());
  EXPECT_EQ(kinds, (std::vector<int32_t>{ATOM_MESH3D, ATOM_LINE3D, ATOM_BOX3D})) << "the box back";
  // Nothing selected: nothing captured, nothing changes.
  for (cAtom *e = view.MainList().First(); e; e = e->next)
    e->Select(false);
  EXPECT_FALSE(view.ConvertSelectionToMesh());
  EXPECT_EQ(view.MainList().Count(), 3);
  SetView3DElementMaker(previous);
}
