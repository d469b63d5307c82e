// The polyline element LINE3D and the vertex-list operations of the point elements.
#include "cAtomLine3D.h"

#include "ExtentPass.h"
#include "MaterialPresets.h"
#include "PickContext.h"
#include "Planes.h"
#include "PointElementServices.h"
#include "PointElementSinks.h"
#include "TraceOutput.h"
#include "cConstruct.h"
#include "cGlTrapCall.h"
#include "cMatrix3D.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>

// ---- shared vertex-list operations -----------------------------------------------------------------

void EnumVertexPoints(const std::vector<cVertex3D> &vertices)
{
  for (const cVertex3D &v : vertices)
    EmitPickPoint(v.x, v.y, v.z, v.flags);
}

// Serves as the body of a Transform3D override, so the base call below is qualified with cAtom. An
// unqualified virtual call would dispatch back to that override and recurse without end.
void TransformVertices(cAtom &element, std::vector<cVertex3D> &vertices, const cMatrix3D &M)
{
  element.cAtom::Transform3D(M); // roty
  if (!vertices.empty())
    Matrix3DTransformPoints(M, int(vertices.size()), vertices.data());
}

namespace {

// A template, so one loop serves both full vertex records and plain positions. It touches only x,
// y and z, so flags and ids of full records survive a move.
template <typename Point>
bool MoveNearPoints(std::vector<Point> &vertices, const cConstruct *points, const cVector3D &offset, float tolerance)
{
  const auto *set = dynamic_cast<const cConstruct3D *>(points);
  if (!set)
    return false;
  bool moved = false;
  for (int32_t k = 0; k < set->Count(); ++k) {
    const cVertex3D *p = set->Point(k);
    if (!p)
      continue;
    // The scan goes on after a match, so coincident vertices, such as the first and last of a
    // closed outline, move together rather than coming apart.
    for (Point &v : vertices) {
      if (std::fabs(v.x - p->x) <= tolerance && std::fabs(v.y - p->y) <= tolerance &&
          std::fabs(v.z - p->z) <= tolerance) {
        v.x += offset.x;
        v.y += offset.y;
        v.z += offset.z;
        moved = true;
      }
    }
  }
  return moved;
}

} // namespace

bool MoveVertices(std::vector<cVertex3D> &vertices, const cConstruct *points, const cVector3D &offset, float tolerance)
{
  return MoveNearPoints(vertices, points, offset, tolerance);
}

bool MoveVertices(std::vector<cVector3D> &vertices, const cConstruct *points, const cVector3D &offset, float tolerance)
{
  return MoveNearPoints(vertices, points, offset, tolerance);
}

// An id may itself be 0, so the return value alone does not tell a caller whether the index was in
// range.
int32_t GetVertexRecord(const std::vector<cVertex3D> &vertices, int32_t index, cVertex3D *out)
{
  if (index < 0 || size_t(index) >= vertices.size())
    return 0;
  if (out)
    *out = vertices[size_t(index)];
  return vertices[size_t(index)].id;
}

void SetVertexRecordId(std::vector<cVertex3D> &vertices, int32_t index, int32_t id)
{
  // The cast keeps the id modulo 65536: 70000 is stored as 4464.
  if (index >= 0 && size_t(index) < vertices.size())
    vertices[size_t(index)].id = uint16_t(id);
}

bool SaveVertexRecords(const std::vector<cVertex3D> &vertices, cVirtualArc &arc)
{
  const int32_t count = int32_t(vertices.size());
  // With an empty list only the count is written; Write is never called with the data pointer of
  // an empty vector.
  return arc.WriteValue(count) &&
         (count == 0 || arc.Write(vertices.data(), uint32_t(count) * uint32_t(sizeof(cVertex3D))));
}

bool LoadVertexRecords(std::vector<cVertex3D> &vertices, int32_t count, cVirtualArc &arc)
{
  vertices.clear();
  // The product is formed in 64 bits, so a large count cannot wrap round to a small size and pass
  // the check.
  if (count < 0 || !arc.HasBytes(uint64_t(count) * sizeof(cVertex3D)))
    return false;
  constexpr int32_t kChunk = 4096;
  // Reads in blocks of at most 4096 records: a count of 10000 arrives as 4096, 4096 and 1808. The
  // destination is taken from data() after each resize, because growing may move the storage. A
  // failed block empties the list, so no partly read list remains.
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(kChunk, count - done);
    vertices.resize(size_t(done + n));
    if (!arc.Read(vertices.data() + done, uint32_t(n) * uint32_t(sizeof(cVertex3D)))) {
      vertices.clear();
      return false;
    }
    done += n;
  }
  return true;
}

// The cast is unchecked and adjusts nothing: the void pointer must have been made from a
// cConstruct3D pointer, not from one to a base class. Null stays null.
cConstruct3D *EditPoints(void *pointer)
{
  return static_cast<cConstruct3D *>(pointer);
}

int FindCurveVertex(const std::vector<cVertex3D> &vertices, int count, const cVertex3D &point, uint16_t mask)
{
  // A count beyond the list is cut to its size; a zero or negative count finds nothing and gives
  // -1.
  const int n = std::min(count, int(vertices.size()));
  for (int i = 0; i < n; ++i)
    if ((vertices[size_t(i)].flags & mask) &&
        PointsNear3D(ToVector3D(vertices[size_t(i)]), ToVector3D(point), kDegenerateLength))
      return i;
  return -1;
}

bool IsVertexDrawMode()
{
  return CurrentDrawMode >= 2 && CurrentDrawMode <= 5;
}

// ---- the element -------------------------------------------------------------------------------------

