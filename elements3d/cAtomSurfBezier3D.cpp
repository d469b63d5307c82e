// SBEZIER3D: building from rows and polylines, strips of evaluated points, caps and the record.
#include "cAtomSurfBezier3D.h"

#include "CurveElementServices.h"
#include "ExtentPass.h"
#include "PickContext.h"
#include "Planes.h"
#include "cAtomMat3D.h"
#include "cAtomPolygBezier3D.h"
#include "cBernsteinCurve.h"
#include "cCircuit.h"
#include "cConstruct.h"
#include "cGlTrapCall.h"
#include "cMatrix3D.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a grid of control points into a Bezier surface made of triangle or quad strips. The points
// come from a flagged list, from several polylines or from a record, and sit row after row in one
// array. Drawing, picking, bounds, moving and saving all read that array, so its size has to equal
// rows times columns. Drawing first blends the rows at a fixed u, then walks along v, and finally
// adds the flat caps selected by the flags.
constexpr uint8_t kRecordVersion = 3;
constexpr int32_t kMinGrid = 2, kMaxGrid = 9; // control points per row, and rows, of a new surface
constexpr float kMoveTolerance = 5e-4f;

// The Bernstein weights of degree n - 1 at t (n values, by raising the degree one step at a time)
// and the weights of their derivative divided by the degree, B(n-2, j-1) - B(n-2, j) (zero for
// n = 1).
void BernsteinWeights(int n, double t, double *w, double *d)
{
  // Traced for n = 3 and t = 0.5: the first pass leaves w = {0.5, 0.5}, the last pass takes d =
  // {-0.5, 0, 0.5} from it and then raises w to {0.25, 0.5, 0.25}.
  const double s = 1 - t;
  w[0] = 1;
  d[0] = 0;
  for (int k = 1; k < n; ++k) {
    // The derivative needs the weights of one degree lower, and w holds those only at the start of
    // the last pass, so d has to be filled before w is raised.
    if (k == n - 1)
      for (int j = 0; j < n; ++j)
        d[j] = (j > 0 ? w[j - 1] : 0.0) - (j < k ? w[j] : 0.0);
    w[k] = t * w[k - 1];
    // Runs downwards because each new weight needs the old w[j - 1]; going upwards would read a
    // value already raised. For the same reason w[k] is set before this loop and w[0] after it.
    for (int j = k - 1; j > 0; --j)
      w[j] = s * w[j] + t * w[j - 1];
    w[0] = s * w[0];
  }
}

// A stored 0 or negative count becomes 1, which keeps the 1 / steps in Draw finite; 5000 becomes
// 1024.
int32_t ClampSteps(int32_t steps)
{
  return std::clamp(steps, int32_t(1), cAtomSurfBezier3D::kMaxDrawSteps);
}

} // namespace

// ---- creation --------------------------------------------------------------------------------------

cAtomSurfBezier3D *cAtomSurfBezier3D::CreateFromRows(int32_t count, const cVertex3D *source)
{
  if (count <= 0 || !source)
    return nullptr;
  // Only the first flagged point decides the row length; later flags are not compared with it. For
  // 12 points with the first flag at index 4 the grid gets 4 columns and 3 rows.
  int32_t c = -1;
  for (int32_t i = 0; i < count; ++i)
    if (source[i].flags & kVertexContourStart) {
      c = i;
      break;
    }
  // No flag leaves c at -1 and a flag on the very first point gives 0. Both fail the lower limit,
  // which is tested before the modulo, so there is no division by zero.
  if (c < kMinGrid || c > kMaxGrid || count % c != 0)
    return nullptr;
  const int32_t r = count / c;
  if (r < kMinGrid || r > kMaxGrid)
    return nullptr;
  auto *surface = new cAtomSurfBezier3D;
  surface->columns = c;
  surface->rows = r;
  surface->points.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i)
    surface->points.push_back(ToVector3D(source[i]));
  return surface;
}

