// Polygon tessellation through GLU: the shared tessellator, indexed tessellation, the 2D fill helpers.
#include "cPolygTess.h"

#include "SweepTessellator.h"
#include "TessMemo.h"
#include "TraceOutput.h"
#include "cGlTrapCall.h"

#include <epoxy/gl.h>
// GLU after epoxy: epoxy provides the GL declarations GLU builds on.
#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

cPolygTess *CurrentPolygTess = nullptr;

namespace {

using TessCallback = _GLUfuncptr;

template <typename F> TessCallback AsCallback(F *function) { return reinterpret_cast<TessCallback>(function); }

void TraceTessError(GLenum code)
{
  const GLubyte *text = gluErrorString(code);
  TracePrintf("Tessellation error %u: %s\n", unsigned(code), text ? reinterpret_cast<const char *>(text) : "?");
}

// A new vertex where contours cross, written into the next store record of the polygon's owner
// (polygon data) with position, and normal and texture coordinates weighted from its neighbours.
void GLAPIENTRY SharedCombine(GLdouble coords[3], void *data[4], GLfloat weights[4], void **out, void *polygonData)
{
  cGlTrapCall *owner = polygonData ? static_cast<cGlTrapCall *>(polygonData) : CurrentTrap;
  TrapVertex &v = owner->NextTrapVertex();
  v = TrapVertex{};
  v.x = coords[0];
  v.y = coords[1];
  v.z = coords[2];
  for (int i = 0; i < 4; ++i) {
    const auto *n = static_cast<const TrapVertex *>(data[i]);
    if (!n)
      continue;
    const float w = weights[i];
    v.nx += w * n->nx;
    v.ny += w * n->ny;
    v.nz += w * n->nz;
    v.s += w * n->s;
    v.t += w * n->t;
    v.flags |= n->flags & kTrapVertexExplicitTex;
  }
  *out = &v;
}

void GLAPIENTRY SharedError(GLenum code) { TraceTessError(code); }

bool g_drawTexCoords = true;

void DrawVertex(const TrapVertex &v)
{
  if (g_drawTexCoords && (v.flags & kTrapVertexExplicitTex))
    glTexCoord2f(v.s, v.t);
  glVertex3dv(&v.x);
}

// The primitive being drawn. A fan or a strip goes to OpenGL as the separate triangles it stands
// for (same corners, same order, same last corner for flat shading): the driver joins separate
// triangles that follow one another into one draw, while every fan or strip is a draw of its own,
// which made every cap of a tube a draw. Texture coordinates carried over from one corner to the
// next in the given order would reach other corners in the triangles' order: then it goes as given.
GLenum g_drawKind = GL_TRIANGLES;
std::vector<const TrapVertex *> g_drawVertices;

void GLAPIENTRY DrawTessBegin(GLenum kind)
{
  g_drawKind = kind;
  g_drawVertices.clear();
}
void GLAPIENTRY DrawTessVertex(void *data) { g_drawVertices.push_back(static_cast<const TrapVertex *>(data)); }
void GLAPIENTRY DrawTessEnd()
{
  const std::vector<const TrapVertex *> &v = g_drawVertices;
  const size_t n = v.size();
  bool separate = (g_drawKind == GL_TRIANGLE_FAN || g_drawKind == GL_TRIANGLE_STRIP) && n >= 3;
  if (separate && g_drawTexCoords)
    for (const TrapVertex *p : v)
      if ((p->flags & kTrapVertexExplicitTex) != (v[0]->flags & kTrapVertexExplicitTex)) {
        separate = false;
        break;
      }
  if (!separate) {
    glBegin(g_drawKind);
    for (const TrapVertex *p : v)
      DrawVertex(*p);
    glEnd();
    return;
  }
  glBegin(GL_TRIANGLES);
  for (size_t i = 2; i < n; ++i) {
    if (g_drawKind == GL_TRIANGLE_FAN) {
      DrawVertex(*v[0]);
      DrawVertex(*v[i - 1]);
    } else if (i % 2 == 0) {
      DrawVertex(*v[i - 2]);
      DrawVertex(*v[i - 1]);
    } else {
      DrawVertex(*v[i - 1]);
      DrawVertex(*v[i - 2]);
    }
    DrawVertex(*v[i]);
  }
  glEnd();
}

struct TessCallbacks {
  TessCallback begin = nullptr, vertex = nullptr, end = nullptr;
  bool operator==(const TessCallbacks &) const = default;
};
const TessCallbacks kDrawingCallbacks{AsCallback(DrawTessBegin), AsCallback(DrawTessVertex), AsCallback(DrawTessEnd)};
TessCallbacks g_installed;          // what SharedTess has now
TessCallbacks g_modeCallbacks;      // what the mode installed, while a 2D fill borrows the tessellator
bool g_fillBorrowed = false;

void Install(GLUtesselator *tess, const TessCallbacks &c)
{
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, nullptr);
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, nullptr);
  gluTessCallback(tess, GLU_TESS_END_DATA, nullptr);
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG, nullptr);
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, nullptr);
  gluTessCallback(tess, GLU_TESS_BEGIN, c.begin);
  gluTessCallback(tess, GLU_TESS_VERTEX, c.vertex);
  gluTessCallback(tess, GLU_TESS_END, c.end);
  g_installed = c;
}

