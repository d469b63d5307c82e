// The 2D creation factory, the 2D axis orientation and the parallel circuit, headless: the forms
// are answered by a double.
#include "Create2D.h"
#include "CreateCheck.h"
#include "Elements2D.h"
#include "FormsDouble.h"
#include "TestEnvironment.h"
#include "cAtomBmp2D.h"
#include "cAtomPolyg2D.h"
#include "cAtomText2D.h"
#include "cVIEW_PARAM2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// The construct and the forms double are members, so a test may call the factory several times on
// the same set; a frame or a count set once stays in force until the test changes it.
class Factory2D : public ::testing::Test {
protected:
  // The shape defaults and the message log are shared by the whole process. Without this reset, a
  // size entered in one test would be offered by the form in the next.
  void SetUp() override
  {
    RegisterElements2D();
    ShapeDefaults2D() = {};
    mdlt::ClearMessageBoxLog();
  }
  // The factory hands back a raw pointer that the caller owns, so it is wrapped at once. Null
  // means that nothing was built. The null second argument stands for the calling view.
  std::unique_ptr<cAtom> Make(int32_t id, int32_t kind = 0)
  {
    return std::unique_ptr<cAtom>(CreateAtom2DFromPoints(set, nullptr, id, kind));
  }
  // The polygon's vertices in world coordinates.
  static std::vector<cPoint2D> Corners(cAtom *element)
  {
    std::vector<cPoint2D> corners;
    auto *polygon = dynamic_cast<cAtomPolyg2D *>(element);
    // EXPECT is used because ASSERT macros only work in functions returning void. On a wrong type
    // the list stays empty, and the size check in ExpectCorners then stops the comparison.
    EXPECT_NE(polygon, nullptr);
    if (polygon)
      for (const cVertex2D &v : polygon->vertices)
        corners.push_back({v.x, v.y});
    return corners;
  }

  cConstruct2D set;
  cFormsDouble forms;
};

// Corners are compared index by index, so the starting corner and the direction of travel count
// too: the same rectangle begun at another corner fails.
void ExpectCorners(const std::vector<cPoint2D> &got, const std::vector<cPoint2D> &expected)
{
  // Stops before the loop, which would otherwise read past the end of the shorter list.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, expected[i].x, 1e-4f) << "corner " << i;
    EXPECT_NEAR(got[i].y, expected[i].y, 1e-4f) << "corner " << i;
  }
}

TEST_F(Factory2D, IdsOutsideTheTableGiveNothing)
{
  SetPoints(set, {{0, 0}, {1, 1}});
  for (int32_t id : {0, 11, 1009, 1021, 2000})
    EXPECT_EQ(Make(id), nullptr) << id;
  // A known id with a kind the polygon does not have is refused in the same way, and the check
  // below shows that no form was opened for any of these calls.
  EXPECT_EQ(Make(ATOM_POLYG2D, 3), nullptr);
  EXPECT_TRUE(forms.asked.empty());
}

// The radius typed into the form, and whether a polygon is expected from it.
struct cPolygonCase {
  float radius;
  bool built;
};
class RegularPolygon2D : public Factory2D, public ::testing::WithParamInterface<cPolygonCase> {};

TEST_P(RegularPolygon2D, RadiusBelowATenthGivesNothing)
{
  SetPoints(set, {{2, 3}});
  forms.polygon = [](float &radius, int &sides) {
    // With the defaults reset by SetUp the form opens on a triangle; the double leaves that number
    // alone and only changes the radius.
    EXPECT_EQ(sides, 3);
    radius = GetParam().radius;
    return true;
  };
  auto polygon = Make(ATOM_POLYG2D, 2);
  EXPECT_EQ(polygon != nullptr, GetParam().built);
  if (polygon) {
    const float r = GetParam().radius;
    // The first corner lies on the x axis through the centre and the others follow
    // counter-clockwise at 120 and 240 degrees. For r = 0.1 around (2, 3) they are about (2.1, 3),
    // (1.95, 3.087) and (1.95, 2.913).
    ExpectCorners(Corners(polygon.get()), {{2 + r, 3},
                                           {2 + r * std::cos(2.0943952f), 3 + r * std::sin(2.0943952f)},
                                           {2 + r * std::cos(4.1887903f), 3 + r * std::sin(4.1887903f)}});
  }
}
// The limit itself is accepted: 0.1 builds the polygon, 0.05 does not.
INSTANTIATE_TEST_SUITE_P(Radii, RegularPolygon2D, ::testing::Values(cPolygonCase{0.05f, false}, cPolygonCase{0.1f, true}));

