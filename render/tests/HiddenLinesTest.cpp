// The hidden-line drawing against closed forms: boxes from the front and isometric, boxes hiding
// one another, a section plane, end-on edges, lines alone, the piece cap, cancelling and the
// separate flag; the worker's notices from its own thread.
#include "HiddenLines.h"

#include "DrawModes.h"
#include "Elements3D.h"
#include "EmbreeErrors.h"
#include "QtTestFixture.h"
#include "cAtomBox.h"
#include "cAtomGrid3D.h"
#include "cAtomLine2D.h"
#include "cAtomLine3D.h"
#include "cAtomList.h"
#include "cAtomSphere.h"
#include "cAtomPolyg3D.h"
#include "LongTask.h"
#include "cGlTrapCall.h"
#include "cView2D.h"
#include "cView3D.h"

#include "WinMessages.h"
#include "WinWindow.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

using namespace mdlt::win;

namespace {

struct Segment {
  float x0, y0, x1, y1;
  float Length() const { return std::hypot(x1 - x0, y1 - y0); }
};

// The strokes of a polyline (pen up before flagged points).
std::vector<Segment> Strokes(const cAtomLine2D &line)
{
  std::vector<Segment> out;
  for (size_t i = 1; i < line.vertices.size(); ++i)
    if (!(line.vertices[i].flags & 0x8000))
      out.push_back({line.vertices[i - 1].x, line.vertices[i - 1].y, line.vertices[i].x, line.vertices[i].y});
  return out;
}

// Whether sample points along `s` all lie within `tolerance` of some stroke.
bool Covers(const std::vector<Segment> &strokes, const Segment &s, float tolerance)
{
  for (int k = 0; k <= 20; ++k) {
    const float t = 0.02f + 0.96f * float(k) / 20;
    const float x = s.x0 + t * (s.x1 - s.x0), y = s.y0 + t * (s.y1 - s.y0);
    bool near = false;
    for (const Segment &q : strokes) {
      const float dx = q.x1 - q.x0, dy = q.y1 - q.y0, len2 = dx * dx + dy * dy;
      const float u = len2 > 0 ? std::clamp(((x - q.x0) * dx + (y - q.y0) * dy) / len2, 0.0f, 1.0f) : 0;
      if (std::hypot(q.x0 + u * dx - x, q.y0 + u * dy - y) <= tolerance) {
        near = true;
        break;
      }
    }
    if (!near)
      return false;
  }
  return true;
}

double TotalLength(const cAtomLine2D *line)
{
  double sum = 0;
  if (line)
    for (const Segment &s : Strokes(*line))
      sum += s.Length();
  return sum;
}

cAtomBox *Box(cAtomList &list, float sx, float sy, float sz, float x, float y, float z, bool selected = true)
{
  auto *box = new cAtomBox;
  Matrix3DScale(box->m_matrix, sx, sy, sz);
  box->m_matrix(3, 0) = x;
  box->m_matrix(3, 1) = y;
  box->m_matrix(3, 2) = z;
  list.Append(box);
  box->Select(selected);
  return box;
}

cAtomLine3D *Line(cAtomList &list, cVertex3D a, cVertex3D b)
{
  const cVertex3D points[2] = {a, b};
  cAtomLine3D *line = cAtomLine3D::Create(2, points);
  list.Append(line);
  line->Select(true);
  return line;
}

// The drawing modes and elements registered; the run's settings as at start.
void ResetRun()
{
  RegisterOglDrawModes();
  RegisterElements3D();
  HlrRun.SetUnits(0);
  HlrRun.planes.clear();
  HlrRun.separate = false;
  HlrRun.copyRotation = false;
  HlrRun.notifyWindow = nullptr;
  HlrRun.cancel = false;
  HlrRun.deviceConfig = nullptr;
}

class HiddenLines : public ::testing::Test {
protected:
  void SetUp() override
  {
    ResetRun();
  }
  std::unique_ptr<cAtomLine2D> Run(const cMatrix3D &matrix = {})
  {
    HlrJob job{scene.First(), matrix};
    return std::unique_ptr<cAtomLine2D>(HlrComputeVisibility(job));
  }
  cAtomList scene;
};

TEST_F(HiddenLines, ABoxFromTheFrontIsItsFrontRectangleOnce)
{
  Box(scene, 4, 2, 3, 1, 1, 0)->SetName("caisson", false);
  auto line = Run();
  ASSERT_TRUE(line);
  EXPECT_STREQ(line->Name(), "CAISSON");
  EXPECT_NEAR(TotalLength(line.get()), 2 * (4 + 2), 1e-2) << "back edges coincide and hide; side edges are end-on";
  for (const cVertex2D &v : line->vertices) {
    const bool onX = std::fabs(v.x - 1) < 1e-3 || std::fabs(v.x - 5) < 1e-3;
    const bool onY = std::fabs(v.y - 1) < 1e-3 || std::fabs(v.y - 3) < 1e-3;
    EXPECT_TRUE(onX || onY) << v.x << ", " << v.y;
  }
}

// Seen along a cube's diagonal.
cMatrix3D Isometric()
{
  cMatrix3D m;
  Matrix3DRotateY(m, -std::numbers::pi / 4);
  Matrix3DRotateX(m, std::atan(1 / std::sqrt(2.0)));
  return m;
}

// Seen along the cube's diagonal, nine edges show, each of length s·sqrt(2/3): the outline
// hexagon and the three edges of the nearest corner.
TEST_F(HiddenLines, AnIsometricBoxShowsNineEdges)
{
  const float s = 10;
  Box(scene, s, s, s, 0, 0, 0);
  const cMatrix3D m = Isometric();
  auto line = Run(m);
  ASSERT_TRUE(line);
  EXPECT_NEAR(TotalLength(line.get()), 9 * s * std::sqrt(2.0 / 3.0), 0.05);
}

// Enough boxes that pass 1 hands its faces to the welding in more than one block (8192 quads):
// side by side, apart in the drawing, each still shows its nine edges and hides the other three.
TEST_F(HiddenLines, ManyBoxesApartEachShowNineEdges)
{
  const int count = 1400; // 8400 quads
  for (int i = 0; i < count; ++i)
    Box(scene, 1, 1, 1, 3.0f * float(i), 0, 0);
  auto line = Run(Isometric());
  ASSERT_TRUE(line);
  EXPECT_NEAR(TotalLength(line.get()), count * 9 * std::sqrt(2.0 / 3.0), 0.5);
}

// The length of the strokes that lie on the drawing's line y.
double LengthAlong(const std::vector<Segment> &strokes, float y)
{
  double along = 0;
  for (const Segment &seg : strokes)
    if (std::fabs(seg.y0 - y) < 1e-3f && std::fabs(seg.y1 - y) < 1e-3f)
      along += seg.Length();
  return along;
}

// Where the outline hexagon of an isometric cube of side s at the origin crosses the drawing's
// line y (the cube's centre plus 0.3 s): from lo to hi; zMin, the depth of its rear corner.
struct HexagonChord {
  float y = 0, lo = 1e9f, hi = -1e9f, zMin = 1e9f;
};
HexagonChord ChordOfIsometricCube(float s, const cMatrix3D &m)
{
  HexagonChord chord;
  std::vector<cVector3D> corners;
  float cy = 0;
  for (int k = 0; k < 8; ++k) {
    cVector3D p{k & 1 ? s : 0, k & 2 ? s : 0, k & 4 ? s : 0};
    Matrix3DTransformPoint(m, p);
    corners.push_back(p);
    cy += p.y / 8;
    chord.zMin = std::min(chord.zMin, p.z);
  }
  // The hexagon's chord at y: the outermost crossings of the segments between the corners.
  chord.y = cy + 0.3f * s;
  for (const cVector3D &p : corners)
    for (const cVector3D &q : corners)
      if (p.y != q.y && (p.y - chord.y) * (q.y - chord.y) <= 0) {
        const float x = p.x + (chord.y - p.y) / (q.y - p.y) * (q.x - p.x);
        chord.lo = std::min(chord.lo, x);
        chord.hi = std::max(chord.hi, x);
      }
  return chord;
}

// A line behind an isometric cube (above the curtains' foot, a unit under the cube's rear corner):
// hidden exactly over the cube's outline hexagon, visible on both sides. It passes behind the
// cube's inner edges (front and back) too; they cut it nowhere.
TEST_F(HiddenLines, ALineBehindAnIsometricBoxHidesOverItsOutlineOnly)
{
  const float s = 10;
  Box(scene, s, s, s, 0, 0, 0);
  const cMatrix3D m = Isometric();
  const HexagonChord chord = ChordOfIsometricCube(s, m);
  const float y = chord.y, lo = chord.lo, hi = chord.hi, zMin = chord.zMin;
  ASSERT_LT(lo, hi);
  const float x0 = lo - 20, x1 = hi + 20;
  cMatrix3D back = m;
  ASSERT_TRUE(Matrix3DInvert(back));
  cVector3D a{x0, y, zMin + 0.25f}, b{x1, y, zMin + 0.25f};
  Matrix3DTransformPoint(back, a);
  Matrix3DTransformPoint(back, b);
  Line(scene, {a.x, a.y, a.z}, {b.x, b.y, b.z});
  auto line = Run(m);
  ASSERT_TRUE(line);
  const std::vector<Segment> strokes = Strokes(*line);
  const double along = LengthAlong(strokes, y);
  EXPECT_NEAR(along, (x1 - x0) - (hi - lo), 0.05);
  EXPECT_TRUE(Covers(strokes, {x0, y, lo, y}, 0.02f));
  EXPECT_TRUE(Covers(strokes, {hi, y, x1, y}, 0.02f));
  EXPECT_NEAR(TotalLength(line.get()) - along, 9 * s * std::sqrt(2.0 / 3.0), 0.05) << "the cube's nine edges";
}

// The same behind a row of 800 such cubes side by side in the drawing (enough outline edges that
// they are met in several tables at once), a line behind each reaching 2 units out of its hexagon
// on both sides: each is hidden over its hexagon only.
TEST_F(HiddenLines, LinesBehindARowOfIsometricBoxesHideOverEachOutlineOnly)
{
  const float s = 10, step = 20; // the hexagon is s * sqrt(2) wide
  const int count = 800;
  const cMatrix3D m = Isometric();
  cMatrix3D back = m;
  ASSERT_TRUE(Matrix3DInvert(back));
  // A point of the drawing back in the scene.
  auto world = [&](float x, float y, float z) {
    cVector3D p{x, y, z};
    Matrix3DTransformPoint(back, p);
    return p;
  };
  const cVector3D origin = world(0, 0, 0);
  const HexagonChord chord = ChordOfIsometricCube(s, m);
  ASSERT_LT(chord.lo, chord.hi);
  for (int i = 0; i < count; ++i) { // each cube and its line moved by (step * i, 0, 0) in the drawing
    const float dx = step * float(i);
    const cVector3D at = world(dx, 0, 0);
    Box(scene, s, s, s, at.x - origin.x, at.y - origin.y, at.z - origin.z);
    const cVector3D a = world(chord.lo - 2 + dx, chord.y, chord.zMin + 0.25f);
    const cVector3D b = world(chord.hi + 2 + dx, chord.y, chord.zMin + 0.25f);
    Line(scene, {a.x, a.y, a.z}, {b.x, b.y, b.z});
  }
  auto line = Run(m);
  ASSERT_TRUE(line);
  const std::vector<Segment> strokes = Strokes(*line);
  EXPECT_NEAR(LengthAlong(strokes, chord.y), count * 4.0, 0.05 * count);
  for (int i = 0; i < count; i += 37)
    for (const Segment &end : {Segment{chord.lo - 2, chord.y, chord.lo, chord.y}, Segment{chord.hi, chord.y, chord.hi + 2, chord.y}})
      EXPECT_TRUE(Covers(strokes, {end.x0 + step * float(i), end.y0, end.x1 + step * float(i), end.y1}, 0.02f))
          << "beside cube " << i;
}

// A front box over part of a rear one: the rear rectangle's edges stop at the front silhouette
// (an edge split into pieces may come once per face that has it: coverage is what counts).
TEST_F(HiddenLines, TwoOverlappingBoxesCutTheRearEdgesAtTheFrontSilhouette)
{
  Box(scene, 2, 2, 1, 0, 0, 2); // front: x, y 0..2
  Box(scene, 2, 2, 1, 1, 1, 0); // rear: x, y 1..3
  auto line = Run();
  ASSERT_TRUE(line);
  const std::vector<Segment> strokes = Strokes(*line);
  const Segment visible[] = {{0, 0, 2, 0}, {2, 0, 2, 2}, {2, 2, 0, 2}, {0, 2, 0, 0}, // the front square
                             {2, 1, 3, 1}, {3, 1, 3, 3}, {3, 3, 1, 3}, {1, 3, 1, 2}}; // the rear's visible parts
  for (const Segment &s : visible)
    EXPECT_TRUE(Covers(strokes, s, 0.02f)) << s.x0 << "," << s.y0 << " - " << s.x1 << "," << s.y1;
  for (const Segment &seg : strokes)
    for (float t : {0.1f, 0.5f, 0.9f}) {
      const float x = seg.x0 + t * (seg.x1 - seg.x0), y = seg.y0 + t * (seg.y1 - seg.y0);
      EXPECT_FALSE(x > 0.02f && x < 1.98f && y > 0.02f && y < 1.98f) << "inside the front box: " << x << ", " << y;
    }
}

// The half x >= 1 of a square face drawn as its outline: the three edges on that side and the cut
// line where the plane crosses the face; a box (drawn as a wire) keeps what lies on the kept side.
TEST_F(HiddenLines, ASectionPlaneKeepsOneSideAndDrawsTheCut)
{
  const cVertex3D square[4] = {{0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}};
  cAtomPolyg3D *face = cAtomPolyg3D::Create(4, square);
  scene.Append(face);
  face->Select(true);
  Box(scene, 2, 2, 0.5f, 10, 0, 0);
  HlrRun.planes = {{1, 0, 0, -1}};
  auto line = Run();
  ASSERT_TRUE(line);
  const std::vector<Segment> strokes = Strokes(*line);
  const Segment visible[] = {{1, 0, 2, 0}, {2, 0, 2, 2}, {2, 2, 1, 2}, {1, 2, 1, 0}, {10, 0, 12, 0}, {12, 0, 12, 2}};
  for (const Segment &s : visible)
    EXPECT_TRUE(Covers(strokes, s, 0.02f)) << s.x0 << "," << s.y0 << " - " << s.x1 << "," << s.y1;
  for (const cVertex2D &v : line->vertices)
    EXPECT_GE(v.x, 1 - 1e-3) << "nothing of the far side";
}

// Solids drawn as wires keep the outline of their cut: a box and a cylinder crossing the plane
// each show the line where the plane cuts their side faces.
TEST_F(HiddenLines, ASectionPlaneClosesTheCutOfEverySolid)
{
  Box(scene, 2, 2, 2, 0, 0, 0);
  auto *cylinder = new cAtomCylinder; // axis along y from -1 to 1, radius 1, here moved to x = 10
  cylinder->m_matrix(3, 0) = 10;
  scene.Append(cylinder);
  cylinder->Select(true);
  HlrRun.planes = {{1, 0, 0, -1}}; // x >= 1
  auto line = Run();
  ASSERT_TRUE(line);
  const std::vector<Segment> strokes = Strokes(*line);
  EXPECT_TRUE(Covers(strokes, {1, 0, 1, 2}, 0.02f)) << "the box's cut across its top face";
  HlrRun.planes = {{1, 0, 0, -10.5}}; // x >= 10.5
  line = Run();
  ASSERT_TRUE(line);
  EXPECT_TRUE(Covers(Strokes(*line), {10.5f, -1, 10.5f, 1}, 0.02f)) << "the cylinder's cut along its side";
  // A grid of one cell, 2 x 2 at x = 20: its cut across the cell.
  cVertex3D cell[4] = {{20, 0, 0}, {22, 0, 0}, {20, 2, 0}, {22, 2, 0}};
  cell[2].flags = 0x4000; // the second row
  cAtomGrid3D *grid = cAtomGrid3D::CreateFromRows(4, cell);
  ASSERT_TRUE(grid);
  scene.Append(grid);
  grid->Select(true);
  HlrRun.planes = {{1, 0, 0, -21}}; // x >= 21
  line = Run();
  ASSERT_TRUE(line);
  EXPECT_TRUE(Covers(Strokes(*line), {21, 0, 21, 2}, 0.02f)) << "the grid's cut across its cell";
}

// Lines without faces: no floor to hang curtains from, all visible, no Embree error; a line
// pointing at the viewer is dropped.
TEST_F(HiddenLines, LinesAloneAreWholeAndEndOnEdgesAreDropped)
{
  const unsigned errors = EmbreeErrorCount();
  Line(scene, {0, 0, 0}, {3, 4, 0});
  Line(scene, {10, 10, 0}, {10, 10, 5});
  auto line = Run();
  ASSERT_TRUE(line);
  EXPECT_NEAR(TotalLength(line.get()), 5, 1e-3);
  EXPECT_EQ(EmbreeErrorCount(), errors);
  std::unique_ptr<cAtom> whole(scene.First());
  scene.Unlink(whole.get());
  EXPECT_FALSE(Run()) << "only an end-on line: fewer than two points";
}

// A long zigzag with nothing in front, drawn twice by two lines of the same points: one stroke of
// every point once (the strokes are drawn in runs of notes side by side and joined, and the seen
// set is shared out by key; neither may lift the pen or repeat a point where a run or a share
// ends), the second line's segments all seen already. And the same zigzag once more with every
// other segment left out: every segment alone, the pen lifted before each.
TEST_F(HiddenLines, ALongZigzagIsOneStrokeAndItsCopyAddsNothing)
{
  constexpr int kSegments = 20000; // notes over several of the playback's runs (8,192 notes) and key shares
  std::vector<cVertex3D> points;
  for (int i = 0; i <= kSegments; ++i)
    points.push_back({float(i), float(i % 2), 0});
  for (int copy = 0; copy < 2; ++copy) {
    cAtomLine3D *line = cAtomLine3D::Create(int32_t(points.size()), points.data());
    scene.Append(line);
    line->Select(true);
  }
  auto line = Run();
  ASSERT_TRUE(line);
  ASSERT_EQ(line->vertices.size(), points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    ASSERT_NEAR(line->vertices[i].x, points[i].x, 1e-3) << i;
    ASSERT_NEAR(line->vertices[i].y, points[i].y, 1e-3) << i;
    ASSERT_EQ(line->vertices[i].flags & 0x8000, 0) << i;
  }

  while (cAtom *first = scene.First()) {
    scene.Unlink(first);
    delete first;
  }
  for (int i = 0; i < kSegments; i += 2) {
    const cVertex3D segment[2] = {points[size_t(i)], points[size_t(i + 1)]};
    cAtomLine3D *piece = cAtomLine3D::Create(2, segment);
    scene.Append(piece);
    piece->Select(true);
  }
  line = Run();
  ASSERT_TRUE(line);
  ASSERT_EQ(line->vertices.size(), size_t(kSegments));
  for (size_t i = 0; i < line->vertices.size(); ++i) {
    ASSERT_NEAR(line->vertices[i].x, points[i].x, 1e-3) << i;
    ASSERT_EQ(line->vertices[i].flags & 0x8000, i % 2 == 0 && i > 0 ? 0x8000 : 0) << i;
  }
}

// A line far behind a box's front, just inside its outline: the rays toward the viewer lean a
// quarter degree, so the one leaning out passes the box when the line lies closer to the outline
// than that lean over the depth, and the line shows; deeper inside, every ray meets the box. A
// shortcut that decided what the faces hide without counting that lean (or the ray's near
// distance, for the line just under the front face) would hide the visible cases.
TEST_F(HiddenLines, ALineJustInsideABoxOutlineShowsWhereALeaningRayPassesTheBox)
{
  struct Case {
    float inside, depth; // the line's distance inside the outline, its z
    bool shows;
  };
  // The lean over the depth to the box's rear face (z = 0) is 0.0043633 per unit of height. The
  // last line lies well inside, an epsilon (0.005) under the front face: its rays leave through
  // the face nearer than their near distance, and it shows.
  const Case cases[] = {{0.1f, -200, true}, {3, -200, false},  {0.01f, -5, true},   {0.1f, -5, false},
                        {0.5f, -80, false}, {0.5f, -150, true}, {1.5f, -150, false}, {7, 9.995f, true}};
  for (const Case &c : cases) {
    scene.DeleteAll();
    Box(scene, 10, 10, 10, 0, 0, 0); // seen from the front: its outline, the square 0..10
    Line(scene, {10 - c.inside, 2, c.depth}, {10 - c.inside, 8, c.depth});
    auto line = Run();
    ASSERT_TRUE(line);
    double along = 0; // the strokes on the line
    for (const Segment &seg : Strokes(*line))
      if (std::fabs(seg.x0 - (10 - c.inside)) < 1e-4f && std::fabs(seg.x1 - (10 - c.inside)) < 1e-4f)
        along += seg.Length();
    EXPECT_NEAR(along, c.shows ? 6 : 0, 1e-3) << "inside " << c.inside << ", at z " << c.depth;
    EXPECT_NEAR(TotalLength(line.get()), 40 + (c.shows ? 6 : 0), 1e-2) << "inside " << c.inside << ", at z " << c.depth;
  }
}

// A line under a row of boxes crosses the curtains of their edges over and over: it stops after
// the 1000th piece.
TEST_F(HiddenLines, AnEdgeStopsAfterAThousandPieces)
{
  const int boxes = 700;
  for (int k = 0; k < boxes; ++k)
    Box(scene, 1, 1, 1, float(k) * 1.5f, 0, 0);
  const float end = boxes * 1.5f;
  Line(scene, {-1, 0.5f, -0.5f}, {end, 0.5f, -0.5f});
  auto line = Run();
  ASSERT_TRUE(line);
  float reached = -1;
  for (const Segment &seg : Strokes(*line))
    if (std::fabs(seg.y0 - 0.5f) < 1e-3 && std::fabs(seg.y1 - 0.5f) < 1e-3)
      reached = std::max({reached, seg.x0, seg.x1});
  EXPECT_GT(reached, 100.0f) << "the line is visible between the boxes";
  EXPECT_LT(reached, end - 10) << "a thousand pieces do not reach the end";
}

#if defined(__x86_64__) || defined(__i386__)
// The edges are traced on the task scheduler's threads: every one of them flushes denormals (they slow the
// rays and can change what they hit), not only the thread that started the run, which gets its
// own control word back.
TEST(HiddenLinesThreads, EveryTracingThreadFlushesDenormals)
{
  constexpr unsigned kFlush = _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON;
  const unsigned before = _mm_getcsr();
  _mm_setcsr(before & ~kFlush);
  const int64_t count = 4000;
  std::vector<unsigned> control(count, 0);
  std::vector<int> threads(count, -1);
  HlrForRangesOnThreads(count, [&](int64_t begin, int64_t end, int thread) {
    for (int64_t i = begin; i < end; ++i) {
      control[size_t(i)] = _mm_getcsr();
      threads[size_t(i)] = thread;
      volatile float tiny = 1e-30f;
      control[size_t(i)] |= (tiny * 1e-10f == 0.0f) ? 0x80000000u : 0; // the product flushed
    }
  });
  EXPECT_EQ(_mm_getcsr() & kFlush, 0u) << "the caller's control word is put back";
  for (int64_t i = 0; i < count; ++i) {
    ASSERT_EQ(control[size_t(i)] & kFlush, kFlush) << "item " << i << " on thread " << threads[size_t(i)];
    ASSERT_TRUE(control[size_t(i)] & 0x80000000u);
    ASSERT_GE(threads[size_t(i)], 0);
    ASSERT_LT(threads[size_t(i)], HlrTracingThreads());
  }
  _mm_setcsr(before);
}
#endif

// Device creation failing: no element, and the worker reports a cancelled run.
TEST_F(HiddenLines, AFailedDeviceGivesNothing)
{
  Box(scene, 1, 1, 1, 0, 0, 0);
  HlrRun.deviceConfig = "threads=abc";
  bool failed = false;
  HlrJob job{scene.First(), {}};
  EXPECT_EQ(HlrComputeVisibility(job, &failed), nullptr);
  EXPECT_TRUE(failed);
}

// ---- the worker and its notices ---------------------------------------------------------------

struct cNotices {
  std::vector<std::string> status;
  std::vector<bool> longTask; // LongTaskRunning at each status line
  std::vector<int> progress;
  cAtom *result = nullptr;
  bool done = false;
  std::thread::id thread;
};
cNotices *gNotices = nullptr;

LRESULT HostProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == HlrNotifyMessage && gNotices) {
    gNotices->thread = std::this_thread::get_id();
    if (w == 1) {
      gNotices->status.push_back(reinterpret_cast<const char *>(l));
      gNotices->longTask.push_back(LongTaskRunning);
    }
    else if (w == 2)
      gNotices->progress.push_back(int(l));
    else {
      gNotices->result = reinterpret_cast<cAtom *>(l);
      gNotices->done = true;
    }
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

// Draws like a box, and raises the cancel flag when pass 3 draws it.
class cCancellingBox : public cAtomBox {
public:
  void Draw(uint32_t flags) override
  {
    if (flags == 8)
      HlrRun.cancel = true;
    cAtomBox::Draw(flags);
  }
};

class HiddenLinesWorker : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    QtTestFixture::SetUp();
    ResetRun();
    RegisterWindowClass("HlrHost", &HostProc);
    host = CreateWindowEx(0, "HlrHost", "h", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, 0, nullptr);
    HlrRun.notifyWindow = host;
    gNotices = &notices;
  }
  void TearDown() override
  {
    gNotices = nullptr;
    HlrRun.notifyWindow = nullptr;
    DestroyWindow(host);
    QtTestFixture::TearDown();
  }
  // Runs the worker on its own thread while this thread keeps delivering messages.
  std::unique_ptr<cAtom> RunWorker()
  {
    HlrJob job{scene.First(), {}};
    std::thread worker([&] { HlrRenderThread(&job); });
    while (!notices.done)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    return std::unique_ptr<cAtom>(notices.result);
  }
  HWND host = nullptr;
  cNotices notices;
  cAtomList scene;
};

