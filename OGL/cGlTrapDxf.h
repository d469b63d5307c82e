// Drawing mode 15: what elements draw becomes DXF entities (3DFACE, closed 3D POLYLINE) written at once into an
// archive.
#pragma once

#include "ExchangeText.h"
#include "cGlTrapExport.h"

#include <cstdint>
#include <memory>
#include <array>
#include <vector>

class cPolygTess;
class cVirtualArc;

// The matrix starts at the identity when the mode begins. Each primitive is written when it ends:
// - lines: each pair a LINE; line strips an open 3D POLYLINE, line loops a closed one (two
//   points a LINE): wires stay wires;
// - triangles in threes, quads in fours, strips and fans as their triangles, quad strips as
//   their quads without repeated corners;
// - a general polygon of one contour: all points as one face; a general polygon with holes: the
//   triangles of the tessellator.
// An entity first loses every point equal to the one before it (and a face or loop a last point
// equal to the first); a face of three or four points then makes a 3DFACE (a triangle repeats its
// first corner), of five or more a closed 3D POLYLINE, fewer nothing. Entities with a coordinate
// that is not finite are left out and counted. Layer "0", colour 0; materials are not written.
class cGlTrapDxf : public cGlTrapExport {
public:
  cGlTrapDxf();
  ~cGlTrapDxf() override;
  // The archive the entities go to (null: nothing is written). SetDrawMode(15, 0, archive) sets it.
  void SetOutput(cVirtualArc *archive) { output = archive; }
  // False once a write into the output failed since the mode began.
  bool WriteOk() const { return writeOk; }
  // Entities left out because a coordinate was not finite, since the mode began.
  int64_t SkippedNonFinite() const { return skippedNonFinite; }

  void BeginMode() override;
  void EndMode() override;
  void BeginLineLoop() override;
  void BeginLines() override;
  void BeginLineStrip() override;
  void End() override;
  void Vertex3d(double x, double y, double z, bool newContour) override;
  void SetMaterial(const cColor3D *material, bool ignoreAspect) override;
  void DrawQueryVisibility(cAtom *element, int32_t arg, int32_t layer, bool query) override;

private:
  void Offer(const int32_t *records, int32_t count);
  // Lines, line strips and loops.
  void OfferWire(const int32_t *records, int32_t count, bool closed);
  // The records into `entity` without repeated points (nor, closed, a last equal to the first);
  // false, counted, when a point is not finite.
  bool Keep(const int32_t *records, int32_t count, bool closed);
  void PutPoint(int code, const TrapVertex &v);

  cVirtualArc *output = nullptr;
  bool writeOk = true;
  int64_t skippedNonFinite = 0;
  std::vector<int32_t> entity;  // record numbers of the entity being offered
  // The points of a face being offered, as the floats that are compared and written.
  std::vector<std::array<float, 3>> facePoints;
  std::vector<int32_t> contour; // record numbers of a contour or line offered whole
  cExchangeText text{nullptr}; // the text of one entity, written to the output at once
  std::unique_ptr<cPolygTess> tess;
};

// The process's mode-15 object (installed by RegisterExportDrawModes).
cGlTrapDxf &DxfTrap();
