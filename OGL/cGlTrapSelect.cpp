// The picking, line, bounds, snapping and window-selection drawing modes.
#include "cGlTrapSelect.h"

#include "PickContext.h"
#include "TraceOutput.h"
#include "GlBackend.h"
#include "QueryVisibility.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <utility>

// Turns drawn vertices into answers instead of pictures: a bounding box, snap points, or a verdict
// on a selection frame. Vertices from arrays and from single calls meet in Vertex3d, which each of
// these modes handles in its own way. Matrices are cached: matrix calls only set matrixStale, and
// the next vertex that needs the matrix reads it back from OpenGL. DrawnBox is shared by the whole
// program and holds what was drawn since the bounds mode last began, until MergeExtentBox adds it
// to a caller's box.
cBoundBox3D DrawnBox;

namespace {

cGlTrapLine g_lineTrap;
cGlTrapBBox g_bboxTrap;
cGlTrapAttract g_attractTrap;
cGlTrapSelect g_selectTrap;
cGlFrameSelect g_frameSelectTrap;
cGlFrameCanSelect g_frameCanSelectTrap;

// Position floats of record `i` of the kept interleaved array (after s, t and the normal), or
// null for a record outside a known array size.
const float *ArrayPosition(int64_t i)
{
  const cInterleavedArray &a = TrapVertexArray;
  // A count of 0 means the size is unknown, and then only negative indices are refused.
  if (!a.vertices || i < 0 || (a.count > 0 && i >= a.count))
    return nullptr;
  // Each record is eight floats with the position last: record 2 starts at float 16 and its
  // position at float 21.
  return a.vertices + 8 * i + 5;
}

} // namespace

void MergeExtentBox(cBoundBox3D &box)
{
  if (DrawnBox.empty)
    return;
  // The limits of an empty box mean nothing, so they are replaced, not compared.
  if (box.empty) {
    box = DrawnBox;
    return;
  }
  box.minX = std::min(box.minX, DrawnBox.minX);
  box.minY = std::min(box.minY, DrawnBox.minY);
  box.minZ = std::min(box.minZ, DrawnBox.minZ);
  box.maxX = std::max(box.maxX, DrawnBox.maxX);
  box.maxY = std::max(box.maxY, DrawnBox.maxY);
  box.maxZ = std::max(box.maxZ, DrawnBox.maxZ);
}

// ---- geometry only ----------------------------------------------------------------------------------

void cGlTrapSelect::Normal(const float *) {}
void cGlTrapSelect::TexCoord(double, double) {}
void cGlTrapSelect::SetTexGenPlanes(const float *, const float *) {}
void cGlTrapSelect::SetMaterial(const cColor3D *, bool) {}
void cGlTrapSelect::LineWidth(float) {}
// Since elements' own colours are ignored here, the colour set by SelectionHighlightColour lasts
// through the drawing.
void cGlTrapSelect::Color(double, double, double) {}

void cGlTrapSelect::DrawQueryVisibility(cAtom *element, int32_t arg, int32_t layer, bool query)
{
  DrawQueryVisibilityGl(element, arg, layer, query);
}

// ---- bounds -----------------------------------------------------------------------------------------

void cGlTrapBBox::BeginMode()
{
  ringIndex = 0;
  polygonOpen = false;
  DrawnBox = cBoundBox3D{};
  // OpenGL's matrix may have changed while another mode was current, so the cached copy cannot be
  // kept.
  matrixStale = true;
  // Forgets the array of an earlier mode, whose memory may be gone by now.
  TrapVertexArray = {};
}

void cGlTrapBBox::LoadIdentity()
{
  cGlTrapCall::LoadIdentity();
  // Every override here that changes the matrix must set this, or later vertices are transformed
  // by the old one. Several changes in a row cost a single read from OpenGL.
  matrixStale = true;
}

void cGlTrapBBox::LoadMatrix(const double m[16])
{
  cGlTrapCall::LoadMatrix(m);
  matrixStale = true;
}

void cGlTrapBBox::MultMatrix(const double m[16])
{
  cGlTrapCall::MultMatrix(m);
  matrixStale = true;
}

void cGlTrapBBox::Translate(double x, double y, double z)
{
  cGlTrapCall::Translate(x, y, z);
  matrixStale = true;
}

void cGlTrapBBox::Scale(double x, double y, double z)
{
  cGlTrapCall::Scale(x, y, z);
  matrixStale = true;
}

