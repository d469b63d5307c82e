// The mode table, SetDrawMode and the plain drawing mode, drawn into a headless context.
#include "OglTestSupport.h"

#include "CurveEmitters.h"
#include "ProgramSettings.h"
#include "GlTestFixture.h"
#include "cGlTrapCall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A mode that records what reaches it instead of drawing.
class cRecordingTrap : public cGlTrapCall {
public:
  void BeginMode() override { log.push_back("BeginMode"); }
  void EndMode() override { log.push_back("EndMode"); }
  void Vertex3d(double x, double y, double z, bool newContour) override
  {
    // Coordinates are cut to whole numbers, so tests that compare these strings must pass
    // integers: Vertex3d(1, 2, 3, false) logs "Vertex 1 2 3", and a set contour flag appends "
    // new".
    log.push_back("Vertex " + std::to_string(int(x)) + " " + std::to_string(int(y)) + " " + std::to_string(int(z)) +
                  (newContour ? " new" : ""));
  }
  std::vector<std::string> log;
};

// Global because RecordFlags is a plain function with nowhere else to keep results; SetUp clears
// it so that entries do not pass between tests.
std::vector<std::string> g_flagLog;
void RecordFlags(cGlTrapCall *object, uint64_t flags, void *callback)
{
  // The entry starts with the number of calls the recorder had already logged, which is what lets
  // a test check the order. The cast holds only while the slot's object is a cRecordingTrap.
  g_flagLog.push_back(std::to_string(static_cast<cRecordingTrap *>(object)->log.size()) + " " +
                      std::to_string(flags) + (callback ? " cb" : ""));
}

class DrawModeTest : public mdlt::testing::GlTestFixture {
protected:
  void SetUp() override
  {
    GlTestFixture::SetUp();
    glViewport(0, 0, gl->Width(), gl->Height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit equals one pixel and the origin is at the lower left, so a vertex at 20.5 lies on
    // the centre of pixel 20. The pixel positions and line coordinates expected below depend on
    // this.
    glOrtho(0, gl->Width(), 0, gl->Height(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    g_flagLog.clear();
  }
  void TearDown() override
  {
    // The settings are global and several tests change them; without this reset, a printing or
    // technoMask value would reach the next test.
    ProgramSettings() = cProgramSettings{};
    SetDrawMode(0);
    GlTestFixture::TearDown();
  }
};

TEST_F(DrawModeTest, RefusesModesOutsideTheTableAndEmptySlots)
{
  cTraceCapture trace;
  ASSERT_TRUE(SetDrawMode(0));
  cGlTrapCall *before = CurrentTrap;
  // Documents store the mode number: a damaged one must never index past the table.
  for (int32_t mode : {-1, 19, 1000, INT32_MIN, INT32_MAX}) {
    EXPECT_FALSE(SetDrawMode(mode)) << mode;
    EXPECT_EQ(CurrentDrawMode, 0);
    EXPECT_EQ(CurrentTrap, before);
  }
  // One message for each of the five numbers above; 19 and -1 are the nearest ones past either end
  // of the table.
  EXPECT_EQ(trace.Count("invalid drawing mode"), 5);
  // A mode whose class is not installed is refused the same way.
  cModeSlotGuard empty(3, nullptr);
  EXPECT_FALSE(SetDrawMode(3));
  EXPECT_EQ(trace.Count("drawing mode 3 is not available"), 1);
  EXPECT_EQ(CurrentTrap, before);
  // The plain mode's slot is fixed.
  EXPECT_EQ(RegisterDrawMode(0, nullptr), nullptr);
  EXPECT_EQ(DrawModeObject(0), &PlainTrap());
}

TEST_F(DrawModeTest, SwitchingEndsTheOldModeBeginsTheNewOneThenHandsFlags)
{
  cRecordingTrap recorder;
  cModeSlotGuard slot(12, &recorder, RecordFlags);
  // The recorder's address serves here only as a callback that is not null; RecordFlags tests it
  // and never calls it.
  ASSERT_TRUE(SetDrawMode(12, 7, &recorder));
  EXPECT_EQ(CurrentTrap, &recorder);
  EXPECT_EQ(CurrentDrawMode, 12);
  ASSERT_EQ(recorder.log, std::vector<std::string>{"BeginMode"});
  // Flags come after BeginMode (the recorder had logged one call when they arrived).
  EXPECT_EQ(g_flagLog, std::vector<std::string>{"1 7 cb"});

  // Selecting the current mode again ends and restarts it.
  ASSERT_TRUE(SetDrawMode(12));
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"BeginMode", "EndMode", "BeginMode"}));

