// Editing 2D kinds: segment insertion and removal, point moves, transforms, extents, clones, the
// style operations, construction from points and scripts, and the text's sizes.
#include "Element2DTestSupport.h"

#include "TraceCapture.h"
#include "cConstruct.h"
#include "cMatrix3D.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace elem2dtest;

namespace {

class Element2DEdit : public Element2DTest {};

// Compares raw bytes, so flags and ids must match along with the coordinates, and no rounding is
// forgiven: a -0.0 would not equal 0.0. The size test comes first, so the byte compare never reads
// past the shorter list.
bool Same(const std::vector<cVertex2D> &a, const std::vector<cVertex2D> &b)
{
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(cVertex2D)) == 0;
}

// Ids are left out of the text, so two lists that print alike can still differ in a vertex id.
std::string Describe(const std::vector<cVertex2D> &v)
{
  std::string s;
  for (const cVertex2D &p : v)
    s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.flags) + ") ";
  return s;
}

// Stands in for the dialogs. It writes its results before it returns the answer, so a refused
// dialog has changed its arguments too, and a caller that works on its own copy can be told from
// one that doesn't.
class FakeServices : public cElement2DServices {
public:
  bool EditLine2D(void *, cAtomLine2D &line) override
  {
    ++lineDialogs;
    line.markerFlags = 2;
    return answer;
  }
  bool EditText2D(void *, std::string &text, cLogFont *&font, int32_t &flags) override
  {
    text = "edited";
    font = nullptr;
    flags = 2;
    return answer;
  }
  // Only the address of this object's own point set counts as a window with a view. Tests
  // therefore pass &services.points as the window, and any other pointer, null included, has no
  // construction points.
  cConstruct2D *ViewConstructPoints(void *window) override { return window == &points ? &points : nullptr; }
  bool ConfirmCircleInsertion(void *) override
  {
    ++questions;
    return answer;
  }
  cConstruct2D points;
  bool answer = true;
  int lineDialogs = 0, questions = 0;
};

// Installs a services object for one block and puts the previous one back on exit. Declare it
// after the fake it installs: it is then destroyed first, and the global pointer never outlives
// the fake.
class ServicesScope {
public:
  explicit ServicesScope(cElement2DServices *s) : old(SetElement2DServices(s)) {}
  ~ServicesScope() { SetElement2DServices(old); }

private:
  // Not owned; kept only to be reinstalled.
  cElement2DServices *old;
};

} // namespace

