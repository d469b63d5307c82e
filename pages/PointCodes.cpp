/*
 * Works out cursor positions and angles from what a user enters: a string of position letters and
 * point numbers, the point numbers of an intersection, or a polar entry. The position string is
 * checked whole and then carried out left to right on a working copy. For intersections, one
 * function proposes numbers for the points at hand, a second checks them, and a third runs that
 * check itself before computing. Cursor and angle are written only on success, so a refused entry
 * leaves them as they were.
 */
#include "PointCodes.h"

#include "Planes.h"
#include "PolygonGeometry.h"
#include "cVertex.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTiny = 1.0 / 8388608.0; // 2^-23

cVector3D At(const cVertex3D &v) { return {v.x, v.y, v.z}; }
cPoint2D At2D(const cVertex3D &v) { return {v.x, v.y}; }

bool Finite3(const float p[3]) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }
bool Finite3(const cVector3D &p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

void Set(float p[3], const cVector3D &v)
{
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}

// The '*' construction over the first points: no change when the count has none or the geometry
// is degenerate.
void StarConstruction(bool is3D, const cVertex3D *points, int count, float p[3])
{
  if (!is3D) {
    cPoint2D out;
    bool ok = false;
    if (count == 3)
      ok = ProjectPointOnLine2D(At2D(points[0]), At2D(points[1]), At2D(points[2]), out);
    else if (count == 4)
      ok = SegmentIntersection2D(At2D(points[0]), At2D(points[1]), At2D(points[2]), At2D(points[3]), out);
    if (ok && std::isfinite(out.x) && std::isfinite(out.y)) {
      p[0] = out.x;
      p[1] = out.y;
    }
    return;
  }
  cVector3D out;
  bool ok = false;
  if (count == 3) {
    ok = PerpendicularFoot3D(At(points[0]), At(points[1]), At(points[2]), out);
  } else if (count == 4) {
    ok = ClosestPointLineLine(At(points[0]), At(points[1]), At(points[2]), At(points[3]), out);
  } else if (count == 5) {
    cPlane3D plane;
    // The first two points give the line, the last three the plane.
    if (PlaneFrom3Points(plane, At(points[2]), At(points[3]), At(points[4]))) {
      const cVector3D from = At(points[0]), dir = At(points[1]) - At(points[0]);
      ok = LinePlaneIntersection(from, dir, plane, out);
    }
  }
  if (ok && Finite3(out))
    Set(p, out);
}

} // namespace

int PositionCodeSyntaxError(std::string_view code, bool is3D)
{
  const std::string_view allowed = is3D ? kPositionCodeChars3D : kPositionCodeChars2D;
  for (size_t i = 0; i < code.size(); ++i)
    if (allowed.find(code[i]) == std::string_view::npos)
      return int(i);
  return -1;
}