// The shaded mode's object, which the 2D fill helpers work on.
cGlTrapCall *FillOwner(const char *caller)
{
  cGlTrapCall *owner = DrawModeObject(6);
  if (!owner)
    TracePrintf("%s - the shaded drawing mode is not available\n", caller);
  return owner;
}

} // namespace

// ---- shared tessellator --------------------------------------------------------------------------

GLUtesselator *SharedTess()
{
  static GLUtesselator *tess = [] {
    GLUtesselator *t = gluNewTess();
    if (t) {
      gluTessCallback(t, GLU_TESS_COMBINE_DATA, AsCallback(SharedCombine));
      gluTessCallback(t, GLU_TESS_ERROR, AsCallback(SharedError));
      Install(t, kDrawingCallbacks);
    }
    return t;
  }();
  return tess;
}

void SetSharedTessCallbacks(TessCallbackFn begin, TessCallbackFn vertex, TessCallbackFn end)
{
  GLUtesselator *tess = SharedTess();
  if (!tess)
    return;
  const TessCallbacks wanted{begin, vertex, end};
  if (g_fillBorrowed) {
    g_modeCallbacks = wanted; // put in place when the 2D fill ends
    return;
  }
  Install(tess, wanted);
}

void SetSharedTessDrawing()
{
  SetSharedTessCallbacks(kDrawingCallbacks.begin, kDrawingCallbacks.vertex, kDrawingCallbacks.end);
}

void SetSharedTessTexCoords(bool on) { g_drawTexCoords = on; }

// ---- the polygon being received by the shared tessellator ------------------------------------------

