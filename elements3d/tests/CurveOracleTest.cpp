// The Bezier and spline elements' drawn points against an independent oracle (curve_oracle.py:
// Bernstein sums and scipy's B-splines), run live on Debian's Python. A missing tool fails.
#include "PointElementTestSupport.h"

#include "ChildProcess.h"
#include "cAtomList.h"
#include "cAtomPolygBezier3D.h"
#include "cAtomSplineLine3D.h"
#include "cAtomSurfBezier3D.h"
#include "cAtomSurfSpline3D.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

using namespace pointtest;
using elemtest::cModeScope;

namespace {

// Compares the vertices that Bezier and spline elements draw into a logging trap with numbers
// computed by a Python process. The input builders write requests as text lines, Oracle sends them
// all in one run and gives each test its own slice of the answers, and ExpectPoints matches them
// by index. Samples must therefore be requested in drawing order, with the rounding the element's
// own stepping has. A builder has to return the same text at each call, because Oracle finds the
// slice by comparing whole strings.
constexpr int kShaded = 7;

// Debian's interpreter, where python3-scipy installs (another python3 on the path may lack it).
constexpr const char *kPython = "/usr/bin/python3";

// One line of numbers per input line; empty (with a failure) when the oracle cannot run.
std::vector<std::vector<double>> RunOracle(const std::string &input)
{
  const std::filesystem::path script = std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "curve_oracle.py";
  mdlt::ChildProcessOptions options;
  options.arguments = {kPython, script.string()};
  options.input = mdlt::ChildStream::Pipe;
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess child;
  std::string why, output, errors;
  if (!child.Start(options, &why)) {
    ADD_FAILURE() << "the curve oracle did not start (python3-scipy is a test dependency): " << why;
    return {};
  }
  // A nonzero exit code counts as a failure as well, so an exception in the script is reported
  // with the traceback Python wrote to its error stream.
  if (!child.Communicate(input, &output, &errors, 120000) || child.ExitCode() != 0) {
    ADD_FAILURE() << "the curve oracle failed: " << errors;
    return {};
  }
  std::vector<std::vector<double>> lines;
  std::istringstream in(output);
  std::string line;
  // An empty output line still adds an empty vector, so the answers after it keep their positions.
  while (std::getline(in, line)) {
    std::istringstream numbers(line);
    std::vector<double> values;
    double x;
    while (numbers >> x)
      values.push_back(x);
    lines.push_back(std::move(values));
  }
  return lines;
}

// The count comes first, then x y z for each point, with single spaces between; callers cut the
// count off by its length. Nine significant digits carry a float through text unchanged.
std::string Points(const std::vector<cVertex3D> &points)
{
  std::ostringstream out;
  out.precision(9);
  out << points.size();
  for (const cVertex3D &p : points)
    out << ' ' << p.x << ' ' << p.y << ' ' << p.z;
  return out.str();
}

template <typename T> std::string Numbers(const std::vector<T> &values)
{
  std::ostringstream out;
  out.precision(17);
  out << values.size();
  for (T v : values)
    out << ' ' << double(v);
  return out.str();
}

// Joins the vertices of the logged primitives in drawing order. A vertex shared by two strips
// appears once for each, and the requests repeat it likewise.
std::vector<LoggedVertex> DrawnVertices(cAtom &element)
{
  cSequenceTrap trap;
  cModeScope scope(kShaded, trap);
  element.Draw(0);
  std::vector<LoggedVertex> out;
  for (const LoggedPrimitive &p : trap.primitives)
    out.insert(out.end(), p.vertices.begin(), p.vertices.end());
  return out;
}

// The expected numbers are flat triples, point i at 3i to 3i + 2. The size assertion leaves only
// this function, so the calling test goes on after it.
void ExpectPoints(const std::vector<LoggedVertex> &drawn, const std::vector<double> &expected, double tolerance,
                  const char *what)
{
  ASSERT_EQ(expected.size(), drawn.size() * 3) << what;
  for (size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_NEAR(drawn[i].x, expected[3 * i], tolerance) << what << " point " << i;
    EXPECT_NEAR(drawn[i].y, expected[3 * i + 1], tolerance) << what << " point " << i;
    EXPECT_NEAR(drawn[i].z, expected[3 * i + 2], tolerance) << what << " point " << i;
  }
}

// The inputs of every test, asked of one oracle run (starting Python and scipy once): each test
// builds its input lines the same way every time, the first test to ask runs them all.
std::string BezierPolygonInput();
std::string BezierSurfaceInput();
std::string SplineLinesInput();
std::string LoftInput();

// Answers are found by counting newlines. The polygon input has two lines and the surface input
// one, so the six spline answers start at index 3 and the loft's single answer is at 9.
std::vector<std::vector<double>> Oracle(const std::string &input)
{
  static const std::vector<std::string> inputs = {BezierPolygonInput(), BezierSurfaceInput(), SplineLinesInput(),
                                                  LoftInput()};
  // A failed run is kept like a good one: Python is not started again, and each test gets an empty
  // result that stops it at its size assertion.
  static const std::vector<std::vector<double>> answers = [] {
    std::string all;
    for (const std::string &in : inputs)
      all += in;
    return RunOracle(all);
  }();
  size_t first = 0;
  for (const std::string &in : inputs) {
    const size_t lines = size_t(std::count(in.begin(), in.end(), '\n'));
    if (in == input) {
      if (answers.size() < first + lines)
        return {};
      return {answers.begin() + long(first), answers.begin() + long(first + lines)};
    }
    first += lines;
  }
  ADD_FAILURE() << "an input the oracle was not given";
  return {};
}

// Must stay above kBezierControls, which copies the first five points during static
// initialisation. The spline cases take the first three to six.
const std::vector<cVertex3D> kWave = {V(0, 0, 0), V(1, 3, 0.5f), V(2.5f, -1, 1), V(4, 2, 0), V(5, 0, 2), V(6, 1, 1)};

// ---- the cases ----------------------------------------------------------------------------------------

// Five control points, then the same curve raised twice to seven (60 steps).
const std::vector<cVertex3D> kBezierControls(kWave.begin(), kWave.begin() + 5);

// Each elevation adds one control point and leaves the curve where it was, so the drawing of these
// seven points can be held against the oracle's answer for the original five.
std::vector<cVertex3D> ElevatedTwice()
{
  std::vector<cVector3D> elevated;
  for (const cVertex3D &v : kBezierControls)
    elevated.push_back({v.x, v.y, v.z});
  elevated = BezierElevateDegree(BezierElevateDegree(elevated));
  std::vector<cVertex3D> records;
  for (const cVector3D &p : elevated)
    records.push_back(V(p.x, p.y, p.z));
  return records;
}

// The parameters as the element steps them: a float 1/N added into a double, N + 1 of them.
std::vector<double> BezierSteps(int N)
{
  std::vector<double> ts;
  // The sum is accumulated because i / N would round differently. For N = 40 the float step is
  // slightly above 0.025, and the last t is about 1.000000015 instead of 1.
  double t = 0;
  for (int i = 0; i <= N; ++i, t += double(1.0f / float(N)))
    ts.push_back(t);
  return ts;
}

// Both requests name the five original controls. The step counts are ten per degree: 40 for degree
// 4, and 60 for the raised curve of degree 6.
std::string BezierPolygonInput()
{
  return "bezier " + Points(kBezierControls) + " " + Numbers(BezierSteps(40)) + "\n" + "bezier " +
         Points(kBezierControls) + " " + Numbers(BezierSteps(60)) + "\n";
}

constexpr int kSurfaceRows = 3, kSurfaceColumns = 4, kSurfaceU = 5, kSurfaceV = 4;

// The 0x4000 flag on the first point of the second row is the only sign of the row length, since
// CreateFromRows gets a flat list. Point r = 1, c = 2 is (2, 1.5, 0.8), from (14 + 3) % 5 = 2.
std::vector<cVertex3D> SurfaceGrid()
{
  std::vector<cVertex3D> grid;
  for (int r = 0; r < kSurfaceRows; ++r)
    for (int c = 0; c < kSurfaceColumns; ++c)
      grid.push_back(V(float(c), float(r) * 1.5f, float((c * 7 + r * 3) % 5) * 0.4f, r == 1 && c == 0 ? 0x4000 : 0));
  return grid;
}

std::string BezierSurfaceInput()
{
  // The samples in drawing order: float parameters stepped as the element steps them.
  std::vector<float> uv;
  const float h = 1.0f / kSurfaceU, g = 1.0f / kSurfaceV;
  // The half-step margins keep accumulated rounding from adding or dropping a sample: u starts
  // five strips, v takes five values from 0 to 1, and two sides each make 50 samples.
  for (float u = 0; u < 1 - h / 2; u += h)
    for (float v = 0; v < 1 + g / 2; v += g)
      for (float uu : {u, u + h}) {
        uv.push_back(uu);
        uv.push_back(v);
      }
  std::ostringstream line;
  line.precision(9);
  line << "surface " << kSurfaceRows << ' ' << kSurfaceColumns;
  for (const cVertex3D &p : SurfaceGrid())
    line << ' ' << p.x << ' ' << p.y << ' ' << p.z;
  line.precision(17);
  line << ' ' << uv.size() / 2;
  for (float x : uv)
    line << ' ' << double(x);
  return line.str() + "\n";
}

struct SplineCase {
  size_t count;
  int32_t flags;
};
// Three points get order 3 and the others order 4. The first two cases differ only in flag 1 and
// send the same request, so both must draw the same curve.
constexpr SplineCase kSplineCases[] = {{6, 0}, {6, 1}, {4, 0}, {3, 0}, {5, 2}, {6, 2}};

std::string SplineLinesInput()
{
  std::string input;
  for (const SplineCase &c : kSplineCases) {
    std::vector<cVertex3D> points(kWave.begin(), kWave.begin() + long(c.count));
    const int n = int(c.count);
    const int32_t order = std::min(n, 4);
    std::vector<float> ts;
    if (c.flags == 2) {
      // The periodic curve stops one step before 1, where it would meet its start again: five
      // points give 30 samples, the last at 29/30.
      const float step = 1.0f / float(6 * n);
      for (int i = 0; i < 6 * n; ++i)
        ts.push_back(step * float(i));
      input += "periodic ";
    } else {
      // Drawn: P0, the evaluated points, then the last control point itself.
      ts.push_back(0);
      for (int i = 1; i < 5 * n; ++i)
        ts.push_back(float(i) / float(5 * n));
      input += "open ";
    }
    // The order goes between the count and the coordinates, so the count that Points wrote is cut
    // off: two characters for "6 ".
    input += std::to_string(n) + " " + std::to_string(order) + " " +
             Points(points).substr(std::to_string(n).size() + 1) + " " + Numbers(ts) + "\n";
  }
  return input;
}

std::vector<cVertex3D> LoftRow(int r)
{
  std::vector<cVertex3D> points;
  for (int k = 0; k < 5; ++k)
    points.push_back(V(float(k), float(r) * 2, float((k + r) % 3) - float(r == 2) * 1.5f));
  return points;
}

std::string LoftInput()
{
  std::string input = "loft 4";
  // Drops the "5 " from Points, as the count is already written ahead of the order.
  for (int r = 0; r < 4; ++r)
    input += " 5 4 " + Points(LoftRow(r)).substr(2);
  // 5 x 5 points across the rows and 5 x 4 rows: strip i pairs sample rows i and i + 1 at every
  // column j.
  const int e = 25, f = 20;
  const float du = 1.0f / float(e), dv = 1.0f / float(f);
  std::vector<float> us, vs;
  float x = 0;
  for (int j = 0; j <= e; ++j, x += du)
    us.push_back(x);
  x = 0;
  for (int i = 0; i <= f; ++i, x += dv)
    vs.push_back(x);
  std::ostringstream tail;
  tail.precision(17);
  // 20 strips of 26 columns with two rows each make 1040 samples.
  tail << " 4 " << f * (e + 1) * 2;
  for (int i = 0; i < f; ++i)
    for (int j = 0; j <= e; ++j)
      for (int k : {i, i + 1})
        tail << ' ' << double(us[size_t(j)]) << ' ' << double(vs[size_t(k)]);
  return input + tail.str() + "\n";
}

} // namespace

