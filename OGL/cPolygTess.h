// Polygon tessellation: the shared GLU tessellator of the drawing modes, indexed tessellation into the vertex store, the 2D fill helpers.
#pragma once

#include "TrapVertex.h"

#include <cstdint>
#include <vector>

class GLUtesselator;
class cGlTrapCall;

// ---- the shared tessellator of the drawing modes --------------------------------------------------

// The one GLU tessellator of the drawing modes, created on first use and kept for the process
// (winding rule odd, the GLU default). It comes with everything it needs to draw: a combine
// callback, so crossing and touching contours fill, an error callback that traces, and begin,
// vertex and end callbacks that draw with OpenGL (glBegin, the record's explicit texture
// coordinates, glVertex, glEnd). A mode that wants its triangles otherwise installs its own
// begin, vertex and end callbacks with SetSharedTessCallbacks when it becomes current. Its vertex
// data are TrapVertex pointers.
GLUtesselator *SharedTess();
using TessCallbackFn = void (*)();
// Installs a mode's begin (GLenum), vertex (TrapVertex *) and end callbacks on SharedTess (their
// data forms and the edge-flag callback cleared, so GLU also emits strips and fans).
void SetSharedTessCallbacks(TessCallbackFn begin, TessCallbackFn vertex, TessCallbackFn end);
// Installs the OpenGL drawing callbacks described above.
void SetSharedTessDrawing();
// Whether those drawing callbacks send the vertices' explicit texture coordinates (on unless a
// mode turns them off). A mode under which no texture shows turns them off for its polygons: a
// texture coordinate inside a primitive when the primitives before had none makes the driver
// re-lay its vertex buffer and draw what it held, one draw more for each polygon.
void SetSharedTessTexCoords(bool on);
// A polygon for SharedTess, received contour by contour, vertex by vertex, and tessellated when it
// ends: outlines of kSweepTessellateFrom vertices or more whose contours neither cross nor touch
// by the sweep (the installed begin callback gets GL_TRIANGLES, the vertex callback each
// triangle's vertices), small convex one-contour outlines (IsConvexFanOutline) as the fan GLU
// would make of them, without GLU, the others by GLU. Vertices that GLU's combine callback makes
// where contours cross are written into the owner's next vertex-store records (owner null: the
// current mode). The vertices must stay where they are until the polygon has ended.
void SharedTessBeginPolygon(cGlTrapCall *owner);
void SharedTessContour();                  // starts the next contour (an empty one is dropped)
void SharedTessVertex(TrapVertex &vertex); // data and coordinates of the next vertex
void SharedTessEndPolygon();

// Whether the n vertices of a one-contour outline are drawn by GLU as the fan of them in their
// order (GL_TRIANGLE_FAN, GL_TRIANGLES for three): at most 100 of them (GLU's own limit for that
// case), finite, every fan triangle from the first vertex oriented along GLU's polygon normal
// with an area, and strictly convex (every corner turning the same way, the edges going round
// once). Collinear or repeated vertices, bends and stars answer false.
bool IsConvexFanOutline(const TrapVertex *const *vertices, int32_t n);
// The same test without the shortcut for four vertices (which must answer as it does).
bool IsConvexFanOutlineInGeneral(const TrapVertex *const *vertices, int32_t n);

// The fill helpers of 2D elements, working on the state of the shaded mode's object (mode 6):
// its polygon-open flag, its ring index, normal, texture coordinates and generation flag.
// Without that object they trace and draw nothing. Their polygons always draw with OpenGL,
// whatever mode installed its callbacks last (and whether or not a mode ever began); the mode's
// callbacks are put back when the polygon ends.
void GlTessContour();                 // opens the polygon or starts its next contour
void GlTessVertex2D(double x, double y); // outside an open polygon: an ordinary vertex at z = 0
void GlTessEndPolygon();              // closes the polygon and sets the ring index back to 0