// Works in two passes: the first checks the elements and finds the longest row, the second copies
// the points, evens out the rows and hands one flat list to CreateFromRows. Nothing is allocated
// for the surface until both have finished.
cAtomSurfBezier3D *cAtomSurfBezier3D::CreateFromPolylines(const std::vector<cAtom *> &elements)
{
  if (elements.size() < 2)
    return nullptr;
  int32_t m = 0;
  for (cAtom *e : elements) {
    if (!e)
      return nullptr;
    const int32_t t = e->TypeId();
    const int32_t n = e->VertexCount();
    if ((t != ATOM_POLYG3D && t != ATOM_LINE3D && t != ATOM_LBEZIER3D) || n < kMinGrid || n > kMaxGrid)
      return nullptr;
    m = std::max(m, n);
  }
  std::vector<cVertex3D> list;
  for (size_t k = 0; k < elements.size(); ++k) {
    std::vector<cVector3D> row;
    const int32_t n = elements[k]->VertexCount();
    for (int32_t i = 0; i < n; ++i) {
      cVertex3D v;
      elements[k]->GetVertex(i, &v);
      row.push_back(ToVector3D(v));
    }
    // Degree elevation adds control points without changing the curve, so a 2-point line beside a
    // 4-point row is raised to 4 points and still traces the same straight line.
    while (int32_t(row.size()) < m)
      row = BezierElevateDegree(row);
    for (size_t i = 0; i < row.size(); ++i) {
      cVertex3D v;
      v.x = row[i].x;
      v.y = row[i].y;
      v.z = row[i].z;
      // The first row stays unflagged because CreateFromRows takes the index of the first flag as
      // the row length. With rows of 4 the flag falls on index 4; a flag at index 0 would get the
      // list refused.
      v.flags = k > 0 && i == 0 ? kVertexContourStart : 0;
      list.push_back(v);
    }
  }
  return CreateFromRows(int32_t(list.size()), list.data());
}

// ---- drawing ---------------------------------------------------------------------------------------

int32_t cAtomSurfBezier3D::DrawUSteps() const
{
  return ClampSteps(uSteps);
}
int32_t cAtomSurfBezier3D::DrawVSteps() const
{
  return ClampSteps(vSteps);
}

void cAtomSurfBezier3D::DrawCap(int32_t count, const cVector3D *cap, int32_t steps)
{
  if (count <= 2 || steps <= 2 || !cap)
    return;
  std::vector<float> flat(size_t(count) * 3);
  for (int32_t i = 0; i < count; ++i) {
    flat[size_t(i) * 3] = cap[i].x;
    flat[size_t(i) * 3 + 1] = cap[i].y;
    flat[size_t(i) * 3 + 2] = cap[i].z;
  }
  cBernsteinCurve curve;
  curve.SetFromPoints(count, reinterpret_cast<const float(*)[3]>(flat.data()));
  cVector3D normal;
  // The normal comes from the control points, not from the sampled curve, and one normal serves
  // the whole cap. Collinear or coinciding points have none, so this returns before anything is
  // begun on the trap.
  if (!ComputePolygonNormal(normal, count, cap))
    return;
  cGlTrapCall *trap = CurrentTrap;
  const float nv[3] = {normal.x, normal.y, normal.z};
  trap->Normal(nv);
  ApplyCurveMaterial(material, cap[0], cap[1], normal);
  // When the first and last control points coincide, the sample at t = 1 would repeat the first
  // vertex, so it is left out. With 16 steps a closed cap sends 16 vertices and an open one 17.
  const bool closed = PointsNear3D(cap[0], cap[count - 1], kDegenerateLength);
  // Three control points give a parabola arc, which is convex. With four or more the outline can
  // bend inwards or cross itself, so it goes out as a contour.
  if (count > 3)
    trap->BeginContour();
  else
    trap->BeginPolygon();
  const float step = 1.0f / float(steps);
  double t = 0, p[3];
  for (int32_t i = 0; i < steps; ++i) {
    curve.PointAt(t, p);
    const float f[3] = {float(p[0]), float(p[1]), float(p[2])};
    trap->Vertex3fv(f);
    t += step;
  }
  if (!closed) {
    curve.PointAt(t, p);
    const float f[3] = {float(p[0]), float(p[1]), float(p[2])};
    trap->Vertex3fv(f);
  }
  trap->End();
}

