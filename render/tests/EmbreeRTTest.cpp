// The global-illumination tracer against closed forms: direct light on a plane under a point
// light (with and without attenuation), the shadow of a box, furnace tests of the indirect
// methods, and the set-up's refusals (busy, nothing to render, sizes, bad triangles).
#include "EmbreeRT.h"

#include "ProgramSettings.h"
#include "cAtomBox.h"
#include "cAtomLinkView3D.h"
#include "cAtomList.h"
#include "cAtomSphere.h"
#include "cAtomSpot3D.h"
#include "DrawModes.h"
#include "cGlTrapTriangle.h"
#include "TextureFixture.h"
#include "SceneLists.h"
#include "TracerScene.h"
#include "TracerTextures.h"
#include "cAtomGround3D.h"
#include "cDIBDC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A camera at (0, 0, eyeZ) looking down -z, symmetric frustum with near 1.
struct cTestCamera {
  double modelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double projection[16] = {};
  cVIEW_PARAM3D view;
  explicit cTestCamera(double eyeZ, double halfWidth = 0.4, double halfHeight = 0.3, double eyeX = 0, double eyeY = 0,
                       bool ortho = false)
  {
    modelView[12] = -eyeX;
    modelView[13] = -eyeY;
    modelView[14] = -eyeZ;
    const double n = 1, f = 10000;
    projection[0] = n / halfWidth;
    projection[5] = n / halfHeight;
    projection[10] = -(f + n) / (f - n);
    projection[11] = -1;
    projection[14] = -2 * f * n / (f - n);
    if (ortho) {
      // glOrtho(-halfWidth x 1000, .., -halfHeight x 1000, .., -5000, 5000): the near plane behind the eye.
      projection[0] = 1 / (halfWidth * 1000);
      projection[5] = 1 / (halfHeight * 1000);
      projection[10] = -2.0 / 10000;
      projection[11] = 0;
      projection[14] = 0;
      projection[15] = 1;
    }
    view.eye[0] = float(eyeX);
    view.eye[1] = float(eyeY);
    view.eye[2] = float(eyeZ);
  }
};

struct cScene {
  cAtomList main, aux;
  ~cScene()
  {
    for (cAtomList *list : {&main, &aux})
      while (cAtom *e = list->First()) {
        list->Unlink(e);
        delete e;
      }
  }
  cAtomBox *Box(cVector3D corner, cVector3D size, uint8_t grey = 255)
  {
    const cVector3D v[2] = {corner, size};
    cAtomBox *b = cAtomBox::Create(2, v, 0);
    b->material.r = b->material.g = b->material.b = grey;
    b->material.SetSpecular(0);
    b->material.SetShininess(0);
    main.Append(b);
    return b;
  }
  cAtomSphere *Sphere(float radius, cVector3D centre, uint8_t grey = 255)
  {
    auto *s = new cAtomSphere;
    for (int i = 0; i < 3; ++i)
      s->m_matrix.m[5 * i] = radius;
    s->m_matrix.m[12] = centre.x;
    s->m_matrix.m[13] = centre.y;
    s->m_matrix.m[14] = centre.z;
    s->material.r = s->material.g = s->material.b = grey;
    s->material.SetSpecular(0);
    s->material.SetShininess(0);
    main.Append(s);
    return s;
  }
  cAtomSpot3D *Light(cVector3D at, float grey, int32_t flags)
  {
    auto *l = new cAtomSpot3D;
    l->points = {at};
    l->colour[0] = l->colour[1] = l->colour[2] = grey;
    l->flags = flags;
    l->radius = 0;
    main.Append(l);
    return l;
  }
};

