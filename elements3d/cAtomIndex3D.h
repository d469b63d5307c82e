// The indexed mesh element INDEXED3D and the mesh builder operations that fill it.
#pragma once

#include "MeshBuilder.h"
#include "cAtomMat3D.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct cVertex3D;

// Built-in materials of face colour indices -2 to -7 (white, black, dark grey, grey, light grey,
// warm beige), shared with the multi-face mesh.
const cColor3D &BuiltInMeshMaterial(int32_t colourIndex);
// The material of a face colour index: built-in for -2 to -7, the stock entry for 0 .. stock size
// - 1, `own` otherwise.
const cColor3D &MeshStockColor(const std::vector<cColor3D> &stock, int32_t colourIndex, const cColor3D &own);

// A general polygon mesh placed by a matrix: interleaved vertices, faces drawn as OpenGL
// primitives over them, a stock of extra materials, optional snapping points and an attached
// script ("[Lua] source=" in the element's text) whose hooks decide on editing.
class cAtomIndex3D : public cAtomMat3D {
public:
  static constexpr int32_t kRecordVersion = 100;
  static constexpr int32_t kFlagMirrored = 0x1;        // the matrix's 3x3 part has a negative determinant
  static constexpr int32_t kFlagTextureExchange = 0x2; // texture axes exchanged (cut element's rebuild)
  static constexpr size_t kMergeLimit = 4064;          // faces of kinds 0, 1, 4, 7 merge below this many indices

  cAtomIndex3D() = default;

  // ---- element protocol ----
  void Dump() override;
  int32_t TypeId() const override { return ATOM_INDEXED3D; }
  // The unit-cube wireframe without vertices or faces; else the mesh under the matrix.
  void Draw(uint32_t flags) override;
  void DrawToDC(cDC *, uint32_t) override {}
  // Attractor points when there are any, else every vertex, under the matrix.
  void EnumPoints() override;
  // Matrix x M, roty, the mirrored flag; a scale away from 1 rescales texture coordinates.
  void Transform3D(const cMatrix3D &transform) override;
  // Every vertex under matrix x outer; the unit corners (-1, -1, -1), (1, 1, 1) without vertices.
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  bool Save(cVirtualArc &arc) override;
  // Refuses a version other than 100, a failed read, a count larger than the bytes left, a face
  // kind the builder does not make, an index outside the vertex array and a non-finite
  // coordinate: a damaged record answers false.
  bool Load(cVirtualArc &arc) override;
  bool MovePoints(const cConstruct *, const cVector3D &) override { return false; }
  cAtom *Clone() const override;
  // The attached script's "CanModify" hook; false without a script.
  bool CanModify(int32_t, intptr_t) override;
  // The attached script's "OnModify" hook: 1 when it reports a change.
  int32_t Edit(void *parentWindow, void *pointer) override;
  void ReleaseGL() override {}
  int32_t VertexCount() override { return int32_t(vertices.size()); }
  // The vertex position with flags and id 0; nothing outside the array or without `out`.
  int32_t GetVertex(int32_t index, cVertex3D *out) override;
  void SetVertexId(int32_t, int32_t) override {}
  // "getCycleCount", "getCycle", "attractor", then the matrix element's methods.
  int LuaMethod(lua_State *state, const char *name) override;

  // Flags bit 0 from the matrix; answers it.
  virtual bool UpdateMirroredFlag();
  virtual cMatrix3D *GetMatrix() { return &m_matrix; }

  // Header, material, matrix, vertices, colour stock, attractor points, faces and flags.
  void CopyFrom(const cAtomIndex3D &other);
  // The material of colour index k: built-in for -2 to -7, the stock entry for 0 .. stock size - 1,
  // the element's own otherwise.
  const cColor3D &GetStockColor(int32_t k) const;
  // Faces and vertices in the current drawing mode (no matrix of its own).
  void DrawMesh();
  // What Draw draws under the element's matrix: the mesh; derived kinds add their own marks.
  virtual void DrawInFrame() { DrawMesh(); }
  // The indexed mesh of construction points: the outline is points 0 .. n-2 (a point flagged
  // 0x4000 starts a hole), extruded by point n-1 minus point n-2: both caps with their holes, and
  // one quad per edge of each contour. Null below 4 points.
  static cAtomIndex3D *CreateExtrusion(int32_t count, const cVertex3D *points);

  // ---- the mesh builder (process-wide state, MeshBuilder.h) ----
  // Refusals throw cMeshBuilderError; the builder stays consistent.
  static void ResetBuilder();
  static void SetNormal(float x, float y, float z);
  static void BeginPrimitive(int32_t mode);
  static void AddIndex(int32_t number);
  // Appends a vertex transformed by the builder's top matrix; answers its 1-based number.
  int32_t AddVertex(const float *point);
  int32_t AddContourVertex(float x, float y, float z, bool startsContour);
  void EndPrimitive();
  // Appends a face, merged into the last one when kind and colour match, the kind is 0, 1, 4 or
  // 7 and the last face holds fewer than 4064 indices; surface faces under 3 indices are dropped.
  void AddFace(const cIndexFace3D &face);
  // Adds the tessellated triangles of a general polygon face (entries with bit 31 start contours).
  void TessellateFace(const cIndexFace3D &face);
  // Averages the normals of coincident vertices whose normals lie within 20 degrees of a seed's.
  void SmoothNormals();

  std::vector<cColor3D> colourStock;
  std::vector<cIndexFace3D> faces;
  std::vector<cIndexVertex3D> vertices;
  std::vector<cVector3D> attractors; // element frame; offered to snapping instead of the vertices
  int32_t flags = 0;
};

// ---- the attached script ------------------------------------------------------------------------

// The module named by "[Lua] source=" in an element's text when it is a plain module name (no
// '/', '\\', "..", not absolute); nullopt otherwise, with the reason in `why` (empty for no name).
std::optional<std::string> AttachedScriptModule(cAtom &element, std::string *why = nullptr);