void cAtomSurfBezier3D::Draw(uint32_t drawFlags)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  // Load reads the counts before the points, so a failed read can leave counts without points.
  // This test keeps Point from indexing past the array.
  if (rows < 1 || columns < 1 || points.size() != size_t(rows) * size_t(columns))
    return;
  const int32_t mode = CurrentDrawMode;
  if (mode == 4 || rows > kMaxDrawnGrid || columns > kMaxDrawnGrid) {
    // The control net: each column from the first row to the last, then each row; outside the
    // selection mode in the surface's material.
    if (mode != 4)
      ApplyMaterial(material);
    for (int32_t c = 0; c < columns; ++c) {
      trap->BeginLineStrip();
      for (int32_t r = 0; r < rows; ++r) {
        const cVector3D &p = Point(r, c);
        const float f[3] = {p.x, p.y, p.z};
        trap->Vertex3fv(f);
      }
      trap->End();
    }
    for (int32_t r = 0; r < rows; ++r) {
      trap->BeginLineStrip();
      for (int32_t c = 0; c < columns; ++c) {
        const cVector3D &p = Point(r, c);
        const float f[3] = {p.x, p.y, p.z};
        trap->Vertex3fv(f);
      }
      trap->End();
    }
    return;
  }
  const bool outline = mode == 0 || mode == 1 || mode == 5 ||
                       ((mode == kModePrimitiveCapture || mode == 17) && (drawFlags & kDrawFlagOutlineCapture));
  trap->SetTwoSidedCounterClockwise();
  ApplyMaterial(material);
  const bool textured = !outline && material.GetTextureId() != 0;
  const int32_t us = DrawUSteps(), vs = DrawVSteps();
  const float h = 1.0f / float(us), g = 1.0f / float(vs);
  // The surface is Σ Bj(u)·Bk(v)·Pjk over the Bernstein weights of the rows (u) and of the points
  // of a row (v). The weights of every v sample are made once; at each strip the rows are blended
  // at its two u values, so a vertex costs one pass over a row. Tangents are the partial
  // derivatives divided by the degrees, as the de Casteljau evaluation gives them.
  std::vector<float> vSamples;
  // The limit lies half a step beyond 1, so rounding in the running sum neither drops the last
  // sample nor adds another: 16 steps give 17 samples.
  for (float v = 0; v < 1.0f + g / 2; v += g)
    vSamples.push_back(v);
  const size_t C = size_t(columns), R = size_t(rows);
  // bv and dbv hold one block of C weights per v sample, with sample i starting at i * C; bu and
  // dbu are refilled for each u.
  std::vector<double> bv(vSamples.size() * C), dbv(vSamples.size() * C), bu(R), dbu(R);
  for (size_t i = 0; i < vSamples.size(); ++i)
    BernsteinWeights(columns, vSamples[i], &bv[i * C], &dbv[i * C]);
  // For a fixed u, blend holds the control points of the curve along v, three doubles per point,
  // and blendDu holds their u derivatives. The vertex loop then only has to evaluate a curve.
  std::vector<double> blend[2], blendDu[2]; // per u of the strip: each point of a row blended across the rows
  for (int side = 0; side < 2; ++side) {
    blend[side].resize(3 * C);
    blendDu[side].resize(3 * C);
  }
  for (float u = 0; u < 1.0f - h / 2; u += h) {
    // The next strip reaches its u by the same float sum u + h, so neighbouring strips compute
    // their shared edge from equal values and leave no gap.
    const float uValues[2] = {u, u + h};
    for (int side = 0; side < 2; ++side) {
      BernsteinWeights(rows, uValues[side], bu.data(), dbu.data());
      double *q = blend[side].data(), *qd = blendDu[side].data();
      std::fill(q, q + 3 * C, 0.0);
      std::fill(qd, qd + 3 * C, 0.0);
      for (size_t j = 0; j < R; ++j) {
        const double w = bu[j], dw = dbu[j];
        const cVector3D *row = &points[j * C];
        for (size_t k = 0; k < C; ++k) {
          q[3 * k] += w * row[k].x, q[3 * k + 1] += w * row[k].y, q[3 * k + 2] += w * row[k].z;
          qd[3 * k] += dw * row[k].x, qd[3 * k + 1] += dw * row[k].y, qd[3 * k + 2] += dw * row[k].z;
        }
      }
    }
    if (outline)
      trap->BeginQuadStrip();
    else
      trap->BeginTriangleStrip();
    for (size_t i = 0; i < vSamples.size(); ++i) {
      const double *w = &bv[i * C], *dw = &dbv[i * C];
      // Each v sample sends the vertex at u and then the one at u + h, which is the zigzag order a
      // strip needs; 17 samples make 34 vertices.
      for (int side = 0; side < 2; ++side) {
        const double *q = blend[side].data(), *qd = blendDu[side].data();
        double P[3] = {0, 0, 0};
        for (size_t k = 0; k < C; ++k)
          P[0] += w[k] * q[3 * k], P[1] += w[k] * q[3 * k + 1], P[2] += w[k] * q[3 * k + 2];
        if (!outline) {
          // a is the tangent along u (derivative across the rows, plain weights along v) and b the
          // tangent along v. The normal is a x b, so swapping them would turn it to the other
          // side.
          double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
          for (size_t k = 0; k < C; ++k) {
            a[0] += w[k] * qd[3 * k], a[1] += w[k] * qd[3 * k + 1], a[2] += w[k] * qd[3 * k + 2];
            b[0] += dw[k] * q[3 * k], b[1] += dw[k] * q[3 * k + 1], b[2] += dw[k] * q[3 * k + 2];
          }
          const float A[3] = {float(a[0]), float(a[1]), float(a[2])}, B[3] = {float(b[0]), float(b[1]), float(b[2])};
          float n[3] = {A[1] * B[2] - A[2] * B[1], A[2] * B[0] - A[0] * B[2], A[0] * B[1] - A[1] * B[0]};
          const float squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
          // The tangents can vanish or run parallel, for example where a whole row is pulled into
          // one point; the test keeps the division away from a zero length.
          if (squared > kDegenerateLength) {
            const float length = std::sqrt(squared);
            n[0] /= length;
            n[1] /= length;
            n[2] /= length;
          }
          trap->Normal(n);
          if (textured)
            trap->TexCoord(100.0 * vSamples[i], 100.0 * uValues[side]);
        }
        const float p[3] = {float(P[0]), float(P[1]), float(P[2])};
        trap->Vertex3fv(p);
      }
    }
    trap->End();
  }
  // A row lies contiguously in points, so the address of its first point is enough. It is sampled
  // with vs, the same count as the surface edge it closes.
  if (flags & kCapFirstRow)
    DrawCap(columns, &Point(0, 0), vs);
  if (flags & kCapLastRow)
    DrawCap(columns, &Point(rows - 1, 0), vs);
  if (rows > 2 && vs > 2) {
    // The points of a column lie `columns` entries apart, while DrawCap expects them side by side,
    // so they are gathered here first.
    std::vector<cVector3D> column(static_cast<size_t>(rows));
    for (const auto &[bit, c] : {std::pair{kCapFirstColumn, 0}, std::pair{kCapLastColumn, columns - 1}}) {
      if (!(flags & bit))
        continue;
      for (int32_t r = 0; r < rows; ++r)
        column[size_t(r)] = Point(r, c);
      DrawCap(rows, column.data(), us);
    }
  }
  trap->SetTwoSided(false);
}

