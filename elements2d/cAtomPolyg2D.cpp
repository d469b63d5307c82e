// The filled 2D polygon.
#include "cAtomPolyg2D.h"

#include "Circuits2D.h"
#include "Element2DServices.h"
#include "FillPatterns.h"
#include "PickContext.h"
#include "TraceOutput.h"
#include "Vertices2D.h"
#include "cConstruct.h"
#include "cDC.h"
#include "cVirtualArc.h"

#include <epoxy/gl.h>

#include <cmath>

// Holds a filled 2D polygon as one vertex array and draws, saves, measures and edits it. Flags in
// the array mark where a contour starts and which vertices are curved, and the shared vertex
// helpers do the work of loading, moving and transforming. On screen the circuit classes walk the
// array for fill and outline, while device output and the extent box ask CurvedControls2D for the
// Bezier control points of a curved vertex.
cAtomPolyg2D::cAtomPolyg2D() { TakeCurrentStyle(); }

cAtomPolyg2D *NewPolyg2D(int32_t count, const cVertex2D *vertices)
{
  // Two vertices suffice to build a polygon, but Draw fills only with more than two and DrawToDC
  // needs three.
  if (count < 2 || !vertices)
    return nullptr;
  auto *polygon = new cAtomPolyg2D;
  polygon->vertices.assign(vertices, vertices + count);
  return polygon;
}

void cAtomPolyg2D::Dump()
{
  TracePrintf("\ncAtomPolyg2D, %d points\n", int(vertices.size()));
  TracePrintf("[virtual ATOM2D]\n");
  DumpBase();
  DumpVertices2D(vertices);
}

void cAtomPolyg2D::Draw(uint32_t flags)
{
  // During a highlight pass this block is skipped, so without the second-pass flag the outline
  // keeps the colour and line style already set.
  if (!HighlightPass && !(flags & kDraw2DSecondPass)) {
    if (vertices.size() > 2 && fillStyle != 7) {
      const bool blend = fillStyle != 0;
      if (blend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      }
      glColor4ubv(&fillColor.r);
      BindGradientTexture(fillColor.r, fillColor.g, fillColor.b, fillStyle);
      cCircuitPolygon2D fill(vertices.data(), int(vertices.size()));
      fill.Run2D();
      if (blend)
        glDisable(GL_BLEND);
    }
    BindGradientTexture(fillColor.r, fillColor.g, fillColor.b, 0);
    glColor4ubv(&lineColor.r);
    SetLineStyle2D(lineStyle, lineWidth);
  }
  // Only dashed outlines are held back here. A solid one (style 0) goes on and is drawn in the
  // first pass.
  if (lineStyle != 0 && (flags & kDraw2DFirstPass))
    return; // dashed outlines wait for the second pass
  if (flags & kDraw2DSecondPass) {
    glColor4ubv(&lineColor.r);
    if (lineStyle != 0)
      SetLineStyle2D(lineStyle, lineWidth);
  }
  cCircuitLineLoop2D outline(vertices.data(), int(vertices.size()));
  outline.Run2D();
  if (flags & kDraw2DSecondPass)
    ResetLineStyle();
}

void cAtomPolyg2D::DrawToDC(cDC *device, uint32_t flags)
{
  const int n = int(vertices.size());
  if (!device || (flags & kDraw2DSecondPass) || n < 3)
    return;
  ApplyToDC(*device);
  device->Begin(9);
  for (int i = 0; i < n; ++i) {
    const cVertex2D &v = vertices[size_t(i)];
    if (v.flags & kVertexCurved) {
      // Neighbours wrap around the array: with n = 5, vertex 0 follows vertex 4 and vertex 4
      // precedes vertex 0.
      const cVertex2D &prev = vertices[size_t(i == 0 ? n - 1 : i - 1)];
      const cVertex2D &next = vertices[size_t(i == n - 1 ? 0 : i + 1)];
      cPoint2D c1, c2;
      // When no control points come back, the vertex falls through to the plain call below with
      // its own flags.
      if (CurvedControls2D(prev, v, next, c1, c2)) {
        device->Vertex(v.x, v.y, kVertexBezier);
        device->Vertex(c1.x, c1.y, 0);
        device->Vertex(c2.x, c2.y, 0);
        continue;
      }
    }
    device->Vertex(v.x, v.y, v.flags);
  }
  device->End();
}