cPositionCodeResult EvaluatePositionCode(std::string_view code, const cGoToPositionArea &area,
                                         const cVertex3D *points, int count, float cursor[3])
{
  // A bad character anywhere refuses the whole code, and the default case below relies on this to
  // take what reaches it for a digit.
  if (PositionCodeSyntaxError(code, area.is3D) >= 0)
    return cPositionCodeResult::Failed;
  if (!points)
    count = 0;
  // An empty extent reads as zeros.
  float lo[3] = {area.extentMin[0], area.extentMin[1], area.extentMin[2]};
  float hi[3] = {area.extentMax[0], area.extentMax[1], area.extentMax[2]};
  const int axes = area.is3D ? 3 : 2;
  // Written as a negated test so that NaN limits count as empty too; one bad axis clears all
  // three.
  for (int i = 0; i < axes; ++i)
    if (!(lo[i] <= hi[i])) {
      lo[0] = lo[1] = lo[2] = hi[0] = hi[1] = hi[2] = 0;
      break;
    }
  float p[3] = {cursor[0], cursor[1], cursor[2]};
  float remembered[3] = {0, 0, 0};
  bool remembering = false;
  const auto mid = [](float a[3], const float b[3]) {
    for (int i = 0; i < 3; ++i)
      a[i] = float((double(a[i]) + b[i]) * 0.5);
  };
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    switch (c) {
    case ' ': break;
    // The single-edge letters set just their own axis and leave the others, so LB reaches the
    // lower left corner, and in LR the R wins.
    case 'L': p[0] = lo[0]; break;
    case 'R': p[0] = hi[0]; break;
    case 'B': p[1] = lo[1]; break;
    case 'T': p[1] = hi[1]; break;
    case 'C':
      for (int k = 0; k < axes; ++k)
        p[k] = float((double(lo[k]) + hi[k]) * 0.5);
      break;
    case 'F': p[2] = hi[2]; break;
    case 'K': p[2] = lo[2]; break;
    case 'O': p[0] = lo[0], p[1] = lo[1], p[2] = lo[2]; break;
    case 'E': p[0] = hi[0], p[1] = lo[1], p[2] = lo[2]; break;
    case '<': p[0] = area.pageMin[0]; break;
    case '>': p[0] = area.pageMax[0]; break;
    case 'U': p[1] = area.pageMax[1]; break;
    case 'D': p[1] = area.pageMin[1]; break;
    case 'M':
      p[0] = float((double(area.pageMin[0]) + area.pageMax[0]) * 0.5);
      p[1] = float((double(area.pageMin[1]) + area.pageMax[1]) * 0.5);
      break;
    // A zero that starts a number is the origin: 05 goes there and then to point 5, while 10 is
    // point ten.
    case '0':
      p[0] = area.origin[0], p[1] = area.origin[1];
      if (area.is3D)
        p[2] = area.origin[2];
      break;
    case '*': StarConstruction(area.is3D, points, count, p); break;
    // Each plus folds the position so far into a running midpoint, and the end of the string folds
    // in the last one. This is no plain average: for 1+2+3 with x at 0, 4 and 10, the remembered
    // value goes 0, 2 and the result is 6.
    case '+':
      if (remembering)
        mid(remembered, p);
      else
        std::copy_n(p, 3, remembered);
      remembering = true;
      break;
    default: {
      // A point number: this digit and every one after it. The value saturates: any number past
      // the 256 points a view holds is simply beyond the count.
      long n = 0;
      for (; i < code.size() && code[i] >= '0' && code[i] <= '9'; ++i)
        n = std::min(n * 10 + (code[i] - '0'), 1000000L);
      // The digit loop stops one past the number and the outer loop steps on as well; without this
      // the character after a number would be lost.
      --i;
      if (n < 1 || n > count)
        return cPositionCodeResult::NoPoint;
      const cVertex3D &v = points[n - 1];
      p[0] = v.x, p[1] = v.y;
      if (area.is3D)
        p[2] = v.z;
      break;
    }
    }
  }
  if (remembering)
    mid(p, remembered);
  if (!Finite3(p))
    return cPositionCodeResult::Failed;
  std::copy_n(p, 3, cursor);
  return cPositionCodeResult::Moved;
}

// ---- intersection ---------------------------------------------------------------------------------

cIntersectionNumbers ProposedIntersectionNumbers(bool is3D, int count)
{
  cIntersectionNumbers n;
  switch (count) {
  // With two points the cursor, number 0, is dropped on the line through them.
  case 2: n.a = 0, n.t1 = 1, n.t2 = 2; break;
  case 3: n.a = 1, n.t1 = 2, n.t2 = 3; break;
  case 4:
    if (is3D)
      n.a = 1, n.t1 = 2, n.t2 = 3, n.t3 = 4;
    else
      n.a = 1, n.b = 2, n.t1 = 3, n.t2 = 4;
    break;
  case 5:
    if (is3D)
      n.a = 1, n.b = 2, n.t1 = 3, n.t2 = 4, n.t3 = 5;
    break;
  default: break;
  }
  return n;
}

bool IntersectionNumbersValid(const cIntersectionNumbers &n, int count)
{
  // -1 stands for a number not given, 0 for the cursor and 1 to count for the points.
  for (int v : {n.a, n.b, n.t1, n.t2, n.t3})
    if (v < -1 || v > count)
      return false;
  return n.a >= 0 && n.t1 >= 0 && n.t2 >= 0 && n.t1 != n.t2 && n.a != n.b;
}

