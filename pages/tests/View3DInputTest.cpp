// The 3D view's input: the pure helpers (cursor key steps, status texts, polar move, frame
// conversions), the shared settings and the default material, and a view in a window under a
// turned perspective camera: the right click's snap and construction points with the 50 ms
// release rule, the cursor and edit keys, the page requests, the plan camera kept out of the
// record, and the reference frame and cursor commands.
#include "View3DInput.h"
#include "ViewPointDialogs.h"
#include "cView3D.h"

#include "DrawModes.h"
#include "Elements3D.h"
#include "GlProjection.h"
#include "MessageBoxes.h"
#include "PageRequests.h"
#include "PickContext.h"
#include "ProgramSettings.h"
#include "QtTestFixture.h"
#include "TestAtoms.h"
#include "WinMessages.h"
#include "WinWindow.h"
#include "cAtomBox.h"
#include "cAtomList.h"
#include "MaterialPresets.h"
#include "cColor3D.h"
#include "cGlTrapCall.h"
#include "cMemArc.h"
#include "cRegistry.h"

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>

using namespace mdlt::win;

namespace {

constexpr double kPi = std::numbers::pi;

// Starts from a default-constructed matrix, taken as the identity. A positive angle a sends (x, y,
// z) to (x cos a + z sin a, y, -x sin a + z cos a), so a quarter turn takes the x axis to -z and
// the z axis to x. The frame tests below take their expected numbers from this direction.
cMatrix3D TurnY(double a)
{
  cMatrix3D m;
  Matrix3DRotateY(m, a);
  return m;
}

// ---- pure helpers ----------------------------------------------------------------------------------

TEST(View3DCursorKeys, StepsFollowTheKeyAndTheYZExchange)
{
  // The exchange swaps the two key pairs whole, signs included: Up takes over what Page Up did
  // (-z) and Page Up what Up did (+y). Left and Right stay on x in both modes.
  struct cCase {
    int key;
    bool swap;
    double d[3];
  } cases[] = {
      {VK_LEFT, false, {-2, 0, 0}},  {VK_RIGHT, false, {2, 0, 0}}, {VK_UP, false, {0, 2, 0}},
      {VK_DOWN, false, {0, -2, 0}},  {VK_PRIOR, false, {0, 0, -2}}, {VK_NEXT, false, {0, 0, 2}},
      {VK_LEFT, true, {-2, 0, 0}},   {VK_RIGHT, true, {2, 0, 0}},  {VK_UP, true, {0, 0, -2}},
      {VK_DOWN, true, {0, 0, 2}},    {VK_PRIOR, true, {0, 2, 0}},  {VK_NEXT, true, {0, -2, 0}},
  };
  for (const cCase &c : cases) {
    // Filled with 9 so that an axis the function leaves unwritten shows up: the two axes a key
    // does not move must come back as 0.
    double d[3] = {9, 9, 9};
    ASSERT_TRUE(MoveCursorByKey(c.key, 2, c.swap, d)) << c.key;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(d[i], c.d[i]) << "key " << c.key << " swap " << c.swap << " axis " << i;
  }
  // For keys that are not cursor steps just the refusal is checked, so the displacement stays
  // uninitialised and must not be read. Home is among them because it jumps to a place and has no
  // step; the view handles it itself.
  double d[3];
  EXPECT_FALSE(MoveCursorByKey(VK_HOME, 2, false, d));
  EXPECT_FALSE(MoveCursorByKey('A', 2, false, d));
}

cVertex3D V(float x, float y, float z, uint16_t flags = 0) { return cVertex3D{x, y, z, flags, 0}; }

TEST(View3DStatus, TextsFollowPointsFrameAndSelection)
{
  // The rotation and its inverse are separate fields and nothing here derives one from the other,
  // so they must be set as a matching pair: +90 and -90 degrees.
  cView3DFrame turned;
  turned.active = true;
  turned.rotation = TurnY(kPi / 2);
  turned.inverse = TurnY(-kPi / 2);
  turned.origin[0] = 1;
  turned.origin[1] = 2;
  turned.origin[2] = 3;
  // The eight texts are, in order, X, Y, Z, distance, number of points, type, name and the
  // environment mark. A star in front of X marks relative coordinates. In the first case the
  // distance is sqrt(9 + 16 + 144) = 13; in the second, (3, 4, 5) less the last point (3, 0, 5)
  // leaves (0, 4, 0).
  struct cCase {
    const char *name;
    double cursor[3];
    std::vector<cVertex3D> points;
    bool frame, relative;
    int selected;
    bool environment;
    std::array<const char *, 8> texts;
  } cases[] = {
      {"absolute, no point", {3, -4, 12}, {}, false, false, 0, false,
       {" X:   3.00", " Y:  -4.00", " Z:  12.00", " d:  13.00", "P: 0", "", "", ""}},
      {"relative to the last point", {3, 4, 5}, {V(0, 0, 0), V(3, 0, 5)}, false, true, 2, true,
       {"*X:   0.00", " Y:   4.00", " Z:   0.00", " d:   4.00", "P: 2", " T:  multi-sel", " N:  . . . .", "*ENV*"}},
      // The cursor on the last point: offsets and distance from the point before it.
      {"relative, cursor on the last point", {3, 0, 5}, {V(0, 0, 1), V(3, 0, 5)}, false, true, 0, false,
       {"*X:   3.00", " Y:   0.00", " Z:   4.00", " d:   5.00", "P: 2", "", "", ""}},
      // One point at the cursor: from the origin (here the frame's), in the frame's axes; the
      // world offset (0, 0, 2) is (-2, 0, 0) in a frame turned by 90 degrees about y.
      {"relative, one point at the cursor, turned frame", {1, 2, 5}, {V(1, 2, 5)}, true, true, 0, false,
       {"*X:  -2.00", " Y:   0.00", " Z:   0.00", " d:   2.00", "P: 1", "", "", ""}},
      {"absolute in the frame", {1, 2, 5}, {V(1, 2, 5)}, true, false, 0, false,
       {" X:  -2.00", " Y:   0.00", " Z:   0.00", " d:   2.00", "P: 1", "", "", ""}},
  };
  for (const cCase &c : cases) {
    // Fresh inputs for each case: the cases without a frame rely on the default one being
    // inactive, and a frame kept from an earlier case would turn their coordinates.
    cView3DStatusInputs in;
    std::copy_n(c.cursor, 3, in.cursor);
    in.points = c.points;
    if (c.frame)
      in.frame = turned;
    in.relative = c.relative;
    in.selected = c.selected;
    in.environment = c.environment;
    const auto texts = View3DStatusTexts(in);
    // The failure message gives the control number, 1363 plus the index, so a wrong point count
    // (index 4) is reported as control 1367.
    for (size_t i = 0; i < 8; ++i)
      EXPECT_EQ(texts[i], c.texts[i]) << c.name << ", control " << 1363 + i;
  }
}

TEST(View3DStatus, OneSelectedElementShowsTypeAndNameCutTo31AndFeetAndInches)
{
  // With exactly one element selected, texts 5 and 6 carry its type and name. The name of 40
  // letters must come out as 31 after the prefix.
  cView3DStatusInputs in;
  in.cursor[0] = 30.48; // one foot in centimetres
  in.selected = 1;
  in.typeName = "BOX3D";
  in.name = std::string(40, 'n');
  in.feetInches = true;
  const auto texts = View3DStatusTexts(in);
  EXPECT_EQ(texts[5], " T: BOX3D");
  EXPECT_EQ(texts[6], " N: " + std::string(31, 'n'));
  // The cut counts characters: sixteen two-byte letters (32 bytes) show whole.
  std::string accented;
  // Each round adds one letter encoded as two UTF-8 bytes. A cut at 31 bytes would split the
  // sixteenth letter and leave an invalid string.
  for (int i = 0; i < 16; ++i)
    accented += "\xC3\x89";
  // A copy, so type, selection and units stay the same and the name is the one difference. The
  // checks after it still read the texts made from the first name.
  cView3DStatusInputs named = in;
  named.name = accented;
  EXPECT_EQ(View3DStatusTexts(named)[6], " N: " + accented);
  EXPECT_EQ(texts[0].substr(0, 3), " X:");
  // Looks for the foot mark alone, so the test does not depend on how inches and fractions are
  // written after it.
  EXPECT_NE(texts[0].find('\''), std::string::npos) << texts[0];
  EXPECT_EQ(texts[3].substr(0, 4), " d: ");
  EXPECT_NE(texts[3].find('\''), std::string::npos) << texts[3];
}

TEST(View3DPolar, DisplacementByAxisAndLastSegment)
{
  // The list without points gives no reference direction, so the angle counts from the plane's own
  // zero: +y for the X axis, +x for the Z axis. With two points the direction of the segment is
  // added to the angle.
  const std::vector<cVertex3D> none, alongY = {V(0, 0, 0), V(0, 1, 0)}, alongX = {V(0, 0, 0), V(5, 0, 0)};
  struct cCase {
    const char *name;
    int axis;
    double angle, length;
    const std::vector<cVertex3D> *points;
    double d[3];
  } cases[] = {
      {"X axis, angle 0", 0, 0, 2, &none, {0, 2, 0}},
      {"Z axis, angle 0", 2, 0, 2, &none, {2, 0, 0}},
      {"Y axis, quarter turn", 1, kPi / 2, 1, &none, {0, 0, -1}},
      {"Z axis, segment along x keeps the angle", 2, kPi / 2, 3, &alongX, {0, 3, 0}},
      // The segment along y turns the move by a quarter: (2, 0) becomes (0, 2).
      {"Z axis, segment along y", 2, 0, 2, &alongY, {0, 2, 0}},
      // For X the plane's components are (-dz, dy): a segment along y is at +90 degrees.
      {"X axis, segment along y", 0, 0, 2, &alongY, {0, 0, -2}},
  };
  for (const cCase &c : cases) {
    double d[3];
    PolarDisplacement3D(c.axis, c.angle, c.length, c.points->data(), int(c.points->size()), d);
    // The tolerance is needed because the cosine of a quarter turn in doubles is about 6e-17 and
    // not 0, which leaves tiny remainders on axes that should not move.
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(d[i], c.d[i], 1e-12) << c.name << ", axis " << i;
  }
}

TEST(View3DFrameConversion, WorldToFrameAndBackInATurnedFrame)
{
  // The origin is taken off before the turn. Turning first and shifting afterwards would give
  // other numbers, since the origin is given in world axes.
  cView3DFrame frame;
  frame.active = true;
  frame.rotation = TurnY(0.7);
  frame.inverse = TurnY(-0.7);
  frame.origin[0] = 5;
  frame.origin[1] = -2;
  frame.origin[2] = 9;
  double p[3] = {12, 3, -4};
  View3DWorldToFrame(frame, p);
  // By hand: d = (7, 5, -13), then x' = dx cos(-a) + dz sin(-a), z' = -dx sin(-a) + dz cos(-a).
  const double c = std::cos(0.7), s = std::sin(0.7);
  // With the numbers put in, x' = 7 * 0.7648 + 13 * 0.6442, about 13.73, and z' = 7 * 0.6442 - 13
  // * 0.7648, about -5.43. The y coordinate is just shifted, 3 + 2 = 5, because the turn is about
  // y.
  EXPECT_NEAR(p[0], 7 * c - (-13) * s, 1e-12);
  EXPECT_NEAR(p[1], 5, 1e-12);
  EXPECT_NEAR(p[2], 7 * s + (-13) * c, 1e-12);
  // Both conversions work in place, so this one starts from the frame coordinates left in p and
  // must bring back the world point it began with.
  View3DFrameToWorld(frame, p);
  EXPECT_NEAR(p[0], 12, 1e-12);
  EXPECT_NEAR(p[1], 3, 1e-12);
  EXPECT_NEAR(p[2], -4, 1e-12);
}

// ---- settings and material ---------------------------------------------------------------------

TEST(View3DSettings, OnlyTheLastViewToGoWritesTheSettings)
{
  // The settings are read by the first view and written by the last one, so a view still alive
  // from elsewhere would make neither of the two here the first or the last.
  ASSERT_EQ(cView3DSettingsLife::Instances, 0);
  const int32_t keep = cView3D::ShowInformation;
  auto first = std::make_unique<cView3D>(), second = std::make_unique<cView3D>();
  const int32_t marker = 77;
  // The marker goes straight into the registry behind the views' back. It differs from the 5 set
  // in memory, so the stored value tells whether a view has written since.
  ASSERT_TRUE(RegWriteBinary("SHOW_INFORMATION", &marker, 4));
  cView3D::ShowInformation = 5;
  second.reset();
  int32_t stored = 0;
  ASSERT_TRUE(RegReadBinary("SHOW_INFORMATION", &stored, 4));
  EXPECT_EQ(stored, 77) << "the second-to-last view wrote the settings";
  // With this view the count reaches zero, so the value in memory, 5, must replace the marker.
  first.reset();
  ASSERT_TRUE(RegReadBinary("SHOW_INFORMATION", &stored, 4));
  EXPECT_EQ(stored, 5);
  // The next first view reads them back.
  cView3D::ShowInformation = 1;
  { cView3D again; EXPECT_EQ(cView3D::ShowInformation, 5); }
  // The setting is a static shared by every view in the process, so the value from before the test
  // is put back for the tests that follow.
  cView3D::ShowInformation = keep;
}

TEST(View3DSettings, TheFirstViewTunesFourMaterialPresets)
{
  { cView3D view; }
  // The view above is already gone when these are compared: the tuning changes the shared preset
  // table and outlives the view that did it.
  struct cCase {
    const char *name;
    int specular, shininess, reflect, transmit;
    bool metal;
  } cases[] = {{"glass", 204, 204, 51, 204, false},
               {"mirror", 204, 204, 204, 0, false},
               {"metal", 204, 204, 76, 0, true},
               {"brass", 204, 204, 76, 0, true}};
  for (const cCase &c : cases) {
    int found = 0;
    const cColor3D &m = FindMaterialPreset(c.name, found);
    // The lookup hands back a reference and reports the match separately in found, so the
    // parameters say something about the named preset just when found is 1. The assertion stops
    // the test before they are read.
    ASSERT_EQ(found, 1) << c.name;
    EXPECT_EQ(m.Param(cColor3D::kSpecular), c.specular) << c.name;
    EXPECT_EQ(m.Param(cColor3D::kShininess), c.shininess) << c.name;
    EXPECT_EQ(m.Param(cColor3D::kReflect), c.reflect) << c.name;
    EXPECT_EQ(m.Param(cColor3D::kTransmit), c.transmit) << c.name;
    EXPECT_EQ(m.IsMetal(), c.metal) << c.name;
  }
  int found = 0;
  EXPECT_EQ(FindMaterialPreset("white", found).Param(cColor3D::kReflect), 0) << "other presets stay";
}

// Gives each test two empty folders, one for the user and one for the program, and saves the
// default material, which is global and would otherwise keep the colours a test loaded.
class View3DMaterial : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The process number in the name keeps test programs that run at the same time out of each
    // other's folders.
    root = std::filesystem::temp_directory_path() / ("view3d_material_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "user");
    std::filesystem::create_directories(root / "program");
    saved = DefaultMaterial3D();
  }
  void TearDown() override
  {
    DefaultMaterial3D() = saved;
    std::filesystem::remove_all(root);
  }
  void Write(const char *folder, const char *rgb)
  {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the loader opens it.
    std::ofstream(root / folder / "defclr3d.tex") << "[TEXTURE]\n" << rgb;
  }
  std::filesystem::path root;
  cColor3D saved;
};

