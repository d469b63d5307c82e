// The free polygon mesh element MESH3D: float vertices, polygon faces with packed normals, three
// texture axes, its record, transforms, coplanar merge and the PLY exchange of the boolean tool.
#pragma once

#include "Vectors.h"
#include "cAtom3D.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct cVertex3D;

// One polygon of a mesh. The word packs the unit face normal (bits 0-9 x, 10-19 y, 20-29 z, each a
// signed 10-bit two's-complement value of component x 510 truncated toward zero) and in bits 30-31
// the texture-axis code (0, 1 or 2: the axis the normal is most aligned with).
struct cMeshFace3D {
  std::vector<uint32_t> indices; // vertex indices in drawing order; each below the vertex count
  uint32_t word = 0;

  friend bool operator==(const cMeshFace3D &, const cMeshFace3D &) = default;
};

// The packed normal component k (0 x, 1 y, 2 z) as the sign-extended 10-bit field.
int32_t PackedNormalField(uint32_t word, int k);
// The unpacked normal of a word (fields x 1/510).
cVector3D UnpackFaceNormal(uint32_t word);
// The word of a unit normal with axis code `axisCode`.
uint32_t PackFaceWord(const cVector3D &unitNormal, uint32_t axisCode);
inline uint32_t FaceAxisCode(uint32_t word)
{
  return word >> 30;
}

// Appends the triangle (a, b, c) when d is negative, else the quad (a, b, c, d), with a zero word.
void AddMeshFace(std::vector<cMeshFace3D> &faces, int32_t a, int32_t b, int32_t c, int32_t d);

// A mesh in model coordinates without a matrix: transforms move the vertices. Invariant kept by
// every builder and loader: each face index is below the vertex count.
class cAtomMesh3D : public cAtom3D {
public:
  static constexpr int32_t kRecordVersion = 2;   // written; 1 is read too
  static constexpr float kMoveTolerance = 5e-4f; // MovePoints: per axis
  static constexpr float kMergeDistance = 0.01f; // MergeCoplanarFaces: plane distance

  cAtomMesh3D() = default;

  // ---- element protocol ----
  void Dump() override;
  int32_t TypeId() const override { return ATOM_MESH3D; }
  void Draw(uint32_t) override { DrawMesh(true); }
  void EnumPoints() override;
  // Vertices become v x M; a pure translation stops there. Otherwise the face words are computed
  // again, a mirror reverses every face, and axes 0 and 1 turn (lengths kept), axis 2 = 0 x 1.
  void Transform3D(const cMatrix3D &transform) override;
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  bool Save(cVirtualArc &arc) override;
  // Versions 1 and 2. Refuses a count beyond the bytes left, an index at or beyond the vertex
  // count and a coordinate or axis that is not finite; the element is then empty.
  bool Load(cVirtualArc &arc) override;
  // Every vertex within 5e-4 of one of the 3D construction points on each axis moves by the offset.
  bool MovePoints(const cConstruct *points, const cVector3D &offset) override;
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return true; }
  // Asks "Merge coplanar polygons ?" (No by default) and merges on Yes; 1 when faces merged.
  int32_t Edit(void *parentWindow, void *pointer) override;

  // ---- mesh operations ----
  // Sets the word of one face from its indices, the vertices and the axes.
  void ComputeFaceNormal(cMeshFace3D &face) const;
  // The same for every face; answers the face count.
  int32_t RecomputeFaceNormals();
  // Reverses every face's index order and negates its packed normal (axis code kept).
  void ReverseFaces();
  // Merges adjacent coplanar faces in one pass; answers the number of faces merged away.
  int32_t MergeCoplanarFaces();
  // Draws through the current drawing interface, one general polygon per face.
  void DrawMesh(bool twoSided);
  // The signed volume enclosed (the faces' fan tetrahedra summed in double): positive for a closed
  // mesh whose faces point outward.
  double SignedVolume() const;

  // ---- PLY exchange with the boolean tool ----
  // Writes the mesh as ASCII PLY (LF ends, 9 significant digits, "." as the decimal point);
  // false when the file cannot be written.
  bool WritePly(const std::string &path) const;
  // Writes the mesh as binary little-endian PLY, the boolean tool's operand: the float vertices
  // as they are (float x, y, z) and each face as a count and uint indices; false when the file
  // cannot be written.
  bool WriteBinaryPly(const std::string &path) const;
  // Replaces vertices and faces by those of the PLY text and computes the words; false, the mesh
  // unchanged, on any fault (see the reader's comment for what is refused).
  bool ReadPly(std::string_view text);

  // ---- builders ----
  // Prism and pyramid over the first count - 1 points (the outline) with the last point as the
  // extrusion end or apex: a new BOOL3D facing outward, or null.
  static cAtomMesh3D *CreatePrismMesh(int32_t count, const cVertex3D *points);
  static cAtomMesh3D *CreatePyramidMesh(int32_t count, const cVertex3D *points);

  std::vector<cVector3D> vertices;
  std::vector<cMeshFace3D> faces;
  cVector3D axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; // texture axes; axis 2 = axis 0 x axis 1
  int32_t flags = 0;                                     // stored and read back, no other use

protected:
  // The mesh record after the element header and material.
  bool SaveMesh(cVirtualArc &arc);
  bool LoadMesh(cVirtualArc &arc);
  // Header fields, material, vertices and faces (axes default, flags 0) into `copy`.
  void CopyMeshInto(cAtomMesh3D &copy) const;
};

// Installs the answer of the merge question (tests); null restores the message box. Answers the
// one it replaces.
using MeshMergeQuestionFn = bool (*)();
MeshMergeQuestionFn SetMeshMergeQuestion(MeshMergeQuestionFn question);