  // Callers restore the previous mode themselves.
  const int32_t previous = 0;
  ASSERT_TRUE(SetDrawMode(previous));
  EXPECT_EQ(recorder.log.back(), "EndMode");
  EXPECT_EQ(CurrentTrap, &PlainTrap());
}

TEST_F(DrawModeTest, PassStateAndShaderHookAreResetBySetDrawMode)
{
  cRecordingTrap shader, glass;
  cModeSlotGuard s9(9, &shader), s10(10, &glass);
  // Planted before the switch: if SetDrawMode left it in place, the ShaderHook(1) call below would
  // fail the test.
  ShaderHook = [](int32_t) { FAIL() << "hook of an earlier mode called"; };
  ASSERT_TRUE(SetDrawMode(9, 2));
  EXPECT_EQ(TransparencyPass, 1);
  ShaderHook(1); // the do-nothing hook
  // Flags 0 select pass 2, with blending on and depth writes off, while flags 2 select pass 1.
  // Selecting mode 10 again with flags 2 must therefore undo the blending set here.
  ASSERT_TRUE(SetDrawMode(10, 0));
  EXPECT_EQ(TransparencyPass, 2);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  // Starts as GL_TRUE so that a query that writes nothing cannot satisfy the check.
  GLboolean depthWrites = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
  EXPECT_FALSE(depthWrites);
  ASSERT_TRUE(SetDrawMode(10, 2));
  EXPECT_EQ(TransparencyPass, 1);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  ASSERT_TRUE(SetDrawMode(0));
  EXPECT_EQ(TransparencyPass, 0);
}

TEST_F(DrawModeTest, PlainModeDrawsTheTriangleOutlineInItsGrey)
{
  ASSERT_TRUE(SetDrawMode(0));
  cGlTrapCall *trap = CurrentTrap;
  trap->SetGrayLevel(200);
  trap->SetMaterial(nullptr, false);
  trap->BeginTriangles();
  // Half coordinates run the edges through pixel centres: the bottom edge at y = 20.5 lights row
  // 20.
  trap->Vertex3d(20.5, 20.5, 0, false);
  trap->Vertex3d(200.5, 20.5, 0, false);
  trap->Vertex3d(20.5, 200.5, 0, false);
  trap->End();
  glFinish();
  Capture();
  EXPECT_TRUE(mdlt::testing::RgbNear(Pixel(100, 20), 200, 200, 200));  // bottom edge
  EXPECT_TRUE(mdlt::testing::RgbNear(Pixel(20, 100), 200, 200, 200));  // left edge
  // The hypotenuse satisfies x + y = 221, and the centre of pixel (110, 110) gives 110.5 + 110.5 =
  // 221. The neighbours and the wide tolerance of 60 allow for differences in how a diagonal is
  // rasterised.
  EXPECT_TRUE(mdlt::testing::RgbNear(Pixel(110, 110), 200, 200, 200, 60) ||
              mdlt::testing::RgbNear(Pixel(111, 110), 200, 200, 200, 60) ||
              mdlt::testing::RgbNear(Pixel(110, 111), 200, 200, 200, 60)); // hypotenuse
  EXPECT_TRUE(mdlt::testing::RgbNear(Pixel(60, 60), 0, 0, 0));  // interior stays empty: outlines only
  EXPECT_TRUE(mdlt::testing::RgbNear(Pixel(150, 150), 0, 0, 0)); // outside
}

