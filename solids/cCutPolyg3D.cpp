// The planar cutter of 3D polygons.
#include "cCutPolyg3D.h"

#include "Planes.h"
#include "Vec3d.h"
#include "Vectors.h"

#include <algorithm>
#include <cmath>

namespace clipper {

namespace {

cVec3d Of(const cVertex3D &v)
{
  return {v.x, v.y, v.z};
}

// Further than 4 degrees from perpendicular, a clip is pressed onto the subject's plane; closer,
// it is a knife standing across the subject.
constexpr double kRightAngle = 1.570796326795;
constexpr double kKnifeTolerance = 0.06981317007977778; // 4 degrees

bool AllFinite(int count, const cVertex3D *v)
{
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y) || !std::isfinite(v[i].z))
      return false;
  return true;
}

} // namespace

cCutPolyg3D::cCutPolyg3D(int count, const cVertex3D *subjectVertices) : subjectCount(count), subject(subjectVertices)
{
  if (count <= 2 || !subjectVertices || !AllFinite(count, subjectVertices))
    return;
  cPlane3D plane;
  if (!PolygonPlane3D(plane, count, subjectVertices))
    return;
  const cVector3D first{subject[1].x - subject[0].x, subject[1].y - subject[0].y, subject[1].z - subject[0].z};
  const float length = first.Length();
  if (!(length > kDegenerateLength))
    return;
  normal = {plane.a, plane.b, plane.c};
  offset = plane.d;
  const cVec3d n{normal.x, normal.y, normal.z};
  const cVec3d u = cVec3d{first.x, first.y, first.z} * (1.0 / double(length));
  const cVec3d w = Cross(u, n);
  const cVec3d v = Cross(n, w);
  axisX = {w.x, w.y, w.z};
  axisY = {v.x, v.y, v.z};
  boolean = std::make_unique<cPathBoolean>();

  cPath2D path;
  auto flush = [&]() {
    if (CleanPath2D(path) && !boolean->AddSubject(path))
      return false;
    path.clear();
    return true;
  };
  bool loaded = false;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && (subject[i].flags & kVertexContourStart)) {
      if (!flush())
        return;
      loaded = true;
    }
    path.push_back(ToFrame(subject[i].x, subject[i].y, subject[i].z));
  }
  cPath2D last = path;
  if (CleanPath2D(last)) {
    if (!boolean->AddSubject(last))
      return;
    loaded = true;
  }
  ok = loaded;
}

cCutPolyg3D::~cCutPolyg3D() = default;

cPathPoint2D cCutPolyg3D::ToFrame(double x, double y, double z) const
{
  const double X = axisX.x * x + axisX.y * y + axisX.z * z;
  const double Y = axisY.x * x + axisY.y * y + axisY.z * z;
  return {double(float(X)), double(float(Y))};
}

cVertex3D cCutPolyg3D::FromFrame(double X, double Y) const
{
  cVertex3D out;
  out.x = float(X * axisX.x + Y * axisY.x - offset * normal.x);
  out.y = float(X * axisX.y + Y * axisY.y - offset * normal.y);
  out.z = float(X * axisX.z + Y * axisY.z - offset * normal.z);
  return out;
}

