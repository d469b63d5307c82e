// The common part of the exporting drawing modes.
#include "cGlTrapExport.h"

void cGlTrapExport::ResetExportState()
{
  ResetMatrix(false);
  ringIndex = 0;
  primitiveKind = 0;
  pendingContour = false;
  frontFaceCW = false;
  polygonOpen = false;
  texGen = false;
  normal[0] = normal[1] = 0, normal[2] = 1;
  s = t = 0;
  element = nullptr;
}

bool cGlTrapExport::BeginElement(cAtom *e)
{
  element = e;
  return true;
}

void cGlTrapExport::Begin(int32_t kind)
{
  primitiveKind = kind;
  ringIndex = 0;
  pendingContour = false;
}

// Kind 0 makes StoreVertex drop the vertices, so points are not exported.
void cGlTrapExport::BeginPoints()
{
  Begin(0);
}
void cGlTrapExport::BeginTriangles()
{
  Begin(kTriangles);
}
void cGlTrapExport::BeginTriangleStrip()
{
  Begin(kStrip);
}
void cGlTrapExport::BeginTriangleFan()
{
  Begin(kFan);
}
void cGlTrapExport::BeginQuads()
{
  Begin(kQuads);
}
void cGlTrapExport::BeginQuadStrip()
{
  Begin(kQuadStrip);
}

// Only the first call opens the polygon; later ones flag the next vertex, so all contours stay in
// one primitive until End. With two contours of four vertices, record 4 carries the flag.
void cGlTrapExport::BeginContour()
{
  if (primitiveKind == kPolygon)
    pendingContour = true;
  else
    Begin(kPolygon);
}

void cGlTrapExport::BeginPolygon()
{
  BeginContour();
}

void cGlTrapExport::StoreVertex(double x, double y, double z, bool newContour, bool triangleGroups)
{
  if (primitiveKind == 0)
    return;
  // A fifth vertex first ends the quad in records 0 to 3, then becomes record 0 of the next. The
  // kind must be set again because TakePrimitive clears it.
  if (primitiveKind == kQuads && ringIndex == 4) {
    End();
    BeginQuads();
  } else if (triangleGroups && primitiveKind == kTriangles && ringIndex == 3) {
    End();
    BeginTriangles();
  }
  TransformVertex(x, y, z, (newContour || pendingContour) ? kTrapVertexContourStart : 0, NextTrapVertex());
  pendingContour = false;
}

// The records stay in the vertex store for the caller to read from index 0; only the counters are
// cleared.
void cGlTrapExport::TakePrimitive(int32_t &count, int32_t &kind)
{
  count = ringIndex;
  kind = primitiveKind;
  ringIndex = 0;
  primitiveKind = 0;
  pendingContour = false;
}

void cGlTrapExport::LineWidth(float) {}
void cGlTrapExport::Color(double, double, double) {}
