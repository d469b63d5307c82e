// The multi-face mesh element MULTI3D: an interleaved vertex array and primitive faces placed by a
// matrix, the building operations of the importers and its three edit actions.
#pragma once

#include "MeshBuilder.h"
#include "cAtomMat3D.h"

#include <cstdint>
#include <functional>
#include <vector>

class cConstruct3D;

// One interleaved vertex (s, t, normal, position in element coordinates), 32 bytes as stored.
using cMultiVertex3D = cIndexVertex3D;
// One face: an OpenGL primitive kind, a colour index and 0-based vertex indices. A run of several
// primitives of kinds 0, 1, 4 and 7 may share one face.
using cMultiFace3D = cIndexFace3D;

// Counters of the building operations, shown by the importers' summary lines.
struct cMultiBuildStats {
  uint64_t facesAppended = 0;
  uint64_t facesMerged = 0;
  uint64_t vertexCalls = 0;
  uint64_t verticesReused = 0;
};
cMultiBuildStats &MultiBuildStats(); // process-wide, user-interface thread only

// An indexed mesh made for fast drawing: vertices stay in element coordinates and transforms go
// to the matrix. Colour indices: 0 .. stock size - 1 the stock, -2 to -7 the built-in materials,
// anything else the element's own material (drawing uses the own material; the scripted kind
// applies the indices). Invariant: every face and attractor index is below the vertex count (the
// loader refuses records that break it; builders add vertices before the faces that use them).
class cAtomMulti3D : public cAtomMat3D {
public:
  static constexpr int32_t kRecordVersion = 101; // the only version read
  static constexpr int32_t kFlagMirrored = 0x1;  // the matrix has a negative determinant
  static constexpr size_t kMergeLimit = 4064;    // faces merge while the last holds fewer indices
  static constexpr size_t kRunMergeStart = 4032; // MergeTriangleRuns grows faces below this many

  cAtomMulti3D() = default;

  // ---- element protocol ----
  void Dump() override;
  int32_t TypeId() const override { return ATOM_MULTI3D; }
  // The unit-cube wireframe without vertices or faces; else the faces under the matrix with the
  // element's material, two-sided in the shaded modes (clockwise front faces when mirrored).
  void Draw(uint32_t flags) override;
  void DrawToDC(cDC *, uint32_t) override {}
  // The attractor vertices, or every vertex, under the matrix.
  void EnumPoints() override;
  // matrix = matrix x M, roty, and the mirrored flag from the new matrix.
  void Transform3D(const cMatrix3D &transform) override;
  // Every vertex under matrix (x outer); the unit cube (0 to 1) without vertices.
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  bool Save(cVirtualArc &arc) override;
  // Refuses a version other than 101, a failed read, a count beyond the bytes left, a face or
  // attractor index outside the vertices and a coordinate that is not finite.
  bool Load(cVirtualArc &arc) override;
  bool MovePoints(const cConstruct *, const cVector3D &) override { return false; }
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return true; }
  // The "Modify" form (normalise the matrix, isolate the pointed surface, insert a triangle) over
  // the view's construction points (a cConstruct3D); 1 when the element changed, else 0.
  int32_t Edit(void *parentWindow, void *pointer) override;
  virtual cMatrix3D *GetMatrix() { return &m_matrix; }

  // ---- building ----
  // Appends a face, merged into the last one by the rule of AppendMergedFace (limit 4064).
  void AddFace(const cMultiFace3D &face);
  // The index of the last vertex within 0.001 in position, 0.005 in each normal component and
  // 0.001 in s and t; else the vertex is appended and its index answered.
  int32_t AddVertexUnique(const cMultiVertex3D &vertex);
  // The last vertex whose position (through the matrix when asked) lies within 5e-4 of the point
  // on each axis.
  bool FindVertex(const cVector3D &point, int32_t &index, bool throughMatrix) const;
  // The material of a colour index.
  const cColor3D &GetStockColor(int32_t colourIndex) const;
  // Header fields, material, matrix, vertices, stock, attractors, faces and flags (not the current
  // colour index).
  void CopyFrom(const cAtomMulti3D &source);
  // Joins later triangle faces of the same colour into earlier ones (below 4032 indices, sums
  // below 4064) until nothing joins; answers the face count.
  int32_t MergeTriangleRuns();
  // Bakes the matrix into the vertices (normals by the inverse transpose, lengths kept); the
  // matrix becomes the identity.
  void NormaliseMatrix();
  // Adds the triangle of three distinct vertices found at the points, in the colour of the first
  // triangle face using any of them; false (nothing changed) otherwise.
  bool InsertTriangle(const std::vector<cVector3D> &points);
  // Splits off the triangles connected by edges to the triangles at the points: answers them as a
  // new element (owned by the caller) and keeps the rest; null, unchanged, when no split results.
  cAtomMulti3D *IsolateSurface(const std::vector<cVector3D> &points);
  // True when there is a face and every face has at least 3 indices.
  bool FacesComplete() const;

  int32_t currentColour = -1; // colour index of the faces the scripted kind adds; not stored
  std::vector<cColor3D> colourStock;
  int32_t flags = 0; // bit 0 mirrored; other bits kept as read
  std::vector<cMultiFace3D> faces;
  std::vector<cMultiVertex3D> vertices;
  std::vector<int32_t> attractors; // vertex indices offered to snapping instead of all vertices

private:
  void UpdateMirroredFlag();
};

// A spatial index that answers AddVertexUnique's question without walking every vertex, for
// importers adding many vertices in a row: AddUnique gives the same index and leaves the same
// vertex array as AddVertexUnique would. It follows one mesh while its vertices change only through
// it; it rebuilds itself when the vertex count changed behind its back, and Reset must be called
// after any other change of the vertices.
class cMultiVertexIndex {
public:
  int32_t AddUnique(cAtomMulti3D &mesh, const cMultiVertex3D &vertex);
  void Reset();

private:
  struct Cell {
    int64_t x, y, z;
    friend bool operator==(const Cell &, const Cell &) = default;
  };
  // One slot of the open-addressed cell table: the cell and its newest vertex (-1: a free slot).
  struct Slot {
    Cell cell;
    int32_t newest;
  };
  static Cell CellOf(const cMultiVertex3D &v);
  static size_t HashOf(const Cell &c);
  void Insert(const cMultiVertex3D &v, int32_t index);
  // The newest vertex of the cell, -1 when it has none.
  int32_t Newest(const Cell &c) const;
  void Grow();

  const cAtomMulti3D *mesh = nullptr;
  size_t indexed = 0;          // vertices of `mesh` in the cells
  std::vector<Slot> slots;     // a power of two of them, at most half used
  size_t used = 0;
  std::vector<int32_t> older;  // per vertex: the next older vertex of its cell, -1 at the end
};

// The "Modify" form of the element: fills the three choices (normalise starts on) and answers
// false when cancelled. The default shows the generated dialog; tests install a double.
using MultiEditFormFn = std::function<bool(void *parentWindow, bool &normalise, bool &isolate, bool &insert)>;
MultiEditFormFn SetMultiEditForm(MultiEditFormFn form);
