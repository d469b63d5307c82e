// Cameras, 2D views and the projection tools, against matrices built by hand and GLU.
#include "GlProjection.h"
#include "GlTestFixture.h"
#include "cVIEW_PARAM2D.h"
#include "cVIEW_PARAM3D.h"
#include "cMemArc.h"

#include <epoxy/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using Mat = std::array<double, 16>; // column-major, column vectors

Mat Mul(const Mat &a, const Mat &b)
{
  Mat c{};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row)
      for (int k = 0; k < 4; ++k)
        c[col * 4 + row] += a[k * 4 + row] * b[col * 4 + k];
  return c;
}
Mat Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
Mat Translation(double x, double y, double z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }
Mat RotX(double a) { return {1, 0, 0, 0, 0, std::cos(a), std::sin(a), 0, 0, -std::sin(a), std::cos(a), 0, 0, 0, 0, 1}; }
Mat RotY(double a) { return {std::cos(a), 0, -std::sin(a), 0, 0, 1, 0, 0, std::sin(a), 0, std::cos(a), 0, 0, 0, 0, 1}; }
Mat RotZ(double a) { return {std::cos(a), std::sin(a), 0, 0, -std::sin(a), std::cos(a), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

cVIEW_PARAM3D TestCamera(int kind)
{
  cVIEW_PARAM3D c;
  c.kind = kind;
  c.panX = 0.1f;
  c.panY = -0.2f;
  c.target[0] = 1;
  c.target[1] = 2;
  c.target[2] = 3;
  c.zoom = 0.8f;
  c.distance = 12;
  c.zNear = 0.5f;
  c.zFar = 500;
  const Mat r = RotZ(0.5);
  for (int i = 0; i < 16; ++i)
    c.rotation.m[i] = r[i];
  return c;
}

class ViewParamTest : public mdlt::testing::GlTestFixture {
protected:
  mdlt::HeadlessGlOptions Options() const override { return {300, 200, 0}; }
  void SetUp() override
  {
    GlTestFixture::SetUp();
    glViewport(0, 0, 300, 200);
  }
};

class ApplyAspectKinds : public ViewParamTest, public ::testing::WithParamInterface<int> {};

TEST_P(ApplyAspectKinds, LoadsTheProjectionAndModelViewBuiltByHand)
{
  const int kind = GetParam();
  cVIEW_PARAM3D camera = TestCamera(kind);
  const float aspect[2] = {300, 200};
  ASSERT_TRUE(camera.ApplyAspect(aspect));

  // Box for aspect 1.5: half sizes 1.2 x 0.8, moved by -zoom x pan.
  const double z = double(0.8f);
  const double l = -1.5 * z - z * double(0.1f), r = 1.5 * z - z * double(0.1f);
  const double b = -z - z * double(-0.2f), t = z - z * double(-0.2f);
  const double n = double(0.5f), f = 500;
  Mat projection{};
  if (kind == 0) {
    projection = {2 * n / (r - l), 0, 0, 0, 0, 2 * n / (t - b), 0, 0, (r + l) / (r - l), (t + b) / (t - b), -1, -1,
                  0, 0, -2 * n, 0};
  } else {
    const double L = 2.5 * l, R = 2.5 * r, B = 2.5 * b, T = 2.5 * t;
    projection = {2 / (R - L), 0, 0, 0, 0, 2 / (T - B), 0, 0, 0, 0, -2 / (f - n), 0,
                  -(R + L) / (R - L), -(T + B) / (T - B), -(f + n) / (f - n), 1};
    if (kind == 1 || kind == 2) {
      const double k = kind == 1 ? -0.2 : 0.2, d = 12, s = double(0.2f);
      // x' = x + k (z + d), y' = y - 0.2 (z + d)
      const Mat shear = {1, 0, 0, 0, 0, 1, 0, 0, k, -s, 1, 0, k * d, -s * d, 0, 1};
      projection = Mul(projection, shear);
    }
  }
  Mat turn = Identity();
  const double pi = std::numbers::pi;
  switch (kind) {
  case 4: turn = RotY(pi); break;
  case 5: turn = RotX(pi / 2); break;
  case 6: turn = RotX(-pi / 2); break;
  case 7: turn = RotY(pi / 2); break;
  case 8: turn = RotY(-pi / 2); break;
  }
  const Mat modelView = Mul(Mul(Mul(Translation(0, 0, -12), turn), RotZ(0.5)), Translation(-1, -2, -3));

  double glProjection[16], glModelView[16];
  glGetDoublev(GL_PROJECTION_MATRIX, glProjection);
  glGetDoublev(GL_MODELVIEW_MATRIX, glModelView);
  for (int i = 0; i < 16; ++i) {
    // OpenGL keeps its matrices in single precision.
    const double tolerance = 2e-7 * std::max(1.0, std::fabs(modelView[i]));
    EXPECT_NEAR(glProjection[i], projection[i], 2e-7 * std::max(1.0, std::fabs(projection[i]))) << "projection " << i;
    EXPECT_NEAR(glModelView[i], modelView[i], tolerance) << "model-view element " << i;
    EXPECT_NEAR(CurrentViewMatrices.modelView.m[i], modelView[i], tolerance);
  }
  // The eye lies `distance` from the target, and the target projects to the pan-shifted centre.
  const double dx = camera.eye[0] - 1, dy = camera.eye[1] - 2, dz = camera.eye[2] - 3;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 12, 1e-4);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(CurrentViewMatrices.eye[i], camera.eye[i]);
  double p[3] = {1, 2, 3};
  ASSERT_TRUE(ProjectInPlace(p));
  EXPECT_NEAR(p[0], 150 + 150 * (-(r + l) / (r - l)), 1e-3);
  EXPECT_NEAR(p[1], 100 + 100 * (-(t + b) / (t - b)), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ApplyAspectKinds, ::testing::Range(-1, 9));

TEST_F(ViewParamTest, ObliqueKindsShiftPointsInFrontOfTheTarget)
{
  for (int kind : {1, 2}) {
    cVIEW_PARAM3D camera;
    camera.kind = kind;
    camera.target[0] = camera.target[1] = camera.target[2] = 0;
    camera.distance = 10;
    const float aspect[2] = {1, 1};
    camera.ApplyAspect(aspect);
    // A point one unit in front of the target moves by (-0.2, -0.2) (kind 1) or (+0.2, -0.2)
    // in eye units: compare window points with and without the shear.
    double front[3] = {0, 0, 1}, centre[3] = {0, 0, 0};
    ProjectInPlace(front);
    ProjectInPlace(centre);
    // The box of aspect 1 is 2.5 units across, stretched over the 300 x 200 viewport.
    EXPECT_NEAR((front[0] - centre[0]) / (300 / 2.5), kind == 1 ? -0.2 : 0.2, 1e-5);
    EXPECT_NEAR((front[1] - centre[1]) / (200 / 2.5), -0.2, 1e-5);
  }
}

TEST_F(ViewParamTest, FrustumPlanesOfAPerspectiveCamera)
{
  cVIEW_PARAM3D camera;
  camera.kind = 0;
  camera.target[0] = camera.target[1] = camera.target[2] = 0;
  camera.distance = 10; // eye at (0, 0, 10) looking down -z
  camera.ApplyAspect(nullptr);
  EXPECT_NEAR(camera.eye[2], 10, 1e-5);
  for (const float *p : camera.planes)
    EXPECT_NEAR(std::hypot(p[0], p[1], p[2]), 1, 1e-5);
  auto touches = [&](float x0, float y0, float z0, float x1, float y1, float z1) {
    const float box[6] = {x0, y0, z0, x1, y1, z1};
    return BoxTouchesFrustum(camera, box);
  };
  EXPECT_TRUE(touches(-1, -1, -1, 1, 1, 1));          // round the target
  EXPECT_TRUE(touches(-1e6, -1, -1, 0, 1, 1));        // straddles the left plane
  EXPECT_TRUE(touches(-1, -1, -1e6, 1, 1, -1e6 + 1)); // far away: there is no far plane
  EXPECT_FALSE(touches(-1, -1, 10.05f, 1, 1, 20));    // behind the near plane
  EXPECT_FALSE(touches(-300, -1, -1, -200, 1, 1));    // wholly left
  EXPECT_FALSE(touches(-1, 200, -1, 1, 300, 1));      // wholly above
  // A point far beyond any far plane still projects inside the depth range.
  double far[3] = {0, 0, -1e5};
  ASSERT_TRUE(ProjectInPlace(far));
  EXPECT_LT(far[2], 1.0);
}

TEST(cVIEW_PARAM3D, CameraNeverAppliedSavesItsTargetAsEye)
{
  // Before its first apply a camera used to write whatever memory its eye held.
  cVIEW_PARAM3D camera;
  camera.target[0] = 4;
  camera.target[1] = 5;
  camera.target[2] = 6;
  cVIEW_PARAM3D fresh;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(fresh.eye[i], fresh.target[i]);
  EXPECT_TRUE(BoxTouchesFrustum(fresh, std::array<float, 6>{0, 0, 0, 1, 1, 1}.data())); // planes accept all
  cMemArc arc;
  ASSERT_TRUE(fresh.Save(arc));
  EXPECT_EQ(arc.Size(), uint32_t(cVIEW_PARAM3D::kRecordSize));
  const unsigned char *bytes = arc.Data();
  float eye[3];
  std::memcpy(eye, bytes + 178, 12);
  EXPECT_EQ(eye[0], 0.5f);
}

TEST(cVIEW_PARAM3D, ReloadsWhatItSavedAndOlderRecordsWithoutEye)
{
  cVIEW_PARAM3D camera = TestCamera(5);
  camera.eye[0] = 7;
  camera.frameWidth = 640;
  cMemArc arc;
  ASSERT_TRUE(camera.Save(arc));
  arc.Seek(0, 0);
  cVIEW_PARAM3D loaded;
  ASSERT_TRUE(loaded.Load(arc));
  EXPECT_EQ(loaded.kind, 5);
  EXPECT_EQ(loaded.rotation, camera.rotation);
  EXPECT_EQ(loaded.eye[0], 7);
  EXPECT_EQ(loaded.frameWidth, 640);

  // Tag 100: the record ends before the eye, which then equals the target.
  std::vector<unsigned char> old(arc.Data(), arc.Data() + 178);
  old[0] = 100;
  cMemArc oldArc(old.data(), uint32_t(old.size()));
  cVIEW_PARAM3D fromOld;
  ASSERT_TRUE(fromOld.Load(oldArc));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(fromOld.eye[i], fromOld.target[i]);

  // A cut record fails and still leaves a defined eye.
  cMemArc cut(arc.Data(), 100);
  cVIEW_PARAM3D fromCut;
  EXPECT_FALSE(fromCut.Load(cut));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(fromCut.eye[i], fromCut.target[i]);
}

TEST(cVIEW_PARAM3D, InterpolationBlendsValuesAndSwitchesKindAtHalf)
{
  cVIEW_PARAM3D a = TestCamera(0), b = TestCamera(3), c;
  b.distance = 22;
  c.Interpolate(0.5f, a, b);
  EXPECT_EQ(c.kind, 3);
  EXPECT_FLOAT_EQ(c.distance, 17);
  c.Interpolate(0.49f, a, b);
  EXPECT_EQ(c.kind, 0);
  SwapViewParam3D(a, b);
  EXPECT_EQ(a.kind, 3);
  EXPECT_EQ(b.kind, 0);
}

TEST_F(ViewParamTest, TwoDViewWithScaleZeroDrawsAsScaleOne)
{
  cVIEW_PARAM2D view;
  view.scale = 0;
  ASSERT_TRUE(view.Apply());
  EXPECT_EQ(view.scale, 1);
  EXPECT_EQ(Current2DScale, 1);
  // Aspect 1.5: x spans the centre +- f a with f = 253 / 2.
  double left[3] = {148 - 126.5 * 1.5, 105, 0};
  ASSERT_TRUE(ProjectInPlace(left));
  EXPECT_NEAR(left[0], 0, 1e-4);
  EXPECT_NEAR(left[1], 100, 1e-4);

  view.scale = 2;
  view.frameVisible = false;
  view.paperColour.r = 10;
  cMemArc arc;
  ASSERT_TRUE(view.Save(arc));
  arc.Seek(0, 0);
  cVIEW_PARAM2D loaded;
  ASSERT_TRUE(loaded.Load(arc));
  EXPECT_EQ(loaded.scale, 2);
  EXPECT_FALSE(loaded.frameVisible);
  EXPECT_EQ(loaded.paperColour.r, 10);
}

TEST_F(ViewParamTest, ProjectionToolsAgreeWithGlu)
{
  cVIEW_PARAM3D camera = TestCamera(0);
  camera.Apply();
  cGlProjection projection;
  ASSERT_TRUE(projection.Capture());
  cScreenRay ray;
  ray.SetFromGl();
  ASSERT_TRUE(ray.ready);
  EXPECT_TRUE(ray.perspective);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(ray.towards[i], camera.eye[i], 1e-3); // the eye found from two corner rays
  const double points[3][3] = {{1, 2, 3}, {0.5, 2.5, 2}, {2, 1, 4}};
  for (const auto &q : points) {
    double w[3] = {q[0], q[1], q[2]};
    ASSERT_TRUE(ProjectInPlace(w));
    float fx, fy, fz;
    ASSERT_TRUE(projection.Project(q[0], q[1], q[2], fx, fy, fz));
    EXPECT_NEAR(fx, w[0], 1e-3);
    EXPECT_NEAR(fy, w[1], 1e-3);
    EXPECT_NEAR(fz, w[2], 1e-6);
    // The pick ray through the window point passes through the world point.
    double p[3], d[3];
    ASSERT_TRUE(ray.FromScreen(w[0], w[1], p, d));
    const double v[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    const double along = v[0] * d[0] + v[1] * d[1] + v[2] * d[2];
    const double off = std::sqrt(std::max(0.0, v[0] * v[0] + v[1] * v[1] + v[2] * v[2] - along * along));
    EXPECT_LT(off, 1e-3);
    // And back through gluUnProject.
    double back[3] = {w[0], w[1], w[2]};
    ASSERT_TRUE(UnProjectInPlace(back));
    EXPECT_NEAR(back[0], q[0], 1e-6);
  }
  // A window y of 0 is the bottom pixel row, counted from the top.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 300, 0, 200, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  int32_t pixel[2];
  ASSERT_TRUE(ProjectToPixel(10.4, 0, 0, pixel));
  EXPECT_EQ(pixel[0], 10);
  EXPECT_EQ(pixel[1], 200);
  // Points the matrices cannot place have no pixel: not a number, and far beyond an int's range.
  EXPECT_FALSE(ProjectToPixel(std::nan(""), 0, 0, pixel));
  EXPECT_FALSE(ProjectToPixel(1e30, 0, 0, pixel));
  EXPECT_FALSE(ProjectToPixel(0, -1e30, 0, pixel));
}

TEST(GlProjection, CurveStepCountFollowsTheProjectedSpread)
{
  CurrentViewMatrices.clip = cMatrix3D{};
  const float a[3] = {0, 0, 0}, b[3] = {0.01f, 0, 0}, c[3] = {0.5f, 0, 0};
  EXPECT_EQ(CurveStepCount(a, a, a, b), 4);
  EXPECT_EQ(CurveStepCount(a, a, a, c), 32);
  const float d[3] = {0.2f, 0.05f, 0};
  EXPECT_EQ(CurveStepCount(a, b, d, a), 20);
  // A point in the eye plane (w = 0).
  CurrentViewMatrices.clip.m[15] = 0;
  CurrentViewMatrices.clip.m[11] = -1;
  const float e[3] = {1, 1, 0};
  EXPECT_EQ(CurveStepCount(e, a, a, a), 16);
  CurrentViewMatrices.clip = cMatrix3D{};
}

TEST(GlProjection, MirroringMatrices)
{
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 5, 5, 1};
  EXPECT_FALSE(MatrixIsMirroring(m));
  m[5] = -1;
  EXPECT_TRUE(MatrixIsMirroring(m));
}

} // namespace
