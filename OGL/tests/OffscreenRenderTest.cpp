// Off-screen pictures: the fitted framing of 2D and 3D pictures, pictures drawn into DIBs through
// off-screen buffers, what comes back to the caller, the answer when no target can be made, and
// the scene of a 3D-scene element.
#include "OffscreenRender.h"

#include "AtomTypes.h"
#include "DrawModes.h"
#include "GlBackend.h"
#include "GlTestFixture.h"
#include "Page3DLookup.h"
#include "TrapTestElements.h"
#include "cAtomList.h"
#include "cDIBDC.h"
#include "cGlTrapCall.h"
#include "cOglScene2D.h"
#include "cPBuffer.h"
#include "cVIEW_PARAM2D.h"
#include "cVIEW_PARAM3D.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A black rectangle of a 2D drawing, drawn with OpenGL in model units.
class cTestRect2D : public cAtom {
public:
  cTestRect2D(float x0, float y0, float x1, float y1) : x0(x0), y0(y0), x1(x1), y1(y1) {}
  int32_t TypeId() const override { return 1011; }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  void Draw(uint32_t) override
  {
    glDisable(GL_TEXTURE_2D);
    glColor3f(0, 0, 0);
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
  }
  void ExtentPoints2D(const cMatrix2D *, cExtentBox2D &box) override
  {
    for (float x : {x0, x1})
      for (float y : {y0, y1}) {
        box.minX = std::min(box.minX, x), box.maxX = std::max(box.maxX, x);
        box.minY = std::min(box.minY, y), box.maxY = std::max(box.maxY, y);
      }
  }
  float x0, y0, x1, y1;
};

// A square facing +z whose extent is its corners.
class cTestSquare3D : public cTestPolygon {
public:
  cTestSquare3D(float x0, float y0, float x1, float y1) : cTestPolygon({Rect(x0, y0, x1, y1)})
  {
    material.r = 200, material.g = 40, material.b = 40, material.a = 255;
  }
  void ExtentPoints(const cMatrix3D *, cBoundBox3D &box) override
  {
    for (const cVector3D &p : contours[0])
      box.Add(p);
  }
};

TEST(OffscreenFraming, TwoDimensionalBoxGrowsByAThirdOfItsWidth)
{
  struct Case {
    cExtentBox2D extent;
    float box[4];
  };
  const Case cases[] = {
      {{10, 20, 40, 30}, {0, 10, 50, 40}},         // 30 x 10 becomes 50 x 30 about its centre
      {{40, 30, 10, 20}, {0, 10, 50, 40}},         // corners given the wrong way round
      {{-6, -1, 0, 5}, {-8, -3, 2, 7}},            // taller than wide: still a third of the width
      {{5, 5, 5, 9}, {5, 5, 5, 9}},                // no width: nothing added
  };
  for (const Case &c : cases) {
    float box[4];
    FittedBox2D(c.extent, box);
    for (int i = 0; i < 4; ++i)
      EXPECT_FLOAT_EQ(box[i], c.box[i]) << c.extent.minX << " " << i;
  }
  cVIEW_PARAM2D view;
  view.scale = 2;
  FitView2D(view, cases[0].box);
  EXPECT_FLOAT_EQ(view.centre[0], 25);
  EXPECT_FLOAT_EQ(view.centre[1], 25);
  EXPECT_FLOAT_EQ(view.viewHeight, (50 + 30) * 2 * 0.5f);
}

TEST(OffscreenFraming, ThreeDimensionalCameraFromTheBox)
{
  struct Case {
    bool withBox;
    cBoundBox3D box;
    float centre[3];
    float g;
  };
  cBoundBox3D unit;
  unit.Add(-1, -2, -3);
  unit.Add(1, 2, 3);
  cBoundBox3D point;
  point.Add(4, 4, 4);
  const Case cases[] = {
      {false, {}, {25, 25, 25}, float(50 * std::sqrt(3.0) * 5 / 9)}, // no element: 0 to 50
      {true, {}, {25, 25, 25}, float(50 * std::sqrt(3.0) * 5 / 9)},  // an element without points
      {true, unit, {0, 0, 0}, float(std::sqrt(4.0 + 16 + 36) * 5 / 9)},
      {true, point, {4, 4, 4}, 0.01f},                               // at least 0.01
  };
  for (const Case &c : cases) {
    cVIEW_PARAM3D camera;
    camera.panX = 7;
    FitCamera3D(camera, c.withBox ? &c.box : nullptr);
    for (int i = 0; i < 3; ++i)
      EXPECT_FLOAT_EQ(camera.target[i], c.centre[i]);
    EXPECT_NEAR(camera.zNear, c.g, 1e-4f * c.g);
    EXPECT_NEAR(camera.zFar, 10 * c.g, 1e-3f * c.g);
    EXPECT_NEAR(camera.zoom, c.g / 3, 1e-4f * c.g);
    EXPECT_NEAR(camera.distance, 3 * c.g, 1e-3f * c.g);
    EXPECT_EQ(camera.panX, 0);
    EXPECT_EQ(camera.kind, kViewObliqueLeft);
  }
}

