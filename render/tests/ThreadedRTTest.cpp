// The outline tracer: flat interiors take the material colour (mode 1), contours lie on the
// projected edges (mode 0), coplanar touching boxes show no seam while a step does, progress
// titles never pass 32 stars, and a whole render through the stoppable task dialog.
#include "ThreadedRT.h"

#include "DrawModes.h"
#include "ProgramSettings.h"
#include "QtTestFixture.h"
#include "ShellResources.h"
#include "cAtomBox.h"
#include "cAtomList.h"
#include "cDIBDC.h"
#include "TextureFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Renders small box scenes through the outline tracer and compares single pixels with positions
// worked out by hand. A fixed ray from MakeRay, the window helpers and the box builder share one
// camera, so expected edges come from the same numbers the tracer is given. Most tests go through
// the fixture's Render, which sets up a tracer, picks the mode and runs it directly; the last one
// takes the dialog route. Program settings and the stop flag are global, so the fixture restores
// the former and Render clears the latter.
constexpr int W = 64, H = 48;
// The half extents are per unit of distance: at z = 0, 1000 from the eye, the window spans 800 x
// 600 units, so a pixel is 12.5 units both ways.
constexpr double kEye = 1000, kHalfW = 0.4, kHalfH = 0.3;

cScreenRay MakeRay()
{
  // Both matrices are column-major as in OpenGL: element 14 moves the world 1000 away from an eye
  // that looks down -z.
  double mv[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -kEye, 1};
  double pr[16] = {};
  const double n = 1, f = 10000;
  pr[0] = n / kHalfW;
  pr[5] = n / kHalfH;
  pr[10] = -(f + n) / (f - n);
  pr[11] = -1;
  pr[14] = -2 * f * n / (f - n);
  cScreenRay ray;
  ray.Set(mv, pr, W, H);
  return ray;
}

// Window x (pixels, no half-pixel offset) of world point (X, ., Z).
double WindowX(double X, double Z) { return (X / (kEye - Z) / kHalfW + 1) * W / 2; }
// Rows grow with Y, so row 0 is the bottom one. The face edges Y = -80 and 80 at z = 0 fall on
// 17.6 and 30.4.
double WindowY(double Y, double Z) { return (Y / (kEye - Z) / kHalfH + 1) * H / 2; }

struct cLists {
  cAtomList main, aux;
  ~cLists()
  {
    // The boxes belong to the list; unlinking each before its deletion lets First move on to the
    // next.
    while (cAtom *e = main.First()) {
      main.Unlink(e);
      delete e;
    }
  }
  // The second vector is a size, not the opposite corner: {-100, -80, -50} with {200, 160, 50}
  // ends at (100, 80, 0). The returned pointer stays owned by main.
  cAtomBox *Box(cVector3D corner, cVector3D size, uint8_t r = 200, uint8_t g = 100, uint8_t b = 50)
  {
    const cVector3D v[2] = {corner, size};
    cAtomBox *box = cAtomBox::Create(2, v, 0);
    box->material.r = r;
    box->material.g = g;
    box->material.b = b;
    main.Append(box);
    return box;
  }
};

class OutlineTracer : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    QtTestFixture::SetUp();
    RegisterOglDrawModes();
    EnsureShellResources();
    saved = ProgramSettings();
    ProgramSettings().units = 2; // epsilon 1
  }
  void TearDown() override
  {
    ProgramSettings() = saved;
    QtTestFixture::TearDown();
  }
  static void Render(cLists &lists, int mode, cDIBDC &image)
  {
    cRT rt;
    // A failed ASSERT leaves only this helper; the calling test still goes on with its image.
    ASSERT_TRUE(rt.Setup(nullptr, &lists.main, &lists.aux, MakeRay(), &image));
    rt.mode = mode;
    // The flag outlives a render, so a stop left from an earlier one must be cleared before the
    // thread function runs.
    ThreadedRtStop = 0;
    rt.RenderThread();
    EXPECT_EQ(ThreadedRtBusy.load(), 0);
  }
  // Three bytes a pixel in the order blue, green, red, hence p[2] for red in the tests.
  static const uint8_t *Pixel(cDIBDC &image, int x, int y) { return image.Pixels() + y * image.Stride() + 3 * x; }
  cProgramSettings saved;
};

