// The 3D page's camera without a window: fitting, view on all, rectangle zoom, keypad steps, the
// Alt keys' turns, the camera stack, the plane view and the camera requests.
#include "cGraphPage3D.h"
#include "cView3D.h"

#include "ProgramSettings.h"
#include "TestAtoms.h"
#include "WinMessages.h"
#include "cAtomList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using mdlt::win::VK_ADD;
using mdlt::win::VK_NUMPAD0;
using mdlt::win::VK_SUBTRACT;

// A page without a window whose viewport size the test chooses.
class cCameraPage : public cGraphPage3D {
public:
  // The page asks this virtual for its size, so overriding it lets zooming and panning be tested
  // for a chosen aspect without a window.
  void ViewportSize(int &width, int &height) override
  {
    width = viewWidth;
    height = viewHeight;
  }
  int viewWidth = 200, viewHeight = 100;
};

// A point with an extent.
class cExtentPoint : public cPointAtom {
public:
  using cPointAtom::cPointAtom;
  // Adds its single position to the box, carried through the outer matrix when there is one. A
  // null matrix means the coordinates are used as they are.
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override
  {
    cVector3D p{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    if (outer)
      Matrix3DTransformPoint(*outer, p);
    box.Add(p);
  }
};

// Restores the program settings the tests change.
class Page3DCamera : public ::testing::Test {
protected:
  // The settings are global, so a copy is taken before each test and written back after it. The
  // page member is constructed before this runs, so a setting read at construction needs a page
  // made inside the test.
  void SetUp() override { saved = ProgramSettings(); }
  void TearDown() override { ProgramSettings() = saved; }
  cProgramSettings saved;
  cCameraPage page;
};

// Row-vector product of 4 x 4 matrices in OpenGL memory order, written out here so that the
// order of the page's turns is checked against a product the test computes itself.
cMatrix3D Product(const cMatrix3D &a, const cMatrix3D &b)
{
  cMatrix3D r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      // Row i of a times column j of b. With row vectors this means that a acts first and b
      // second, which is what the expected orders in the tests below rely on.
      for (int k = 0; k < 4; ++k)
        sum += a.m[4 * i + k] * b.m[4 * k + j];
      r.m[4 * i + j] = sum;
    }
  return r;
}

// Ry and Rx from their closed forms (cos in 0 and 10, -sin in 2, sin in 8 for Ry).
cMatrix3D Ry(double a)
{
  // Starts from the default matrix, which has to be the identity, since only four elements are
  // set. A quarter turn takes the x axis (1, 0, 0) to the first row, (0, 0, -1).
  cMatrix3D r;
  r.m[0] = r.m[10] = std::cos(a);
  r.m[2] = -std::sin(a);
  r.m[8] = std::sin(a);
  return r;
}
cMatrix3D Rx(double a)
{
  // Built the same way as Ry. A quarter turn takes the y axis to the second row, (0, 0, 1).
  cMatrix3D r;
  r.m[5] = r.m[10] = std::cos(a);
  r.m[6] = std::sin(a);
  r.m[9] = -std::sin(a);
  return r;
}

void ExpectNear(const cMatrix3D &actual, const cMatrix3D &expected, const char *what)
{
  // Compared with a tolerance because the page and the test may round differently while
  // multiplying the same turns.
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(actual.m[i], expected.m[i], 1e-9) << what << ", element " << i;
}

// A view-space vector taken back into view space by the camera's turn (row vector times matrix).
void ToView(const cMatrix3D &r, const float world[3], float out[3])
{
  // The translation elements 12 to 14 are left out because the input is a direction or a move, not
  // a point.
  for (int j = 0; j < 3; ++j)
    out[j] = static_cast<float>(world[0] * r.m[j] + world[1] * r.m[4 + j] + world[2] * r.m[8 + j]);
}

} // namespace

TEST_F(Page3DCamera, ANewPageHasTheConstructionCamera)
{
  EXPECT_FLOAT_EQ(page.camera.zNear, 0.1f);
  EXPECT_FLOAT_EQ(page.camera.zFar, 1000);
  EXPECT_FLOAT_EQ(page.camera.zoom, 0.5f);
  EXPECT_FLOAT_EQ(page.camera.distance, 100);
  EXPECT_FLOAT_EQ(page.camera.target[1], 0.5f);
  EXPECT_FLOAT_EQ(page.camera.frameWidth, 0.3f);
  EXPECT_EQ(page.camera.rotation, cMatrix3D{});
  EXPECT_EQ(page.renderStyle, 0);
  EXPECT_FALSE(page.flat);
  EXPECT_EQ(page.fog.mode, 0);
  EXPECT_FLOAT_EQ(page.fog.density, 0.001f);
}