// A headless 160 x 120 caller context with the drawing modes installed.
class OffscreenRender : public mdlt::testing::GlTestFixture {
protected:
  mdlt::HeadlessGlOptions Options() const override
  {
    mdlt::HeadlessGlOptions o;
    o.width = 160;
    o.height = 120;
    return o;
  }
  void SetUp() override
  {
    GlTestFixture::SetUp();
    RegisterOglDrawModes();
    glViewport(0, 0, 160, 120);
  }
  void TearDown() override
  {
    SetDrawMode(0);
    GlTestFixture::TearDown();
  }
  // Blue, green, red of a DIB pixel (y from the bottom).
  static std::vector<int> Bgr(const cDIBDC &dib, int x, int y)
  {
    const uint8_t *p = dib.Row(y) + 3 * x;
    return {p[0], p[1], p[2]};
  }
  static int DarkPixels(const cDIBDC &dib)
  {
    int n = 0;
    for (int y = 0; y < dib.Height(); ++y)
      for (int x = 0; x < dib.Width(); ++x)
        n += Bgr(dib, x, y)[0] + Bgr(dib, x, y)[1] + Bgr(dib, x, y)[2] < 200;
    return n;
  }
};

TEST_F(OffscreenRender, TwoDimensionalPictureIsFittedOnWhite)
{
  cTestRect2D rect(10, 20, 40, 30);
  cDIBDC dib;
  ASSERT_TRUE(dib.Create(160, 120));
  ASSERT_TRUE(RenderViewToDIB(false, &rect, dib, nullptr));
  // The box 0..50 x 10..40 is shown 40 high about (25, 25): x from -1.67 to 51.67, y from 5 to
  // 45. The rectangle covers pixels 35..125 across and 45..75 up.
  const std::vector<int> black = {0, 0, 0}, white = {255, 255, 255};
  struct Probe {
    int x, y;
    const std::vector<int> &colour;
  };
  const Probe probes[] = {{80, 60, black}, {38, 48, black}, {122, 72, black}, {32, 60, white},
                          {128, 60, white}, {80, 42, white},  {80, 78, white},  {2, 2, white}};
  for (const Probe &p : probes)
    EXPECT_EQ(Bgr(dib, p.x, p.y), p.colour) << p.x << "," << p.y;

  // Drawn in the current context at the DIB's size: the same picture, the caller's drawing stays
  // in its context.
  cDIBDC same;
  ASSERT_TRUE(same.Create(160, 120));
  ASSERT_TRUE(ReadViewIntoDIB(false, &rect, same));
  EXPECT_EQ(std::vector<uint8_t>(same.Pixels(), same.Pixels() + 160 * 120 * 3),
            std::vector<uint8_t>(dib.Pixels(), dib.Pixels() + 160 * 120 * 3));
  mdlt::cGlBackend &backend = mdlt::GlBackend();
  const mdlt::GlBinding caller = backend.Current();
  backend.Restore(mdlt::GlBinding{});
  cDIBDC none;
  ASSERT_TRUE(none.Create(8, 8));
  EXPECT_FALSE(ReadViewIntoDIB(false, &rect, none)) << "no current context";
  EXPECT_FALSE(RenderViewInto(false, &rect, 8, 8, 0)) << "no current context";
  backend.Restore(caller);
}

TEST_F(OffscreenRender, ThreeDimensionalPictureThroughAGivenBufferAndTheCallerComesBack)
{
  auto list = std::make_unique<cAtomList>();
  auto *before = new cTestSquare3D(-50, -50, -40, -40);
  auto *square = new cTestSquare3D(-10, -10, 10, 10);
  auto *after = new cTestSquare3D(40, 40, 50, 50);
  list->Append(before);
  list->Append(square);
  list->Append(after);

  const mdlt::GlBinding caller = mdlt::GlBackend().Current();
  SetDrawMode(3);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  cPBuffer buffer;
  for (int size : {96, 64}) { // the second picture needs the buffer made again at its size
    cDIBDC dib;
    ASSERT_TRUE(dib.Create(size, size));
    ASSERT_TRUE(RenderViewToDIB(true, square, dib, &buffer)) << size;
    EXPECT_EQ(buffer.Width(), size);
    // The square's outline lies inside the picture; the corners stay white.
    EXPECT_GT(DarkPixels(dib), size / 2) << size;
    EXPECT_EQ(Bgr(dib, 1, 1), std::vector<int>({255, 255, 255}));
    EXPECT_EQ(Bgr(dib, size - 2, size - 2), std::vector<int>({255, 255, 255}));
  }
  // The square drew once per picture and went back into its list between its neighbours.
  EXPECT_GT(square->draws, 0);
  EXPECT_EQ(before->draws + after->draws, 0) << "only the borrowed element drew";
  EXPECT_EQ(before->next, square);
  EXPECT_EQ(square->next, after);
  EXPECT_EQ(square->owner, list.get());
  // The caller's context, drawing mode and picture.
  const mdlt::GlBinding now = mdlt::GlBackend().Current();
  EXPECT_EQ(now.context, caller.context);
  EXPECT_EQ(CurrentDrawMode, 3);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 160);
  Capture();
  EXPECT_TRUE(mdlt::testing::RgbNear(Pixel(80, 60), 0, 0, 255));
}