TEST_F(HiddenLinesWorker, SeparateElementsGiveAGroupOfPolylinesEachHidingItsOwnEdges)
{
  Box(scene, 2, 2, 1, 0, 0, 2);
  Box(scene, 2, 2, 1, 1, 1, 0);
  Box(scene, 1, 1, 1, 10, 0, 0);
  Box(scene, 1, 1, 1, 20, 0, 0, false); // not selected: not drawn
  HlrRun.separate = true;
  std::unique_ptr<cAtom> result = RunWorker();
  EXPECT_EQ(notices.thread, std::this_thread::get_id()) << "notices are handled on the user-interface thread";
  auto *group = dynamic_cast<cAtomList *>(result.get());
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->Count(), 3);
  double total = 0;
  for (cAtom *e = group->First(); e; e = e->next)
    total += TotalLength(dynamic_cast<cAtomLine2D *>(e));
  EXPECT_NEAR(total, 8 + 8 + 4, 0.05) << "the rear box keeps its whole rectangle when drawn alone";
  ASSERT_FALSE(notices.status.empty());
  EXPECT_EQ(notices.status.front(), "Collate 3D faces...");
  EXPECT_EQ(notices.status.back(), "* COMPLETED *");
  // Up for all three elements, between them too; down once the run is over.
  for (size_t i = 0; i + 1 < notices.longTask.size(); ++i)
    EXPECT_TRUE(notices.longTask[i]) << notices.status[i];
  EXPECT_FALSE(notices.longTask.back());
  EXPECT_FALSE(LongTaskRunning);
  for (int p : notices.progress)
    EXPECT_LE(p, 100);
}

