// SSPLINE3D: lofting selected lines, the cached tessellation, the control points and the record.
#include "cAtomSurfSpline3D.h"

#include "ExtentPass.h"
#include "GlConstructPainter.h"
#include "cAtomList.h"
#include "cAtomMat3D.h"
#include "cAtomSplineLine3D.h"
#include "cGlTrapCall.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <vector>

namespace {
// Lofts a surface through selected spline lines and draws it from a cached mesh. The rows inside
// `surface` are the real data; creation and loading fill them, and picking and bounds read them
// directly. Draw samples them into the mesh when there is none and reuses it afterwards. Code here
// that changes control points therefore has to drop the mesh, or the old shape would go on being
// drawn.
constexpr uint8_t kRecordTag = 5;
constexpr int32_t kMaxSteps = 1 << 20; // far beyond any curve; the mesh's own limit refuses sooner
} // namespace

cAtomSurfSpline3D *cAtomSurfSpline3D::CreateFromSelection(const cAtomList &list)
{
  std::vector<cAtomSplineLine3D *> lines;
  for (cAtom *e = list.First(); e; e = e->next) {
    if (!e->selectionNumber)
      continue;
    auto *line = e->TypeId() == ATOM_LSPLINE3D ? dynamic_cast<cAtomSplineLine3D *>(e) : nullptr;
    if (!line)
      return nullptr;
    lines.push_back(line);
    // Tested after the push, so the 100th selected line already refuses the selection, and 99 is
    // the most that gets through.
    if (lines.size() >= kMaxRows)
      return nullptr;
  }
  if (lines.size() < kMinRows)
    return nullptr;
  // The row order decides how the surface runs, so it follows the selection numbers. The stable
  // sort keeps list order for equal numbers.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const cAtom *a, const cAtom *b) { return a->selectionNumber < b->selectionNumber; });
  auto *surface = new cAtomSurfSpline3D;
  for (cAtomSplineLine3D *line : lines) {
    // The qualified call copies just the curve part of the element, not the whole element. The
    // surface owns these copies, so the selected lines stay as they are.
    std::unique_ptr<cSplineLine> row = line->cSplineLine::Clone();
    if (!row) {
      delete surface;
      return nullptr;
    }
    surface->surface.AddRow(std::move(row));
  }
  // A spline of order k needs at least k control points, so the order cannot exceed the row count:
  // 2 lines give order 2, 7 lines give order 4.
  surface->surface.SetCross(false, std::min<int32_t>(int32_t(lines.size()), 4));
  return surface;
}

int32_t cAtomSurfSpline3D::TessellationUSteps() const
{
  // Counts in 64 bits so that 5 * m cannot overflow before the cap applies. Rows of 4 and 7 points
  // give 35 steps; if no row has more than 2 points, one step is enough.
  int64_t m = 1;
  for (uint32_t i = 0; i < surface.RowCount(); ++i)
    m = std::max<int64_t>(m, surface.Row(i).Count());
  return m >= 3 ? int32_t(std::min<int64_t>(5 * m, kMaxSteps)) : 1;
}

int32_t cAtomSurfSpline3D::TessellationVSteps() const
{
  const int64_t r = surface.RowCount();
  return r >= 3 ? int32_t(std::min<int64_t>(5 * r, kMaxSteps)) : 1;
}

void cAtomSurfSpline3D::Draw(uint32_t)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  const int32_t mode = CurrentDrawMode;
  if (mode == 4) {
    for (uint32_t i = 0; i < surface.RowCount(); ++i)
      DrawSplineControlPolygon(surface.Row(i));
    return;
  }
  const bool withNormals = !(mode == 0 || mode == 1 || mode == 5);
  ApplyMaterial(material);
  trap->SetTwoSidedCounterClockwise();
  if (!tessellation) {
    const int32_t e = TessellationUSteps(), f = TessellationVSteps();
    auto mesh = std::make_unique<cBufferSplineSurf>();
    // When the allocation is refused, tessellation stays null: nothing is drawn this time and the
    // next Draw tries again.
    if (mesh->Allocate(e, f)) {
      const float du = 1.0f / float(e), dv = 1.0f / float(f);
      float v = 0;
      // Both loops include their end value, so the mesh is filled with (f + 1) x (e + 1) points,
      // where i follows v across the rows and j follows u along them.
      for (int32_t i = 0; i <= f; ++i, v += dv) {
        float u = 0;
        for (int32_t j = 0; j <= e; ++j, u += du) {
          float normal[3];
          surface.Normal(u, v, mesh->PointAt(i, j), normal);
          // Stored even if the current mode draws without normals, because later draws in other
          // modes reuse the same mesh.
          mesh->NormalAt(i, j) = PackNormal(normal);
        }
      }
      tessellation = std::move(mesh);
    }
  }
  if (tessellation) {
    cTrapStripSink sink;
    tessellation->Draw(sink, withNormals, material.GetTextureId() != 0);
  }
  trap->SetTwoSided(false);
}