TEST_F(View3DMaterial, TheUsersFileComesBeforeTheProgramFolders)
{
  Write("program", "R=1\nG=0\nB=0\n");
  ASSERT_TRUE(LoadDefaultMaterial3D((root / "user").string(), (root / "program").string()));
  // The file gives a component from 0 to 1 and the material keeps it from 0 to 255, so R=1 becomes
  // 255.
  EXPECT_EQ(DefaultMaterial3D().r, 255);
  EXPECT_EQ(DefaultMaterial3D().g, 0);
  // Now both folders hold a file with different colours. Green shows that the user's file was
  // taken, and red at 0 that the program's one was not mixed in.
  Write("user", "R=0\nG=1\nB=0\n");
  ASSERT_TRUE(LoadDefaultMaterial3D((root / "user").string(), (root / "program").string()));
  EXPECT_EQ(DefaultMaterial3D().r, 0);
  EXPECT_EQ(DefaultMaterial3D().g, 255);
}

TEST_F(View3DMaterial, WithoutAFileTheMaterialStays)
{
  // 12 is a value the test sets itself, so finding it again shows that a failed load neither
  // clears the material nor puts some built-in colour in its place.
  DefaultMaterial3D().r = 12;
  EXPECT_FALSE(LoadDefaultMaterial3D((root / "user").string(), (root / "program").string()));
  EXPECT_EQ(DefaultMaterial3D().r, 12);
}

// ---- the view in a window ------------------------------------------------------------------------

