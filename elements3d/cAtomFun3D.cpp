// VOLOFFSET3D: the profile text, the sweep of the profile along the outline, drawing, points,
// extent and the record.
#include "cAtomFun3D.h"

#include "ExtentPass.h"
#include "MessageBoxes.h"
#include "PickContext.h"
#include "PolygonGeometry.h"
#include "TraceOutput.h"
#include "cAtomLine3D.h"
#include "cAtomMat3D.h"
#include "cCircuit.h"
#include "cGlTrapCall.h"
#include "cMathParser.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace {

// Process-wide and not owned here: whoever installs a dialog keeps it alive. While it is null,
// Edit shows nothing.
cProfiledSlabDialog *installedDialog = nullptr;
int errorReports = 0; // "Eval: %s" boxes shown since the last construction

constexpr float kEpsilon = kDegenerateLength;
// Arc points per radian of turn: 48 per half turn. The small excess keeps a turn computed a hair
// under a quarter (single precision) at a quarter's 24 points.
constexpr double kArcPointsPerRadian = 15.278874536821951 + 1e-5;
// The points run from t = 0 to t = 47/48. The end of the span is left to the vertex found there,
// which adds itself on its own turn, so no point comes twice.
constexpr int kOutlineBezierPoints = 48;

cVector3D V3(const cVertex3D &v) { return {v.x, v.y, v.z}; }

cVector3D Unit(cVector3D v)
{
  Vec3Normalize(v); // (0.57735, 0.57735, 0.57735) when degenerate
  return v;
}

// The normal is taken as given, not normalised. With a unit normal PlaneSide gives a distance,
// otherwise the distance times the normal's length. Only the sign and a small tolerance are relied
// on for the planes of SidePlane.
cPlane3D PlaneThrough(const cVector3D &normal, const cVector3D &point)
{
  return {normal.x, normal.y, normal.z, -Dot(normal, point)};
}

cVector3D PlaneNormal(const cPlane3D &P) { return {P.a, P.b, P.c}; }

float PlaneSide(const cPlane3D &P, const cVector3D &p) { return P.a * p.x + P.b * p.y + P.c * p.z + P.d; }

// The cubic through p0 .. p3 at t (Bernstein form, in double).
cVector3D Cubic(const cVector3D &p0, const cVector3D &p1, const cVector3D &p2, const cVector3D &p3, double t)
{
  const double s = 1 - t, b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
  return {float(b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x), float(b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y),
          float(b0 * p0.z + b1 * p1.z + b2 * p2.z + b3 * p3.z)};
}

bool Finite(const cVertex3D &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void Emit(cGlTrapCall *trap, const cVector3D &p, bool edge)
{
  const float f[3] = {p.x, p.y, p.z};
  trap->VertexEdge(f, edge);
}

void Normal(cGlTrapCall *trap, const cVector3D &n)
{
  const float f[3] = {n.x, n.y, n.z};
  trap->Normal(f);
}

} // namespace

// Returns the dialog installed before, so that a caller can put it back afterwards.
cProfiledSlabDialog *SetProfiledSlabDialog(cProfiledSlabDialog *dialog) { return std::exchange(installedDialog, dialog); }

// The count is shared by all elements, so constructing any one of them, a Clone included, lets the
// error boxes appear again.
cAtomFun3D::cAtomFun3D() { errorReports = 0; }

int cAtomFun3D::ErrorReports() { return errorReports; }
void cAtomFun3D::ResetErrorReports() { errorReports = 0; }

cAtomFun3D *cAtomFun3D::CreateFromPoints(int32_t count, const cVertex3D *points)
{
  if (count < 3 || !points)
    return nullptr;
  auto *slab = new cAtomFun3D;
  slab->path.assign(points, points + count);
  for (cVertex3D &v : slab->path) {
    // Done before the id is chosen, because the next test reads the flags as they stand after this
    // clearing.
    if (v.flags & kVertexCurved)
      v.flags &= uint16_t(~0x8000u);
    v.id = (v.flags & kStraightEdge) ? 2 : 1;
  }
  slab->secondMaterial.r = slab->secondMaterial.g = slab->secondMaterial.b = 229;
  slab->secondMaterial.a = 255;
  return slab;
}