// ---- indexed tessellation -------------------------------------------------------------------------

// One primitive that GLU emitted: `count` indices starting at `first` in cPolygTess::indices.
struct cTessPrimitive {
  int32_t kind = 0;  // GL_TRIANGLES, GL_TRIANGLE_STRIP or GL_TRIANGLE_FAN
  int32_t first = 0;
  int32_t count = 0;
};

// Collects what GLU makes of one polygon as primitives of indices into the vertex store
// (TrapVertices()). Lives for one polygon, on the stack of the operation that tessellates.
class cPolygTess {
public:
  cPolygTess();
  virtual ~cPolygTess();
  cPolygTess(const cPolygTess &) = delete;
  cPolygTess &operator=(const cPolygTess &) = delete;

  // Tessellates the store's records 0 to n - 1 (flag bit 0: the record starts a new contour).
  // Outlines of 128 vertices or more whose contours neither cross nor touch go through a sweep of
  // our own (SweepTessellator.h: O(n log n), one GL_TRIANGLES primitive), small convex one-contour
  // outlines (IsConvexFanOutline) become the fan GLU would make of them; the others go through
  // GLU, whose sweep handles everything but slows down quadratically on large star- and
  // comb-like outlines (and is quicker on small ones).
  // Vertices made where contours cross are appended to the store as records n, n + 1, ...
  // (positions at the crossing, normal and texture coordinates weighted from the four
  // neighbours). Answers false when GLU reported an error (traced); what it emitted is kept.
  bool Tessellate(int32_t n);

  // Calls f(a, b, c) for each triangle of the primitive list, strips and fans keeping their
  // orientation.
  template <typename F> void ForEachTriangle(F &&f) const;

  int32_t vertexCount = 0;              // store records in use, crossings included
  std::vector<cTessPrimitive> primitives;
  std::vector<int32_t> indices;         // indices of all primitives, in order
  bool error = false;                   // GLU reported an error
  bool swept = false;                   // the last polygon went through the sweep, not GLU

private:
  static void OnBegin(unsigned kind, void *self);
  static void OnVertex(void *data, void *self);
  static void OnEnd(void *self);
  static void OnCombine(const double coords[3], void *data[4], const float weights[4], void **out, void *self);
  static void OnError(unsigned code, void *self);
  bool TessellateBySweep(int32_t n);
  bool TessellateAsFan(int32_t n);
  bool MakeGluTess();

  int32_t currentKind = 0;
  int32_t currentFirst = 0;
  GLUtesselator *tess = nullptr;
  std::vector<double> sweepPoints;  // the sweep's input, kept between calls
  std::vector<int32_t> sweepEnds;
};

// The cPolygTess that the last tessellation filled.
extern cPolygTess *CurrentPolygTess;

// Tessellates the store's records 0 to n - 1 into `out` and sets the caller's ring index (when
// given) back to 0; the records stay where they are.
bool TessellatePolygon(cPolygTess &out, int32_t n, int32_t *ringIndex = nullptr);

template <typename F> void cPolygTess::ForEachTriangle(F &&f) const
{
  constexpr int32_t kTriangles = 0x0004, kStrip = 0x0005, kFan = 0x0006;
  for (const cTessPrimitive &p : primitives) {
    const int32_t *I = indices.data() + p.first;
    const int32_t m = p.count;
    if (p.kind == kTriangles) {
      for (int32_t j = 0; j + 2 < m; j += 3)
        f(I[j], I[j + 1], I[j + 2]);
    } else if (p.kind == kStrip) {
      for (int32_t j = 2; j < m; ++j) {
        if (j % 2 == 0)
          f(I[j - 1], I[j], I[j - 2]);
        else
          f(I[j], I[j - 1], I[j - 2]);
      }
    } else if (p.kind == kFan) {
      for (int32_t j = 2; j < m; ++j)
        f(I[0], I[j - 1], I[j]);
    }
  }
}