// An element that reports its points by drawing them in the snapping mode under its own
// placement, as elements without a point enumeration of their own do.
class cSnapDrawnElement : public cPointAtom {
public:
  // Emits the corners between a matrix push and pop, so they go through the placement first and
  // then through the view's matrices. Both the matrix stack and the draw mode are put back at the
  // end, because the elements enumerated after this one work with the same shared state.
  void EnumPoints() override
  {
    const int32_t mode = CurrentDrawMode;
    SetDrawMode(3);
    CurrentTrap->PushMatrix();
    // The corners are in the element's own coordinates. Without this step the snap would find them
    // near the origin and not where the element stands.
    CurrentTrap->MultMatrix(placement.m);
    CurrentTrap->BeginPoints();
    for (const cVector3D &c : corners)
      CurrentTrap->Vertex3d(c.x, c.y, c.z, false);
    CurrentTrap->End();
    CurrentTrap->PopMatrix();
    SetDrawMode(mode);
  }
  cMatrix3D placement;
  std::vector<cVector3D> corners;
};

// Answers the polar move's form; the other point dialogs are not used here.
class cPolarDouble : public cViewPointDialogs {
public:
  // The axis is both input and output: it arrives with the choice to show and leaves with the one
  // made. It must therefore be recorded before it is overwritten. Returning true stands for a
  // confirmed form.
  bool AskPolarMove(HWND, float referenceLength, int &axis, double &angle, double &length) override
  {
    shownLength = referenceLength;
    shownAxis = axis;
    length = polarLength;
    axis = polarAxis;
    angle = polarAngle;
    return true;
  }
  bool GoToPosition(HWND, const cGoToPositionArea &, const cVertex3D *, int, float[3]) override { return false; }
  bool GotoIntersection(HWND, bool, const cVertex3D *, int, float[3]) override { return false; }
  void ShowPointsInfo(HWND, const cVertex3D *, int) override {}
  void EditConstructionPoints(HWND, cConstruct &, bool, const float[3]) override {}
  // The shown values start at -1, which is no length and no axis, so a form that was never asked
  // cannot be mistaken for one shown with 0.
  double shownLength = -1, polarLength = 0, polarAngle = 0;
  int shownAxis = -1, polarAxis = 0;
};

// Answers the frame commands' forms and counts the calls.
class cServicesDouble : public cView3DServices {
public:
  // On success it sets a turn of 0.25 with its inverse and switches the frame on, but leaves the
  // origin alone, so an origin found on a point afterwards was put there by the view. On refusal
  // the points stay untouched.
  bool OrientAxes(cConstruct3D &points, HWND) override
  {
    ++orientCalls;
    if (!orientOk)
      return false;
    points.axes = TurnY(0.25);
    points.placement = TurnY(-0.25);
    points.frameSet = true;
    return true;
  }
  // Records the ray and moves just the x coordinate of the cursor, to 42, a value that no point in
  // the test has.
  bool ImpactOnObject(cAtomList &, const float from[3], const float direction[3], float cursor[3]) override
  {
    std::copy_n(from, 3, impactFrom);
    std::copy_n(direction, 3, impactDirection);
    cursor[0] = 42;
    return true;
  }
  // The cursor comes in with the position to show and goes out with the chosen plane value. This
  // double writes the value to z alone, so it can answer for a lock on z but not on x or y. The
  // result is the number of the button pressed.
  int AskAttractionRule(HWND, uint32_t &flags, float cursor[3]) override
  {
    std::copy_n(cursor, 3, shownCursor);
    flags = ruleFlags;
    cursor[2] = ruleValue;
    return ruleResult;
  }
  int orientCalls = 0;
  bool orientOk = true;
  float impactFrom[3] = {}, impactDirection[3] = {};
  float shownCursor[3] = {};
  uint32_t ruleFlags = 0;
  float ruleValue = 0;
  int ruleResult = IDOK;
};

// Puts a real view into a 320 by 240 window with a current GL context, and replaces its clock, its
// beep, the services and the point dialogs by ones the test controls. Settings, key states and
// installed doubles are shared by the process, so TearDown puts them back.
class View3DInput : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    settings = ProgramSettings();
    RegisterOglDrawModes();
    RegisterElements3D();
    // A static of the view class, so what an earlier test's click left there would otherwise carry
    // over into this one.
    cView3D::RightReleased = false;
    RegisterWindowClass("TestView3DDesk", [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
    desk = CreateWindowEx(0, "TestView3DDesk", "desk", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, 0, nullptr);
    ASSERT_TRUE(view.CreatePageWindow(desk));
    MoveWindow(view.hWnd, 0, 0, 320, 240, false);
    ShowWindow(view.hWnd, SW_SHOW);
    // The GL context has to be current before the viewport is set, and the viewport must match the
    // window size, since pixels and scene points are converted through it.
    ASSERT_TRUE(view.MakeCurrent());
    glViewport(0, 0, 320, 240);
    // The time comes from the test's own counter, so the 50 ms rule can be checked to the
    // millisecond without waiting.
    view.clock = [this] { return now; };
    view.selectionBeep = [this] { ++beeps; };
    previous = SetView3DServices(&services);
    previousPointDialogs = SetViewPointDialogs(&pointDialogs);
  }
  void TearDown() override
  {
    // The doubles are members declared after the view and are destroyed before it, so the earlier
    // services must be installed again while the doubles still exist.
    SetView3DServices(previous);
    SetViewPointDialogs(previousPointDialogs);
    SimulatedModifierKey = 0;
    // Key states outlive the test, and an assertion that fails half way leaves a key held down.
    // Releasing them here keeps the next test from seeing a Ctrl or Shift that nobody pressed.
    for (int key : {VK_MENU, VK_SHIFT, VK_CONTROL, VK_RCONTROL})
      SetKeyDown(key, false);
    // SetUp can stop at a failed assertion before a window exists, and TearDown runs even then,
    // hence the checks for null.
    if (view.hWnd)
      DestroyWindow(view.hWnd);
    if (desk)
      DestroyWindow(desk);
    ProgramSettings() = settings;
  }

  // A perspective camera turned about y and x and fitted to the box.
  void TurnedPerspective(const float box[6])
  {
    view.camera.kind = kViewPerspective;
    // The rotation is reset first, because the turns are applied on top of what the matrix holds
    // and the default camera may already be turned.
    Matrix3DIdentity(view.camera.rotation);
    Matrix3DRotateY(view.camera.rotation, 0.6);
    Matrix3DRotateX(view.camera.rotation, 0.45);
    // Fitted last, once the projection kind and the direction of view are set, since how much room
    // the box takes depends on both.
    view.FitCamera(box, false);
  }

  // Gives the client pixel of a world point under the current camera. The result is rounded to
  // whole pixels, so a click there is generally a little off the point, and a cursor exactly on
  // the point proves that the snap moved it.
  POINT Pixel(const cVector3D &p)
  {
    EXPECT_TRUE(view.MakeCurrent());
    view.ApplyView();
    int32_t out[2] = {0, 0};
    EXPECT_TRUE(ProjectToPixel(p.x, p.y, p.z, out));
    return POINT{out[0], out[1]};
  }

  // SendMessage returns after the window has handled the message, so the point and the cursor can
  // be checked straight after the call. The release carries the modifier keys but no MK_RBUTTON,
  // since the button is up by then.
  void RightClick(POINT at, uint32_t keys = 0)
  {
    SendMessage(view.hWnd, WM_RBUTTONDOWN, MK_RBUTTON | keys, MAKELPARAM(at.x, at.y));
    SendMessage(view.hWnd, WM_RBUTTONUP, keys, MAKELPARAM(at.x, at.y));
  }

  void ExpectCursor(float x, float y, float z, const char *what, float tolerance = 1e-4f)
  {
    EXPECT_NEAR(view.cursor[0], x, tolerance) << what;
    EXPECT_NEAR(view.cursor[1], y, tolerance) << what;
    EXPECT_NEAR(view.cursor[2], z, tolerance) << what;
  }

  // The axes and the placement are inverse to each other and must be changed together. Commands
  // read one or the other, depending on whether they go from the frame to the world or back.
  void TurnFrame(double angle, float ox, float oy, float oz)
  {
    view.points.axes = TurnY(angle);
    view.points.placement = TurnY(-angle);
    view.points.frameSet = true;
    view.points.origin[0] = ox;
    view.points.origin[1] = oy;
    view.points.origin[2] = oz;
  }

  cPointAtom *AddPoint(double x, double y, double z, bool selected)
  {
    auto *p = new cPointAtom(x, y, z);
    view.MainList().Append(p);
    p->Select(selected);
    return p;
  }

  cProgramSettings settings;
  cView3D view;
  HWND desk = nullptr;
  // The milliseconds the view's clock returns. The time stands still unless a test moves it on, so
  // two clicks with no step between them happen at the same instant.
  uint32_t now = 1000;
  int beeps = 0;
  cServicesDouble services;
  cView3DServices *previous = nullptr;
  cPolarDouble pointDialogs;
  cViewPointDialogs *previousPointDialogs = nullptr;
};