namespace {

// The contours of the open polygon, collected until its end: then the sweep triangulates it, or
// it goes to GLU as it came.
struct SharedPolygon {
  bool open = false;
  cGlTrapCall *owner = nullptr;
  std::vector<TrapVertex *> vertices;
  std::vector<int32_t> ends; // one past each contour's last vertex
  std::vector<double> points;
  std::vector<int32_t> triangles;
};
SharedPolygon g_polygon;

// What GLU sends the installed callbacks, sent directly: one primitive of the given vertices
// (all of them when `order` is null, else those it lists).
void SendToInstalled(GLenum kind, const std::vector<TrapVertex *> &vertices, const std::vector<int32_t> *order)
{
  auto begin = reinterpret_cast<void(GLAPIENTRY *)(GLenum)>(g_installed.begin);
  auto vertex = reinterpret_cast<void(GLAPIENTRY *)(void *)>(g_installed.vertex);
  auto end = reinterpret_cast<void(GLAPIENTRY *)()>(g_installed.end);
  if (begin)
    begin(kind);
  if (vertex) {
    if (order)
      for (int32_t index : *order)
        vertex(vertices[size_t(index)]);
    else
      for (TrapVertex *v : vertices)
        vertex(v);
  }
  if (end)
    end();
}

// GLU keeps the vertices of a one-contour polygon aside up to this count and, when the fan of
// them from the first vertex is consistently oriented, draws that fan without its sweep.
constexpr int32_t kGluFanMaxVertices = 100;
// GLU clamps coordinates beyond this (GLU_TESS_MAX_COORD).
constexpr double kGluMaxCoord = 1.0e150;

// IsConvexFanOutline of four corners: the same operations on the same values in the same order as
// the general test below, unrolled, so the same answer for every input (overflows and NaN
// included). A quad is what most faces are.
bool IsConvexQuadOutline(const TrapVertex &v0, const TrapVertex &v1, const TrapVertex &v2, const TrapVertex &v3)
{
  for (const TrapVertex *v : {&v0, &v1, &v2, &v3})
    if (!(std::fabs(v->x) <= kGluMaxCoord && std::fabs(v->y) <= kGluMaxCoord && std::fabs(v->z) <= kGluMaxCoord))
      return false; // also NaN
  // The fan triangles (v0, v1, v2) and (v0, v2, v3): their normals f2 and f3, the polygon normal
  // as GLU finds it.
  const double x1 = v1.x - v0.x, y1 = v1.y - v0.y, z1 = v1.z - v0.z;
  const double x2 = v2.x - v0.x, y2 = v2.y - v0.y, z2 = v2.z - v0.z;
  const double x3 = v3.x - v0.x, y3 = v3.y - v0.y, z3 = v3.z - v0.z;
  const double f2[3] = {y1 * z2 - z1 * y2, z1 * x2 - x1 * z2, x1 * y2 - y1 * x2};
  const double f3[3] = {y2 * z3 - z2 * y3, z2 * x3 - x2 * z3, x2 * y3 - y2 * x3};
  // The first triangle's normal agrees with the empty sum (its dot product is a zero).
  double norm[3] = {0.0 + f2[0], 0.0 + f2[1], 0.0 + f2[2]};
  const double sign = f3[0] * norm[0] + f3[1] * norm[1] + f3[2] * norm[2] >= 0 ? 1 : -1;
  for (int k = 0; k < 3; ++k)
    norm[k] += sign * f3[k];
  if (!(f2[0] * norm[0] + f2[1] * norm[1] + f2[2] * norm[2] > 0) ||
      !(f3[0] * norm[0] + f3[1] * norm[1] + f3[2] * norm[2] > 0))
    return false;
  // The edges v0-v1, v1-v2, v2-v3, v3-v0; corner i turns from edge i - 1 to edge i.
  const double e[4][3] = {{v1.x - v0.x, v1.y - v0.y, v1.z - v0.z},
                          {v2.x - v1.x, v2.y - v1.y, v2.z - v1.z},
                          {v3.x - v2.x, v3.y - v2.y, v3.z - v2.z},
                          {v0.x - v3.x, v0.y - v3.y, v0.z - v3.z}};
  for (int i = 0; i < 4; ++i) {
    const double *e0 = e[(i + 3) & 3], *e1 = e[i];
    const double turn[3] = {e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2],
                            e0[0] * e1[1] - e0[1] * e1[0]};
    if (!(turn[0] * norm[0] + turn[1] * norm[1] + turn[2] * norm[2] > 0))
      return false;
  }
  // The edges' direction along one axis of the plane changes sign twice going round, not four
  // times.
  const double an[3] = {std::fabs(norm[0]), std::fabs(norm[1]), std::fabs(norm[2])};
  const int axis = an[0] >= an[1] ? (an[0] >= an[2] ? 1 : 0) : (an[1] >= an[2] ? 2 : 0);
  int signs[4], m = 0;
  for (int i = 0; i < 4; ++i)
    if (const int s = e[i][axis] > 0 ? 1 : e[i][axis] < 0 ? -1 : 0)
      signs[m++] = s;
  int changes = 0;
  for (int i = 0; i < m; ++i)
    changes += signs[i] != signs[i + 1 == m ? 0 : i + 1];
  return changes <= 2;
}

} // namespace

bool IsConvexFanOutline(const TrapVertex *const *vertices, int32_t n)
{
  return n == 4 ? IsConvexQuadOutline(*vertices[0], *vertices[1], *vertices[2], *vertices[3])
                : IsConvexFanOutlineInGeneral(vertices, n);
}

