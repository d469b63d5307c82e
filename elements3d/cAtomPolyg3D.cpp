// The polygon element POLYG3D: drawing, texture planes, clipping, record and creation.
#include "cAtomPolyg3D.h"

#include "EdgeTexturePlanes.h"
#include "ExtentPass.h"
#include "Planes.h"
#include "PointElementServices.h"
#include "PointElementSinks.h"
#include "PolygonGeometry.h"
#include "ProgramSettings.h"
#include "ScriptHost.h"
#include "TraceOutput.h"
#include "cAtomMat3D.h"
#include "cConstruct.h"
#include "cCutTool.h"
#include "TessMemo.h"
#include "cAtomList.h"
#include "cGlTrapCall.h"
#include "cVirtualArc.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr float kSameVertex = 5e-4f; // a closing or repeated vertex lies this near on every axis

bool IsSurfaceMaterialMode()
{
  // Modes 6 to 12 and 17 receive texture planes in Draw; in other modes, such as 13 and 14, a
  // textured material is applied without them.
  return (CurrentDrawMode >= 6 && CurrentDrawMode <= 12) || CurrentDrawMode == 17;
}

// Builds the polygon from records already cleaned of a repeated closing vertex.
cAtomPolyg3D *MakePolygon(std::vector<cVertex3D> records)
{
  auto *polygon = new cAtomPolyg3D;
  // The vertices must be in place before UpdateNormal, which reads them from the member. A list
  // without a normal is deleted here, so the caller gets either a usable polygon that it owns or
  // null.
  polygon->vertices = std::move(records);
  if (!polygon->UpdateNormal(true)) {
    delete polygon;
    return nullptr;
  }
  return polygon;
}

} // namespace

// ---- creation ---------------------------------------------------------------------------------------

int cAtomPolyg3D::LeadingCount() const
{
  const int n = int(vertices.size());
  // Below six vertices the whole list is taken and the flags are not looked at. From six up, a
  // start flag counts from index 3 on, so the leading contour has at least three vertices: eight
  // vertices with a flag at index 4 give 4.
  if (n < 6)
    return n;
  for (int i = 3; i < n; ++i)
    if (vertices[size_t(i)].flags & kVertexContourStart)
      return i;
  return n;
}

bool cAtomPolyg3D::UpdateNormal(bool withConvexity)
{
  // The result goes into a local first, so a failed computation leaves the member normal as it
  // was.
  cVector3D n;
  if (!PolygonNormal3D(n, LeadingCount(), vertices.data(), true))
    return false;
  normal = n;
  // The convexity test measures against the member normal, which therefore has to be assigned
  // before it.
  if (withConvexity)
    convex = IsConvexPolygon3D(int(vertices.size()), vertices.data(), &normal);
  return true;
}

cAtomPolyg3D *cAtomPolyg3D::Create(int32_t count, const cVertex3D *source)
{
  if (count <= 2 || !source)
    return nullptr;
  int n = count;
  // The closing vertex goes first, because only then does a doubled last corner become the end of
  // the list: a, b, c, c, a shrinks to a, b, c, c and then to a, b, c. With at least three records
  // on entry, n - 2 stays a valid index.
  if (PointsNear3D(ToVector3D(source[n - 1]), ToVector3D(source[0]), kSameVertex))
    --n;
  if (PointsNear3D(ToVector3D(source[n - 1]), ToVector3D(source[n - 2]), kSameVertex))
    --n;
  if (n <= 2)
    return nullptr;
  return MakePolygon(std::vector<cVertex3D>(source, source + n));
}

cAtomPolyg3D *CreateRectangleFrom3Points(const cVertex3D &p0, const cVertex3D &p1, const cVertex3D &p2)
{
  const cVector3D a = ToVector3D(p0), b = ToVector3D(p1), c = ToVector3D(p2);
  const cVector3D edge = b - a;
  // The comparisons here and on h are negated so that a NaN is refused like a length of zero.
  if (PointsNear3D(a, b, kSameVertex) || !(Dot(edge, edge) > kDegenerateLength))
    return nullptr;
  const float h = DistancePointLine3D(c, a, b);
  if (!(h > kDegenerateLength))
    return nullptr;
  // The inner product is the normal of the plane, and crossing it with the edge gives the in-plane
  // direction toward c. For a (0,0,0), b (2,0,0), c (5,3,0) it is (0,12,0), so w is (0,1,0), h is
  // 3 and the corners are (0,0,0), (2,0,0), (2,3,0), (0,3,0).
  cVector3D w = Cross(Cross(edge, c - b), edge);
  if (!Vec3Normalize(w))
    return nullptr;
  const cVector3D corners[4] = {a, b, b + w * h, a + w * h};
  // Only positions are filled in; flags of the three source points are not carried over to the
  // rectangle.
  std::vector<cVertex3D> records(4);
  for (int i = 0; i < 4; ++i) {
    records[size_t(i)].x = corners[i].x;
    records[size_t(i)].y = corners[i].y;
    records[size_t(i)].z = corners[i].z;
  }
  return MakePolygon(std::move(records));
}