TEST_F(View3DInput, RightClickUnderATurnedPerspectiveSnapsExactlyToBoxCorners)
{
  // A box that reports its corners itself, and an element placed by a turn and a shift that
  // reports its corners by drawing them in the snapping mode.
  const cVector3D v[2] = {{-40, 0, -30}, {60, 50, 40}};
  // The first vector is a corner and the second the size, so this box runs from (-40, 0, -30) to
  // (20, 50, 10). The corners listed below follow from that.
  view.MainList().Append(cAtomBox::Create(2, v, 0.0f));
  auto *drawn = new cSnapDrawnElement;
  Matrix3DRotateY(drawn->placement, 0.8);
  Matrix3DTranslate(drawn->placement, 70, 10, 60);
  drawn->corners = {{0, 0, 0}, {20, 0, 0}, {0, 30, 0}, {20, 30, 15}};
  view.MainList().Append(drawn);
  const float box[6] = {-40, 0, -30, 110, 60, 90};
  TurnedPerspective(box);
  ASSERT_FALSE(Matrix3DHasUnitAxes(view.camera.rotation) && view.camera.rotation.m[0] == 1)
      << "the camera must be turned";

  std::vector<cVector3D> corners = {{-40, 0, -30}, {20, 50, 10}, {20, 0, -30}, {-40, 50, 10}};
  // The corner is copied because the transform works in place. The element must keep its local
  // corners, as it places them itself each time it draws.
  for (cVector3D c : drawn->corners) {
    Matrix3DTransformPoint(drawn->placement, c);
    corners.push_back(c);
  }
  for (const cVector3D &c : corners) {
    // Moves past the 50 ms limit, or the release would be dropped as a bounce of the one before.
    now += 100;
    // The count before the click is also the index at which the new point will stand.
    const int before = view.points.count;
    RightClick(Pixel(c));
    ASSERT_EQ(view.points.count, before + 1);
    ExpectCursor(c.x, c.y, c.z, "the cursor on the corner", 1e-3f);
    const cVertex3D &p = view.points.points[before];
    EXPECT_NEAR(p.x, c.x, 1e-3f);
    EXPECT_NEAR(p.y, c.y, 1e-3f);
    EXPECT_NEAR(p.z, c.z, 1e-3f);
  }
}

TEST_F(View3DInput, SnapOverGroupsFindsThePointOfAFullEnumeration)
{
  // Groups of boxes spread over the view (the snap leaves out the groups that cannot hold the
  // nearest point), and some boxes outside any group.
  uint32_t seed = 12345;
  // A small generator with a fixed seed, so every run builds the same scene. The multiplication
  // wraps at 32 bits by design; the upper 24 bits, which a float holds exactly, give a fraction
  // from 0 up to but not including 1. The calls sit inside braces, where the order of evaluation
  // is left to right, so the sequence does not depend on the compiler.
  const auto next = [&seed](float range) {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24) * range;
  };
  for (int g = 0; g < 30; ++g) {
    auto *group = new cAtomList;
    const float gx = next(400) - 200, gz = next(400) - 200;
    for (int i = 0; i < 5; ++i) {
      const cVector3D v[2] = {{gx + next(40), next(60), gz + next(40)}, {1 + next(9), 1 + next(9), 1 + next(9)}};
      group->Append(cAtomBox::Create(2, v, 0.0f));
    }
    view.MainList().Append(group);
  }
  for (int i = 0; i < 5; ++i) {
    const cVector3D v[2] = {{next(400) - 200, next(60), next(400) - 200}, {5, 5, 5}};
    view.MainList().Append(cAtomBox::Create(2, v, 0.0f));
  }
  // Covers the whole scene: a group starts below 200, a box in it is shifted by less than 40 and
  // is less than 10 wide, which stays under 250. In height, 60 plus 10 stays under 80.
  const float box[6] = {-200, 0, -200, 250, 80, 250};
  TurnedPerspective(box);
  for (int k = 0; k < 12; ++k) {
    // Keeps the clicks between 20 and 299 across and 20 and 219 down, a margin of 20 pixels inside
    // the window.
    const POINT at{LONG(20 + next(280)), LONG(20 + next(200))};
    // The full enumeration, every element in list order, under the same camera.
    ASSERT_TRUE(view.MakeCurrent());
    view.ApplyView();
    float expected[3] = {0, 0, 0};
    {
      // The scope counts y from the bottom as OpenGL does, while the mouse counts from the top,
      // hence 240 minus y. The result is copied out inside the block, because the scope has to end
      // before the click starts a pick of its own.
      cPickScope scope(float(at.x), float(240 - at.y), NearestPointCallback);
      for (cAtom *e = view.MainList().First(); e; e = e->next)
        e->EnumPoints();
      std::copy_n(scope.Context()->bestPoint, 3, expected);
    }
    now += 100;
    RightClick(at);
    // The tolerance is 0 on purpose: leaving out groups may save time but must pick the very same
    // point, down to the last bit, as the walk over every element.
    ExpectCursor(expected[0], expected[1], expected[2], ("click " + std::to_string(k)).c_str(), 0);
  }
}

TEST_F(View3DInput, RightReleasesWithin50msAreBouncesAndKeysGiveFlags)
{
  RightClick({150, 100});
  ASSERT_EQ(view.points.count, 1);
  ExpectCursor(0, 0, 0, "nothing under the pointer: the origin");
  // The first click was accepted at 1000 ms, so this release comes at 1030 and is dropped.
  now += 30;
  RightClick({150, 100});
  EXPECT_EQ(view.points.count, 1) << "a release 30 ms after the accepted one";
  // At 1050 ms the release counts again. That fixes two things: exactly 50 ms is enough, and the
  // time runs from the accepted release at 1000 and not from the dropped one at 1030, which is
  // just 20 ms back.
  now += 20; // 50 ms after the accepted one
  RightClick({150, 100}, MK_SHIFT | MK_CONTROL);
  ASSERT_EQ(view.points.count, 2);
  EXPECT_EQ(view.points.points[1].flags, 0xC000);
}

TEST_F(View3DInput, RightClickPutsThePointOnTheLockPlane)
{
  // The low bits name the locked axis, 1 for x, 2 for y and 4 for z, and kPlaneLockOn makes the
  // lock work. Here it is the plane y = 50.
  view.points.lockFlags = kPlaneLockOn | 2;
  view.points.lockOffset = 50;
  // The page is empty, so the click would give the origin. The lock replaces y alone and leaves x
  // and z at 0.
  RightClick({10, 10});
  ASSERT_EQ(view.points.count, 1);
  EXPECT_FLOAT_EQ(view.points.points[0].y, 50);
  ExpectCursor(0, 50, 0, "the cursor follows the locked point");
}

TEST_F(View3DInput, CursorKeysWithTheExchangeAndTheFrame)
{
  ProgramSettings().cursorStep3D = 10;
  // The step is 10, and with Ctrl the cursor moves by 1. In the frame turned by a quarter, Right
  // is (10, 0, 0) in the frame and (0, 0, -10) in the world, so z goes from 3 to -7. Page Down is
  // (0, 0, 10) in the frame and (10, 0, 0) in the world, so x goes from 1 to 11. Home goes to the
  // world origin, or to the frame's when one is set.
  struct cCase {
    int key;
    bool swap, frame, ctrl;
    float x, y, z; // from (1, 2, 3)
  } cases[] = {
      {VK_UP, false, false, false, 1, 12, 3},
      {VK_UP, true, false, false, 1, 2, -7},
      {VK_PRIOR, true, false, false, 1, 12, 3},
      {VK_RIGHT, false, false, true, 2, 2, 3},
      // A frame turned by 90 degrees about y: its x axis is the world's -z.
      {VK_RIGHT, false, true, false, 1, 2, -7},
      {VK_NEXT, false, true, false, 11, 2, 3},
      {VK_HOME, false, false, false, 0, 0, 0},
      {VK_HOME, false, true, false, 4, 5, 6},
  };
  for (const cCase &c : cases) {
    ProgramSettings().swapYZKeys = c.swap;
    // Switched off in each round, because a frame set by the case before would still turn this
    // one's step.
    view.points.frameSet = false;
    if (c.frame)
      TurnFrame(kPi / 2, 4, 5, 6);
    SetKeyDown(VK_CONTROL, c.ctrl);
    const float start[3] = {1, 2, 3};
    std::copy_n(start, 3, view.cursor);
    EXPECT_TRUE(view.MoveCursorKey(c.key));
    SetKeyDown(VK_CONTROL, false);
    ExpectCursor(c.x, c.y, c.z, ("key " + std::to_string(c.key)).c_str());
  }
  // Ctrl + Home makes the cursor the frame origin and leaves the cursor.
  TurnFrame(kPi / 2, 4, 5, 6);
  const float start[3] = {1, 2, 3};
  std::copy_n(start, 3, view.cursor);
  SetKeyDown(VK_CONTROL, true);
  EXPECT_TRUE(view.MoveCursorKey(VK_HOME));
  SetKeyDown(VK_CONTROL, false);
  ExpectCursor(1, 2, 3, "Ctrl + Home");
  EXPECT_FLOAT_EQ(view.points.origin[0], 1);
  EXPECT_FLOAT_EQ(view.points.origin[2], 3);
  // End without a selected element changes nothing.
  EXPECT_TRUE(view.MoveCursorKey(VK_END));
  ExpectCursor(1, 2, 3, "End without selection");
}