bool IsConvexFanOutlineInGeneral(const TrapVertex *const *vertices, int32_t n)
{
  if (n < 3 || n > kGluFanMaxVertices)
    return false;
  for (int32_t i = 0; i < n; ++i) {
    const TrapVertex &v = *vertices[i];
    if (!(std::fabs(v.x) <= kGluMaxCoord && std::fabs(v.y) <= kGluMaxCoord && std::fabs(v.z) <= kGluMaxCoord))
      return false; // also NaN
  }
  // The polygon normal as GLU finds it: the sum of the fan triangles' normals from the first
  // vertex, each turned to agree with the sum so far.
  const TrapVertex &o = *vertices[0];
  double fan[kGluFanMaxVertices][3]; // the fan triangles' normals, from the third vertex on
  double norm[3] = {0, 0, 0};
  for (int32_t i = 2; i < n; ++i) {
    const TrapVertex &p = *vertices[i - 1], &c = *vertices[i];
    const double xp = p.x - o.x, yp = p.y - o.y, zp = p.z - o.z;
    const double xc = c.x - o.x, yc = c.y - o.y, zc = c.z - o.z;
    double *f = fan[i];
    f[0] = yp * zc - zp * yc;
    f[1] = zp * xc - xp * zc;
    f[2] = xp * yc - yp * xc;
    const double sign = f[0] * norm[0] + f[1] * norm[1] + f[2] * norm[2] >= 0 ? 1 : -1;
    for (int k = 0; k < 3; ++k)
      norm[k] += sign * f[k];
  }
  // Every fan triangle strictly on the normal's side: GLU then draws the fan in the given order.
  for (int32_t i = 2; i < n; ++i) {
    const double *f = fan[i];
    if (!(f[0] * norm[0] + f[1] * norm[1] + f[2] * norm[2] > 0))
      return false;
  }
  // Strictly convex: every corner turns the same way about the normal, and the edges go round
  // once (their direction along one axis of the plane changes sign twice, not 2k times).
  const double an[3] = {std::fabs(norm[0]), std::fabs(norm[1]), std::fabs(norm[2])};
  const int axis = an[0] >= an[1] ? (an[0] >= an[2] ? 1 : 0) : (an[1] >= an[2] ? 2 : 0); // an axis in the plane
  int changes = 0, lastSign = 0;
  for (int32_t i = 0; i < n; ++i) {
    const TrapVertex &a = *vertices[i == 0 ? n - 1 : i - 1], &b = *vertices[i], &c = *vertices[i + 1 == n ? 0 : i + 1];
    const double e0[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e1[3] = {c.x - b.x, c.y - b.y, c.z - b.z};
    const double turn[3] = {e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2],
                            e0[0] * e1[1] - e0[1] * e1[0]};
    if (!(turn[0] * norm[0] + turn[1] * norm[1] + turn[2] * norm[2] > 0))
      return false;
    const int sign = e1[axis] > 0 ? 1 : e1[axis] < 0 ? -1 : 0;
    if (sign != 0) {
      if (lastSign != 0 && sign != lastSign)
        ++changes;
      lastSign = sign;
    }
  }
  // The wrap from the last edge with a direction to the first one.
  for (int32_t i = 0; i < n; ++i) {
    const TrapVertex &b = *vertices[i], &c = *vertices[i + 1 == n ? 0 : i + 1];
    const double d = axis == 0 ? c.x - b.x : axis == 1 ? c.y - b.y : c.z - b.z;
    const int sign = d > 0 ? 1 : d < 0 ? -1 : 0;
    if (sign != 0) {
      if (sign != lastSign)
        ++changes;
      break;
    }
  }
  return changes <= 2;
}