void cAtomFun3D::Dump()
{
  TracePrintf("[%s]\n", AtomTypeName(TypeId()));
  DumpBase();
  TracePrintf("profile=%s H=%g A=%g B=%g C=%g flags=%d\n", text.c_str(), H, A, B, C, flags);
  TracePrintf("%d points\n", int(path.size()));
  for (const cVertex3D &v : path)
    TracePrintf("%.2f\t%.2f\t%.2f (%u, %u)\n", v.x, v.y, v.z, unsigned(v.flags), unsigned(v.id));
}

int32_t cAtomFun3D::GetVertex(int32_t index, cVertex3D *out) { return GetVertexRecord(path, index, out); }

void cAtomFun3D::SetVertexId(int32_t index, int32_t id) { SetVertexRecordId(path, index, id); }

bool cAtomFun3D::SetParameter(char letter, double value)
{
  // An empty sweep is the sign that the geometry must be rebuilt. The profile text may use any of
  // the four letters, so a new value can change every ring.
  sweep.clear();
  switch (letter) {
  case 'H':
  case 'h': H = value; return true;
  case 'A':
  case 'a': A = value; return true;
  case 'B':
  case 'b': B = value; return true;
  case 'C':
  case 'c': C = value; return true;
  default: return false;
  }
}

int32_t cAtomFun3D::StepCurrentPoint(int32_t step)
{
  // A step of 0 only reads the index; it is not checked against the path.
  if (step == 0)
    return currentPoint;
  const int64_t last = int64_t(path.size()) - 1;
  // The sum is made in 64 bits so that a large step cannot overflow. Passing an end goes to the
  // opposite end, not round by the remainder: with 5 points, 3 + 4 gives 0 and 1 - 3 gives 4. An
  // empty path gives 0.
  int64_t next = int64_t(currentPoint) + step;
  if (next > last)
    next = 0;
  else if (next < 0)
    next = std::max<int64_t>(last, 0);
  currentPoint = int32_t(next);
  return currentPoint;
}

// ---- the profile text ---------------------------------------------------------------------------