bool IntersectionFromNumbers(bool is3D, const cIntersectionNumbers &n, const cVertex3D *points, int count,
                             float cursor[3])
{
  if (!IntersectionNumbersValid(n, count) || (count > 0 && !points))
    return false;
  const cVector3D here{cursor[0], cursor[1], is3D ? cursor[2] : 0.0f};
  const auto point = [&](int k) { return k == 0 ? here : At(points[k - 1]); };
  const cVector3D A = point(n.a), T1 = point(n.t1), T2 = point(n.t2);
  if (!is3D) {
    cPoint2D out;
    const cPoint2D a{A.x, A.y}, p1{T1.x, T1.y}, p2{T2.x, T2.y};
    bool ok;
    if (n.b < 0) {
      ok = ProjectPointOnLine2D(a, p1, p2, out);
    } else {
      const cVector3D B = point(n.b);
      ok = SegmentIntersection2D(a, cPoint2D{B.x, B.y}, p1, p2, out);
    }
    if (!ok || !std::isfinite(out.x) || !std::isfinite(out.y))
      return false;
    cursor[0] = out.x;
    cursor[1] = out.y;
    return true;
  }
  cVector3D out;
  if (n.b >= 0) {
    if (n.t3 < 0)
      return false;
    cPlane3D plane;
    if (!PlaneFrom3Points(plane, T1, T2, point(n.t3)))
      return false;
    const cVector3D B = point(n.b), AB = B - A;
    // The plane normal's part along AB; close to zero the line runs parallel to the plane and the
    // division below would blow up.
    const double v = double(plane.a) * AB.x + double(plane.b) * AB.y + double(plane.c) * AB.z;
    if (!(std::fabs(v) >= kTiny))
      return false;
    // t is 0 at A and 1 at B and is not limited to that range, so the plane may lie beyond B: A at
    // height 0, B at 1 and a plane at 2 give t = 2.
    const double t = -(double(plane.a) * A.x + double(plane.b) * A.y + double(plane.c) * A.z + plane.d) / v;
    out = {float(A.x + t * AB.x), float(A.y + t * AB.y), float(A.z + t * AB.z)};
  } else if (n.t3 >= 0) {
    const cVector3D T3 = point(n.t3);
    cPlane3D plane;
    if (!PlaneFrom3Points(plane, T1, T2, T3))
      return false;
    const double distance = double(plane.a) * A.x + double(plane.b) * A.y + double(plane.c) * A.z + plane.d;
    const bool ok = distance >= 0.001 ? ProjectPointOnPlane(A, plane, out) : ClosestPointLineLine(A, T1, T2, T3, out);
    if (!ok)
      return false;
  } else if (!PerpendicularFoot3D(A, T1, T2, out)) {
    return false;
  }
  if (!Finite3(out))
    return false;
  Set(cursor, out);
  return true;
}

// ---- polar ----------------------------------------------------------------------------------------

cPolarAnswer PolarAngleFromDiagonal(double D, double L, double h, double &angle)
{
  if (!std::isfinite(D) || !std::isfinite(L) || !std::isfinite(h))
    return cPolarAnswer::Stay;
  const double base = D * std::fabs(L);
  if (base < kTiny)
    return cPolarAnswer::Stay;
  // Law of cosines for the angle between the sides D and L, facing the diagonal h. Sides 3 and 4
  // with diagonal 5 give 0, a right angle.
  const double cosine = (D * D + L * L - h * h) * 0.5 / base;
  // No triangle has these sides: the user corrects the diagonal.
  if (!(cosine >= -1.0 && cosine <= 1.0))
    return cPolarAnswer::Stay;
  // The result is measured from straight on, not between the sides: 3, 4 and diagonal 7 give
  // cosine -1 and angle 0, while diagonal 5 gives pi/2. The sign of h picks the side, so -5 turns
  // the other way by as much.
  const double a = std::numbers::pi - std::acos(cosine);
  angle = h < 0 ? -a : a;
  return cPolarAnswer::Ok;
}

cPolarAnswer PolarAnswer(bool diagonal, double D, double field, double L, double &angle)
{
  if (!std::isfinite(L) || !std::isfinite(field))
    return cPolarAnswer::Stay;
  // Tested before the mode is looked at: a length of nearly zero returns Cancel in both, while a
  // number that is not finite returns Stay.
  if (std::fabs(L) < kTiny)
    return cPolarAnswer::Cancel;
  if (!diagonal) {
    // Here field is an angle in degrees; with diagonal set it is the diagonal's length and may be
    // negative.
    angle = field * 0.017453292519944444;
    return cPolarAnswer::Ok;
  }
  return PolarAngleFromDiagonal(D, L, field, angle);
}