TEST(CurveOracle, BezierPolygonAndItsDegreeElevationFollowTheBernsteinSum)
{
  const auto expected = Oracle(BezierPolygonInput());
  ASSERT_EQ(expected.size(), 2u);
  std::unique_ptr<cAtomPolygBezier3D> bezier(cAtomPolygBezier3D::Create(5, kBezierControls.data()));
  ExpectPoints(DrawnVertices(*bezier), expected[0], 2e-5, "LBEZIER3D");
  const std::vector<cVertex3D> elevated = ElevatedTwice();
  ASSERT_EQ(elevated.size(), 7u);
  std::unique_ptr<cAtomPolygBezier3D> raised(cAtomPolygBezier3D::Create(7, elevated.data()));
  ExpectPoints(DrawnVertices(*raised), expected[1], 2e-5, "elevated LBEZIER3D");
}

TEST(CurveOracle, BezierSurfacePointsAndNormalsAreTheTensorProductPatch)
{
  const auto expected = Oracle(BezierSurfaceInput());
  ASSERT_EQ(expected.size(), 1u);
  const std::vector<cVertex3D> grid = SurfaceGrid();
  std::unique_ptr<cAtomSurfBezier3D> s(cAtomSurfBezier3D::CreateFromRows(int32_t(grid.size()), grid.data()));
  ASSERT_TRUE(s);
  s->uSteps = kSurfaceU;
  s->vSteps = kSurfaceV;
  cSequenceTrap trap;
  {
    cModeScope scope(kShaded, trap);
    s->Draw(0);
  }
  std::vector<LoggedVertex> drawn;
  std::vector<std::vector<float>> normals;
  for (const LoggedPrimitive &p : trap.primitives) {
    drawn.insert(drawn.end(), p.vertices.begin(), p.vertices.end());
    normals.insert(normals.end(), p.normals.begin(), p.normals.end());
  }
  ASSERT_EQ(expected[0].size(), drawn.size() * 6);
  for (size_t i = 0; i < drawn.size(); ++i) {
    // Six numbers answer each sample, the point and then its normal.
    const double *e = &expected[0][6 * i];
    EXPECT_NEAR(drawn[i].x, e[0], 1e-5) << i;
    EXPECT_NEAR(drawn[i].y, e[1], 1e-5) << i;
    EXPECT_NEAR(drawn[i].z, e[2], 1e-5) << i;
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(normals[i][size_t(k)], e[3 + k], 1e-4) << "normal " << i;
  }
}

