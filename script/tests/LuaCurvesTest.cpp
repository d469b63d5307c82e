// The curve classes of scripts: their descriptions, errors and life after __gc, and their points
// against Bernstein sums, a tensor-product Bezier surface and scipy's B-splines.
#include "PythonOracle.h"
#include "ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using P3 = std::array<double, 3>;

// Writes a point as the Lua text of a Vec3 constructor, so that computed coordinates can be pasted
// into a script expression. Nine significant digits tell any float from its neighbours, so the
// script reads back the same floats that RandomPoints made; the stream's default of six would
// shift the points before the comparison starts.
std::string Vec(const P3 &p)
{
  std::ostringstream s;
  s.precision(9);
  s << "Vec3(" << p[0] << ", " << p[1] << ", " << p[2] << ")";
  return s.str();
}

// The separator after the last point stays in the text: a Lua table constructor accepts a trailing
// comma, and an empty vector still gives the valid "{}".
std::string List(const std::vector<P3> &points)
{
  std::string text = "{";
  for (const P3 &p : points)
    text += Vec(p) + ", ";
  return text + "}";
}

// The engine is passed by reference and moves on with each call, so the nets of a test depend on
// its seed and on the order of its calls. The narrowing to float makes the expected sums start
// from the same values as the script.
std::vector<P3> RandomPoints(std::mt19937 &random, int n)
{
  std::uniform_real_distribution<double> d(-5, 5);
  std::vector<P3> points(static_cast<size_t>(n));
  for (P3 &p : points)
    p = {float(d(random)), float(d(random)), float(d(random))}; // what a Vec3 holds
  return points;
}

// After step i the product is the whole number C(n-k+i, i), which keeps the divisions exact for
// the small sizes used here. For n=4 and k=2 it goes 1, then 1*3/1 = 3, then 3*4/2 = 6; for k=0
// the loop does not run and the result is 1.
double Binomial(int n, int k)
{
  double c = 1;
  for (int i = 1; i <= k; ++i)
    c = c * (n - k + i) / i;
  return c;
}

// The first argument is the degree, one less than the number of control points. The ends rely on
// std::pow(0, 0) being 1: at t=0 the weight of i=0 is 1 and the others are 0, and at t=1 the same
// holds for i=n.
double Bernstein(int n, int i, double t) { return Binomial(n, i) * std::pow(t, i) * std::pow(1 - t, n - i); }

class CurveScripts : public ScriptFixture {
protected:
  // The Vec3 that the expression gives.
  P3 Point(const std::string &expression)
  {
    // The expression initialises a single local, so it is evaluated once for the three components,
    // and of several results only the first is kept. A surface's eval, which gives a point and a
    // normal, therefore yields the point here.
    const std::string text = EvalResults(lua.State(), "(function() local v = " + expression + "; return v.x, v.y, v.z end)()");
    // NaN satisfies no EXPECT_NEAR, so components that the text does not reach make the comparison
    // fail instead of passing as zero.
    P3 p{NAN, NAN, NAN};
    std::istringstream(text) >> p[0] >> p[1] >> p[2];
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << expression << ": " << text;
    return p;
  }
};

// The tolerance is absolute and the checks are not fatal, so a failure lists each component that
// is off. A tolerance of 0 asks for equality.
void ExpectNear(const P3 &a, const P3 &b, double tolerance, const std::string &what)
{
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(a[i], b[i], tolerance) << what << " component " << i;
}

} // namespace