TEST_F(OutlineTracer, ColouredInteriorsTakeTheMaterialColour)
{
  cLists lists;
  lists.Box({-100, -80, -50}, {200, 160, 50}); // its front face z = 0 seen face on
  cDIBDC image;
  Render(lists, 1, image);
  ASSERT_EQ(image.Width(), W);
  // Three pixels of margin keep the contour out of the comparison: the edges at 24 and 40 leave
  // columns 27 to 37, and rows 21 to 27 remain.
  const int x0 = int(std::ceil(WindowX(-100, 0))) + 3, x1 = int(WindowX(100, 0)) - 3;
  const int y0 = int(std::ceil(WindowY(-80, 0))) + 3, y1 = int(WindowY(80, 0)) - 3;
  ASSERT_LT(x0, x1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const uint8_t *p = Pixel(image, x, y);
      EXPECT_NEAR(p[2], 200, 1) << x << "," << y;
      EXPECT_NEAR(p[1], 100, 1);
      EXPECT_NEAR(p[0], 50, 1);
    }
  EXPECT_EQ(Pixel(image, 1, 1)[0], 255) << "white background without a sky";
}

// A textured face shows its texture's colours in place of the material's: the box's front face
// (default mapping, 100 units a repeat) carries a 2 x 2 checker of 50-unit cells.
TEST_F(OutlineTracer, ColouredInteriorsOfATexturedFaceTakeTheTexture)
{
  // Declared before the lists so that it is destroyed after them: the table entry outlasts the box
  // that uses its id.
  const cTestTexture checker(8181, {255, 0, 0}, {0, 255, 0}, {0, 255, 0}, {255, 0, 0});
  cLists lists;
  cAtomBox *box = lists.Box({-199, -199, -50}, {400, 400, 50});
  box->material.SetTextureId(8181);
  cDIBDC image;
  Render(lists, 1, image);
  int checked = 0;
  for (int y = 2; y < H - 2; ++y)
    for (int x = 2; x < W - 2; ++x) {
      // The face point seen through the pixel's centre ray (z = 0, no half-pixel offset).
      const double X = (2.0 * x / W - 1) * kHalfW * kEye, Y = (2.0 * y / H - 1) * kHalfH * kEye;
      // Adding 600, a multiple of the repeat, keeps fmod's argument positive without moving the
      // cells: X = -150 gives 450, so cx = 50.
      const double cx = std::fmod(X + 200 + 400, 100), cy = std::fmod(Y + 200 + 400, 100);
      // The margin of 12 lies above the 9.4 the rays reach and below the 12.5 pixel step, so
      // columns next to a cell edge still count.
      auto nearEdge = [](double c) { return std::fabs(c - 50) < 12 || c < 12 || c > 88; }; // the corner rays reach 9.4 units
      if (std::fabs(X) > 160 || std::fabs(Y) > 160 || nearEdge(cx) || nearEdge(cy))
        continue;
      const bool red = (cx < 50) != (cy < 50); // the picture's top left and bottom right
      const uint8_t *p = Pixel(image, x, y);
      EXPECT_NEAR(p[2], red ? 255 : 0, 1) << x << "," << y;
      EXPECT_NEAR(p[1], red ? 0 : 255, 1) << x << "," << y;
      EXPECT_NEAR(p[0], 0, 1) << x << "," << y;
      ++checked;
    }
  // Guards against a skip condition that rejects everything and lets the test pass unchecked.
  EXPECT_GT(checked, 40);
}