TEST_F(HiddenLinesWorker, CancellingInTheTracingPassGivesNoElement)
{
  auto *box = new cCancellingBox;
  Matrix3DScale(box->m_matrix, 2, 2, 2);
  scene.Append(box);
  box->Select(true);
  HlrRun.separate = false;
  std::unique_ptr<cAtom> result = RunWorker();
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(notices.status.back(), "* CANCELLED *");
  EXPECT_NE(std::find(notices.status.begin(), notices.status.end(), "Rendering [  ] ..."), notices.status.end())
      << "the cancel came in pass 3";
}

TEST_F(HiddenLinesWorker, AFailedDeviceEndsTheRunCancelled)
{
  Box(scene, 1, 1, 1, 0, 0, 0);
  HlrRun.deviceConfig = "threads=abc";
  std::unique_ptr<cAtom> result = RunWorker();
  EXPECT_EQ(result, nullptr);
  ASSERT_FALSE(notices.status.empty());
  EXPECT_EQ(notices.status.front().rfind("error ", 0), 0u) << notices.status.front();
  EXPECT_EQ(notices.status.back(), "* CANCELLED *");
}

} // namespace

namespace {

// Counts its draws.
class cCountingBox : public cAtomBox {
public:
  void Draw(uint32_t flags) override
  {
    ++draws;
    cAtomBox::Draw(flags);
  }
  int draws = 0;
};

// While a worker draws through the drawing modes, views neither draw their elements nor change
// the mode: they keep the picture they have.
TEST(HiddenLinesViews, ViewsKeepTheirPictureWhileAWorkerDraws)
{
  cView2D view2D;
  cView3D view3D;
  auto *a = new cCountingBox, *b = new cCountingBox;
  view2D.MainList().Append(a);
  view3D.MainList().Append(b);
  LongTaskRunning = true;
  const int32_t mode = CurrentDrawMode;
  view2D.Render();
  view3D.Render();
  LongTaskRunning = false;
  EXPECT_EQ(a->draws + b->draws, 0);
  EXPECT_EQ(CurrentDrawMode, mode);
}

} // namespace

