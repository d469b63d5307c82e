// Recorded primitives become polygon elements of this folder; the function mode's line option
// reaches the primitives' outline switch.
#include "DrawModes.h"
#include "Elements3D.h"
#include "Elements3DServices.h"
#include "GlTestFixture.h"
#include "cAtomPolyg3D.h"
#include "cGlMacro.h"
#include "cGlTrapCall.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks two links between recording, draw modes and elements. One test puts three polygon records
// through a cGlMacro, finalises it and inspects the elements it turns into. The other sets mode 17
// with different flags and reads the outline switch. The fixture registers draw modes and element
// kinds after the base setup, and puts the draw mode back to 0 before the base teardown, because
// the mode is global and would carry over into the next test.
class CaptureHooks : public mdlt::testing::GlTestFixture {
protected:
  void SetUp() override
  {
    GlTestFixture::SetUp();
    RegisterOglDrawModes();
    RegisterElements3D();
  }
  void TearDown() override
  {
    SetDrawMode(0);
    GlTestFixture::TearDown();
  }
};

TEST_F(CaptureHooks, PolygonRecordsBecomePolygonElementsWithColourNormalAndConvexity)
{
  cGlMacro macro;
  const float square[4][3] = {{1, 1, 2}, {3, 1, 2}, {3, 3, 2}, {1, 3, 2}};
  const float hole[3][3] = {{1.5f, 1.5f, 2}, {2, 2.5f, 2}, {2.5f, 1.5f, 2}};
  const float notch[5][3] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 1, 0}, {0, 4, 0}};
  macro.BeginRecord(kMacroPolygon, 0x102030);
  for (auto &p : square)
    macro.AddVertex(p, 0);
  // Only the first hole vertex gets the flag. It must come out as 0x4000 on vertex 4 of the joined
  // list of 4 + 3 vertices, and not on vertex 5.
  for (int i = 0; i < 3; ++i)
    macro.AddVertex(hole[i], i == 0);
  macro.CloseRecord();
  macro.BeginRecord(kMacroPolygon, 0x405060);
  for (auto &p : notch)
    macro.AddVertex(p, 0);
  macro.CloseRecord();
  macro.BeginRecord(kMacroPolygon, 0x708090);
  for (int i = 0; i < 4; ++i)
    macro.AddVertex(square[i], 0);
  macro.CloseRecord();
  ASSERT_TRUE(macro.Finalise());

  auto elements = macro.ToPolyg3D();
  ASSERT_EQ(elements.size(), 3u);
  struct Expect {
    uint8_t r, g, b;
    size_t vertices;
    float nz;
    bool convex;
  };
  // The elements come out last record first, and the low byte of a colour is red: 0x708090 gives r
  // 0x90, g 0x80, b 0x70.
  const Expect expected[] = {{0x90, 0x80, 0x70, 4, 1, true}, {0x60, 0x50, 0x40, 5, 1, false}, {0x30, 0x20, 0x10, 7, 1, false}};
  for (size_t i = 0; i < 3; ++i) {
    auto *polygon = dynamic_cast<cAtomPolyg3D *>(elements[i].get());
    ASSERT_NE(polygon, nullptr);
    const Expect &e = expected[i];
    EXPECT_EQ((std::vector<int>{polygon->GetColor()->r, polygon->GetColor()->g, polygon->GetColor()->b, polygon->GetColor()->a}),
              (std::vector<int>{e.r, e.g, e.b, 255}))
        << i;
    EXPECT_EQ(polygon->vertices.size(), e.vertices) << i;
    EXPECT_NEAR(polygon->normal.z, e.nz, 1e-6) << i;
    EXPECT_EQ(polygon->convex, e.convex) << i;
  }
  auto *holed = dynamic_cast<cAtomPolyg3D *>(elements[2].get());
  EXPECT_EQ(holed->vertices[4].flags & 0x4000, 0x4000);
  EXPECT_EQ(holed->vertices[5].flags & 0x4000, 0);
}

TEST_F(CaptureHooks, TheFunctionModeAsksForOutlinesOnlyWithItsLineOption)
{
  // Only bit 0 decides: flags 2 must leave outlines off, flags 3 must turn them on.
  for (uint64_t flags : {0u, 1u, 2u, 3u}) {
    ASSERT_TRUE(SetDrawMode(17, flags));
    EXPECT_EQ(IsOutlineDrawMode(), (flags & 1) != 0) << flags;
  }
}

} // namespace