TEST_F(CurveScripts, DescriptionsAndErrors)
{
  const std::string two = "{Vec3(0,0,0), Vec3(1,0,0)}", three = "{Vec3(0,0,0), Vec3(1,0,0), Vec3(2,0,0)}";
  const std::string five = "{Vec3(0,0,0), Vec3(1,0,0), Vec3(2,1,0), Vec3(3,0,0), Vec3(4,2,1)}";
  std::string ten = "{";
  for (int i = 0; i < 10; ++i)
    ten += "Vec3(" + std::to_string(i) + ", 0, 0), ";
  ten += "}";
  struct Case {
    std::string expression, result;
  };
  // Each result is searched for inside what Eval gives, so an error may carry more text around the
  // message. Some rows pin down adjusted arguments: five points without an order take 3, ten
  // points with order 12 report 8, and two points asked to be periodic report periodic=0.
  const Case cases[] = {
      {"tostring(BezierSurface{" + three + ", " + three + "})", "BezierSurface {uorder=2, vorder=3}"},
      {"BezierSurface{" + three + "}", "control polygons count must be > 1"},
      {"BezierSurface{" + three + ", " + two + "}", "Bad point count in polygon"},
      {"BezierSurface{{Vec3(0,0,0)}, " + two + "}", "Too few point in control polygon"},
      {"BezierSurface(7)", "not a table of table of Vec3"},
      {"BezierCurve{Vec3(0,0,0)}", "Bad point count in polygon (n>1)"},
      {"BezierCurve(false)", "not a table of table of Vec3"},
      {"tostring(BezierCurve{Vec3(0,0,0), Vec3(1,0,0), Vec3(2,0,0), Vec3(3,0,0)})", "BezierCurve {order=4}"},
      {"tostring(SplineCurve(" + five + "))", "SplineCurve {order=3, periodic=0}"},
      {"tostring(SplineCurve(" + ten + ", 12))", "SplineCurve {order=8, periodic=0}"},
      {"tostring(SplineCurve(" + five + ", 4, true))", "SplineCurve {order=4, periodic=1}"},
      {"tostring(SplineCurve(" + two + ", 2, true))", "SplineCurve {order=2, periodic=0}"},
      {"SplineCurve(" + two + ", 2, true, 1)", "Bad argument count (SplineCurve)"},
      {"SplineCurve(" + two + ", 2, 'yes')", "boolean expected"},
      {"SplineCurve(" + two + ", 'two')", "number expected"},
      {"SplineCurve{Vec3(1,1,1)}", "Bad point count in polygon (n>1)"},
      // Without control points (order below 1 or above the count) the spline is the origin.
      {"tostring(SplineCurve(" + three + ", 0))", "SplineCurve {order=0, periodic=0}"},
      {"(function() local s = SplineCurve(" + five + "); s.foo = 1 end)()", "Undefined index [foo] for spline"},
      {"(function() local s = BezierCurve(" + two + "); s[3] = 1 end)()", "Undefined index [3] for Bezier"},
      {"(function() local s = BezierSurface{" + two + ", " + two + "}; s.u = 1 end)()", "Undefined index [u] for Bezier"},
      {"SplineCurve(" + five + ").foo", "nil"},
      {"getmetatable(BezierCurve(" + two + ")).eval(Vec3(0,0,0), 0)", "Invalid operand"},
      {"getmetatable(SplineCurve(" + two + ")).eval(BezierCurve(" + two + "), 0)", "Invalid operand"},
  };
  for (const Case &c : cases)
    EXPECT_NE(Eval(c.expression).find(c.result), std::string::npos) << c.expression << " gave " << Eval(c.expression);
}

TEST_F(CurveScripts, EveryMethodRefusesAfterAnExplicitGcAndPrintWritesTheDescription)
{
  const std::string two = "{Vec3(0,0,0), Vec3(1,0,0)}";
  for (const std::string &make : {"BezierCurve(" + two + ")", "SplineCurve(" + two + ", 2)",
                                  "BezierSurface{" + two + ", " + two + "}"})
    for (const char *call : {"o:eval(0.5, 0.5)", "o:evald(0.5)", "tostring(o)", "o:print()", "o:__gc()"}) {
      const std::string chunk = "local o = " + make + "; o:__gc(); " + call;
      const std::string error = Run(chunk);
      // The chunk has already run at this point; only the check of its error is skipped. Index 6
      // tells the two Bezier classes apart: "BezierSurface" has 'S' there, "BezierCurve" has 'C'.
      if (std::string(call) == "o:__gc()" || (make[0] == 'B' && make[6] == 'S' && std::string(call) == "o:evald(0.5)"))
        continue; // a second __gc frees nothing; the surface has no evald
      EXPECT_NE(error.find("Invalid operand"), std::string::npos) << chunk << " gave " << error;
    }
  // After two explicit calls the collector still has the object to finalise, with its curve
  // already gone; that must raise no error either.
  EXPECT_EQ(Run("local o = BezierCurve{Vec3(0,0,0), Vec3(1,0,0)}; o:__gc(); o:__gc(); o = nil; collectgarbage()"), "");
  cTraceCapture trace;
  ASSERT_EQ(Run("BezierCurve{Vec3(0,0,0), Vec3(1,0,0)}:print(); SplineCurve({Vec3(0,0,0), Vec3(1,0,0)}, 9):print()"), "");
  EXPECT_EQ(trace.Text(), "BezierCurve {order=2}\nSplineCurve {order=0, periodic=0}\n");
  // A spline without control points is the origin, its tangent the fallback diagonal.
  ExpectNear(Point("SplineCurve({Vec3(1,2,3), Vec3(4,5,6), Vec3(7,8,9)}, 5):eval(0.5)"), {0, 0, 0}, 0, "empty spline");
  // 0.57735 is 1/sqrt(3), so the three equal components form a vector of length 1.
  ExpectNear(Point("SplineCurve({Vec3(1,2,3), Vec3(4,5,6), Vec3(7,8,9)}, 0):evald(0.5)"), {0.57735, 0.57735, 0.57735},
             1e-6, "empty spline's tangent");
}