TEST_F(View3DInput, EndGoesToTheSelectionCentreOrWithCtrlToWhereEdgesCross)
{
  // The second vector is the size again: A runs from 0 to 10 on every axis, B from (5, 5, -5) to
  // (15, 7, 15). Together they span 0 to 15, 0 to 10 and -5 to 15, whose centre is (7.5, 5, 5).
  const cVector3D a[2] = {{0, 0, 0}, {10, 10, 10}}, b[2] = {{5, 5, -5}, {10, 2, 20}};
  view.MainList().Append(cAtomBox::Create(2, a, 0.0f));
  view.MainList().Append(cAtomBox::Create(2, b, 0.0f));
  for (cAtom *e = view.MainList().First(); e; e = e->next)
    e->Select(true);
  // The elements were selected directly and not through the view, so the box of the selection has
  // to be computed by hand before it is used.
  view.ComputeSelectionBox();
  EXPECT_TRUE(view.MoveCursorKey(VK_END));
  ExpectCursor(7.5f, 5, 5, "the centre of the selection's box");
  // B's edge along z at x = 5, y = 5 pierces A's face z = 0 at (5, 5, 0), the crossing nearest to
  // a cursor just before it.
  const float before[3] = {5, 5, -1};
  std::copy_n(before, 3, view.cursor);
  SetKeyDown(VK_CONTROL, true);
  EXPECT_TRUE(view.MoveCursorKey(VK_END));
  SetKeyDown(VK_CONTROL, false);
  ExpectCursor(5, 5, 0, "the nearest crossing");
}

TEST_F(View3DInput, EditKeysAddAndRemovePointsWithUndoRecords)
{
  view.points.lockFlags = kPlaneLockOn | 2; // the keys' points ignore the lock
  view.points.lockOffset = 50;
  view.cursor[1] = 7;
  // Space is pressed with Shift and Ctrl, F2 with Shift alone and F4 with neither, giving 0xC000,
  // 0xA000 and 0x1000. Shift is held for the first two, and 0x8000 is the bit those two share.
  SetKeyDown(VK_SHIFT, true);
  SetKeyDown(VK_CONTROL, true);
  EXPECT_TRUE(view.OnEditKey(VK_SPACE));
  SetKeyDown(VK_CONTROL, false);
  EXPECT_TRUE(view.OnEditKey(VK_F1 + 1));
  SetKeyDown(VK_SHIFT, false);
  EXPECT_TRUE(view.OnEditKey(VK_F1 + 3));
  ASSERT_EQ(view.points.count, 3);
  EXPECT_EQ(view.points.points[0].flags, 0xC000);
  EXPECT_EQ(view.points.points[1].flags, 0xA000);
  EXPECT_EQ(view.points.points[2].flags, 0x1000);
  EXPECT_FLOAT_EQ(view.points.points[0].y, 7);
  // Text 4 is the point count. It must already be up to date, without a repaint or a mouse move in
  // between.
  EXPECT_EQ(view.statusTexts[4], "P: 3");

  // Backspace takes the last point, and with Shift all of them. Each leaves one undo record,
  // however many points went, so two records are expected and the newer one holds the two points
  // removed together.
  EXPECT_TRUE(view.OnEditKey(VK_BACK));
  EXPECT_EQ(view.points.count, 2);
  SetKeyDown(VK_SHIFT, true);
  EXPECT_TRUE(view.OnEditKey(VK_BACK));
  SetKeyDown(VK_SHIFT, false);
  EXPECT_EQ(view.points.count, 0);
  EXPECT_EQ(view.undo.Count(), 2);
  cUndoRecord all = view.undo.Pop();
  EXPECT_EQ(all.kind, kUndoPoints3D);
  EXPECT_EQ(all.count, 2);
  // With no points left the key still counts as handled, but it adds no record: one was popped
  // above, so one of the two remains.
  EXPECT_TRUE(view.OnEditKey(VK_BACK)) << "Backspace without points";
  EXPECT_EQ(view.undo.Count(), 1);
  EXPECT_FALSE(view.OnEditKey('Q')) << "other keys go back to the main window";
}

TEST_F(View3DInput, EscapeDeselectsEverything)
{
  AddPoint(1, 1, 1, true);
  AddPoint(2, 2, 2, true);
  EXPECT_TRUE(view.OnEditKey(VK_ESCAPE));
  EXPECT_EQ(view.MainList().SelectedCount(), 0);
}

TEST_F(View3DInput, PageRequestsCheckTheirArgumentsAndIndexes)
{
  cVertex3D p{1, 2, 3, 0x4000, 9};
  view.points.lockFlags = kPlaneLockOn | 4;
  view.points.lockOffset = -5;
  cPageRequest request;
  // The argument is a variant, and the type of the pointer chooses its alternative. The cast to a
  // pointer to const picks the one the append request reads.
  request.argument = static_cast<const cVertex3D *>(&p);
  EXPECT_EQ(view.OnPageRequest(PageRequest::kAppendPoint, &request), kPageRequestDone);
  ASSERT_EQ(view.points.count, 1);
  EXPECT_FLOAT_EQ(view.points.points[0].z, -5) << "appended points are plane-locked";
  EXPECT_EQ(view.points.points[0].flags, 0x4000);
  EXPECT_EQ(view.points.points[0].id, 9);
  // The axis bit stays but the lock is off, so the two quiet requests add their points unlocked.
  // With the one above that makes three, which the index checks below build on.
  view.points.lockFlags = 4;
  for (int code : {PageRequest::kAppendPointQuiet, PageRequest::kAppendPointQuiet2})
    EXPECT_EQ(view.OnPageRequest(code, &request), kPageRequestDone);
  EXPECT_EQ(view.OnPageRequest(PageRequest::kPointCount, nullptr), 3);

  // Each case carries a wrong type, a null pointer or an index out of range. With three points the
  // valid indexes run from -3 to 2, so 3 and -4 are the nearest ones outside.
  struct cCase {
    const char *name;
    int code;
    cPageRequestArgument argument;
    LRESULT result;
  } refused[] = {
      {"set cursor with a number", PageRequest::kSetCursor, int32_t(1), 0},
      {"get cursor into null", PageRequest::kGetCursor, static_cast<cPageCursor3D *>(nullptr), 0},
      {"point beyond the end", PageRequest::kPointAt, int32_t(3), 0},
      {"point before the start", PageRequest::kPointAt, int32_t(-4), 0},
      {"point with a text index", PageRequest::kPointAt, std::string("0"), 0},
      {"append a null point", PageRequest::kAppendPoint, static_cast<const cVertex3D *>(nullptr), 0},
      {"append a 2D point", PageRequest::kAppendPoint, static_cast<const cVertex2D *>(nullptr), 0},
      {"frame into null", PageRequest::kGetFrame, static_cast<cMatrix3D *>(nullptr), 0},
      {"frame from null", PageRequest::kSetFrame, static_cast<const cMatrix3D *>(nullptr), 0},
      {"frame switch from a text", PageRequest::kActivateFrame, std::string("1"), 0},
      {"library from a number", PageRequest::kCurrentLibrary, int32_t(3), 0},
      {"constraint from a number", PageRequest::kAxisConstraint, int32_t('z'), 0},
  };
  for (cCase &c : refused) {
    cPageRequest r;
    r.argument = c.argument;
    EXPECT_EQ(view.OnPageRequest(c.code, &r), c.result) << c.name;
    // A refusal must leave the answer empty as well as return 0, so a caller that looks at the
    // answer alone finds nothing in it.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(r.answer)) << c.name;
  }
  EXPECT_EQ(view.points.count, 3) << "refused requests change nothing";

  cPageRequest at;
  // Negative indexes count from the end: -1 is the last of three points, at index 2. The answer is
  // the address of the view's own point and not of a copy.
  at.argument = int32_t(-1);
  ASSERT_EQ(view.OnPageRequest(PageRequest::kPointAt, &at), kPageRequestDone);
  EXPECT_EQ(std::get<const cVertex3D *>(at.answer), &view.points.points[2]);

  cPageRequest set;
  set.argument = cPageCursor3D{4, 5, 6};
  EXPECT_EQ(view.OnPageRequest(PageRequest::kSetCursor, &set), kPageRequestDone);
  cPageCursor3D out;
  cPageRequest get;
  get.argument = &out;
  EXPECT_EQ(view.OnPageRequest(PageRequest::kGetCursor, &get), kPageRequestDone);
  EXPECT_EQ(out.z, 6);

  // Removing the last point can be undone and so leaves a record, while the clearing that follows
  // leaves none. On an empty list the removal is still answered as done.
  EXPECT_EQ(view.OnPageRequest(PageRequest::kRemoveLastPoint, nullptr), kPageRequestDone);
  EXPECT_EQ(view.points.count, 2);
  EXPECT_EQ(view.undo.Count(), 1);
  EXPECT_EQ(view.OnPageRequest(PageRequest::kClearPoints, nullptr), kPageRequestDone);
  EXPECT_EQ(view.points.count, 0);
  EXPECT_EQ(view.undo.Count(), 1) << "clearing keeps no undo record";
  EXPECT_EQ(view.OnPageRequest(PageRequest::kRemoveLastPoint, nullptr), kPageRequestDone);

  cPageRequest library;
  library.argument = std::string("MEUBLES");
  EXPECT_EQ(view.OnPageRequest(PageRequest::kCurrentLibrary, &library), kPageRequestDone);
  std::string stored;
  ASSERT_TRUE(RegReadString("CURRENT_LIBRARY_3D", stored, 64));
  EXPECT_EQ(stored, "MEUBLES");

  // 2 and 3 differ in the lowest bit alone, and the answer changes from 0 to 1 with it.
  cView3D::ShowInformation = 2;
  EXPECT_EQ(view.OnPageRequest(PageRequest::kShowInformation, nullptr), 0);
  cView3D::ShowInformation = 3;
  EXPECT_EQ(view.OnPageRequest(PageRequest::kShowInformation, nullptr), 1);
}