class EmbreeTracer : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegisterOglDrawModes();
    saved = ProgramSettings();
    ProgramSettings().units = 2; // S = 500, epsilon 1
    RenderBusy = false;
  }
  void TearDown() override
  {
    ProgramSettings() = saved;
    RenderBusy = false;
  }
  // Sets up and renders; the image gets the tracer's size.
  bool Run(cEmbreeRT &rt, cScene &s, const cTestCamera &cam, cHdrImage &image, uint32_t options, float kd,
           float ki)
  {
    const int size[2] = {image.Width(), image.Height()};
    if (!rt.SetupWithMatrices(nullptr, &s.main, &s.aux, cam.view, size, &image, options, kd, ki, cam.modelView,
                              cam.projection))
      return false;
    RenderBusy = true;
    EmbreeRenderThread(&rt);
    EXPECT_FALSE(RenderBusy.load());
    return true;
  }
  cProgramSettings saved;
};

float Grey(const cHdrImage &image, int x, int y)
{
  float c[3];
  DecodeRgbe(image.At(x, y).rgbe, c);
  return c[1];
}

TEST_F(EmbreeTracer, PlaneUnderAPointLightFollowsTheCosineLaw)
{
  const struct {
    const char *name;
    int32_t flags;
    bool ortho;
  } lights[] = {{"plain", 0, false}, {"attenuated", cAtomSpot3D::kFlagBright, false}, {"orthographic", 0, true}};
  for (const auto &lc : lights) {
    cScene s;
    s.Box({-2000, -2000, -10}, {4000, 4000, 10}, 200); // its top face is the plane z = 0
    const cVector3D lp{30, -20, 300};
    s.Light(lp, 0.8f, lc.flags);
    cTestCamera cam(1000, 0.4, 0.3, 0, 0, lc.ortho);
    // Rows of several stretches of camera rays traced together, the last one short.
    const int w = 150, h = 30;
    cHdrImage image(w, h);
    cEmbreeRT rt;
    ASSERT_TRUE(Run(rt, s, cam, image, 0, 0.7f, 0.0f)) << lc.name; // method 0 with no ambient
    int checked = 0;
    for (int y = 0; y < h; y += 3)
      for (int x = 0; x < w; x += 3) {
        float o[3], d[3];
        rt.CameraRay(float(x), float(y), o, d);
        const float t = -o[2] / d[2];
        const float p[3] = {o[0] + t * d[0], o[1] + t * d[1], 0};
        const float L[3] = {lp.x - p[0], lp.y - p[1], lp.z - p[2]};
        const float d2 = L[0] * L[0] + L[1] * L[1] + L[2] * L[2];
        const float cosine = L[2] / std::sqrt(d2);
        float expected = 0.7f * 0.8f * cosine * (200 / 255.0f);
        if (lc.flags)
          expected *= 5 / (d2 * rt.Attenuation() + 1);
        EXPECT_NEAR(Grey(image, x, y), expected, expected / 64 + 1e-6f) << lc.name << " at " << x << "," << y;
        ++checked;
      }
    EXPECT_GT(checked, 100);
  }
}

