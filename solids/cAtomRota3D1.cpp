// The solid of revolution ROT3D.
#include "cAtomRota3D1.h"

#include "ContourExpansion.h"
#include "ExtentPass.h"
#include "GlProjection.h"
#include "PickContext.h"
#include "Planes.h"
#include "cGlTrapCall.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

RotationFormFn rotationForm;

constexpr double kTwoPi = 6.28318530718;
constexpr float kPlaneTolerance = 0.2f;
constexpr float kSweepLimit = cAtomRota3D1::kFullTurn + 1e-5f; // what a record may hold either way

bool IsShadedMode()
{
  return (CurrentDrawMode >= 6 && CurrentDrawMode <= 12) || CurrentDrawMode == 17;
}

cVector3D Sub(const cVertex3D &a, const cVertex3D &b)
{
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double Dot(const cVector3D &a, const double *row)
{
  return double(a.x) * row[0] + double(a.y) * row[1] + double(a.z) * row[2];
}

// The profile point of `p` in the frame F placed at `origin`: (d·u, d·a) with d = p − origin.
cVertex2D ToProfile(const cVertex3D &p, const cVertex3D &origin, const cMatrix3D &F)
{
  const cVector3D d = Sub(p, origin);
  cVertex2D q;
  q.x = float(Dot(d, &F.m[0]));
  q.y = float(Dot(d, &F.m[4]));
  q.flags = p.flags;
  return q;
}

void PlaceAt(cMatrix3D &F, const cVertex3D &origin)
{
  F.m[12] = origin.x;
  F.m[13] = origin.y;
  F.m[14] = origin.z;
}

bool FiniteProfile(const std::vector<cVertex2D> &profile)
{
  return std::all_of(profile.begin(), profile.end(),
                     [](const cVertex2D &p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

} // namespace

RotationFormFn SetRotationForm(RotationFormFn form)
{
  return std::exchange(rotationForm, std::move(form));
}

// The last two points are the rotation axis, not part of the profile, hence more than 3 points.
// The rows become u (axis cross normal), a (along the axis) and w (u cross a): an axis along +Y
// with normal +Z gives (1, 0, 0), (0, 1, 0) and (0, 0, 1). Callers add the translation with
// PlaceAt.
bool ProfileFrame(int32_t n, const cVertex3D *points, cMatrix3D &matrix)
{
  if (n <= 3 || !points)
    return false;
  cVector3D nrm;
  if (!PolygonNormal3D(nrm, n, points, true))
    return false;
  const cVertex3D &p = points[n - 2], &q = points[n - 1];
  double a[3] = {double(q.x) - p.x, double(q.y) - p.y, double(q.z) - p.z};
  const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  if (!(la > double(kDegenerateLength)))
    return false;
  for (double &c : a)
    c /= la;
  const double nv[3] = {nrm.x, nrm.y, nrm.z};
  double u[3] = {a[1] * nv[2] - a[2] * nv[1], a[2] * nv[0] - a[0] * nv[2], a[0] * nv[1] - a[1] * nv[0]};
  const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  if (!(lu > double(kDegenerateLength)))
    return false;
  for (double &c : u)
    c /= lu;
  // n again from u and a, so that the frame is exactly orthonormal when the axis leans a little
  // out of the profile's plane.
  const double w[3] = {u[1] * a[2] - u[2] * a[1], u[2] * a[0] - u[0] * a[2], u[0] * a[1] - u[1] * a[0]};
  // Written after the last test, so a refused call leaves the caller's matrix as it was.
  matrix = cMatrix3D{};
  for (int k = 0; k < 3; ++k) {
    matrix.m[k] = u[k];
    matrix.m[4 + k] = a[k];
    matrix.m[8 + k] = w[k];
  }
  return true;
}

cAtomRota3D1 *cAtomRota3D1::CreateFromProfile(int32_t n, const cVertex3D *points, int32_t faces, double angle)
{
  // The negated comparison refuses a NaN angle along with zero and negative ones; infinity needs
  // its own test, since the min below would otherwise make it a full turn.
  if (!points || n < kMinProfilePoints || n > kMaxProfilePoints || faces < kMinFaces || faces > kMaxFaces ||
      !(angle >= double(kDegenerateLength)) || !std::isfinite(angle))
    return nullptr;
  cPlane3D plane;
  if (!PolygonPlane3D(plane, n, points))
    return nullptr;
  for (int32_t i = 0; i < n; ++i) {
    const cVertex3D &p = points[i];
    if (!(std::fabs(plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d) <= kPlaneTolerance))
      return nullptr;
  }
  cMatrix3D F;
  if (!ProfileFrame(n, points, F))
    return nullptr;
  const cVertex3D &origin = points[n - 2];
  std::vector<cVertex2D> drawn;
  // Works from the current F and refills drawn, so it can run again once F is flipped. The sum of
  // x tells on which side of the axis the profile lies on balance.
  auto toProfile = [&] {
    drawn.clear();
    double side = 0;
    for (int32_t i = 0; i < n - 2; ++i) {
      cVertex2D q = ToProfile(points[i], origin, F);
      q.flags = uint16_t(q.flags & ~kVertexContourStart);
      drawn.push_back(q);
      side += q.x;
    }
    return side;
  };
  // The profile goes on the positive side of the axis (the frame turned half a turn about the
  // axis when it fell on the other), where its turning direction gives its faces' winding.
  if (toProfile() < 0) {
    // Negating the u and w rows but not the axis row is a half turn, not a mirror. A point read as
    // x = -3, y = 2 becomes x = 3, y = 2 at the same place in the world; drawn still holds the old
    // signs, hence the second toProfile().
    for (int k : {0, 1, 2, 8, 9, 10})
      F.m[k] = -F.m[k];
    toProfile();
  }
  std::vector<std::vector<cVertex2D>> contours;
  ExpandContours2D(drawn, contours);
  if (contours.empty() || contours[0].size() < 2)
    return nullptr;
  auto *solid = new cAtomRota3D1;
  solid->profile = std::move(contours[0]);
  solid->faces = faces;
  solid->sweep = float(std::min(angle, double(kFullTurn)));
  PlaceAt(F, origin);
  solid->m_matrix = F;
  return solid;
}

cVector3D cAtomRota3D1::ToWorld(double x, double y, double z) const
{
  const double *m = m_matrix.m;
  return {float(x * m[0] + y * m[4] + z * m[8] + m[12]), float(x * m[1] + y * m[5] + z * m[9] + m[13]),
          float(x * m[2] + y * m[6] + z * m[10] + m[14])};
}

// Entry i is the normal of the segment from point i to i + 1, averaged with the one before it at a
// kSmooth point. A segment from (2, 0) to (2, 5) has direction (0, 1) and normal (1, 0), away from
// the axis.
std::vector<cVector3D> cAtomRota3D1::ProfileNormals() const
{
  const size_t n = profile.size();
  std::vector<cVector3D> normals(n, cVector3D{0, 0, 0});
  if (n < 2)
    return normals;
  std::vector<cVector3D> segment(n - 1);
  for (size_t i = 1; i < n; ++i) {
    float dx = profile[i].x - profile[i - 1].x, dy = profile[i].y - profile[i - 1].y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length >= kDegenerateLength) {
      dx /= length;
      dy /= length;
    }
    segment[i - 1] = {dy, -dx, 0};
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    normals[i] = segment[i];
    if (i > 0 && (profile[i].flags & kSmooth)) {
      cVector3D sum{segment[i - 1].x + segment[i].x, segment[i - 1].y + segment[i].y, 0};
      const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y);
      // Opposite segment normals cancel out, and a fixed direction then replaces a division by
      // zero. Normals (1, 0) and (0, 1) average to about (0.707, 0.707).
      normals[i] = length <= kDegenerateLength ? cVector3D{0.57735f, 0.57735f, 0.57735f}
                                               : cVector3D{sum.x / length, sum.y / length, 0};
    }
  }
  // The last point starts no segment and takes the normal of the one ending there, flagged smooth
  // or not.
  normals[n - 1] = segment[n - 2];
  return normals;
}

void cAtomRota3D1::Draw(uint32_t)
{
  cGlTrapCall *trap = CurrentTrap;
  const size_t n = profile.size();
  if (n < 2 || faces < kMinFaces || !std::isfinite(sweep))
    return;
  const std::vector<cVector3D> normals = ProfileNormals();
  const bool textured = IsShadedMode() && (material.GetTextureId() != 0 || material.GetEffect1() != 0);
  std::vector<double> along(n, 0.0); // texture t of each profile point, 0 to 100
  if (textured) {
    std::vector<double> length(n, 0.0);
    for (size_t i = 1; i < n; ++i)
      length[i] =
          length[i - 1] + std::hypot(double(profile[i].x) - profile[i - 1].x, double(profile[i].y) - profile[i - 1].y);
    // The share of the profile's length covered so far: running lengths 0, 2, 8 give about 0, 25,
    // 100. The small addend keeps the division defined when the points coincide.
    for (size_t i = 1; i < n; ++i)
      along[i] = 100.0 * length[i] / (length[n - 1] + 0.0001);
  }
  if (!trap->BeginElement(this))
    return;
  trap->PushMatrix();
  trap->MultMatrix(m_matrix.m);
  trap->SetTwoSided(true);
  const bool mirrored = MatrixIsMirroring(m_matrix.m);
  trap->SetMaterial(&material, false);

  // The profile's normals point to its right: outward when, closed through the axis, it turns
  // counter-clockwise (on the positive side of the axis), inward otherwise. A profile drawn the
  // other way has its normals and its faces turned over here, so the solid is wound outward with
  // its normals whichever way the profile was drawn (the inversion, which puts the profile on the
  // other side, still turns it inside out).
  double area = 0;
  // The shoelace sum, twice the signed area. For (2, 0) to (2, 5) the segment gives 10, the edge
  // in to the axis 10 and the way back 0, so area is 20 and side is 1.
  for (size_t i = 0; i < n; ++i) {
    const cVertex2D &a = profile[i];
    const double bx = i + 1 < n ? double(profile[i + 1].x) : 0.0;
    const double by = i + 1 < n ? double(profile[i + 1].y) : double(a.y);
    area += double(a.x) * by - bx * double(a.y);
  }
  area -= double(profile[0].x) * double(profile[0].y); // from the axis back to the first point
  const double side = area < 0 ? -1.0 : 1.0;
  // A mirroring placement turns the faces' winding in world space over, not their normals: the
  // faces are sent the other way round so they stay counter-clockwise where they land.
  const bool reversed = (side < 0) != mirrored;

  // One quad strip from the ring at angle t0 (texture u0) to the ring at t1 (u1), each quad
  // counter-clockwise seen from the side its normals point to.
  auto strip = [&](double t0, double t1, double u0, double u1) {
    // An angle t takes the local point (x, y) to (x cos t, y, -x sin t): x = 2 at a quarter turn
    // lands at z = -2. Normals turn the same way.
    const double c0 = std::cos(t0), s0 = std::sin(t0), c1 = std::cos(t1), s1 = std::sin(t1);
    auto send = [&](size_t normalOf, size_t pointOf, double c, double s, double u) {
      const cVector3D &nv = normals[normalOf];
      const float nn[3] = {float(side * nv.x * c), float(side * nv.y), float(-side * nv.x * s)};
      trap->Normal(nn);
      if (textured)
        trap->TexCoord(u, along[pointOf]);
      const double x = profile[pointOf].x;
      trap->Vertex3d(x * c, profile[pointOf].y, -x * s, false);
    };
    // Sends one profile point on both rings; which ring comes first sets the winding. Normal and
    // point have separate indexes because a segment's end is sent with the normal stored at its
    // start.
    auto pair = [&](size_t normalOf, size_t pointOf) {
      if (!reversed) {
        send(normalOf, pointOf, c0, s0, u0);
        send(normalOf, pointOf, c1, s1, u1);
      } else {
        send(normalOf, pointOf, c1, s1, u1);
        send(normalOf, pointOf, c0, s0, u0);
      }
    };
    trap->BeginQuadStrip();
    pair(0, 0);
    for (size_t i = 1; i < n; ++i) {
      pair(i - 1, i);
      // A sharp corner is sent again with the normal of the segment starting there; the repeated
      // pair makes a quad without area and the edge stays crisp. Three sharp points send (0, 0),
      // (0, 1), (1, 1), (1, 2).
      if (i + 1 < n && !(profile[i].flags & kSmooth))
        pair(i, i);
    }
    trap->End();
  };

  // u runs 0 to 100 over a full turn (100·t/2π) and ends at the sweep without a jump.
  const double S = sweep, c = kTwoPi / faces, step = 100.0 / faces;
  double t = 0, u = 0;
  for (int32_t k = 0; k <= faces + 1; ++k) {
    // The last strip takes what is left once that is at most one and a half steps, so the sweep
    // does not end in a sliver. With 4 faces the step is about 1.57, and a sweep of 3.3 is drawn
    // as 0 to 1.57 and 1.57 to 3.3, without a third strip 0.16 wide.
    if (t >= S - 1.5 * c || k == faces + 1) {
      strip(t, S, u, 100.0 * S / kTwoPi);
      break;
    }
    strip(t, t + c, u, u + step);
    t += c;
    u += step;
  }

  trap->SetTwoSided(false);
  trap->PopMatrix();
}

void cAtomRota3D1::EnumPoints()
{
  for (const cVertex2D &p : profile) {
    const cVector3D w = ToWorld(p.x, p.y, 0);
    EmitPickPoint(w.x, w.y, w.z, p.flags);
  }
  // At a full turn the end ring falls on the starting ring, so its points are left out.
  if (double(sweep) < kTwoPi) {
    const double c = std::cos(double(sweep)), s = std::sin(double(sweep));
    for (const cVertex2D &p : profile) {
      const cVector3D w = ToWorld(p.x * c, p.y, -p.x * s);
      EmitPickPoint(w.x, w.y, w.z, p.flags);
    }
  }
  EmitPickPoint(float(m_matrix.m[12]), float(m_matrix.m[13]), float(m_matrix.m[14]));
}

void cAtomRota3D1::Transform3D(const cMatrix3D &matrix)
{
  cAtom::Transform3D(matrix); // roty
  // The profile stays in local coordinates and the frame alone moves, the new matrix applying
  // after the present placement. A mirroring stays in m_matrix, where Draw looks for it to choose
  // the winding.
  Matrix3DMultiply(m_matrix, matrix);
}

void cAtomRota3D1::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  if (profile.empty() || faces < kMinFaces || !std::isfinite(sweep))
    return;
  cExtentPass pass(&m_matrix, outer, box);
  auto ring = [this](double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    for (const cVertex2D &p : profile)
      AddExtentPoint(cVector3D{float(p.x * c), p.y, float(-p.x * s)});
  };
  if (sweep > 0) {
    const double step = kTwoPi / faces;
    // Rings stand at the face angles below the sweep, and the one at the sweep itself follows: 4
    // faces and a sweep of 2 give 0, 1.57 and 2.
    for (int32_t k = 0; k <= faces && k * step < double(sweep); ++k)
      ring(k * step);
  }
  ring(sweep);
}