bool cAtomFun3D::EvaluateProfile()
{
  // The sweep goes with the profile, since its offsets and lengths serve rings built from the old
  // points. The text is cut into tokens, taken in pairs x, y; each token is an expression in H, A,
  // B and C. On return the profile holds at least one point, whatever the outcome.
  sweep.clear();
  profile.clear();
  cMathParser parser;
  parser.Open();
  parser.SetGlobal("H", H);
  parser.SetGlobal("A", A);
  parser.SetGlobal("B", B);
  parser.SetGlobal("C", C);

  // At most five boxes are shown until the count is reset, because a faulty text is evaluated
  // again on every draw, pick or extent call. The single point left behind keeps the profile from
  // being empty, and the false result makes Prepare give up.
  auto fail = [&](const std::string &message) {
    if (errorReports < 5) {
      ++errorReports;
      myErrorMsg("Eval: %s", message.c_str());
    }
    profile.assign(1, cProfilePoint{0, 1, 0, 0, 0});
    return false;
  };
  // Answers null on success, otherwise the message for fail. The value is zeroed first so that it
  // is defined even when the parser reports an error.
  auto evaluate = [&](const std::string &expression, double &value) -> const char * {
    value = 0;
    if (const char *error = parser.Evaluate(expression.c_str(), &value))
      return error;
    if (!std::isfinite(value))
      return "not a finite number";
    // The profile keeps single precision: a number past its range would become an infinity there.
    return std::fabs(value) <= double(std::numeric_limits<float>::max()) ? nullptr : "number out of range";
  };

  // The tokens, blanks in front removed.
  std::vector<std::string> tokens;
  std::string current;
  // The loop goes one step past the end and supplies a comma there, which flushes the last token.
  // Blank tokens are dropped, so "0,1;;2,3" still gives four. Parentheses are not looked at: a
  // comma inside a function call splits the expression too.
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ',';
    if (c == ',' || c == ';' || c == '|') {
      const size_t start = current.find_first_not_of(" \t\r\n");
      if (start != std::string::npos)
        tokens.push_back(current.substr(start));
      current.clear();
    } else {
      current += c;
    }
  }

  int spanPoints = 0; // points of the open Bezier span (its marked point counts 1); 0 none
  int segments = 8;
  for (size_t t = 0; t < tokens.size(); t += 2) {
    // Only '$' in front marks a span; one further in is the expression's own (and fails it).
    std::string xText = tokens[t];
    // A token made only of '$' gives npos, which the minimum turns into the token's length. "$$A"
    // counts 2 and leaves "A".
    const int dollars = int(std::min(xText.find_first_not_of('$'), xText.size()));
    xText.erase(0, size_t(dollars));
    double x = 0, y = 0;
    if (const char *error = evaluate(xText, x))
      return fail(error);
    // The trailing token has been evaluated by now, so an error in it still fails the whole
    // profile.
    if (t + 1 >= tokens.size())
      break; // an odd trailing token adds no point
    if (const char *error = evaluate(tokens[t + 1], y))
      return fail(error);
    // Eight steps for each '$', up to the limit: "$$" gives 16. A mark on a later point of an open
    // span changes that span's step count as well, as the count is read only when the fourth point
    // arrives.
    if (dollars)
      segments = std::min(8 * dollars, kMaxProfileSpanSteps);
    // The sweep offsets point into the outline, so the sign is turned here: a positive x in the
    // text moves the border outwards.
    profile.push_back({float(-x), float(y), 0, 0, 0});
    if (spanPoints > 0 && ++spanPoints == 4) {
      const size_t n = profile.size();
      const cVector3D p0{profile[n - 4].x, profile[n - 4].y, 0}, p1{profile[n - 3].x, profile[n - 3].y, 0},
          p2{profile[n - 2].x, profile[n - 2].y, 0}, p3{profile[n - 1].x, profile[n - 1].y, 0};
      // The four control points give way to points on the curve, at t = 1/segments up to 1. The
      // last one is p3 itself, not a computed value, so that the next part of the profile starts
      // exactly where the text says.
      profile.resize(n - 4);
      for (int k = 1; k <= segments; ++k) {
        const cVector3D p = k == segments ? p3 : Cubic(p0, p1, p2, p3, double(k) / segments);
        profile.push_back({p.x, p.y, kVertexCurved, 0, 0});
      }
      spanPoints = 0;
    }
    // Tested after the span is closed, so a marked fourth point ends one span and also starts the
    // next. Bezier spans can be chained this way without repeating the shared point.
    if (dollars && spanPoints == 0)
      spanPoints = 1;
  }
  // Unlike a failed expression, a text without points is valid: it gives a straight border of
  // height 1.
  if (profile.empty())
    profile.push_back({0, 1, 0, 0, 0});
  return true;
}

// ---- the sweep ----------------------------------------------------------------------------------

bool cAtomFun3D::Prepare()
{
  // The sweep doubles as the cache flag for everything derived. Code that changes the path, the
  // text or a parameter must clear it, or the old shape stays in use. A sweep of exactly two
  // points is rebuilt on each call.
  if (sweep.size() > 2)
    return true;
  if (!EvaluateProfile()) {
    sweep.clear();
    return false;
  }
  // The order matters: this sets the up vector and the sweep points, and ComputeOffsets needs
  // both. The lengths come last, as they measure the finished points.
  ExpandOutline();
  // Fewer than two points have no segment to sweep along: nothing to draw, pick or measure.
  if (sweep.size() < 2) {
    sweep.clear();
    return false;
  }
  ComputeOffsets();
  // Distance along the outline from its first point, used by Draw as the horizontal texture
  // coordinate.
  float length = 0;
  for (size_t k = 0; k < sweep.size(); ++k) {
    if (k)
      length += (sweep[k].p - sweep[k - 1].p).Length();
    sweep[k].length = length;
  }
  // The profile is measured from (0, 0), the outline itself, so the first point already has a
  // length. Points (0, 1) and (-1, 1) get 1 and 2, which Draw uses as the vertical texture
  // coordinates.
  float x = 0, y = 0, along = 0;
  for (cProfilePoint &p : profile) {
    along += std::hypot(p.x - x, p.y - y);
    p.length = along;
    x = p.x;
    y = p.y;
  }
  return true;
}

