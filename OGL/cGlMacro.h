// The recorded picture of a scene: one record per primitive (kind, colour, vertex indices) over a
// pool of welded float vertices, its stored stream, its replay and its conversions.
#pragma once

#include "SceneServices.h"
#include "cAtom.h"
#include "Vectors.h"

#include <cstdint>
#include <memory>
#include <vector>

class cGlTrapCall;
class cVirtualArc;
struct cVertex3D;

// Record kinds: the OpenGL primitive numbers 1 to 9 (9 a general polygon with contours) and a
// convex polygon drawn as a fan.
inline constexpr int32_t kMacroLines = 1, kMacroLineLoop = 2, kMacroLineStrip = 3, kMacroTriangles = 4,
                         kMacroTriangleStrip = 5, kMacroTriangleFan = 6, kMacroQuads = 7, kMacroQuadStrip = 8,
                         kMacroPolygon = 9, kMacroConvexFan = 0x8000;
bool IsMacroKind(int32_t kind);

// A vertex cell: the index in bits 0-27; in general polygons bit 31 marks a vertex that starts a
// further contour.
inline constexpr uint32_t kMacroIndexMask = 0x0FFFFFFF;
inline constexpr uint32_t kMacroContourStart = 0x80000000u;
inline constexpr uint32_t kMacroMaxVertices = kMacroIndexMask + 1;
// A record's header keeps its length (header, colour and vertex cells) in 16 bits.
inline constexpr int32_t kMacroMaxRecordCells = 0xFFFF;

// Welding tolerance: two points closer than this on every axis become one vertex.
inline constexpr float kMacroWeldTolerance = 1e-4f;

// One primitive of a macro as a list of points (the hidden-line symbol builder's form).
struct cOglPrimitive {
  struct Point {
    float x = 0, y = 0, z = 0;
    int16_t flags = 0; // kPrimitiveContourStart
  };
  static constexpr int16_t kPrimitiveContourStart = 0x4000;
  std::vector<Point> points;
  int16_t kind = 0;                              // a macro kind; convex fans come back as 9
  uint8_t r = 0x80, g = 0x80, b = 0x80, a = 0xFF; // alpha stays 0xFF
};

// What CollectPolygons adds faces to: a mesh element's vertex and face lists.
class cMacroMeshSink {
public:
  virtual ~cMacroMeshSink() = default;
  virtual int32_t VertexCount() const = 0;
  virtual cVector3D Vertex(int32_t index) const = 0;
  // Appends a vertex and answers its index.
  virtual int32_t AddVertex(const cVector3D &point) = 0;
  // Appends a face over vertex indices (its normal is the mesh's business).
  virtual void AddFace(const std::vector<int32_t> &indices) = 0;
};

// Makes one polygon element of the folder that holds the polygon elements: `count` vertices
// (flag 0x4000 where a further contour starts) in the colour `rgb` (red in the low byte), with its
// normal and convex flag computed. Null when no polygon can be made of them. Installed at start-up.
using MacroPolygonFactoryFn = std::unique_ptr<cAtom> (*)(int32_t count, const cVertex3D *vertices, uint32_t rgb);
MacroPolygonFactoryFn SetMacroPolygonFactory(MacroPolygonFactoryFn factory);

class cGlMacro : public cSceneMacro {
public:
  cGlMacro();
  ~cGlMacro() override;
  cGlMacro(const cGlMacro &) = delete;
  cGlMacro &operator=(const cGlMacro &) = delete;

  // ---- recording (the primitive capture) ---------------------------------------------------------
  // Opens a record of `kind` in the colour `rgb` (red in the low byte). False once finalised.
  bool BeginRecord(int32_t kind, uint32_t rgb);
  // Welds the point and appends a vertex cell to the open record. False once finalised, without an
  // open record, or when the macro already holds the largest number of vertices.
  bool AddVertex(const float p[3], int16_t flag);
  // Writes the open record's length into its header. A record longer than a header can say is
  // dropped (traced); false then, or without an open record.
  bool CloseRecord();
  // Numbers the vertices (the origin, present in every finalised macro, is the last), turns
  // vertex cells into indices, turns single-contour convex polygons into convex fans and frees
  // the weld structure. True when the vertex array exists.
  bool Finalise();
  bool Finalised() const { return finalised; }