cAtomPolyg3D *CreatePolygonFromConstruct(cConstruct3D &points, int32_t kind, void *parentWindow)
{
  const int32_t count = points.Count();
  // An empty construction leaves before the first point is fetched. The cases below index p as an
  // array of count records.
  if (count <= 0)
    return nullptr;
  const cVertex3D *p = points.Point(0);
  cPointElementDialogs *dialogs = PointElementDialogs();
  switch (kind) {
  case 0:
    return cAtomPolyg3D::Create(count, p);
  case 1:
  case 3:
    if (count == 3)
      return CreateRectangleFrom3Points(p[0], p[1], p[2]);
    // Kind 3 never opens a dialog, and kind 1 opens it for one or two points; four or more give
    // null.
    if (kind == 3 || count > 2 || !dialogs)
      return nullptr;
    {
      // The dialog works in the frame of the placement and hands back world corners.
      cVertex3D first = p[0], second = count == 2 ? p[1] : p[0];
      // Two coinciding points count as one, so the dialog gets no second corner rather than a
      // zero-length side.
      const bool twoPoints = count == 2 && !PointsNear3D(ToVector3D(first), ToVector3D(second), kDegenerateLength);
      if (points.frameSet) {
        // Both points are local copies, so the move into the placement leaves the construction
        // points untouched.
        for (cVertex3D *v : {&first, &second}) {
          cVector3D q = ToVector3D(*v);
          Matrix3DTransformPoint(points.placement, q);
          v->x = q.x;
          v->y = q.y;
          v->z = q.z;
        }
      }
      const auto corners = dialogs->RectangleCorners(first, twoPoints ? &second : nullptr,
                                                     points.frameSet ? &points.axes : nullptr, parentWindow);
      if (!corners || corners->size() != 4)
        return nullptr;
      return cAtomPolyg3D::Create(4, corners->data());
    }
  case 2: {
    if (!dialogs)
      return nullptr;
    cMatrix3D placement;
    if (points.frameSet)
      placement = points.axes;
    // The distance between the first two points is offered to the dialog as the radius: (0,0,0)
    // and (3,4,0) give 5. With a single point the value stays empty.
    std::optional<float> radius;
    if (count >= 2)
      radius = (ToVector3D(p[1]) - ToVector3D(p[0])).Length();
    const auto corners = dialogs->RegularPolygon(p[0], placement, radius, parentWindow);
    if (!corners)
      return nullptr;
    // The corners pass through the same checks as typed points, so an answer with two or fewer of
    // them ends as null.
    return cAtomPolyg3D::Create(int32_t(corners->size()), corners->data());
  }
  default:
    return nullptr;
  }
}

// ---- protocol -----------------------------------------------------------------------------------------

void cAtomPolyg3D::Dump()
{
  TracePrintf("[%s]\n", AtomTypeName(TypeId()));
  TracePrintf("Convex = %s\n", convex ? "true" : "false");
  TracePrintf("[%s]\n", AtomTypeName(ATOM_LINE3D));
  DumpVertices();
}