void cAtomFun3D::ExpandOutline()
{
  sweep.clear();
  const int n = int(path.size());
  // The up vector: Newell's normal of the path, kept when degenerate.
  double nx = 0, ny = 0, nz = 0;
  // The index wraps, so the closing edge counts even for an open path. The outline then runs
  // counter-clockwise about the normal whatever order it was entered in, and the inward side used
  // by ComputeOffsets depends on that.
  for (int i = 0; i < n; ++i) {
    const cVertex3D &a = path[size_t(i)], &b = path[size_t((i + 1) % n)];
    nx += double(a.y - b.y) * double(a.z + b.z);
    ny += double(a.z - b.z) * double(a.x + b.x);
    nz += double(a.x - b.x) * double(a.y + b.y);
  }
  const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (len > kEpsilon)
    up = {float(nx / len), float(ny / len), float(nz / len)};

  const bool open = IsOpen();
  for (int i = 0; i < n; ++i) {
    const cVertex3D &v = path[size_t(i)];
    if (!(v.flags & kVertexCurved)) {
      // A span needs three more vertices after this one. With n = 4 only i = 0 qualifies; a Bezier
      // mark nearer the end is taken as an ordinary vertex.
      if ((v.flags & kVertexBezier) && i < n - 3) {
        const cVector3D p0 = V3(v), p1 = V3(path[size_t(i + 1)]), p2 = V3(path[size_t(i + 2)]),
                        p3 = V3(path[size_t(i + 3)]);
        // Of the vertex's own flags only 0x8000 is kept, and 0x1000 and 0x2000 are set on all 48
        // points.
        const uint16_t f = uint16_t((v.flags & 0xB000) | 0x3000);
        for (int k = 0; k < kOutlineBezierPoints; ++k)
          sweep.push_back({Cubic(p0, p1, p2, p3, double(k) / kOutlineBezierPoints), f, uint16_t(i), {}, {}, 0});
        i += 2; // the loop's step lands on the span's end point
      } else {
        sweep.push_back({V3(v), v.flags, uint16_t(i), {}, {}, 0});
      }
      continue;
    }
    // A curved vertex starts an arc that runs to the next vertex. The last one of an open outline
    // has no next vertex, so it adds nothing.
    if (open && i == n - 1)
      continue;
    const cVector3D prev = V3(path[size_t(i == 0 ? n - 1 : i - 1)]), next = V3(path[size_t(i == n - 1 ? 0 : i + 1)]);
    cVector3D c1, c2;
    float angle = 0;
    // Without control points the vertex adds no sweep point, and the outline passes straight from
    // the point before it to the one after.
    if (!CurvedVertexControls(prev, V3(v), next, c1, c2, &angle))
      continue;
    // The routine answers the angle between the tangent and the chord, half the arc's turn (π for
    // half a turn or more): 48 points per half turn of the arc.
    const double turn = angle >= std::numbers::pi_v<float> ? double(angle) : 2.0 * double(angle);
    // An answered angle of π/4 is a turn of π/2 and gives 24 points; a half turn gives 48. Slight
    // bends still get 4. The arc's end is left out, as the next vertex adds it.
    const int count = std::max(4, int(turn * kArcPointsPerRadian));
    for (int k = 0; k < count; ++k)
      sweep.push_back({Cubic(V3(v), c1, c2, next, double(k) / count), v.flags, uint16_t(i), {}, {}, 0});
  }

  // The texture planes of the caps.
  if (n >= 2 && !sweep.empty()) {
    // The first plane measures along the first edge from path[0], the second across it, in the
    // plane of the outline, from the first sweep point. A first edge of no length keeps its tiny
    // vector unscaled rather than being divided by zero.
    cVector3D d = V3(path[1]) - V3(path[0]);
    const float dl = d.Length();
    float offset = 0;
    if (dl > kEpsilon) {
      d = d * (1 / dl);
      offset = -Dot(d, V3(path[0]));
    }
    texturePlane1[0] = d.x, texturePlane1[1] = d.y, texturePlane1[2] = d.z, texturePlane1[3] = offset;
    const cVector3D t = Cross(up, d);
    texturePlane2[0] = t.x, texturePlane2[1] = t.y, texturePlane2[2] = t.z;
    texturePlane2[3] = -Dot(t, sweep[0].p);
  }
}

