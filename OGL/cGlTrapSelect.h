// The drawing modes that answer questions instead of drawing: selection-buffer and line drawing, bounds, snapping points, window selection.
#pragma once

#include "GlProjection.h"
#include "Vectors.h"
#include "cGlTrapCall.h"

// Threads: the mode objects and DrawnBox are process-wide, used on the user-interface thread only
// and not locked; no renderer thread reads them.

// Mode 4: geometry only, for OpenGL selection-buffer picking (the page sets up the buffer and the
// names). Materials, normals, texture coordinates, line widths and colours never reach OpenGL.
class cGlTrapSelect : public cGlTrapCall {
public:
  void Normal(const float n[3]) override;
  void TexCoord(double s, double t) override;
  void SetTexGenPlanes(const float *sPlane, const float *tPlane) override;
  void SetMaterial(const cColor3D *material, bool ignoreAspect) override;
  void LineWidth(float pixels) override;
  void Color(double r, double g, double b) override;
  void DrawQueryVisibility(cAtom *element, int32_t arg, int32_t layer, bool query) override;
};

// Mode 1: the same geometry-only drawing, for the edge and silhouette passes that draw every
// element in one colour of their own.
class cGlTrapLine : public cGlTrapSelect {};

// The bounding box that mode 2 grows, in the space of the OpenGL model-view matrix. It keeps its
// value after the mode ends, until the next begin of mode 2, 3, 5 or 18 empties it.
extern cBoundBox3D DrawnBox;
// Merges DrawnBox into `box`: an empty box takes a copy; otherwise each axis takes the smaller
// minimum and the larger maximum. An empty DrawnBox leaves a non-empty box as it was.
void MergeExtentBox(cBoundBox3D &box);

// Mode 2: grows DrawnBox with every vertex drawn, transformed by the OpenGL model-view matrix. No
// geometry reaches OpenGL; matrix operations do (the matrix is read back once per change).
class cGlTrapBBox : public cGlTrapSelect {
public:
  void BeginMode() override;
  void LoadIdentity() override;
  void LoadMatrix(const double m[16]) override;
  void MultMatrix(const double m[16]) override;
  void Translate(double x, double y, double z) override;
  void Scale(double x, double y, double z) override;
  void PopMatrix() override;
  void SetVertexArray(const cInterleavedArray &array) override;
  void DrawElements(int32_t kind, int32_t count, const uint32_t *indices) override;
  void DrawArrays(int32_t kind, int32_t first, int32_t count) override;
  void BeginLineLoop() override;
  void BeginPoints() override;
  void BeginLines() override;
  void BeginLineStrip() override;
  void BeginTriangles() override;
  void BeginTriangleFan() override;
  void BeginContour() override;
  void BeginTriangleStrip() override;
  void BeginQuadStrip() override;
  void BeginQuads() override;
  void BeginPolygon() override;
  void End() override;
  void VertexEdge(const float p[3], bool newContour) override;
  void Vertex3fv(const float p[3]) override;
  void Vertex3d(double x, double y, double z, bool newContour) override;

protected:
  // The model-view matrix read from OpenGL when it was stale (column-major).
  const double *ModelView();
  // (x, y, z) through the model-view matrix, each coordinate rounded to a float.
  void ToModelView(double x, double y, double z, float out[3]);

  double modelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool matrixStale = true; // set by every change of the OpenGL model-view matrix
};

// Mode 3: every vertex drawn goes to the open pick context (EmitPickPoint) as a world point, so
// snapping finds the vertices of any element whatever its class. A vertex is drawn in the space
// of the current OpenGL model-view (the camera times the element's own transforms); the mode
// carries it back to world with the inverse of the model-view that the innermost pick context
// captured (the camera), so it must draw under that camera (see the coordinate convention in
// PickContext.h). DrawnBox is not touched.
class cGlTrapAttract : public cGlTrapBBox {
public:
  void BeginMode() override;
  void Vertex3d(double x, double y, double z, bool newContour) override;

private:
  double toWorld[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // column-major
  uint64_t contextChanges = ~uint64_t(0); // PickContextChanges() when toWorld was made
};

// Mode 5: window selection of elements wholly inside a window rectangle. Callers give the
// rectangle once (SetFrameRect(rect)), then for each element SetFrameRect(null), the element's
// Draw and GetFrameResult.
class cGlFrameSelect : public cGlTrapBBox {
public:
  // Window x0, y0, x1, y1 in pixels, y from the bottom of the client area (kept with x0 <= x1 and
  // y0 <= y1), or null; in both cases the verdict starts again.
  void SetFrameRect(const float *rect) override;
  bool GetFrameResult() override { return verdict; }
  // Settles the verdict with one more vertex: inside means strictly inside on all four sides; a
  // vertex that cannot be projected rejects the element.
  void Vertex3d(double x, double y, double z, bool newContour) override;

  float x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the rectangle, window pixels
  bool verdict = true;                  // the current element's verdict

protected:
  virtual bool StartVerdict() const { return true; }
  // The window point of (x, y, z) through the projection captured at the last matrix change.
  bool ProjectVertex(double x, double y, double z, float &wx, float &wy);
  bool Inside(float wx, float wy) const { return x0 < wx && wx < x1 && y0 < wy && wy < y1; }

  cGlProjection projection;
};

// Mode 18: window selection of elements with at least one vertex inside the rectangle; a vertex
// that cannot be projected is ignored.
class cGlFrameCanSelect : public cGlFrameSelect {
public:
  void Vertex3d(double x, double y, double z, bool newContour) override;

protected:
  bool StartVerdict() const override { return false; }
};

// The static objects of the modes.
cGlTrapLine &LineTrap();         // mode 1
cGlTrapBBox &BBoxTrap();         // mode 2
cGlTrapAttract &AttractTrap();   // mode 3
cGlTrapSelect &SelectTrap();     // mode 4
cGlFrameSelect &FrameSelectTrap(); // mode 5
cGlFrameCanSelect &FrameCanSelectTrap(); // mode 18

// An element's highlight colour in the selection drawing (a walls segment, a cut's tool, a
// module's child): the selection trap keeps every colour away from OpenGL (picking draws in the
// same mode), so that one is set on OpenGL itself, when a context is current; the current trap
// hears it as a colour too.
void SelectionHighlightColour(double r, double g, double b);

// Installs modes 1 to 5 and 18 in the mode table.
void RegisterPickingDrawModes();
