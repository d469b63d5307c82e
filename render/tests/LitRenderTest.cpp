// The lit render on the real engine: frames accumulated on the worker and stopped by the dialog,
// the lights the engine gets, the frame size of each camera kind, the saved panorama, the missing
// device, and the settings read from "RT.INI".
#include "LitRender.h"
#include "RedSquare.h"

#include "DrawModes.h"
#include "GlTestFixture.h"
#include "MaterialPresets.h"
#include "ProgramSettings.h"
#include "TestEnvironment.h"
#include "cAtom.h"
#include "cAtomList.h"
#include "cAtomSpot3D.h"
#include "cColor3D.h"
#include "cDIB32.h"
#include "cGlTrapCall.h"
#include "cVIEW_PARAM3D.h"

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The dialog's two ways to end, and the late one: the worker ended before the dialog showed, so
// its end notice found no window and the user closes the dialog that stays.
class cFakeWait : public cLitRenderWait {
public:
  enum Mode { kEndNotice, kUserStopsAtOnce, kUserClosesAfterTheEnd } mode = kEndNotice;
  bool Run(const std::atomic<bool> &ended) override
  {
    ++runs;
    if (mode == kUserStopsAtOnce)
      return false;
    while (!ended && !notified)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (mode == kUserClosesAfterTheEnd)
      return false;
    while (!notified)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }
  void SetTitle(const std::string &title) override
  {
    std::lock_guard<std::mutex> g(lock);
    titles.push_back(title);
  }
  void EndNotice() override { notified = true; }
  int runs = 0;
  std::atomic<bool> notified{false};
  std::mutex lock;
  std::vector<std::string> titles;
};

class LitRender : public mdlt::testing::GlTestFixture {
protected:
  mdlt::HeadlessGlOptions Options() const override { return {64, 64}; }
  void SetUp() override
  {
    GlTestFixture::SetUp();
    RegisterOglDrawModes();
    dir = mdlt::testing::MakeTempDir("lit-render");
    hooks.wait = &wait;
    hooks.iniPath = (dir / "RT.INI").string();
    hooks.imagePath = (dir / "rndr.jpg").string();
    hooks.showError = [this](const std::string &text) { errors.push_back(text); };
    Ini("pass_ao=3\r\n");
    mainList.Append(new cTestSquare);
    camera.kind = kViewPerspective;
    camera.target[0] = camera.target[1] = camera.target[2] = 0;
    camera.distance = 6;
    camera.zoom = 0.08f;
  }
  void Ini(const std::string &renderer)
  {
    // The keys given come first: the first of two equal keys is the one read.
    std::ofstream(dir / "RT.INI", std::ios::binary) << "[renderer]\r\n" << renderer << "kLight=100000\r\nambient_ao=0.5\r\n";
  }
  bool Render(int width = 64, int height = 64)
  {
    glViewport(0, 0, width, height);
    camera.Apply();
    return RunOsprayRender(camera, mainList, auxList, hooks, &report);
  }
  void Panorama(float width, float height, bool fixedSize)
  {
    camera.kind = kViewPanoramic;
    camera.frameWidth = width;
    camera.frameHeight = height;
    camera.framePixels = fixedSize ? 1 : 0;
  }
  fs::path dir;
  cFakeWait wait;
  LitRenderHooks hooks;
  LitRenderReport report;
  std::vector<std::string> errors;
  cAtomList mainList, auxList;
  cVIEW_PARAM3D camera;
};

TEST_F(LitRender, EveryFrameAccumulatesAndTheLastOneIsInTheView)
{
  ASSERT_TRUE(Render());
  EXPECT_EQ(report.cameraType, "perspective");
  EXPECT_EQ(report.framesRendered, 3);
  EXPECT_EQ(wait.titles, (std::vector<std::string>{"Pass 2 => 3", "Pass 3 => 3"}));
  EXPECT_TRUE(errors.empty());
  // The square fills the middle of the view in red (lit by the ambient light), the white
  // background stays at the corner.
  Capture();
  const auto centre = Pixel(32, 32), corner = Pixel(1, 1);
  EXPECT_GT(centre[0], 2 * centre[1]) << int(centre[0]) << " " << int(centre[1]);
  EXPECT_GT(corner[1], 200);
}