TEST_F(Page3DCamera, TheProjectionOfANewPageComesFromTheSetting)
{
  // Only the lowest bit counts, so 2 and 3 give the same kinds as 0 and 1. A new page is made for
  // each value because the setting is read during construction.
  for (int setting : {0, 1, 2, 3}) {
    ProgramSettings().initialProjection = setting;
    cCameraPage fresh;
    EXPECT_EQ(fresh.camera.kind, setting & 1) << setting;
  }
}

// The box holds the three minima, then the three maxima.
struct cFitCase {
  float box[6];
  float target[3];
  float r; // near; distance 3r, half-size r/3, far 10r
};

TEST_F(Page3DCamera, FitCameraLooksAtTheBoxCentreFromThreeRadii)
{
  // The radius is half the box's diagonal. The first box measures 1000 x 500 x 1000, so its
  // diagonal is 1500 and the radius 750; the second measures 2 x 4 x 4, with diagonal 6 and radius
  // 3. The last has a radius of only 0.005 and is raised to 0.01.
  const cFitCase cases[] = {
      {{-500, 0, -500, 500, 500, 500}, {0, 250, 0}, 750},
      {{0, 0, 0, 2, 4, 4}, {1, 2, 2}, 3},
      {{5, 5, 5, 5, 5, 5}, {5, 5, 5}, 0.01f},      // a point: the radius is at least 0.01
      {{-1, -1, -1, -1, -1, -0.99f}, {-1, -1, -0.995f}, 0.01f},
  };
  for (const cFitCase &c : cases) {
    // Some pan is set before each fit, because fitting must also bring the pan back to zero.
    page.camera.panX = 0.7f;
    page.camera.panY = -0.2f;
    page.FitCamera(c.box, false);
    SCOPED_TRACE(c.r);
    for (int i = 0; i < 3; ++i)
      EXPECT_FLOAT_EQ(page.camera.target[i], c.target[i]);
    EXPECT_FLOAT_EQ(page.camera.zNear, c.r);
    EXPECT_FLOAT_EQ(page.camera.distance, 3 * c.r);
    EXPECT_FLOAT_EQ(page.camera.zoom, c.r / 3);
    EXPECT_FLOAT_EQ(page.camera.zFar, 10 * c.r);
    EXPECT_EQ(page.camera.panX, 0);
    EXPECT_EQ(page.camera.panY, 0);
  }
}

TEST_F(Page3DCamera, ViewOnAllOfAnEmptyPageFitsTheDefaultBox)
{
  // The camera is moved away first, so the values below can only come from the fit.
  page.camera.target[0] = 77;
  page.camera.panX = 3;
  page.ZoomExtents();
  EXPECT_FLOAT_EQ(page.camera.target[0], 0);
  EXPECT_FLOAT_EQ(page.camera.target[1], 250);
  EXPECT_FLOAT_EQ(page.camera.target[2], 0);
  // The same figures as the first fitting case: radius 750, then three times that for the
  // distance, ten times for far and a third for the half-size.
  EXPECT_FLOAT_EQ(page.camera.zNear, 750);
  EXPECT_FLOAT_EQ(page.camera.distance, 2250);
  EXPECT_FLOAT_EQ(page.camera.zFar, 7500);
  EXPECT_FLOAT_EQ(page.camera.zoom, 250);
  EXPECT_EQ(page.camera.panX, 0);
}

TEST_F(Page3DCamera, ViewOnAllFitsTheMainAndAuxiliaryLists)
{
  // Neither point is enough alone: a single one would give the smallest radius, 0.01. Only both
  // lists together span the 2 x 4 x 4 box with centre (1, 2, 2) and radius 3.
  page.MainList().Append(new cExtentPoint(0, 0, 0));
  page.AuxList().Append(new cExtentPoint(2, 4, 4));
  EXPECT_TRUE(page.OnViewKey(VK_NUMPAD0));
  EXPECT_FLOAT_EQ(page.camera.target[0], 1);
  EXPECT_FLOAT_EQ(page.camera.target[1], 2);
  EXPECT_FLOAT_EQ(page.camera.target[2], 2);
  EXPECT_FLOAT_EQ(page.camera.zNear, 3);
}