// The slab's shadow where the geometry says, and how much light it lets through: none when opaque;
// through glass the shadow ray crosses two faces and keeps the transmission squared of the light,
// so the shadowed floor takes the cosine law times T^2.
TEST_F(EmbreeTracer, ABoxCastsItsShadowWhereTheGeometrySaysAndGlassLetsItsTransmissionThrough)
{
  const struct {
    const char *name;
    uint8_t transmit;
    int layers; // glass slabs laid on each other: each touching pair of faces is two faces
  } slabs[] = {{"opaque", 0, 1}, {"glass", 204, 1}, {"two glass slabs laid on each other", 204, 2}};
  for (const auto &slab : slabs) {
    cScene s;
    s.Box({-2000, -2000, -10}, {4000, 4000, 10});
    float T = 1;
    for (int layer = 0; layer < slab.layers; ++layer) { // between the light and the plane
      const float height = 20.0f / float(slab.layers);
      cAtomBox *block = s.Box({-40, -40, 250 + height * float(layer)}, {80, 80, height});
      block->material.SetParamByte(cColor3D::kTransmit, slab.transmit);
      T = block->material.GetTransmit();
    }
    const float passed = std::pow(T, float(2 * slab.layers));
    if (slab.transmit) {
      ASSERT_NEAR(T, 0.8f, 0.002f);
    }
    const cVector3D lp{0, 0, 400};
    s.Light(lp, 1.0f, 0);
    cTestCamera cam(1000, 0.3, 0.3, 0, 0);
    cHdrImage image(48, 48);
    cEmbreeRT rt;
    ASSERT_TRUE(Run(rt, s, cam, image, 0, 1.0f, 0.0f)) << slab.name; // method 0 with no ambient
    int shadowed = 0, lit = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) {
        float o[3], d[3];
        rt.CameraRay(float(x), float(y), o, d);
        // Pixels whose ray meets the slab's top are the slab itself: skip them.
        const float ts = (270 - o[2]) / d[2];
        const float sx = o[0] + ts * d[0], sy = o[1] + ts * d[1];
        if (std::fabs(sx) <= 41 && std::fabs(sy) <= 41)
          continue;
        const float t = -o[2] / d[2];
        const float px = o[0] + t * d[0], py = o[1] + t * d[1];
        const float L[3] = {lp.x - px, lp.y - py, lp.z};
        const float cosine = L[2] / std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
        // Where the segment from the plane point to the light crosses the slab's bottom (z = 250)
        // and top (z = 270); the light sits above the slab's centre, so the bottom crossing lies further out.
        const float kb = 250.0f / 400.0f, kt = 270.0f / 400.0f;
        const float bx = px + kb * (lp.x - px), by = py + kb * (lp.y - py);
        const float cx = px + kt * (lp.x - px), cy = py + kt * (lp.y - py);
        const float margin = 3;
        if (std::fabs(bx) < 40 - margin && std::fabs(by) < 40 - margin) {
          EXPECT_NEAR(Grey(image, x, y), passed * cosine, passed * cosine / 64 + 1e-6f)
              << slab.name << " in the shadow at " << x << "," << y;
          ++shadowed;
        } else if (std::fabs(cx) > 40 + margin || std::fabs(cy) > 40 + margin) {
          EXPECT_NEAR(Grey(image, x, y), cosine, cosine / 64) << slab.name << " lit at " << x << "," << y;
          ++lit;
        }
      }
    EXPECT_GT(shadowed, 20) << slab.name;
    EXPECT_GT(lit, 200) << slab.name;
  }
}

// A light of a large radius is sampled over its sphere however many rounds its size asks for: a
// small box on the line to its centre takes only a part of its light. (A point sample there would
// give a full shadow.)
TEST_F(EmbreeTracer, ALargeAreaLightCastsAPartialShadowOfASmallBox)
{
  const cVector3D lp{1e6, 0, 1e6};
  const float radius = 5e4f; // its rounds: radius^2 x the budget, far beyond any int
  auto render = [&](bool occluder, float &grey, float hit[3]) {
    cScene s;
    s.Box({-2000, -2000, -10}, {4000, 4000, 10}, 200);
    if (occluder) {
      const float k = 300 / std::sqrt(float(lp.x * lp.x + lp.z * lp.z)); // 300 from the plane point
      s.Box({hit[0] + k * float(lp.x - hit[0]) - 8, hit[1] - 8, k * float(lp.z) - 1}, {16, 16, 2});
    }
    s.Light(lp, 0.8f, 0)->radius = radius;
    cTestCamera cam(1000);
    cHdrImage image(40, 30);
    cEmbreeRT rt;
    ASSERT_TRUE(Run(rt, s, cam, image, 0, 0.7f, 0.0f));
    float o[3], d[3];
    rt.CameraRay(20, 15, o, d);
    const float t = -o[2] / d[2];
    hit[0] = o[0] + t * d[0];
    hit[1] = o[1] + t * d[1];
    hit[2] = 0;
    grey = Grey(image, 20, 15);
  };
  float lit = 0, shadowed = 0, p[3] = {0, 0, 0};
  render(false, lit, p);
  ASSERT_GT(lit, 0.2f);
  render(true, shadowed, p);
  EXPECT_LT(shadowed, lit * 0.98f); // some of the light is taken
  EXPECT_GT(shadowed, lit * 0.3f);  // much of it still comes past the box
}