void cAtomFun3D::ComputeOffsets()
{
  const int m = int(sweep.size());
  if (m < 2)
    return;
  const bool open = IsOpen();
  // The plane of side k moved one unit into the outline. Its normal points inwards because the
  // outline runs counter-clockwise about up.
  auto side = [&](int k) {
    const cVector3D &s = sweep[size_t(k)].p, &next = sweep[size_t((k + 1) % m)].p;
    const cVector3D n = Unit(Cross(s - next, up));
    return PlaneThrough(n, s + n);
  };
  const cPlane3D base = PlaneThrough(up, sweep[0].p);
  // An open outline has no side before its first point. A plane across the first edge stands in
  // for it, so the offset there is square to the edge; the last point is treated the same way.
  cPlane3D previous = open ? PlaneThrough(Unit(sweep[1].p - sweep[0].p), sweep[0].p) : side(m - 1);
  for (int k = 0; k < m; ++k) {
    SweepPoint &S = sweep[size_t(k)];
    const cPlane3D current =
        open && k == m - 1 ? PlaneThrough(Unit(sweep[size_t(m - 2)].p - S.p), S.p) : side(k);
    cVector3D point, dir, at;
    // The offset is the mitre for a profile x of 1: it leads to where both moved sides meet. At a
    // square corner it is (1, 1), longer than a unit, so that both faces move by exactly x. Sides
    // in one straight line have no single meeting line, and there the unit normal is already
    // right.
    if (PlanePlaneIntersection(previous, current, point, dir) && LinePlaneIntersection(point, dir, base, at))
      S.offset = at - S.p;
    else
      S.offset = PlaneNormal(current);
    // Curved points average the two sides, for smooth shading round the arc. A corner takes the
    // normal of the side that starts there, since Draw ends the earlier face with the normals of
    // the point before.
    S.normal = (S.flags & kVertexCurved) ? Unit(PlaneNormal(previous) + PlaneNormal(current)) : PlaneNormal(current);
    previous = current;
  }
}

// The plane of a side of the original path, not of the sweep, standing along up. Its normal points
// out of the outline, opposite to the normals in ComputeOffsets, and is as long as the edge when
// up is perpendicular to it.
cPlane3D cAtomFun3D::SidePlane(int i) const
{
  const int n = int(path.size());
  const cVector3D a = V3(path[size_t(i)]), b = V3(path[size_t((i + 1) % n)]);
  return PlaneThrough(Cross(b - a, up), a);
}

void cAtomFun3D::ComputeRing(std::vector<cRingPoint> &ring, const cProfilePoint &point) const
{
  // Places one ring: each sweep point moved by x along its mitre and by y along up, then held back
  // wherever the path has straight edges. The source index leads from a sweep point to the path
  // vertex it came from.
  const int n = int(path.size());
  ring.resize(sweep.size());
  for (size_t k = 0; k < sweep.size(); ++k) {
    const SweepPoint &S = sweep[k];
    const int t = S.source;
    cVector3D V = S.p + S.offset * point.x + up * point.y;
    bool marked = false;
    // Later projections start from the result of earlier ones, as V is changed in place. A
    // projection that fails leaves V where it was.
    auto project = [&](int i) {
      cVector3D out;
      if (ProjectPointOnPlane(V, SidePlane(i), out))
        V = out;
    };
    // A straight edge keeps its wall upright: whatever the profile's x, the point returns to the
    // plane of its own side, and the mark makes ComputeRingNormals ignore the slope.
    if (path[size_t(t)].flags & kStraightEdge) {
      project(t);
      marked = true;
    }
    const int after = (t + 1) % n, before = t == 0 ? n - 1 : t - 1;
    for (int neighbour : {after, before}) {
      if (!(path[size_t(neighbour)].flags & kStraightEdge))
        continue;
      const cPlane3D P = SidePlane(neighbour);
      // Next to a straight edge the point is pulled back only if it lies outside that side. A
      // profile that leans inwards is left alone.
      if (PlaneSide(P, V) > kEpsilon) {
        project(neighbour);
        if (path[size_t(t)].flags & kVertexCurved)
          marked = true;
      }
    }
    ring[k] = {V, uint16_t(marked ? 0x8000 : 0), S.normal};
  }
}