struct cRectCase {
  int width, height;
  RECT rect;
  float panX, panY, zoomFactor; // expected pan and half-size / old half-size
};

TEST_F(Page3DCamera, ZoomToRectCentresTheRectangle)
{
  // Pan is measured in half-lengths of the view's shorter side, after the zoom. In the second row
  // the rectangle's centre (50, 25) lies half a half-width left of the middle: 0.5 / 0.5 for the
  // zoom, times the aspect 2, gives 2. Vertically it lies half a half-height above: 0.5 / 0.5
  // gives 1, with a negative sign.
  const cRectCase cases[] = {
      {200, 100, {50, 25, 150, 75}, 0, 0, 0.5f},        // centred: only the zoom
      {200, 100, {0, 0, 100, 50}, 2, -1, 0.5f},         // top-left quarter of a wide view
      {200, 100, {10, 10, 10, 10}, 1.8f, -0.8f, 1},     // an empty rectangle zooms by 1
      {100, 200, {0, 0, 50, 100}, 1, -2, 0.5f},         // a tall view divides pan y by the aspect
      {200, 100, {100, 50, 200, 100}, -2, 1, 0.5f},     // bottom-right quarter
  };
  for (const cRectCase &c : cases) {
    page.viewWidth = c.width;
    page.viewHeight = c.height;
    // Each row starts from no pan and the same zoom, because ZoomToRect works on the current
    // camera and the rows would otherwise add up.
    page.camera.panX = page.camera.panY = 0;
    page.camera.zoom = 8;
    page.ZoomToRect(c.rect);
    SCOPED_TRACE(::testing::Message() << c.rect.left << "," << c.rect.top << " " << c.width << "x" << c.height);
    EXPECT_NEAR(page.camera.panX, c.panX, 1e-5);
    EXPECT_NEAR(page.camera.panY, c.panY, 1e-5);
    EXPECT_NEAR(page.camera.zoom, 8 * c.zoomFactor, 1e-5);
  }
}

// Pan is relative to the visible size, so halving that size doubles the number for the same shift:
// 0.25 becomes 0.5 and -0.5 becomes -1. The rectangle is centred, so it adds nothing of its own.
TEST_F(Page3DCamera, ZoomToRectScalesAnExistingPan)
{
  page.camera.panX = 0.25f;
  page.camera.panY = -0.5f;
  page.ZoomToRect({50, 25, 150, 75});
  EXPECT_FLOAT_EQ(page.camera.panX, 0.5f);
  EXPECT_FLOAT_EQ(page.camera.panY, -1);
}

struct cStepCase {
  int key;
  float distance;     // before
  int scroll;         // scroll direction setting
  double turn;        // camera turn about Y before the step, radians
  float view[3];      // expected move of the target, in view space
  float distanceAfter;
};

