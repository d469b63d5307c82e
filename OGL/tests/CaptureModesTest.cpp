// The capture modes: triangles (11), macro primitives (12), the function mode (17), the macro's
// stored stream, replay and conversions, and the edge-crossing snap.
#include "EdgeSnap.h"
#include "OglTestSupport.h"
#include "StreamSceneMacro.h"
#include "TrapTestElements.h"
#include "cColor3D.h"
#include "cGlFunc.h"
#include "cGlMacro.h"
#include "cGlTrapPrimitive.h"
#include "cGlTrapTriangle.h"
#include "cMemArc.h"
#include "cOglScene2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs drawing calls through the capture modes and compares what comes out with hand-worked
// results. SetDrawMode picks a mode and makes its trap the CurrentTrap; a test then sets state,
// sends a primitive between a Begin call and End, and takes the result: a linked list of triangles
// in mode 11, a cGlMacro in mode 12, calls to a receiver function in mode 17. Most tests send
// vertices whose x is their number, so the captured x values spell out order and winding.
// Receivers are plain functions, so their results go to globals that must be cleared before a
// drawing. The last part snaps a point to the crossings of two boxes.
std::vector<uint8_t> BytesOf(cMemArc &arc)
{
  const unsigned char *data = arc.Data();
  return data ? std::vector<uint8_t>(data, data + arc.Size()) : std::vector<uint8_t>{};
}

// Vertex i of a test primitive sits at x = i (and on a small parabola so that no three are in line).
void Vertices(cGlTrapCall &trap, int n, int offset = 0)
{
  // y starts at 1, so vertex 0 is (0, 1, 0) and does not weld with the origin that a macro adds to
  // its vertices. With offset 10, three vertices get the numbers 10, 11 and 12.
  for (int i = 0; i < n; ++i)
    trap.Vertex3d(i + offset, 0.25 * (i + offset) * (i + offset) + 1, 0, false);
}

// The kinds have the values of OpenGL's own primitive constants, GL_LINES = 1 to GL_POLYGON = 9.
// The same numbers come back as record kinds in mode 12 and as delivery kinds in mode 17, so the
// tables can state them directly.
void BeginKind(cGlTrapCall &trap, int kind)
{
  switch (kind) {
  case 1: trap.BeginLines(); break;
  case 2: trap.BeginLineLoop(); break;
  case 3: trap.BeginLineStrip(); break;
  case 4: trap.BeginTriangles(); break;
  case 5: trap.BeginTriangleStrip(); break;
  case 6: trap.BeginTriangleFan(); break;
  case 7: trap.BeginQuads(); break;
  case 8: trap.BeginQuadStrip(); break;
  default: trap.BeginPolygon(); break;
  }
}

// Triangles of the capture in the order they were made, each as the x of its three vertices.
std::vector<std::vector<int>> CapturedOrder(CapturedTriangle *head)
{
  std::vector<std::vector<int>> out;
  // The list starts with the newest triangle, so each one is inserted at the front to get the
  // order of making back.
  for (CapturedTriangle *t = head; t; t = t->next)
    out.insert(out.begin(), {int(std::lround(t->p[0][0])), int(std::lround(t->p[1][0])), int(std::lround(t->p[2][0]))});
  return out;
}

// Half the length of the cross product of two edges. For (0,0,0), (4,0,0), (0,4,0) the product is
// (0, 0, 16) and the area 8. The result has no sign, so winding has to be tested elsewhere.
double TriangleArea(const float a[3], const float b[3], const float c[3])
{
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double x = u[1] * v[2] - u[2] * v[1], y = u[2] * v[0] - u[0] * v[2], z = u[0] * v[1] - u[1] * v[0];
  return 0.5 * std::sqrt(x * x + y * y + z * z);
}

// The sum does not depend on how a polygon was cut up, which a tessellator is free to choose, but
// it does grow when triangles overlap or a hole is filled.
double CapturedArea(CapturedTriangle *head)
{
  double area = 0;
  for (CapturedTriangle *t = head; t; t = t->next)
    area += TriangleArea(t->p[0], t->p[1], t->p[2]);
  return area;
}

// A square of side 4 with a square hole of side 2, as two contours.
void HoledSquare(cGlTrapCall &trap)
{
  // The outer contour runs counter-clockwise and the inner one clockwise. The area left is 16 - 4
  // = 12, the number the tests below expect.
  const double outer[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, inner[4][2] = {{1, 1}, {1, 3}, {3, 3}, {3, 1}};
  // BeginContour also opens the polygon: no BeginPolygon comes before it, and the one End closes
  // both contours together.
  trap.BeginContour();
  for (auto &p : outer)
    trap.Vertex3d(p[0], p[1], 0, false);
  trap.BeginContour();
  for (auto &p : inner)
    trap.Vertex3d(p[0], p[1], 0, false);
  trap.End();
}

// Holds the element that the mode 17 tests pass to BeginElement; as a member it outlives the
// drawing calls of the test that refers to it.
class cCaptureTest : public cDrawModeFixture {
protected:
  cTestPolygon element; // the current element of the function mode
};

// ---- mode 11 ------------------------------------------------------------------------------------

TEST_F(cCaptureTest, TriangleCaptureSplitsEveryKindInItsOrder)
{
  struct Case {
    int kind, n;
    std::vector<std::vector<int>> triangles;
  };
  // Seven vertices sent as triangles give two of them, and the seventh is dropped. In a strip the
  // second triangle is {2, 1, 3} rather than {1, 2, 3}, which keeps its turning equal to the first
  // one's. Lines and line strips have no surface and give nothing.
  const Case cases[] = {
      {4, 7, {{0, 1, 2}, {3, 4, 5}}},
      {5, 5, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}}, // strips alternate as OpenGL's do
      {6, 5, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
      {7, 8, {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}}},
      {8, 6, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {4, 3, 5}}},
      {9, 5, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
      {1, 4, {}},
      {3, 4, {}},
  };
  for (const Case &c : cases) {
    // Choosing the mode again starts an empty capture; otherwise the triangles of the previous
    // kind would still be in the list.
    ASSERT_TRUE(SetDrawMode(11));
    cGlTrapCall &trap = *CurrentTrap;
    BeginKind(trap, c.kind);
    Vertices(trap, c.n);
    trap.End();
    EXPECT_EQ(CapturedOrder(trap.TakeTriangles()), c.triangles) << "kind " << c.kind;
  }
}