namespace {

// The vertices' positions, x, y, z one after the other.
void GatherPoints(const std::vector<TrapVertex *> &vertices, std::vector<double> &points)
{
  points.resize(3 * vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    points[3 * i] = vertices[i]->x;
    points[3 * i + 1] = vertices[i]->y;
    points[3 * i + 2] = vertices[i]->z;
  }
}

// Sends a memo's record of the polygon's outline as GLU sent it when it was recorded.
void ReplayTessRecord(const cTessRecord &record, const std::vector<TrapVertex *> &vertices, cGlTrapCall *owner)
{
  auto begin = reinterpret_cast<void(GLAPIENTRY *)(GLenum)>(g_installed.begin);
  auto vertex = reinterpret_cast<void(GLAPIENTRY *)(void *)>(g_installed.vertex);
  auto end = reinterpret_cast<void(GLAPIENTRY *)()>(g_installed.end);
  const int32_t n = int32_t(vertices.size());
  static std::vector<TrapVertex *> made;
  made.assign(record.combines.size(), nullptr);
  auto at = [&](int32_t ref) -> TrapVertex * {
    if (ref <= 0)
      return nullptr;
    if (ref <= n)
      return vertices[size_t(ref - 1)];
    return size_t(ref - n - 1) < made.size() ? made[size_t(ref - n - 1)] : nullptr;
  };
  for (const cTessEvent &e : record.events) {
    switch (e.kind) {
    case cTessEvent::kBegin:
      if (begin)
        begin(GLenum(e.value));
      break;
    case cTessEvent::kVertex:
      if (vertex)
        vertex(at(e.value));
      break;
    case cTessEvent::kEnd:
      if (end)
        end();
      break;
    case cTessEvent::kCombine: {
      const cTessCombine &c = record.combines[size_t(e.value)];
      GLdouble coords[3] = {c.coords[0], c.coords[1], c.coords[2]};
      void *data[4] = {at(c.refs[0]), at(c.refs[1]), at(c.refs[2]), at(c.refs[3])};
      GLfloat weights[4] = {c.weights[0], c.weights[1], c.weights[2], c.weights[3]};
      void *out = nullptr;
      SharedCombine(coords, data, weights, &out, owner);
      made[size_t(e.value)] = static_cast<TrapVertex *>(out);
      break;
    }
    case cTessEvent::kError:
      SharedError(GLenum(e.value));
      break;
    }
  }
}

} // namespace

void SharedTessBeginPolygon(cGlTrapCall *owner)
{
  g_polygon.open = SharedTess() != nullptr;
  g_polygon.owner = owner ? owner : CurrentTrap;
  g_polygon.vertices.clear();
  g_polygon.ends.clear();
}

void SharedTessContour()
{
  if (!g_polygon.open)
    return;
  const int32_t n = int32_t(g_polygon.vertices.size());
  if (!g_polygon.ends.empty() && g_polygon.ends.back() == n)
    return; // the contour before was empty
  if (n > 0)
    g_polygon.ends.push_back(n);
}

void SharedTessVertex(TrapVertex &vertex)
{
  if (g_polygon.open)
    g_polygon.vertices.push_back(&vertex);
}

void SharedTessEndPolygon()
{
  GLUtesselator *tess = SharedTess();
  if (!g_polygon.open || !tess)
    return;
  g_polygon.open = false;
  std::vector<TrapVertex *> &vertices = g_polygon.vertices;
  const int32_t n = int32_t(vertices.size());
  if (n == 0)
    return;
  if (g_polygon.ends.empty() || g_polygon.ends.back() != n)
    g_polygon.ends.push_back(n);
  if (n >= kSweepTessellateFrom) {
    std::vector<double> &points = g_polygon.points;
    GatherPoints(vertices, points);
    if (SweepTessellate(points, g_polygon.ends, g_polygon.triangles)) {
      // The callbacks installed on the tessellator receive what GLU would have sent them.
      SendToInstalled(GL_TRIANGLES, vertices, &g_polygon.triangles);
      return;
    }
  } else if (g_polygon.ends.size() == 1 && IsConvexFanOutline(vertices.data(), n)) {
    // GLU would draw its fan: the same primitive, without GLU's set-up and checks.
    SendToInstalled(n > 3 ? GL_TRIANGLE_FAN : GL_TRIANGLES, vertices, nullptr);
    return;
  }
  // What GLU makes of the outline, from the memo (recorded now when it has none), sent as GLU
  // would: its combines write the owner's records, its primitives reach the installed callbacks.
  std::vector<double> &points = g_polygon.points;
  if (n < kSweepTessellateFrom) // else the sweep's attempt gathered them
    GatherPoints(vertices, points);
  const std::shared_ptr<const cTessRecord> record =
      MemoTessellation(points.data(), n, g_polygon.ends.data(), int32_t(g_polygon.ends.size()));
  if (record)
    ReplayTessRecord(*record, vertices, g_polygon.owner);
}