TEST_F(Page3DCamera, KeypadStepsMoveTheTargetInViewSpace)
{
  // A forward step shortens the distance while some remains afterwards: 5 becomes 4 and the target
  // stays. A step that reaches or passes 0 sets the distance to 0 and moves the target by the
  // whole step, so from 0.5 it moves by 1, not by the missing half.
  const cStepCase cases[] = {
      {VK_ADD, 0.5f, 1, 0, {0, 0, -1}, 0},          // through distance 0: the target moves forward
      {VK_SUBTRACT, 0, 1, 0, {0, 0, 0}, 1},         // farther from 0 only grows the distance
      {VK_ADD, 5, 1, 0, {0, 0, 0}, 4},
      {VK_ADD, 1, 1, 0, {0, 0, -1}, 0},             // reaching exactly 0 moves too
      {VK_NUMPAD0 + 6, 5, 1, 0, {1, 0, 0}, 5},
      {VK_NUMPAD0 + 4, 5, 1, 0, {-1, 0, 0}, 5},
      {VK_NUMPAD0 + 8, 5, 1, 0, {0, 1, 0}, 5},
      {VK_NUMPAD0 + 2, 5, 1, 0, {0, -1, 0}, 5},
      {VK_NUMPAD0 + 6, 5, -1, 0, {-1, 0, 0}, 5},    // the scroll direction turns side steps round
      {VK_ADD, 0.5f, -1, 0, {0, 0, -1}, 0},         // but not the forward step
      {VK_NUMPAD0 + 6, 5, 1, std::numbers::pi / 2, {1, 0, 0}, 5}, // turned camera: still its own right
      {VK_ADD, 0.25f, 1, 0.7, {0, 0, -1}, 0},
  };
  ProgramSettings().cursorStep3D = 1;
  for (const cStepCase &c : cases) {
    ProgramSettings().scrollDirection = c.scroll;
    page.camera.distance = c.distance;
    page.camera.rotation = Ry(c.turn);
    // A target away from the origin shows that the steps are added to it and don't replace it.
    page.camera.target[0] = page.camera.target[1] = page.camera.target[2] = 10;
    SCOPED_TRACE(::testing::Message() << "key " << c.key << " distance " << c.distance << " scroll " << c.scroll);
    EXPECT_TRUE(page.OnViewKey(c.key));
    const float moved[3] = {page.camera.target[0] - 10, page.camera.target[1] - 10, page.camera.target[2] - 10};
    float view[3];
    // The target moves in world space, so the move is turned into view space before comparing.
    // With the camera turned by a quarter about Y, a step to the right is (0, 0, 1) in the world,
    // and the turn makes it (1, 0, 0) again.
    ToView(page.camera.rotation, moved, view);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(view[i], c.view[i], 1e-5) << i;
    EXPECT_FLOAT_EQ(page.camera.distance, c.distanceAfter);
  }
}

TEST_F(Page3DCamera, KeypadPansAndZooms)
{
  // Multiply and divide are exact opposites: one scales the half-size by 0.9, 2 to 1.8, and the
  // other divides by 0.9, 2 to about 2.22. The scroll direction reverses the pan, as the two rows
  // for key 1 show.
  struct cCase {
    int key, scroll;
    float panX, panY, zoom;
  } const cases[] = {
      {VK_NUMPAD0 + 1, 1, -0.1f, 0, 2},  {VK_NUMPAD0 + 7, 1, 0.1f, 0, 2},  {VK_NUMPAD0 + 3, 1, 0, 0.1f, 2},
      {VK_NUMPAD0 + 9, 1, 0, -0.1f, 2},  {VK_NUMPAD0 + 1, -1, 0.1f, 0, 2}, {mdlt::win::VK_MULTIPLY, 1, 0, 0, 1.8f},
      {mdlt::win::VK_DIVIDE, 1, 0, 0, 2 / 0.9f},
  };
  for (const cCase &c : cases) {
    ProgramSettings().scrollDirection = c.scroll;
    page.camera.panX = page.camera.panY = 0;
    page.camera.zoom = 2;
    EXPECT_TRUE(page.OnViewKey(c.key));
    EXPECT_NEAR(page.camera.panX, c.panX, 1e-6) << c.key;
    EXPECT_NEAR(page.camera.panY, c.panY, 1e-6) << c.key;
    EXPECT_NEAR(page.camera.zoom, c.zoom, 1e-5) << c.key;
  }
  // A key without a camera action must be reported as not handled.
  EXPECT_FALSE(page.OnViewKey('A'));
}

TEST_F(Page3DCamera, AltKeysTurnInTheRightOrder)
{
  const double a = 10 * std::numbers::pi / 180;
  // The starting turn combines two axes so that the order of multiplication is visible. From the
  // identity, both orders would give the same matrix and a swapped product would pass.
  const cMatrix3D start = Product(Rx(0.3), Ry(0.2));
  // Keys 1, 3, 2 and 8 multiply on the right and so turn about the screen's axes, after the
  // camera's own turn. Keys 4 and 6 multiply on the left and turn about the world's vertical.
  struct cCase {
    int key;
    cMatrix3D expected;
    const char *what;
  } const cases[] = {
      {VK_NUMPAD0 + 1, Product(start, Ry(-a)), "rotation x Ry(-a)"},
      {VK_NUMPAD0 + 3, Product(start, Ry(a)), "rotation x Ry(+a)"},
      {VK_NUMPAD0 + 4, Product(Ry(-a), start), "Ry(-a) x rotation"},
      {VK_NUMPAD0 + 6, Product(Ry(a), start), "Ry(+a) x rotation"},
      {VK_NUMPAD0 + 2, Product(start, Rx(a)), "rotation x Rx(+a)"},
      {VK_NUMPAD0 + 8, Product(start, Rx(-a)), "rotation x Rx(-a)"},
      {VK_NUMPAD0, cMatrix3D{}, "reset"},
  };
  for (const cCase &c : cases) {
    page.camera.rotation = start;
    EXPECT_TRUE(page.OnViewAltKey(c.key)) << c.what;
    ExpectNear(page.camera.rotation, c.expected, c.what);
  }
}