void cAtomPolyg2D::EnumPoints() { EnumVertexPoints2D(vertices); }

void cAtomPolyg2D::Transform2D(const cMatrix2D &matrix)
{
  RotateWith3D(matrix);
  TransformVertices2D(vertices, matrix);
}

void cAtomPolyg2D::ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box)
{
  const int n = int(vertices.size());
  for (int i = 0; i < n; ++i) {
    const cVertex2D &v = vertices[size_t(i)];
    ExtentAdd2D(box, outer, v.x, v.y);
    if (!(v.flags & kVertexCurved))
      continue;
    cPoint2D c1, c2;
    if (CurvedControls2D(vertices[size_t(i == 0 ? n - 1 : i - 1)], v, vertices[size_t(i == n - 1 ? 0 : i + 1)], c1,
                         c2)) {
      // A cubic Bezier lies within the hull of its control points, so adding them covers the
      // curve. The box may come out larger than the curve itself.
      ExtentAdd2D(box, outer, c1.x, c1.y);
      ExtentAdd2D(box, outer, c2.x, c2.y);
    }
  }
}

bool cAtomPolyg2D::Save(cVirtualArc &arc) { return SaveStyle(arc) && SaveVertices2D(vertices, arc); }

bool cAtomPolyg2D::Load(cVirtualArc &arc)
{
  int32_t count = 0;
  // The read order is the file format: style, fill colour, fill style, vertex count, vertices. A
  // failed read ends the chain, and values read before it stay changed.
  if (!LoadStyle(arc) || !LoadColorRecord(fillColor, arc) || !arc.ReadValue(fillStyle) || !arc.ReadValue(count))
    return false;
  return LoadVertices2D(vertices, count, arc);
}

bool cAtomPolyg2D::MovePoints(const cConstruct *points, const cVector3D &offset)
{
  return MoveVertices2D(vertices, points, offset);
}

cAtom *cAtomPolyg2D::Clone() const
{
  // The constructor takes the current style, so CopyStyle must follow to restore this polygon's
  // own. With fewer than two vertices the result is null.
  cAtomPolyg2D *copy = NewPolyg2D(int32_t(vertices.size()), vertices.data());
  if (copy)
    copy->CopyStyle(*this);
  return copy;
}

int32_t cAtomPolyg2D::Edit(void *parentWindow, void *)
{
  cElement2DServices *services = Element2DServices();
  cConstruct2D *points = services ? services->ViewConstructPoints(parentWindow) : nullptr;
  if (!points || points->Count() != 2)
    return 0;
  // Copied by value because Clear later empties the list they come from. Points 0.01 or less apart
  // are cleared without asking the user, and the answer is still 1.
  const cVertex2D a = *points->Point(0), b = *points->Point(1);
  // The two points are used up whatever the answer: they are cleared and the view told of a change.
  if (std::hypot(double(b.x) - a.x, double(b.y) - a.y) > 0.01 && services->ConfirmCircleInsertion(parentWindow)) {
    // A circle is a contour of just two vertices. The contour-start flag on the first separates it
    // from the contour before it.
    vertices.push_back({a.x, a.y, kVertexContourStart, 0});
    vertices.push_back({b.x, b.y, 0, 0});
  }
  points->Clear();
  return 1;
}

int32_t cAtomPolyg2D::GetVertex(int32_t index, cVertex3D *out) { return GetVertex2D(vertices, index, out); }

void cAtomPolyg2D::SetVertexId(int32_t index, int32_t id) { SetVertexId2D(vertices, index, id); }