void GlTessContour()
{
  cGlTrapCall *owner = FillOwner("GlTessContour");
  GLUtesselator *tess = SharedTess();
  if (!owner || !tess)
    return;
  if (!owner->polygonOpen) {
    owner->polygonOpen = true;
    owner->ringIndex = 0;
    if (!g_fillBorrowed && !(g_installed == kDrawingCallbacks)) {
      g_modeCallbacks = g_installed;
      g_fillBorrowed = true;
      Install(tess, kDrawingCallbacks);
    }
    SharedTessBeginPolygon(owner);
  }
  SharedTessContour();
}

void GlTessVertex2D(double x, double y)
{
  cGlTrapCall *owner = DrawModeObject(6);
  GLUtesselator *tess = SharedTess();
  if (!owner || !owner->polygonOpen || !tess) {
    glVertex3d(x, y, 0);
    return;
  }
  TrapVertex &v = owner->NextTrapVertex();
  v.x = x;
  v.y = y;
  v.z = 0;
  v.nx = owner->normal[0];
  v.ny = owner->normal[1];
  v.nz = owner->normal[2];
  v.s = owner->s;
  v.t = owner->t;
  v.flags = owner->texGen ? 0 : kTrapVertexExplicitTex;
  SharedTessVertex(v);
}

void GlTessEndPolygon()
{
  cGlTrapCall *owner = FillOwner("GlTessEndPolygon");
  GLUtesselator *tess = SharedTess();
  if (!owner || !tess || !owner->polygonOpen)
    return;
  const bool texCoords = g_drawTexCoords;
  g_drawTexCoords = true; // a 2D fill draws its texture coordinates whatever the mode
  SharedTessEndPolygon();
  g_drawTexCoords = texCoords;
  owner->polygonOpen = false;
  owner->ringIndex = 0;
  if (g_fillBorrowed) {
    g_fillBorrowed = false;
    Install(tess, g_modeCallbacks);
  }
}

// ---- indexed tessellation ---------------------------------------------------------------------------

// Vertex data of the indexed tessellator are store indices + 1, so that null stays "no vertex"
// in the combine callback.
namespace {
inline void *IndexData(int32_t index) { return reinterpret_cast<void *>(static_cast<intptr_t>(index) + 1); }
inline int32_t DataIndex(void *data) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(data) - 1); }
} // namespace

cPolygTess::cPolygTess() = default;

// GLU's tessellator, made when an outline first needs it (fans and sweeps do without).
bool cPolygTess::MakeGluTess()
{
  if (tess)
    return true;
  tess = gluNewTess();
  if (!tess)
    return false;
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, AsCallback(OnBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, AsCallback(OnVertex));
  gluTessCallback(tess, GLU_TESS_END_DATA, AsCallback(OnEnd));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, AsCallback(OnCombine));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, AsCallback(OnError));
  return true;
}

cPolygTess::~cPolygTess()
{
  if (tess)
    gluDeleteTess(tess);
}

void cPolygTess::OnBegin(unsigned kind, void *self)
{
  auto *p = static_cast<cPolygTess *>(self);
  p->currentKind = static_cast<int32_t>(kind);
  p->currentFirst = static_cast<int32_t>(p->indices.size());
}

void cPolygTess::OnVertex(void *data, void *self) { static_cast<cPolygTess *>(self)->indices.push_back(DataIndex(data)); }

void cPolygTess::OnEnd(void *self)
{
  auto *p = static_cast<cPolygTess *>(self);
  const int32_t count = static_cast<int32_t>(p->indices.size()) - p->currentFirst;
  if (count >= 3)
    p->primitives.push_back({p->currentKind, p->currentFirst, count});
  else
    p->indices.resize(p->currentFirst); // fewer than three indices make no face
}

