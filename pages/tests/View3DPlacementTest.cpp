// Placement in the 3D view's plan view under a real projection: the right press on the selection
// centre arms the move, the drag carries the footprint's centre to the pointer, left clicks turn
// the selection by an eighth of a turn or to a neighbour's turn, and the release snaps a corner
// onto the neighbour's with one beep for the overlap that stays.
#include "PlacementFootprints.h"
#include "cView3D.h"

#include "MessageBoxes.h"
#include "WinMessages.h"
#include "WinWindow.h"
#include "cAtomBox.h"
#include "cAtomList.h"
#include "cGlContext.h"

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

using namespace mdlt::win;

namespace {

constexpr double kPi = std::numbers::pi;

// A plan view of 200 x 200 pixels showing u = x and v = -z from 0 to 20 (looking down -y); the
// scene render is left out.
class PlanView : public cView3D {
public:
  void ApplyView() override
  {
    glViewport(0, 0, 200, 200);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 20, 0, 20, -50, 50);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotated(90, 1, 0, 0);
  }
  void Render() override {}
  bool Open(std::string &error)
  {
    glContext = CreateBitmapGlContext(200, 200, &error);
    if (!glContext || !MakeCurrent())
      return false;
    ApplyView();
    planView = true;
    return true;
  }
};

cAtomBox *NewBox(double sx, double sz, double turn, double x, double z)
{
  auto *box = new cAtomBox;
  Matrix3DScale(box->m_matrix, sx, 1, sz);
  Matrix3DRotateY(box->m_matrix, turn);
  Matrix3DTranslate(box->m_matrix, x, 0, z);
  box->roty = turn;
  return box;
}

// The plan corners of a box's base.
void PlanCorners(const cAtomBox &box, double out[4][2])
{
  for (int i = 0; i < 4; ++i) {
    cVector3D p{float(i & 1), 0, float(i >> 1)};
    Matrix3DTransformPoint(box.m_matrix, p);
    out[i][0] = p.x;
    out[i][1] = -p.z;
  }
}

TEST(View3DPlacement, ArmTurnDragAndSnapACornerOntoTheNeighboursWithABeep)
{
  PlanView view;
  std::string error;
  ASSERT_TRUE(view.Open(error)) << error;
  int beeps = 0;
  view.selectionBeep = [&] { ++beeps; };
  // The moving box: u and v from 2 to 4, 1 high. The neighbour, turned by 0.3, further on.
  cAtomBox *moving = NewBox(2, 2, 0, 2, -4);
  cAtomBox *neighbour = NewBox(2, 2, 0.3, 10, -12);
  view.MainList().Append(moving);
  view.MainList().Append(neighbour);
  moving->Select(true);
  view.ComputeSelectionBox();
  view.cursor[0] = 3;
  view.cursor[1] = 5;
  view.cursor[2] = -3;

  // Away from the centre's pixel (30, 170) the press does not arm; on it, it does.
  EXPECT_TRUE(view.OnRButtonDown(MK_RBUTTON, 60, 100));
  EXPECT_EQ(SimulatedModifierKey, 0);
  view.accumulatedTurn = 2;
  EXPECT_TRUE(view.OnRButtonDown(MK_RBUTTON, 30, 170));
  EXPECT_EQ(SimulatedModifierKey, VK_CONTROL);
  EXPECT_EQ(view.cursor[1], 0) << "the cursor on the selection's bottom";
  EXPECT_EQ(view.accumulatedTurn, 0);

  view.OnRightDrag(30, 170);
  ASSERT_TRUE(view.moving);
  ASSERT_EQ(PlacementFootprints.size(), 2u);
  // The neighbour's footprint: its base square's centre (1, 1) turned by 0.3 and moved.
  const Footprint &other = PlacementFootprints[1];
  EXPECT_NEAR(other.centre[0], 10 + std::cos(0.3) + std::sin(0.3), 1e-5);
  EXPECT_NEAR(other.centre[1], 12 + std::sin(0.3) - std::cos(0.3), 1e-5);
  EXPECT_NEAR(other.turn, 0.3, 1e-9);
  EXPECT_NEAR(other.halfWidth, 1, 1e-5);

  // A click with no neighbour near: an eighth of a turn about the footprint's centre.
  ASSERT_TRUE(view.EndPlacementClick());
  EXPECT_NEAR(view.accumulatedTurn, kPi / 4, 1e-12);
  view.OnRightDrag(80, 120);
  cVector3D centre{3, 0.5f, -3};
  Matrix3DTransformPoint(view.transform, centre);
  EXPECT_NEAR(centre.x, 8, 1e-4) << "the centre follows the pointer";
  EXPECT_NEAR(centre.z, -8, 1e-4);
  EXPECT_NEAR(centre.y, 0.5, 1e-5);
  EXPECT_NEAR(std::atan2(-view.transform.m[2], view.transform.m[0]), kPi / 4, 1e-6);

  // Dragged over the neighbour, a click takes its turn.
  view.OnRightDrag(110, 90);
  ASSERT_TRUE(view.EndPlacementClick());
  EXPECT_NEAR(view.accumulatedTurn, 0.3, 1e-9);
  float offset[3];
  EXPECT_FALSE(view.PlacementSnapOffset(offset)) << "the click holds Ctrl for the next drag event";
  view.OnRightDrag(110, 90);
  ASSERT_TRUE(view.PlacementSnapOffset(offset)) << "the preview sees the snap";

  // The release puts the nearest corner onto the neighbour's; they still overlap: one beep.
  ASSERT_TRUE(view.EndSelectionMove());
  EXPECT_TRUE(PlacementFootprints.empty());
  EXPECT_EQ(beeps, 1);
  double a[4][2], b[4][2];
  PlanCorners(*moving, a);
  PlanCorners(*neighbour, b);
  double nearest = 1e9;
  for (auto &p : a)
    for (auto &q : b)
      nearest = std::min(nearest, std::hypot(p[0] - q[0], p[1] - q[1]));
  EXPECT_LT(nearest, 1e-4);
  EXPECT_FALSE(view.EndPlacementClick()) << "no move in progress";
}

TEST(View3DPlacement, ShiftGivesThePlainMoveWithoutSnap)
{
  PlanView view;
  std::string error;
  ASSERT_TRUE(view.Open(error)) << error;
  cAtomBox *moving = NewBox(2, 2, 0, 2, -4);
  view.MainList().Append(moving);
  view.MainList().Append(NewBox(2, 2, 0, 10, -12));
  moving->Select(true);
  view.ComputeSelectionBox();
  view.cursor[0] = 3;
  view.cursor[2] = -3;
  ASSERT_TRUE(view.OnRButtonDown(MK_RBUTTON, 30, 170));
  view.OnRightDrag(30, 170);
  SetKeyDown(VK_SHIFT, true);
  view.OnRightDrag(110, 90);
  float offset[3];
  EXPECT_FALSE(view.PlacementSnapOffset(offset));
  ASSERT_TRUE(view.EndSelectionMove());
  SetKeyDown(VK_SHIFT, false);
  EXPECT_NEAR(moving->m_matrix.m[12], 10, 1e-4) << "moved by the pointer, unturned, unsnapped";
  EXPECT_NEAR(moving->m_matrix.m[14], -12, 1e-4);
  EXPECT_NEAR(moving->m_matrix.m[0], 2, 1e-6);
}

} // namespace
