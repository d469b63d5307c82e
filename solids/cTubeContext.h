// The tube and extrusion generator: a 2D section swept along a 3D polyline with raw, angle, cut
// or round joins, emitted through the current drawing interface, and its texture coordinates.
#pragma once

#include <cstdint>

// Hooks of the texture-coordinate generator, called while a surface is emitted.
using TubeBeginHook = void (*)(int32_t segment, double length);          // before every primitive
using TubeNormalHook = void (*)(double x, double y, double z);           // with every normal
using TubeVertexHook = void (*)(double x, double y, double z, int32_t index, int32_t endCode);

// The process-wide generator state (user-interface thread only). Nothing is stored between
// extrusions but the style word and the texture mode: every call regenerates the geometry through
// CurrentTrap, so screen, picking, bounds, capture and export all see the same triangles.
class cTubeContext {
public:
  // Style word: bits 0-3 join kind, then these.
  static constexpr int32_t kJoinMask = 0xF;
  static constexpr int32_t kJoinRaw = 1;
  static constexpr int32_t kJoinAngle = 2;
  static constexpr int32_t kJoinCut = 3;
  static constexpr int32_t kJoinRound = 4;
  static constexpr int32_t kEndCaps = 0x10;
  static constexpr int32_t kFacetNormals = 0x100;   // contour normal i belongs to edge i → i + 1
  static constexpr int32_t kEdgeNormals = 0x200;    // contour normal i belongs to point i
  static constexpr int32_t kPathEdgeNormals = 0x400; // normals bent into the join planes (angle join)
  static constexpr int32_t kClosedContour = 0x1000;
  static constexpr int32_t kTextureEnable = 0x10000; // SetTextureMode: the chosen generator is active
  static constexpr int32_t kSlices = 16;

  // The context, created on first use (style 0x112, 16 slices, no hooks) and never freed.
  static cTubeContext &Create();
  // Selects texture generator mode & 0xff (1 to 12; other values keep the saved one). Without
  // kTextureEnable the generator is only remembered and no coordinates are sent.
  static void SetTextureMode(int32_t mode);

  TubeBeginHook beginHook = nullptr;
  TubeNormalHook normalHook = nullptr;
  TubeVertexHook vertexHook = nullptr;
  int32_t style = 0x112;
  int32_t sliceCount = kSlices;
  double circle[kSlices][2] = {};     // the round section at the last ExtrudeCylinder radius
  double unitCircle[kSlices][2] = {}; // radius 1; also the round section's normals

  // The extrusion under way, for the texture hooks.
  int32_t contourCount = 0;
  const double *contour = nullptr;        // contourCount × (x, y)
  const double *contourNormals = nullptr; // contourCount × (x, y), or null
  const double *up = nullptr;             // (x, y, z) or null
  int32_t pathCount = 0;
  const double *path = nullptr;           // pathCount × (x, y, z)

  // Texture state.
  bool vertexSeen = false;  // a vertex was sent since the last begin hook
  int32_t segment = 0;
  double segmentLength = 0;
  double accumulatedLength = 0;
  double previousS = 0;
  double previousT = 0;
  TubeBeginHook savedBegin = nullptr;
  TubeNormalHook savedNormal = nullptr;
  TubeVertexHook savedVertex = nullptr;

private:
  cTubeContext();
};

// Sweeps the contour (n points, (x, y) pairs) along the path (m points, (x, y, z) triples). The
// first and last path points only orient the end joins; nothing is drawn below 4 path points.
// Contour normals (n pairs) and the up vector ((0, 1, 0) when null) are optional. The join kind
// and options come from the context's style word.
void ExtrudeContour(int32_t n, const double *contour, const double *normals, const double *up, int32_t m,
                    const double *path);
// A round tube of the given radius: the 16-point circle, closed, with normals in the shaded modes.
void ExtrudeCylinder(int32_t m, const double *path, int32_t unused, double radius);
void ExtrudeRawJoin(int32_t n, const double *contour, const double *normals, const double *up, int32_t m,
                    const double *path);
void ExtrudeAngleJoin(int32_t n, const double *contour, const double *normals, const double *up, int32_t m,
                      const double *path);
// Join kinds 3 (cut) and 4 (round).
void ExtrudeCutJoin(int32_t n, const double *contour, const double *normals, const double *up, int32_t m,
                    const double *path);

// The generator's tests of small lengths, as it uses them (most answers come without a square
// root; every answer is the one the lengths give).
namespace tubelength {
// Len(d) <= 1e-9 (Len(p) + Len(q)): a join cap's corner d = p - q away from the one before is the
// same corner.
bool WithinShare(const double d[3], const double p[3], const double q[3]);
// Len(b - a) <= 2e-6 Len(b + a): a path segment of no length.
bool Degenerate(const double a[3], const double b[3]);
// Len((b - a) x (c - a)) <= 1e-12 Len(b - a)^2 + 1e-300: a fillet triangle of no area.
bool NoArea(const double a[3], const double b[3], const double c[3]);
} // namespace tubelength