// A white sphere under the white background: every pixel of the sphere takes the closed form.
TEST_F(EmbreeTracer, FurnaceOfTheIndirectMethods)
{
  ProgramSettings().ambientIntensity = 0.15f;
  const float KI = 0.6f;
  const struct {
    int method;
    float expected;
  } cases[] = {
      {1, KI * 1.0f},                            // ambient occlusion: KI x albedo
      {2, 1.0f + 0.15f * 1.0f / 144.0f},         // hemisphere sampling: c + A c^2 / N
  };
  for (const auto &c : cases) {
    cScene s;
    s.Sphere(200, {0, 0, 0});
    cTestCamera cam(1000);
    cHdrImage image(40, 30);
    cEmbreeRT rt;
    ASSERT_TRUE(Run(rt, s, cam, image, uint32_t(c.method), 0.0f, KI));
    int onSphere = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        if (image.At(x, y).id == 0)
          continue; // the background
        ++onSphere;
        EXPECT_NEAR(Grey(image, x, y), c.expected, c.expected / 64) << "method " << c.method << " at " << x << "," << y;
      }
    EXPECT_GT(onSphere, 100) << c.method;
  }
}

TEST_F(EmbreeTracer, InsideAClosedSphereTheLightAndCameraAtTheCentreGiveAUniformPicture)
{
  ProgramSettings().ambientIntensity = 0.2f;
  cScene s;
  s.Sphere(300, {0, 0, 0}, 150);
  s.Light({0, 0, 0}, 0.5f, 0);
  cTestCamera cam(0);
  cHdrImage image(32, 24);
  cEmbreeRT rt;
  ASSERT_TRUE(Run(rt, s, cam, image, 0, 0.8f, 0.5f));
  const float c = 150 / 255.0f;
  const float expected = 0.8f * 0.5f * c + 0.2f * 0.5f * c; // KD x light x albedo x cos 1 + ambient
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x)
      EXPECT_NEAR(Grey(image, x, y), expected, expected / 32) << x << "," << y;
}

TEST_F(EmbreeTracer, VirtualLightsWithoutLightOrPowerCancel)
{
  cScene s;
  s.Sphere(200, {0, 0, 0});
  ProgramSettings().lightingIntensity = 0; // the default lights then carry no power
  cTestCamera cam(1000);
  cHdrImage image(16, 12);
  cEmbreeRT rt;
  ASSERT_TRUE(Run(rt, s, cam, image, 3, 1.0f, 1.0f));
  EXPECT_TRUE(rt.VirtualLights().empty());
  bool cancelled = false;
  for (const auto &line : rt.ReportLog())
    cancelled = cancelled || line == "NO AMBIENT LIGHT - cancel";
  EXPECT_TRUE(cancelled);
  for (const HdrPixel &p : image.Pixels()) {
    float col[3];
    DecodeRgbe(p.rgbe, col);
    EXPECT_TRUE(std::isfinite(col[0]));
  }

  // With a light, the shots leave finite virtual lights that light the scene.
  cScene lit;
  lit.Box({-2000, -2000, -10}, {4000, 4000, 10});
  lit.Sphere(100, {0, 0, 150});
  lit.Light({0, 0, 500}, 1.0f, 0);
  cEmbreeRT rt2;
  cHdrImage image2(16, 12);
  ASSERT_TRUE(Run(rt2, lit, cam, image2, 3, 1.0f, 1.0f));
  EXPECT_FALSE(rt2.VirtualLights().empty());
  for (const auto &vl : rt2.VirtualLights())
    for (float p : vl.power)
      EXPECT_TRUE(std::isfinite(p) && p >= 0);
}