// Near and the half-size change by the same factor, which keeps the picture's size: a step of 2
// takes near from 4 to 6 and the half-size from 1 to 1.5. Three steps back go to 4, 2 and then 0,
// which is held at 0.1, so the half-size ends at 0.1 / 4.
TEST_F(Page3DCamera, AltPlusAndMinusChangeThePerspectiveAtTheSamePictureSize)
{
  ProgramSettings().cursorStep3D = 2;
  page.camera.zNear = 4;
  page.camera.zoom = 1;
  EXPECT_TRUE(page.OnViewAltKey(VK_ADD));
  EXPECT_FLOAT_EQ(page.camera.zNear, 6);
  EXPECT_FLOAT_EQ(page.camera.zoom, 1.5f);
  EXPECT_TRUE(page.OnViewAltKey(VK_SUBTRACT));
  EXPECT_TRUE(page.OnViewAltKey(VK_SUBTRACT));
  EXPECT_TRUE(page.OnViewAltKey(VK_SUBTRACT));
  EXPECT_FLOAT_EQ(page.camera.zNear, 0.1f) << "near never goes below 0.1";
  EXPECT_FLOAT_EQ(page.camera.zoom, 0.1f / 4);
}

TEST_F(Page3DCamera, ThePlanViewRefusesTurnsButNotTurnsAboutTheVertical)
{
  page.planView = true;
  const cMatrix3D start = Rx(0.4);
  for (int key : {VK_NUMPAD0 + 1, VK_NUMPAD0 + 3, VK_NUMPAD0 + 2, VK_NUMPAD0 + 8, VK_ADD, VK_SUBTRACT}) {
    // Set again for each key, so that a key which wrongly changes the camera is reported by itself
    // and doesn't spoil the following ones.
    page.camera.rotation = start;
    page.camera.zNear = 3;
    EXPECT_FALSE(page.OnViewAltKey(key)) << key;
    EXPECT_EQ(page.camera.rotation, start) << key;
    EXPECT_EQ(page.camera.zNear, 3) << key;
  }
  EXPECT_TRUE(page.OnViewAltKey(VK_NUMPAD0 + 4));
  EXPECT_NE(page.camera.rotation, start);
  // These points do span a plane, so the refusal can only come from the plan view.
  const float p[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  EXPECT_FALSE(page.LookAtPlane(p[0], p[1], p[2]));
}

TEST_F(Page3DCamera, TheCameraStackGivesCamerasBackInReverseAndKeepsTheOldest)
{
  // The distance serves as a label telling which camera came back.
  for (int i = 1; i <= 4; ++i) {
    page.camera.distance = static_cast<float>(i);
    EXPECT_EQ(page.OnPageRequest(PageRequest::kPushCamera, nullptr), kPageRequestDone);
  }
  // A value that is never pushed, so the first pop has to restore something.
  page.camera.distance = 99;
  for (int i = 4; i >= 1; --i) {
    EXPECT_EQ(page.OnPageRequest(PageRequest::kPopCamera, nullptr), kPageRequestDone);
    EXPECT_EQ(page.camera.distance, static_cast<float>(i));
  }
  page.OnPageRequest(PageRequest::kPopCamera, nullptr);
  EXPECT_EQ(page.camera.distance, 1) << "one more pop gives the oldest again";
}

// The stack holds four cameras. After five pushes the first is gone, so the pops give 5, 4, 3 and
// 2, and one more repeats 2, the oldest still kept.
TEST_F(Page3DCamera, AFifthPushDropsTheOldestCamera)
{
  for (int i = 1; i <= 5; ++i) {
    page.camera.distance = static_cast<float>(i);
    page.OnPageRequest(PageRequest::kPushCamera, nullptr);
  }
  for (int expected : {5, 4, 3, 2, 2}) {
    page.OnPageRequest(PageRequest::kPopCamera, nullptr);
    EXPECT_EQ(page.camera.distance, expected);
  }
}

struct cPlaneCase {
  float p[3][3];
};

TEST_F(Page3DCamera, LookAtPlaneTurnsTheNormalToTheEye)
{
  const cPlaneCase cases[] = {
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
      {{{0, 0, 0}, {0, 0, -5}, {3, 0, 0}}},        // the floor seen from above
      {{{1, 2, 3}, {4, 1, -2}, {0, 7, 5}}},
      {{{-10, 0, 4}, {-10, 5, 4}, {-10, 0, 9}}},
  };
  for (const cPlaneCase &c : cases) {
    ASSERT_TRUE(page.LookAtPlane(c.p[0], c.p[1], c.p[2]));
    float u[3], w[3];
    for (int i = 0; i < 3; ++i) {
      u[i] = c.p[1][i] - c.p[0][i];
      w[i] = c.p[2][i] - c.p[0][i];
    }
    // The cross product of the edges P0 to P1 and P0 to P2, so the order of the points decides
    // which side is seen: they run counter-clockwise for the eye. In the first case it is (0, 0,
    // 1), which already points to the eye.
    float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const float ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const float lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // Both vectors are brought to length 1, so after the turn they can be compared directly with
    // the view's z and x axes.
    for (int i = 0; i < 3; ++i) {
      n[i] /= ln;
      u[i] /= lu;
    }
    float nv[3], uv[3];
    ToView(page.camera.rotation, n, nv);
    ToView(page.camera.rotation, u, uv);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(nv[i], i == 2 ? 1 : 0, 1e-5) << "the normal points to the eye (+z)";
      EXPECT_NEAR(uv[i], i == 0 ? 1 : 0, 1e-5) << "P0 to P1 runs across the screen";
    }
    // The matrix must remain a pure turn: where the camera looks is kept in the target, not in the
    // translation row.
    EXPECT_EQ(page.camera.rotation.m[12], 0);
    EXPECT_EQ(page.camera.rotation.m[15], 1);
    float mid[3];
    // The middle of the points' bounding box, not their average: for the first case x is 0.5,
    // while the average would be a third.
    for (int i = 0; i < 3; ++i)
      mid[i] = (std::min({c.p[0][i], c.p[1][i], c.p[2][i]}) + std::max({c.p[0][i], c.p[1][i], c.p[2][i]})) / 2;
    for (int i = 0; i < 3; ++i)
      EXPECT_FLOAT_EQ(page.camera.target[i], mid[i]) << "fitted to the points";
  }
}