TEST_F(DrawModeTest, PlainModeDrawsEachContourAsItsOwnLoop)
{
  ASSERT_TRUE(SetDrawMode(0));
  cGlTrapCall *trap = CurrentTrap;
  // Feedback returns the lines as coordinates instead of pixels, so edges can be counted and
  // compared exactly.
  const auto lines = ParseFeedbackLines(Feedback([&] {
    // Two contours of a general polygon: the second started by a flagged vertex.
    trap->BeginContour();
    trap->Vertex3d(10, 10, 0, false);
    trap->Vertex3d(100, 10, 0, false);
    trap->Vertex3d(100, 100, 0, false);
    trap->Vertex3d(10, 100, 0, false);
    // The flag alone closes the first loop and opens the second; there is no second BeginContour.
    trap->Vertex3d(30, 30, 0, true);
    const float p[3] = {60, 30, 0};
    trap->VertexEdge(p, false);
    trap->Vertex3d(60, 60, 0, false);
    trap->End();
    // Outside an open polygon the new-contour flag is an ordinary vertex.
    trap->BeginLineStrip();
    trap->Vertex3d(5, 5, 0, false);
    trap->Vertex3d(6, 200, 0, true);
    trap->Vertex3d(200, 200, 0, true);
    trap->End();
  }));
  auto has = [&](float x0, float y0, float x1, float y1) {
    for (size_t i = 0; i < lines.segments.size(); i += 4) {
      const float *q = &lines.segments[i];
      // A segment matches in either direction, since the order of its ends does not matter here.
      if ((q[0] == x0 && q[1] == y0 && q[2] == x1 && q[3] == y1) || (q[0] == x1 && q[1] == y1 && q[2] == x0 && q[3] == y0))
        return true;
    }
    return false;
  };
  EXPECT_EQ(lines.segments.size() / 4, 4u + 3u + 2u); // closed loops of 4 and 3, strip of 2
  EXPECT_TRUE(has(10, 100, 10, 10)); // the first loop closes on itself
  EXPECT_TRUE(has(60, 60, 30, 30));  // and so does the second
  EXPECT_FALSE(has(10, 100, 30, 30)); // no edge between the contours
  EXPECT_TRUE(has(5, 5, 6, 200));     // the strip goes on through flagged vertices
  EXPECT_TRUE(has(6, 200, 200, 200));
  EXPECT_FALSE(trap->polygonOpen);
}