TEST_F(EmbreeTracer, SetupRefusalsDropTheBusyFlag)
{
  cTestCamera cam(1000);
  {
    cScene empty;
    cHdrImage image(8, 8);
    cEmbreeRT rt;
    EXPECT_FALSE(Run(rt, empty, cam, image, 0, 1, 1)) << "nothing to render";
    EXPECT_FALSE(RenderBusy.load());
  }
  cScene s;
  s.Sphere(100, {0, 0, 0});
  {
    RenderBusy = true;
    cHdrImage image(8, 8);
    cEmbreeRT rt;
    EXPECT_FALSE(Run(rt, s, cam, image, 0, 1, 1)) << "busy";
    RenderBusy = false;
  }
  {
    cHdrImage image(8, 8);
    const int size[2] = {8193, 8};
    cEmbreeRT rt;
    EXPECT_FALSE(rt.SetupWithMatrices(nullptr, &s.main, &s.aux, cam.view, size, &image, 0, 1, 1, cam.modelView,
                                      cam.projection));
    EXPECT_FALSE(RenderBusy.load()) << "the flag is dropped on the failing path";
  }
  {
    cHdrImage image(8192, 1);
    const int size[2] = {8192, 1};
    cEmbreeRT rt;
    EXPECT_TRUE(rt.SetupWithMatrices(nullptr, &s.main, &s.aux, cam.view, size, &image, 0, 1, 1, cam.modelView,
                                     cam.projection));
    RenderBusy = false;
  }
}

TEST_F(EmbreeTracer, CameraMissesGiveTheBackgroundTimesOnePointTwoAndNoIds)
{
  cScene s;
  s.Sphere(1, {5000, 5000, 0}); // out of view
  cTestCamera cam(1000);
  cHdrImage image(8, 6);
  cEmbreeRT rt;
  ASSERT_TRUE(Run(rt, s, cam, image, 1, 1, 1));
  for (const HdrPixel &p : image.Pixels()) {
    float c[3];
    DecodeRgbe(p.rgbe, c);
    EXPECT_NEAR(c[0], 1.2f, 0.01f);
    EXPECT_EQ(p.id, 0u);
  }
}

TEST_F(EmbreeTracer, FullAntialiasingSpendsABoundedNumberOfSamples)
{
  EXPECT_EQ(cEmbreeRT::ExtraSamples(0.1f, 0.2f), 1);
  EXPECT_EQ(cEmbreeRT::ExtraSamples(0.0f, 1.0f), 18);
  EXPECT_EQ(cEmbreeRT::ExtraSamples(0.0f, 1e30f), cEmbreeRT::kMaxExtraSamples) << "huge HDR spread";
  EXPECT_EQ(cEmbreeRT::ExtraSamples(0.0f, INFINITY), 0);
  EXPECT_EQ(cEmbreeRT::ExtraSamples(NAN, 1.0f), 0);
}

TEST_F(EmbreeTracer, TrianglesWithNonFiniteCornersAreDroppedAndCounted)
{
  cTestCamera cam(1000);
  cHdrImage image(8, 6);
  cScene good;
  good.Box({-50, -50, -50}, {100, 100, 100});
  cEmbreeRT before;
  ASSERT_TRUE(Run(before, good, cam, image, 0, 1, 1));
  ASSERT_EQ(before.DroppedTriangles(), 0u);

  cScene s;
  s.Box({-50, -50, -50}, {100, 100, 100});
  cAtomBox *bad = s.Box({0, 0, 0}, {10, 10, 10}, 100); // another material: its own run
  bad->m_matrix.m[12] = NAN;
  cEmbreeRT rt;
  ASSERT_TRUE(Run(rt, s, cam, image, 0, 1, 1));
  EXPECT_EQ(rt.DroppedTriangles(), 12u) << "the box's 12 triangles";
  bool reported = false;
  for (const auto &line : rt.ReportLog())
    reported = reported || line == "24 triangles (12 too small deleted)";
  EXPECT_TRUE(reported);
  EXPECT_EQ(rt.GeometryCount(), 1u) << "the good box's run only";
}