TEST_F(CurveScripts, BezierCurveMatchesBernsteinSums)
{
  std::mt19937 random(44);
  for (int n : {2, 3, 5, 9}) {
    const std::vector<P3> points = RandomPoints(random, n);
    const std::string curve = "BezierCurve(" + List(points) + ")";
    for (double t : {0.0, 0.25, 0.5, 0.9, 1.0}) {
      P3 p{0, 0, 0}, d{0, 0, 0};
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) {
          p[size_t(c)] += Bernstein(n - 1, i, t) * points[size_t(i)][size_t(c)];
          if (i + 1 < n) // the derivative divided by the degree
            d[size_t(c)] += Bernstein(n - 2, i, t) * (points[size_t(i) + 1][size_t(c)] - points[size_t(i)][size_t(c)]);
        }
      const std::string at = std::to_string(t);
      ExpectNear(Point(curve + ":eval(" + at + ")"), p, 2e-5, "eval n=" + std::to_string(n) + " t=" + at);
      ExpectNear(Point(curve + ":evald(" + at + ")"), d, 2e-5, "evald n=" + std::to_string(n) + " t=" + at);
    }
  }
  // (4,6,8) - (1,2,3) = (3,4,5). The factor 2 of a curve of degree 2 is left out; the true
  // derivative would be (6,8,10).
  ExpectNear(Point("BezierCurve{Vec3(1,2,3), Vec3(4,6,8), Vec3(0,0,0)}:evald(0)"), {3, 4, 5}, 1e-6,
             "half the true derivative at 0");
}

TEST_F(CurveScripts, BezierSurfaceMatchesTheTensorProductAndItsNormal)
{
  std::mt19937 random(45);
  // Different counts in the two directions make a mix-up of u and v, or of rows and columns, show
  // in the results.
  const int rows = 3, columns = 4;
  std::vector<std::vector<P3>> net;
  std::string grid = "BezierSurface{";
  for (int r = 0; r < rows; ++r) {
    net.push_back(RandomPoints(random, columns));
    grid += List(net.back()) + ", ";
  }
  grid += "}";
  for (const auto &[u, v] : {std::pair{0.0, 0.0}, {0.3, 0.7}, {1.0, 0.5}, {0.5, 1.0}}) {
    P3 p{0, 0, 0}, du{0, 0, 0}, dv{0, 0, 0};
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < columns; ++j)
        for (int c = 0; c < 3; ++c) {
          const double x = net[size_t(i)][size_t(j)][size_t(c)];
          p[size_t(c)] += Bernstein(rows - 1, i, u) * Bernstein(columns - 1, j, v) * x;
          // The degrees rows - 1 and columns - 1 are left out as factors of the two partial
          // derivatives: the cross product is divided by its length below, and a positive factor
          // does not change its direction.
          if (i + 1 < rows)
            du[size_t(c)] += Bernstein(rows - 2, i, u) * Bernstein(columns - 1, j, v) *
                             (net[size_t(i) + 1][size_t(j)][size_t(c)] - x);
          if (j + 1 < columns)
            dv[size_t(c)] += Bernstein(rows - 1, i, u) * Bernstein(columns - 2, j, v) *
                             (net[size_t(i)][size_t(j) + 1][size_t(c)] - x);
        }
    // The order du x dv decides to which side of the surface the normal points; swapping the two
    // would flip the sign of its components.
    P3 n{du[1] * dv[2] - du[2] * dv[1], du[2] * dv[0] - du[0] * dv[2], du[0] * dv[1] - du[1] * dv[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double &c : n)
      c /= length;
    const std::string at = std::to_string(u) + ", " + std::to_string(v);
    ExpectNear(Point(grid + ":eval(" + at + ")"), p, 1e-4, "point at " + at);
    // select(2, ...) drops the first result, the point, so that Point reads the second one, the
    // normal.
    ExpectNear(Point("select(2, " + grid + ":eval(" + at + "))"), n, 1e-4, "normal at " + at);
  }
  ExpectNear(Point(grid + ":eval(0, 0)"), net[0][0], 1e-6, "the first control point");
}

