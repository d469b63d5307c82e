// Vertex capture of the 3D view in a real view window: the selection's points as construction
// points (40249), near the polyline of the points (40319, with its radius setting) and beyond a
// plane (40324), each kept exactly even with the plane lock on.
#include "cView3D.h"

#include "DrawModes.h"
#include "Elements3D.h"
#include "PickContext.h"
#include "ProgramSettings.h"
#include "QtTestFixture.h"
#include "SettingsStore.h"
#include "TestAtoms.h"
#include "TestEnvironment.h"
#include "WinWindow.h"
#include "cAtomList.h"
#include "cRegistry.h"

#include <epoxy/gl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace mdlt::win;

namespace {

// An element that reports a fixed list of points, each with its flags word.
class cPointsAtom : public cPointAtom {
public:
  explicit cPointsAtom(std::vector<cVertex3D> list) : list(std::move(list)) {}
  void EnumPoints() override
  {
    for (const cVertex3D &v : list)
      EmitPickPoint(v.x, v.y, v.z, v.flags);
  }
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override
  {
    for (const cVertex3D &v : list) {
      cVector3D p{v.x, v.y, v.z};
      if (outer)
        Matrix3DTransformPoint(*outer, p);
      box.Add(p);
    }
  }
  std::vector<cVertex3D> list;
};

class View3DCapture : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    settings = ProgramSettings();
    RegisterOglDrawModes();
    RegisterElements3D();
    RegisterWindowClass("TestView3DCaptureDesk", [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
    desk = CreateWindowEx(0, "TestView3DCaptureDesk", "desk", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, 0, nullptr);
    ASSERT_TRUE(view.CreatePageWindow(desk));
    MoveWindow(view.hWnd, 0, 0, 320, 240, false);
    ShowWindow(view.hWnd, SW_SHOW);
    store = std::make_unique<mdlt::cSettingsStore>(mdlt::testing::MakeTempDir("view3d-capture") / "settings.reg");
    Registry.UseStore(store.get());
    radius = cView3D::CaptureRadius;
    // The radius form answers with `answer`, or Cancel when it is negative.
    view.askTransformForm = [this](HWND, int helpId, const char *title, const char *format,
                                   const std::vector<DialogTarget> &targets) {
      ++forms;
      EXPECT_EQ(helpId, 40319);
      EXPECT_STREQ(title, "Capture points");
      EXPECT_STREQ(format, "Rayon de capture %8f");
      shown = *std::get<float *>(targets.at(0));
      if (answer < 0)
        return false;
      *std::get<float *>(targets.at(0)) = answer;
      return true;
    };
  }
  void TearDown() override
  {
    cView3D::CaptureRadius = radius;
    Registry.UseStore(nullptr);
    if (view.hWnd)
      DestroyWindow(view.hWnd);
    if (desk)
      DestroyWindow(desk);
    ProgramSettings() = settings;
  }
  cPointsAtom *Add(std::vector<cVertex3D> list, bool selected)
  {
    auto *e = new cPointsAtom(std::move(list));
    view.MainList().Append(e);
    e->Select(selected);
    return e;
  }
  void Point(float x, float y, float z, uint16_t flags = 0)
  {
    cVector3D p{x, y, z};
    view.points.AddPoint(flags, p, false, false);
  }
  std::vector<cVector3D> Points() const
  {
    std::vector<cVector3D> out;
    for (int i = 0; i < view.points.count; ++i)
      out.push_back({view.points.points[i].x, view.points.points[i].y, view.points.points[i].z});
    return out;
  }

  cProgramSettings settings;
  cView3D view;
  HWND desk = nullptr;
  std::unique_ptr<mdlt::cSettingsStore> store;
  float radius = 0, answer = 10, shown = 0;
  int forms = 0;
};

cVertex3D V(float x, float y, float z, uint16_t flags = 0) { return cVertex3D{x, y, z, flags, 0}; }

MATCHER_P3(At, x, y, z, "") { return arg.x == x && arg.y == y && arg.z == z; }

// 40249 reached the graphic page's empty default before: the 3D view captured nothing.
TEST_F(View3DCapture, SelectionVerticesBecomePointsExactlyWithTheLockOnAndStopAt256)
{
  Add({V(1.25f, 7.5f, -3), V(4, 5, 6, 0x4000)}, true);
  Add({V(100, 100, 100)}, false);
  Add({V(-2, 0.125f, 9)}, true);
  view.points.lockFlags = kPlaneLockOn | 2; // y locked at 0: a locked point would lose its height
  view.points.lockOffset = 0;
  EXPECT_TRUE(view.OnCommand(40249, 0, nullptr));
  ASSERT_EQ(view.points.count, 3) << "the unselected element gives nothing";
  EXPECT_THAT(Points(), testing::ElementsAre(At(1.25f, 7.5f, -3.0f), At(4.0f, 5.0f, 6.0f), At(-2.0f, 0.125f, 9.0f)));
  EXPECT_EQ(view.points.points[1].flags, 0x4000) << "the element's flags word is kept";
  EXPECT_EQ(view.points.points[0].id, 0);
  EXPECT_EQ(view.points.lockFlags, kPlaneLockOn | 2u) << "the lock is left as it was";

  // Enough points to overflow: the first 256 stay, the rest are dropped.
  std::vector<cVertex3D> many;
  for (int i = 0; i < 300; ++i)
    many.push_back(V(float(i), 1, 2));
  view.MainList().DeleteAll();
  Add(many, true);
  view.OnCommand(40249, 0, nullptr);
  ASSERT_EQ(view.points.count, kMaxConstructPoints);
  EXPECT_EQ(view.points.points[255].x, 252) << "the three points already held come first";
}

TEST_F(View3DCapture, CircuitCaptureKeepsCornersWithinTheRadiusOncePerSegment)
{
  // An open path along x then up z; the box corner (5, 0, 5) lies 5 from the first segment.
  const auto circuit = [&](float r, bool breakSecond = false) {
    view.points.count = 0;
    Point(0, 0, 0);
    Point(20, 0, 0);
    Point(20, 0, 20, breakSecond ? 0x4000 : 0);
    answer = r;
    view.OnCommand(40319, 0, nullptr);
    return Points();
  };
  Add({V(5, 0, 5), V(19, 0, 1), V(50, 0, 50)}, true);
  EXPECT_THAT(circuit(10), testing::ElementsAre(At(5.0f, 0.0f, 5.0f), At(19.0f, 0.0f, 1.0f), At(19.0f, 0.0f, 1.0f)))
      << "(19, 0, 1) lies within the radius of both segments";
  EXPECT_THAT(view.cursor, testing::ElementsAre(19.0f, 0.0f, 1.0f)) << "the cursor on the last one";
  EXPECT_THAT(circuit(4), testing::ElementsAre(At(19.0f, 0.0f, 1.0f), At(19.0f, 0.0f, 1.0f)));
  EXPECT_THAT(circuit(4, true), testing::ElementsAre(At(19.0f, 0.0f, 1.0f)))
      << "a point with the break flag begins a new contour: the segment ending at it is none";

  // The radius is kept as an 8-byte double and read back by the next command.
  EXPECT_EQ(RegValueSize("radius_snap_polyline"), 8);
  double stored = 0;
  ASSERT_TRUE(RegReadBinary("radius_snap_polyline", &stored, 8));
  EXPECT_EQ(stored, 4.0);
  const double wider = 30;
  RegWriteBinary("radius_snap_polyline", &wider, 8);
  answer = -1;
  const int before = view.points.count;
  view.OnCommand(40319, 0, nullptr);
  EXPECT_EQ(shown, 30.0f) << "the form shows the stored radius";
  EXPECT_EQ(view.points.count, before) << "Cancel changes nothing";
  ASSERT_TRUE(RegReadBinary("radius_snap_polyline", &stored, 8));
  EXPECT_EQ(stored, 30.0) << "not even the stored value";

  // One construction point: no segment, the point goes, the cursor stays.
  view.points.count = 0;
  Point(3, 3, 3);
  view.cursor[0] = view.cursor[1] = view.cursor[2] = 7;
  answer = 1000;
  view.OnCommand(40319, 0, nullptr);
  EXPECT_EQ(view.points.count, 0);
  EXPECT_THAT(view.cursor, testing::ElementsAre(7.0f, 7.0f, 7.0f));
}

TEST_F(View3DCapture, PlaneCaptureKeepsPointsStrictlyBeyondTheSecondPoint)
{
  Add({V(4, 4, 0.5f), V(1, 2, 1), V(-3, 8, 1.5f), V(0, 0, 7)}, true);
  Point(0, 0, 0);
  Point(0, 0, 1);
  view.points.lockFlags = kPlaneLockOn | 4; // z locked at 0
  view.OnCommand(40324, 0, nullptr);
  EXPECT_THAT(Points(), testing::ElementsAre(At(-3.0f, 8.0f, 1.5f), At(0.0f, 0.0f, 7.0f)));
  EXPECT_THAT(view.cursor, testing::ElementsAre(0.0f, 0.0f, 7.0f));
  // Anything but two points: nothing happens.
  Point(0, 0, 9);
  view.OnCommand(40324, 0, nullptr);
  EXPECT_EQ(view.points.count, 3);
  view.points.count = 1;
  view.OnCommand(40324, 0, nullptr);
  EXPECT_EQ(view.points.count, 1);
  EXPECT_EQ(forms, 0);
}

// A group of the group-filtered list is culled by the five planes written out: a group beside the
// camera's view gives no snap point, one in it gives all of its points.
TEST_F(View3DCapture, SnapPointsOfTheGroupFilteredListAreCulledByTheFivePlanes)
{
  const bool keep = cView3D::ShowFilter;
  cView3D::ShowFilter = true;
  ASSERT_TRUE(view.MakeCurrent());
  glViewport(0, 0, 320, 240);
  view.camera.kind = kViewPerspective;
  const float box[6] = {-10, -10, -10, 10, 10, 10};
  view.FitCamera(box, false);
  view.ApplyView();
  auto *inside = new cAtomList, *beside = new cAtomList;
  inside->Append(new cPointsAtom({V(1, 1, 1), V(2, 2, 2)}));
  beside->Append(new cPointsAtom({V(1e5f, 0, 0)}));
  view.GroupFilteredList().Append(inside);
  view.GroupFilteredList().Append(beside);
  static int reported;
  reported = 0;
  {
    cPickScope scope(0, 0, [](float, float, float, uint32_t) {
      ++reported;
      return true;
    });
    view.EnumSnapPoints(false);
  }
  EXPECT_EQ(reported, 2);
  cView3D::ShowFilter = keep;
}

} // namespace