TEST_F(EmbreeTracer, PagesIncludingThemselvesOrEachOtherAreRenderedOnce)
{
  // Page a includes itself and page b twice, page b includes a: each scene is walked once, by
  // the triangle capture, the light walk and the scene-by-scene walk alike.
  cScene a, b;
  cSceneAnchor anchorA(a.main), anchorB(b.main);
  a.Box({-50, -50, -50}, {100, 100, 100});
  a.Light({0, 0, 500}, 1, 0);
  b.Box({100, 0, 0}, {50, 50, 50}, 100);
  b.Light({0, 500, 500}, 1, 0);
  for (const cSceneAnchor *linked : {&anchorA, &anchorB, &anchorB})
    a.aux.Append(new cAtomLinkView3D(linked->Handle()));
  b.aux.Append(new cAtomLinkView3D(anchorA.Handle()));

  cTestCamera cam(1000);
  cHdrImage image(8, 6);
  cEmbreeRT rt;
  ASSERT_TRUE(Run(rt, a, cam, image, 0, 1, 1));
  const auto &log = rt.ReportLog();
  std::string report;
  for (const auto &line : log)
    report += line + "\n";
  EXPECT_NE(report.find("\n24 triangles (0 too small deleted)\n"), std::string::npos)
      << "the two boxes' 12 triangles each:\n" << report;
  int lights = 0;
  ForEachSceneLight(&a.main, &a.aux, [&](const cAtomSpot3D &) { ++lights; });
  EXPECT_EQ(lights, 2);
  std::vector<const cAtomList *> lists;
  ForEachSceneList(b.main, b.aux, [&](cAtomList &list) { lists.push_back(&list); });
  EXPECT_EQ(lists, (std::vector<const cAtomList *>{&b.main, &a.main}));
  lists.clear();
  ForEachSceneList(a.main, a.aux, [&](cAtomList &list) { lists.push_back(&list); });
  EXPECT_EQ(lists, (std::vector<const cAtomList *>{&a.main, &b.main}));
}

} // namespace

// A box's top face with the default mapping has texture coordinates (x - corner + 1, y - corner +
// 1) in model units, a repeat every 100 units: with a 2 x 2 checker each cell is 50 units wide.
TEST_F(EmbreeTracer, ATexturedPlaneFollowsItsTextureUnderTheLight)
{
  const cTestTexture checker(5151, {255, 0, 0}, {0, 255, 0}, {0, 255, 0}, {255, 0, 0});
  cScene s;
  cAtomBox *plane = s.Box({-399, -399, -10}, {800, 800, 10});
  plane->material.SetTextureId(5151);
  const cVector3D lp{0, 0, 800};
  s.Light(lp, 0.8f, 0);
  cTestCamera cam(1000);
  cHdrImage image(40, 30);
  cEmbreeRT rt;
  ASSERT_TRUE(Run(rt, s, cam, image, 0, 0.7f, 0.0f));
  EXPECT_NE(std::find(rt.ReportLog().begin(), rt.ReportLog().end(), "Textures count = 1"), rt.ReportLog().end());
  int red = 0, green = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      float o[3], d[3];
      rt.CameraRay(float(x), float(y), o, d);
      const float t = -o[2] / d[2];
      const float p[2] = {o[0] + t * d[0], o[1] + t * d[1]};
      const float cx = std::fmod(p[0] + 400.f, 100.f), cy = std::fmod(p[1] + 400.f, 100.f);
      auto nearEdge = [](float c) { return std::fabs(c - 50.f) < 2 || c < 2 || c > 98; };
      if (nearEdge(cx) || nearEdge(cy))
        continue;
      const bool redCell = (cx < 50) != (cy < 50); // the picture's top left and bottom right are red
      const float L[3] = {lp.x - p[0], lp.y - p[1], lp.z};
      const float lit = 0.7f * 0.8f * L[2] / std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
      float c[3];
      DecodeRgbe(image.At(x, y).rgbe, c);
      EXPECT_NEAR(c[0], redCell ? lit : 0.f, lit / 64) << x << "," << y;
      EXPECT_NEAR(c[1], redCell ? 0.f : lit, lit / 64) << x << "," << y;
      EXPECT_NEAR(c[2], 0.f, 1e-6f);
      ++(redCell ? red : green);
    }
  EXPECT_GT(red, 200);
  EXPECT_GT(green, 200);
}