bool cAtomPolyg3D::TexturePlanes(float S[4], float T[4]) const
{
  // Reads the first two vertices unconditionally, so callers must make sure they exist; Draw
  // leaves earlier when there are fewer than three.
  EdgeTexturePlanes(vertices[0], vertices[1], normal, S, T);
  if (!(vertices[0].flags & kVertexContourStart))
    return false;
  // Fitted: both coordinates span 0 to the texture scale across the polygon.
  auto value = [](const float P[4], const cVertex3D &p) { return P[0] * p.x + P[1] * p.y + P[2] * p.z + P[3]; };
  // The ranges start at 0, the coordinate at V0 from which S runs along the first edge, so they
  // include 0 in any case.
  float sMin = 0, sMax = 0, tMin = 0, tMax = 0;
  for (const cVertex3D &p : vertices) {
    const float s = value(S, p), tt = value(T, p);
    sMin = std::min(sMin, s);
    sMax = std::max(sMax, s);
    tMin = std::min(tMin, tt);
    tMax = std::max(tMax, tt);
  }
  const double k = ProgramSettings().textureScale;
  auto fit = [k](float P[4], float lo, float hi) {
    if (!(hi - lo > kDegenerateLength))
      return; // a flat extent has nothing to stretch over
    const float f = float(k / (hi - lo));
    // The shift must precede the scaling, which then also covers the offset. With lo = -2, hi = 6
    // and k = 1 the factor is 1/8: values run from 0 to 8 after the shift and from 0 to 1 after
    // the scaling.
    P[3] -= lo;
    for (int i = 0; i < 4; ++i)
      P[i] *= f;
  };
  fit(S, sMin, sMax);
  fit(T, tMin, tMax);
  return true;
}

void cAtomPolyg3D::Draw(uint32_t)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  const int n = int(vertices.size());
  if (n < 3)
    return;
  if (IsVertexDrawMode()) {
    if (convex) {
      trap->BeginPolygon();
      for (const cVertex3D &v : vertices) {
        const float p[3] = {v.x, v.y, v.z};
        trap->Vertex3fv(p);
      }
      trap->End();
      return;
    }
    // e is the index where the current contour began. A flagged vertex opens a new one when the
    // current contour already has three points and three or more vertices remain. With n = 8 a
    // flag at 4 splits the list, while a flag at 6 is passed over and its points stay in the
    // running contour.
    int e = 0;
    for (int i = 0; i < n; ++i) {
      const cVertex3D &v = vertices[size_t(i)];
      if ((i == 0 || ((v.flags & kVertexContourStart) && i - e > 2)) && i < n - 2) {
        trap->BeginContour();
        e = i;
      }
      const float p[3] = {v.x, v.y, v.z};
      trap->Vertex3fv(p);
    }
    // A single End closes the whole set of contours, which is why the loop calls BeginContour
    // repeatedly without ending the previous one.
    trap->End();
    return;
  }
  // The tessellation winds every piece counter-clockwise about the normal.
  trap->SetTwoSidedCounterClockwise();
  const float nv[3] = {normal.x, normal.y, normal.z};
  trap->Normal(nv);
  if (IsSurfaceMaterialMode() && MaterialWantsTexture(material)) {
    float S[4], T[4];
    // The planes of a fitted texture already stretch it to the polygon, so the answer is passed on
    // as ignoreAspect.
    const bool fitted = TexturePlanes(S, T);
    ApplyMaterialTextured(material, S, T, fitted);
  } else {
    ApplyMaterial(material);
  }
  // The sink walks the contours and sends them to CurrentTrap, so normal and material have to be
  // set before it runs.
  cCircuitPolygon3D sink(vertices.data(), n, normal, convex);
  sink.Run();
  // Undoes the two-sided state set above, which would otherwise carry over to the elements drawn
  // next.
  trap->SetTwoSided(false);
}

namespace {

// A drawing mode that draws nothing and keeps the outlines a polygon's walk hands to the
// tessellator as the shaded modes receive them (contours begun by BeginContour, empty ones
// dropped, the vertices in double precision); convex polygons (BeginPolygon) go untessellated.
class cFillOutlineCollector : public cGlTrapCall {
public:
  void BeginContour() override
  {
    // The first call opens a fresh outline and later ones close the contour before. The ends are
    // running point totals: contours of 4 and 3 points give 4 and 7, the last one added by End. A
    // contour without points adds nothing, since its total would repeat the previous end.
    if (!open) {
      open = true;
      current.points.clear();
      current.ends.clear();
    }
    const int32_t n = int32_t(current.points.size() / 3);
    if (n > 0 && (current.ends.empty() || current.ends.back() != n))
      current.ends.push_back(n);
  }
  void BeginPolygon() override { convexOpen = true; }
  void BeginLineStrip() override {}
  void End() override
  {
    // A convex polygon is closed here without storing anything, because Vertex3d dropped its
    // points.
    if (convexOpen) {
      convexOpen = false;
      return;
    }
    if (!open)
      return;
    open = false;
    const int32_t n = int32_t(current.points.size() / 3);
    if (n == 0)
      return;
    if (current.ends.empty() || current.ends.back() != n)
      current.ends.push_back(n);
    outlines.push_back(current);
  }
  void VertexEdge(const float p[3], bool newContour) override { Vertex3d(p[0], p[1], p[2], newContour); }
  void Vertex3fv(const float p[3]) override { Vertex3d(p[0], p[1], p[2], false); }
  void Vertex3d(double x, double y, double z, bool newContour) override
  {
    if (!open || convexOpen)
      return;
    // The previous contour is closed before the point is added, so the point becomes the first of
    // the new one.
    if (newContour)
      BeginContour();
    current.points.insert(current.points.end(), {x, y, z});
  }