  // ---- the stored stream -------------------------------------------------------------------------
  // Version byte 2, int32 vertex count, the vertices (3 floats each), int32 cell count, the cells.
  // Answers false on a wrong version, a failed read, counts beyond the bytes left, or cells that
  // do not form records of known kinds whose vertex indices lie in the vertex array; the macro is
  // then left empty.
  bool LoadCells(cVirtualArc &arc) override;
  // Reads `count` legacy primitive records, records them as if captured and finalises. A bad
  // record is traced with its number and answers false.
  bool LoadPrimitives(cVirtualArc &arc, int32_t count) override;
  bool SaveCells(cVirtualArc &arc) const override;

  const float *Vertices() const override { return finalised ? vertices.data() : nullptr; }
  int32_t VertexCount() const override { return finalised ? int32_t(vertices.size() / 3) : 0; }
  const std::vector<uint32_t> &Cells() const { return cells; }
  // Vertices welded so far while recording (the origin not counted).
  int32_t RecordedVertexCount() const { return int32_t(weldPoints.size()); }

  // ---- replay and conversion ---------------------------------------------------------------------
  // OpenGL replay of the faces with the vertex array set to Vertices(): each record in its colour;
  // general polygons through the current drawing mode (which tessellates them). False at an
  // unknown kind (traced).
  bool DrawSurface() override;
  // OpenGL replay of the edges of every record (no colour change). False at an unknown kind.
  bool DrawArrays() override;
  // Sends every record through a drawing interface: Color of its colour, the kind's Begin, the
  // vertices (convex fans as triangle fans; a further contour of a general polygon through
  // BeginContour), End. False before finalisation or at an unknown kind.
  bool Replay(cGlTrapCall &trap) const;
  std::unique_ptr<cSceneMacro> Copy() const override;

  // One primitive per record of at least two vertices (polygons: three), in reverse record order.
  std::vector<cOglPrimitive> MakePrimitives() const;
  // One polygon element per polygon record of at least three vertices, in reverse record order,
  // through the installed factory (none without it).
  std::vector<std::unique_ptr<cAtom>> ToPolyg3D() const;
  // Adds each polygon record as a face: vertices of the mesh within 0.01 on every axis are shared.
  // False without vertices or at the first polygon of fewer than three distinct vertices (the faces
  // added before it stay).
  bool CollectPolygons(cMacroMeshSink &mesh) const;

  // Whether the vertex cells [first, first + count) of a general polygon form one convex contour.
  bool IsConvexFan(size_t first, size_t count) const;

private:
  // One slot of the grid's open-addressing table: a grid cell and the newest point in it.
  struct GridSlot {
    int32_t x, y, z;
    uint32_t head; // kMacroOriginRef: empty slot
  };
  GridSlot *FindSlot(int32_t x, int32_t y, int32_t z);
  void GrowGrid();
  const float *RecordedPoint(uint32_t cell) const;
  uint32_t Weld(const float p[3]);
  void ClearWeld();
  bool ValidateCells() const;

  std::vector<uint32_t> cells;
  std::vector<float> vertices; // finalised: 3 floats per vertex
  int32_t openRecord = -1;
  bool finalised = false;

  // While recording: the welded points in order of arrival, a grid of cells of the tolerance's
  // size over them (each grid cell the head of a chain through `weldNext`), the origin apart.
  std::vector<float> weldPoints;
  std::vector<uint32_t> weldNext;
  std::vector<GridSlot> grid; // power-of-two size, at most half full
  size_t gridUsed = 0;
};

// Vertex cells refer to the origin with this index until the macro is finalised.
inline constexpr uint32_t kMacroOriginRef = kMacroIndexMask;
