// The 3D view's typed cursor moves through its commands: the position code and the intersection
// with and without a user frame, the relative move, the point editor's insertion point, the
// vertical camera's framing and the impact of a ray on the selected elements.
#include "ObjectImpact.h"
#include "ViewPointDialogs.h"
#include "cView3D.h"

#include "DrawModes.h"
#include "Elements3D.h"
#include "MessageBoxes.h"
#include "ProgramSettings.h"
#include "QtTestFixture.h"
#include "WinMessages.h"
#include "WinWindow.h"
#include "cAtomBox.h"
#include "cAtomList.h"
#include "cRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace mdlt::win;

namespace {

cMatrix3D TurnY(double a)
{
  cMatrix3D m;
  Matrix3DRotateY(m, a);
  return m;
}

// Records what the view hands the dialogs and answers as told.
class cPointDialogsDouble : public cViewPointDialogs {
public:
  bool AskPolarMove(HWND, float, int &, double &, double &) override { return false; }
  bool GoToPosition(HWND, const cGoToPositionArea &area, const cVertex3D *points, int count, float cursor[3]) override
  {
    shownArea = area;
    shownPoints.assign(points, points + count);
    std::copy_n(cursor, 3, shownCursor);
    std::copy_n(answer, 3, cursor);
    return true;
  }
  bool GotoIntersection(HWND, bool is3D, const cVertex3D *, int count, float cursor[3]) override
  {
    shown3D = is3D;
    shownCount = count;
    std::copy_n(answer, 3, cursor);
    return true;
  }
  void ShowPointsInfo(HWND, const cVertex3D *, int) override {}
  void EditConstructionPoints(HWND, cConstruct &points, bool is3D, const float insertion[3]) override
  {
    shown3D = is3D;
    shownCount = points.Count();
    std::copy_n(insertion, 3, shownCursor);
  }
  bool AskVerticalCamera(HWND, float &radius, bool &force, float &height) override
  {
    ++cameraAsked;
    shownRadius = radius;
    shownHeight = height;
    shownForce = force;
    radius = 50;
    force = true;
    height = 7;
    return true;
  }
  cGoToPositionArea shownArea;
  std::vector<cVertex3D> shownPoints;
  float shownCursor[3] = {};
  float answer[3] = {};
  bool shown3D = false;
  int shownCount = -1, cameraAsked = 0;
  float shownRadius = 0, shownHeight = 0;
  bool shownForce = false;
};

class View3DPointMoves : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    settings = ProgramSettings();
    RegisterOglDrawModes();
    RegisterElements3D();
    RegisterWindowClass("TestPointMovesDesk", [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
    desk = CreateWindowEx(0, "TestPointMovesDesk", "desk", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, 0, nullptr);
    ASSERT_TRUE(view.CreatePageWindow(desk));
    MoveWindow(view.hWnd, 0, 0, 320, 240, false);
    previous = SetViewPointDialogs(&dialogs);
    for (const char *value : {"CAMERA_RADIUS3D", "CAMERA_H3D", "CAMERA_USEH3D"})
      RegDeleteValue(value);
  }
  void TearDown() override
  {
    SetViewPointDialogs(previous);
    SimulatedModifierKey = 0;
    for (const char *value : {"CAMERA_RADIUS3D", "CAMERA_H3D", "CAMERA_USEH3D"})
      RegDeleteValue(value);
    if (view.hWnd)
      DestroyWindow(view.hWnd);
    if (desk)
      DestroyWindow(desk);
    ProgramSettings() = settings;
  }
  void AddPoint(float x, float y, float z)
  {
    cVector3D p{x, y, z};
    view.points.AddPoint(0, p, false, false);
  }
  void Command(int id) { SendMessage(view.hWnd, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

  cProgramSettings settings;
  cView3D view;
  HWND desk = nullptr;
  cPointDialogsDouble dialogs;
  cViewPointDialogs *previous = nullptr;
};

// Without a frame the code works on the world as it is; with one, the cursor, the points and the
// origin go through the frame's rotation and the answer comes back through its inverse.
TEST_F(View3DPointMoves, GoToPositionMapsThroughTheUserFrame)
{
  const cVector3D corners[2] = {{0, 0, 0}, {10, 4, 6}}; // corner and size
  cAtom *box = cAtomBox::Create(2, corners, 0.0f);
  view.MainList().Append(box);
  box->Select(true);
  AddPoint(1, 2, 3);
  view.cursor[0] = 5, view.cursor[1] = 0, view.cursor[2] = 0;
  dialogs.answer[0] = 8, dialogs.answer[1] = 9, dialogs.answer[2] = 10;
  Command(40107);
  EXPECT_FLOAT_EQ(dialogs.shownArea.extentMax[0], 10);
  EXPECT_FLOAT_EQ(dialogs.shownArea.extentMax[2], 6);
  EXPECT_TRUE(dialogs.shownArea.is3D);
  EXPECT_EQ((std::vector<float>{view.cursor[0], view.cursor[1], view.cursor[2]}), (std::vector<float>{8, 9, 10}));

  // A quarter turn about y: (x, y, z) x rotation = (-z, y, x) for the axes of TurnY(pi/2).
  const double quarter = std::acos(0.0);
  view.points.axes = TurnY(quarter);
  view.points.placement = TurnY(-quarter);
  view.points.frameSet = true;
  view.points.origin[0] = 1, view.points.origin[1] = 0, view.points.origin[2] = 0;
  view.cursor[0] = 5, view.cursor[1] = 0, view.cursor[2] = 0;
  Command(40107);
  cVector3D expectCursor{5, 0, 0}, expectPoint{1, 2, 3}, expectOrigin{1, 0, 0};
  for (cVector3D *v : {&expectCursor, &expectPoint, &expectOrigin})
    Matrix3DTransformPoint(view.points.axes, *v);
  EXPECT_NEAR(dialogs.shownCursor[0], expectCursor.x, 1e-5);
  EXPECT_NEAR(dialogs.shownCursor[2], expectCursor.z, 1e-5);
  ASSERT_EQ(dialogs.shownPoints.size(), 1u);
  EXPECT_NEAR(dialogs.shownPoints[0].x, expectPoint.x, 1e-5);
  EXPECT_NEAR(dialogs.shownPoints[0].z, expectPoint.z, 1e-5);
  EXPECT_NEAR(dialogs.shownArea.origin[2], expectOrigin.z, 1e-5);
  cVector3D back{8, 9, 10};
  Matrix3DTransformPoint(view.points.placement, back);
  EXPECT_NEAR(view.cursor[0], back.x, 1e-5);
  EXPECT_NEAR(view.cursor[2], back.z, 1e-5);
}

TEST_F(View3DPointMoves, IntersectionEditorAndRelativeMove)
{
  AddPoint(0, 0, 0);
  dialogs.answer[0] = 3;
  Command(40178);
  EXPECT_EQ(dialogs.shownCount, -1) << "fewer than 2 points: nothing asked";
  AddPoint(1, 0, 0);
  Command(40178);
  EXPECT_TRUE(dialogs.shown3D);
  EXPECT_EQ(dialogs.shownCount, 2);
  EXPECT_FLOAT_EQ(view.cursor[0], 3);

  view.cursor[0] = 4, view.cursor[1] = 5, view.cursor[2] = 6;
  Command(40326);
  EXPECT_EQ((std::vector<float>{dialogs.shownCursor[0], dialogs.shownCursor[1], dialogs.shownCursor[2]}),
            (std::vector<float>{4, 5, 6}))
      << "an inserted point takes the cursor";

  // Relative move: the Y field focused by 40105; a quarter-turned frame turns the offset.
  std::string format;
  view.askTransformForm = [&](HWND, int, const char *, const char *f, const std::vector<DialogTarget> &targets) {
    format = f;
    *std::get<float *>(targets[0]) = 10;
    return true;
  };
  Command(40105);
  EXPECT_EQ(format, "&X %20f; &Y %20f+; &Z %20f;");
  EXPECT_EQ((std::vector<float>{view.cursor[0], view.cursor[1], view.cursor[2]}), (std::vector<float>{14, 5, 6}));
  view.points.axes = TurnY(std::acos(0.0));
  view.points.placement = TurnY(-std::acos(0.0));
  view.points.frameSet = true;
  Command(40102);
  cVector3D d{10, 0, 0};
  Matrix3DTransformPoint(view.points.placement, d);
  EXPECT_NEAR(view.cursor[0], 14 + d.x, 1e-4);
  EXPECT_NEAR(view.cursor[2], 6 + d.z, 1e-4);
  // "nan" typed: the cursor stays.
  const float before[3] = {view.cursor[0], view.cursor[1], view.cursor[2]};
  view.askTransformForm = [](HWND, int, const char *, const char *, const std::vector<DialogTarget> &targets) {
    *std::get<float *>(targets[1]) = std::numeric_limits<float>::quiet_NaN();
    return true;
  };
  Command(40105);
  EXPECT_EQ((std::vector<float>{view.cursor[0], view.cursor[1], view.cursor[2]}),
            (std::vector<float>{before[0], before[1], before[2]}));
}

// The camera frames a cube of the radius about the cursor; a stored radius of 0, below 0 or not
// a number framed nothing (or NaN) before and now falls back to twice the cursor step.
TEST_F(View3DPointMoves, VerticalCameraFramesTheCursor)
{
  ProgramSettings().cursorStep3D = 10;
  view.cursor[0] = 100, view.cursor[1] = 20, view.cursor[2] = -30;
  const double root3 = std::sqrt(3.0);
  for (double stored : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    RegWriteDouble("CAMERA_RADIUS3D", stored);
    Command(40205);
    EXPECT_NEAR(view.camera.distance, 3 * root3 * 20, 1e-3) << stored;
    EXPECT_FLOAT_EQ(view.camera.target[0], 100);
    EXPECT_FLOAT_EQ(view.camera.target[1], 20);
  }
  EXPECT_EQ(dialogs.cameraAsked, 0) << "the dialog shows only with Shift or Ctrl";

  RegWriteDouble("CAMERA_RADIUS3D", 40);
  RegWriteDouble("CAMERA_H3D", 170);
  RegWriteBool("CAMERA_USEH3D", true);
  Command(40205);
  EXPECT_NEAR(view.camera.distance, 3 * root3 * 40, 1e-3);
  EXPECT_FLOAT_EQ(view.camera.target[1], 170) << "the forced height";

  // A height stored but not forced: the camera frames at the cursor's height, and the dialog
  // offers the stored height again.
  RegWriteBool("CAMERA_USEH3D", false);
  Command(40205);
  EXPECT_FLOAT_EQ(view.camera.target[1], 20) << "not forced: the cursor's height";

  SimulatedModifierKey = VK_SHIFT;
  Command(40205);
  EXPECT_EQ(dialogs.cameraAsked, 1);
  EXPECT_FLOAT_EQ(dialogs.shownRadius, 40);
  EXPECT_FALSE(dialogs.shownForce);
  EXPECT_FLOAT_EQ(dialogs.shownHeight, 170) << "the stored height, kept while not forced";
  EXPECT_NEAR(view.camera.distance, 3 * root3 * 50, 1e-3);
  EXPECT_FLOAT_EQ(view.camera.target[1], 7);
}

// The ray's nearest hit on the selected boxes, against the closed form: unselected boxes and
// boxes behind the start are not hit.
TEST_F(View3DPointMoves, ImpactFindsTheNearestSelectedFace)
{
  ASSERT_TRUE(view.MakeCurrent());
  cAtomList list;
  // Boxes by corner and size.
  const cVector3D near[2] = {{10, -1, -1}, {2, 2, 2}}, far[2] = {{20, -5, -5}, {10, 10, 10}},
                  behind[2] = {{-8, -1, -1}, {2, 2, 2}}, off[2] = {{4, -1, -1}, {1, 2, 2}};
  for (const cVector3D *corners : {near, far, behind, off})
    list.Append(cAtomBox::Create(2, corners, 0.0f));
  int i = 0;
  for (cAtom *e = list.First(); e; e = e->next, ++i)
    e->Select(i < 3);
  const float from[3] = {0, 0.25f, 0.5f}, along[3] = {1, 0, 0};
  float cursor[3] = {0, 0, 0};
  ASSERT_TRUE(ImpactOnSelected(list, from, along, cursor));
  EXPECT_NEAR(cursor[0], 10, 1e-4);
  EXPECT_NEAR(cursor[1], 0.25f, 1e-6);
  EXPECT_NEAR(cursor[2], 0.5f, 1e-6);

  // Slanted: from (0, 0, 0) towards (20, 3, 4) / |.| meets the far box's face x = 20 at t = |(20,3,4)|.
  const double length = std::sqrt(400.0 + 9 + 16);
  const float slanted[3] = {float(20 / length), float(3 / length), float(4 / length)};
  const float origin[3] = {0, 0, 0};
  ASSERT_TRUE(ImpactOnSelected(list, origin, slanted, cursor));
  EXPECT_NEAR(cursor[0], 20, 1e-3);
  EXPECT_NEAR(cursor[1], 3, 1e-3);

  const float up[3] = {0, 1, 0};
  cursor[0] = 99;
  EXPECT_FALSE(ImpactOnSelected(list, origin, up, cursor));
  EXPECT_EQ(cursor[0], 99);
}

} // namespace

#ifdef MDLT_HAVE_EMBREE
#include "CapturedTriangle.h"
#include "cGlTrapCall.h"

#include <embree3/rtcore.h>

#include <random>

namespace {

// Turned boxes: the distances of rays aimed near their centres (and of rays aimed away) against
// Embree's rtcIntersect1 over the same captured triangles.
TEST_F(View3DPointMoves, ImpactDistancesMatchEmbree)
{
  ASSERT_TRUE(view.MakeCurrent());
  cAtomList list;
  const double placements[3][7] = {{40, 20, 30, 0, 0, 0, 0.3}, {15, 60, 15, 80, -10, 20, -0.7}, {25, 25, 25, -60, 30, -40, 1.1}};
  for (const auto &p : placements) {
    const cVector3D box[2] = {{0, 0, 0}, {float(p[0]), float(p[1]), float(p[2])}};
    cAtomBox *e = cAtomBox::Create(2, box, 0.0f);
    Matrix3DRotateY(e->m_matrix, p[6]);
    Matrix3DRotateX(e->m_matrix, p[6] / 2);
    Matrix3DTranslate(e->m_matrix, p[3], p[4], p[5]);
    list.Append(e);
    e->Select(true);
  }
  // The same triangles for Embree.
  std::vector<float> vertices;
  const cDrawModeState saved = SaveDrawModeState();
  ASSERT_TRUE(SetDrawMode(11));
  CurrentTrap->PushMatrix();
  CurrentTrap->LoadIdentity();
  for (cAtom *e = list.First(); e; e = e->next)
    e->Draw(0);
  for (CapturedTriangle *t = CurrentTrap->TakeTriangles(); t; t = t->next)
    for (const auto &v : t->p)
      vertices.insert(vertices.end(), {v[0], v[1], v[2]});
  CurrentTrap->PopMatrix();
  RestoreDrawModeState(saved);
  const size_t triangles = vertices.size() / 9;
  ASSERT_EQ(triangles, 36u);

  RTCDevice device = rtcNewDevice(nullptr);
  RTCScene scene = rtcNewScene(device);
  RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  auto *v = static_cast<float *>(
      rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), triangles * 3));
  auto *index = static_cast<unsigned *>(
      rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), triangles));
  std::copy(vertices.begin(), vertices.end(), v);
  for (unsigned i = 0; i < triangles * 3; ++i)
    index[i] = i;
  rtcCommitGeometry(geometry);
  rtcAttachGeometry(scene, geometry);
  rtcReleaseGeometry(geometry);
  rtcCommitScene(scene);

  std::mt19937 random(126);
  std::uniform_real_distribution<float> around(-150, 150), jitter(-4, 4);
  const float targets[3][3] = {{20, 10, 15}, {87, 20, 27}, {-48, 42, -28}};
  int hits = 0;
  for (int i = 0; i < 60; ++i) {
    const float from[3] = {around(random), around(random), around(random)};
    // Aimed near a box's centre, or (every fifth ray) straight up from far below.
    float d[3];
    if (i % 5 == 4) {
      d[0] = 0, d[1] = -1, d[2] = 0;
    } else {
      const float *t = targets[i % 3];
      for (int k = 0; k < 3; ++k)
        d[k] = t[k] + jitter(random) - from[k];
    }
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (float &c : d)
      c /= length;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit ray{};
    ray.ray.org_x = from[0], ray.ray.org_y = from[1], ray.ray.org_z = from[2];
    ray.ray.dir_x = d[0], ray.ray.dir_y = d[1], ray.ray.dir_z = d[2];
    ray.ray.tnear = 0, ray.ray.tfar = 1e30f, ray.ray.mask = ~0u;
    ray.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &context, &ray);
    const bool expected = ray.hit.geomID != RTC_INVALID_GEOMETRY_ID;
    float cursor[3] = {0, 0, 0};
    const bool hit = ImpactOnSelected(list, from, d, cursor);
    ASSERT_EQ(hit, expected) << "ray " << i;
    if (!hit)
      continue;
    ++hits;
    const double t = std::sqrt(double(cursor[0] - from[0]) * (cursor[0] - from[0]) +
                               double(cursor[1] - from[1]) * (cursor[1] - from[1]) +
                               double(cursor[2] - from[2]) * (cursor[2] - from[2]));
    EXPECT_NEAR(t, ray.ray.tfar, 1e-3 * std::max(1.0f, ray.ray.tfar)) << "ray " << i;
  }
  EXPECT_GT(hits, 30);
  rtcReleaseScene(scene);
  rtcReleaseDevice(device);
}

} // namespace
#endif