TEST_F(Element2DEdit, AddSegmentRestoresClosesOrAppendsAPiece)
{
  // The pen-up flag on a vertex removes the segment that leads to it, so this line is drawn from x
  // = 0 to x = 3 and its last segment, 3 to 4, is missing.
  const std::vector<cVertex2D> base = {V(0, 0), V(1, 0), V(2, 0), V(3, 0), V(4, 0, kVertexPenUp)};
  struct Case {
    const char *name;
    cVertex2D a, b;
    std::vector<cVertex2D> expected;
  };
  // The rows cover three outcomes. Ends that are neighbours across a gap just lose the pen-up
  // flag, the line's first and last vertex get a closing copy of the first one, and anything else
  // is appended as a new piece that starts with pen-up. The appended end vertex loses a pen-up
  // flag but keeps its curved flag and its id. An offset of 0.000009 still matches a vertex while
  // 0.00002 does not, which brackets the tolerance.
  const Case cases[] = {
      {"neighbours across a removed segment", V(3, 0), V(4, 0),
       {V(0, 0), V(1, 0), V(2, 0), V(3, 0), V(4, 0)}},
      {"the same, ends given the other way", V(4, 0.000009f), V(3, 0),
       {V(0, 0), V(1, 0), V(2, 0), V(3, 0), V(4, 0)}},
      {"first and last vertex close the line", V(0, 0), V(4, 0),
       {V(0, 0), V(1, 0), V(2, 0), V(3, 0), V(4, 0, kVertexPenUp), V(0, 0)}},
      {"only one end matches", V(1, 0), V(9, 9, kVertexPenUp | kVertexCurved, 5),
       {V(0, 0), V(1, 0), V(2, 0), V(3, 0), V(4, 0, kVertexPenUp), V(1, 0, kVertexPenUp), V(9, 9, kVertexCurved, 5)}},
      {"second end only", V(8, 8), V(2, 0),
       {V(0, 0), V(1, 0), V(2, 0), V(3, 0), V(4, 0, kVertexPenUp), V(8, 8, kVertexPenUp), V(2, 0)}},
      {"ends beyond the tolerance", V(3, 0.00002f), V(4, 0),
       {V(0, 0), V(1, 0), V(2, 0), V(3, 0), V(4, 0, kVertexPenUp), V(3, 0.00002f, kVertexPenUp), V(4, 0)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cAtomLine2D line;
    // AddSegment edits the line in place, so each row starts from a new copy of the base.
    line.vertices = base;
    const cVertex2D segment[2] = {c.a, c.b};
    // The call succeeds in every row, also when neither end lies on the line.
    EXPECT_TRUE(line.AddSegment(segment));
    EXPECT_TRUE(Same(line.vertices, c.expected)) << Describe(line.vertices);
  }
}

TEST_F(Element2DEdit, RemoveSegmentLiftsThePenAndDropsPiecesOfOneVertex)
{
  const std::vector<cVertex2D> four = {V(0, 0), V(1, 0), V(2, 0), V(3, 0)};
  struct Case {
    const char *name;
    std::vector<cVertex2D> line;
    cVertex2D a, b;
    bool result;
    std::vector<cVertex2D> expected;
  };
  // Removing a segment sets pen-up on its second vertex, then drops pieces left with a single
  // vertex. For the first segment, (1,0) gets pen-up, (0,0) is left alone and goes. For the last
  // one, (3,0) would be the lone piece. The match takes either direction and is looser than in
  // AddSegment: 0.0004 off is still the same vertex. In the repeated row the segment matches three
  // times, once backwards, so vertices 1, 2 and 3 get pen-up; vertices 0, 1 and 2 become single
  // pieces and only the last pair stays.
  const Case cases[] = {
      {"middle segment", four, V(1, 0), V(2, 0), true, {V(0, 0), V(1, 0), V(2, 0, kVertexPenUp), V(3, 0)}},
      {"middle segment given backwards", four, V(2, 0.0004f), V(1, 0), true,
       {V(0, 0), V(1, 0), V(2, 0, kVertexPenUp), V(3, 0)}},
      {"first segment", four, V(0, 0), V(1, 0), true, {V(1, 0, kVertexPenUp), V(2, 0), V(3, 0)}},
      {"last segment", four, V(2, 0), V(3, 0), true, {V(0, 0), V(1, 0), V(2, 0)}},
      {"a segment that is not there", four, V(0, 0), V(2, 0), true, four},
      {"two vertices are refused", {V(0, 0), V(1, 0)}, V(0, 0), V(1, 0), false, {V(0, 0), V(1, 0)}},
      // Every match is lifted: the same segment drawn twice.
      {"repeated segment", {V(0, 0), V(1, 0), V(0, 0), V(1, 0), V(5, 5)}, V(0, 0), V(1, 0), true,
       {V(1, 0, kVertexPenUp), V(5, 5)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cAtomLine2D line;
    line.vertices = c.line;
    const cVertex2D segment[2] = {c.a, c.b};
    // False is kept for a line of just two vertices, which is left whole. A segment that is not
    // found still answers true with nothing changed.
    EXPECT_EQ(line.RemoveSegment(segment), c.result);
    EXPECT_TRUE(Same(line.vertices, c.expected)) << Describe(line.vertices);
  }
}

TEST_F(Element2DEdit, MovePointsMovesEveryVertexAtAConstructionPoint)
{
  // The third vertex is 0.0004 off (5,5) on each axis and the last one is 0.0006 off in y, one on
  // each side of the 0.0005 tolerance.
  const std::vector<cVertex2D> base = {V(0, 0), V(5, 5), V(5.0004f, 4.9996f), V(10, 0), V(5, 5.0006f)};
  struct Case {
    const char *name;
    std::vector<cVertex2D> points;
    bool moved;
    std::vector<cVertex2D> expected;
  };
  const Case cases[] = {
      {"no construction points", {}, false, base},
      {"every coincident vertex within 5e-4", {V(5, 5)}, true,
       {V(0, 0), V(6, 3), V(6.0004f, 2.9996f), V(10, 0), V(5, 5.0006f)}},
      {"two points", {V(0, 0), V(10, 0)}, true, {V(1, -2), V(5, 5), V(5.0004f, 4.9996f), V(11, -2), V(5, 5.0006f)}},
      {"a point with no vertex", {V(7, 7)}, false, base},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cConstruct2D set;
    for (const cVertex2D &p : c.points)
      set.AddVertex(p);
    cAtomPolyg2D polygon;
    polygon.vertices = base;
    cAtomLine2D line;
    line.vertices = base;
    // The filled polygon and the open line must react alike, so both go through the common element
    // interface, for moving as well as for reading back.
    for (cAtom *e : {static_cast<cAtom *>(&polygon), static_cast<cAtom *>(&line)}) {
      // The result says whether a vertex moved, not whether points were given: a construction
      // point at (7,7) with no vertex there answers false. The z part of the move, 9, has no
      // effect on flat vertices.
      EXPECT_EQ(e->MovePoints(&set, cVector3D{1, -2, 9}), c.moved);
      std::vector<cVertex2D> after;
      for (int32_t i = 0; i < e->VertexCount(); ++i) {
        cVertex3D v;
        e->GetVertex(i, &v);
        after.push_back(V(v.x, v.y, v.flags));
      }
      EXPECT_TRUE(Same(after, c.expected)) << Describe(after);
    }
  }
  cAtomPolyg2D polygon;
  polygon.vertices = base;
  // A null point set is accepted and moves nothing.
  EXPECT_FALSE(polygon.MovePoints(nullptr, cVector3D{1, 1, 1}));
}

TEST_F(Element2DEdit, TransformsMoveVerticesTurnRotationAndMirrorCurvedPenUps)
{
  const cMatrix2D turnAndMove{0, 1, -1, 0, 10, 20}; // a quarter turn, then a move
  const cMatrix2D mirror{-1, 0, 0, 1, 0, 0};
  cAtomLine2D line;
  line.vertices = {V(1, 2), V(3, 4, kVertexCurved | kVertexPenUp), V(5, 6, kVertexCurved), V(7, 8, kVertexPenUp)};
  line.Transform2D(turnAndMove);
  // The matrix maps x to m00*x + m10*y + tx and y to m01*x + m11*y + ty. For (1,2) that is 0 - 2 +
  // 10 = 8 and 1 + 0 + 20 = 21.
  EXPECT_TRUE(Same(line.vertices, {V(8, 21), V(6, 23, kVertexCurved | kVertexPenUp), V(4, 25, kVertexCurved),
                                   V(2, 27, kVertexPenUp)}))
      << Describe(line.vertices);
  // The element also adds up the angle of its transforms, here a quarter turn.
  EXPECT_NEAR(line.roty, M_PI / 2, 1e-6);
  // A mirror reverses the sense of a curve, so among curved vertices the pen-up flag is toggled:
  // vertex 1 loses it and vertex 2 gains it. A second mirror brings the first state back.
  line.Transform2D(mirror);
  EXPECT_EQ(line.vertices[1].flags, kVertexCurved);
  EXPECT_EQ(line.vertices[2].flags, kVertexCurved | kVertexPenUp);
  EXPECT_EQ(line.vertices[3].flags, kVertexPenUp); // not curved: unchanged
  line.Transform2D(mirror);
  EXPECT_EQ(line.vertices[1].flags, kVertexCurved | kVertexPenUp);

  // Any transform through the 3D form: its 2D part; roty left alone while the views ask it.
  cAtomPolyg2D polygon;
  polygon.vertices = {V(1, 0), V(0, 1), V(0, 0)};
  cMatrix3D M;
  Matrix3DRotateZ(M, M_PI / 2);
  Matrix3DTranslate(M, 3, 4, 5);
  // This switch is global. It is turned off for this one call only, since leaving it off would
  // stop the angle from following transforms in whatever runs next.
  RotateWithTransform = false;
  polygon.TransformAll(M);
  RotateWithTransform = true;
  EXPECT_EQ(polygon.roty, 0);
  cVertex3D v;
  polygon.GetVertex(0, &v);
  // (1,0) turns to (0,1) or (0,-1) and then moves by (3,4), which gives x = 3 and y = 5 or 3. Had
  // the move been turned as well, x would not be 3.
  EXPECT_NEAR(v.x, 3, 1e-6);
  EXPECT_NEAR(std::fabs(v.y - 4), 1, 1e-6); // a quarter turn either way about z
  // The matrix also moves by 5 in z, but a flat element stays at z = 0.
  EXPECT_EQ(v.z, 0);
}

TEST_F(Element2DEdit, ExtentsCoverCornerControlsAndComeBackThroughTheThreeDimensionalBox)
{
  // A rounded corner bulges beyond its vertices: its controls widen the box.
  cAtomPolyg2D rounded;
  rounded.vertices = {V(0, 0), V(10, 0, kVertexCurved), V(10, 10), V(0, 10)};
  cExtentBox2D box;
  // A null matrix means the vertices are taken where they are.
  rounded.ExtentPoints2D(nullptr, box);
  EXPECT_EQ(box.minX, 0);
  // Only the corner at (10,0) is curved, and its control points reach past x = 10. The sharp
  // corners at y = 10 add nothing, so maxY stays exact.
  EXPECT_GT(box.maxX, 10);
  EXPECT_EQ(box.maxY, 10);
  // With a matrix: the points moved.
  const cMatrix2D move{1, 0, 0, 1, 100, 0};
  cExtentBox2D moved;
  rounded.ExtentPoints2D(&move, moved);
  EXPECT_EQ(moved.minX, 100);
  // An open line does not round its ends.
  cAtomLine2D line;
  line.vertices = {V(0, 0, kVertexCurved), V(10, 0), V(10, 10, kVertexCurved)};
  cExtentBox2D lineBox;
  line.ExtentPoints2D(nullptr, lineBox);
  EXPECT_EQ(lineBox.minX, 0);
  EXPECT_EQ(lineBox.maxX, 10);

  struct Case {
    const char *name;
    cBoundBox3D before;
    float minX, maxX;
  };
  cBoundBox3D given;
  given.Add(-5, -5, 7);
  given.Add(1, 1, 9);
  // With no vertices the element still marks the box as filled. An empty box then comes back
  // inverted, minimum 1e30 and maximum -1e30, so the empty flag alone does not tell a caller that
  // the box holds something.
  const Case cases[] = {
      {"an empty box and no vertices", cBoundBox3D{}, 1e30f, -1e30f},
      {"a box and no vertices", given, -5, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cAtomPolyg2D empty;
    cBoundBox3D b = c.before;
    empty.ExtentAll(nullptr, b);
    EXPECT_FALSE(b.empty);
    EXPECT_EQ(b.minX, c.minX);
    EXPECT_EQ(b.maxX, c.maxX);
    // The element lies in the plane z = 0 and flattens the box to it: the given box spanned z from
    // 7 to 9 before the call.
    EXPECT_EQ(b.minZ, 0);
    EXPECT_EQ(b.maxZ, 0);
  }
  cBoundBox3D b = given;
  cMatrix3D M;
  Matrix3DTranslate(M, 0, 50, 0);
  rounded.ExtentAll(&M, b);
  // The old minimum of -5 survives because the box is widened, not replaced. The polygon's top at
  // y = 10 is moved by 50 to give 60.
  EXPECT_EQ(b.minY, -5);
  EXPECT_EQ(b.maxY, 60);
}

TEST_F(Element2DEdit, StyleOperationsFollowEachKind)
{
  // Each style field gets its own value, so every expected number below shows where it came from:
  // 1 is the style's line colour, 2 its fill colour, 3 and 6 its line and fill styles, 9 its
  // width.
  Current2DStyle.lineColor.Rgba() = {1, 1, 1, 1};
  Current2DStyle.fillColor.Rgba() = {2, 2, 2, 2};
  Current2DStyle.lineStyle = 3;
  Current2DStyle.fillStyle = 6;
  Current2DStyle.lineWidth = 9;
  cColorMaterial red;
  red.Rgba() = {255, 0, 0, 255};

  // Constructed after the style is filled in, because the constructors read it.
  cAtomPolyg2D polygon;
  cAtomLine2D line;
  cAtomText2D text;
  // New elements take the current style (texts are black).
  EXPECT_EQ(polygon.GetLineColor()->Rgba(), (cRGBA{1, 1, 1, 1}));
  EXPECT_EQ(polygon.GetFillColor()->Rgba(), (cRGBA{2, 2, 2, 2}));
  EXPECT_EQ(polygon.GetFillStyle(), 6);
  EXPECT_EQ(line.GetLineWidth(), 9);
  EXPECT_EQ(text.GetFillColor()->Rgba(), (cRGBA{0, 0, 0, 255}));

  // All three kinds receive the same calls. A kind that has no such property ignores the setter,
  // and its getter answers from the current style instead.
  for (cAtom2D *e : {static_cast<cAtom2D *>(&polygon), static_cast<cAtom2D *>(&line), static_cast<cAtom2D *>(&text)}) {
    e->SetLineStyle(1);
    e->SetFillStyle(2);
    e->SetLineWidth(4);
    e->SetLineColor(&red);
    e->SetFillColor(&red);
    e->SetFontSize(50);
  }
  struct Expect {
    const char *name;
    // A reference, so each row reads the live element after the setters have run.
    cAtom2D &e;
    uint8_t lineStyle, fillStyle, width;
    cRGBA line, fill;
  };
  // The polyline keeps the line colour it was given, but asked for a fill colour it answers with
  // the current style's line colour, the 1s and not the 2s. The text takes only the fill colour
  // and leaves the rest to the style.
  const Expect expects[] = {
      {"polygon: own line and fill", polygon, 1, 2, 4, {255, 0, 0, 255}, {255, 0, 0, 255}},
      {"polyline: own line, the style's fill", line, 1, 6, 4, {255, 0, 0, 255}, {1, 1, 1, 1}},
      {"text: own colour as fill, the style's line", text, 3, 6, 9, {1, 1, 1, 1}, {255, 0, 0, 255}},
  };
  for (const Expect &x : expects) {
    SCOPED_TRACE(x.name);
    EXPECT_EQ(x.e.GetLineStyle(), x.lineStyle);
    EXPECT_EQ(x.e.GetFillStyle(), x.fillStyle);
    EXPECT_EQ(x.e.GetLineWidth(), x.width);
    EXPECT_EQ(x.e.GetLineColor()->Rgba(), x.line);
    EXPECT_EQ(x.e.GetFillColor()->Rgba(), x.fill);
  }
  // Polygons and lines have no font size: the 50 set above is dropped and the answer stays 1.
  EXPECT_EQ(polygon.GetFontSize(), 1.0f);
  EXPECT_EQ(line.GetFontSize(), 1.0f);
  EXPECT_EQ(Current2DStyle.lineStyle, 3); // the text's setters left the style alone
}

TEST_F(Element2DEdit, ClonesCopyEverythingAndNeedTwoVertices)
{
  // Read by the constructor, so it has to be set before the line exists.
  DefaultLineMarkerFlags = 6;
  cAtomLine2D line;
  EXPECT_EQ(line.markerFlags, 6);
  line.SetName("named", true);
  line.lineColor.Rgba() = {4, 5, 6, 7};
  line.lineStyle = 1;
  line.lineWidth = 3;
  line.markerFlags = 1;
  line.vertices = {V(0, 0, 0, 4), V(1, 1)};
  std::unique_ptr<cAtom> copy(line.Clone());
  ASSERT_TRUE(copy);
  // Equal saved records mean that every stored property was copied. The serial number is not among
  // them: each element has its own, as the next check shows.
  EXPECT_EQ(SaveBytes(*copy), SaveBytes(line));
  EXPECT_NE(copy->serialNumber, line.serialNumber);
  // GetVertex returns the vertex id, and the output vertex may be null when only the id is wanted.
  EXPECT_EQ(copy->GetVertex(0, nullptr), 4); // ids kept

  cAtomPolyg2D polygon;
  polygon.fillColor.Rgba() = {9, 9, 9, 9};
  polygon.vertices = {V(0, 0), V(1, 1), V(2, 0)};
  std::unique_ptr<cAtom> polygonCopy(polygon.Clone());
  ASSERT_TRUE(polygonCopy);
  EXPECT_EQ(SaveBytes(*polygonCopy), SaveBytes(polygon));

  cAtomText2D text;
  text.text = "t";
  text.matrix = {1, 2, 3, 4, 5, 6};
  text.color.SetTextureId(8);
  text.flags = 0x200;
  std::unique_ptr<cAtom> textCopy(text.Clone());
  EXPECT_EQ(SaveBytes(*textCopy), SaveBytes(text));

  // With a single vertex left there is nothing to draw, and Clone answers null instead of making a
  // copy. The creation functions refuse the same count.
  polygon.vertices.resize(1);
  line.vertices.resize(1);
  EXPECT_FALSE(std::unique_ptr<cAtom>(polygon.Clone()));
  EXPECT_FALSE(std::unique_ptr<cAtom>(line.Clone()));
  const cVertex2D one = V(0, 0);
  EXPECT_EQ(NewPolyg2D(1, &one), nullptr);
  EXPECT_EQ(NewLine2D(1, &one), nullptr);
}

TEST_F(Element2DEdit, PolygonEditAppendsACircleContourFromTwoConfirmedPoints)
{
  FakeServices services;
  ServicesScope scope(&services);
  struct Case {
    const char *name;
    std::vector<cVertex2D> points;
    bool answer;
    int32_t result;
    int questions;
    bool added;
  };
  // Two points are used up whatever the answer (the view then clears them with undo and redraws):
  // a refusal or points too close used to answer 0 and leave them standing.
  const Case cases[] = {
      {"two points, confirmed", {V(5, 5), V(8, 5)}, true, 1, 1, true},
      {"two points, refused", {V(5, 5), V(8, 5)}, false, 1, 1, false},
      {"points too close", {V(5, 5), V(5.005f, 5.005f)}, true, 1, 0, false},
      {"three points", {V(5, 5), V(8, 5), V(9, 9)}, true, 0, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    services.points.Clear();
    for (const cVertex2D &p : c.points)
      services.points.AddVertex(p);
    services.answer = c.answer;
    services.questions = 0;
    cAtomPolyg2D polygon;
    polygon.vertices = {V(0, 0), V(1, 0), V(1, 1)};
    // The edit command is offered only for exactly two construction points.
    EXPECT_EQ(polygon.CanModify(int32_t(c.points.size()), 0), c.points.size() == 2);
    EXPECT_EQ(polygon.Edit(&services.points, nullptr), c.result);
    // Points 0.005 apart on both axes are taken as the same point, so the user is not asked at
    // all, yet the points are used up.
    EXPECT_EQ(services.questions, c.questions);
    if (c.added) {
      // The circle is stored as just the two given points, the first one marked as a contour
      // start, and not as a ring of vertices.
      EXPECT_TRUE(Same(polygon.vertices, {V(0, 0), V(1, 0), V(1, 1), V(5, 5, kVertexContourStart), V(8, 5)}));
    }
    // A result of 1 goes with an emptied point set even when nothing was added. A result of 0 must
    // leave both the polygon and the points untouched.
    if (c.result) {
      EXPECT_EQ(polygon.VertexCount(), c.added ? 5 : 3);
      EXPECT_EQ(services.points.Count(), 0);
    } else {
      EXPECT_EQ(polygon.VertexCount(), 3);
      EXPECT_EQ(services.points.Count(), int32_t(c.points.size()));
    }
  }
  cAtomPolyg2D polygon;
  EXPECT_EQ(polygon.Edit(nullptr, nullptr), 0); // a window without a view
}

TEST_F(Element2DEdit, PolylineAndTextEditThroughTheirDialogs)
{
  cAtomLine2D line;
  cAtomText2D text;
  text.text = "old";
  EXPECT_EQ(line.Edit(nullptr, nullptr), 0); // no dialogs installed
  FakeServices services;
  ServicesScope scope(&services);
  EXPECT_EQ(line.Edit(nullptr, nullptr), 1);
  EXPECT_EQ(services.lineDialogs, 1);
  EXPECT_EQ(text.Edit(nullptr, nullptr), 1);
  EXPECT_EQ(text.text, "edited");
  EXPECT_EQ(text.flags, 2);
  services.answer = false;
  EXPECT_EQ(line.Edit(nullptr, nullptr), 0);
  // The fake writes "edited" before it refuses, so the text survives only because the element
  // hands the dialog a copy and stores it on acceptance.
  text.text = "kept";
  EXPECT_EQ(text.Edit(nullptr, nullptr), 0);
  EXPECT_EQ(text.text, "kept");
  EXPECT_EQ(text.flags, 2);
}

TEST_F(Element2DEdit, ScriptBuildersFollowTheirKeywordsRules)
{
  const std::vector<cVertex2D> two = {V(0, 0), V(1, 0)}, three = {V(0, 0), V(1, 0), V(1, 1)};
  EXPECT_EQ(ScriptNewLine2D({V(0, 0)}, 0), nullptr);
  std::unique_ptr<cAtomLine2D> line(ScriptNewLine2D(two, 5));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->markerFlags, 5);
  // Scripts need three points for a polygon and two for a polyline.
  EXPECT_EQ(ScriptNewPolyg2D(two), nullptr);
  EXPECT_TRUE(std::unique_ptr<cAtom>(ScriptNewPolyg2D(three)));

  struct Case {
    const char *name;
    std::optional<int64_t> size;
    float scale;
    double matrixScale;
  };
  // The matrix scale is size * 0.4 / drawing scale: 10 * 0.4 / 1 = 4 and 25 * 0.4 / 2 = 5. Without
  // a size, the default of 10 points gives 4 at scale 1 and 1 at scale 4.
  const Case cases[] = {
      {"size 10 at scale 1", 10, 1, 4.0},
      {"size 25 at scale 2", 25, 2, 5.0},
      {"no size: the default text size", std::nullopt, 1, 4.0}, // 100 tenths
      {"no size at scale 4", std::nullopt, 4, 1.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the text is built, as the scale goes into the matrix at creation.
    Current2DScale = c.scale;
    std::unique_ptr<cAtomText2D> text(ScriptNewText2D("hello", c.size));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "hello");
    EXPECT_EQ(text->flags, 0);
    EXPECT_EQ(text->font, cFontTable::CurrentFont());
    EXPECT_DOUBLE_EQ(text->matrix.m00, c.matrixScale);
    EXPECT_DOUBLE_EQ(text->matrix.m11, c.matrixScale);
    EXPECT_EQ(text->matrix.m01, 0);
    EXPECT_EQ(text->matrix.tx, 0);
  }
}

TEST_F(Element2DEdit, TextSizesInPointsFollowTheDrawingScale)
{
  const cVertex2D at = V(3, 4);
  std::unique_ptr<cAtomText2D> text(NewText2D(1, &at, "A", 0, nullptr));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->font, cFontTable::CurrentFont());
  EXPECT_DOUBLE_EQ(text->matrix.m00, 4.0);
  EXPECT_EQ(text->matrix.tx, 3);
  EXPECT_EQ(text->matrix.ty, 4);
  struct Case {
    float scale;
    float points;
  };
  // GetFontSize turns the matrix back into points with the current scale: 4 / 0.4 * 2 = 20.
  // SizeMeasure ignores the scale, so it stays at 400 in each round.
  for (const Case &c : {Case{1, 10.0f}, Case{2, 20.0f}, Case{0.5f, 5.0f}}) {
    Current2DScale = c.scale;
    EXPECT_FLOAT_EQ(text->GetFontSize(), c.points) << "scale " << c.scale;
    EXPECT_FLOAT_EQ(text->SizeMeasure() * 0.025f, 10.0f); // what scripts read, at any scale
  }

  // A turned, stretched text takes the new size along its x axis and loses the stretch.
  Current2DScale = 1;
  const double a = 30 * M_PI / 180;
  // A 30 degree turn with an x axis of length 2 and a y axis of length 1. At 12 points both axes
  // become 12 * 0.4 = 4.8 long, while the direction and the anchor (7, 8) stay.
  text->matrix = {2 * std::cos(a), 2 * std::sin(a), -std::sin(a), std::cos(a), 7, 8};
  text->SetFontSize(12);
  EXPECT_NEAR(text->matrix.m00, 4.8 * std::cos(a), 1e-5);
  EXPECT_NEAR(text->matrix.m01, 4.8 * std::sin(a), 1e-5);
  EXPECT_NEAR(text->matrix.m10, -4.8 * std::sin(a), 1e-5);
  EXPECT_NEAR(text->matrix.m11, 4.8 * std::cos(a), 1e-5);
  EXPECT_EQ(text->matrix.tx, 7);
  EXPECT_EQ(text->matrix.ty, 8);
  EXPECT_FLOAT_EQ(text->GetFontSize(), 12.0f);

  // Two points turn the text along them; coincident points leave it upright.
  const cVertex2D up[2] = {V(1, 1), V(1, 5)}, same[2] = {V(1, 1), V(1, 1)};
  std::unique_ptr<cAtomText2D> turned(NewText2D(2, up, "B", 0, nullptr));
  EXPECT_NEAR(turned->matrix.m00, 0, 1e-6);
  EXPECT_NEAR(turned->matrix.m01, 4, 1e-6);
  std::unique_ptr<cAtomText2D> upright(NewText2D(2, same, "B", 0, nullptr));
  EXPECT_EQ(upright->matrix.m01, 0);
  // The count decides, not the array: zero points are refused although the pointer is valid.
  EXPECT_EQ(NewText2D(0, up, "B", 0, nullptr), nullptr);
}

TEST_F(Element2DEdit, TextBlockHeightsCountSpacedAndEmptyLines)
{
  struct Case {
    const char *text;
    int32_t flags;
    float height;
  };
  const Case cases[] = {
      {"A\r\rB", 0x100, 2.8f}, // 1 + 1.2 + 0.6: the element adds the half empty line
      {"A\r\n\r\nB", 0x200, 2.8f},
      {"A\r\rB", 0, 3.0f},
      {"A", 0x300, 1.0f},
      {"", 0, 1.0f}, // no text
  };
  for (const Case &c : cases) {
    cAtomText2D text;
    text.text = c.text;
    text.flags = c.flags;
    EXPECT_FLOAT_EQ(text.BlockHeight(), c.height) << c.flags;
  }
}

TEST_F(Element2DEdit, DumpsTraceTheKindItsVerticesAndTextsAsTheyAre)
{
  cAtomPolyg2D polygon;
  polygon.vertices = {V(1.5f, -2, kVertexCurved, 3), V(4, 5)};
  cAtomLine2D line;
  line.vertices = {V(0, 0)};
  cAtomText2D text;
  // Holds printf directives on purpose. If the dump used the text as a format string, %s and %n
  // would reach for arguments that don't exist.
  text.text = "100%s %n";
  cAtomText2D none;
  struct Case {
    const char *name;
    cAtom &element;
    std::vector<const char *> fragments;
  };
  const Case cases[] = {
      {"polygon", polygon, {"cAtomPolyg2D, 2 points", "[virtual ATOM2D]", "v=(1.50, -2.00) status=4096, id=3", "v=(4.00, 5.00) status=0, id=0"}},
      {"polyline", line, {"cAtomLine2D, 1 points", "[virtual ATOM2D]", "v=(0.00, 0.00) status=0, id=0"}},
      {"text", text, {"cAtomText2D", "text=100%s %n"}},
      {"text without text", none, {"cAtomText2D", "text=<null>"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each row, so a fragment cannot be found in the output of an earlier
    // element.
    mdlt::testing::cTraceCapture trace;
    c.element.Dump();
    const std::string all = trace.Text();
    for (const char *f : c.fragments)
      EXPECT_NE(all.find(f), std::string::npos) << f << " in\n" << all;
  }
}