// ---- protocol --------------------------------------------------------------------------------------

void cAtomSurfBezier3D::EnumPoints()
{
  for (const cVector3D &p : points)
    EmitPickPoint(p.x, p.y, p.z, 0);
}

void cAtomSurfBezier3D::Transform3D(const cMatrix3D &matrix)
{
  cAtom::Transform3D(matrix); // roty
  for (cVector3D &p : points)
    Matrix3DTransformPoint(matrix, p);
}

void cAtomSurfBezier3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  // AddExtentPoint receives neither the box nor the matrix; the pass object carries them and must
  // stay alive through the loop. A Bezier surface stays inside the hull of its control points, so
  // the box encloses it but can be larger.
  cExtentPass pass(nullptr, outer, box);
  for (const cVector3D &p : points)
    AddExtentPoint(p);
}

// The points are written without a count of their own. Load derives it from columns times rows, so
// the field order here and the size of the array must agree with those two numbers.
bool cAtomSurfBezier3D::Save(cVirtualArc &arc)
{
  if (!SaveHeader(arc) || !material.Save(arc) || !arc.WriteValue(kRecordVersion) || !arc.WriteValue(columns) ||
      !arc.WriteValue(rows) || !arc.WriteValue(uSteps) || !arc.WriteValue(vSteps) || !arc.WriteValue(flags))
    return false;
  for (const cVector3D &p : points)
    if (!arc.WriteValue(p.x) || !arc.WriteValue(p.y) || !arc.WriteValue(p.z))
      return false;
  return true;
}