TEST_F(DrawModeTest, EmulatedArraysGoThroughTheModesOwnOperations)
{
  // The length of a row tells which operation made it: two values for a texture coordinate, three
  // for a normal, four for a position, whose last value is a marker 1.
  struct cArrayRecorder : cGlTrapCall {
    void TexCoord(double s, double t) override { log.push_back({float(s), float(t)}); }
    void Normal(const float n[3]) override { log.push_back({n[0], n[1], n[2]}); }
    void Vertex3fv(const float p[3]) override { log.push_back({p[0], p[1], p[2], 1}); }
    std::vector<std::vector<float>> log;
  } recorder;
  // Each record holds s, t, the normal, then the position.
  const float records[3][8] = {{0.1f, 0.2f, 0, 0, 1, 1, 2, 3}, {0.3f, 0.4f, 0, 1, 0, 4, 5, 6}, {0.5f, 0.6f, 1, 0, 0, 7, 8, 9}};
  recorder.SetVertexArray({&records[0][0], 3});
  ProgramSettings().technoMask |= kTechnoNotUseInterleavedArray;
  const uint32_t indices[] = {2, 0, 7 /* beyond the array: skipped */};
  recorder.DrawElements(GL_TRIANGLES, 3, indices);
  // Two usable indices make three calls each: rows 0 to 2 come from record 2 and rows 3 to 5 from
  // record 0, in index order.
  ASSERT_EQ(recorder.log.size(), 6u);
  EXPECT_EQ(recorder.log[0], (std::vector<float>{0.5f, 0.6f}));
  EXPECT_EQ(recorder.log[1], (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(recorder.log[2], (std::vector<float>{7, 8, 9, 1}));
  EXPECT_EQ(recorder.log[5], (std::vector<float>{1, 2, 3, 1}));
  // A count of 0 is an empty begin/end pair, which OpenGL accepts.
  recorder.DrawElements(GL_TRIANGLES, 0, nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  recorder.log.clear();
  // Starts at record 1 and takes two records, so row 2 is the position of record 1.
  recorder.DrawArrays(GL_LINES, 1, 2);
  ASSERT_EQ(recorder.log.size(), 6u);
  EXPECT_EQ(recorder.log[2], (std::vector<float>{4, 5, 6, 1}));
}

TEST_F(DrawModeTest, InterleavedAndEmulatedArraysDrawTheSamePixels)
{
  const float records[4][8] = {{0, 0, 0, 0, 1, 30, 30, 0}, {0, 0, 0, 0, 1, 220, 40, 0}, {0, 0, 0, 0, 1, 200, 210, 0},
                               {0, 0, 0, 0, 1, 40, 180, 0}};
  const uint32_t indices[] = {0, 1, 2, 3};
  std::vector<uint8_t> images[2];
  for (int pass = 0; pass < 2; ++pass) {
    ProgramSettings().technoMask = pass ? kTechnoNotUseInterleavedArray : 0;
    ASSERT_TRUE(SetDrawMode(0));
    glClear(GL_COLOR_BUFFER_BIT);
    CurrentTrap->SetGrayLevel(255);
    CurrentTrap->SetMaterial(nullptr, false);
    CurrentTrap->SetVertexArray({&records[0][0], 4});
    CurrentTrap->DrawElements(GL_LINE_LOOP, 4, indices);
    // Client array state belongs to the context; switched off here, nothing enabled in the first
    // pass can affect the second.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glFinish();
    images[pass] = gl->ReadPixelsRGBA();
  }
  size_t lit = 0;
  for (size_t i = 0; i < images[0].size(); i += 4)
    lit += images[0][i] > 128;
  // Two blank images would also be equal, so the outline must be present first. Its edges span
  // about 190 + 170 + 160 + 150 = 670 pixels, well over 500.
  EXPECT_GT(lit, 500u);
  EXPECT_TRUE(images[0] == images[1]);
}

TEST_F(DrawModeTest, LineWidthIsScaledWhilePrinting)
{
  PlainTrap().LineWidth(1.5f);
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_FLOAT_EQ(width, 1.5f);
  // From here the requested width is multiplied by lineWidthPrinting: 1.5 * 2 = 3.
  ProgramSettings().printing = true;
  ProgramSettings().lineWidthPrinting = 2;
  PlainTrap().LineWidth(1.5f);
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_FLOAT_EQ(width, 3.0f);
}

TEST_F(DrawModeTest, CurvePointsOfTheCoreReachTheCurrentMode)
{
  cRecordingTrap recorder;
  cModeSlotGuard slot(17, &recorder);
  ASSERT_TRUE(SetDrawMode(17));
  TrapVertexCallback(1, 2, 3, nullptr);
  // The missing " new" also shows that a curve point arrives as an ordinary vertex.
  EXPECT_EQ(recorder.log.back(), "Vertex 1 2 3");
}

TEST(TrapVertexStore, RecordsKeepTheirAddressesWhileTheStoreGrows)
{
  cTrapVertexStore store;
  // Both addresses are taken before the store grows; callers may hold such pointers while further
  // vertices are added, so growth must not move records.
  TrapVertex *first = &store.At(0);
  TrapVertex *last = &store.At(4095);
  first->x = 1;
  // Writes only y, so the x set through the old pointer must still be 1 afterwards.
  for (int32_t i = 0; i < 100000; ++i)
    store.At(i).y = i;
  EXPECT_EQ(&store.At(0), first);
  EXPECT_EQ(&store.At(4095), last);
  EXPECT_EQ(first->x, 1);
  EXPECT_EQ(store.At(99999).y, 99999);
  EXPECT_GE(store.Capacity(), 100000);
}

} // namespace