bool cCutPolyg3D::AddClipPolygon(int count, const cVertex3D *clip)
{
  if (!clip || count <= 0 || !AllFinite(count, clip))
    return false;
  cPlane3D clipPlane;
  if (!PolygonPlane3D(clipPlane, count, clip))
    return false;
  const cVec3d ns{normal.x, normal.y, normal.z};
  const double ds = offset;
  const cVec3d nc{clipPlane.a, clipPlane.b, clipPlane.c};
  const double lengths = Dot(ns, ns) * Dot(nc, nc);
  const float angle = lengths < double(kDegenerateLength)
                          ? 0.0f
                          : float(std::acos(std::clamp(Dot(ns, nc) / std::sqrt(lengths), -1.0, 1.0)));

  if (std::fabs(std::fabs(double(angle)) - kRightAngle) >= kKnifeTolerance) {
    // Tilted or coplanar: every clip vertex is pressed onto the subject's plane along the clip's
    // own normal, then taken into the frame.
    const double along = Dot(ns, nc);
    bool any = false;
    cPath2D path;
    auto flush = [&]() {
      const bool kept = CleanPath2D(path);
      const bool added = kept && boolean->AddClip(path);
      path.clear();
      return !kept || added;
    };
    for (int i = 0; i < count; ++i) {
      if (i > 0 && (clip[i].flags & kVertexContourStart)) {
        if (!flush())
          return false;
        any = true;
      }
      const cVec3d p = Of(clip[i]);
      const cVec3d pressed = p + nc * (-(Dot(ns, p) + ds) / along);
      path.push_back(ToFrame(pressed.x, pressed.y, pressed.z));
    }
    const bool kept = CleanPath2D(path);
    if (kept && !boolean->AddClip(path))
      return false;
    return any || kept;
  }

  // A knife standing across the subject. The subject vertices nearest to and furthest from the
  // clip plane (first of each) bound the strip that the knife's trace is swept across.
  int imin = 0, imax = 0;
  double dmin = 0, dmax = 0;
  for (int i = 0; i < subjectCount; ++i) {
    const double distance = Dot(nc, Of(subject[i])) + clipPlane.d;
    if (i == 0 || distance < dmin)
      dmin = distance, imin = i;
    if (i == 0 || distance > dmax)
      dmax = distance, imax = i;
  }
  const double nearOffset = -Dot(nc, Of(subject[imin]));
  auto onPlane = [&](cVec3d p, double planeOffset) { return p - nc * (Dot(nc, p) + planeOffset); };

  std::vector<cVec3d> trace;
  int start = 0;
  for (int j = 0; j < count; ++j) {
    if (j > 0 && (clip[j].flags & kVertexContourStart))
      start = j;
    const bool lastOfContour = j + 1 == count || (clip[j + 1].flags & kVertexContourStart);
    const cVec3d A = Of(clip[j]);
    const cVec3d B = Of(clip[lastOfContour ? start : j + 1]);
    const double a = Dot(ns, A) + ds;
    const double b = Dot(ns, B) + ds;
    // An edge crosses when it leaves the plane's side of its start: an end exactly on the plane
    // counts only as a start, so a vertex lying on the plane is found once.
    if (!((b < 0 && a >= 0) || (b > 0 && a <= 0)))
      continue;
    const cVec3d delta = B - A;
    const double along = Dot(ns, delta);
    // Both ends within about 1e-7 of the plane: no well-defined crossing, the edge's middle stands in.
    const cVec3d crossing = std::fabs(along) < double(kDegenerateLength) ? A + delta * 0.5 : A - delta * (a / along);
    trace.push_back(onPlane(crossing, nearOffset));
  }
  if (trace.size() < 2 || trace.size() % 2 != 0)
    return true;
  const double farOffset = -Dot(nc, Of(subject[imax]));
  for (size_t k = 0; k + 1 < trace.size(); k += 2) {
    const cVec3d p0 = trace[k], p1 = trace[k + 1];
    const cVec3d q1 = onPlane(p1, farOffset), q0 = onPlane(p0, farOffset);
    cPath2D strip = {ToFrame(p0.x, p0.y, p0.z), ToFrame(p1.x, p1.y, p1.z), ToFrame(q1.x, q1.y, q1.z),
                     ToFrame(q0.x, q0.y, q0.z)};
    if (CleanPath2D(strip) && !boolean->AddClip(strip))
      return false;
  }
  return true;
}

bool cCutPolyg3D::Cut(int count, const cVertex3D *clip, std::vector<cVertex3D> &out, int op)
{
  if (!ok)
    return false;
  if (count <= 2 || !clip) {
    ok = false;
    return false;
  }
  ok = AddClipPolygon(count, clip);
  if (!ok)
    return false;
  std::vector<cPath2D> result;
  ok = boolean->Execute(op, result);
  if (!ok)
    return false;
  for (cPath2D &contour : result) {
    if (!CleanPath2D(contour))
      continue;
    for (size_t i = 0; i < contour.size(); ++i) {
      cVertex3D v = FromFrame(double(float(contour[i].x)), double(float(contour[i].y)));
      v.flags = i == 0 && !out.empty() ? kVertexContourStart : 0;
      out.push_back(v);
    }
  }
  return true;
}

} // namespace clipper