void cAtomFun3D::ComputeRingNormals(std::vector<cRingPoint> &ring, int j) const
{
  // Normals for the face that ends at profile point j. Draw stores them on the ring below that
  // face, and the first face starts from (0, 0), the outline.
  const int last = int(profile.size()) - 1;
  auto at = [&](int i) { return i < 0 ? cPoint2D{0, 0} : cPoint2D{profile[size_t(i)].x, profile[size_t(i)].y}; };
  auto unit2 = [](float x, float y) {
    const float l = std::hypot(x, y);
    return l > kEpsilon ? cPoint2D{x / l, y / l} : cPoint2D{0, 0};
  };
  const cPoint2D a = at(j - 1), b = at(j);
  cPoint2D d = unit2(b.x - a.x, b.y - a.y);
  if (j > 0 && j < last && (profile[size_t(j - 1)].flags & profile[size_t(j)].flags & profile[size_t(j + 1)].flags &
                            kVertexCurved)) {
    const cPoint2D c = at(j + 1), e = unit2(c.x - b.x, c.y - b.y);
    d = unit2(d.x + e.x, d.y + e.y);
  }
  // The slope that makes 1 across and s up perpendicular to the profile's direction: a direction
  // of (-0.6, 0.8) gives 0.75. A level piece would divide by zero, so 1000 stands for a nearly
  // vertical normal, its sign chosen by the direction: inwards ends up facing up, outwards facing
  // down.
  const float s = std::fabs(d.y) >= kEpsilon ? -d.x / d.y : (d.x >= 0 ? -1000.0f : 1000.0f);
  // The sweep's side normals point into the outline, and the profile's slope term with them: the
  // border's normals are their opposite, away from the slab, as its faces are wound.
  for (size_t k = 0; k < ring.size() && k < sweep.size(); ++k)
    ring[k].normal = ((ring[k].flags & kStraightEdge) ? sweep[k].normal : Unit(sweep[k].normal + up * s)) * -1.0f;
}

// ---- drawing, points and extent -------------------------------------------------------------------

