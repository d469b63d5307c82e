// Pick-point contexts: nesting, the refused push, the nearest and spread callbacks, the point-matrix
// chain, hit sorting, and the overlays drawn in a headless context.
#include "GlTestFixture.h"
#include "OglTestSupport.h"
#include "PickContext.h"
#include "ProgramSettings.h"
#include "PickHost.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using mdlt::testing::RgbNear;

// Stand-ins for elements: only their addresses are compared.
int elementA, elementB;
cAtom *const kA = reinterpret_cast<cAtom *>(&elementA);
cAtom *const kB = reinterpret_cast<cAtom *>(&elementB);

// Identity matrices over a 100 x 100 viewport: window x 50 + 50·ndc.
cGlProjection UnitProjection()
{
  cGlProjection p;
  const cMatrix3D identity;
  const int32_t viewport[4] = {0, 0, 100, 100};
  p.Capture(identity.m, identity.m, viewport);
  return p;
}

// Every test leaves the pick state as it found it (closed and empty).
class PickContextTest : public ::testing::Test {
protected:
  void TearDown() override
  {
    EXPECT_EQ(PickDepth, 0);
    EXPECT_EQ(CurrentPointMatrix, nullptr);
    PickDepth = 0;
  }
};

TEST_F(PickContextTest, EmitWithoutContextDoesNothing)
{
  EXPECT_FALSE(EmitPickPoint(1, 2, 3));
  EXPECT_EQ(InnermostPickContext(), nullptr);
}

TEST_F(PickContextTest, NearestPointTiesKeepTheFirstElement)
{
  const cGlProjection unit = UnitProjection();
  cPickScope pick(50, 50, NearestPointCallback, &unit); // ndc (0, 0)
  ASSERT_TRUE(pick.Open());
  SetPickElement(kA);
  EmitPickPoint(0.5f, 0, 0);
  SetPickElement(kB);
  EmitPickPoint(0, -0.5f, 0); // the same distance: A stays
  EXPECT_EQ(pick.Context()->bestElement, kA);
  EXPECT_DOUBLE_EQ(pick.Context()->bestValue, 0.5);
  EmitPickPoint(0, 0.25f, 9); // nearer in x and y (z does not count)
  EXPECT_EQ(pick.Context()->bestElement, kB);
  EXPECT_EQ(pick.Context()->bestPoint[2], 9.0f);
}

TEST_F(PickContextTest, PointsInTheEyePlaneAreIgnored)
{
  // w = −z, as a perspective projection gives: a point with z = 0 has w = 0.
  cMatrix3D perspective;
  perspective.m[11] = -1;
  perspective.m[15] = 0;
  const cMatrix3D identity;
  const int32_t viewport[4] = {0, 0, 100, 100};
  cGlProjection p;
  p.Capture(identity.m, perspective.m, viewport);
  cPickScope pick(50, 50, NearestPointCallback, &p);
  SetPickElement(kA);
  EmitPickPoint(0, 0, 0);
  EXPECT_EQ(pick.Context()->bestElement, nullptr);
  EXPECT_EQ(pick.Context()->bestValue, kNoPickValue);
  EmitPickPoint(0.5f, 0, -1); // w = 1
  EXPECT_EQ(pick.Context()->bestElement, kA);
  EXPECT_DOUBLE_EQ(pick.Context()->bestValue, 0.5);
}

TEST_F(PickContextTest, NestedContextsUseTheOutermostCallbackOnTheInnermostContext)
{
  const cGlProjection unit = UnitProjection();
  cPickScope outer(50, 50, NearestPointCallback, &unit);
  {
    cPickScope inner(75, 50, SpreadPointCallback, &unit); // its callback is not taken
    EXPECT_EQ(PickCallback, &NearestPointCallback);
    EXPECT_FLOAT_EQ(inner.Context()->ndcX, 0.5f);
    SetPickElement(kB);
    EmitPickPoint(0.5f, 0, 0);
    EXPECT_EQ(inner.Context()->bestElement, kB);
    EXPECT_DOUBLE_EQ(inner.Context()->bestValue, 0);
    EXPECT_EQ(outer.Context()->bestElement, nullptr);
    EXPECT_EQ(outer.Context()->bestValue, kNoPickValue);
    EXPECT_EQ(outer.Context()->currentElement, nullptr); // SetPickElement names the innermost only
  }
  EXPECT_EQ(PickDepth, 1);
  EmitPickPoint(0.5f, 0, 0);
  EXPECT_DOUBLE_EQ(outer.Context()->bestValue, 0.5);
}