// Pictures drawn without a buffer of the caller's share one kept buffer: each starts from the
// state of a new context, whatever the picture before it left, also when the size changes between.
TEST_F(OffscreenRender, PicturesWithoutABufferAreTheSameWhateverCameBefore)
{
  cTestSquare3D square(0, 0, 10, 10);
  cTestRect2D rect(10, 20, 40, 30);
  auto picture = [&](bool is3D, cAtom *element, int width, int height) {
    cDIBDC dib;
    EXPECT_TRUE(dib.Create(width, height));
    EXPECT_TRUE(RenderViewToDIB(is3D, element, dib, nullptr));
    return std::vector<uint8_t>(dib.Pixels(), dib.Pixels() + size_t(dib.Stride()) * height);
  };
  const std::vector<uint8_t> square3D = picture(true, &square, 96, 72);
  const std::vector<uint8_t> rect2D = picture(false, &rect, 96, 72);
  EXPECT_EQ(picture(true, &square, 96, 72), square3D) << "after a 2D picture";
  EXPECT_EQ(picture(false, &rect, 96, 72), rect2D) << "after a 3D picture";
  picture(true, &square, 40, 30);
  EXPECT_EQ(picture(true, &square, 96, 72), square3D) << "after a picture of another size";
  EXPECT_NE(square3D, rect2D);
}

// Pictures drawn together are tiles of one buffer: over several rows of tiles and several passes
// (tiles drawn again in a later pass), each is its element's own off-screen picture, pixel for
// pixel inside its outermost ring, in 3D and in 2D.
TEST_F(OffscreenRender, PicturesDrawnTogetherAreEachTheirOwnPictureOverRowsAndPasses)
{
  for (const bool is3D : {true, false}) {
    SCOPED_TRACE(is3D ? "3D" : "2D");
    std::vector<std::unique_ptr<cAtom>> shapes;
    for (int i = 0; i < 5; ++i) { // 400 pixels: two tiles a row, four a pass
      if (is3D)
        shapes.push_back(std::make_unique<cTestSquare3D>(-10.0f - 7 * i, -10, 10, 5.0f + 9 * i));
      else
        shapes.push_back(std::make_unique<cTestRect2D>(10.0f - 3 * i, 20, 40, 30.0f + 8 * i));
    }
    std::vector<cAtom *> elements;
    std::vector<std::unique_ptr<cDIBDC>> pictures;
    std::vector<cDIBDC *> targets;
    for (auto &shape : shapes) {
      elements.push_back(shape.get());
      pictures.push_back(std::make_unique<cDIBDC>());
      ASSERT_TRUE(pictures.back()->Create(400, 400));
      targets.push_back(pictures.back().get());
    }
    const mdlt::GlBinding caller = mdlt::GlBackend().Current();
    EXPECT_EQ(RenderViewsToDIBs(is3D, elements, targets), std::vector<bool>(5, true));
    EXPECT_EQ(mdlt::GlBackend().Current().context, caller.context);
    for (size_t i = 0; i < shapes.size(); ++i) {
      SCOPED_TRACE(i);
      cDIBDC own;
      ASSERT_TRUE(own.Create(400, 400));
      cPBuffer buffer;
      ASSERT_TRUE(RenderViewToDIB(is3D, shapes[i].get(), own, &buffer));
      const std::vector<int> background = Bgr(own, 2, 2);
      int differing = 0, shown = 0;
      for (int y = 1; y < 399; ++y) {
        differing += std::memcmp(pictures[i]->Row(y) + 3, own.Row(y) + 3, 3 * 398) != 0;
        for (int x = 1; x < 399; ++x)
          shown += std::memcmp(own.Row(y) + 3 * x, own.Row(2) + 6, 3) != 0;
      }
      EXPECT_EQ(differing, 0) << "rows that differ";
      EXPECT_GT(shown, 400) << "the shape shows";
      EXPECT_EQ(Bgr(*pictures[i], 2, 2), background) << "the background where nothing is drawn";
    }
  }
}