TEST_F(LitRender, OnePassRendersTheFirstFrameOnly)
{
  Ini("pass_ao=1\r\n");
  ASSERT_TRUE(Render());
  EXPECT_EQ(report.framesRendered, 1);
  EXPECT_TRUE(wait.titles.empty());
}

TEST_F(LitRender, StoppedAfterTheFirstFrameSavesNothing)
{
  Ini("pass_ao=100000\r\n");
  Panorama(64, 32, true);
  wait.mode = cFakeWait::kUserStopsAtOnce;
  EXPECT_FALSE(Render());
  EXPECT_LE(report.framesRendered, 3); // the frame under way when the stop came is finished
  EXPECT_FALSE(report.saved);
  EXPECT_FALSE(fs::exists(hooks.imagePath));
}

TEST_F(LitRender, AWorkerThatEndsBeforeTheDialogShowsStillCountsAsFinished)
{
  Panorama(64, 32, true);
  wait.mode = cFakeWait::kUserClosesAfterTheEnd;
  EXPECT_TRUE(Render());
  EXPECT_EQ(report.framesRendered, 3);
  EXPECT_TRUE(report.saved);
}

TEST_F(LitRender, ThreePointLightBecomesThreeLightsSharingItsColour)
{
  auto *light = new cAtomSpot3D;
  light->colour[0] = 0.3f, light->colour[1] = 0.6f, light->colour[2] = 0.9f;
  light->points = {{0, 0, 3}, {1, 0, 3}, {0, 1, 3}};
  light->radius = 0.5f;
  mainList.Append(light);
  Ini("pass_ao=1\r\nkLight=1000\r\nambient_ao=0.2\r\n");
  // The photon renderer's scale: kLight, ten times more in millimetres (units mode 2).
  ProgramSettings().units = 1;
  ASSERT_TRUE(Render());
  ASSERT_EQ(report.lights.size(), 4u);
  const float length = std::sqrt(0.3f * 0.3f + 0.2f * 0.2f + 0.1f * 0.1f); // 0.374
  EXPECT_NEAR(report.lights[0].intensity, length * 1000, 0.01);
  ProgramSettings().units = 2;
  ASSERT_TRUE(Render());
  ASSERT_EQ(report.lights.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    const LitRenderLight &l = report.lights[i];
    EXPECT_EQ(l.type, "sphere");
    EXPECT_NEAR(l.intensity, length * 10000, 0.1);
    // Blue, green, red: the colour reversed, as every path hands it over.
    EXPECT_NEAR(l.color.x, 0.3f / length, 1e-5);
    EXPECT_NEAR(l.color.y, 0.2f / length, 1e-5);
    EXPECT_NEAR(l.color.z, 0.1f / length, 1e-5);
  }
  EXPECT_FLOAT_EQ(report.lights[1].position.x, 1);
  EXPECT_EQ(report.lights[3].type, "ambient");
  EXPECT_NEAR(report.lights[3].intensity, std::sqrt(3.f) * 0.2f, 1e-5);
}

// A grey square (0.8) under one light straight above its middle: the radiance there is
// Kd·I/(π·h²) by hand, with I = the colour × kLight × 10 in millimetres (the photon renderer's
// scale). Made 0.18, the tone curve's fixed point, it shows as sRGB(0.18) = 118 (a squared colour
// would give 0.144, a light without the factor 10 0.018).
TEST_F(LitRender, TheLightsFootShowsTheHandComputedRadiance)
{
  auto *square = static_cast<cTestSquare *>(mainList.First());
  square->material.r = square->material.g = square->material.b = 204;
  square->material.SetSpecular(0);
  ASSERT_EQ(square->material.GetReflect(), 0.f);
  ASSERT_EQ(square->material.GetTransmit(), 0.f);
  auto *light = new cAtomSpot3D;
  light->colour[0] = light->colour[1] = light->colour[2] = 0.5f;
  const float h = 2.66f;
  light->points = {{0, 0, h}};
  light->radius = 0.001f;
  mainList.Append(light);
  Ini("pass_ao=1\r\nkLight=1\r\nambient_ao=0\r\n");
  ASSERT_EQ(ProgramSettings().units, 2);
  ASSERT_TRUE(Render());
  const double radiance = 0.8 * 0.5 * 10 / (3.14159265358979 * h * h);
  EXPECT_NEAR(radiance, 0.18, 1e-3);
  Capture();
  const auto foot = Pixel(32, 32);
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(foot[c], 118, 4) << c;
}