TEST_F(PickContextTest, RefusedPushDoesNotCloseAnOuterContext)
{
  const cGlProjection unit = UnitProjection();
  const cPickToken a = PushPickContext(1, 1, NearestPointCallback, &unit);
  const cPickToken b = PushPickContext(2, 2, SpreadPointCallback, &unit);
  const cPickToken c = PushPickContext(3, 3, SpreadPointCallback, &unit);
  ASSERT_TRUE(a.Open() && b.Open() && c.Open());
  // A fourth push is refused. Its caller's pop used to close the third context, which its owner
  // then went on using (and the owner's own pop closed the second).
  const cPickToken refused = PushPickContext(4, 4, SpreadPointCallback, &unit);
  EXPECT_FALSE(refused.Open());
  EXPECT_EQ(PickDepth, 3);
  EXPECT_TRUE(PopPickContext(refused));
  EXPECT_EQ(PickDepth, 3);
  EXPECT_EQ(InnermostPickContext()->windowX, 3.0f);

  EXPECT_FALSE(PopPickContext(a)); // out of order: nothing is closed
  EXPECT_EQ(PickDepth, 3);
  EXPECT_TRUE(PopPickContext(c));
  EXPECT_TRUE(PopPickContext(b));
  EXPECT_TRUE(PopPickContext(a));
  EXPECT_EQ(PickDepth, 0);
  EXPECT_EQ(PickCallback, nullptr);
}

TEST_F(PickContextTest, PopWithNothingOpenDoesNotUnderflow)
{
  const cGlProjection unit = UnitProjection();
  const cPickToken a = PushPickContext(1, 1, NearestPointCallback, &unit);
  EXPECT_TRUE(PopPickContext(a));
  EXPECT_FALSE(PopPickContext(a)); // the same token again: depth would have gone to −1
  EXPECT_EQ(PickDepth, 0);
  EXPECT_TRUE(PopPickContext(cPickToken()));
  EXPECT_EQ(PickDepth, 0);
  EXPECT_FALSE(EmitPickPoint(0, 0, 0));
}

TEST_F(PickContextTest, SpreadThroughTheCoreHost)
{
  InstallPickContextHost();
  cPickHost *host = PickHost();
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(host->PushSpreadContext());
  EmitPickPoint(4, 5, 6);
  EXPECT_EQ(host->PopSpreadContext(), 0.0); // a single point
  ASSERT_TRUE(host->PushSpreadContext());
  EmitPickPoint(0, 0, 0);
  SetPickElement(kA);
  EmitPickPoint(1, 0, 0);
  EmitPickPoint(0, 2, 0);
  EXPECT_EQ(InnermostPickContext()->bestElement, kA);
  EXPECT_EQ(host->PopSpreadContext(), 5.0);
  ASSERT_TRUE(host->PushSpreadContext());
  EXPECT_EQ(host->PopSpreadContext(), kNoPickValue); // no point at all
}

TEST_F(PickContextTest, PointMatrixChainPlacesChildPoints)
{
  std::vector<std::array<float, 3>> got;
  static std::vector<std::array<float, 3>> *sink;
  sink = &got;
  const cGlProjection unit = UnitProjection();
  cPickScope pick(0, 0, [](float x, float y, float z, uint32_t) {
    sink->push_back({x, y, z});
    return true;
  }, &unit);
  cMatrix3D translate;
  Matrix3DTranslate(translate, 10, 0, 0);
  PushPointMatrix(translate);
  EmitPickPoint(0, 0, 0);
  cMatrix3D scale;
  Matrix3DScale(scale, 2, 2, 2);
  PushPointMatrix(scale); // a child placed inside the translated element
  EmitPickPoint(1, 0, 0);
  PopPointMatrix();
  EmitPickPoint(1, 0, 0);
  PopPointMatrix();
  PopPointMatrix(); // one pop too many is ignored
  EmitPickPoint(1, 0, 0);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], (std::array<float, 3>{10, 0, 0}));
  EXPECT_EQ(got[1], (std::array<float, 3>{12, 0, 0}));
  EXPECT_EQ(got[2], (std::array<float, 3>{11, 0, 0}));
  EXPECT_EQ(got[3], (std::array<float, 3>{1, 0, 0}));
}

TEST(SortSelectionHits, NearestFirstAndStable)
{
  std::vector<uint32_t> hits = {1, 10, 20, 100, 1, 5, 6, 200, 1, 5, 6, 300};
  SortSelectionHits(hits.data(), 3);
  EXPECT_EQ(hits, (std::vector<uint32_t>{1, 5, 6, 200, 1, 5, 6, 300, 1, 10, 20, 100}));
  // Equal keys after a smaller one: a plain exchange sort would reverse the equal pair.
  std::vector<uint32_t> more = {1, 1, 1, 1, 1, 0, 2, 2, 1, 0, 0, 3};
  SortSelectionHits(more.data(), 3);
  EXPECT_EQ(more, (std::vector<uint32_t>{1, 0, 0, 3, 1, 1, 1, 1, 1, 0, 2, 2}));
  // Keys are single-precision sums: depths near 2^32 still order correctly.
  std::vector<uint32_t> deep = {1, 0xFFFFFF00u, 0xFFFFFFFFu, 1, 1, 0x10000000u, 0x10000000u, 2};
  SortSelectionHits(deep.data(), 2);
  EXPECT_EQ(deep[3], 2u);
}