TEST_F(Page3DCamera, LookAtPlaneRefusesCollinearPointsAndLeavesTheCamera)
{
  // In each row the cross product of the two edges is zero, so there is no normal to turn towards.
  const cPlaneCase cases[] = {
      {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}},
      {{{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}},          // P1 on P0
      {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
  };
  for (const cPlaneCase &c : cases) {
    // A turn and a target are set beforehand, because the refusal has to come before any part of
    // the camera is changed.
    page.camera.rotation = Rx(0.5);
    page.camera.target[0] = 42;
    EXPECT_FALSE(page.LookAtPlane(c.p[0], c.p[1], c.p[2]));
    EXPECT_EQ(page.camera.rotation, Rx(0.5));
    EXPECT_EQ(page.camera.target[0], 42);
    cPageRequest request;
    // The same points sent as a page request must be refused too, with the answer 0 in place of
    // false.
    request.argument = cPagePlane{{{c.p[0][0], c.p[0][1], c.p[0][2]},
                                   {c.p[1][0], c.p[1][1], c.p[1][2]},
                                   {c.p[2][0], c.p[2][1], c.p[2][2]}}};
    EXPECT_EQ(page.OnPageRequest(PageRequest::kLookAtPlane, &request), 0);
  }
  EXPECT_EQ(page.OnPageRequest(PageRequest::kLookAtPlane, nullptr), 0) << "no argument";
}

TEST_F(Page3DCamera, DisplayStyleRequestsSetStyleAndFlatFlag)
{
  // The bits act separately: either of the two lowest selects style 6, and bit 2 alone clears the
  // flat flag. Bit 4 has no effect, so 4 behaves like 0 and 7 like 3.
  struct cCase {
    int32_t bits, style;
    bool flat;
  } const cases[] = {{0, 0, true}, {1, 6, true}, {2, 6, false}, {3, 6, false}, {4, 0, true}, {7, 6, false}};
  for (const cCase &c : cases) {
    cPageRequest request;
    request.argument = c.bits;
    EXPECT_EQ(page.OnPageRequest(PageRequest::kActivateGL, &request), kPageRequestDone);
    EXPECT_EQ(page.renderStyle, c.style) << c.bits;
    EXPECT_EQ(page.flat, c.flat) << c.bits;
  }
}

TEST_F(Page3DCamera, ProjectionRequestTakesKindsUpToEight)
{
  // Only the low four bits are the kind, so 0x15 is accepted as 5. It stands last because the
  // refused requests below must leave exactly that kind in place.
  for (int32_t kind : {0, 5, 8, 0x15}) {
    cPageRequest request;
    request.argument = kind;
    EXPECT_EQ(page.OnPageRequest(PageRequest::kProjection, &request), kPageRequestDone) << kind;
    EXPECT_EQ(page.camera.kind, kind & 0xF);
  }
  // 0x1F is masked to 15 before the limit is applied, so higher bits don't help a kind above 8
  // through.
  for (int32_t kind : {9, 15, 0x1F}) {
    cPageRequest request;
    request.argument = kind;
    EXPECT_EQ(page.OnPageRequest(PageRequest::kProjection, &request), 0) << kind;
    EXPECT_EQ(page.camera.kind, 5);
  }
}

TEST_F(Page3DCamera, RotationRequestTurnsAboutAnAxis)
{
  const cMatrix3D start = Rx(0.3);
  // The case of the letter decides whether the turn starts afresh: 'R' ends at Ry(0.5) whatever
  // came before, while 'r' multiplies it onto the right of the present turn. An unknown letter
  // answers 0 and leaves the camera alone.
  struct cCase {
    int32_t command;
    LRESULT answer;
    cMatrix3D expected;
  } const cases[] = {
      {'R', kPageRequestDone, Ry(0.5)},                 // reset, then turn
      {'r', kPageRequestDone, Product(start, Ry(0.5))}, // turn only
      {'x', 0, start},
  };
  for (const cCase &c : cases) {
    page.camera.rotation = start;
    cPageRequest request;
    // The axis is the vertical and the angle is in radians. 0.5 is exact as a float, so widening
    // it to double stays within the strict tolerance of the comparison.
    request.argument = cPageRotation{c.command, 0, 1, 0, 0.5f};
    EXPECT_EQ(page.OnPageRequest(PageRequest::kRotateCamera, &request), c.answer) << c.command;
    ExpectNear(page.camera.rotation, c.expected, "rotation request");
  }
  page.camera.rotation = start;
  EXPECT_EQ(page.OnPageRequest(PageRequest::kRotateCamera, nullptr), kPageRequestDone);
  EXPECT_EQ(page.camera.rotation, cMatrix3D{}) << "no argument: view on all and the turn reset";
  EXPECT_FLOAT_EQ(page.camera.target[1], 250);
}

TEST_F(Page3DCamera, ScrollThumbsPanInTheSettingsDirection)
{
  // The second pass starts from the pan the first one left, so ending at -0.4 shows that the thumb
  // position sets the pan and isn't added to it.
  for (int scroll : {1, -1}) {
    ProgramSettings().scrollDirection = scroll;
    page.OnHScrollTrack(30);
    page.OnVScrollTrack(70);
    EXPECT_FLOAT_EQ(page.camera.panX, 0.4f * scroll);
    EXPECT_FLOAT_EQ(page.camera.panY, 0.4f * scroll);
  }
}

TEST_F(Page3DCamera, MiddleDragTurnsAboutTheWorldVerticalThenTilts)
{
  ProgramSettings().rotationSensitivity = 1;
  ProgramSettings().fastRotationDraw = false;
  const cMatrix3D start = Rx(0.2);
  page.camera.rotation = start;
  // Without a window the client area counts as 1 x 1 pixel: one pixel is 100 percent.
  page.dragRect.right = 10;
  // The right and bottom of the drag rectangle hold the last mouse position, here (10, 20). The
  // next move is measured from there.
  page.dragRect.bottom = 20;
  EXPECT_TRUE(page.OnMiddleDrag(0, 9, 21));
  // A hundred percent of the client area makes half a turn at sensitivity 1: 100 * 2 pi / 200 is
  // pi.
  const double k = 2 * std::numbers::pi / 200;
  // The horizontal part multiplies on the left, about the world's vertical, and the tilt on the
  // right, about the screen's x axis. Swapping them would let the vertical lean with the camera.
  ExpectNear(page.camera.rotation, Product(Product(Ry(-100 * k), start), Rx(100 * k)), "middle drag");
  // The position is carried forward, so the next move counts only its own distance.
  EXPECT_EQ(page.dragRect.right, 9);
  EXPECT_EQ(page.dragRect.bottom, 21);
}

TEST_F(Page3DCamera, MiddleDragInPlanViewPansTheTargetOnTheFloor)
{
  page.planView = true;
  // The three spans of this box differ, 4, 2 and 99, so each expected value shows which span
  // scaled it. The target moves to -8 in x and to 4 in z.
  const float box[6] = {-2, -1, 1, 2, 1, 100};
  std::copy(box, box + 6, page.camera.box);
  page.dragRect.right = 10;
  page.dragRect.bottom = 10;
  const cMatrix3D start = page.camera.rotation;
  page.camera.target[0] = page.camera.target[2] = 0;
  page.OnMiddleDrag(0, 11, 9); // px = -100, py = 100
  EXPECT_FLOAT_EQ(page.camera.target[0], 4 * 0.02f * -100);
  EXPECT_FLOAT_EQ(page.camera.target[2], 2 * 0.02f * 100);
  EXPECT_EQ(page.camera.rotation, start);
}

TEST(Page3DHelpers, Vec3CrossReplacesTheFirstVector)
{
  float a[3] = {1, 0, 0};
  const float b[3] = {0, 1, 0};
  // The result overwrites the first operand, so no component may be stored before the others are
  // computed from the old values. For (2, 3, 4) and (5, 6, 7) the first is 3*7 - 4*6 = -3, and
  // storing it early would spoil the other two.
  Vec3Cross(a, b);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[1], 0);
  EXPECT_EQ(a[2], 1);
  float c[3] = {2, 3, 4};
  const float d[3] = {5, 6, 7};
  Vec3Cross(c, d);
  EXPECT_EQ(c[0], -3);
  EXPECT_EQ(c[1], 6);
  EXPECT_EQ(c[2], -3);
}