// The square's extent in the captured picture: the columns and rows of its red pixels.
struct RedExtent {
  int left = 1 << 30, right = -1, bottom = 1 << 30, top = -1;
};

// Each camera kind, panned and zoomed, shows the square where the OpenGL picture of the same view
// draws it.
TEST_F(LitRender, EachCameraShowsTheSquareWhereOpenGlDrawsIt)
{
  Ini("pass_ao=1\r\nambient_ao=1\r\n");
  cMatrix3D turned;
  Matrix3DIdentity(turned);
  Matrix3DRotateX(turned, 0.6);
  Matrix3DRotateY(turned, 0.5);
  cMatrix3D straight;
  Matrix3DIdentity(straight);
  struct Case {
    int32_t kind;
    const cMatrix3D *rotation;
    float panX, panY, zoom, distance;
  } const cases[] = {
      {kViewPerspective, &straight, 0, 0, 0.08f, 4},    {kViewPerspective, &turned, 0.4f, -0.3f, 0.06f, 4},
      {kViewFront, &turned, 0, 0, 0.8f, 6},             {kViewFront, &turned, 0.5f, 0.4f, 0.7f, 6},
      {kViewObliqueLeft, &straight, -0.3f, 0.2f, 0.7f, 6}, {kViewTop, &turned, 0.2f, 0.3f, 0.9f, 6},
  };
  auto extent = [&] {
    Capture();
    RedExtent e;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const auto p = Pixel(x, y);
        if (p[0] > p[1] + 80) {
          e.left = std::min(e.left, x), e.right = std::max(e.right, x);
          e.bottom = std::min(e.bottom, y), e.top = std::max(e.top, y);
        }
      }
    return e;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " pan " << c.panX << "," << c.panY);
    camera.kind = c.kind;
    camera.rotation = *c.rotation;
    camera.panX = c.panX, camera.panY = c.panY, camera.zoom = c.zoom, camera.distance = c.distance;
    // The OpenGL picture: the square's four corners, flat red on white.
    glViewport(0, 0, 64, 64);
    camera.Apply();
    DrawRedSquareOnWhite();
    const RedExtent gl = extent();
    ASSERT_GT(gl.right - gl.left, 8);
    ASSERT_GT(gl.top - gl.bottom, 4);
    ASSERT_TRUE(Render());
    const RedExtent lit = extent();
    EXPECT_NEAR(lit.left, gl.left, 2);
    EXPECT_NEAR(lit.right, gl.right, 2);
    EXPECT_NEAR(lit.bottom, gl.bottom, 2);
    EXPECT_NEAR(lit.top, gl.top, 2);
  }
}

TEST_F(LitRender, WithoutLightElementsTheAmbientLightAlone)
{
  ASSERT_TRUE(Render());
  ASSERT_EQ(report.lights.size(), 1u);
  EXPECT_EQ(report.lights[0].type, "ambient");
  EXPECT_NEAR(report.lights[0].intensity, std::sqrt(3.f) * 0.5f, 1e-5);
}