void cPolygTess::OnCombine(const double coords[3], void *data[4], const float weights[4], void **out, void *self)
{
  auto *p = static_cast<cPolygTess *>(self);
  const int32_t index = p->vertexCount++;
  cTrapVertexStore &store = TrapVertices();
  TrapVertex v;
  v.x = coords[0];
  v.y = coords[1];
  v.z = coords[2];
  for (int i = 0; i < 4; ++i) {
    if (!data[i])
      continue;
    const TrapVertex &n = store.At(DataIndex(data[i]));
    const float w = weights[i];
    v.nx += w * n.nx;
    v.ny += w * n.ny;
    v.nz += w * n.nz;
    v.s += w * n.s;
    v.t += w * n.t;
    v.flags |= n.flags & kTrapVertexExplicitTex;
  }
  store.At(index) = v;
  *out = IndexData(index);
}

void cPolygTess::OnError(unsigned code, void *self)
{
  static_cast<cPolygTess *>(self)->error = true;
  TraceTessError(code);
}

bool cPolygTess::Tessellate(int32_t n)
{
  CurrentPolygTess = this;
  primitives.clear();
  indices.clear();
  error = false;
  swept = false;
  vertexCount = n > 0 ? n : 0;
  if (n <= 0)
    return true;
  cTrapVertexStore &store = TrapVertices();
  store.At(n - 1); // grow once before GLU holds any record
  if ((swept = TessellateBySweep(n)))
    return true;
  if (TessellateAsFan(n))
    return true;
  if (!MakeGluTess()) {
    TracePrintf("Tessellation - no GLU tessellator\n");
    return false;
  }
  gluTessBeginPolygon(tess, this);
  gluTessBeginContour(tess);
  for (int32_t i = 0; i < n; ++i) {
    TrapVertex &v = store.At(i);
    if (i > 0 && (v.flags & kTrapVertexContourStart)) {
      gluTessEndContour(tess);
      gluTessBeginContour(tess);
    }
    gluTessVertex(tess, &v.x, IndexData(i));
  }
  gluTessEndContour(tess);
  gluTessEndPolygon(tess);
  return !error;
}

bool cPolygTess::TessellateAsFan(int32_t n)
{
  if (n > kGluFanMaxVertices)
    return false;
  cTrapVertexStore &store = TrapVertices();
  if (n == 4) {
    const TrapVertex &v0 = store.At(0), &v1 = store.At(1), &v2 = store.At(2), &v3 = store.At(3);
    if (((v1.flags | v2.flags | v3.flags) & kTrapVertexContourStart) || !IsConvexQuadOutline(v0, v1, v2, v3))
      return false;
  } else {
    const TrapVertex *vertices[kGluFanMaxVertices] = {};
    for (int32_t i = 0; i < n; ++i) {
      vertices[i] = &store.At(i);
      if (i > 0 && (vertices[i]->flags & kTrapVertexContourStart))
        return false;
    }
    if (!IsConvexFanOutlineInGeneral(vertices, n))
      return false;
  }
  // GLU would emit the fan of them in their order: the same primitive, without GLU's set-up.
  for (int32_t i = 0; i < n; ++i)
    indices.push_back(i);
  primitives.push_back({n > 3 ? GL_TRIANGLE_FAN : GL_TRIANGLES, 0, n});
  return true;
}

bool cPolygTess::TessellateBySweep(int32_t n)
{
  if (n < kSweepTessellateFrom)
    return false;
  cTrapVertexStore &store = TrapVertices();
  std::vector<double> &points = sweepPoints;
  std::vector<int32_t> &ends = sweepEnds;
  points.resize(3 * size_t(n));
  ends.clear();
  for (int32_t i = 0; i < n; ++i) {
    const TrapVertex &v = store.At(i);
    if (i > 0 && (v.flags & kTrapVertexContourStart))
      ends.push_back(i);
    points[3 * size_t(i)] = v.x;
    points[3 * size_t(i) + 1] = v.y;
    points[3 * size_t(i) + 2] = v.z;
  }
  ends.push_back(n);
  if (!SweepTessellate(points, ends, indices)) {
    indices.clear();
    return false;
  }
  if (!indices.empty())
    primitives.push_back({GL_TRIANGLES, 0, int32_t(indices.size())});
  return true;
}

bool TessellatePolygon(cPolygTess &out, int32_t n, int32_t *ringIndex)
{
  if (ringIndex)
    *ringIndex = 0;
  return out.Tessellate(n);
}
