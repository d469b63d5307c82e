// The prism element PRISM3D: builders, outline expansion, caps and side walls, record.
#include "cAtomPrism3D.h"

#include "EdgeTexturePlanes.h"
#include "ExtentPass.h"
#include "Planes.h"
#include "PointElementServices.h"
#include "PointElementSinks.h"
#include "PolygonGeometry.h"
#include "TraceOutput.h"
#include "cAtomMat3D.h"
#include "cAtomPolyg3D.h"
#include "cConstruct.h"
#include "cGlTrapCall.h"
#include "cVirtualArc.h"

#include <cmath>

namespace {

// Holds a prism as one vertex list, the base outline in the first half and the matching top
// outline in the second, and draws it as two caps joined by quad strips. CreateFromOutline makes
// the second half by shifting the first and hands the list to CreateFromPoints. UpdateConvex must
// run after the vertices change, since Draw relies on its flag and on both halves carrying equal
// flags. Draw expands curved spans into a shared scratch buffer, then sends the caps and the walls
// from the same two rings.
constexpr double kSignZero = 2.220446049250313e-16; // 2^-52: a distance this small has no side

int SignOf(double value)
{
  return value > kSignZero ? 1 : (value < -kSignZero ? -1 : 0);
}

bool IsSurfaceMaterialMode()
{
  return (CurrentDrawMode >= 6 && CurrentDrawMode <= 12) || CurrentDrawMode == 17;
}

void SendVertex(const cVertex3D &v)
{
  const float p[3] = {v.x, v.y, v.z};
  CurrentTrap->Vertex3fv(p);
}

float Distance(const cVertex3D &a, const cVertex3D &b)
{
  return (ToVector3D(a) - ToVector3D(b)).Length();
}

// The expanded base and top outlines and the span step counts of the prism being drawn; kept
// between draws so that a redraw does not allocate (user-interface thread only).
struct cPrismScratch {
  std::vector<int> steps;
  std::vector<cVertex3D> outline;
  std::vector<cVertex3D> reversed; // a cap's ring turned over
};
cPrismScratch &Scratch()
{
  // One instance serves every prism, so pointers into its buffers hold only until the next draw
  // refills them.
  static cPrismScratch scratch;
  return scratch;
}

} // namespace

// ---- builders ---------------------------------------------------------------------------------------------

cAtomPrism3D *cAtomPrism3D::CreateFromPoints(int32_t count, const cVertex3D *points)
{
  // Six is a triangle below and one above; an odd count could not be split into matching halves.
  if (count < 6 || count % 2 != 0 || !points)
    return nullptr;
  auto *prism = new cAtomPrism3D;
  prism->vertices.assign(points, points + count);
  prism->options = 0;
  prism->UpdateConvex();
  return prism;
}

cAtomPrism3D *cAtomPrism3D::CreateFromOutline(int32_t count, const cVertex3D *points)
{
  if (count <= 0 || !points)
    return nullptr;
  int first = 0;
  // Skips repeated leading points. If all of them coincide, first stops at the last one, n becomes
  // 1 and the test below refuses the outline.
  while (first + 1 < count && PointsNear3D(ToVector3D(points[first]), ToVector3D(points[first + 1]), kDegenerateLength))
    ++first;
  const cVertex3D *p = points + first;
  int n = count - first;
  if (n < 4)
    return nullptr;
  // E is not part of the outline: its offset from L, the last outline point, gives the extrusion.
  const cVertex3D &E = p[n - 1], &L = p[n - 2];
  cVector3D X = ToVector3D(E) - ToVector3D(L);
  if (E.flags & kVertexContourStart) {
    // Perpendicular to the outline, by E's distance from its plane.
    cPlane3D plane;
    // Stays zero when the outline has no plane, so the length test below refuses the prism.
    X = {0, 0, 0};
    if (PolygonPlane3D(plane, n - 1, p)) {
      const cVector3D N{plane.a, plane.b, plane.c};
      // The signed distance of E from the plane. For an outline in z = 0 with normal (0, 0, 1) and
      // E at height 5, u is 5 and X becomes (0, 0, 5), wherever E lies sideways. The sign test
      // then makes sure that T ends up on E's side.
      const double u = double(Dot(N, ToVector3D(E))) + plane.d;
      cVector3D T = ToVector3D(L) + N * float(u);
      if (SignOf(double(Dot(N, T)) + plane.d) != SignOf(u))
        T = ToVector3D(L) - N * float(u);
      X = T - ToVector3D(L);
    }
  }
  if (X.Length() < kDegenerateLength)
    return nullptr;
  int m = n - 1; // outline points
  // The walls run from the last point back to the first by themselves, so a repeated end point
  // would add a wall of no width. A square given with its first point repeated has n = 6 and m =
  // 5, which drops to 4.
  if (PointsNear3D(ToVector3D(L), ToVector3D(p[0]), kDegenerateLength))
    --m; // closed explicitly
  if (m <= 2)
    return nullptr;
  std::vector<cVertex3D> records(p, p + m);
  for (int i = 0; i < m; ++i) {
    cVertex3D top = p[i];
    top.x += X.x;
    top.y += X.y;
    top.z += X.z;
    records.push_back(top);
  }
  return CreateFromPoints(int32_t(records.size()), records.data());
}