TEST_F(LitRender, OnlyAFixedSizePanoramaIsSavedAtItsOwnSize)
{
  // Perspective: the view's size, never saved.
  ASSERT_TRUE(Render(48, 40));
  EXPECT_EQ(report.width, 48);
  EXPECT_EQ(report.height, 40);
  EXPECT_FALSE(report.saved);
  EXPECT_FALSE(fs::exists(hooks.imagePath));
  // A panorama of its own size W x W/2, whatever the view.
  Panorama(96, 48, true);
  ASSERT_TRUE(Render(64, 64));
  EXPECT_EQ(report.cameraType, "panoramic");
  EXPECT_TRUE(report.saved);
  cDIB32 saved;
  ASSERT_TRUE(saved.LoadFile(hooks.imagePath));
  EXPECT_EQ(saved.Width(), 96);
  EXPECT_EQ(saved.Height(), 48);
  // Without its own size it fits the view: 4000 x 2000 in 1000 x 800 gives 1000 x 500.
  fs::remove(hooks.imagePath);
  Ini("pass_ao=1\r\n");
  Panorama(4000, 2000, false);
  wait.mode = cFakeWait::kUserStopsAtOnce; // the first frame is enough
  Render(1000, 800);
  EXPECT_EQ(report.width, 1000);
  EXPECT_EQ(report.height, 500);
  EXPECT_FALSE(fs::exists(hooks.imagePath));
}

// A panorama camera read from a damaged document: a size that is none fits the view, a very
// long one keeps its shape, and every frame is at least 1 x 1.
TEST_F(LitRender, APanoramaOfNoSizeFitsTheView)
{
  Ini("pass_ao=1\r\n");
  wait.mode = cFakeWait::kUserStopsAtOnce; // the first frame is enough
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float width, height;
    int expectedWidth, expectedHeight;
  } cases[] = {{0, 0, 64, 48}, {-4, -2, 64, 48}, {nan, 10, 64, 48}, {1e30f, 1, 64, 1}};
  for (const auto &c : cases) {
    Panorama(c.width, c.height, false);
    Render(64, 48);
    EXPECT_EQ(report.width, c.expectedWidth) << c.width << " x " << c.height;
    EXPECT_EQ(report.height, c.expectedHeight) << c.width << " x " << c.height;
  }
}

TEST_F(LitRender, WithoutADeviceTheErrorCodeIsShownAndNothingRenders)
{
  ShutdownOsprayDevice();
  hooks.loadModule = [](const char *) { return 3; };
  EXPECT_FALSE(Render());
  hooks.loadModule = ospLoadModule;
  hooks.newDevice = [](const char *) -> OSPDevice { return nullptr; };
  EXPECT_FALSE(Render());
  EXPECT_EQ(errors, (std::vector<std::string>{"OSP error 3", "OSP error 0"}));
  EXPECT_EQ(wait.runs, 0);
  EXPECT_EQ(report.framesRendered, 0);
  // The next render with a device works.
  hooks.newDevice = ospNewDevice;
  EXPECT_TRUE(Render());
}

TEST(LitRenderSettings, MissingOrEmptyKeysKeepTheLastValues)
{
  const fs::path dir = mdlt::testing::MakeTempDir("lit-settings");
  const std::string ini = (dir / "RT.INI").string();
  LitRenderSettings s;
  LoadLitRenderSettings(ini, s); // no file: the defaults
  EXPECT_EQ(s.kLight, 100000.f);
  EXPECT_EQ(s.ambientAo, 0.5f);
  EXPECT_EQ(s.passAo, 8);
  std::ofstream(ini, std::ios::binary) << "[renderer]\r\nkLight=50000\r\npass_ao=2\r\nambient_ao=\r\n";
  LoadLitRenderSettings(ini, s);
  EXPECT_EQ(s.kLight, 50000.f);
  EXPECT_EQ(s.passAo, 2);
  EXPECT_EQ(s.ambientAo, 0.5f);
  std::ofstream(ini, std::ios::binary) << "[renderer]\r\nambient_ao=0.25\r\nkLight=x\r\n";
  LoadLitRenderSettings(ini, s);
  EXPECT_EQ(s.kLight, 50000.f);
  EXPECT_EQ(s.passAo, 2);
  EXPECT_EQ(s.ambientAo, 0.25f);
}

} // namespace