TEST(CurveOracle, SplineLinesOpenAndPeriodicFollowScipyBSplines)
{
  const auto expected = Oracle(SplineLinesInput());
  ASSERT_EQ(expected.size(), std::size(kSplineCases));
  for (size_t i = 0; i < std::size(kSplineCases); ++i) {
    const SplineCase &c = kSplineCases[i];
    std::vector<cVertex3D> points(kWave.begin(), kWave.begin() + long(c.count));
    std::unique_ptr<cAtomSplineLine3D> line(
        cAtomSplineLine3D::Create(false, std::min<int32_t>(int32_t(c.count), 4), int32_t(c.count), points.data()));
    ASSERT_TRUE(line);
    line->flags = c.flags;
    std::vector<LoggedVertex> drawn = DrawnVertices(*line);
    if (c.flags != 2) {
      // The last point is the last control point; the curve only approaches it.
      EXPECT_EQ(drawn.back().x, points.back().x);
      EXPECT_EQ(drawn.back().z, points.back().z);
      // The request holds 5n samples, so for six points the element draws 31 vertices against 30
      // answers.
      drawn.pop_back();
    }
    ExpectPoints(drawn, expected[i], 2e-5, c.flags == 2 ? "periodic spline" : "open spline");
  }
}

TEST(CurveOracle, SplineSurfaceIsALoftOfBSplines)
{
  const auto expected = Oracle(LoftInput());
  ASSERT_EQ(expected.size(), 1u);
  cAtomList list;
  for (int r = 0; r < 4; ++r) {
    const std::vector<cVertex3D> points = LoftRow(r);
    auto *line = cAtomSplineLine3D::Create(false, 4, 5, points.data());
    // The numbers rise with r, in the order in which LoftInput writes the rows.
    line->selectionNumber = r + 1;
    list.Append(line);
  }
  std::unique_ptr<cAtomSurfSpline3D> s(cAtomSurfSpline3D::CreateFromSelection(list));
  ASSERT_TRUE(s);
  // LoftInput has 25 and 20 written in. With any other tessellation the points would be compared
  // at the wrong parameters, so the test stops here.
  ASSERT_EQ(s->TessellationUSteps(), 25);
  ASSERT_EQ(s->TessellationVSteps(), 20);
  ExpectPoints(DrawnVertices(*s), expected[0], 3e-5, "SSPLINE3D");
}