cAtomPrism3D *cAtomPolyg3D::ExtrudeToPrism(const cAtom &element, const cVertex3D &p0, const cVertex3D &p1)
{
  const int32_t type = element.TypeId();
  // The type id is compared before the cast, so a class derived from cAtomLine3D under another id
  // is refused.
  const auto *line =
      (type == ATOM_LINE3D || type == ATOM_POLYG3D) ? dynamic_cast<const cAtomLine3D *>(&element) : nullptr;
  if (!line || line->vertices.size() < 3)
    return nullptr;
  std::vector<cVertex3D> outline = line->vertices;
  // Starting from the last outline point makes the difference formed in CreateFromOutline equal to
  // p1 - p0.
  cVertex3D extrusion = outline.back();
  extrusion.x += p1.x - p0.x;
  extrusion.y += p1.y - p0.y;
  extrusion.z += p1.z - p0.z;
  // With a contour start flag on p1, CreateFromOutline extrudes perpendicular to the outline
  // instead of along p1 - p0.
  extrusion.flags = p1.flags;
  extrusion.id = p1.id;
  outline.push_back(extrusion);
  return cAtomPrism3D::CreateFromOutline(int32_t(outline.size()), outline.data());
}

void cAtomPrism3D::UpdateConvex()
{
  const int n = BaseCount();
  convex = IsConvexPolygon3D(n, vertices.data(), nullptr);
  // Draw reads the wall marks from the base ring alone and expands the top with step counts taken
  // from the base, so the top has to carry the same flags.
  for (int i = 0; i < n; ++i)
    vertices[size_t(n + i)].flags = vertices[size_t(i)].flags;
}

// ---- protocol ---------------------------------------------------------------------------------------------

void cAtomPrism3D::Dump()
{
  TracePrintf("[%s]\n", AtomTypeName(TypeId()));
  TracePrintf("[virtual ATOM3D]\n");
  DumpBase();
  TracePrintf("%d points\n", int(vertices.size()));
  TracePrintf("Convex = %s\n", convex ? "true" : "false");
  for (const cVertex3D &v : vertices) {
    TracePrintf("%.2f\t%.2f\t%.2f", v.x, v.y, v.z);
    TracePrintf(" (%u, %u)", unsigned(v.flags), unsigned(v.id));
    TracePrintf("\n");
  }
}

void cAtomPrism3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  // Base and top, every contour (contours are not ordered: the first may be a hole).
  cExtentPass pass(nullptr, outer, box);
  const int n = BaseCount();
  for (const cVertex3D &v : vertices)
    AddExtentPoint(ToVector3D(v));
  for (const cVertex3D *ring : {vertices.data(), vertices.data() + n}) {
    cPlane3D plane;
    // Each ring gets the normal of its own plane, or a zero vector when it has none.
    const cVector3D normal = PolygonPlane3D(plane, n, ring) ? cVector3D{plane.a, plane.b, plane.c} : cVector3D{};
    cCircuitExtent3D sink(ring, n, normal);
    sink.Run();
  }
}