bool cAtomSurfBezier3D::Load(cVirtualArc &arc)
{
  points.clear();
  uint8_t version = 0;
  if (!LoadHeader(arc) || !material.Load(arc) || !arc.ReadValue(version) || !arc.ReadValue(columns) ||
      !arc.ReadValue(rows))
    return false;
  // Fields that an older record lacks keep the value the object already has, which is 16 steps and
  // no caps on a new one.
  if (version >= 2 && (!arc.ReadValue(uSteps) || !arc.ReadValue(vSteps)))
    return false;
  if (version >= 3 && !arc.ReadValue(flags))
    return false;
  // The point count comes from the record: refused when negative or larger than what is left.
  if (columns < 0 || rows < 0)
    return false;
  const uint64_t count = uint64_t(columns) * uint64_t(rows);
  if (count == 0)
    return true;
  if (!arc.HasBytes(count * 12))
    return false;
  // Read into a local vector first, so a short read leaves points empty rather than partly filled.
  std::vector<cVector3D> read(static_cast<size_t>(count));
  for (cVector3D &p : read)
    if (!arc.ReadValue(p.x) || !arc.ReadValue(p.y) || !arc.ReadValue(p.z))
      return false;
  points = std::move(read);
  return true;
}

// Finds control points by position, not by index: each axis may differ by up to 0.0005. The search
// goes on after a match, so control points lying on the same spot move together and a seam stays
// closed.
bool cAtomSurfBezier3D::MovePoints(const cConstruct *construct, const cVector3D &offset)
{
  const auto *set = dynamic_cast<const cConstruct3D *>(construct);
  if (!set)
    return false;
  bool moved = false;
  for (int32_t k = 0; k < set->Count(); ++k) {
    const cVertex3D *q = set->Point(k);
    if (!q)
      continue;
    for (cVector3D &p : points)
      if (std::fabs(p.x - q->x) <= kMoveTolerance && std::fabs(p.y - q->y) <= kMoveTolerance &&
          std::fabs(p.z - q->z) <= kMoveTolerance) {
        p = p + offset;
        moved = true;
      }
  }
  return moved;
}

cAtom *cAtomSurfBezier3D::Clone() const
{
  auto *copy = new cAtomSurfBezier3D;
  copy->CopyHeader(*this);
  copy->material.Assign(material);
  copy->columns = columns;
  copy->rows = rows;
  copy->uSteps = uSteps;
  copy->vSteps = vSteps;
  copy->flags = flags;
  copy->points = points;
  return copy;
}

int32_t cAtomSurfBezier3D::Edit(void *parentWindow, void *)
{
  const BezierSurfaceDialogFn &dialog = BezierSurfaceDialog();
  return dialog ? dialog(*this, parentWindow) : 0;
}