// Arrays drawn by elements (DrawElements, DrawArrays): a quad strip gives both triangles of each
// quad in GL's winding (it used to give none), and every call starts its primitive afresh, so a
// strip after an odd one keeps its own parity.
TEST_F(cCaptureTest, TriangleCaptureOfArraysStartsEachPrimitiveAfresh)
{
  // Eight floats a vertex with the position in the last three; the first five are alike for all
  // six vertices. The 6 given to SetVertexArray counts vertices, not floats.
  std::vector<float> records;
  for (int i = 0; i < 6; ++i)
    records.insert(records.end(), {0, 0, 0, 0, 1, float(i), float(0.25 * i * i + 1), 0});
  const uint32_t indices[] = {0, 1, 2, 3, 4, 5};
  ASSERT_TRUE(SetDrawMode(11));
  cGlTrapCall &trap = *CurrentTrap;
  trap.SetVertexArray({records.data(), 6});
  trap.DrawElements(8, 6, indices);
  // Quad 0, 1, 3, 2 is cut along 0-3 here, whereas the same strip sent vertex by vertex gives {0,
  // 1, 2}, {2, 1, 3}, cut along 1-2. Both turn the same way, but the lists are not
  // interchangeable.
  EXPECT_EQ(CapturedOrder(trap.TakeTriangles()), (std::vector<std::vector<int>>{{0, 1, 3}, {0, 3, 2}, {2, 3, 5}, {2, 5, 4}}));
  ASSERT_TRUE(SetDrawMode(11));
  cGlTrapCall &again = *CurrentTrap;
  again.SetVertexArray({records.data(), 6});
  again.DrawElements(5, 4, indices);
  // Starts at vertex 2 and takes three, so it adds just {2, 3, 4}. Vertices left over from the
  // strip before would join with 2 and 3 and add further triangles.
  again.DrawArrays(5, 2, 3);
  EXPECT_EQ(CapturedOrder(again.TakeTriangles()), (std::vector<std::vector<int>>{{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}));
}

// Strips are captured in OpenGL's orientation: with back faces culled, the captured triangles
// cover exactly what OpenGL draws of the strip itself, for a strip facing the viewer (drawn
// whole) and one facing away (drawn not at all); the faces agree with the normal sent.
TEST_F(cCaptureTest, CapturedStripsFaceAsOpenGLDrawsThem)
{
  struct Case {
    const char *name;
    int kind;
    bool towardViewer;
  };
  const Case cases[] = {{"strip facing the viewer", 5, true},
                        {"strip facing away", 5, false},
                        {"quad strip facing the viewer", 8, true},
                        {"quad strip facing away", 8, false}};
  // Counts lit pixels by their red value alone, which is enough because the shapes are drawn in
  // white.
  const auto litPixels = [this] {
    std::vector<uint8_t> rgba(size_t(gl->Width()) * size_t(gl->Height()) * 4);
    glReadPixels(0, 0, gl->Width(), gl->Height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int n = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
      n += rgba[i] > 128;
    return n;
  };
  for (const Case &c : cases) {
    // A zigzag of six points, from the top row to the bottom one (counter-clockwise first
    // triangle) or the other way.
    std::vector<std::array<float, 3>> zigzag;
    // Points come in pairs with the same x: (10, 40), (10, 10), (25, 40) and so on when facing the
    // viewer. The first triangle's edges are (0, -30) and (15, 0), whose cross product is +450,
    // counter-clockwise; with top and bottom exchanged it is -450.
    for (int i = 0; i < 6; ++i)
      zigzag.push_back({10.0f + 15.0f * float(i / 2), ((i % 2 == 0) == c.towardViewer) ? 40.0f : 10.0f, 0});
    const float normal[3] = {0, 0, c.towardViewer ? 1.0f : -1.0f};
    ASSERT_TRUE(SetDrawMode(11));
    cGlTrapCall &trap = *CurrentTrap;
    trap.Normal(normal);
    BeginKind(trap, c.kind);
    for (const auto &p : zigzag)
      trap.Vertex3d(p[0], p[1], p[2], false);
    trap.End();
    // The corners are copied out because the triangle cells belong to the trap, and the drawing
    // below changes the mode.
    std::vector<std::array<std::array<float, 3>, 3>> captured;
    for (CapturedTriangle *t = trap.TakeTriangles(); t; t = t->next) {
      captured.push_back({{{t->p[0][0], t->p[0][1], t->p[0][2]}, {t->p[1][0], t->p[1][1], t->p[1][2]},
                           {t->p[2][0], t->p[2][1], t->p[2][2]}}});
      const float ux = t->p[1][0] - t->p[0][0], uy = t->p[1][1] - t->p[0][1];
      const float vx = t->p[2][0] - t->p[0][0], vy = t->p[2][1] - t->p[0][1];
      // The z of the cross product must have the sign of the normal's z, so that the winding and
      // the normal name the same side as the front.
      EXPECT_GT((ux * vy - uy * vx) * normal[2], 0) << c.name;
    }
    // Six vertices make four strip triangles, or two quads of two triangles each.
    EXPECT_EQ(captured.size(), 4u) << c.name;
    ASSERT_TRUE(SetDrawMode(0));
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, gl->Width(), 0, gl->Height(), -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glColor3f(1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(c.kind == 5 ? GL_TRIANGLE_STRIP : GL_QUAD_STRIP);
    for (const auto &p : zigzag)
      glVertex3fv(p.data());
    glEnd();
    const int drawn = litPixels();
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    for (const auto &t : captured)
      for (const auto &p : t)
        glVertex3fv(p.data());
    glEnd();
    EXPECT_EQ(litPixels(), drawn) << c.name;
    // Facing away, both counts are 0 and would agree even if nothing could be drawn at all. This
    // line requires pixels for the front-facing strips and none for the others.
    EXPECT_EQ(drawn > 0, c.towardViewer) << c.name;
    glDisable(GL_CULL_FACE);
  }
}

TEST_F(cCaptureTest, TriangleCellsCarryTransformedPointsNormalsMaterialAndAspectFlag)
{
  ASSERT_TRUE(SetDrawMode(11));
  auto &trap = static_cast<cGlTrapTriangle &>(*CurrentTrap);
  trap.LoadIdentity();
  trap.Translate(10, 20, 30);
  cColor3D material;
  // The second argument comes back as kTriangleIgnoreAspect in the flags of the cell. The cell
  // holds the address of the material, not a copy, so the colour has to live as long as the
  // triangles are used.
  trap.SetMaterial(&material, true);
  const float n[3] = {0, 0, 1};
  trap.Normal(n);
  trap.TexCoord(0.5, 0.25);
  trap.BeginTriangles();
  trap.Vertex3d(0, 0, 0, false);
  trap.Vertex3d(1, 0, 0, false);
  trap.Vertex3d(0, 1, 0, false);
  trap.End();
  CapturedTriangle *t = trap.TakeTriangles();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->next, nullptr);
  // Vertex 1 is (1, 0, 0) moved by (10, 20, 30), so its x is 11; the translation has already been
  // applied in the cell.
  EXPECT_FLOAT_EQ(t->p[1][0], 11);
  EXPECT_FLOAT_EQ(t->p[2][1], 21);
  EXPECT_FLOAT_EQ(t->p[0][2], 30);
  EXPECT_FLOAT_EQ(t->tex[2][0], 0.5f);
  EXPECT_FLOAT_EQ(t->tex[2][1], 0.25f);
  // The normal is packed into 10-bit fields with z in bits 20 to 29. A component of 1 is stored as
  // 510, and x and y are 0. The mask leaves the top two bits out of the comparison.
  EXPECT_EQ(t->normals[0] & 0x3FFFFFFF, 510u << 20);
  EXPECT_EQ(t->material, &material);
  EXPECT_TRUE(t->flags & kTriangleIgnoreAspect);
  // Which vertex holds the extremes: smallest x is vertex 0 or 2 (ties to the later), largest x vertex 1.
  EXPECT_EQ(TriangleMaxVertex(*t, 0), 1);
  EXPECT_EQ(TriangleMinVertex(*t, 0), 2);
}

TEST_F(cCaptureTest, HoledAndLargePolygonsAreCapturedWhole)
{
  ASSERT_TRUE(SetDrawMode(11));
  cGlTrapCall &trap = *CurrentTrap;
  HoledSquare(trap);
  EXPECT_NEAR(CapturedArea(trap.TakeTriangles()), 12.0, 1e-4);

  // 5,000 vertices on a circle: no ring wraps at 4096, as a convex polygon and as a contour.
  const int n = 5000;
  // Area of a regular polygon with n corners on a circle of radius r. For 5,000 corners it is
  // close to 314.16, and a ring that wrapped early would lose a visible part of it.
  const double r = 10, exact = 0.5 * n * r * r * std::sin(2 * M_PI / n);
  for (bool contour : {false, true}) {
    ASSERT_TRUE(SetDrawMode(11));
    contour ? trap.BeginContour() : trap.BeginPolygon();
    for (int i = 0; i < n; ++i)
      trap.Vertex3d(r * std::cos(2 * M_PI * i / n), r * std::sin(2 * M_PI * i / n), 0, false);
    trap.End();
    int count = 0;
    for (CapturedTriangle *t = trap.TakeTriangles(); t; t = t->next)
      ++count;
    // A polygon without holes splits into n - 2 triangles, here 4,998, whether it came as a
    // polygon or as a contour.
    EXPECT_EQ(count, n - 2) << contour;
    // TakeTriangles is called a second time and must give the same list: taking it does not empty
    // the capture.
    EXPECT_NEAR(CapturedArea(trap.TakeTriangles()), exact, 1e-3 * exact) << contour;
  }
}

TEST_F(cCaptureTest, NearlyClearMaterialsGiveNoTrianglesOrRecords)
{
  // The two values lie on either side of the 0.99 limit: at 0.995 the drawing is left out, at 0.98
  // it is kept. Both a plain triangle and a tessellated polygon are sent in mode 11, so a drawing
  // that slipped through on either path would show.
  for (float transmit : {0.995f, 0.98f}) {
    cColor3D glass;
    glass.SetTransmit(transmit);
    const bool kept = transmit < 0.99f;
    ASSERT_TRUE(SetDrawMode(11));
    CurrentTrap->SetMaterial(&glass, false);
    CurrentTrap->BeginTriangles();
    Vertices(*CurrentTrap, 3);
    CurrentTrap->End();
    HoledSquare(*CurrentTrap);
    EXPECT_EQ(CurrentTrap->TakeTriangles() != nullptr, kept) << transmit;

    ASSERT_TRUE(SetDrawMode(12, 0));
    CurrentTrap->SetMaterial(&glass, false);
    CurrentTrap->BeginTriangles();
    Vertices(*CurrentTrap, 3);
    CurrentTrap->End();
    // TakeMacro hands over a raw pointer that the caller owns, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<cGlMacro> macro(CurrentTrap->TakeMacro());
    EXPECT_EQ(!macro->Cells().empty(), kept) << transmit;
  }
}

TEST_F(cCaptureTest, AnExhaustedPoolCountsWhatItDropsAndTracesOnce)
{
  cTraceCapture trace;
  ASSERT_TRUE(SetDrawMode(11));
  auto &trap = static_cast<cGlTrapTriangle &>(*CurrentTrap);
  // One page cannot hold 200 triangles. What does not fit has to be counted, so that the kept and
  // the dropped ones together make 200 again.
  trap.Pool().maxPages = 1;
  trap.BeginTriangles();
  Vertices(trap, 3 * 200);
  trap.End();
  int kept = 0;
  for (CapturedTriangle *t = trap.TakeTriangles(); t; t = t->next)
    ++kept;
  EXPECT_GT(kept, 0);
  EXPECT_EQ(uint64_t(kept) + trap.DroppedTriangles(), 200u);
  EXPECT_EQ(trace.Count("cell pool is exhausted"), 1);
  // The limit is lifted because the trap object stays in use after this capture; the reference is
  // still read after the next SetDrawMode.
  trap.Pool().maxPages = SIZE_MAX;
  ASSERT_TRUE(SetDrawMode(11));
  EXPECT_EQ(trap.DroppedTriangles(), 0u); // counted per capture
}

// ---- mode 12 ------------------------------------------------------------------------------------

struct cRecord {
  int32_t kind;
  std::vector<uint32_t> vertices; // vertex cells
  bool operator==(const cRecord &) const = default;
};

// Unpacks the cell stream. A record starts with a cell holding the kind in its low 16 bits and the
// length in its high 16, counted in cells and including this header and the colour cell after it.
// A header of 4 | 5 << 16 is therefore kind 4 with 5 - 2 = 3 vertex cells.
std::vector<cRecord> Records(const cGlMacro &macro)
{
  std::vector<cRecord> out;
  const auto &c = macro.Cells();
  for (size_t at = 0; at < c.size();) {
    const size_t length = c[at] >> 16;
    // A length of 0 would keep the loop in place, and a length of 1 would make a vertex range that
    // ends before it begins.
    if (length < 2)
      break;
    out.push_back({int32_t(c[at] & 0xFFFF), std::vector<uint32_t>(c.begin() + at + 2, c.begin() + at + length)});
    at += length;
  }
  return out;
}

// Flags 0 keep the primitive kinds, lines included; flags 1 keep surfaces and split them into
// convex pieces. The mode is checked with EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::unique_ptr<cGlMacro> CaptureMacro(uint64_t flags, const std::function<void(cGlTrapCall &)> &draw)
{
  EXPECT_TRUE(SetDrawMode(12, flags));
  draw(*CurrentTrap);
  return std::unique_ptr<cGlMacro>(CurrentTrap->TakeMacro());
}

TEST_F(cCaptureTest, PrimitiveCaptureKeepsKindsOrSplitsIntoConvexPieces)
{
  struct Case {
    const char *name;
    uint64_t flags;
    std::function<void(cGlTrapCall &)> draw;
    std::vector<int32_t> kinds;
    std::vector<size_t> sizes;
  };
  // Kinds and sizes run in parallel, one entry a record. A strip of five vertices stays one record
  // of five under flags 0 and becomes three fans of three under flags 1.
  const Case cases[] = {
      {"strip kept", 0, [](cGlTrapCall &t) { t.BeginTriangleStrip(); Vertices(t, 5); t.End(); }, {5}, {5}},
      {"line strip kept", 0, [](cGlTrapCall &t) { t.BeginLineStrip(); Vertices(t, 3); t.End(); }, {3}, {3}},
      {"lines ignored for polygons", 1, [](cGlTrapCall &t) { t.BeginLines(); Vertices(t, 4); t.End(); }, {}, {}},
      {"strip split", 1, [](cGlTrapCall &t) { t.BeginTriangleStrip(); Vertices(t, 5); t.End(); },
       {kMacroConvexFan, kMacroConvexFan, kMacroConvexFan}, {3, 3, 3}},
      {"strip with a repeated start", 1,
       [](cGlTrapCall &t) {
         t.BeginTriangleStrip();
         // This is the same point as vertex 0 of the four that follow, so the strip's first
         // triangle has two equal corners and is left out. Two of the three remain.
         t.Vertex3d(0, 1, 0, false);
         Vertices(t, 4);
         t.End();
       },
       {kMacroConvexFan, kMacroConvexFan}, {3, 3}},
      {"quad strip split", 1, [](cGlTrapCall &t) { t.BeginQuadStrip(); Vertices(t, 6); t.End(); },
       {kMacroConvexFan, kMacroConvexFan}, {4, 4}},
      {"quad strip step over a repeated edge", 1,
       [](cGlTrapCall &t) {
         t.BeginQuadStrip();
         // The first quad, 0, 1, 0, 1, folds back onto its own edge and gives no record. The
         // second, 0, 1, 2, 3, is a proper one.
         for (int i : {0, 1, 0, 1, 2, 3})
           t.Vertex3d(i, i % 2, 0, false);
         t.End();
       },
       {kMacroConvexFan}, {4}},
      {"quad strip with a repeated corner", 1,
       [](cGlTrapCall &t) {
         t.BeginQuadStrip();
         // Two corners of the quad fall together, and the piece is recorded as a triangle with
         // three vertices instead of being dropped.
         t.Vertex3d(0, 0, 0.5, false);
         t.Vertex3d(0, 0, 0.5, false);
         t.Vertex3d(1, 0, 0.5, false);
         t.Vertex3d(1, 1, 0.5, false);
         t.End();
       },
       {kMacroConvexFan}, {3}},
      {"quads past four", 0, [](cGlTrapCall &t) { t.BeginQuads(); Vertices(t, 8); t.End(); }, {7, 7}, {4, 4}},
      {"convex pentagon", 0,
       [](cGlTrapCall &t) {
         t.BeginPolygon();
         // 1.2566 is a fifth of a full turn in radians, so the corners form a regular, convex
         // pentagon that needs no splitting.
         for (int i = 0; i < 5; ++i)
           t.Vertex3d(std::cos(i * 1.2566), std::sin(i * 1.2566), 0, false);
         t.End();
       },
       {kMacroConvexFan}, {5}},
      {"pentagon with a hole", 0,
       [](cGlTrapCall &t) {
         t.BeginContour();
         for (int i = 0; i < 5; ++i)
           t.Vertex3d(4 * std::cos(i * 1.2566), 4 * std::sin(i * 1.2566), 0, false);
         t.BeginContour();
         // The negative angle makes the triangular hole run clockwise, against the outer contour.
         // Both contours go into one record of 5 + 3 = 8 vertices.
         for (int i = 0; i < 3; ++i)
           t.Vertex3d(std::cos(-i * 2.09), std::sin(-i * 2.09), 0, false);
         t.End();
       },
       {kMacroPolygon}, {8}},
      {"vertices outside a primitive", 0, [](cGlTrapCall &t) { Vertices(t, 3); }, {}, {}},
  };
  for (const Case &c : cases) {
    auto macro = CaptureMacro(c.flags, c.draw);
    ASSERT_TRUE(macro);
    std::vector<int32_t> kinds;
    std::vector<size_t> sizes;
    for (const cRecord &r : Records(*macro)) {
      kinds.push_back(r.kind);
      sizes.push_back(r.vertices.size());
    }
    EXPECT_EQ(kinds, c.kinds) << c.name;
    EXPECT_EQ(sizes, c.sizes) << c.name;
  }
  // The hole's first vertex carries the contour bit.
  auto holed = CaptureMacro(0, cases[10].draw);
  // Cells 0 to 4 are the pentagon, so the hole starts at cell 5. The case is picked by its
  // position in the table: inserting one before it means changing the index 10.
  EXPECT_EQ(Records(*holed)[0].vertices[5] & kMacroContourStart, kMacroContourStart);
}

// Keeping surfaces only, the pieces are wound as OpenGL winds the primitive (a strip's second,
// fourth ... triangle with its first two vertices exchanged); under clockwise front faces every
// piece and polygon comes turned round, each contour's first vertex kept first; switched off, the
// order comes back.
TEST_F(cCaptureTest, SurfacePiecesAreWoundAsOpenGLAndTurnedRoundUnderClockwiseFrontFaces)
{
  struct Case {
    const char *name;
    bool clockwise;
    std::function<void(cGlTrapCall &)> draw;
    std::vector<std::vector<int>> pieces; // the x of each vertex (x = its number in the primitive)
  };
  // Turning round keeps the first vertex and reverses the rest. The strip's {0, 1, 2} and {2, 1,
  // 3} become {0, 2, 1} and {2, 3, 1}, and the quad strip's outline 0, 1, 3, 2 becomes 0, 2, 3, 1.
  const Case cases[] = {
      {"strip", false, [](cGlTrapCall &t) { t.BeginTriangleStrip(); Vertices(t, 5); t.End(); },
       {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}},
      {"strip turned", true, [](cGlTrapCall &t) { t.BeginTriangleStrip(); Vertices(t, 4); t.End(); },
       {{0, 2, 1}, {2, 3, 1}}},
      {"fan turned", true, [](cGlTrapCall &t) { t.BeginTriangleFan(); Vertices(t, 4); t.End(); },
       {{0, 2, 1}, {0, 3, 2}}},
      {"quad turned", true, [](cGlTrapCall &t) { t.BeginQuads(); Vertices(t, 4); t.End(); }, {{0, 3, 2, 1}}},
      {"quad strip turned", true, [](cGlTrapCall &t) { t.BeginQuadStrip(); Vertices(t, 4); t.End(); }, {{0, 2, 3, 1}}},
      {"polygon with a hole turned", true,
       [](cGlTrapCall &t) {
         t.BeginContour();
         Vertices(t, 4);
         t.BeginContour();
         // The offset gives the hole the numbers 10 to 12, so the result shows that the contours
         // are reversed separately, 0, 3, 2, 1 and then 10, 12, 11, rather than as one list of
         // seven.
         Vertices(t, 3, 10);
         t.End();
       },
       {{0, 3, 2, 1, 10, 12, 11}}},
      {"switched off", true,
       [](cGlTrapCall &t) {
         // The loop below has already switched clockwise faces on when this runs, so the case
         // tests switching them off again before the primitive.
         t.SetFrontFaceCW(false);
         t.BeginTriangles();
         Vertices(t, 3);
         t.End();
       },
       {{0, 1, 2}}},
  };
  for (const Case &c : cases) {
    auto macro = CaptureMacro(1, [&](cGlTrapCall &t) {
      t.SetFrontFaceCW(c.clockwise);
      c.draw(t);
    });
    ASSERT_TRUE(macro);
    std::vector<std::vector<int>> pieces;
    for (const cRecord &r : Records(*macro)) {
      pieces.emplace_back();
      // A cell can carry the contour bit besides its vertex index. Without the mask the first
      // vertex of a hole would index far outside the vertex array.
      for (uint32_t cell : r.vertices)
        pieces.back().push_back(int(std::lround(macro->Vertices()[size_t(cell & kMacroIndexMask) * 3])));
    }
    EXPECT_EQ(pieces, c.pieces) << c.name;
  }
  // The hole's first vertex still starts its contour.
  auto holed = CaptureMacro(1, [&](cGlTrapCall &t) {
    t.SetFrontFaceCW(true);
    cases[5].draw(t);
  });
  // The outer contour fills cells 0 to 3, so after the turning the hole must still start at cell
  // 4. Index 5 depends on the order of the table above.
  EXPECT_EQ(Records(*holed)[0].vertices[4] & kMacroContourStart, kMacroContourStart);
}

// Each triangle as the x of its corners, its smallest first (its turning kept); sorted.
std::vector<std::vector<int>> TurnedTriangles(CapturedTriangle *head)
{
  std::vector<std::vector<int>> out;
  for (CapturedTriangle *c = head; c; c = c->next) {
    const int t[3] = {int(std::lround(c->p[0][0])), int(std::lround(c->p[1][0])), int(std::lround(c->p[2][0]))};
    // Rotating a triangle does not change its turning, whereas sorting its corners would. {2, 1,
    // 3} becomes {1, 3, 2}, which stays distinct from {1, 2, 3}.
    const size_t first = size_t(std::min_element(t, t + 3) - t);
    out.push_back({t[first], t[(first + 1) % 3], t[(first + 2) % 3]});
  }
  // Sorting the list takes the order of making out of the comparison; what counts here is which
  // triangles there are and how they turn.
  std::sort(out.begin(), out.end());
  return out;
}

// The capture that keeps kinds (lines kept, what the scene element stores and replays): replayed
// into the triangle capture, its records give the triangles of the drawing itself captured there,
// each turned the same way, with and without clockwise front faces.
TEST_F(cCaptureTest, KeptKindsReplayWoundAsTheirDrawing)
{
  const struct {
    int kind, n;
  } cases[] = {{4, 6}, {5, 6}, {5, 5}, {6, 5}, {7, 8}, {8, 6}, {9, 5}, {5, 30000}}; // the last more than one record holds
  for (const auto &c : cases)
    for (const bool clockwise : {false, true}) {
      auto draw = [&](cGlTrapCall &t) {
        t.SetFrontFaceCW(clockwise);
        BeginKind(t, c.kind);
        Vertices(t, c.n);
        t.End();
      };
      auto macro = CaptureMacro(0, draw);
      ASSERT_TRUE(macro);
      ASSERT_TRUE(SetDrawMode(11));
      // The test sets no front-face order on this trap before the replay, so the turning has to
      // come from the macro itself.
      ASSERT_TRUE(macro->Replay(*CurrentTrap));
      const auto replayed = TurnedTriangles(CurrentTrap->TakeTriangles());
      ASSERT_TRUE(SetDrawMode(11));
      draw(*CurrentTrap);
      const auto drawn = TurnedTriangles(CurrentTrap->TakeTriangles());
      // Guards the comparison below, which two empty captures would pass. For polygons it compares
      // whether the second corner is smaller than the third; with the smallest in front, that
      // tells the direction.
      EXPECT_FALSE(drawn.empty());
      // The polygon may be tessellated otherwise in its new order: its turning is what counts.
      if (c.kind == 9)
        EXPECT_EQ(replayed.empty() ? 0 : replayed[0][1] < replayed[0][2], drawn[0][1] < drawn[0][2]) << clockwise;
      else
        EXPECT_EQ(replayed, drawn) << "kind " << c.kind << ", " << c.n << " vertices, clockwise " << clockwise;
    }
}

TEST_F(cCaptureTest, WeldingFollowsTheToleranceAndTheOriginIsTheLastVertex)
{
  struct Case {
    float step;
    int32_t vertices;
  };
  // A step of 5e-5 on each axis is within the weld tolerance, and the two ends become one vertex;
  // 2e-4 is beyond it. The counts of 2 and 3 include the origin added at the end.
  for (Case c : {Case{5e-5f, 2}, Case{2e-4f, 3}}) {
    auto macro = CaptureMacro(0, [&](cGlTrapCall &t) {
      t.BeginLines();
      t.Vertex3d(1, 1, 1, false);
      t.Vertex3d(1 + c.step, 1 + c.step, 1 + c.step, false);
      t.End();
    });
    EXPECT_EQ(macro->VertexCount(), c.vertices) << c.step;
  }
  // Even a macro without any drawing has one vertex, the origin, but no cells.
  auto empty = CaptureMacro(0, [](cGlTrapCall &) {});
  ASSERT_EQ(empty->VertexCount(), 1);
  EXPECT_EQ(empty->Cells().size(), 0u);
  EXPECT_EQ(empty->Vertices()[0], 0.0f);

  auto withOrigin = CaptureMacro(0, [](cGlTrapCall &t) {
    t.BeginLines();
    t.Vertex3d(0, 0, 0, false);
    t.Vertex3d(5, 0, 0, false);
    t.End();
  });
  ASSERT_EQ(withOrigin->VertexCount(), 2);
  // The line starts at the origin, which shares the entry added last and so has index 1, while (5,
  // 0, 0) has index 0. The order of the indices is thus not the order in which the points came.
  EXPECT_EQ(Records(*withOrigin)[0].vertices, (std::vector<uint32_t>{1, 0}));
}

TEST_F(cCaptureTest, AFiveThousandVertexPolygonIsOneRecord)
{
  auto macro = CaptureMacro(0, [](cGlTrapCall &t) {
    t.BeginPolygon();
    for (int i = 0; i < 5000; ++i)
      t.Vertex3d(10 * std::cos(2 * M_PI * i / 5000), 10 * std::sin(2 * M_PI * i / 5000), 0, false);
    t.End();
  });
  const auto records = Records(*macro);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].vertices.size(), 5000u);
  // Neighbouring points are about 0.0126 apart, well over the weld tolerance, so 5,000 stay
  // separate and the origin makes 5,001. The record takes 5,002 cells, which its 16-bit length can
  // state.
  EXPECT_EQ(macro->VertexCount(), 5001);
}