TEST_F(OutlineTracer, ContoursLieOnTheProjectedEdges)
{
  cLists lists;
  lists.Box({-100, -80, -50}, {200, 160, 50});
  cDIBDC image;
  Render(lists, 0, image);
  const double ex[2] = {WindowX(-100, 0), WindowX(100, 0)}, ey[2] = {WindowY(-80, 0), WindowY(80, 0)};
  int dark = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (Pixel(image, x, y)[1] >= 200)
        continue;
      ++dark;
      // Distance to the projected rectangle's outline.
      const bool insideX = x >= ex[0] - 1.5 && x <= ex[1] + 1.5, insideY = y >= ey[0] - 1.5 && y <= ey[1] + 1.5;
      const double dx = std::min(std::fabs(x - ex[0]), std::fabs(x - ex[1]));
      const double dy = std::min(std::fabs(y - ey[0]), std::fabs(y - ey[1]));
      EXPECT_TRUE((insideY && dx <= 1.5) || (insideX && dy <= 1.5)) << "a contour pixel off the edges at " << x << "," << y;
    }
  // The outline is 16 x 12.8 pixels, so more than 56 dark ones are needed, about one per pixel of
  // its length.
  EXPECT_GT(dark, 2 * int((ex[1] - ex[0]) + (ey[1] - ey[0]))) << "the whole outline is drawn";
}

TEST_F(OutlineTracer, TouchingCoplanarBoxesShowNoSeamAndAStepShowsOne)
{
  const struct {
    const char *name;
    float step;
    bool seam;
  } cases[] = {{"coplanar", 0, false}, {"stepped", 5, true}};
  for (const auto &c : cases) {
    cLists lists;
    lists.Box({-100, -80, -50}, {100, 160, 50});
    // With a step of 5 this front face lies at z = -5 instead of 0, beyond the epsilon of 1.
    lists.Box({0, -80, -50}, {100, 160, 50 - c.step});
    cDIBDC image;
    Render(lists, 0, image);
    const int seamX = int(std::lround(WindowX(0, 0)));
    int darkOnSeam = 0, rows = 0;
    // Rows 19 to 28 stay between the top and bottom contours, which would otherwise count as seam.
    for (int y = int(WindowY(-60, 0)); y <= int(WindowY(60, 0)); ++y, ++rows)
      for (int x = seamX - 1; x <= seamX + 1; ++x)
        darkOnSeam += Pixel(image, x, y)[1] < 200;
    if (c.seam)
      EXPECT_GE(darkOnSeam, rows) << c.name << ": a line down the whole seam";
    else
      EXPECT_EQ(darkOnSeam, 0) << c.name;
  }
}

TEST_F(OutlineTracer, ProgressTitlesStopAt32Stars)
{
  const struct {
    int row, step, stars;
  } cases[] = {{0, 1, 0}, {5, 1, 5}, {31, 1, 31}, {32, 1, 32}, {94, 2, 32}, {100, 3, 32}, {7, 0, 7}};
  for (const auto &c : cases) {
    const std::string t = RenderingProgressTitle(c.row, c.step);
    EXPECT_EQ(t.size(), std::string("Rendering : []").size() + 32) << t;
    EXPECT_EQ(std::count(t.begin(), t.end(), '*'), c.stars) << t;
    EXPECT_EQ(t, "Rendering : [" + std::string(size_t(c.stars), '*') + std::string(size_t(32 - c.stars), '-') + "]");
  }
}

TEST_F(OutlineTracer, NothingToRenderFailsAtOnce)
{
  cLists empty;
  cDIBDC image;
  cRT rt;
  EXPECT_FALSE(rt.Setup(nullptr, &empty.main, &empty.aux, MakeRay(), &image));
  cLists flat;
  flat.Box({0, 0, 0}, {0, 0, 0}); // no triangle survives the area test
  cRT rt2;
  EXPECT_FALSE(rt2.Setup(nullptr, &flat.main, &flat.aux, MakeRay(), &image));
  EXPECT_FALSE(RunThreadedRayTracer(nullptr, &flat.main, &flat.aux, MakeRay(), 0, image));
}

TEST_F(OutlineTracer, AWholeRenderBehindTheStoppableDialog)
{
  cLists lists;
  lists.Box({-100, -80, -50}, {200, 160, 50});
  cDIBDC image;
  EXPECT_TRUE(RunThreadedRayTracer(nullptr, &lists.main, &lists.aux, MakeRay(), 1, image));
  EXPECT_EQ(ThreadedRtStop.load(), 0);
  EXPECT_NEAR(Pixel(image, W / 2, H / 2)[2], 200, 1);
}

} // namespace
