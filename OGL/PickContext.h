// Pick-point contexts (the sink of every element's points), the point-matrix chain, and the small
// drawing aids the views share: hit sorting, markers, contrast colour and overlays.
#pragma once

#include "GlProjection.h"
#include "cMatrix3D.h"

#include <cstdint>

class cAtom;

// ---- pick contexts ----------------------------------------------------------------------------
//
// A view that wants the points of elements (the nearest point to a click, a checksum, a snap)
// opens a context with PushPickContext, lets the elements enumerate (each point reaches
// EmitPickPoint), reads the innermost context's best element, point and value, and closes it with
// PopPickContext. Up to three contexts nest (a 2D frame picking in the 3D view it shows); every
// point goes through the callback of the outermost one, working on the innermost context.
// User-interface thread only; nothing here is locked.
//
// Coordinate spaces, the one convention of every pick path:
// - A pick point is a world point: a point of the space that the model-view matrix captured by
//   the innermost context (the view's camera) maps to eye space. EmitPickPoint receives world
//   points (an element placed by a matrix pushes it on the point-matrix chain, and EmitPickPoint
//   applies the chain), every callback receives world points, and bestPoint is a world point.
// - NearestPointCallback projects a world point with the context's clip matrix (camera
//   model-view x projection) and measures in normalised device units from the pick point.
// - The snapping mode (mode 3) sees vertices in the space of the current OpenGL model-view (the
//   camera times the element's own transforms) and hands them on as world points, through the
//   inverse of the camera the innermost context captured: a view snaps by opening the context
//   with its camera applied and drawing the elements under that same camera.
// So a click on the pixel of an element's vertex finds that vertex at distance 0, whether the
// point came from the element's point enumeration or from its drawing in mode 3.

inline constexpr int32_t kMaxPickDepth = 3;
inline constexpr double kNoPickValue = 1e99; // bestValue of a context that has seen no point

// A point sink: world point and the 32-bit word the element passed (0 or the vertex's flags).
using PickCallbackFn = bool (*)(float x, float y, float z, uint32_t word);

struct PickContext {
  float windowX = 0, windowY = 0; // pick point in OpenGL window coordinates (y up)
  float ndcX = 0, ndcY = 0;       // the same point in normalised device coordinates
  cGlProjection projection;       // captured when the context was opened
  cAtom *bestElement = nullptr;   // element of the best point so far
  cAtom *currentElement = nullptr; // element being enumerated (SetPickElement)
  float bestPoint[3] = {0, 0, 0};
  double bestValue = kNoPickValue; // best distance, or the running sum of the spread callback
};

extern PickContext PickContexts[kMaxPickDepth];
extern int32_t PickDepth;           // open contexts, 0 to 3; the innermost is PickContexts[PickDepth - 1]
extern PickCallbackFn PickCallback; // callback of the outermost open context

// What PushPickContext answers. A refused push (three contexts already open) gives a token that
// is not Open(); popping it does nothing, so the caller's close never ends an outer context.
class cPickToken {
public:
  cPickToken() = default;
  bool Open() const { return level > 0; }
  int32_t Level() const { return level; } // 1 to 3 for an open context, 0 when refused

private:
  friend cPickToken PushPickContext(float, float, PickCallbackFn, const cGlProjection *);
  explicit cPickToken(int32_t level) : level(level) {}
  int32_t level = 0;
};

// Opens a context at window point (x, y) (y counted from the bottom). The callback is taken only
// when no context is open. The projection is captured from the current OpenGL matrices and
// viewport, or copied from `projection` when given (a caller without a context, or one that picks
// in a view other than the current one); without either, the identity over a 1 x 1 viewport.
// Refused (a closed token, nothing changed) when three contexts are open.
cPickToken PushPickContext(float x, float y, PickCallbackFn callback, const cGlProjection *projection = nullptr);
// Closes the innermost context when `token` is the one its push gave. A refused token does
// nothing and answers true. Any other token (a pop out of order, or with nothing open) is a
// caller's fault: nothing is closed, a trace line says so, and false is answered.
bool PopPickContext(cPickToken token);
// The innermost open context, or null.
PickContext *InnermostPickContext();
// Counts the pushes and pops so far (a cache keyed by the innermost context knows when it changed).
uint64_t PickContextChanges();