bool cAtomRota3D1::Save(cVirtualArc &arc)
{
  const int32_t count = int32_t(profile.size());
  // Load tells this layout from the older one by the tag. The points go out as raw cVertex2D
  // memory, so changing that struct changes the record.
  if (!SaveHeader(arc) || !material.Save(arc) || !arc.WriteValue(kRecordTag) || !arc.WriteValue(count) ||
      !arc.WriteValue(faces) || !arc.WriteValue(sweep) || !Matrix3DSave(m_matrix, arc))
    return false;
  return count == 0 || arc.Write(profile.data(), uint32_t(count) * uint32_t(sizeof(cVertex2D)));
}

bool cAtomRota3D1::Load(cVirtualArc &arc)
{
  int32_t tag = 0, count = 0;
  if (!LoadHeader(arc) || !material.Load(arc) || !arc.ReadValue(tag) || !arc.ReadValue(count) ||
      !arc.ReadValue(faces) || !arc.ReadValue(sweep))
    return false;
  profile.clear();
  if (faces < kMinFaces || faces > kMaxFaces || !std::isfinite(sweep) || std::fabs(sweep) > kSweepLimit || count < 0)
    return false;
  if (tag >= kRecordTag) {
    // The bytes are asked for before the resize, so a false count cannot cause a large allocation.
    if (!Matrix3DLoad(m_matrix, arc) || !arc.HasBytes(uint64_t(count) * sizeof(cVertex2D)))
      return false;
    profile.resize(size_t(count));
    if (count > 0 && !arc.Read(profile.data(), uint32_t(count) * uint32_t(sizeof(cVertex2D)))) {
      profile.clear();
      return false;
    }
    for (cVertex2D &p : profile)
      p.id = 0;
  } else {
    std::vector<cVertex3D> points;
    if (!arc.HasBytes(uint64_t(count) * sizeof(cVertex3D)))
      return false;
    points.resize(size_t(count));
    if (count > 0 && !arc.Read(points.data(), uint32_t(count) * uint32_t(sizeof(cVertex3D))))
      return false;
    cMatrix3D F;
    // The older layout holds world points with the axis as the last two. ProfileFrame refuses
    // counts of 3 or less, which keeps count - 2 below in range.
    if (!ProfileFrame(count, points.data(), F))
      return false;
    const cVertex3D &origin = points[size_t(count - 2)];
    for (int32_t i = 0; i < count - 2; ++i)
      profile.push_back(ToProfile(points[size_t(i)], origin, F));
    PlaceAt(F, origin);
    m_matrix = F;
  }
  formatTag = 0;
  if (!FiniteProfile(profile)) {
    profile.clear();
    return false;
  }
  return true;
}

