// The geometry checksum measured through the drawing layer's own pick host (not a double): real
// elements, a group, and a measure taken while another pick or a matrix-placed enumeration is open.
#include "PrimitiveTestSupport.h"

#include "PickHost.h"
#include "cAtomList.h"

using namespace primtest;

namespace {

cAtomBox *Box(double sx, double sy, double sz, double tx = 0, double ty = 0, double tz = 0)
{
  auto *box = new cAtomBox;
  Matrix3DScale(box->m_matrix, sx, sy, sz);
  box->m_matrix.m[12] = tx;
  box->m_matrix.m[13] = ty;
  box->m_matrix.m[14] = tz;
  box->UpdateFromMatrix();
  return box;
}

class GeometryChecksum : public ::testing::Test {
protected:
  void SetUp() override
  {
    old = PickHost();
    InstallPickContextHost();
  }
  void TearDown() override
  {
    SetPickHost(old);
    EXPECT_EQ(PickDepth, 0);
    EXPECT_EQ(CurrentPointMatrix, nullptr);
  }
  cPickHost *old = nullptr;
};

} // namespace

TEST_F(GeometryChecksum, SumsSquaredDistancesFromTheFirstPoint)
{
  // A box's eight corners from (0, 0, 0): each axis length squared counts in four corners.
  std::unique_ptr<cAtomBox> unit(Box(1, 1, 1));
  EXPECT_EQ(unit->GeometryChecksum(), 12);
  std::unique_ptr<cAtomBox> brick(Box(2, 3, 4, 100, 0, 0));
  EXPECT_EQ(brick->GeometryChecksum(), 4 * (4 + 9 + 16));
  // A sphere reports its centre only: fewer than two points give 0.
  cAtomSphere sphere;
  EXPECT_EQ(sphere.GeometryChecksum(), 0);
  // A group measures from its first child's first point over every child.
  cAtomList group;
  group.Append(Box(1, 1, 1));
  group.Append(Box(1, 1, 1, 10, 0, 0));
  // First box: 12; second box: corners (10 + a, b, c) from the origin: 4 x 100 + 4 x 121 + 4 + 4.
  EXPECT_EQ(group.GeometryChecksum(), 12 + 400 + 484 + 4 + 4);
}

TEST_F(GeometryChecksum, IsTheSameInsideAnotherPickAndLeavesItAlone)
{
  std::unique_ptr<cAtomBox> brick(Box(2, 3, 4));
  const int32_t alone = brick->GeometryChecksum();
  cGlProjection unit;
  const cMatrix3D identity;
  const int32_t viewport[4] = {0, 0, 100, 100};
  unit.Capture(identity.m, identity.m, viewport);
  {
    cPickScope click(50, 50, NearestPointCallback, &unit);
    EmitPickPoint(0.5f, 0.5f, 0); // 0.5 ndc units from the click
    const double before = click.Context()->bestValue;
    cMatrix3D placed;
    Matrix3DTranslate(placed, 7, 7, 7);
    PushPointMatrix(placed); // an enclosing element's placement
    EXPECT_EQ(brick->GeometryChecksum(), alone);
    PopPointMatrix();
    EXPECT_EQ(click.Context()->bestValue, before) << "the box's corner (0, 0, 0) must not reach the click";
    // The click's own callback is back.
    EmitPickPoint(0, 0, 0);
    EXPECT_EQ(click.Context()->bestValue, 0);
  }
}
