// The extent pass: the order of the own and outer matrices, points without a context, and passes
// that nest (a group's extent running its children's).
#include "ExtentPass.h"

#include <gtest/gtest.h>

namespace {

void ExpectPoint(const cBoundBox3D &box, float x, float y, float z)
{
  ASSERT_FALSE(box.empty);
  EXPECT_FLOAT_EQ(box.minX, x);
  EXPECT_FLOAT_EQ(box.minY, y);
  EXPECT_FLOAT_EQ(box.minZ, z);
  EXPECT_FLOAT_EQ(box.maxX, x);
  EXPECT_FLOAT_EQ(box.maxY, y);
  EXPECT_FLOAT_EQ(box.maxZ, z);
}

} // namespace

TEST(ExtentPass, OwnMatrixFirstThenTheOuterOne)
{
  cMatrix3D own, outer;
  Matrix3DScale(own, 2, 3, 4);
  Matrix3DTranslate(outer, 10, 20, 30);
  struct Case {
    const cMatrix3D *own, *outer;
    float x, y, z;
  } cases[] = {
      {&own, &outer, 12, 23, 34}, // scaled, then moved (moving first would give 22, 63, 124)
      {nullptr, &outer, 11, 21, 31},
      {&own, nullptr, 2, 3, 4},
      {nullptr, nullptr, 1, 1, 1},
  };
  for (const Case &c : cases) {
    cBoundBox3D box;
    SetExtentContext(c.own, c.outer, box);
    AddExtentPoint(1, 1, 1);
    ExpectPoint(box, c.x, c.y, c.z);
    ClearExtentContext();
  }
  cBoundBox3D untouched;
  AddExtentPoint(5, 5, 5); // no context: nothing
  EXPECT_TRUE(untouched.empty);
}

TEST(ExtentPass, NestedPassesGiveTheEnclosingContextBack)
{
  cMatrix3D shift;
  Matrix3DTranslate(shift, 100, 0, 0);
  cBoundBox3D outerBox, innerBox;
  {
    cExtentPass group(nullptr, &shift, outerBox);
    AddExtentPoint(1, 0, 0);
    {
      cExtentPass child(nullptr, nullptr, innerBox);
      AddExtentPoint(-5, 0, 0);
    }
    AddExtentPoint(2, 0, 0); // the group's box and transform again
  }
  EXPECT_FLOAT_EQ(outerBox.minX, 101);
  EXPECT_FLOAT_EQ(outerBox.maxX, 102);
  ExpectPoint(innerBox, -5, 0, 0);
  cBoundBox3D after;
  AddExtentPoint(9, 9, 9); // the passes are over: nothing is written anywhere
  EXPECT_FLOAT_EQ(outerBox.maxX, 102);
  EXPECT_TRUE(after.empty);
}
