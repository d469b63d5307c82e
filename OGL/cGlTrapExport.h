// The common part of the exporting drawing modes (15 DXF, 16 OBJ): primitive kinds, contours and the current element
// over the software matrix stack.
#pragma once

#include "cGlMatrix.h"

// Keeps the kind of the primitive being received (OpenGL numbers, 9 for general polygons) and
// the vertices in the shared vertex store, flag bit 0 marking the start of a contour; a second
// BeginContour or BeginPolygon while a polygon is open starts its next contour. Nothing goes to
// OpenGL: no context is needed. The derived mode writes each primitive in End.
class cGlTrapExport : public cGlMatrix {
public:
  bool BeginElement(cAtom *element) override;
  void BeginPoints() override;
  void BeginTriangles() override;
  void BeginTriangleFan() override;
  void BeginContour() override;
  void BeginTriangleStrip() override;
  void BeginQuadStrip() override;
  void BeginQuads() override;
  void BeginPolygon() override;
  void LineWidth(float pixels) override;
  void Color(double r, double g, double b) override;
  // Front faces clockwise (an element under a mirroring matrix says so): the faces written until
  // it is switched off have their corners turned round, counter-clockwise where they land.
  void SetFrontFaceCW(bool clockwise) override { frontFaceCW = clockwise; }

protected:
  static constexpr int32_t kLines = 1, kLineLoop = 2, kLineStrip = 3, kTriangles = 4, kStrip = 5, kFan = 6, kQuads = 7,
                           kQuadStrip = 8, kPolygon = 9;

  // The per-drawing state of BeginMode: matrix identity, no primitive, no element, and no
  // normal or texture coordinates of an earlier drawing.
  void ResetExportState();
  // Starts a primitive of the kind (0: the vertices that follow are ignored).
  void Begin(int32_t kind);
  // Ends the primitive first when the kind takes groups of `group` vertices and one is full
  // (quads in fours, and triangles in threes for modes that want it), then stores the vertex.
  void StoreVertex(double x, double y, double z, bool newContour, bool triangleGroups);
  // Takes the primitive for End: its vertex count and kind, leaving none open.
  void TakePrimitive(int32_t &count, int32_t &kind);

  cAtom *element = nullptr;
  bool pendingContour = false;
  bool frontFaceCW = false;
};