TEST_F(cCaptureTest, ScanOrderedPointsWeldWithoutDeepStructures)
{
  // A grid in scan order, every point given twice (the second within the tolerance).
  cGlMacro macro;
  const int side = 300;
  // The 300 * 300 points, each given twice, are 180,000 vertices, more than the 16-bit length of
  // one record can express. AddVertex must still accept each of them.
  macro.BeginRecord(kMacroLineStrip, 0);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      for (float jitter : {0.0f, 4e-5f}) {
        // Coordinates start at 1, which keeps the grid away from the origin. The expected count is
        // therefore 90,000 welded points and the origin.
        const float p[3] = {float(x) + 1 + jitter, float(y) + 1, 0};
        ASSERT_TRUE(macro.AddVertex(p, 0));
      }
  ASSERT_TRUE(macro.Finalise());
  EXPECT_EQ(macro.VertexCount(), side * side + 1);
}

TEST_F(cCaptureTest, DestroyingOneMacroLeavesAnotherRecording)
{
  cGlMacro a;
  a.BeginRecord(kMacroLines, 0);
  const float p[3] = {1, 2, 3}, q[3] = {4, 5, 6};
  a.AddVertex(p, 0);
  {
    // A second macro welds points of its own, is finalised and is destroyed while the first is
    // still recording. State shared between the two would lose the first macro's points here.
    cGlMacro b;
    b.BeginRecord(kMacroLines, 0);
    b.AddVertex(q, 0);
    b.Finalise();
  }
  a.AddVertex(p, 0); // welds to the first point: a's weld structure is intact
  a.AddVertex(q, 0);
  a.CloseRecord();
  ASSERT_TRUE(a.Finalise());
  EXPECT_EQ(a.VertexCount(), 3);
  // The point p was given before and after the other macro's life and has index 0 both times; q is
  // 1. Together with the origin that makes the three vertices.
  EXPECT_EQ(Records(a)[0].vertices, (std::vector<uint32_t>{0, 0, 1}));
}