void cAtomSurfSpline3D::EnumPoints()
{
  for (uint32_t i = 0; i < surface.RowCount(); ++i)
    EmitSplinePoints(surface.Row(i));
}

void cAtomSurfSpline3D::Transform3D(const cMatrix3D &matrix)
{
  cAtom::Transform3D(matrix); // roty
  for (uint32_t i = 0; i < surface.RowCount(); ++i)
    TransformSplinePoints(surface.MutableRow(i), matrix);
  // The mesh holds positions sampled before the transformation, so it has to be rebuilt from the
  // moved rows.
  tessellation.reset();
}

void cAtomSurfSpline3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  // The box is taken from the control points, so bounds are available without building the mesh.
  cExtentPass pass(nullptr, outer, box);
  for (uint32_t i = 0; i < surface.RowCount(); ++i) {
    const cSplineLine &row = surface.Row(i);
    for (int32_t k = 0; k < row.Count(); ++k)
      AddExtentPoint(row.Points()[k].x, row.Points()[k].y, row.Points()[k].z);
  }
}

bool cAtomSurfSpline3D::Save(cVirtualArc &arc)
{
  if (!SaveHeader(arc) || !material.Save(arc) || !arc.WriteValue(flags) || !arc.WriteValue(kRecordTag) ||
      !arc.WriteValue(int32_t(surface.RowCount())) || !arc.WriteValue(surface.Order()) ||
      !arc.WriteBool(surface.Periodic()))
    return false;
  for (uint32_t i = 0; i < surface.RowCount(); ++i)
    if (!surface.Row(i).Save(arc))
      return false;
  return true;
}

bool cAtomSurfSpline3D::Load(cVirtualArc &arc)
{
  tessellation.reset();
  surface.ClearRows();
  uint8_t tag = 0; // not checked: older writers put other values here
  int32_t rowCount = 0, order = 0;
  bool periodic = false;
  if (!LoadHeader(arc) || !material.Load(arc) || !arc.ReadValue(flags) || !arc.ReadValue(tag) ||
      !arc.ReadValue(rowCount) || !arc.ReadValue(order) || !arc.ReadBool(periodic))
    return false;
  if (rowCount < int32_t(kMinRows) || rowCount > int32_t(kMaxRows))
    return false;
  surface.SetCross(periodic, order);
  for (int32_t i = 0; i < rowCount; ++i) {
    auto row = std::make_unique<cSplineLine>();
    if (!row->Load(arc)) {
      // Drops the rows already read, so a failed load does not leave half a surface behind.
      surface.ClearRows();
      return false;
    }
    surface.AddRow(std::move(row));
  }
  return true;
}

bool cAtomSurfSpline3D::MovePoints(const cConstruct *points, const cVector3D &offset)
{
  bool moved = false;
  for (uint32_t i = 0; i < surface.RowCount(); ++i)
    moved = MoveSplinePoints(surface.MutableRow(i), points, offset) || moved;
  if (moved)
    tessellation.reset();
  return moved;
}

// The mesh is not copied; the clone samples its own at its first drawing. A row that cannot be
// copied discards the partly built clone.
cAtom *cAtomSurfSpline3D::Clone() const
{
  auto *copy = new cAtomSurfSpline3D;
  for (uint32_t i = 0; i < surface.RowCount(); ++i) {
    std::unique_ptr<cSplineLine> row = surface.Row(i).Clone();
    if (!row) {
      delete copy;
      return nullptr;
    }
    copy->surface.AddRow(std::move(row));
  }
  copy->CopyHeader(*this);
  copy->material.Assign(material);
  copy->surface.SetCross(surface.Periodic(), surface.Order());
  copy->flags = flags;
  return copy;
}