TEST_F(Factory2D, RegularPolygonFromTwoPointsTakesTheirDistance)
{
  SetPoints(set, {{0, 0}, {3, 4}});
  forms.polygon = [](float &radius, int &sides) {
    // The points (0, 0) and (3, 4) are 5 apart, and the form opens on that value. The number of
    // sides is whatever the form leaves, here 6.
    EXPECT_FLOAT_EQ(radius, 5.0f);
    sides = 6;
    return true;
  };
  auto polygon = Make(ATOM_POLYG2D, 2);
  EXPECT_EQ(Corners(polygon.get()).size(), 6u);
  // A double without an answer acts as Cancel, and a cancelled form must build nothing even though
  // the points alone would give a radius.
  forms.polygon = nullptr;
  EXPECT_EQ(Make(ATOM_POLYG2D, 2), nullptr);
}

TEST_F(Factory2D, RectanglesFromTwoThreeAndFivePoints)
{
  // Two points are opposite corners. The sides 4 - 1 = 3 and 3 - 1 = 2 are also remembered as the
  // defaults checked below.
  SetPoints(set, {{1, 1}, {4, 3}});
  ExpectCorners(Corners(Make(ATOM_POLYG2D, 1).get()), {{1, 1}, {4, 1}, {4, 3}, {1, 3}});
  EXPECT_FLOAT_EQ(ShapeDefaults2D().rectWidth, 3.0f);
  EXPECT_FLOAT_EQ(ShapeDefaults2D().rectHeight, 2.0f);
  // With five points the first two still decide; the extra ones must not move a corner.
  SetPoints(set, {{1, 1}, {4, 3}, {9, 9}, {7, 0}, {2, 8}});
  ExpectCorners(Corners(Make(ATOM_POLYG2D, 1).get()), {{1, 1}, {4, 1}, {4, 3}, {1, 3}});
  // With three points p0 and p1 are the base and p2 gives only the height: its distance of 3 from
  // the base counts, its position x = 2 along it does not.
  SetPoints(set, {{0, 0}, {4, 0}, {2, 3}});
  ExpectCorners(Corners(Make(ATOM_POLYG2D, 1).get()), {{0, 0}, {4, 0}, {4, 3}, {0, 3}});
  // A third point on the base line gives height 0. The rectangle is still built, with its upper
  // corners on the lower ones.
  SetPoints(set, {{0, 0}, {4, 0}, {7, 0}});
  ExpectCorners(Corners(Make(ATOM_POLYG2D, 1).get()), {{0, 0}, {4, 0}, {4, 0}, {0, 0}});
  // A base of length 0 has no direction to build the height on, hence the refusal.
  SetPoints(set, {{1, 1}, {1, 1}, {2, 3}});
  EXPECT_EQ(Make(ATOM_POLYG2D, 1), nullptr) << "coincident base points";
  EXPECT_TRUE(forms.asked.empty());
}