void cAtomPrism3D::DrawOutlines()
{
  // Works on the stored vertices, without expanding curves or needing a normal, which is why Draw
  // can fall back to it when a cap has no normal.
  cGlTrapCall *trap = CurrentTrap;
  const int n = BaseCount();
  for (const cVertex3D *ring : {vertices.data(), vertices.data() + n}) {
    trap->BeginLineLoop();
    for (int i = 0; i < n; ++i) {
      if (i > 0 && (ring[i].flags & kVertexContourStart)) {
        trap->End();
        trap->BeginLineLoop();
      }
      SendVertex(ring[i]);
    }
    trap->End();
  }
  trap->BeginLines();
  for (int i = 0; i < n; ++i) {
    SendVertex(vertices[size_t(i)]);
    SendVertex(vertices[size_t(n + i)]);
  }
  trap->End();
}

void cAtomPrism3D::SideNormal(const cVertex3D *B, const cVertex3D *T, int prev, int cur, int next, bool smooth,
                              bool turned)
{
  cVector3D n;
  if (smooth) {
    // The six corners span the two walls that meet at cur, so the normal lies between theirs and
    // the shading runs on smoothly. If none can be formed, nothing is sent and the previous normal
    // stays in force.
    const cVector3D ring[6] = {ToVector3D(B[prev]), ToVector3D(B[cur]), ToVector3D(B[next]),
                               ToVector3D(T[next]), ToVector3D(T[cur]), ToVector3D(T[prev])};
    if (!ComputePolygonNormal(n, 6, ring))
      return;
  } else {
    // Crosses the base edge with the diagonal to the next top corner. For a base edge (1, 0, 0)
    // and a top one unit above it the result is (0, -1, 0), which points outwards when the base
    // runs counter-clockwise seen from the top.
    n = Cross(ToVector3D(B[next]) - ToVector3D(B[cur]), ToVector3D(T[next]) - ToVector3D(B[cur]));
    Vec3Normalize(n); // a degenerate quad gets the fallback diagonal
  }
  if (turned)
    n = cVector3D{-n.x, -n.y, -n.z};
  const float nv[3] = {n.x, n.y, n.z};
  CurrentTrap->Normal(nv);
}