void cAtomFun3D::Draw(uint32_t)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!Prepare() || !trap->BeginElement(this))
    return;
  const int m = int(sweep.size()), p = int(profile.size());
  // A is the lower ring of the current band and B the upper one. Inside this method the names hide
  // the parameters A and B. The first lower ring is the outline itself.
  std::vector<cRingPoint> A(static_cast<size_t>(m)), B;
  for (int k = 0; k < m; ++k)
    A[size_t(k)] = {sweep[size_t(k)].p, sweep[size_t(k)].flags, sweep[size_t(k)].normal};
  ComputeRingNormals(A, 0);
  trap->SetTwoSidedCounterClockwise(); // caps and strips wind counter-clockwise about their normals
  const cColor3D &cap = (flags & kColouredPlane) && (flags & 3) != 3 ? secondMaterial : material;

  if (!(flags & kNoBottom)) {
    ApplyMaterialTextured(cap, texturePlane1, texturePlane2, false);
    // The bottom faces down, the outline sent backwards (the top keeps its order, facing up).
    Normal(trap, up * -1.0f);
    trap->BeginContour();
    for (auto S = sweep.rbegin(); S != sweep.rend(); ++S)
      trap->Vertex3d(S->p.x, S->p.y, S->p.z, false);
    trap->End();
  }

  const bool open = IsOpen();
  // An open outline has one side fewer than it has points; a closed one has a last side back to
  // point 0.
  const int K = open ? m - 1 : m;
  float t0 = 0;
  for (int j = 0; j < p; ++j) {
    const float t1 = profile[size_t(j)].length;
    ComputeRing(B, profile[size_t(j)]);
    // The new ring gets the normals of the band above it, where it will be the lower ring. The
    // topmost ring has no band above.
    if (j < p - 1)
      ComputeRingNormals(B, j + 1);
    ApplyMaterial(material);
    const bool smooth = j > 0 && j < p - 1 &&
                        (profile[size_t(j - 1)].flags & profile[size_t(j)].flags & profile[size_t(j + 1)].flags &
                         kVertexCurved);
    // Each pair goes upper ring first: OpenGL then winds the quads of the strip as the caps, so
    // that the slab is one closed surface of one orientation.
    auto pair = [&](int k, float s, bool withNormals) {
      // In a smooth band each ring uses its own normals, blending along the profile. Otherwise the
      // lower ring's normal serves both, which keeps the band flat from bottom to top.
      if (withNormals && smooth)
        Normal(trap, B[size_t(k)].normal);
      else if (withNormals)
        Normal(trap, A[size_t(k)].normal);
      trap->TexCoord(s, t1);
      Emit(trap, B[size_t(k)].p, (B[size_t(k)].flags & kVertexContourStart) != 0);
      if (withNormals && smooth)
        Normal(trap, A[size_t(k)].normal);
      trap->TexCoord(s, t0);
      Emit(trap, A[size_t(k)].p, (A[size_t(k)].flags & kVertexContourStart) != 0);
    };
    trap->BeginQuadStrip();
    for (int k = 0; k < K; ++k) {
      pair(k, sweep[size_t(k)].length, true);
      if (!(sweep[size_t(k)].flags & kVertexCurved)) {
        // A corner: the face ends flat here with this point's normals; the next pair comes again
        // with its own normals (a quad of no area between).
        const int next = (k + 1) % m;
        if (smooth)
          Normal(trap, B[size_t(k)].normal);
        trap->TexCoord(sweep[size_t(next)].length, t1);
        Emit(trap, B[size_t(next)].p, (B[size_t(next)].flags & kVertexContourStart) != 0);
        if (smooth)
          Normal(trap, A[size_t(k)].normal);
        trap->TexCoord(sweep[size_t(next)].length, t0);
        Emit(trap, A[size_t(next)].p, (A[size_t(next)].flags & kVertexContourStart) != 0);
      }
    }
    // A curved last point has not sent the pair that ends its side, so this one closes the strip.
    // After a corner that pair has been sent, and this only repeats the place.
    if (!open)
      pair(0, 0, true);
    trap->End();
    // The upper ring becomes the lower ring of the next band. The other array is filled afresh by
    // ComputeRing. After the loop A therefore holds the topmost ring, which the top cap draws.
    std::swap(A, B);
    t0 = t1;
  }

  if (!(flags & kNoTop)) {
    Normal(trap, up);
    ApplyMaterialTextured(cap, texturePlane1, texturePlane2, false);
    trap->BeginContour();
    for (const cRingPoint &r : A)
      Emit(trap, r.p, (r.flags & kVertexContourStart) != 0);
    trap->End();
  }
  trap->SetTwoSided(false);
}

void cAtomFun3D::EnumPoints()
{
  if (!Prepare())
    return;
  // Only the outline and the top ring are offered, not the rings between. Top points carry flags
  // 0.
  const cProfilePoint &last = profile.back();
  for (const SweepPoint &S : sweep) {
    EmitPickPoint(S.p.x, S.p.y, S.p.z, S.flags);
    const cVector3D top = S.p + S.offset * last.x + up * last.y;
    EmitPickPoint(top.x, top.y, top.z, 0);
  }
}