void cGlTrapBBox::PopMatrix()
{
  cGlTrapCall::PopMatrix();
  matrixStale = true;
}

// Only the description of the array is kept, so the vertices must stay in memory until the draw
// calls that use them are done.
void cGlTrapBBox::SetVertexArray(const cInterleavedArray &array) { TrapVertexArray = array; }

// The primitive kind plays no part: only the vertices count.
void cGlTrapBBox::DrawElements(int32_t, int32_t count, const uint32_t *indices)
{
  ringIndex = 0;
  // An index outside the array is skipped and the remaining ones still count.
  if (indices)
    for (int32_t i = 0; i < count; ++i)
      if (const float *p = ArrayPosition(indices[i]))
        Vertex3fv(p);
  End();
}

void cGlTrapBBox::DrawArrays(int32_t, int32_t first, int32_t count)
{
  ringIndex = 0;
  // The sum is made in 64 bits, so a large `first` cannot overflow before ArrayPosition checks it.
  for (int32_t i = 0; i < count; ++i)
    if (const float *p = ArrayPosition(int64_t(first) + i))
      Vertex3fv(p);
  End();
}

void cGlTrapBBox::BeginLineLoop() { ringIndex = 0; }
void cGlTrapBBox::BeginPoints() { ringIndex = 0; }
void cGlTrapBBox::BeginLines() { ringIndex = 0; }
void cGlTrapBBox::BeginLineStrip() { ringIndex = 0; }
void cGlTrapBBox::BeginTriangles() { ringIndex = 0; }
void cGlTrapBBox::BeginTriangleFan() { ringIndex = 0; }
void cGlTrapBBox::BeginTriangleStrip() { ringIndex = 0; }
void cGlTrapBBox::BeginQuadStrip() { ringIndex = 0; }
void cGlTrapBBox::BeginQuads() { ringIndex = 0; }
void cGlTrapBBox::BeginPolygon() { ringIndex = 0; }

void cGlTrapBBox::BeginContour()
{
  // A contour begun while another is open ends that one first, so callers need no End between
  // contours.
  if (polygonOpen)
    End();
  ringIndex = 0;
  polygonOpen = true;
}

// Nothing is left to work out here, because each vertex was dealt with as it arrived.
void cGlTrapBBox::End()
{
  polygonOpen = false;
  ringIndex = 0;
}

void cGlTrapBBox::VertexEdge(const float p[3], bool newContour) { Vertex3d(p[0], p[1], p[2], newContour); }
// Passes through Vertex3d so that a derived mode needs to override only that one to receive these
// vertices too.
void cGlTrapBBox::Vertex3fv(const float p[3]) { Vertex3d(p[0], p[1], p[2], false); }

const double *cGlTrapBBox::ModelView()
{
  if (matrixStale) {
    // Needs a current OpenGL context. The matrix comes column by column, with the translation in
    // elements 12 to 14.
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    matrixStale = false;
  }
  return modelView;
}

void cGlTrapBBox::ToModelView(double x, double y, double z, float out[3])
{
  const double *m = ModelView();
  // The bottom row is not used, so this suits matrices without perspective. A translation by 5
  // along x puts 5 in m[12] and takes x = 1 to 6.
  out[0] = float(m[0] * x + m[4] * y + m[8] * z + m[12]);
  out[1] = float(m[1] * x + m[5] * y + m[9] * z + m[13]);
  out[2] = float(m[2] * x + m[6] * y + m[10] * z + m[14]);
}

void cGlTrapBBox::Vertex3d(double x, double y, double z, bool)
{
  float p[3];
  ToModelView(x, y, z, p);
  // The box is therefore in model-view space, not in the element's own coordinates.
  DrawnBox.Add(p[0], p[1], p[2]);
}

// ---- snapping ---------------------------------------------------------------------------------------

void cGlTrapAttract::BeginMode()
{
  cGlTrapBBox::BeginMode();
  // Makes the first vertex rebuild toWorld, whatever the pick context's change count is.
  contextChanges = ~uint64_t(0);
}

