// The frame render dispatcher: the hidden-line and lit types into the picture at the clamped size,
// the outside tracer still running, the types whose renderers are absent, and the pass modes.
#include "FrameRenderDispatch.h"
#include "RedSquare.h"

#include "DrawModes.h"
#include "GlTestFixture.h"
#include "MaterialPresets.h"
#include "TestEnvironment.h"
#include "cAtom.h"
#include "cAtomList.h"
#include "cColor3D.h"
#include "cDIB32.h"
#include "cGlTrapCall.h"
#include "cVIEW_PARAM3D.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class FrameRenderDispatch : public mdlt::testing::GlTestFixture {
protected:
  void SetUp() override
  {
    GlTestFixture::SetUp();
    RegisterOglDrawModes();
    mainList.Append(new cTestSquare);
    camera.kind = kViewPerspective;
    camera.target[0] = camera.target[1] = camera.target[2] = 0;
    camera.distance = 6;
    camera.zoom = 0.08f;
    request.camera = &camera;
    request.mainList = &mainList;
    request.auxList = &auxList;
    request.size = {61, 30};
    const auto dir = mdlt::testing::MakeTempDir("frame-dispatch");
    std::ofstream(dir / "RT.INI", std::ios::binary) << "[renderer]\r\npass_ao=1\r\n";
    renderers.lit.iniPath = (dir / "RT.INI").string();
    renderers.notice = [this](const std::string &text) { notices.push_back(text); };
  }
  // Blue, green, red, alpha of the picture's pixel (x, y from the top).
  std::array<uint8_t, 4> At(const cDIB32 &image, int x, int y)
  {
    const uint8_t *p = image.Pixels() + (size_t(y) * image.Width() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  cAtomList mainList, auxList;
  cVIEW_PARAM3D camera;
  FrameRenderRequest request;
  FrameRenderers renderers;
  std::vector<std::string> notices;
};

TEST_F(FrameRenderDispatch, HiddenLineAndLitTypesFillThePictureAtTheClampedSize)
{
  for (int32_t type : {kRenderColoured, kRenderTechnicalColour, kRenderColouredLit}) {
    request.renderType = type;
    request.size = {61, 30};
    cDIB32 image;
    ASSERT_TRUE(RenderFrameBitmap(request, renderers, image)) << type;
    EXPECT_EQ(request.size, (FrameImageSize{64, 32})) << type;
    ASSERT_EQ(image.Width(), 64);
    ASSERT_EQ(image.Height(), 32);
    // The red square in the middle, the background at the corner is not red.
    const auto centre = At(image, 32, 16), corner = At(image, 1, 1);
    EXPECT_GT(centre[2], 2 * centre[1]) << type << ": " << int(centre[2]) << " " << int(centre[1]);
    EXPECT_GT(centre[2], 2 * centre[0]) << type << ": red, not blue " << int(centre[2]) << " " << int(centre[0]);
    EXPECT_FALSE(corner[2] > 2 * corner[1] + 10) << type;
  }
  // Hidden lines only: the square's faces are not coloured.
  request.renderType = kRenderHiddenLines;
  cDIB32 lines;
  ASSERT_TRUE(RenderFrameBitmap(request, renderers, lines));
  const auto centre = At(lines, 32, 16);
  EXPECT_LT(std::abs(int(centre[2]) - int(centre[1])), 10);
}

TEST_F(FrameRenderDispatch, ARunningOutsideTracerOrAnAbsentRendererRendersNothing)
{
  cDIB32 image;
  bool exported = false;
  renderers.outsideTracerRunning = [] { return true; };
  renderers.photographic = [&](FrameRenderRequest &, cDIB32 &) { return exported = true; };
  request.renderType = kRenderPhotographic;
  EXPECT_FALSE(RenderFrameBitmap(request, renderers, image));
  EXPECT_EQ(notices, (std::vector<std::string>{kOutsideRenderBusy}));
  EXPECT_FALSE(exported);
  renderers.outsideTracerRunning = [] { return false; };
  EXPECT_TRUE(RenderFrameBitmap(request, renderers, image));
  EXPECT_TRUE(exported);
  EXPECT_EQ(image.Width(), 64);
  // The renderers still to come: nothing rendered, the picture as it was.
  for (int32_t type : {kRenderArchitectural, kRenderSilhouette, kRenderSilhouetteColour, kRenderSilhouetteShaded}) {
    cDIB32 untouched;
    request.renderType = type;
    EXPECT_FALSE(RenderFrameBitmap(request, renderers, untouched)) << type;
  }
  int mode = -1;
  renderers.silhouette = [&](FrameRenderRequest &, int m, cDIB32 &) { return mode = m, true; };
  request.renderType = kRenderSilhouetteShaded;
  EXPECT_TRUE(RenderFrameBitmap(request, renderers, image));
  EXPECT_EQ(mode, 2);
  // A silhouette render that draws nothing (its render-mix form cancelled) leaves a new picture
  // white; a picture of the same size keeps its pixels.
  cDIB32 fresh;
  EXPECT_TRUE(RenderFrameBitmap(request, renderers, fresh));
  ASSERT_EQ(fresh.Width(), 64);
  ASSERT_EQ(fresh.Height(), 32);
  for (const auto &[x, y] : {std::pair{0, 0}, {32, 16}, {63, 31}})
    EXPECT_EQ(At(fresh, x, y), (std::array<uint8_t, 4>{255, 255, 255, 255})) << x << "," << y;
  fresh.Pixels()[0] = 7;
  EXPECT_TRUE(RenderFrameBitmap(request, renderers, fresh));
  EXPECT_EQ(fresh.Pixels()[0], 7);
}

TEST(FrameRenderPassModes, TechnicalQualityAndColourisedBits)
{
  struct Case {
    int32_t type, quality, mode;
  } cases[] = {{2, 0, 0}, {2, 1, 2}, {3, 0, 4}, {3, 1, 6}, {8, 0, 1}, {8, 1, 3}, {9, 0, 5}, {9, 1, 7}, {4, 0, -1}, {0, 1, -1}};
  for (const Case &c : cases)
    EXPECT_EQ(HiddenLinePassMode(c.type, c.quality), c.mode) << c.type << " " << c.quality;
}

} // namespace