// The sky's texture over the misses: latitude goes up the picture, so a ray above the horizon
// takes the top row (red) and one below it the bottom row (blue), times the sky's colour.
TEST_F(EmbreeTracer, TheSkyTextureColoursTheMisses)
{
  const cTestTexture sky(6262, {255, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 0, 255});
  cScene s;
  s.Sphere(1, {5000, 5000, 0}); // out of view
  auto *element = new cAtomSky3D;
  cColor3D m;
  m.r = m.g = m.b = 255;
  m.SetTextureId(6262);
  m.SetTexFactor(1);
  element->SetColor(&m, 0);
  s.aux.Append(element);
  cTestCamera cam(1000, 0.4, 0.3, 0, 0);
  cHdrImage image(8, 6);
  cEmbreeRT rt;
  ASSERT_TRUE(Run(rt, s, cam, image, 0, 1, 0));
  EXPECT_NE(std::find(rt.ReportLog().begin(), rt.ReportLog().end(), "Textures count = 1"), rt.ReportLog().end());
  float up[3], down[3];
  DecodeRgbe(image.At(4, 5).rgbe, up);
  DecodeRgbe(image.At(4, 0).rgbe, down);
  float o[3], d[3];
  rt.CameraRay(4, 5, o, d);
  ASSERT_GT(d[1], 0) << "row 5 looks up";
  EXPECT_GT(up[0], 0.9f);
  EXPECT_NEAR(up[2], 0, 1e-6f);
  EXPECT_GT(down[2], 0.9f);
  EXPECT_NEAR(down[0], 0, 1e-6f);
  EXPECT_NEAR(up[0], down[2], 0.01f);
  s.aux.Unlink(element);
  delete element;
}

// Sampling: wrapped, a mirrored texture reversed on odd tiles, the filter mixing four neighbours
// a twentieth of a texture unit apart. A texture missing from its folder is cached as none.
TEST(TracerTextures, SamplingMirroringFilteringAndMissingFiles)
{
  const cTestTexture lr(7373, {255, 0, 0}, {0, 0, 255}, {255, 0, 0}, {0, 0, 255});
  cTextureCache cache;
  cache.Load(7373);
  cache.Load(7373);
  TextureTableAt(7474) = std::make_unique<cTextureBind>(7474, "absent.png");
  cache.Load(7474);
  EXPECT_EQ(cache.Count(), 2u);
  EXPECT_EQ(cache.Find(7474), nullptr);
  const cDIBDC *image = cache.Find(7373);
  ASSERT_NE(image, nullptr);
  const double scale = ProgramSettings().textureScale;
  const float w = float(0.05 / scale);
  const struct {
    float u;
    bool mirrored, filter;
    float red, blue;
  } cases[] = {
      {0.25f, false, false, 1, 0},           {1.25f, false, false, 1, 0},  // wrapped
      {1.25f, true, false, 0, 1},            {2.25f, true, false, 1, 0},   // odd tiles reversed
      {-0.75f, true, false, 0, 1},                                         // tile -1 is odd
      {0.5f - w / 2, false, true, 0.6f, 0.4f}, {0.25f, false, true, 1, 0}, // the filter at the seam
  };
  for (const auto &c : cases) {
    float rgb[3];
    SampleTexture(*image, 1, c.u, -0.25f, c.filter, c.mirrored, rgb);
    EXPECT_NEAR(rgb[0], c.red, 1e-3f) << c.u << (c.mirrored ? " mirrored" : "") << (c.filter ? " filtered" : "");
    EXPECT_NEAR(rgb[2], c.blue, 1e-3f) << c.u;
  }
}