TEST_F(Factory2D, RectangleFromOnePointAsksItsSizeAndFollowsTheOrientation)
{
  SetPoints(set, {{2, 2}});
  forms.rectangle = [](float &w, float &h) {
    w = 3;
    h = 1;
    return true;
  };
  ExpectCorners(Corners(Make(ATOM_POLYG2D, 1).get()), {{2, 2}, {5, 2}, {5, 3}, {2, 3}});
  // The orientation is worked out in a construct of its own, because OrientAxes2D reads its
  // direction from the points and the set must keep its single point.
  cConstruct2D axes;
  SetPoints(axes, {{0, 0}, {0, 1}}); // 90 degrees
  ASSERT_TRUE(OrientAxes2D(axes));
  // The flag and both matrices travel together, as OrientAxes2D leaves them.
  set.frameSet = true;
  set.axes = axes.axes;
  set.placement = axes.placement;
  // At 90 degrees the width of 3 runs up from (2, 2) to (2, 5) and the height of 1 runs left to x
  // = 1. The first point stays where it is.
  ExpectCorners(Corners(Make(ATOM_POLYG2D, 1).get()), {{2, 2}, {2, 5}, {1, 5}, {1, 2}});
  forms.rectangle = nullptr;
  EXPECT_EQ(Make(ATOM_POLYG2D, 1), nullptr);
}

TEST_F(Factory2D, ViewFrameSizesInPixelsAndTheirLimits)
{
  // The scale is global, so the test pins it to 1 for the pixel sizes and puts the old value back
  // at the end.
  const float zoom = Current2DScale;
  Current2DScale = 1;
  SetPoints(set, {{1, 2}});
  forms.form = [](const std::string &title, const std::string &format, const std::vector<DialogTarget> &t) {
    EXPECT_EQ(title, "Rectangle");
    EXPECT_EQ(format, "&Largeur %8f; &Hauteur %8f; &Pixels %b");
    *FloatTarget(t, 0) = 100;
    *FloatTarget(t, 1) = 100;
    *BoolTarget(t, 2) = true;
    return true;
  };
  auto frame = Make(ATOM_2DVIEW3D);
  EXPECT_NE(frame, nullptr);
  // With the pixel box ticked, 100 pixels become 12.7 units, so the opposite corner is (13.7,
  // 14.7). The factory writes it into the second record of the set.
  EXPECT_NEAR(set.points[1].x, 1 + 12.7f, 1e-3f);
  EXPECT_NEAR(set.points[1].y, 2 + 12.7f, 1e-3f);
  // The corner is written beyond the count, which stays at the one point the user gave.
  EXPECT_EQ(set.count, 1);
  // The size form belongs to the view that asked for the frame.
  int view = 0;
  SetPoints(set, {{1, 2}});
  // The temporary pointer deletes the element at once; only the owner recorded by the forms double
  // is of interest.
  std::unique_ptr<cAtom>(CreateAtom2DFromPoints(set, &view, ATOM_2DVIEW3D, 0));
  ASSERT_FALSE(forms.asked.empty());
  EXPECT_EQ(forms.asked.back().owner, &view);
  forms.form = [](const std::string &, const std::string &, const std::vector<DialogTarget> &t) {
    *FloatTarget(t, 0) = 7;
    *FloatTarget(t, 1) = 20;
    *BoolTarget(t, 2) = false;
    return true;
  };
  // One side that is too short is enough for a refusal; the other side of 20 does not make up for
  // it.
  EXPECT_EQ(Make(ATOM_2DVIEW3D), nullptr) << "a frame of 7 units";
  SetPoints(set, {{0, 0}, {10, 10}, {20, 20}});
  EXPECT_EQ(Make(ATOM_2DVIEW3D), nullptr);
  Current2DScale = zoom;
}