// ---- against OpenGL's hidden-line picture -------------------------------------------------------

#include "GlTestFixture.h"

#include <epoxy/gl.h>

namespace {

class HiddenLinesGl : public mdlt::testing::GlTestFixture {
protected:
  mdlt::HeadlessGlOptions Options() const override
  {
    mdlt::HeadlessGlOptions o;
    o.width = kSize;
    o.height = kSize;
    return o;
  }
  static constexpr int kSize = 320;
};

// The same boxes in the same projection: OpenGL's picture (faces into the depth buffer, then the
// edges that pass the depth test) and our polylines rasterised agree within 1.5 pixels for at
// least 98 % of the stroke pixels, both ways.
TEST_F(HiddenLinesGl, PolylinesMatchOpenGLsHiddenLinePicture)
{
  ResetRun();
  cAtomList scene;
  Box(scene, 40, 30, 50, -30, -20, -10);
  Box(scene, 30, 50, 20, 0, -10, 20);
  Box(scene, 20, 20, 20, -45, 15, 15);
  cMatrix3D m;
  Matrix3DRotateY(m, 0.6);
  Matrix3DRotateX(m, 0.45);
  HlrJob job{scene.First(), m};
  std::unique_ptr<cAtomLine2D> line(HlrComputeVisibility(job));
  ASSERT_TRUE(line);

  const float half = 60; // model units from the centre to the window's edge
  glViewport(0, 0, kSize, kSize);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-half, half, -half, half, -500, 500);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(m.m);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  ASSERT_TRUE(SetDrawMode(13));
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glPolygonOffset(1, 1);
  glEnable(GL_POLYGON_OFFSET_FILL);
  for (cAtom *e = scene.First(); e; e = e->next)
    e->Draw(0);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  ASSERT_TRUE(SetDrawMode(0));
  PlainTrap().SetGrayLevel(0);
  glDepthFunc(GL_LEQUAL);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  for (cAtom *e = scene.First(); e; e = e->next)
    e->Draw(0);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glFinish();
  Capture();