cAtom *cAtomRota3D1::Clone() const
{
  auto *copy = new cAtomRota3D1;
  copy->CopyHeader(*this);
  copy->material.Assign(material);
  copy->formatTag = formatTag;
  copy->faces = faces;
  copy->sweep = sweep;
  copy->profile = profile;
  copy->m_matrix = m_matrix;
  return copy;
}

int32_t cAtomRota3D1::Edit(void *, void *)
{
  if (!rotationForm)
    return 0;
  // 57.295776 is 180 / pi, and the factor 0.0055555557 below is 1 / 180, so 90 degrees come back
  // as about 1.5708.
  float degrees = sweep * 57.295776f;
  int32_t count = faces;
  bool invert = false;
  if (!rotationForm(degrees, count, invert))
    return 0;
  faces = std::clamp(count, kMinFaces, kMaxFaces);
  sweep = std::min(degrees * 3.1415927f * 0.0055555557f, kFullTurn);
  if (invert)
    InvertNormals();
  return 1;
}

// Answers the point's id and, if out is given, its place on the starting ring in world
// coordinates. 0 is the answer for an index out of range as well as for a point whose id is 0.
int32_t cAtomRota3D1::GetVertex(int32_t index, cVertex3D *out)
{
  if (index < 0 || size_t(index) >= profile.size())
    return 0;
  const cVertex2D &p = profile[size_t(index)];
  if (out) {
    const cVector3D w = ToWorld(p.x, p.y, 0);
    *out = cVertex3D{w.x, w.y, w.z, p.flags, p.id};
  }
  return p.id;
}

void cAtomRota3D1::SetVertexId(int32_t index, int32_t id)
{
  if (index >= 0 && size_t(index) < profile.size())
    profile[size_t(index)].id = uint16_t(id);
}

// Negating both profile coordinates and the two matching frame rows leaves the starting ring in
// place: (2, 5) on (1, 0, 0) and (0, 1, 0) becomes (-2, -5) on (-1, 0, 0) and (0, -1, 0). The loop
// skips entries 3 and 7, which are not part of those directions.
void cAtomRota3D1::InvertNormals()
{
  for (cVertex2D &p : profile) {
    p.x = -p.x;
    p.y = -p.y;
  }
  for (int k = 0; k < 8; ++k)
    if (k % 4 != 3)
      m_matrix.m[k] = -m_matrix.m[k];
}
