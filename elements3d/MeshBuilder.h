// The immediate-mode mesh builder's value types, its process-wide state and the polygon-list recipe that fills an
// indexed mesh.
#pragma once

#include "Planes.h"
#include "Vectors.h"
#include "cMatrix3D.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class cAtomIndex3D;

// One mesh vertex: the 32-byte interleaved record (u, v, normal, position) that the drawing layer
// hands to OpenGL as one array; the element stores it as it is in memory.
using cIndexVertex3D = cMeshBuilderVertex;
static_assert(sizeof(cIndexVertex3D) == 32);

// Face kinds: the OpenGL primitive code that draws a face's indices, or one of the two parts of a
// general polygon (negative).
enum : int16_t {
  kFacePoints = 0,
  kFaceLines = 1,
  kFaceLineLoop = 2,
  kFaceLineStrip = 3,
  kFaceTriangles = 4,
  kFaceTriangleStrip = 5,
  kFaceTriangleFan = 6,
  kFaceQuads = 7,
  kFaceQuadStrip = 8,
  kFacePolygon = 9,
  kFaceTessTriangles = -4, // triangles the tessellator made of a general polygon (shaded modes only)
  kFaceTessStrip = -5,
  kFaceTessFan = -6,
  kFaceContour = -9, // one contour outline of a general polygon (line modes only)
};

// True for the kinds the builder makes (0 to 9, -4, -5, -6, -9): the only ones a stored mesh may hold.
bool IsBuilderFaceKind(int32_t kind);

// One face: indices into the element's vertex array, drawn as primitive |kind|.
struct cIndexFace3D {
  std::vector<int32_t> indices; // 0-based vertex indices
  int16_t kind = 0;
  int16_t colour = -1; // -1 the element's material; -2 to -7 built-in; 0 and above the colour stock

  friend bool operator==(const cIndexFace3D &, const cIndexFace3D &) = default;
};

// What AppendMergedFace did with a face.
enum class cFaceAppend {
  Dropped,  // no indices, or a surface kind (4 and above) with fewer than 3
  Merged,   // appended to the last face's indices
  Appended, // a face of its own
};
// The face-merging rule of the indexed meshes: a face of kind 0, 1, 4 or 7 joins the last face
// when kind and colour match and the last face holds fewer than `mergeLimit` indices.
cFaceAppend AppendMergedFace(std::vector<cIndexFace3D> &faces, const cIndexFace3D &face, size_t mergeLimit);

// A stack of 16 transforms, each with its normal matrix (transpose of the inverse), computed once
// per entry and kept until the entry changes. The builder never pushes: it reads the top entry.
class cMatrixStackPair3D {
public:
  static constexpr int kDepth = 16;

  struct Entry {
    cMatrix3D transform;    // points as row vectors, translation in elements 12 to 14
    cMatrix3D normalMatrix; // transpose of the inverse of `transform`
    bool normalValid = true;
  };

  virtual ~cMatrixStackPair3D() = default;

  // Top transform and normal matrix become the identity; the normal matrix is valid.
  void LoadIdentity();
  // Recomputes the top entry's normal matrix when it is not valid (a singular transform gives the
  // transposed transform itself, as the inversion leaves it unchanged).
  void UpdateNormalMatrix();
  // A new top entry copying the current one; false (nothing changed) when the stack is full.
  bool Push();
  // Drops the top entry; false at the bottom.
  bool Pop();
  // Replaces the top transform (its normal matrix becomes invalid).
  void SetTop(const cMatrix3D &transform);

  Entry &Top() { return entries[top]; }
  const Entry &Top() const { return entries[top]; }

  int32_t top = 0; // 0 to 15
  Entry entries[kDepth];
};

// The error of a builder call made out of order (a programming error of the caller, never caused
// by user data). The builder is consistent after it.
class cMeshBuilderError : public std::logic_error {
public:
  using std::logic_error::logic_error;
};

// Primitive modes of the builder.
enum : int32_t {
  kBuildNone = -1,
  kBuildTriangles = 4,
  kBuildQuads = 7,
  kBuildConvexPolygon = 9,
  kBuildGeneralPolygon = -9, // contours and holes
};

// The process-wide builder state (user-interface thread only; building is not re-entrant).
struct MeshBuilderState {
  int32_t mode = kBuildNone;       // kind of the open primitive
  std::vector<int32_t> indexList;  // signed 1-based vertex numbers; negative starts a contour
  int32_t primitiveStart = 0;      // position in indexList where the open primitive began
  float normal[3] = {0, 0, 0};     // unit normal given to new vertices
  bool normalGiven = false;        // false: EndPrimitive computes the Newell normal
  float texCoord[2] = {0, 0};      // last computed (u, v)
  bool autoTextureOff = false;     // true: vertices keep texCoord as it is
  bool textureExchange = false;    // exchanges u and v of the box projection
  float textureOffset[2] = {0, 0}; // added to the projected (u, v)
  cMatrixStackPair3D stack;        // applied to added vertices and normals
  cAtomIndex3D *target = nullptr;  // the element the open primitive's vertices went to
};

// The one builder state of the process.
MeshBuilderState &MeshBuilder();

// Computes the current texture coordinates from a point by box projection along the dominant axis
// of the current normal (ties go to the later axis), relative to the top transform's translation.
void BuilderTexCoord(const cVector3D &point);

// x, y, z, w as a row vector times the 4x4 matrix, computed in double.
void Matrix3DTransformXYZW(const cMatrix3D &matrix, float &x, float &y, float &z, float &w);

// ---- filling a mesh from a polygon list ---------------------------------------------------------

struct cMeshPolygonVertex {
  double x = 0, y = 0, z = 0;
  bool contourStart = false; // the vertex starts a further contour (general polygons)
};

struct cMeshPolygon {
  std::vector<cMeshPolygonVertex> vertices;
  cVector3D normal{0, 0, 1};
  bool general = false; // contours and holes: tessellated
};

// The recipe of the cut element's rebuild and of the solid tools: ResetBuilder, the texture
// settings (offset (0, 0), the exchange flag as given), one primitive per polygon of at least 3
// vertices (-9 when general, else 4, 7 or 9 by vertex count) with the polygon's normal, and
// SmoothNormals when asked. The target should be empty (faces, vertices, stock, attractors).
void FillMeshFromPolygons(cAtomIndex3D &target, const std::vector<cMeshPolygon> &polygons, bool exchangeTexture,
                          bool smooth);