// ---- the stored stream --------------------------------------------------------------------------

// A macro stream; `n` and `m` replace the vertex and cell counts when given.
constexpr int32_t kCounted = INT32_MIN;
// Layout: a version byte, a 32-bit vertex count, three floats a vertex, a 32-bit cell count and
// the cells. The marker for a counted value is INT32_MIN, so that other negative counts, such as
// -5, can still be written on purpose.
std::vector<uint8_t> Stream(const std::vector<float> &vertices, const std::vector<uint32_t> &cells, uint8_t version = 2,
                            int32_t n = kCounted, int32_t m = kCounted)
{
  cMemArc arc;
  arc.WriteValue(version);
  arc.WriteValue(n == kCounted ? int32_t(vertices.size() / 3) : n);
  for (float f : vertices)
    arc.WriteValue(f);
  arc.WriteValue(m == kCounted ? int32_t(cells.size()) : m);
  for (uint32_t c : cells)
    arc.WriteValue(c);
  return BytesOf(arc);
}

// Reads from a new archive over the bytes, so one byte vector can be loaded repeatedly without a
// read position to reset.
bool Load(cGlMacro &macro, const std::vector<uint8_t> &bytes)
{
  cMemArc arc(bytes.data(), uint32_t(bytes.size()));
  return macro.LoadCells(arc);
}

TEST_F(cCaptureTest, MacroStreamsRoundTripAndCorruptOnesFail)
{
  auto macro = CaptureMacro(0, [](cGlTrapCall &t) {
    t.Color(1, 0.5, 0);
    t.BeginTriangleStrip();
    Vertices(t, 4);
    t.End();
    HoledSquare(t);
  });
  cMemArc out;
  ASSERT_TRUE(macro->SaveCells(out));
  cGlMacro loaded;
  ASSERT_TRUE(Load(loaded, BytesOf(out)));
  EXPECT_EQ(loaded.Cells(), macro->Cells());
  ASSERT_EQ(loaded.VertexCount(), macro->VertexCount());
  EXPECT_TRUE(std::equal(loaded.Vertices(), loaded.Vertices() + 3 * loaded.VertexCount(), macro->Vertices()));
  // The cell holds red in its lowest byte and green above it. 0.5 * 255 is 127.5, and the fraction
  // is cut off rather than rounded.
  EXPECT_EQ(loaded.Cells()[1], 0x00007FFFu); // red 255, green 127

  const std::vector<float> v = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // Kind 4 with a length of 5: this header, a colour and three vertex cells. Used unchanged with
  // three vertices it is a good stream, so the bad cases below differ from it in one respect each.
  const uint32_t header = 4 | (5u << 16);
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
  };
  // With three vertices, index 3 is the first one out of range. The counts of 1 << 20 and 1 << 29
  // promise far more than the bytes hold, and 1 << 29 cells of 4 bytes are 2^31 bytes, too many
  // for a signed 32-bit size.
  const Case bad[] = {
      {"version", Stream(v, {header, 0, 0, 1, 2}, 3)},
      {"index past the vertices", Stream(v, {header, 0, 0, 1, 3})},
      {"length 0", Stream(v, {4, 0, 0, 1, 2})},
      {"length past the cells", Stream(v, {4 | (9u << 16), 0, 0, 1, 2})},
      {"unknown kind", Stream(v, {10 | (5u << 16), 0, 0, 1, 2})},
      {"contour bit outside polygons", Stream(v, {header, 0, 0, 1 | kMacroContourStart, 2})},
      {"vertex count past the bytes", Stream(v, {header, 0, 0, 1, 2}, 2, 1 << 20)},
      {"cell count past the bytes", Stream(v, {header, 0, 0, 1, 2}, 2, kCounted, 1 << 29)},
      {"negative count", Stream(v, {header, 0, 0, 1, 2}, 2, -5)},
  };
  for (const Case &c : bad) {
    cGlMacro m;
    EXPECT_FALSE(Load(m, c.bytes)) << c.name;
    // A refused stream must leave the macro without vertices, not with the part read before the
    // error.
    EXPECT_EQ(m.Vertices(), nullptr) << c.name;
  }
  // Every truncation of a good stream fails.
  const auto good = Stream(v, {header, 0, 0, 1, 2, 9 | (5u << 16), 0, 0, 1 | kMacroContourStart, 2});
  cGlMacro whole;
  ASSERT_TRUE(Load(whole, good));
  // The stream has 1 + 4 + 36 + 4 + 40 = 85 bytes, so the cuts run from no bytes at all to one
  // byte short, through the counts, the floats and the cells.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    cGlMacro m;
    EXPECT_FALSE(Load(m, std::vector<uint8_t>(good.begin(), good.begin() + cut))) << cut;
  }
}