TEST_F(View3DInput, AppendRequestsStopAt256Points)
{
  cVertex3D p{1, 2, 3, 0, 0};
  cPageRequest request;
  request.argument = static_cast<const cVertex3D *>(&p);
  // Fills the list to its limit, indexes 0 to 255. Any append after that must return 0 and write
  // nothing.
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(view.OnPageRequest(PageRequest::kAppendPointQuiet, &request), kPageRequestDone) << i;
  EXPECT_EQ(view.OnPageRequest(PageRequest::kAppendPoint, &request), 0);
  EXPECT_EQ(view.points.count, 256);
  // Moves the clock on so that the click is not dropped as a bounce: it has to be the full list
  // that keeps the point out.
  now += 100;
  RightClick({5, 5});
  EXPECT_EQ(view.points.count, 256) << "a right click adds nothing at 256 points";
}

TEST_F(View3DInput, FrameRequestsKeepTheFrameForASingularMatrix)
{
  const cMatrix3D turn = TurnY(0.3);
  cPageRequest set;
  set.argument = static_cast<const cMatrix3D *>(&turn);
  EXPECT_EQ(view.OnPageRequest(PageRequest::kSetFrame, &set), kPageRequestDone);
  const cMatrix3D back = TurnY(-0.3);
  // The request stores the matrix as the axes and works out its inverse as the placement. The
  // inverse is calculated, hence the tolerance.
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(view.points.placement.m[i], back.m[i], 1e-12) << i;

  cMatrix3D flat = TurnY(1.1);
  // A scale of 0 in y flattens the matrix, so its determinant is 0 and there is no inverse to
  // store as the placement.
  Matrix3DScale(flat, 1, 0, 1);
  cMatrix3D broken = TurnY(1.1);
  // A NaN needs a case of its own because every ordered comparison with it is false, so a test
  // such as "smaller than a limit" would let the matrix through.
  broken.m[5] = std::nan("");
  for (const cMatrix3D *bad : {&flat, &broken}) {
    cPageRequest r;
    r.argument = bad;
    EXPECT_EQ(view.OnPageRequest(PageRequest::kSetFrame, &r), 0);
    // Compared byte by byte: a refused request must not write the matrix first and then find that
    // it has no inverse.
    EXPECT_EQ(std::memcmp(&view.points.axes, &turn, sizeof turn), 0) << "the frame stays";
    EXPECT_EQ(std::memcmp(&view.points.placement, &back, sizeof back), 0);
  }
  cMatrix3D copy;
  cPageRequest get;
  get.argument = &copy;
  EXPECT_EQ(view.OnPageRequest(PageRequest::kGetFrame, &get), kPageRequestDone);
  EXPECT_EQ(std::memcmp(&copy, &turn, sizeof turn), 0);

  // Setting the frame's matrix does not switch the frame on; that is a separate request.
  EXPECT_EQ(view.OnPageRequest(PageRequest::kFrameActive, nullptr), 0);
  cPageRequest on;
  on.argument = int32_t(1);
  EXPECT_EQ(view.OnPageRequest(PageRequest::kActivateFrame, &on), kPageRequestDone);
  EXPECT_EQ(view.OnPageRequest(PageRequest::kFrameActive, nullptr), kPageRequestDone);
  EXPECT_EQ(view.OnPageRequest(PageRequest::kActivateFrame, nullptr), kPageRequestDone) << "no argument: off";
  EXPECT_EQ(view.OnPageRequest(PageRequest::kFrameActive, nullptr), 0);
}

TEST_F(View3DInput, AxisConstraintRequestLocksTheNamedAxis)
{
  // The letter may be upper or lower case. From 2, 'z' gives 0x84: the old axis bit goes, the new
  // one comes and the lock is on. A letter that names no axis switches the lock off and keeps the
  // axis, 0x84 to 0x04, and the offset is taken over all the same.
  struct cCase {
    int32_t axis;
    uint32_t before, after;
  } cases[] = {{'z', 2, 0x84}, {'X', 2, 0x81}, {'y', 4, 0x82}, {'q', 0x84, 0x04}};
  for (const cCase &c : cases) {
    view.points.lockFlags = c.before;
    cPageRequest r;
    r.argument = cPageAxisConstraint{c.axis, 12.5f};
    EXPECT_EQ(view.OnPageRequest(PageRequest::kAxisConstraint, &r), kPageRequestDone);
    EXPECT_EQ(view.points.lockFlags, c.after) << char(c.axis);
    EXPECT_FLOAT_EQ(view.points.lockOffset, 12.5f);
  }
}