  std::vector<cTessOutline> outlines;

private:
  cTessOutline current;
  bool open = false, convexOpen = false;
};

void CollectFillOutlines(cAtom *atom, int depth)
{
  // The depth limit bounds the recursion through nested groups; whatever lies deeper is not
  // collected.
  if (!atom || depth > 64)
    return;
  if (auto *list = dynamic_cast<cAtomList *>(atom)) {
    for (cAtom *c = list->children; c; c = c->next)
      CollectFillOutlines(c, depth + 1);
    return;
  }
  auto *polygon = dynamic_cast<cAtomPolyg3D *>(atom);
  // The type id is tested besides the cast so that a class derived from the polygon with another
  // id is left out.
  if (!polygon || polygon->TypeId() != ATOM_POLYG3D || polygon->convex || polygon->vertices.size() < 3)
    return;
  for (const cVertex3D &v : polygon->vertices)
    if (v.flags & (kVertexCurved | kVertexBezier))
      return; // a curved span's steps follow the view
  // This is the same walk Draw makes for a general polygon. The two have to stay alike, or the
  // recorded outlines would no longer match what the drawing hands to the tessellator.
  cCircuitPolygon3D sink(polygon->vertices.data(), int(polygon->vertices.size()), polygon->normal, false);
  sink.Run();
}

} // namespace

namespace {

std::vector<cTessOutline> FillOutlinesOf(cAtom *root)
{
  cFillOutlineCollector collector;
  // The sinks write to the global CurrentTrap, so it is pointed at the collector during the walk.
  // It must be put back before returning, as the collector is a local, and nothing else may draw
  // in between.
  cGlTrapCall *drawing = CurrentTrap;
  CurrentTrap = &collector;
  CollectFillOutlines(root, 0);
  CurrentTrap = drawing;
  // The explicit move is needed because a member of a local object would otherwise be copied on
  // return.
  return std::move(collector.outlines);
}

} // namespace

void PrepareFillTessellations(cAtom *root) { PrepareTessellations(FillOutlinesOf(root)); }

// The outlines hold copied coordinates, so the list of points to be tessellated is complete before
// the call hands it on.
void StartFillTessellations(cAtom *root) { StartTessellations(FillOutlinesOf(root)); }

void cAtomPolyg3D::Transform3D(const cMatrix3D &matrix)
{
  // The vertices move first, since the normal is formed from them. Convexity is not tested again
  // because an affine map keeps a convex contour convex; if the result is too flat for a normal,
  // the old one stays.
  cAtomLine3D::Transform3D(matrix);
  UpdateNormal(false);
}

void cAtomPolyg3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  // Every contour: after a cut or a union the first one may be a hole or one piece of several.
  cExtentPass pass(nullptr, outer, box);
  // The vertices are added directly, and the sink after them adds what curved spans and circles
  // need beyond their vertices. The pass gets no element matrix, because a polygon has none of its
  // own.
  for (const cVertex3D &v : vertices)
    AddExtentPoint(ToVector3D(v));
  cCircuitExtent3D sink(vertices.data(), int(vertices.size()), normal);
  sink.Run();
}

bool cAtomPolyg3D::Load(cVirtualArc &arc)
{
  int32_t count = 0;
  if (!LoadHeader(arc) || !material.Load(arc) || !arc.ReadValue(count))
    return false;
  if (!LoadVertexRecords(vertices, count, arc))
    return false;
  UpdateNormal(true); // a list too short or flat for a normal loads and draws nothing
  return true;
}

bool cAtomPolyg3D::MovePoints(const cConstruct *points, const cVector3D &offset)
{
  if (!cAtomLine3D::MovePoints(points, offset))
    return false;
  // Moving single points can bend a convex outline inward, so the convex flag is recomputed here,
  // unlike in Transform3D.
  UpdateNormal(true);
  return true;
}