  std::vector<uint8_t> theirs(kSize * kSize, 0), ours(kSize * kSize, 0);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      theirs[size_t(y * kSize + x)] = Pixel(x, y)[0] < 128;
  const float scale = kSize / (2 * half);
  for (const Segment &s : Strokes(*line)) {
    const float x0 = (s.x0 + half) * scale, y0 = (s.y0 + half) * scale;
    const float x1 = (s.x1 + half) * scale, y1 = (s.y1 + half) * scale;
    const int steps = int(std::ceil(2 * std::hypot(x1 - x0, y1 - y0))) + 1;
    for (int k = 0; k <= steps; ++k) {
      const float t = float(k) / float(steps);
      const int px = int(std::floor(x0 + t * (x1 - x0))), py = int(std::floor(y0 + t * (y1 - y0)));
      if (px >= 0 && py >= 0 && px < kSize && py < kSize)
        ours[size_t(py * kSize + px)] = 1;
    }
  }
  // The share of `a`'s stroke pixels that have a stroke pixel of `b` within 1.5 pixels.
  auto within = [](const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    int count = 0, near = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        if (!a[size_t(y * kSize + x)])
          continue;
        ++count;
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
          for (int dx = -1; dx <= 1 && !found; ++dx) {
            const int u = x + dx, v = y + dy;
            found = u >= 0 && v >= 0 && u < kSize && v < kSize && b[size_t(v * kSize + u)];
          }
        near += found;
      }
    return count ? double(near) / count : 0.0;
  };
  const double oursNearTheirs = within(ours, theirs), theirsNearOurs = within(theirs, ours);
  EXPECT_GE(oursNearTheirs, 0.98);
  EXPECT_GE(theirsNearOurs, 0.98);
  int strokes = 0;
  for (uint8_t v : theirs)
    strokes += v;
  EXPECT_GT(strokes, 500) << "OpenGL drew the edges";
}

} // namespace