// Builds the older format, one block a primitive: a tag byte, a colour record, 16-bit point count
// and kind, then for each point three floats, a 16-bit contour mark and a 16-bit zero. A contourAt
// of -1 matches no point, so no contour is marked.
std::vector<uint8_t> LegacyRecord(uint8_t tag, int16_t kind, const std::vector<std::array<float, 3>> &points,
                                  int16_t contourAt = -1)
{
  cMemArc arc;
  arc.WriteValue(tag);
  SaveColorRecord(cRGBA{10, 20, 30, 255}, arc);
  arc.WriteValue(int16_t(points.size()));
  arc.WriteValue(kind);
  for (size_t i = 0; i < points.size(); ++i) {
    for (float f : points[i])
      arc.WriteValue(f);
    arc.WriteValue(int16_t(int16_t(i) == contourAt ? 1 : 0));
    arc.WriteValue(int16_t(0));
  }
  return BytesOf(arc);
}

TEST_F(cCaptureTest, LegacyPrimitivesAreRecordedAsCapturedAndBadOnesNamed)
{
  const std::vector<std::array<float, 3>> square = {{{1, 1, 0}}, {{2, 1, 0}}, {{2, 2, 0}}, {{1, 2, 0}}};
  auto bytes = LegacyRecord(1, -1, square);
  const auto second = LegacyRecord(1, 4, {{{1, 1, 0}}, {{2, 1, 0}}, {{5, 5, 5}}});
  bytes.insert(bytes.end(), second.begin(), second.end());
  {
    cGlMacro macro;
    cMemArc arc(bytes.data(), uint32_t(bytes.size()));
    // The count is passed in, as the primitives carry no total of their own. Kind -1 with four
    // convex corners comes back as a convex fan.
    ASSERT_TRUE(macro.LoadPrimitives(arc, 2));
    const auto records = Records(macro);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, kMacroConvexFan);
    EXPECT_EQ(records[1].vertices, (std::vector<uint32_t>{0, 1, 4})); // welded to the square's corners
    // The colour cell holds red, green and blue from the lowest byte upwards; the alpha of 255
    // from the colour record does not appear in it.
    EXPECT_EQ(macro.Cells()[1], 10u | 20u << 8 | 30u << 16);
    // Four corners of the square, the new point (5, 5, 5) and the origin; the triangle's other two
    // corners were welded.
    EXPECT_EQ(macro.VertexCount(), 6);
  }
  // Tag 1 is the one accepted above, so its neighbours 0 and 2 are tried on a third primitive. The
  // trace numbers primitives from 0 and must therefore name number 2.
  for (uint8_t tag : {uint8_t(0), uint8_t(2)}) {
    auto broken = bytes;
    const auto bad = LegacyRecord(tag, 4, square);
    broken.insert(broken.end(), bad.begin(), bad.end());
    cTraceCapture trace;
    cGlMacro macro;
    cMemArc arc(broken.data(), uint32_t(broken.size()));
    EXPECT_FALSE(macro.LoadPrimitives(arc, 3));
    EXPECT_EQ(trace.Count("Error while reading cOglScene2D - primitive 2"), 1);
  }
  cGlMacro shortOne;
  // Three bytes less cut into the last point's trailing 16-bit values, so the final primitive is
  // incomplete although its coordinates are whole.
  cMemArc arc(bytes.data(), uint32_t(bytes.size() - 3));
  EXPECT_FALSE(shortOne.LoadPrimitives(arc, 2));
}

// Services whose macros are the real ones; nothing else is available.
using cRealMacroServices = cMacroOnlyServices<cGlMacro>;

TEST_F(cCaptureTest, TheSceneElementStoresAndReadsACapturedMacro)
{
  cRealMacroServices services;
  // Puts the previous services back when the test ends, also when an ASSERT returns early. It is
  // declared after the services object and so destroyed before it, which keeps the installed
  // pointer from outliving the object.
  struct Installed {
    cSceneServices *previous;
    ~Installed() { SetSceneServices(previous); }
  } installed{SetSceneServices(&services)};
  auto macro = CaptureMacro(0, [](cGlTrapCall &t) {
    t.Color(0, 0.5, 1);
    t.BeginQuadStrip();
    Vertices(t, 6);
    t.End();
    HoledSquare(t);
  });
  // Cells and vertex count are copied now, because the element takes over the macro below and the
  // local pointer is empty afterwards.
  const std::vector<uint32_t> cells = macro->Cells();
  const int32_t vertices = macro->VertexCount();
  cOglScene2D element;
  element.SetMacro(std::move(macro));
  cMemArc arc;
  ASSERT_TRUE(element.Save(arc));
  const std::vector<uint8_t> bytes = BytesOf(arc);
  cMemArc in(bytes.data(), uint32_t(bytes.size()));
  int32_t type = 0;
  cOglScene2D copy;
  // Save writes a type number in front of the element, and Load does not expect it: it has to be
  // read first or everything after it would be shifted.
  ASSERT_TRUE(in.ReadValue(type));
  ASSERT_TRUE(copy.Load(in));
  auto *loaded = dynamic_cast<cGlMacro *>(copy.Macro());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Cells(), cells);
  EXPECT_EQ(loaded->VertexCount(), vertices);
}

// ---- replay and conversions ---------------------------------------------------------------------

// Records what reaches the drawing interface: begins, vertices, contours, ends.
class cReplayRecorder : public cGlTrapCall {
public:
  void BeginLines() override { log.push_back("lines"); }
  void BeginLineLoop() override { log.push_back("loop"); }
  void BeginLineStrip() override { log.push_back("linestrip"); }
  void BeginTriangles() override { log.push_back("triangles"); }
  void BeginTriangleStrip() override { log.push_back("strip"); }
  void BeginTriangleFan() override { log.push_back("fan"); }
  void BeginQuads() override { log.push_back("quads"); }
  void BeginQuadStrip() override { log.push_back("quadstrip"); }
  void BeginPolygon() override { log.push_back("polygon"); }
  void BeginContour() override { log.push_back("contour"); }
  void End() override { log.push_back("end"); }
  void Vertex3d(double x, double y, double, bool newContour) override
  {
    // Coordinates are logged as whole tenths, so a value that went through the macro's floats
    // compares equal to the double sent directly. Vertex 2 of a test primitive, (2, 2), is logged
    // as "20,20"; a plus sign marks a vertex that starts a contour.
    log.push_back(std::to_string(int(std::lround(x * 10))) + "," + std::to_string(int(std::lround(y * 10))) +
                  (newContour ? "+" : ""));
  }
  void Vertex3fv(const float p[3]) override { Vertex3d(p[0], p[1], p[2], false); }
  void Color(double r, double g, double b) override
  {
    log.push_back("colour " + std::to_string(int(std::lround(r * 255))) + " " + std::to_string(int(std::lround(g * 255))) +
                  " " + std::to_string(int(std::lround(b * 255))));
  }
  std::vector<std::string> log;
};

TEST_F(cCaptureTest, AReplayedMacroDrawsWhatWasCaptured)
{
  auto draw = [](cGlTrapCall &t) {
    // The colours here use just 0 and 1. The macro would store 0.5 as 127, while the direct log
    // rounds 127.5 to 128, and the two logs would differ.
    t.Color(1, 0, 0);
    t.BeginTriangleStrip();
    Vertices(t, 4);
    t.End();
    t.Color(0, 0, 1);
    t.BeginLineLoop();
    Vertices(t, 3, 10);
    t.End();
    t.Color(0, 1, 0);
    HoledSquare(t);
  };
  auto macro = CaptureMacro(0, draw);
  cReplayRecorder replayed;
  ASSERT_TRUE(macro->Replay(replayed));
  cReplayRecorder direct;
  // The same calls go straight to a second recorder, so the expected log is produced by the
  // drawing itself and need not be written out.
  draw(direct);
  EXPECT_EQ(replayed.log, direct.log);
  EXPECT_EQ(std::count(replayed.log.begin(), replayed.log.end(), "contour"), 2);
}