TEST_F(CurveScripts, SplineCurveMatchesScipy)
{
  std::mt19937 random(46);
  struct Case {
    int n, k;
    bool periodic;
  };
  const Case cases[] = {{5, 3, false}, {7, 4, false}, {4, 2, false}, {9, 8, false}, {3, 3, false},
                        {6, 3, true},  {8, 4, true},  {5, 2, true}};
  const std::vector<double> ts = {0.0, 1e-8, 0.1, 0.37, 0.5, 0.8, 0.999, 1.0};
  std::string input;
  std::vector<std::vector<P3>> nets;
  for (const Case &c : cases) {
    nets.push_back(RandomPoints(random, c.n));
    std::ostringstream line;
    line.precision(9);
    // The order k goes out before the point count n, the reverse of the fields of Case. After the
    // points a bar separates the parameters, and each case takes one line.
    line << (c.periodic ? "periodic " : "open ") << c.k << " " << c.n;
    for (const P3 &p : nets.back())
      line << " " << p[0] << " " << p[1] << " " << p[2];
    line << " |";
    for (double t : ts)
      line << " " << float(t);
    input += line.str() + "\n";
  }
  std::string why;
  const auto output = mdlt::testing::RunPythonOracle(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "spline_oracle.py", input, why);
  ASSERT_TRUE(output.has_value()) << "python3-scipy (tools/deps.sh installs it): " << why;
  std::istringstream lines(*output);
  for (size_t c = 0; c < std::size(cases); ++c) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    // Without the semicolons the line is a plain run of numbers, three for each parameter, which
    // the loop below takes in the order of ts.
    std::replace(line.begin(), line.end(), ';', ' ');
    std::istringstream values(line);
    const std::string spline = "SplineCurve(" + List(nets[c]) + ", " + std::to_string(cases[c].k) +
                               (cases[c].periodic ? ", true)" : ")");
    for (double t : ts) {
      P3 expected;
      values >> expected[0] >> expected[1] >> expected[2];
      std::ostringstream at;
      at.precision(9);
      at << t;
      ExpectNear(Point(spline + ":eval(" + at.str() + ")"), expected, 1e-4, spline + " at " + at.str());
    }
    // The tangent: the unit difference of the points 0.001 apart, ending at 1.
    for (double t : {0.3, 1.0}) {
      std::ostringstream a, b;
      a.precision(9);
      b.precision(9);
      // For t=0.3 the pair is 0.3 and 0.301; for t=1, where 1.001 would pass the end, it is 0.999
      // and 1.
      a << (t + 0.001 > 1 ? t - 0.001 : t);
      b << (t + 0.001 > 1 ? 1.0 : t + 0.001);
      const P3 p = Point(spline + ":eval(" + a.str() + ")"), q = Point(spline + ":eval(" + b.str() + ")");
      P3 d{q[0] - p[0], q[1] - p[1], q[2] - p[2]};
      const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (double &x : d)
        x /= length;
      std::ostringstream at;
      at << t;
      ExpectNear(Point(spline + ":evald(" + at.str() + ")"), d, 2e-3, spline + " tangent at " + at.str());
    }
  }
}