void cAtomPrism3D::Draw(uint32_t)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  if (IsVertexDrawMode()) {
    DrawOutlines();
    return;
  }
  const bool plain = !IsSurfaceMaterialMode();
  const bool textured = !plain && MaterialWantsTexture(material);
  const int n = BaseCount();
  // The length of the first contour, from which the cap normals are formed. A square with a square
  // hole has n = 8 and m = 4; without a break m stays n.
  int m = n;
  if (!convex)
    for (int i = 1; i <= n - 3; ++i)
      if (vertices[size_t(i)].flags & kVertexContourStart) {
        m = i;
        break;
      }
  if (m < 3)
    return;
  const cVertex3D *base = vertices.data(), *top = vertices.data() + n;
  cPrismScratch &scratch = Scratch();
  scratch.steps.clear();
  cCircuitCounter counter(base, n, scratch.steps);
  counter.Run();
  // The number of base points once curved spans are expanded. If it does not exceed n, the stored
  // vertices are drawn directly and the scratch outline is not touched.
  int P = counter.total;
  if (P < 3)
    return;
  cVector3D NB, NT;
  if (!PolygonNormal3D(NB, m, base, true) || !PolygonNormal3D(NT, m, top, true)) {
    DrawOutlines();
    return;
  }
  const cVertex3D *B = base, *T = top;
  if (P > n) {
    // The buffer is sized from this outline, however many points it expands to.
    scratch.outline.clear();
    scratch.outline.reserve(size_t(2 * P + 32));
    cCircuitCollect3D(base, n, NB, scratch.steps, scratch.outline).Run();
    const size_t baseCount = scratch.outline.size();
    cCircuitCollect3D(top, n, NT, scratch.steps, scratch.outline).Run();
    if (scratch.outline.size() != 2 * baseCount || baseCount < 3)
      return; // the two walks always agree; anything else is not drawable
    // Taken only after both walks, because appending the top could move the storage that holds the
    // base.
    B = scratch.outline.data();
    T = B + baseCount;
    P = int(baseCount);
  }
  trap->SetTwoSidedCounterClockwise();
  // The outline's own normal points to the top or away from it, as it was drawn: the cap on the
  // side it points to keeps the outline's order, the other one is turned over, and the side walls
  // turn over with an outline that points away from the top, so every face is wound
  // counter-clockwise seen from outside, with its normal.
  const bool down = Dot(NB, ToVector3D(T[0]) - ToVector3D(B[0])) < 0;
  // Turns each contour over on its own and sets the start flag on the point that now comes first.
  // A square 0 to 3 with a hole 4 to 7 becomes 3 2 1 0 7 6 5 4, with the flag on 7. The result
  // lives in scratch.reversed and is overwritten by the next call.
  auto reversedRing = [&](const cVertex3D *ring) {
    std::vector<cVertex3D> &out = scratch.reversed;
    out.clear();
    for (int s = 0; s < P;) {
      int e = s + 1;
      while (e < P && !(ring[e].flags & kVertexContourStart))
        ++e;
      for (int i = e - 1; i >= s; --i) {
        cVertex3D v = ring[i];
        v.flags = uint16_t((v.flags & ~kVertexContourStart) | (i == e - 1 && s > 0 ? kVertexContourStart : 0));
        out.push_back(v);
      }
      s = e;
    }
    return out.data();
  };
  auto cap = [&](const cVertex3D *ring, cVector3D N, const cVertex3D &a, const cVertex3D &b, bool turned) {
    if (turned) {
      ring = reversedRing(ring);
      N = cVector3D{-N.x, -N.y, -N.z};
    }
    const float nv[3] = {N.x, N.y, N.z};
    trap->Normal(nv);
    if (textured) {
      float S[4], Tp[4];
      // a and b come from the stored outline, so the texture follows its first edge even when the
      // ring is turned over.
      EdgeTexturePlanes(a, b, N, S, Tp);
      ApplyMaterialTextured(material, S, Tp, false);
    } else {
      ApplyMaterial(material);
    }
    if (convex) {
      trap->BeginPolygon();
      for (int i = 0; i < P; ++i)
        SendVertex(ring[i]);
    } else {
      trap->BeginContour();
      for (int i = 0; i < P; ++i) {
        if (i > 0 && (ring[i].flags & kVertexContourStart))
          trap->BeginContour();
        SendVertex(ring[i]);
      }
    }
    trap->End();
  };
  if (!(options & kNoBaseCap))
    cap(B, NB, base[0], base[1], !down);
  if (!(options & kNoTopCap))
    cap(T, NT, top[0], top[1], down);

  // The walls get a texture coordinate with each vertex, so the material is applied again without
  // the planes used for the caps.
  ApplyMaterial(material);
  const bool swap = (options & kSwapSideTexture) != 0;
  float uB = 0, uT = 0; // running lengths along base and top
  // Sends one rung of the quad strip, a top and a base vertex at j. The order swaps with down to
  // keep the walls facing outwards. One coordinate is 0 at the base and the wall height at the
  // top, the other is the running length, and swap exchanges the two. Each coordinate must precede
  // its vertex.
  auto pair = [&](int j) {
    if (textured) {
      const double h = Distance(B[j], T[j]);
      swap ? trap->TexCoord(uT, h) : trap->TexCoord(h, uT);
    }
    if (!down)
      SendVertex(T[j]);
    if (textured)
      swap ? trap->TexCoord(uB, 0) : trap->TexCoord(0, uB);
    SendVertex(B[j]);
    if (down) {
      if (textured) {
        const double h = Distance(B[j], T[j]);
        swap ? trap->TexCoord(uT, h) : trap->TexCoord(h, uT);
      }
      SendVertex(T[j]);
    }
  };
  auto curved = [&](int j) { return (B[j].flags & kVertexCurved) != 0; };
  int first = 0, e = 0;
  for (int i = 0; i < P; ++i) {
    if (i == 0 || (B[i].flags & kVertexContourStart)) {
      // first and e bound the current contour, so next and prev wrap within it: 0 and 3 for a
      // square, then 4 and 7 for its square hole.
      first = i;
      e = P - 1;
      for (int j = i + 1; j < P; ++j)
        if (B[j].flags & kVertexContourStart) {
          e = j - 1;
          break;
        }
      if (i != 0)
        trap->End();
      trap->BeginQuadStrip();
      uB = uT = 0;
    }
    const int next = i < e ? i + 1 : first;
    const int prev = i == first ? e : i - 1;
    // A point where a curved span meets a straight edge fails this test and gets a flat wall,
    // which keeps the corner sharp.
    const bool smooth = curved(prev) && curved(i) && curved(next);
    SideNormal(B, T, prev, i, next, smooth, down);
    pair(i);
    // The lengths grow between the two rungs, so that pair(next) carries the coordinate of the
    // wall's far end.
    uB += Distance(B[i], B[next]);
    uT += Distance(T[i], T[next]);
    if (!smooth) {
      // A flat wall sends both of its rungs under one normal, and the next wall repeats the shared
      // rung with its own; a square therefore sends 8 rungs. A smooth wall is finished by the rung
      // of the following point.
      pair(next);
      if (!(options & kContinuousTexture))
        uB = uT = 0;
    } else if (i == e) {
      // The last smooth wall has no following point, so the strip is closed with the first rung
      // again, under the normal that belongs to the first point.
      SideNormal(B, T, e, first, first < e ? first + 1 : first, true, down);
      pair(first);
    }
  }
  trap->End();
  trap->SetTwoSided(false);
}