// ---- in a context --------------------------------------------------------------------------------

class PickOverlayTest : public mdlt::testing::GlTestFixture {
protected:
  void SetUp() override
  {
    GlTestFixture::SetUp();
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void TearDown() override
  {
    ProgramSettings() = cProgramSettings();
    GlTestFixture::TearDown();
  }
};

TEST_F(PickOverlayTest, PushCapturesTheCurrentProjection)
{
  glMatrixMode(GL_PROJECTION);
  glOrtho(0, 10, 0, 10, -1, 1); // world (5, 5) is the middle of the 256 x 256 viewport
  glMatrixMode(GL_MODELVIEW);
  cPickScope pick(192, 128, NearestPointCallback);
  EXPECT_FLOAT_EQ(pick.Context()->ndcX, 0.5f);
  EXPECT_FLOAT_EQ(pick.Context()->ndcY, 0.0f);
  SetPickElement(kA);
  EmitPickPoint(7.5f, 5, 0);
  EXPECT_EQ(pick.Context()->bestElement, kA);
  EXPECT_NEAR(pick.Context()->bestValue, 0, 1e-6);
}

TEST_F(PickOverlayTest, XorRectangleTwiceRestoresThePicture)
{
  glColor3f(0.2f, 0.7f, 0.3f);
  glRectf(-1, -1, 0, 0); // lower-left quarter green, rest white
  Capture();
  const std::vector<uint8_t> before = pixels;
  DrawXorRectangle(10, 10, 200, 200); // y from the top: the band's bottom edge is at row 256 − 200
  Capture();
  EXPECT_NE(pixels, before);
  // The top edge lies on row 256 − 10 (a line on a pixel border lands on one of the two rows).
  EXPECT_TRUE(!RgbNear(Pixel(150, 246), 255, 255, 255, 0) || !RgbNear(Pixel(150, 245), 255, 255, 255, 0));
  EXPECT_TRUE(RgbNear(Pixel(150, 150), 255, 255, 255, 0)); // inside, untouched
  DrawXorRectangle(10, 10, 200, 200);
  Capture();
  EXPECT_EQ(pixels, before);
  EXPECT_FALSE(glIsEnabled(GL_COLOR_LOGIC_OP));
}

TEST_F(PickOverlayTest, DiscAndContrastColour)
{
  SetContrastColor();
  DrawDisc2D(0, 0, 0.5);
  Capture();
  EXPECT_TRUE(RgbNear(Pixel(128, 128), 0, 0, 0));
  EXPECT_TRUE(RgbNear(Pixel(128 + 60, 128), 0, 0, 0));   // inside the radius of 64 pixels
  EXPECT_TRUE(RgbNear(Pixel(128 + 60, 128 + 60), 255, 255, 255)); // outside it
  ProgramSettings().visiWhiteOnBlack = true;
  SetContrastColor();
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(colour[0], 1.0f);
  EXPECT_EQ(PlainTrap().grayLevel, 255);
  ProgramSettings().visiWhiteOnBlack = false;
  SetContrastColor();
  EXPECT_EQ(PlainTrap().grayLevel, 0);
}

TEST_F(PickOverlayTest, InvertDrawingFollowsTheSetting)
{
  BeginInvertDrawing();
  EXPECT_FALSE(glIsEnabled(GL_COLOR_LOGIC_OP));
  ProgramSettings().visiXorMode = true;
  BeginInvertDrawing();
  EXPECT_TRUE(glIsEnabled(GL_COLOR_LOGIC_OP));
  GLint op = 0;
  glGetIntegerv(GL_LOGIC_OP_MODE, &op);
  EXPECT_EQ(op, GL_COPY_INVERTED);
  glDisable(GL_COLOR_LOGIC_OP);
}

TEST_F(PickOverlayTest, OverlayStartsAtTheLowerLeftCorner)
{
  glRasterPos2f(0.5f, 0.5f);
  BeginOverlay2D();
  GLfloat position[4];
  glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
  EXPECT_EQ(position[0], 0.0f);
  EXPECT_EQ(position[1], 0.0f);
  ResetLineStyle();
  EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
}

} // namespace