TEST_F(Page3DCamera, ZoomToAtomFitsTheElementAndIgnoresOneWithoutExtent)
{
  cExtentPoint point(4, 5, 6);
  // A single point has no size, so near falls to the smallest radius of 0.01 while the target
  // lands on the point.
  page.ZoomToAtom(&point);
  EXPECT_FLOAT_EQ(page.camera.target[0], 4);
  EXPECT_FLOAT_EQ(page.camera.target[2], 6);
  EXPECT_FLOAT_EQ(page.camera.zNear, 0.01f);
  cPointAtom none(1, 1, 1); // no extent: the camera stays
  page.ZoomToAtom(&none);
  EXPECT_FLOAT_EQ(page.camera.target[0], 4);
}

TEST_F(Page3DCamera, NumbersShowAboveTheSmallestScale)
{
  // The limit is strict: 0.001 hides the numbers and 0.0011 shows them. The page looks only at the
  // scale, while the view also needs its information setting, so the last row differs between the
  // two.
  struct cCase {
    double scale;
    int32_t showInformation;
    bool page, view;
  } const cases[] = {{1, 3, true, true}, {0.001, 3, false, false}, {0.0011, 3, true, true}, {1, 0, true, false}};
  for (const cCase &c : cases) {
    ProgramSettings().numberingScale = c.scale;
    cView3D view; // the first view of a run reads the stored setting: it is set after
    cView3D::ShowInformation = c.showInformation;
    EXPECT_EQ(page.NumbersVisible(), c.page) << c.scale;
    EXPECT_EQ(view.NumbersVisible(), c.view) << c.scale << " " << c.showInformation;
  }
  // This is a static of the view class, which the fixture's copy of the program settings doesn't
  // cover, so it is put back by hand for later tests.
  cView3D::ShowInformation = 3;
}