bool cAtomPrism3D::Save(cVirtualArc &arc)
{
  return SaveHeader(arc) && material.Save(arc) && arc.WriteValue(kRecordVersion) &&
         arc.WriteValue(int32_t(vertices.size())) && arc.WriteValue(options) &&
         (vertices.empty() || arc.Write(vertices.data(), uint32_t(vertices.size() * sizeof(cVertex3D))));
}

bool cAtomPrism3D::Load(cVirtualArc &arc)
{
  uint8_t version = 0;
  int32_t count = 0;
  if (!LoadHeader(arc) || !material.Load(arc) || !arc.ReadValue(version) || version != kRecordVersion ||
      !arc.ReadValue(count) || !arc.ReadValue(options) || !LoadVertexRecords(vertices, count, arc))
    return false;
  // The convex flag is not in the record, and this also sets the top's flags from the base,
  // whatever was stored for them.
  UpdateConvex();
  return true;
}

bool cAtomPrism3D::MovePoints(const cConstruct *points, const cVector3D &offset)
{
  if (!MoveVertices(vertices, points, offset, kDegenerateLength))
    return false;
  UpdateConvex();
  return true;
}

cAtom *cAtomPrism3D::Clone() const
{
  auto *copy = new cAtomPrism3D;
  copy->CopyHeader(*this);
  copy->material.Assign(material);
  copy->vertices = vertices;
  copy->options = options;
  copy->convex = convex;
  return copy;
}

int32_t cAtomPrism3D::Edit(void *parentWindow, void *pointer)
{
  cPointElementDialogs *dialogs = PointElementDialogs();
  if (!dialogs)
    return 0;
  cConstruct3D *points = EditPoints(pointer);
  cVertex3D *bezier = nullptr;
  // A single construction point that lies on a curve vertex of the base picks the span to edit;
  // any other set opens the dialog for the prism as a whole.
  if (points && points->Count() == 1 && points->Point(0)) {
    const int i = FindCurveVertex(vertices, BaseCount(), *points->Point(0), kVertexBezier);
    if (i >= 0 && i <= BaseCount() - 3) // a span needs three more outline vertices
      bezier = &vertices[size_t(i)];
  }
  const int32_t result = dialogs->EditPrism(*this, bezier, parentWindow);
  // The construction point is used up only when the dialog reports a change and a span was picked
  // with it.
  if (result && bezier)
    points->Clear();
  // Runs whatever the result, since the dialog works on the element itself and on a pointer into
  // its vertices.
  UpdateConvex();
  return result;
}
