// The 3D view creates elements from its construction points through the factory the dialog
// folder installs at start-up.
#include "DialogServices.h"
#include "View3DElementMaker.h"
#include "cAtomLine3D.h"
#include "cView3D.h"

#include "AtomTypes.h"
#include "cAtomList.h"

#include <gtest/gtest.h>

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