// The camera's stored bytes: equal bytes, equal cameras.
std::vector<uint8_t> CameraBytes(cVIEW_PARAM3D camera)
{
  cMemArc arc;
  EXPECT_TRUE(camera.Save(arc));
  std::vector<uint8_t> bytes(arc.Length());
  arc.Seek(0, 0);
  arc.Read(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

TEST_F(View3DInput, PrivateMessages)
{
  // The blink tick turns the mark over, except while painting is suppressed or a band shows.
  CursorBlinkPhase = 1;
  // The phase changes sign with each tick, from 1 to -1. The two ticks below arrive under one
  // hindrance each, so the phase must still be -1 after them.
  SendMessage(view.hWnd, WM_USER + 111, 0, 0);
  EXPECT_EQ(CursorBlinkPhase, -1);
  cView3D::PaintingSuppressed = true;
  SendMessage(view.hWnd, WM_USER + 111, 0, 0);
  cView3D::PaintingSuppressed = false;
  RubberBandVisible = true;
  SendMessage(view.hWnd, WM_USER + 111, 0, 0);
  RubberBandVisible = false;
  EXPECT_EQ(CursorBlinkPhase, -1);

  // WM_USER+112 hands out the window, puts the cursor on a Y constraint plane (not with Shift)
  // and arms the next drag's height flag.
  view.points.lockFlags = kPlaneLockOn | 2;
  // The cursor starts at 4 and the plane is at 30, so its height tells whether it was moved: it
  // stays at 4 with Shift and goes to 30 without. The window handle comes back through the address
  // passed in the message.
  view.points.lockOffset = 30;
  view.cursor[1] = 4;
  HWND handle = nullptr;
  SetKeyDown(VK_SHIFT, true);
  SendMessage(view.hWnd, WM_USER + 112, 0, reinterpret_cast<LPARAM>(&handle));
  SetKeyDown(VK_SHIFT, false);
  EXPECT_EQ(handle, view.hWnd);
  EXPECT_FLOAT_EQ(view.cursor[1], 4);
  EXPECT_TRUE(view.heightOnce);
  SendMessage(view.hWnd, WM_USER + 112, 0, reinterpret_cast<LPARAM>(&handle));
  EXPECT_FLOAT_EQ(view.cursor[1], 30);

  // A move whose right button went up unseen ends at the next pointer move.
  view.moving = true;
  SendMessage(view.hWnd, WM_USER + 103, 1, 0); // a library element is refused meanwhile
  SendMessage(view.hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
  EXPECT_FALSE(view.moving);
  EXPECT_EQ(view.points.count, 0) << "the release of a move adds no point";
}

TEST_F(View3DInput, ThePlanCameraIsNeverWrittenAndComesBackExactly)
{
  // Two cameras that differ in kind and distance, so the record shows which one was written. While
  // the plan view is on, the view holds the plan camera and keeps the normal one aside; writing
  // has to use the normal one and then put both back.
  cVIEW_PARAM3D normal = view.camera;
  normal.distance = 321;
  normal.kind = kViewPerspective;
  cVIEW_PARAM3D plan = view.camera;
  plan.kind = kViewTop;
  plan.distance = 55;
  view.camera = plan;
  view.savedCamera = normal;
  view.planView = true;
  cMemArc arc;
  ASSERT_TRUE(view.WritePage(arc));
  EXPECT_EQ(CameraBytes(view.camera), CameraBytes(plan)) << "the plan camera is back";
  EXPECT_EQ(CameraBytes(view.savedCamera), CameraBytes(normal));
  const uint32_t size = arc.Length();
  std::vector<uint8_t> bytes(size);
  arc.Seek(0, 0);
  arc.Read(bytes.data(), size);
  cMemArc back(bytes.data(), size);
  // Read into a plain page, which needs no window and shows what the next program run would load.
  cGraphPage3D read;
  ASSERT_TRUE(read.ReadPage(back));
  EXPECT_FLOAT_EQ(read.camera.distance, 321);
  EXPECT_EQ(read.camera.kind, kViewPerspective);
}

TEST_F(View3DInput, CameraStepsAndZoomExtents)
{
  // A step needs a direction: 0 as the second argument is refused. So is 3 as the first.
  EXPECT_FALSE(view.RotateStep(1, 0));
  EXPECT_FALSE(view.RotateStep(3, 1));
  // A vertical step up is the Alt keypad 2 of the page.
  cView3D other;
  // The second view is the yardstick: it starts from the same camera and gets the key, while the
  // first gets the step. The results are compared byte for byte, so both must go through the same
  // calculation.
  other.camera = view.camera;
  other.OnViewAltKey(VK_NUMPAD0 + 2);
  EXPECT_TRUE(view.RotateStep(1, 1));
  EXPECT_EQ(std::memcmp(&view.camera.rotation, &other.camera.rotation, sizeof other.camera.rotation), 0);
  // A zoom step below 1 is keypad *, from 1 on keypad /.
  for (double amount : {0.5, 2.0}) {
    // Brought level again before each round, so that a difference in one step cannot show up as a
    // fault in the next.
    other.camera = view.camera;
    other.OnViewKey(amount < 1 ? VK_MULTIPLY : VK_DIVIDE);
    view.ZoomStep(amount);
    EXPECT_EQ(CameraBytes(view.camera), CameraBytes(other.camera)) << amount;
  }
  // The plan view applies the top projection.
  view.planView = true;
  view.ApplyView();
  EXPECT_EQ(view.camera.kind, kViewTop);
  view.planView = false;

  // An empty page with the cursor far out: a box of 600 about the cursor.
  view.cursor[0] = 5000;
  view.ZoomExtents();
  EXPECT_NEAR(view.camera.target[0], 5000, 1e-3);
  EXPECT_NEAR(view.camera.target[1], 0, 1e-3);
  // A construction point grows the box.
  view.cursor[0] = 0;
  float far[3] = {0, 0, 2000};
  view.AddConstructionPoint(0, far, false);
  view.ZoomExtents();
  // 1000 is the middle between the cursor at 0 and the point at 2000. Had the box of 600 about the
  // cursor been counted too, the range would be -300 to 2000 and the middle 850.
  EXPECT_NEAR(view.camera.target[2], 1000, 1e-3);
  view.CenterOnCursor(0);
  EXPECT_EQ(view.camera.target[2], 0);
  // Centring also clears the sideways shift, which would otherwise keep the cursor away from the
  // middle of the window.
  EXPECT_EQ(view.camera.panX, 0);
}

// ---- reference frame and cursor commands ----------------------------------------------------------

TEST_F(View3DInput, AbsolutePositionInATurnedFrameShowsFrameCoordinatesAndKeepsTheCursor)
{
  TurnFrame(kPi / 2, 5, 6, 7);
  view.cursor[0] = 12;
  view.cursor[1] = -3;
  view.cursor[2] = 4;
  float shown[3] = {};
  // Keeps what the form was given and confirms it unchanged. The conversion into the frame and the
  // one back must cancel out, or opening and confirming the form would move the cursor.
  view.askPosition = [&](HWND, float xyz[3]) {
    std::copy_n(xyz, 3, shown);
    return true; // the shown values entered again
  };
  EXPECT_TRUE(view.RunFrameCommand(40101));
  // (12, -3, 4) - (5, 6, 7) = (7, -9, -3), turned by -90 degrees about y: (3, -9, 7).
  EXPECT_NEAR(shown[0], 3, 1e-5);
  EXPECT_NEAR(shown[1], -9, 1e-5);
  EXPECT_NEAR(shown[2], 7, 1e-5);
  ExpectCursor(12, -3, 4, "the shown values keep the cursor");

  // Going back, the quarter turn takes (1, 2, 3) to (3, 2, -1), and the origin (5, 6, 7) added to
  // it gives (8, 8, 6).
  view.askPosition = [](HWND, float xyz[3]) {
    xyz[0] = 1;
    xyz[1] = 2;
    xyz[2] = 3;
    return true;
  };
  view.RunFrameCommand(40101);
  ExpectCursor(8, 8, 6, "(1, 2, 3) in the frame");
  // Changes the values and then cancels. The form works on a buffer that is written to before the
  // answer is known, so the view must not take it over when the answer is false.
  view.askPosition = [](HWND, float xyz[3]) {
    xyz[0] = 99;
    return false;
  };
  view.RunFrameCommand(40101);
  ExpectCursor(8, 8, 6, "cancelled");
}

TEST_F(View3DInput, PolarMoveTakesTheLastSegmentAndKeepsTheAxis)
{
  // The segment (0, 3, 4) has the length 5, which the form is given as a reference. For the turn
  // about z just its part in the xy plane counts.
  float a[3] = {0, 0, 0}, b[3] = {0, 3, 4};
  view.AddConstructionPoint(0, a, false);
  view.AddConstructionPoint(0, b, false);
  pointDialogs.polarAxis = 2;
  pointDialogs.polarLength = 2;
  pointDialogs.polarAngle = 0;
  EXPECT_TRUE(view.RunFrameCommand(40164));
  EXPECT_DOUBLE_EQ(pointDialogs.shownLength, 5);
  EXPECT_EQ(pointDialogs.shownAxis, 0);
  // Z axis: the segment's (dx, dy) = (0, 3) turns (2, 0) to (0, 2).
  ExpectCursor(0, 2, 0, "polar move");
  EXPECT_TRUE(view.RunFrameCommand(40164));
  EXPECT_EQ(pointDialogs.shownAxis, 2) << "the axis is kept for the next time";
}

TEST_F(View3DInput, RepeatAndInvertTheLastTransform)
{
  cPointAtom *p = AddPoint(1, 2, 3, true);
  // The last transform is set by hand as a shift by 1 in x. The first command applies it again, x
  // from 1 to 2; the second applies its inverse, x back to 1, and keeps the inverse as the last
  // transform, so the shift in m[12] becomes -1.
  Matrix3DIdentity(view.transform);
  Matrix3DTranslate(view.transform, 1, 0, 0);
  EXPECT_TRUE(view.RunFrameCommand(40052));
  EXPECT_DOUBLE_EQ(p->x, 2);
  EXPECT_EQ(view.undo.Count(), 1);
  EXPECT_TRUE(view.RunFrameCommand(40051));
  EXPECT_DOUBLE_EQ(p->x, 1);
  EXPECT_DOUBLE_EQ(view.transform.m[12], -1) << "the last transform is now the inverse";
  EXPECT_EQ(view.undo.Count(), 2);
  cUndoRecord last = view.undo.Pop();
  EXPECT_EQ(last.kind, kUndoTransform3D);
  ASSERT_EQ(last.serials.size(), 1u);
  // The record names the elements by serial number, so it must hold the number of the one element
  // that was selected.
  EXPECT_EQ(last.serials[0], p->serialNumber);

  // A flattening transform cannot be inverted: a beep and nothing applied.
  Matrix3DIdentity(view.transform);
  Matrix3DScale(view.transform, 1, 0, 1);
  const cMatrix3D flat = view.transform;
  view.RunFrameCommand(40051);
  EXPECT_EQ(beeps, 1);
  EXPECT_DOUBLE_EQ(p->y, 2);
  EXPECT_EQ(std::memcmp(&view.transform, &flat, sizeof flat), 0);
  // Nearly singular (two rows almost equal): an inverse exists, but applying it would not give
  // the positions back.
  Matrix3DIdentity(view.transform);
  // The determinant is about 1e-15, so the inverse has entries near 1e15. Double rounding errors
  // of about 1e-16, multiplied by those, reach the size of the coordinates themselves. A test for
  // a determinant of exactly 0 would not catch this.
  view.transform.m[0] = view.transform.m[1] = view.transform.m[4] = 1;
  view.transform.m[5] = 1 + 1e-15;
  view.RunFrameCommand(40051);
  EXPECT_EQ(beeps, 2);
  EXPECT_DOUBLE_EQ(p->y, 2);
}

TEST_F(View3DInput, DefineFrameFromOneElementAndOnePointOrFromThePoints)
{
  cPointAtom *e = AddPoint(0, 0, 0, true);
  // The axes come from the element's own turn and the origin from the point, so the point
  // orientation service is not needed and must not be asked. The point is used up by the command,
  // which leaves one undo record.
  e->roty = 0.5;
  float at[3] = {3, 4, 5};
  view.AddConstructionPoint(0, at, false);
  EXPECT_TRUE(view.RunFrameCommand(40046));
  EXPECT_TRUE(view.points.frameSet);
  const cMatrix3D expected = TurnY(0.5);
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(view.points.axes.m[i], expected.m[i], 1e-12) << i;
  EXPECT_FLOAT_EQ(view.points.origin[2], 5);
  EXPECT_EQ(view.points.count, 0);
  EXPECT_EQ(view.undo.Count(), 1);
  EXPECT_EQ(services.orientCalls, 0);

  // Two points and nothing selected: the orientation of the points, origin on the first.
  e->Select(false);
  // The second point matters for the direction alone. The double sets no origin, so 7 shows that
  // the view itself put it on the first point.
  float p0[3] = {7, 8, 9}, p1[3] = {10, 8, 9};
  view.AddConstructionPoint(0, p0, false);
  view.AddConstructionPoint(0, p1, false);
  view.RunFrameCommand(40046);
  EXPECT_EQ(services.orientCalls, 1);
  EXPECT_FLOAT_EQ(view.points.origin[0], 7);
  EXPECT_EQ(view.points.count, 0);
  // Refused: a beep, the points stay.
  services.orientOk = false;
  view.AddConstructionPoint(0, p0, false);
  view.RunFrameCommand(40046);
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(view.points.count, 1);
}

TEST_F(View3DInput, MoveVerticesImpactAndAttraction)
{
  AddPoint(0, 0, 0, true);
  float last[3] = {1, 1, 1};
  view.AddConstructionPoint(0, last, false);
  std::copy_n(last, 3, view.cursor);
  view.RunFrameCommand(40086);
  EXPECT_FLOAT_EQ(view.points.points[0].x, 1) << "the cursor on the last point moves nothing";
  // The shift is the cursor less the last point, (4, 1, 1) - (1, 1, 1) = (3, 0, 0), so the point
  // goes from x = 1 to 4.
  view.cursor[0] = 4;
  view.RunFrameCommand(40086);
  EXPECT_FLOAT_EQ(view.points.points[0].x, 4) << "the points follow the cursor";

  float first[3] = {0, 0, 0};
  view.AddConstructionPoint(0, first, false);
  view.RunFrameCommand(40126);
  // From the point before the last, towards the last: (4,1,1) -> (0,0,0).
  EXPECT_FLOAT_EQ(services.impactFrom[0], 4);
  const float length = std::sqrt(18.0f);
  // The direction is handed over with length 1: the way from (4, 1, 1) to the origin is (-4, -1,
  // -1), whose length is sqrt(16 + 1 + 1).
  EXPECT_NEAR(services.impactDirection[0], -4 / length, 1e-6);
  EXPECT_FLOAT_EQ(view.cursor[0], 42);

  // The attraction form locks z at the value it gives; the cursor moves onto the plane.
  services.ruleFlags = kPlaneLockOn | 4;
  services.ruleValue = -20;
  view.RunFrameCommand(40155);
  EXPECT_EQ(view.points.lockFlags, kPlaneLockOn | 4);
  EXPECT_FLOAT_EQ(view.points.lockOffset, -20);
  EXPECT_FLOAT_EQ(view.cursor[2], -20);
  // The double still returns flags with the lock on, but the button decides: the lock goes off and
  // the axis bit 4 stays, so it can be switched on again later.
  services.ruleResult = 3; // "Désactiver"
  view.RunFrameCommand(40155);
  EXPECT_EQ(view.points.lockFlags, 4u);
  SetKeyDown(VK_SHIFT, true);
  view.RunFrameCommand(40155);
  SetKeyDown(VK_SHIFT, false);
  EXPECT_EQ(view.points.lockFlags, kPlaneLockOn | 4) << "Shift only switches the constraint";
  // A command that is not one of these returns false, which leaves it to the caller.
  EXPECT_FALSE(view.RunFrameCommand(40047));
}

// A point element that reports its point.
class cEmittingPoint : public cPointAtom {
public:
  using cPointAtom::cPointAtom;
  // Passes the point to the callback of the pick scope in force, so it can be called just while
  // such a scope exists.
  void EnumPoints() override { EmitPickPoint(float(x), float(y), float(z)); }
  // The outer matrix is null when no group placement applies. The extent has to be right here,
  // because a group is judged to be in or out of view by it and not by its points.
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override
  {
    cVector3D p{float(x), float(y), float(z)};
    if (outer)
      Matrix3DTransformPoint(*outer, p);
    box.Add(p);
  }
};

// A global because the callback is a plain function and cannot carry a counter of its own. It is
// set to 0 before each enumeration.
int reportedPoints = 0;
bool CountPoint(float, float, float, uint32_t)
{
  ++reportedPoints;
  return true;
}

TEST_F(View3DInput, SnapPointsComeFromTheSelectionOrFromEveryListShown)
{
  view.MainList().Append(new cEmittingPoint(1, 0, 0));
  view.MainList().Append(new cEmittingPoint(2, 0, 0));
  view.MainList().First()->Select(true);
  view.FilteredList().Append(new cEmittingPoint(5, 5, 5));
  const bool keep = cView3D::ShowFilter;
  const auto count = [&](bool selectedOnly) {
    reportedPoints = 0;
    // Installs the counting callback for one enumeration. The position does not matter, since the
    // callback counts every point reported and never looks at distance.
    cPickScope scope(0, 0, CountPoint);
    view.EnumSnapPoints(selectedOnly);
    return reportedPoints;
  };
  cView3D::ShowFilter = true;
  EXPECT_EQ(count(true), 1) << "only the selected element, never the filtered list";
  EXPECT_EQ(count(false), 3);
  view.planView = true;
  EXPECT_EQ(count(false), 2) << "no filtered points in the plan view";
  view.planView = false;
  cView3D::ShowFilter = false;
  EXPECT_EQ(count(false), 2) << "no filtered points while they are not shown";

  // A group wholly outside the camera's view gives no point; one inside gives all of its own.
  const float box[6] = {-10, -10, -10, 10, 10, 10};
  TurnedPerspective(box);
  ASSERT_TRUE(view.MakeCurrent());
  // The camera's matrices have to be in force before points are enumerated, as they decide which
  // groups lie in view.
  view.ApplyView();
  auto *inside = new cAtomList, *outside = new cAtomList;
  inside->Append(new cEmittingPoint(1, 1, 1));
  inside->Append(new cEmittingPoint(2, 2, 2));
  // Behind the eye, on the line from the target through it.
  const float *eye = view.camera.eye, *target = view.camera.target;
  // Ten times the distance from target to eye, further back. The point lies on the line of sight,
  // so a check that ignores the side of the eye would take it for one in the middle of the view.
  outside->Append(new cEmittingPoint(eye[0] + 10 * (eye[0] - target[0]), eye[1] + 10 * (eye[1] - target[1]),
                                     eye[2] + 10 * (eye[2] - target[2])));
  view.MainList().Append(inside);
  view.MainList().Append(outside);
  // The two single points and the two in the group inside the view make four; a fifth would come
  // from the group behind the eye.
  EXPECT_EQ(count(false), 4);
  cView3D::ShowFilter = keep;
}

} // namespace