TEST_F(Factory2D, PointCountRules)
{
  SetPoints(set, {{0, 0}, {1, 0}});
  EXPECT_EQ(Make(ATOM_TABLE2D), nullptr) << "a table from one point only";
  EXPECT_EQ(Make(ATOM_ARCDIM2D), nullptr);
  // An arc dimension takes exactly three of the counts tried here: two and five points are
  // refused, three are accepted.
  SetPoints(set, {{0, 0}, {1, 0}, {1, 1}, {2, 2}, {3, 3}});
  EXPECT_EQ(Make(ATOM_ARCDIM2D), nullptr);
  SetPoints(set, {{1, 0}, {0, 0}, {0, 1}});
  EXPECT_NE(Make(ATOM_ARCDIM2D), nullptr);
  // The three points stay in the records, so this also shows that the count decides and not the
  // contents.
  set.count = 0;
  EXPECT_EQ(Make(ATOM_LABEL2D), nullptr);
  EXPECT_TRUE(forms.asked.empty());
}

// The picture tool on a file that is refused (missing, empty, no picture): nothing is made and one
// box says what is wrong with it.
TEST_F(Factory2D, ARefusedPictureFileMakesNothingAndSaysWhyOnce)
{
  const std::filesystem::path dir = mdlt::testing::MakeTempDir("factory2d-pictures");
  { std::ofstream(dir / "empty.jpg"); }
  { std::ofstream(dir / "notes.png") << "not a picture at all"; }
  // An empty reason means that only the common start of the message is checked, so the wording for
  // a file that is no picture stays open.
  const struct {
    const char *file;
    const char *why;
  } cases[] = {
      {"missing.jpg", "it does not exist"},
      {"empty.jpg", "it is empty"},
      {"notes.png", ""},
  };
  SetPoints(set, {{0, 0}, {10, 5}});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    // Clearing inside the loop makes the count of one below apply to this file alone.
    mdlt::ClearMessageBoxLog();
    const std::string path = (dir / c.file).string();
    EXPECT_EQ(std::unique_ptr<cAtom>(CreateAtom2DFromPoints(set, nullptr, ATOM_BMP2D, 0, {path, 0, nullptr})), nullptr);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    // A result of 0 from rfind with position 0 means that the message starts with this text,
    // reason included; whatever follows the reason is not checked.
    EXPECT_EQ(boxes[0].rfind("The picture file [" + path + "] cannot be used: " + c.why, 0), 0u) << boxes[0];
  }
}

// Turned kinds keep their anchor on p0 and turn by the orientation's angle; the text from two
// points and the polygon are never turned.
TEST_F(Factory2D, TurnedKindsTurnAboutTheFirstPoint)
{
  cConstruct2D axes;
  SetPoints(axes, {{0, 0}, {1, 1}}); // 45 degrees
  ASSERT_TRUE(OrientAxes2D(axes));
  struct cRow {
    const char *name;
    int32_t id;
    std::initializer_list<cVertex2D> points;
    bool turned;
  };
  const cRow rows[] = {
      {"text from one point", ATOM_TEXT2D, {{2, 3}}, true},
      {"text from two points", ATOM_TEXT2D, {{2, 3}, {8, 3}}, false},
  };
  // The return type is spelled out because the empty braces of the failing branch give nothing to
  // deduce. Another element class is reported as a failure and yields a default matrix.
  auto matrixOf = [](cAtom *element) -> cMatrix2D {
    if (auto *text = dynamic_cast<cAtomText2D *>(element))
      return text->matrix;
    ADD_FAILURE() << "no matrix";
    return {};
  };
  for (const cRow &row : rows) {
    SCOPED_TRACE(row.name);
    SetPoints(set, row.points);
    // The set is reused from row to row, so the frame switched on for the previous row must go off
    // before the unturned element is built.
    set.frameSet = false;
    std::unique_ptr<cAtom> plain(CreateAtom2DFromPoints(set, nullptr, row.id, 0, {"A", 0, nullptr}));
    // The points are set again because the factory may write into the set it is given, as it does
    // for the view frame.
    SetPoints(set, row.points);
    set.frameSet = true;
    set.axes = axes.axes;
    set.placement = axes.placement;
    std::unique_ptr<cAtom> turned(CreateAtom2DFromPoints(set, nullptr, row.id, 0, {"A", 0, nullptr}));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(turned, nullptr);
    const cMatrix2D a = matrixOf(plain.get()), b = matrixOf(turned.get());
    // Only the difference of the angles is compared, so an angle that the plain text may already
    // have cancels out. 0.7853982 is 45 degrees.
    EXPECT_NEAR(Matrix2DAngle(b) - Matrix2DAngle(a), row.turned ? 0.7853982f : 0.0f, 1e-5f);
    if (row.turned) {
      // The image of the plain anchor, turned about p0.
      const cVertex2D p0 = *row.points.begin();
      // The angle alone would not reveal a wrong pivot. An anchor lying (1, 0) from p0, for
      // instance, must end at about (0.707, 0.707) from it.
      const double dx = a.tx - p0.x, dy = a.ty - p0.y, c = std::cos(0.7853982), s = std::sin(0.7853982);
      EXPECT_NEAR(b.tx, p0.x + dx * c - dy * s, 1e-4);
      EXPECT_NEAR(b.ty, p0.y + dx * s + dy * c, 1e-4);
    } else
      EXPECT_EQ(a, b);
  }
  // Kind 0 takes the points themselves as corners, and a frame of 45 degrees must leave them
  // exactly where they were put.
  SetPoints(set, {{0, 0}, {2, 0}, {2, 1}});
  set.frameSet = true;
  set.axes = axes.axes;
  ExpectCorners(Corners(Make(ATOM_POLYG2D, 0).get()), {{0, 0}, {2, 0}, {2, 1}});
}