// A back end that cannot make a context; everything else is the real one's.
class cNoContextBackend : public mdlt::cGlBackend {
public:
  explicit cNoContextBackend(mdlt::cGlBackend &real) : real(real) {}
  const char *Name() const override { return "none"; }
  std::unique_ptr<mdlt::cGlRenderContext> CreateContext(const mdlt::GlContextRequest &, std::string *error) override
  {
    if (error)
      *error = "no context here";
    return nullptr;
  }
  mdlt::GlBinding Current() const override { return real.Current(); }
  bool Restore(const mdlt::GlBinding &b) override { return real.Restore(b); }
  std::string PlatformExtensions() const override { return real.PlatformExtensions(); }
  std::vector<mdlt::GlPixelFormat> PixelFormats() const override { return real.PixelFormats(); }
  bool CurrentPixelFormat(mdlt::GlPixelFormat &f) const override { return real.CurrentPixelFormat(f); }
  mdlt::cGlBackend &real;
};

TEST_F(OffscreenRender, NoTargetAnswersFalseWithTheDibUntouched)
{
  cTestRect2D rect(0, 0, 10, 10);
  cDIBDC dib;
  ASSERT_TRUE(dib.Create(32, 24));
  for (int y = 0; y < 24; ++y)
    std::fill(dib.Row(y), dib.Row(y) + 3 * 32, uint8_t(17 + y));
  const std::vector<uint8_t> pattern(dib.Pixels(), dib.Pixels() + size_t(dib.Stride()) * 24);
  const mdlt::GlBinding caller = mdlt::GlBackend().Current();

  cNoContextBackend none(mdlt::GlBackend());
  mdlt::cGlBackend *previous = mdlt::SetGlBackend(&none);
  cPBuffer buffer;
  const bool withBuffer = RenderViewToDIB(false, &rect, dib, &buffer);
  const bool withoutBuffer = RenderViewToDIB(true, &rect, dib, nullptr);
  mdlt::SetGlBackend(previous);

  EXPECT_FALSE(withBuffer);
  EXPECT_FALSE(withoutBuffer);
  EXPECT_FALSE(buffer.IsOpen());
  EXPECT_EQ(std::vector<uint8_t>(dib.Pixels(), dib.Pixels() + pattern.size()), pattern);
  EXPECT_EQ(mdlt::GlBackend().Current().context, caller.context);

  cDIBDC empty;
  EXPECT_FALSE(RenderViewToDIB(false, &rect, empty, nullptr));
  EXPECT_FALSE(ReadViewIntoDIB(false, &rect, empty));
}

TEST_F(OffscreenRender, SceneElementDrawsThePageItNamesOrAnEmptyScene)
{
  cOglScene2D scene;
  scene.SetSceneName("PLAN");
  scene.camera.kind = kViewPerspective;
  scene.camera.target[0] = scene.camera.target[1] = scene.camera.target[2] = 0;
  scene.camera.distance = 10;
  scene.camera.zoom = 0.03f;
  auto page = std::make_unique<cAtomList>();
  page->Append(new cTestSquare3D(-2, -2, 2, 2));
  struct cPages : cPage3DLookup {
    cAtomList *Find3DPageElements(const std::string &name) override
    {
      asked = name;
      return name == "PLAN" ? page : nullptr;
    }
    void NoteLastPicked3DPoint(const float *) override {}
    cAtomList *page = nullptr;
    std::string asked;
  } pages;
  pages.page = page.get();
  std::string &asked = pages.asked;
  cPage3DLookup *previous = SetPage3DLookup(&pages);
  struct Case {
    const char *name;
    int32_t style;
    bool drawn;
  };
  const Case cases[] = {{"PLAN", 0, true}, {"PLAN", 1, true}, {"GONE", 0, false}, {"GONE", 1, false}};
  for (const Case &c : cases) {
    scene.SetSceneName(c.name);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(RenderViewInto(true, &scene, 160, 120, c.style)) << c.name << c.style;
    EXPECT_EQ(asked, c.name);
    Capture();
    int dark = 0, green = 0;
    for (int y = 0; y < 120; y += 2)
      for (int x = 0; x < 160; x += 2) {
        const auto p = Pixel(x, y);
        dark += p[0] + p[1] + p[2] < 200;
        green += p[0] < 50 && p[1] > 200 && p[2] < 50;
      }
    EXPECT_EQ(green, 0) << "the scene picture clears the target";
    if (c.drawn)
      EXPECT_GT(dark, 20) << c.name << c.style;
    else
      EXPECT_EQ(dark, 0) << c.name << c.style;
  }
  SetPage3DLookup(previous);
}

} // namespace