void cGlTrapAttract::Vertex3d(double x, double y, double z, bool)
{
  const PickContext *context = InnermostPickContext();
  if (!context)
    return; // nobody listens (EmitPickPoint would drop the point)
  // ModelView clears matrixStale, so both conditions are settled by one rebuild and later vertices
  // reuse toWorld.
  if (matrixStale || contextChanges != PickContextChanges()) {
    // world = camera^-1 x model-view: one product per change of either.
    const double *m = ModelView();
    cMatrix3D cameraInverse = context->projection.modelView;
    // On failure a default matrix stands in for the inverse and snapping goes on. The message
    // appears once per rebuild, not once per vertex.
    if (!Matrix3DInvert(cameraInverse)) {
      TracePrintf("Snapping - the pick context's camera cannot be inverted\n");
      cameraInverse = cMatrix3D();
    }
    const double *c = cameraInverse.m;
    for (int col = 0; col < 4; ++col)
      for (int row = 0; row < 4; ++row) {
        double sum = 0;
        // Both matrices are stored by columns: element (row, col) sums row `row` of the inverse
        // times column `col` of the model-view.
        for (int k = 0; k < 4; ++k)
          sum += c[k * 4 + row] * m[col * 4 + k];
        toWorld[col * 4 + row] = sum;
      }
    contextChanges = PickContextChanges();
  }
  const double *w = toWorld;
  EmitPickPoint(float(w[0] * x + w[4] * y + w[8] * z + w[12]), float(w[1] * x + w[5] * y + w[9] * z + w[13]),
                float(w[2] * x + w[6] * y + w[10] * z + w[14]), 0);
}

// ---- window selection -------------------------------------------------------------------------------

void cGlFrameSelect::SetFrameRect(const float *rect)
{
  // A null rectangle keeps the former frame and only restarts the verdict. Corners may come in any
  // order: 10, 40, 2, 5 becomes x 2 to 10 and y 5 to 40.
  if (rect) {
    x0 = rect[0];
    y0 = rect[1];
    x1 = rect[2];
    y1 = rect[3];
    if (x1 < x0)
      std::swap(x0, x1);
    if (y0 > y1)
      std::swap(y0, y1);
  }
  // The verdict adds up over all vertices that follow, so this must be called again before the
  // next thing is tested.
  verdict = StartVerdict();
}

bool cGlFrameSelect::ProjectVertex(double x, double y, double z, float &wx, float &wy)
{
  // The projection is captured at the first vertex after a matrix change and then reused.
  if (matrixStale) {
    projection.Capture();
    matrixStale = false;
  }
  float wz;
  return projection.Project(x, y, z, wx, wy, wz);
}

void cGlFrameSelect::Vertex3d(double x, double y, double z, bool)
{
  if (!verdict)
    return; // settled: one vertex outside is enough
  float wx, wy;
  // A vertex that cannot be projected counts as outside and settles the verdict.
  verdict = ProjectVertex(x, y, z, wx, wy) && Inside(wx, wy);
}

void cGlFrameCanSelect::Vertex3d(double x, double y, double z, bool)
{
  if (verdict)
    return; // settled: one vertex inside is enough
  float wx, wy;
  // A vertex that cannot be projected decides nothing here, and the search goes on with the next.
  if (ProjectVertex(x, y, z, wx, wy))
    verdict = Inside(wx, wy);
}

// ---- the mode objects -------------------------------------------------------------------------------

cGlTrapLine &LineTrap() { return g_lineTrap; }
cGlTrapBBox &BBoxTrap() { return g_bboxTrap; }
cGlTrapAttract &AttractTrap() { return g_attractTrap; }
cGlTrapSelect &SelectTrap() { return g_selectTrap; }
cGlFrameSelect &FrameSelectTrap() { return g_frameSelectTrap; }
cGlFrameCanSelect &FrameCanSelectTrap() { return g_frameCanSelectTrap; }

void SelectionHighlightColour(double r, double g, double b)
{
  if (CurrentTrap)
    CurrentTrap->Color(r, g, b);
  // The selection mode's own Color does nothing, so its colour has to be given to OpenGL directly.
  if (CurrentTrap == &g_selectTrap && mdlt::GlContextIsCurrent())
    glColor3d(r, g, b);
}

void RegisterPickingDrawModes()
{
  // The registered objects have static storage, so these pointers stay valid until the program
  // ends.
  RegisterDrawMode(1, &g_lineTrap);
  RegisterDrawMode(2, &g_bboxTrap);
  RegisterDrawMode(3, &g_attractTrap);
  RegisterDrawMode(4, &g_selectTrap);
  RegisterDrawMode(5, &g_frameSelectTrap);
  RegisterDrawMode(18, &g_frameCanSelectTrap);
}