cAtom *cAtomPolyg3D::Clone() const
{
  // Create repeats its vertex checks, so a polygon that loaded with two or fewer vertices has no
  // clone and callers must expect null.
  cAtomPolyg3D *copy = Create(int32_t(vertices.size()), vertices.data());
  if (!copy)
    return nullptr;
  copy->CopyHeader(*this);
  copy->material.Assign(material);
  // Normal and flag are taken from the source over the values Create just computed, so the copy
  // draws with the same ones.
  copy->normal = normal;
  copy->convex = convex;
  return copy;
}

int32_t cAtomPolyg3D::Edit(void *parentWindow, void *pointer)
{
  cConstruct3D *points = EditPoints(pointer);
  cPointElementDialogs *dialogs = PointElementDialogs();
  // One point names a curve vertex; none or several open the texture dialog.
  if (!points || points->Count() != 1)
    return dialogs ? dialogs->EditPolygon(*this, parentWindow) : 0;
  // Zero or more is the final answer. A negative result brings up the note, when there are
  // dialogs, and is turned into 0.
  const int32_t result = EditCurveVertex(parentWindow, points);
  if (result >= 0)
    return result;
  if (dialogs)
    dialogs->PointBezierVertexNote(parentWindow);
  return 0;
}

// ---- clipping ---------------------------------------------------------------------------------------------

int32_t cAtomPolyg3D::BooleanWith(const cVertex3D *points, int32_t count, int32_t op)
{
  const int n = int(vertices.size());
  const cVertex3D *subject = vertices.data();
  int subjectCount = n;
  std::vector<cVertex3D> expanded;
  // The first pass has no target and only counts. When the walk yields more points than there are
  // vertices, as with curved spans, a second pass collects them and the cutter works on that list;
  // otherwise it reads the vertices directly.
  cCircuitPolygonCut3D counter(vertices.data(), n, normal, nullptr);
  counter.Run();
  if (counter.counted > n) {
    expanded.reserve(size_t(counter.counted));
    cCircuitPolygonCut3D collector(vertices.data(), n, normal, &expanded);
    collector.Run();
    subject = expanded.data();
    subjectCount = int(expanded.size());
  }
  cPolygonCutter *cutter = PolygonCutter();
  std::vector<cVertex3D> result;
  // The cutter writes to a separate list, so a missing cutter, empty input or a failed cut leaves
  // the polygon unchanged.
  if (!cutter || !points || count <= 0 || !cutter->Cut(subject, subjectCount, points, count, op, result))
    return 1;
  // Clearing has to wait until the cut is done, because subject may point into this vector. With
  // fewer than three result points the polygon stays empty, and Draw then leaves early.
  vertices.clear();
  if (result.size() < 3)
    return 2;
  vertices = std::move(result);
  UpdateNormal(true);
  return 1;
}

int32_t cAtomPolyg3D::Cut(cCutTool *tool)
{
  return tool ? BooleanWith(tool->Points(), tool->Count(), tool->Operation()) : 0;
}

int cAtomPolyg3D::CutlCall(cAtom &self, cScriptCall &call)
{
  auto *polygon = dynamic_cast<cAtomPolyg3D *>(&self);
  if (!polygon)
    return call.Fail("class internal error");
  const std::optional<cAtom *> other = call.ArgAtom(3);
  if (!other)
    return cScriptCall::kScriptError;
  // An element of another type is no script error: the call returns no result and the polygon is
  // left alone.
  auto *line = (*other)->TypeId() == ATOM_LINE3D ? dynamic_cast<cAtomLine3D *>(*other) : nullptr;
  if (!line)
    return 0;
  // Operation 0 is the difference. Only this polygon changes; the line merely lends its vertices.
  call.PushInteger(polygon->BooleanWith(line->vertices.data(), int32_t(line->vertices.size()), 0));
  return 1;
}

int cAtomPolyg3D::LuaProperty(lua_State *state, const char *name)
{
  if (name && std::strcmp(name, "cutl") == 0) {
    // Without a registered runner the name falls through to the polyline's properties like any
    // other.
    if (NamedCallRunner runner = NamedCallRunnerHook())
      return runner(state, *this, CutlCall);
  }
  return cAtomLine3D::LuaProperty(state, name);
}