void cAtomFun3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  if (!Prepare())
    return;
  // AddExtentPoint is given only the point, so this object, which holds the matrix and the box,
  // has to live until both loops are done.
  cExtentPass pass(nullptr, outer, box);
  for (const SweepPoint &S : sweep)
    AddExtentPoint(S.p);
  for (const cProfilePoint &P : profile)
    for (const SweepPoint &S : sweep)
      AddExtentPoint(S.p + S.offset * P.x + up * P.y);
}

void cAtomFun3D::Transform3D(const cMatrix3D &matrix)
{
  TransformVertices(*this, path, matrix);
  // The sweep holds positions and offsets of the old path, so it is dropped and rebuilt at the
  // next Prepare.
  sweep.clear();
}

// ---- record -----------------------------------------------------------------------------------

bool cAtomFun3D::Save(cVirtualArc &arc)
{
  // The order and widths must match Load, which reads the version as a single byte. Each vertex is
  // followed by four zero bytes, which Load skips.
  if (!SaveHeader(arc) || !material.Save(arc) || !arc.WriteValue(kRecordVersion) || !arc.WriteValue(flags) ||
      !arc.WriteValue(profileChoice) || !secondMaterial.Save(arc) || !arc.WriteValue(int32_t(path.size())))
    return false;
  for (const cVertex3D &v : path)
    if (!arc.Write(&v, sizeof v) || !arc.WriteValue(int32_t(0)))
      return false;
  return arc.WriteString(text) && arc.WriteValue(H) && arc.WriteValue(A) && arc.WriteValue(B) && arc.WriteValue(C);
}

// Accepts exactly one record version. A false result can leave the fields read so far in the
// element.
bool cAtomFun3D::Load(cVirtualArc &arc)
{
  constexpr uint32_t kPointBytes = sizeof(cVertex3D) + 4;
  uint8_t version = 0;
  int32_t count = 0;
  sweep.clear();
  path.clear();
  if (!LoadHeader(arc) || !material.Load(arc) || !arc.ReadValue(version) || version != kRecordVersion ||
      !arc.ReadValue(flags) || !arc.ReadValue(profileChoice) || !secondMaterial.Load(arc) || !arc.ReadValue(count))
    return false;
  // The count is checked against what is left before anything is allocated; an archive that
  // cannot tell gets the points as they arrive.
  if (count < 0 || !arc.HasBytes(uint64_t(count) * kPointBytes))
    return false;
  for (int32_t i = 0; i < count; ++i) {
    cVertex3D v;
    int32_t skipped = 0;
    // One vertex that is NaN or infinite refuses the record, as it would spread through the up
    // vector to the whole sweep.
    if (!arc.Read(&v, sizeof v) || !arc.ReadValue(skipped) || !Finite(v)) {
      path.clear();
      return false;
    }
    path.push_back(v);
  }
  if (!arc.ReadLongText(text) || !arc.ReadValue(H) || !arc.ReadValue(A) || !arc.ReadValue(B) || !arc.ReadValue(C))
    return false;
  return std::isfinite(H) && std::isfinite(A) && std::isfinite(B) && std::isfinite(C);
}

// The sweep is not copied, so the copy evaluates its text and builds its own geometry at its first
// Prepare.
cAtom *cAtomFun3D::Clone() const
{
  auto *copy = new cAtomFun3D;
  copy->CopyHeader(*this);
  copy->material.Assign(material);
  copy->secondMaterial.Assign(secondMaterial);
  copy->flags = flags;
  copy->path = path;
  copy->profile = profile;
  copy->text = text;
  copy->H = H;
  copy->A = A;
  copy->B = B;
  copy->C = C;
  return copy;
}

int32_t cAtomFun3D::Edit(void *parentWindow, void *)
{
  // Starts the count afresh so that errors in the edited text are shown again, even if five boxes
  // have already appeared.
  errorReports = 0;
  if (installedDialog)
    installedDialog->EditProfiledSlab(*this, parentWindow);
  // Cleared whatever the dialog did, since it had the whole element in its hands. The result is 1
  // even when no dialog is installed.
  sweep.clear();
  return 1;
}