TEST_F(cCaptureTest, DrawSurfaceFillsRecordsInTheirColours)
{
  auto macro = CaptureMacro(0, [](cGlTrapCall &t) {
    t.Color(1, 0, 0);
    t.BeginTriangles();
    t.Vertex3d(10, 10, 0, false);
    t.Vertex3d(60, 10, 0, false);
    t.Vertex3d(10, 60, 0, false);
    t.End();
    t.Color(0, 1, 0);
    t.BeginQuads();
    t.Vertex3d(70, 10, 0, false);
    t.Vertex3d(90, 10, 0, false);
    t.Vertex3d(90, 30, 0, false);
    t.Vertex3d(70, 30, 0, false);
    t.End();
  });
  ASSERT_TRUE(SetDrawMode(0));
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  // DrawSurface takes its positions from the vertex array the caller has set up, three packed
  // floats a vertex; the macro's cells index into it. Client state and pointer must be in place
  // before the call.
  glVertexPointer(3, GL_FLOAT, 0, macro->Vertices());
  EXPECT_TRUE(macro->DrawSurface());
  glDisableClientState(GL_VERTEX_ARRAY);
  uint8_t red[4], green[4], none[4];
  // (20, 20) lies inside the triangle, whose slanted edge is x + y = 70, and (80, 20) inside the
  // square. (50, 50) is beyond the slanted edge and must stay black.
  glReadPixels(20, 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, red);
  glReadPixels(80, 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, green);
  glReadPixels(50, 50, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, none);
  EXPECT_EQ((std::vector<int>{red[0], red[1], red[2]}), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ((std::vector<int>{green[0], green[1], green[2]}), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ((std::vector<int>{none[0], none[1], none[2]}), (std::vector<int>{0, 0, 0}));
}

TEST_F(cCaptureTest, DrawArraysOutlinesEveryKind)
{
  struct Case {
    int32_t kind;
    int n;
    int contourAt; // vertex that starts a further contour, or -1
    size_t segments;
  };
  // Outlines are counted by segments: a strip of four vertices is two triangles with three edges
  // each, so the shared edge counts twice. The polygon with a further contour at vertex 4 has 4 +
  // 3 edges.
  const Case cases[] = {
      {kMacroLines, 4, -1, 2},     {kMacroLineStrip, 4, -1, 3}, {kMacroLineLoop, 3, -1, 3}, {kMacroTriangles, 6, -1, 6},
      {kMacroTriangleStrip, 4, -1, 6}, {kMacroTriangleFan, 4, -1, 6}, {kMacroQuads, 8, -1, 8}, {kMacroQuadStrip, 6, -1, 9},
      {kMacroPolygon, 7, 4, 7},    {kMacroPolygon, 5, -1, 5},
  };
  ASSERT_TRUE(SetDrawMode(0));
  for (const Case &c : cases) {
    cGlMacro macro;
    macro.BeginRecord(c.kind, 0);
    for (int i = 0; i < c.n; ++i) {
      // Steps of 0.7 radians stay under one full turn for the eight vertices at most used here, so
      // the points are distinct and none are welded.
      const float p[3] = {float(100 + 50 * std::cos(i * 0.7)), float(100 + 50 * std::sin(i * 0.7)), 0};
      macro.AddVertex(p, i == c.contourAt);
    }
    macro.CloseRecord();
    ASSERT_TRUE(macro.Finalise());
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, macro.Vertices());
    bool drawn = false;
    const auto lines = ParseFeedbackLines(Feedback([&] { drawn = macro.DrawArrays(); }));
    glDisableClientState(GL_VERTEX_ARRAY);
    EXPECT_TRUE(drawn) << c.kind;
    // A segment is four numbers in the flat feedback list, hence the division.
    EXPECT_EQ(lines.segments.size() / 4, c.segments) << "kind " << c.kind << " contour " << c.contourAt;
  }
}

TEST_F(cCaptureTest, PrimitivesPolygonElementsAndMeshFacesComeFromTheRecords)
{
  cGlMacro macro;
  const float a[3] = {1, 1, 0}, b[3] = {2, 1, 0}, c[3] = {2, 2, 0}, d[3] = {1, 2, 0};
  macro.BeginRecord(kMacroLines, 0x030201); // one vertex: no primitive
  macro.AddVertex(a, 0);
  macro.CloseRecord();
  macro.BeginRecord(kMacroPolygon, 0x112233); // two vertices: no polygon
  macro.AddVertex(a, 0);
  macro.AddVertex(b, 0);
  macro.CloseRecord();
  macro.BeginRecord(kMacroPolygon, 0x445566);
  for (const float *p : {a, b, c, d})
    macro.AddVertex(p, 0);
  macro.CloseRecord();
  macro.BeginRecord(kMacroLineStrip, 0x778899);
  macro.AddVertex(a, 0);
  macro.AddVertex(c, 0);
  macro.CloseRecord();
  ASSERT_TRUE(macro.Finalise());

  const auto primitives = macro.MakePrimitives();
  // Four records go in and two come out: the line with one vertex and the polygon with two are too
  // short to be primitives.
  ASSERT_EQ(primitives.size(), 2u);
  EXPECT_EQ(primitives[0].kind, kMacroLineStrip); // reverse record order
  EXPECT_EQ(primitives[1].kind, kMacroPolygon);   // the convex fan comes back as a polygon
  EXPECT_EQ(primitives[1].points.size(), 4u);
  // The colour 0x445566 has red in the lowest byte, so r is 0x66 and b is 0x44. The alpha of 0xFF
  // is added, since the record has none.
  EXPECT_EQ((std::vector<int>{primitives[1].r, primitives[1].g, primitives[1].b, primitives[1].a}),
            (std::vector<int>{0x66, 0x55, 0x44, 0xFF}));

  // Polygon elements come from the installed factory.
  static std::vector<std::pair<int32_t, uint32_t>> made;
  // The list is static so that the factory lambda can reach it without a capture. Being static it
  // keeps its contents between runs, so it is cleared first.
  made.clear();
  EXPECT_TRUE(macro.ToPolyg3D().empty()); // no factory
  auto previous = SetMacroPolygonFactory([](int32_t count, const cVertex3D *, uint32_t rgb) -> std::unique_ptr<cAtom> {
    made.push_back({count, rgb});
    return std::make_unique<cTestPolygon>();
  });
  // The line strip is no polygon and the two-vertex record is too short, which leaves the square
  // for the factory. The factory is process-wide, so the previous one is put back afterwards.
  EXPECT_EQ(macro.ToPolyg3D().size(), 1u);
  EXPECT_EQ(made, (std::vector<std::pair<int32_t, uint32_t>>{{4, 0x445566}}));
  SetMacroPolygonFactory(previous);

  // Mesh faces share mesh vertices within 0.01.
  struct Mesh : cMacroMeshSink {
    // The mesh starts with a point 0.005 away from corner a, near enough to stand for it.
    std::vector<cVector3D> points{{1.005f, 1, 0}};
    std::vector<std::vector<int32_t>> faces;
    int32_t VertexCount() const override { return int32_t(points.size()); }
    cVector3D Vertex(int32_t i) const override { return points[size_t(i)]; }
    int32_t AddVertex(const cVector3D &p) override
    {
      points.push_back(p);
      return int32_t(points.size()) - 1;
    }
    void AddFace(const std::vector<int32_t> &indices) override { faces.push_back(indices); }
  } mesh;
  EXPECT_FALSE(macro.CollectPolygons(mesh)); // the two-vertex polygon stops it
  cGlMacro good;
  good.BeginRecord(kMacroPolygon, 0);
  for (const float *p : {a, b, c, d})
    good.AddVertex(p, 0);
  good.CloseRecord();
  good.Finalise();
  Mesh fresh;
  EXPECT_TRUE(good.CollectPolygons(fresh));
  // Index 0 is the point the mesh already had; corners b, c and d were added as 1, 2 and 3, which
  // is why there are four points and not five.
  EXPECT_EQ(fresh.faces, (std::vector<std::vector<int32_t>>{{0, 1, 2, 3}}));
  EXPECT_EQ(fresh.points.size(), 4u);
}

// ---- mode 17 ------------------------------------------------------------------------------------

struct cDelivery {
  int32_t kind;
  std::vector<int> xs; // x of each delivered vertex (the vertices sit at x = their number)
  bool operator==(const cDelivery &) const = default;
};
// A receiver is a plain function without a context argument of the test's, so the deliveries are
// gathered in a global. Clear it before each drawing that is to be compared.
std::vector<cDelivery> g_deliveries;

// Copies the x values out during the call, reading the vertices through the access object, so
// nothing has to be kept from it afterwards.
void Receive(GlFuncAccess *access)
{
  cDelivery d{access->func->Kind(), {}};
  for (int32_t i = 0; i < GlFuncVertexCount(access); ++i)
    d.xs.push_back(int(std::lround(GlFuncVertex(access, i).x)));
  g_deliveries.push_back(d);
}

std::vector<cDelivery> g_turnedOutlines;
// Does the same as Receive with a list of its own, so that both receivers can be active in one
// drawing without mixing their results.
void ReceiveTurnedOutline(GlFuncAccess *access)
{
  cDelivery d{access->func->Kind(), {}};
  for (int32_t i = 0; i < GlFuncVertexCount(access); ++i)
    d.xs.push_back(int(std::lround(GlFuncVertex(access, i).x)));
  g_turnedOutlines.push_back(d);
}

TEST_F(cCaptureTest, FunctionModeDeliversPrimitivesInItsOrder)
{
  struct Case {
    int kind, n;
    uint64_t flags;
    std::vector<cDelivery> deliveries;
  };
  // Under flags 0 filled primitives arrive without a closing vertex and lines not at all. Under
  // flags 1 lines arrive too, and outlines end with their first vertex again, as in 0, 1, 3, 2, 0.
  // A line loop of two vertices is too short to be delivered.
  const Case cases[] = {
      {8, 6, 0, {{8, {0, 1, 3, 2}}, {8, {2, 3, 5, 4}}}},
      {8, 4, 1, {{8, {0, 1, 3, 2, 0}}}},
      {6, 5, 0, {{6, {0, 1, 2}}, {6, {0, 2, 3}}, {6, {0, 3, 4}}}},
      {5, 5, 0, {{5, {0, 1, 2}}, {5, {2, 1, 3}}, {5, {2, 3, 4}}}}, // OpenGL's orientation, as mode 11's
      {5, 4, 1, {{5, {0, 1, 2, 0}}, {5, {2, 1, 3, 2}}}},
      {4, 6, 1, {{4, {0, 1, 2, 0}}, {4, {3, 4, 5, 3}}}},
      {7, 4, 1, {{7, {0, 1, 2, 3, 0}}}},
      {2, 2, 1, {}},
      {2, 3, 1, {{2, {0, 1, 2, 0}}}},
      {2, 3, 0, {}},
      {1, 4, 1, {{1, {0, 1}}, {1, {2, 3}}}},
      {3, 3, 1, {{3, {0, 1, 2}}}},
      {9, 3, 0, {{9, {0, 1, 2}}}},
  };
  for (const Case &c : cases) {
    // The receiver travels through the mode's untyped pointer argument, so the compiler cannot
    // check its signature here: it has to take a GlFuncAccess pointer.
    ASSERT_TRUE(SetDrawMode(17, c.flags, reinterpret_cast<void *>(&Receive)));
    g_deliveries.clear();
    CurrentTrap->BeginElement(&element);
    BeginKind(*CurrentTrap, c.kind);
    Vertices(*CurrentTrap, c.n);
    CurrentTrap->End();
    EXPECT_EQ(g_deliveries, c.deliveries) << "kind " << c.kind << " flags " << c.flags;
  }
}

// Under clockwise front faces (a mirrored element) both captures turn every filled primitive round,
// its first vertex kept first, so that it is counter-clockwise seen from its front; outlines stay
// closed; switched off, the order comes back.
TEST_F(cCaptureTest, ClockwiseFrontFacesComeTurnedRound)
{
  struct Case {
    int kind, n;
    uint64_t flags;
    std::vector<cDelivery> deliveries;
  };
  // A closed outline is reversed first and closed afterwards: the quad 0, 1, 2, 3 arrives as 0, 3,
  // 2, 1, 0, starting and ending at its old first vertex.
  const Case cases[] = {
      {4, 3, 0, {{4, {0, 2, 1}}}},
      {4, 3, 1, {{4, {0, 2, 1, 0}}}},
      {5, 4, 0, {{5, {0, 2, 1}}, {5, {2, 3, 1}}}},
      {6, 4, 0, {{6, {0, 2, 1}}, {6, {0, 3, 2}}}},
      {7, 4, 0, {{7, {0, 3, 2, 1}}}},
      {7, 4, 1, {{7, {0, 3, 2, 1, 0}}}},
      {8, 4, 0, {{8, {0, 2, 3, 1}}}},
      {8, 4, 1, {{8, {0, 2, 3, 1, 0}}}},
      {9, 3, 0, {{9, {0, 2, 1}}}},
      {3, 3, 1, {{3, {0, 1, 2}}}}, // lines keep their order
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(SetDrawMode(17, c.flags, reinterpret_cast<void *>(&Receive)));
    g_deliveries.clear();
    CurrentTrap->BeginElement(&element);
    CurrentTrap->SetFrontFaceCW(true);
    BeginKind(*CurrentTrap, c.kind);
    Vertices(*CurrentTrap, c.n);
    CurrentTrap->End();
    EXPECT_EQ(g_deliveries, c.deliveries) << "kind " << c.kind << " flags " << c.flags;
  }
  // The outline receiver gets the closed outline turned round, the receiver the primitive.
  ASSERT_TRUE(SetDrawMode(17, 0, reinterpret_cast<void *>(&Receive)));
  // The outline receiver is set after SetDrawMode, because choosing the mode clears it.
  static_cast<cGlFunc &>(*CurrentTrap).outlineReceiver = ReceiveTurnedOutline;
  g_deliveries.clear();
  g_turnedOutlines.clear();
  CurrentTrap->BeginElement(&element);
  CurrentTrap->SetFrontFaceCW(true);
  BeginKind(*CurrentTrap, 7);
  Vertices(*CurrentTrap, 4);
  CurrentTrap->End();
  CurrentTrap->SetFrontFaceCW(false);
  BeginKind(*CurrentTrap, 4);
  Vertices(*CurrentTrap, 3);
  CurrentTrap->End();
  EXPECT_EQ(g_turnedOutlines, (std::vector<cDelivery>{{7, {0, 3, 2, 1, 0}}, {4, {0, 1, 2, 0}}}));
  EXPECT_EQ(g_deliveries, (std::vector<cDelivery>{{7, {0, 3, 2, 1}}, {4, {0, 1, 2}}}));

  // The triangle capture: a strip's triangles turned round, then a triangle as it came.
  ASSERT_TRUE(SetDrawMode(11));
  cGlTrapCall &trap = *CurrentTrap;
  trap.SetFrontFaceCW(true);
  trap.BeginTriangleStrip();
  Vertices(trap, 4);
  trap.End();
  trap.SetFrontFaceCW(false);
  trap.BeginTriangles();
  Vertices(trap, 3);
  trap.End();
  // The strip's triangles {0, 1, 2} and {2, 1, 3} come reversed, and the separate triangle sent
  // after switching back keeps its order: the setting acts on primitives, not on the capture as a
  // whole.
  EXPECT_EQ(CapturedOrder(trap.TakeTriangles()), (std::vector<std::vector<int>>{{0, 2, 1}, {2, 3, 1}, {0, 1, 2}}));
}

TEST_F(cCaptureTest, FunctionModeDeliversHoledPolygonsAsTrianglesOrClosedOutlines)
{
  ASSERT_TRUE(SetDrawMode(17, 0, reinterpret_cast<void *>(&Receive)));
  static double area;
  // A static variable lets the lambda stay free of captures, as a plain function pointer requires.
  // It keeps its value between runs, so it starts from 0 here.
  area = 0;
  g_deliveries.clear();
  auto receiveArea = [](GlFuncAccess *access) {
    Receive(access);
    if (GlFuncVertexCount(access) != 3)
      return;
    float p[3][3];
    for (int i = 0; i < 3; ++i) {
      const TrapVertex &v = GlFuncVertex(access, i);
      p[i][0] = float(v.x), p[i][1] = float(v.y), p[i][2] = float(v.z);
    }
    area += TriangleArea(p[0], p[1], p[2]);
  };
  static_cast<cGlFunc *>(CurrentTrap)->receiver = receiveArea;
  CurrentTrap->BeginElement(&element);
  HoledSquare(*CurrentTrap);
  // A polygon with 8 corners and one hole splits into 8 + 2 * 1 - 2 = 8 triangles.
  EXPECT_GE(g_deliveries.size(), 8u);
  for (const cDelivery &d : g_deliveries) {
    EXPECT_EQ(d.kind, 9);
    EXPECT_EQ(d.xs.size(), 3u);
  }
  EXPECT_NEAR(area, 12.0, 1e-6);

  ASSERT_TRUE(SetDrawMode(17, 1, reinterpret_cast<void *>(&Receive)));
  g_deliveries.clear();
  CurrentTrap->BeginElement(&element);
  HoledSquare(*CurrentTrap);
  // With outlines wanted there is no tessellation: the two contours arrive separately, each closed
  // with its first vertex. The values are x coordinates, so the square 0, 4, 4, 0 ends with one
  // more 0.
  EXPECT_EQ(g_deliveries, (std::vector<cDelivery>{{9, {0, 4, 4, 0, 0}}, {9, {1, 1, 3, 3, 1}}}));
}

// One drawing with an outline receiver gives each receiver what its own drawing would: the main one
// what option 0 delivers, the outline one the filled primitives as option 2 delivers them.
std::vector<cDelivery> g_outlines;
void ReceiveOutline(GlFuncAccess *access)
{
  // Receive writes to g_deliveries, which the main receiver is filling in the same drawing. Its
  // contents are set aside, the outline is picked up from the emptied list, and the old contents
  // are put back.
  const std::vector<cDelivery> before = std::move(g_deliveries);
  g_deliveries.clear();
  Receive(access);
  g_outlines.push_back(g_deliveries.back());
  g_deliveries = before;
}

TEST_F(cCaptureTest, FunctionModeHandsOutlinesToASecondReceiverInTheSameDrawing)
{
  struct Case {
    int kind, n; // 0: the holed square
  };
  const Case cases[] = {{8, 6}, {8, 4}, {6, 5}, {5, 4}, {4, 6}, {7, 8}, {9, 3}, {9, 5}, {0, 0}, {2, 3}, {1, 4}, {3, 3}};
  auto draw = [&](const Case &c) {
    CurrentTrap->BeginElement(&element);
    if (c.kind == 0) {
      HoledSquare(*CurrentTrap);
      return;
    }
    BeginKind(*CurrentTrap, c.kind);
    Vertices(*CurrentTrap, c.n);
    CurrentTrap->End();
  };
  for (const Case &c : cases) {
    // Each option drawn alone.
    ASSERT_TRUE(SetDrawMode(17, 0, reinterpret_cast<void *>(&Receive)));
    g_deliveries.clear();
    draw(c);
    const std::vector<cDelivery> plain = g_deliveries;
    ASSERT_TRUE(SetDrawMode(17, 2, reinterpret_cast<void *>(&Receive)));
    g_deliveries.clear();
    draw(c);
    std::vector<cDelivery> outlines;
    // Kinds from 4 upwards are the filled ones. Lines are left out because the second receiver is
    // expected to get the filled primitives alone.
    for (const cDelivery &d : g_deliveries)
      if (d.kind >= 4)
        outlines.push_back(d);
    // Both at once.
    ASSERT_TRUE(SetDrawMode(17, 0, reinterpret_cast<void *>(&Receive)));
    auto &function = static_cast<cGlFunc &>(*CurrentTrap);
    function.outlineReceiver = ReceiveOutline;
    g_deliveries.clear();
    g_outlines.clear();
    draw(c);
    EXPECT_EQ(g_deliveries, plain) << "kind " << c.kind << " n " << c.n;
    EXPECT_EQ(g_outlines, outlines) << "kind " << c.kind << " n " << c.n;
    // For filled kinds the expected list must hold something, otherwise two empty lists would
    // count as agreement.
    EXPECT_FALSE(outlines.empty() && c.kind >= 4) << "kind " << c.kind;
  }
  // A new mode forgets the outline receiver.
  ASSERT_TRUE(SetDrawMode(17, 0, reinterpret_cast<void *>(&Receive)));
  EXPECT_EQ(static_cast<cGlFunc &>(*CurrentTrap).outlineReceiver, nullptr);
  // Nonzero delivery flags already deliver outlines: the second receiver is left out.
  ASSERT_TRUE(SetDrawMode(17, 2, reinterpret_cast<void *>(&Receive)));
  static_cast<cGlFunc &>(*CurrentTrap).outlineReceiver = ReceiveOutline;
  g_outlines.clear();
  draw({7, 4});
  EXPECT_TRUE(g_outlines.empty());
}

// Receivers that split fans themselves may take a polygon's fan whole: split from its first corner
// it gives the same triangles, in the same order, as the deliveries triangle by triangle (also
// when GLU makes the fan, from another corner); what the tessellation makes otherwise (holes) and
// the other primitives come as before.
struct cCornerDelivery {
  // Keeps whole corners in double and compares them exactly: both ways of delivery must pass on
  // the same transformed values, not merely near ones.
  int32_t kind;
  std::vector<std::array<double, 3>> corners;
  bool operator==(const cCornerDelivery &) const = default;
};
std::vector<cCornerDelivery> g_cornerDeliveries;
void ReceiveCorners(GlFuncAccess *access)
{
  cCornerDelivery d{access->func->Kind(), {}};
  for (int32_t i = 0; i < GlFuncVertexCount(access); ++i) {
    const TrapVertex &v = GlFuncVertex(access, i);
    d.corners.push_back({v.x, v.y, v.z});
  }
  g_cornerDeliveries.push_back(d);
}

TEST_F(cCaptureTest, FunctionModeHandsFansWholeToReceiversThatAskAndGivesTheSameTriangles)
{
  // An L whose inner corner (4, 4) makes it concave, so a fan from an arbitrary corner would leave
  // the shape.
  const double concave[6][2] = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
  struct Case {
    const char *name;
    int kind, n;  // kind 0: the holed square, kind -1: the concave L
    int wholeFan; // 1: the polygon goes whole, as its n corners; 0: as before; -1: as GLU makes it
  };
  const Case cases[] = {
      {"quad polygon", 9, 4, 1}, {"pentagon", 9, 5, 1},    {"12-gon", 9, 12, 1}, {"triangle polygon", 9, 3, 0},
      {"holed square", 0, 0, 0}, {"concave L", -1, 6, -1}, {"quads", 7, 8, 0},   {"fan", 6, 5, 0}};
  auto draw = [&](const Case &c, bool wholeFans) {
    EXPECT_TRUE(SetDrawMode(17, 0, reinterpret_cast<void *>(&ReceiveCorners)));
    static_cast<cGlFunc &>(*CurrentTrap).wholeFans = wholeFans;
    g_cornerDeliveries.clear();
    CurrentTrap->BeginElement(&element);
    // A translation makes sure the corners of a whole fan are transformed like those of separate
    // triangles.
    CurrentTrap->Translate(0.5, -2, 3);
    if (c.kind == 0) {
      HoledSquare(*CurrentTrap);
    } else if (c.kind < 0) {
      CurrentTrap->BeginPolygon();
      for (const auto &p : concave)
        CurrentTrap->Vertex3d(p[0], p[1], 1, false);
      CurrentTrap->End();
    } else {
      BeginKind(*CurrentTrap, c.kind);
      Vertices(*CurrentTrap, c.n);
      CurrentTrap->End();
    }
    // Returned by value, since the next drawing clears the global list.
    return g_cornerDeliveries;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<cCornerDelivery> separate = draw(c, false), whole = draw(c, true);
    std::vector<cCornerDelivery> split;
    for (const cCornerDelivery &d : whole) {
      // Triangles and other kinds pass through unsplit; a delivery of kind 7 has four corners but
      // is a quad, not a fan.
      if (d.kind != 9 || d.corners.size() <= 3) {
        split.push_back(d);
        continue;
      }
      // The same split a receiver would make: five corners give {0, 1, 2}, {0, 2, 3} and {0, 3,
      // 4}.
      for (size_t i = 2; i < d.corners.size(); ++i)
        split.push_back({9, {d.corners[0], d.corners[i - 1], d.corners[i]}});
    }
    EXPECT_EQ(split, separate);
    if (c.wholeFan > 0) {
      ASSERT_EQ(whole.size(), 1u);
      EXPECT_EQ(whole[0].corners.size(), size_t(c.n));
    } else if (c.wholeFan == 0) {
      EXPECT_EQ(whole, separate);
    }
  }
  // A new mode goes back to triangles.
  ASSERT_TRUE(SetDrawMode(17, 0, reinterpret_cast<void *>(&ReceiveCorners)));
  EXPECT_FALSE(static_cast<cGlFunc &>(*CurrentTrap).wholeFans);
}

// Receivers of the positions alone get the same positions, without the normals carried through the
// matrix; a new mode carries them again.
TEST_F(cCaptureTest, FunctionModeForPositionsAloneLeavesTheNormalsAsTheyWere)
{
  static std::vector<TrapVertex> received;
  auto receive = [](GlFuncAccess *access) {
    for (int32_t i = 0; i < GlFuncVertexCount(access); ++i)
      received.push_back(GlFuncVertex(access, i));
  };
  auto draw = [&](bool positionsOnly) {
    // The plus sign turns the lambda without captures into a function pointer, which
    // reinterpret_cast can take; the lambda object itself could not be cast.
    EXPECT_TRUE(SetDrawMode(17, 0, reinterpret_cast<void *>(+receive)));
    auto &function = static_cast<cGlFunc &>(*CurrentTrap);
    const float up[3] = {0, 0, 1};
    // Set before positionsOnly, so this normal is still carried through. It is the value that has
    // to remain when the later one is not.
    function.Normal(up); // carried through the identity
    function.positionsOnly = positionsOnly;
    received.clear();
    CurrentTrap->BeginElement(&element);
    CurrentTrap->Scale(2, 1, 1);
    // Matrices are given column by column: the first column is (0, 1, 0), so x turns to y. The
    // scaling before it stretches x alone and leaves the turned normal at length 1.
    const double quarterTurn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // x to y
    CurrentTrap->MultMatrix(quarterTurn);
    const float normal[3] = {1, 0, 0};
    CurrentTrap->Normal(normal);
    CurrentTrap->BeginQuads();
    Vertices(*CurrentTrap, 4);
    CurrentTrap->End();
    return received;
  };
  const std::vector<TrapVertex> carried = draw(false), alone = draw(true);
  ASSERT_EQ(carried.size(), 4u);
  ASSERT_EQ(alone.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(alone[i].x, carried[i].x);
    EXPECT_EQ(alone[i].y, carried[i].y);
    EXPECT_EQ(alone[i].z, carried[i].z);
    EXPECT_NEAR(carried[i].nx, 0, 1e-6); // (1, 0, 0) turned to y
    EXPECT_NEAR(carried[i].ny, 1, 1e-6);
    // With positions alone the normal (1, 0, 0) had no effect and the vertices still hold (0, 0,
    // 1), so a receiver that sets the flag must not use them.
    EXPECT_EQ(alone[i].nx, 0); // the normal carried before
    EXPECT_EQ(alone[i].ny, 0);
    EXPECT_EQ(alone[i].nz, 1);
  }
  ASSERT_TRUE(SetDrawMode(17, 0, reinterpret_cast<void *>(+receive)));
  EXPECT_FALSE(static_cast<cGlFunc &>(*CurrentTrap).positionsOnly);
}

TEST_F(cCaptureTest, FunctionModeDeliversNothingWithoutAnElementAndSurvivesAThrowingReceiver)
{
  ASSERT_TRUE(SetDrawMode(17, 0, reinterpret_cast<void *>(&Receive)));
  g_deliveries.clear();
  CurrentTrap->BeginTriangles();
  Vertices(*CurrentTrap, 3);
  CurrentTrap->End();
  // The mode has been chosen but no element begun, so there is nothing a delivery could belong to
  // and the triangle is dropped.
  EXPECT_TRUE(g_deliveries.empty());

  auto *func = static_cast<cGlFunc *>(CurrentTrap);
  func->receiver = [](GlFuncAccess *) { throw std::runtime_error("receiver"); };
  func->BeginElement(&element);
  func->BeginQuadStrip();
  // Three vertices do not complete a quad, so the receiver is first called, and throws, from
  // inside the fourth Vertex3d.
  Vertices(*func, 3);
  EXPECT_THROW(func->Vertex3d(3, 0, 0, false), std::runtime_error);
  // The collected indices must be gone although the exception left in the middle of a delivery.
  // The End below would otherwise deliver the same quad and throw again, this time uncaught.
  EXPECT_TRUE(func->Indices().empty());
  func->End();
  // A clear material is delivered all the same; the receiver reads the flag.
  cColor3D glass;
  glass.SetTransmit(0.95f);
  func->SetMaterial(&glass, false);
  EXPECT_TRUE(func->Invisible());
  EXPECT_EQ(func->Material().GetTransmit(), glass.GetTransmit());
  // The throwing receiver is replaced while the element stays current, so the next triangle is
  // delivered without another BeginElement.
  func->receiver = Receive;
  func->BeginTriangles();
  Vertices(*func, 3);
  func->End();
  EXPECT_EQ(g_deliveries, (std::vector<cDelivery>{{4, {0, 1, 2}}}));
}

// ---- the edge-crossing snap ---------------------------------------------------------------------

// A closed box of six quads.
std::unique_ptr<cTestPolygon> Box(cVector3D lo, cVector3D hi)
{
  const float X[2] = {lo.x, hi.x}, Y[2] = {lo.y, hi.y}, Z[2] = {lo.z, hi.z};
  auto corner = [&](int i, int j, int k) { return cVector3D{X[i], Y[j], Z[k]}; };
  // Each face is listed counter-clockwise as seen from outside the box; the 0 and 1 given to
  // corner choose the low or high value on each axis.
  std::vector<std::vector<cVector3D>> faces = {
      {corner(0, 0, 0), corner(0, 1, 0), corner(1, 1, 0), corner(1, 0, 0)},
      {corner(0, 0, 1), corner(1, 0, 1), corner(1, 1, 1), corner(0, 1, 1)},
      {corner(0, 0, 0), corner(1, 0, 0), corner(1, 0, 1), corner(0, 0, 1)},
      {corner(0, 1, 0), corner(0, 1, 1), corner(1, 1, 1), corner(1, 1, 0)},
      {corner(0, 0, 0), corner(0, 0, 1), corner(0, 1, 1), corner(0, 1, 0)},
      {corner(1, 0, 0), corner(1, 1, 0), corner(1, 1, 1), corner(1, 0, 1)},
  };
  return std::make_unique<cTestPolygon>(faces);
}

TEST_F(cCaptureTest, SnapMovesToTheNearestCrossingOfSelectedBoxesOnly)
{
  auto a = Box({0, 0, 0}, {2, 2, 2});
  // Box b sticks out of a through the face x = 2. Its four edges along x cross that face at y and
  // z of 0.5 or 1.5, the four crossings counted below.
  auto b = Box({1, 0.5f, 0.5f}, {3, 1.5f, 1.5f});
  a->next = b.get();
  // Some other mode is set beforehand, so the test can see that the snap puts back the mode it
  // found.
  ASSERT_TRUE(SetDrawMode(6));
  const int32_t before = CurrentDrawMode;

  struct Case {
    bool selectA, selectB;
    bool found;
  };
  // A selection number of 0 means not selected. A crossing needs both boxes: with one or none
  // selected the count is 0 and the point stays as it was.
  for (Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}, Case{false, false, false}}) {
    a->selectionNumber = c.selectA ? 1 : 0;
    b->selectionNumber = c.selectB ? 2 : 0;
    // The nearest of the four crossings is (2, 0.5, 0.5); the others differ by about 1 in y, in z
    // or in both.
    cVector3D point{2.05f, 0.55f, 0.6f};
    const int count = BuildRayTraceTree(a.get(), point);
    EXPECT_EQ(CurrentDrawMode, before);
    if (!c.found) {
      EXPECT_EQ(count, 0) << c.selectA << c.selectB;
      EXPECT_EQ(point.x, 2.05f);
      EXPECT_EQ(point.z, 0.6f);
      continue;
    }
    EXPECT_GE(count, 4);
    EXPECT_NEAR(point.x, 2.0f, 1e-4);
    EXPECT_NEAR(point.y, 0.5f, 1e-4);
    EXPECT_NEAR(point.z, 0.5f, 1e-4);
  }
  // Another cursor moves to another crossing: B's lower edge at y = 1.5 pierces A's face x = 2.
  a->selectionNumber = 1;
  b->selectionNumber = 2;
  cVector3D point{2.1f, 1.6f, 0.45f};
  EXPECT_GT(BuildRayTraceTree(a.get(), point), 0);
  EXPECT_NEAR(point.x, 2.0f, 1e-4);
  EXPECT_NEAR(point.y, 1.5f, 1e-4);
  EXPECT_NEAR(point.z, 0.5f, 1e-4);
  // b is destroyed before a, so the link is cut first and a is not left pointing to a box that no
  // longer exists.
  a->next = nullptr;
}

} // namespace