// A dimension whose last point is flagged takes the perpendicular point in its place; other
// dimensions and the line and arc leave the points as they are.
TEST_F(Factory2D, DimensionReplacesAFlaggedLastPointByItsPerpendicular)
{
  // Either flag alone is enough to trigger the replacement.
  for (uint16_t flag : {kVertexContourStart, kVertexPenUp}) {
    SetPoints(set, {{0, 0}, {4, 0}, {6, 3, flag, 0}});
    auto dimension = Make(ATOM_DIM2D);
    EXPECT_NE(dimension, nullptr);
    EXPECT_EQ(set.count, 3);
    // At the distance of the flagged point from p1, perpendicular to p0 → p1.
    EXPECT_NEAR(set.points[2].x, 4, 1e-5f);
    // The flagged point (6, 3) lies the root of 2² + 3², about 3.606, from p1 = (4, 0), so it
    // moves to x = 4 at that height. The absolute value leaves open on which side.
    EXPECT_NEAR(std::fabs(set.points[2].y), std::hypot(2.0f, 3.0f), 1e-5f);
  }
  SetPoints(set, {{0, 0}, {4, 0}, {6, 3}});
  const cConstruct2D before = set;
  EXPECT_NE(Make(ATOM_DIM2D), nullptr);
  EXPECT_NE(Make(ATOM_LINE2D), nullptr);
  // The whole array is compared, flags and the records beyond the count included, so a stray write
  // anywhere in it shows up.
  EXPECT_EQ(std::memcmp(before.points, set.points, sizeof set.points), 0);
}

TEST_F(Factory2D, OrientationFromPointsAndFromTheDialog)
{
  // The direction runs straight down from (2, 5) to (2, 1), which gives -90 degrees.
  SetPoints(set, {{2, 5}, {2, 1}});
  ASSERT_TRUE(OrientAxes2D(set));
  EXPECT_TRUE(set.frameSet);
  EXPECT_NEAR(Matrix2DAngle(set.axes), -1.5707964f, 1e-6f);
  // The placement must undo the axes, so their product has to be the identity; its first row is
  // checked.
  cMatrix2D product = set.axes;
  Matrix2DMultiply(product, set.placement);
  EXPECT_NEAR(product.m00, 1, 1e-9);
  EXPECT_NEAR(product.m01, 0, 1e-9);

  // Without points the angle comes from the dialog, in degrees, while the matrix angle is in
  // radians: 30 gives 0.5236.
  set.count = 0;
  forms.angle = [](double &a) {
    a = 30;
    return true;
  };
  ASSERT_TRUE(OrientAxes2D(set));
  EXPECT_NEAR(Matrix2DAngle(set.axes), 0.5235988f, 1e-6f);
  EXPECT_EQ(forms.asked.back().title, "angle 2D");
  // An accepted 0 counts as success but switches the frame off and resets the axes; Cancel further
  // down returns false instead.
  forms.angle = [](double &a) {
    a = 0;
    return true;
  };
  ASSERT_TRUE(OrientAxes2D(set));
  EXPECT_FALSE(set.frameSet);
  EXPECT_EQ(set.axes, cMatrix2D{});
  forms.angle = nullptr;
  EXPECT_FALSE(OrientAxes2D(set));
}