// Closes its context at the end of a scope.
class cPickScope {
public:
  cPickScope(float x, float y, PickCallbackFn callback, const cGlProjection *projection = nullptr)
      : token(PushPickContext(x, y, callback, projection))
  {
  }
  ~cPickScope() { PopPickContext(token); }
  cPickScope(const cPickScope &) = delete;
  cPickScope &operator=(const cPickScope &) = delete;

  bool Open() const { return token.Open(); }
  // The context this scope opened (valid while the scope lives), or null when refused.
  PickContext *Context() const { return token.Open() ? &PickContexts[token.Level() - 1] : nullptr; }

private:
  cPickToken token;
};

// Element enumeration: the core's SetPickElement (PickHost.h) reaches the innermost context through
// the host that InstallPickContextHost installs; PushPickContext installs it when no host is.
void InstallPickContextHost();

// The sink of every point of every element. With no context open: false, nothing done. Otherwise
// the point is carried through CurrentPointMatrix (row vector (x, y, z, 1), no division) and
// handed with `word` to PickCallback, whose answer is returned.
bool EmitPickPoint(float x, float y, float z, uint32_t word = 0);

// Nearest point to the pick point in normalised device units (the callback of clicks). Points
// whose homogeneous w is 0 are ignored; on a tie the earlier point stays. Answers true.
bool NearestPointCallback(float x, float y, float z, uint32_t word);
// Sum of the squared distances of every point from the first one (the element checksum). Answers true.
bool SpreadPointCallback(float x, float y, float z, uint32_t word);

// ---- the point-matrix chain -------------------------------------------------------------------

struct PointMatrixNode {
  cMatrix3D matrix;                   // element-to-world of the points being enumerated
  PointMatrixNode *previous = nullptr;
};
extern PointMatrixNode *CurrentPointMatrix; // innermost node, null outside matrix-placed enumerations

// Pushes `elementMatrix` × current (the matrix alone when the chain is empty).
void PushPointMatrix(const cMatrix3D &elementMatrix);
// Drops the innermost node; nothing (and a trace line) on an empty chain.
void PopPointMatrix();

// ---- selection hits -----------------------------------------------------------------------------

// One record of the OpenGL selection buffer as the rectangle pick writes it (one name per hit).
struct SelectionHit {
  uint32_t nameCount; // 1
  uint32_t minDepth;
  uint32_t maxDepth;
  uint32_t name;      // the element's serial number
};
static_assert(sizeof(SelectionHit) == 16);

// Sorts `count` hit records in place, nearest first: ascending by minimum + maximum depth as
// single-precision values; records with equal keys keep their order.
void SortSelectionHits(uint32_t *hits, int32_t count);

// ---- markers and overlays (need a current context) ----------------------------------------------

// These aids read "VISI_XOR_MODE" and "VISI_WHITE_ON_BLACK" from ProgramSettings().

// Line stipple off, colour black, 2D dashes back to line style 1 at width 0.
void ResetLineStyle();
// A filled polygon of 32 vertices around (x, y).
void DrawDisc2D(double x, double y, double r);
// Grey level and colour that contrast with the background (white on black when the setting is on).
void SetContrastColor();
// Raster position at the window's lower-left corner, for pixel copies.
void BeginOverlay2D();
// Inverted drawing (COPY_INVERTED) when the XOR setting is on.
void BeginInvertDrawing();
// The rubber band: a XOR rectangle in window pixels, y counted from the top. Drawing the same
// rectangle twice restores the picture.
void DrawXorRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