cAtomLine3D *cAtomLine3D::Create(int32_t count, const cVertex3D *source)
{
  if (count < 2 || !source)
    return nullptr;
  auto *line = new cAtomLine3D;
  line->vertices.assign(source, source + count);
  return line;
}

void cAtomLine3D::DumpVertices()
{
  TracePrintf("[virtual ATOM3D]\n");
  DumpBase();
  TracePrintf("%d points\n", int(vertices.size()));
  for (const cVertex3D &v : vertices) {
    TracePrintf("%.2f\t%.2f\t%.2f", v.x, v.y, v.z);
    TracePrintf(" (%u, %u)", unsigned(v.flags), unsigned(v.id));
    TracePrintf("\n");
  }
}

void cAtomLine3D::Dump()
{
  TracePrintf("[%s]\n", AtomTypeName(TypeId()));
  DumpVertices();
}

void cAtomLine3D::DrawUnexpanded()
{
  cGlTrapCall *trap = CurrentTrap;
  const size_t n = vertices.size();
  trap->BeginLineStrip();
  for (size_t i = 0; i < n; ++i) {
    const cVertex3D &v = vertices[i];
    // A flagged vertex ends the current strip and starts the next one: with five vertices and the
    // flag on index 2, the strips are 0-1 and 2-3-4. The flag is ignored on the last vertex, which
    // would otherwise stand alone in a strip.
    if ((v.flags & kVertexPenUp) && i + 1 < n) {
      trap->End();
      trap->BeginLineStrip();
    }
    const float p[3] = {v.x, v.y, v.z};
    trap->Vertex3fv(p);
  }
  trap->End();
}

void cAtomLine3D::Draw(uint32_t)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  if (vertices.size() < 2)
    return;
  if (IsVertexDrawMode()) {
    DrawUnexpanded();
    return;
  }
  int found = 0;
  trap->SetMaterial(&FindMaterialPreset("black", found), false);
  // Used for a two-vertex line, and whenever PolygonNormal3D yields no normal.
  cVector3D normal{1, 0, 0};
  if (vertices.size() > 2) {
    cVector3D n;
    if (PolygonNormal3D(n, int(vertices.size()), vertices.data(), true))
      normal = n;
  }
  cCircuitPolyline3D sink(vertices.data(), int(vertices.size()), normal);
  sink.RunOpen3D();
}

void cAtomLine3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  // AddExtentPoint receives neither the matrix nor the box, only this pass does, so it must stay
  // in scope until the last point is added.
  cExtentPass pass(nullptr, outer, box);
  const size_t n = vertices.size();
  for (size_t i = 0; i < n; ++i) {
    AddExtentPoint(ToVector3D(vertices[i]));
    // Control points depend on both neighbours, so a curved flag on the first or last vertex adds
    // nothing here.
    if ((vertices[i].flags & kVertexCurved) && i > 0 && i + 1 < n) {
      cVector3D c1, c2;
      if (CurvedVertexControls(ToVector3D(vertices[i - 1]), ToVector3D(vertices[i]), ToVector3D(vertices[i + 1]), c1,
                               c2)) {
        AddExtentPoint(c1);
        AddExtentPoint(c2);
      }
    }
  }
}

bool cAtomLine3D::Save(cVirtualArc &arc)
{
  return SaveHeader(arc) && material.Save(arc) && SaveVertexRecords(vertices, arc);
}

bool cAtomLine3D::Load(cVirtualArc &arc)
{
  int32_t count = 0;
  if (!LoadHeader(arc) || !material.Load(arc) || !arc.ReadValue(count))
    return false;
  // Cleared before the count test, so a refused count leaves an empty element, not the previous
  // vertices.
  vertices.clear();
  if (count < 2)
    return false;
  return LoadVertexRecords(vertices, count, arc);
}

bool cAtomLine3D::MovePoints(const cConstruct *points, const cVector3D &offset)
{
  return MoveVertices(vertices, points, offset, 5e-4f);
}

cAtom *cAtomLine3D::Clone() const
{
  // Create refuses fewer than two vertices, so cloning a default-constructed, still unloaded line
  // gives null.
  cAtomLine3D *copy = Create(int32_t(vertices.size()), vertices.data());
  if (!copy)
    return nullptr;
  copy->CopyHeader(*this);
  copy->material.Assign(material);
  return copy;
}

int32_t cAtomLine3D::EditCurveVertex(void *parentWindow, cConstruct3D *points)
{
  if (!points || points->Count() != 1 || !points->Point(0))
    return -1;
  // Either flag bit is enough to match.
  const int i = FindCurveVertex(vertices, int(vertices.size()), *points->Point(0), kVertexCurved | kVertexBezier);
  if (i < 0)
    return -1;
  cPointElementDialogs *dialogs = PointElementDialogs();
  if (!dialogs)
    return 0;
  cVertex3D &v = vertices[size_t(i)];
  const std::optional<int> resolution = dialogs->EditCurveResolution(v.flags & 0xFF, parentWindow);
  if (!resolution)
    return 0;
  // The high byte keeps the vertex's kind and break flags while the low byte is replaced: flags
  // 0x1010 with an answer of 100 become 0x1040, as 100 is clamped to 64.
  v.flags = uint16_t((v.flags & 0xFF00) | std::clamp(*resolution, 0, 64));
  points->Clear();
  return 1;
}

int32_t cAtomLine3D::Edit(void *parentWindow, void *pointer)
{
  // Only -1 leads on to the note. A cancelled dialog answers 0 and returns at once, leaving the
  // vertex and the construction points as they were.
  const int32_t result = EditCurveVertex(parentWindow, EditPoints(pointer));
  if (result >= 0)
    return result;
  if (cPointElementDialogs *dialogs = PointElementDialogs())
    dialogs->PointBezierVertexNote(parentWindow);
  return 0;
}