// The fuzz target's circuit dialog, installed for one test.
class cCircuitDouble : public createtest::cShiftedCircuit {
public:
  // The setter returns the dialog installed before, which the destructor puts back. The program
  // holds a pointer to this object in between, so it must live as long as the calls that use it.
  cCircuitDouble() { previous = SetParallelCircuitDialog(this); }
  ~cCircuitDouble() override { SetParallelCircuitDialog(previous); }

private:
  cParallelCircuitDialog *previous = nullptr;
};

TEST_F(Factory2D, ParallelCircuitAppendsWhileThereIsRoom)
{
  cCircuitDouble circuit;
  circuit.add = true;
  set.count = 0;
  // The points run along x from 0 to 199, so an x value tells which source point a computed one
  // came from; only the last carries a flag.
  for (int i = 0; i < 200; ++i)
    set.AddPoint(uint16_t(i == 199 ? kVertexContourStart : 0), {float(i), 0});
  ASSERT_TRUE(ParallelCircuit2D(set, nullptr, 0.5f, 3));
  // The set holds 256 points. The computed ones are appended backwards until it is full, from 199
  // down to 199 - 55 = 144; the remaining 144 are dropped without failing the call.
  EXPECT_EQ(set.count, 256) << "56 of 200 appended";
  EXPECT_EQ(set.points[200].x, 199.0f) << "the last computed point first";
  EXPECT_EQ(set.points[200].y, 1.0f);
  EXPECT_EQ(set.points[200].flags, kVertexContourStart) << "the flags of the point of the same index";
  EXPECT_EQ(set.points[255].x, 144.0f);
  // The cursor position reaches the dialog as a 3D point with z = 0.
  EXPECT_EQ(circuit.seenThrough, (cVector3D{0.5f, 3, 0}));

  // Without the add option the computed points replace the old ones. The count stays 2, and the
  // flag and the id 7 of the first point are cleared.
  circuit.add = false;
  SetPoints(set, {{0, 0, kVertexContourStart, 7}, {4, 0, 0, 0}});
  ASSERT_TRUE(ParallelCircuit2D(set, nullptr, 1, 1));
  EXPECT_EQ(set.count, 2);
  EXPECT_EQ(set.points[0].y, 1.0f);
  EXPECT_EQ(set.points[0].flags, 0);
  EXPECT_EQ(set.points[0].id, 0);

  // Counting from zero here lets the last check prove that each of the three refusals comes before
  // the dialog runs.
  circuit.runs = 0;
  // The replacement above has moved the line up to y = 1, so the cursor (2, 1) lies on it and
  // shows no side to offset to.
  EXPECT_FALSE(ParallelCircuit2D(set, nullptr, 2, 1)) << "the cursor on the first line";
  SetPoints(set, {{1, 1}, {1, 1}, {5, 5}});
  EXPECT_FALSE(ParallelCircuit2D(set, nullptr, 2, 5)) << "coincident first points";
  set.count = 1;
  EXPECT_FALSE(ParallelCircuit2D(set, nullptr, 2, 5));
  EXPECT_EQ(circuit.runs, 0);
}

} // namespace
