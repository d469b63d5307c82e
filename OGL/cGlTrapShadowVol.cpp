// The shadow-volume mode: triangles become stencil volumes shaded from one point light.
#include "cGlTrapShadowVol.h"

#include "Planes.h"
#include "ProgramSettings.h"
#include "cColor3D.h"
#include "cGlTrapLit.h"
#include "cPolygTess.h"

#include <epoxy/gl.h>

#include <algorithm>

// Turns each triangle of a drawing into a closed volume that runs from the triangle to infinity,
// away from one point light, and counts its faces in the stencil buffer. BeginMode settles the
// stencil technique; SetLightPosition has to precede the vertices, because each is extruded from
// the light as it arrives. Begin sets the primitive kind, Vertex3d stores a near and a far point,
// and End splits the primitive and hands each triangle to DrawVolume. Contour polygons pass
// through the shared tessellator first, whose callbacks re-enter the same Begin, Vertex3d and End
// through CurrentTrap.
cGlTrapShadowVol::StencilForm cGlTrapShadowVol::forcedForm = cGlTrapShadowVol::kStencilAuto;

namespace {

constexpr float kPlaneEpsilon = 1.0f / 8388608.0f; // 2^-23

using TessCallback = void (*)();
template <typename F> TessCallback AsCallback(F *function) { return reinterpret_cast<TessCallback>(function); }

// The tessellator's triangles come back into the current mode.
void TessBegin(GLenum kind)
{
  if (auto *mode = dynamic_cast<cGlTrapShadowVol *>(CurrentTrap))
    mode->Begin(int32_t(kind));
}
// The tessellator calls a vertex callback as one taking an untyped pointer: declared so, or the call
// is through a pointer to another function type.
void TessVertex(void *data)
{
  const auto *v = static_cast<const TrapVertex *>(data);
  CurrentTrap->Vertex3d(v->x, v->y, v->z, false);
}
void TessEnd() { CurrentTrap->End(); }

bool SeparateStencilAvailable()
{
  return epoxy_gl_version() >= 20 || epoxy_has_gl_extension("GL_ATI_separate_stencil");
}
bool TwoSideStencilAvailable()
{
  return epoxy_has_gl_extension("GL_EXT_stencil_two_side") && epoxy_has_gl_extension("GL_EXT_stencil_wrap");
}

} // namespace

// Fewer than three vertices or an unknown kind gives an empty list, and leftover vertices are
// dropped: six vertices of kQuads give one quad, {0,1,2} and {0,2,3}. A strip of four gives
// {1,0,2} and {1,2,3}; swapping on alternate triangles keeps their winding alike.
std::vector<std::array<int32_t, 3>> cGlTrapShadowVol::Triangles(int32_t kind, int32_t count)
{
  std::vector<std::array<int32_t, 3>> out;
  if (count < 3)
    return out;
  switch (kind) {
  case kTriangles:
    for (int32_t i = 0; i + 2 < count; i += 3)
      out.push_back({i, i + 1, i + 2});
    break;
  case kStrip:
  case kQuadStrip:
    for (int32_t i = 2; i < count; ++i)
      out.push_back(i % 2 == 0 ? std::array<int32_t, 3>{i - 1, i - 2, i} : std::array<int32_t, 3>{i - 2, i - 1, i});
    break;
  case kFan:
    for (int32_t i = 2; i < count; ++i)
      out.push_back({0, i - 1, i});
    break;
  case kQuads:
    for (int32_t o = 0; o + 3 < count; o += 4) {
      out.push_back({o, o + 1, o + 2});
      out.push_back({o, o + 2, o + 3});
    }
    break;
  default:
    break;
  }
  return out;
}

void cGlTrapShadowVol::BeginMode()
{
  glEnable(GL_STENCIL_TEST);
  const bool separate = SeparateStencilAvailable();
  const bool twoSide = TwoSideStencilAvailable();
  form = separate ? kStencilSeparate : twoSide ? kStencilTwoSide : kStencilTwoPasses;
  // A forced form is taken only when the context offers it; otherwise the automatic choice stands.
  // Two passes need no extension, so that form can be forced anywhere.
  if (forcedForm == kStencilTwoPasses || (forcedForm == kStencilTwoSide && twoSide) ||
      (forcedForm == kStencilSeparate && separate))
    form = forcedForm;
  switch (form) {
  case kStencilSeparate:
    glDisable(GL_CULL_FACE);
    glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    break;
  case kStencilTwoSide:
    glDisable(GL_CULL_FACE);
    glActiveStencilFaceEXT(GL_BACK);
    // The operation goes to the face made active just before. One draw sends both faces in no
    // fixed order, so the counts must wrap: in an 8-bit stencil 0 goes down to 255 and back up to
    // 0, where a clamped count would lose the step.
    glStencilOp(GL_KEEP, GL_DECR_WRAP, GL_KEEP);
    glActiveStencilFaceEXT(GL_FRONT);
    glStencilOp(GL_KEEP, GL_INCR_WRAP, GL_KEEP);
    glEnable(GL_STENCIL_TEST_TWO_SIDE_EXT);
    break;
  default:
    glEnable(GL_CULL_FACE);
    break;
  }
  glFrontFace(GL_CCW);
  polygonOpen = false;
  count = 0;
  kind = kNone;
  ringIndex = 0;
  matrixStale = true;
  volumesDrawn = 0;
  // From here until EndMode the shared tessellator delivers to this mode instead of drawing.
  if (SharedTess())
    SetSharedTessCallbacks(AsCallback(TessBegin), AsCallback(TessVertex), AsCallback(TessEnd));
}

void cGlTrapShadowVol::EndMode()
{
  if (form == kStencilTwoSide)
    glDisable(GL_STENCIL_TEST_TWO_SIDE_EXT);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  if (polygonOpen) { // a polygon left open by a failed drawing: the tessellator forgets it
    polygonOpen = false;
    SharedTessEndPolygon();
  }
  SetSharedTessDrawing();
}

void cGlTrapShadowVol::LoadIdentity()
{
  glLoadIdentity();
  matrixStale = true;
}
void cGlTrapShadowVol::LoadMatrix(const double m[16])
{
  glLoadMatrixd(m);
  matrixStale = true;
}
void cGlTrapShadowVol::MultMatrix(const double m[16])
{
  glMultMatrixd(m);
  matrixStale = true;
}
void cGlTrapShadowVol::Translate(double x, double y, double z)
{
  glTranslated(x, y, z);
  matrixStale = true;
}
void cGlTrapShadowVol::Scale(double x, double y, double z)
{
  glScaled(x, y, z);
  matrixStale = true;
}
void cGlTrapShadowVol::PushMatrix()
{
  glPushMatrix();
  matrixStale = true;
}
void cGlTrapShadowVol::PopMatrix()
{
  glPopMatrix();
  matrixStale = true;
}

void cGlTrapShadowVol::SetVertexArray(const cInterleavedArray &array) { TrapVertexArray = array; }

void cGlTrapShadowVol::DrawElements(int32_t primitive, int32_t n, const uint32_t *indices)
{
  ringIndex = 0;
  // Points and lines have numbers below GL_TRIANGLES and are ignored. The other numbers equal the
  // kinds of this class, except GL_POLYGON, which is split as a fan.
  if (primitive < GL_TRIANGLES || primitive > GL_POLYGON || (n > 0 && !indices))
    return;
  Begin(primitive == GL_POLYGON ? kFan : primitive);
  for (int32_t i = 0; i < n; ++i)
    ArrayVertex(indices[i]);
  End();
}

void cGlTrapShadowVol::DrawArrays(int32_t primitive, int32_t first, int32_t n)
{
  ringIndex = 0;
  if (primitive < GL_TRIANGLES || primitive > GL_POLYGON)
    return;
  Begin(primitive == GL_POLYGON ? kFan : primitive);
  for (int32_t i = 0; i < n; ++i)
    ArrayVertex(int64_t(first) + i);
  // The sum is made in 64 bits so that a large first index cannot overflow.
  End();
}

void cGlTrapShadowVol::Begin(int32_t primitive)
{
  kind = primitive;
  count = 0;
  ringIndex = 0;
}

void cGlTrapShadowVol::BeginContour()
{
  // Without a tessellator the contour is not opened. Otherwise the first call opens the polygon
  // and later calls only add contours to it, until End closes it.
  if (!SharedTess())
    return;
  if (!polygonOpen) {
    polygonOpen = true;
    ringIndex = 0;
    count = 0;
    SharedTessBeginPolygon(this);
  }
  SharedTessContour();
}

void cGlTrapShadowVol::ReadMatrixWhenStale()
{
  if (!matrixStale)
    return;
  glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
  matrixStale = false;
}

// The point goes through the model-view matrix current at this call, into the eye space that the
// vertices share. Later matrix changes do not move the light.
void cGlTrapShadowVol::SetLightPosition(double x, double y, double z)
{
  ReadMatrixWhenStale();
  const double *m = modelView;
  for (int i = 0; i < 3; ++i)
    light[i] = float(m[i] * x + m[4 + i] * y + m[8 + i] * z + m[12 + i]);
}

void cGlTrapShadowVol::Vertex3d(double x, double y, double z, bool newContour)
{
  if (polygonOpen) {
    if (newContour)
      BeginContour();
    // Contour vertices are stored untransformed, because they return through TessVertex and are
    // transformed then. The matrix in force at End therefore applies to the whole polygon.
    TrapVertex &v = NextTrapVertex();
    v.x = x;
    v.y = y;
    v.z = z;
    v.flags = 0;
    SharedTessVertex(v);
    return;
  }
  ReadMatrixWhenStale();
  const double *m = modelView;
  float p[3];
  for (int i = 0; i < 3; ++i)
    p[i] = float(m[i] * x + m[4 + i] * y + m[8 + i] * z + m[12 + i]);
  const float offset = ProgramSettings().shadowOffset;
  if (size_t(count) >= nearPoints.size()) {
    nearPoints.resize(size_t(count) + 1024);
    farPoints.resize(size_t(count) + 1024);
  }
  std::array<float, 4> &n = nearPoints[size_t(count)];
  std::array<float, 4> &f = farPoints[size_t(count)];
  // The far point is a direction with w = 0, which OpenGL projects to infinity. The near point is
  // pushed off the surface by a fraction of its distance from the light: light (0,0,10), vertex
  // (0,0,4) and offset 0.01 give near (0,0,3.94) and far (0,0,-6,0).
  for (int i = 0; i < 3; ++i) {
    const float away = p[i] - light[i];
    f[i] = away;
    n[i] = p[i] + offset * away;
  }
  f[3] = 0;
  n[3] = 1;
  ++count;
}

void cGlTrapShadowVol::VertexEdge(const float p[3], bool newContour) { Vertex3d(p[0], p[1], p[2], newContour); }

void cGlTrapShadowVol::Vertex3fv(const float p[3]) { Vertex3d(p[0], p[1], p[2], false); }

void cGlTrapShadowVol::End()
{
  if (polygonOpen) {
    // Cleared before the polygon is ended: the callbacks run inside that call, and with the flag
    // still set their vertices would go back to the tessellator.
    polygonOpen = false;
    SharedTessEndPolygon(); // each primitive it delivers ends in a nested End
    ringIndex = 0;
    return;
  }
  if (count < 3 || kind == kNone)
    return;
  // The stored points are already in eye space. Calling OpenGL directly leaves matrixStale alone,
  // which is right because the pop restores the matrix that was cached.
  glPushMatrix();
  glLoadIdentity();
  for (const auto &t : Triangles(kind, count))
    DrawVolume(t[0], t[1], t[2]);
  glPopMatrix();
  count = 0;
  kind = kNone;
  ringIndex = 0;
}

void cGlTrapShadowVol::DrawVolume(int32_t a, int32_t b, int32_t c)
{
  const auto &na = nearPoints[size_t(a)], &nb = nearPoints[size_t(b)], &nc = nearPoints[size_t(c)];
  const auto &fa = farPoints[size_t(a)], &fb = farPoints[size_t(b)], &fc = farPoints[size_t(c)];
  cPlane3D plane;
  PlaneFrom3Points(plane, {na[0], na[1], na[2]}, {nb[0], nb[1], nb[2]}, {nc[0], nc[1], nc[2]});
  // The sign tells on which side of the triangle the light lies. Choosing the front-face winding
  // from it makes triangles of either winding count the same way.
  const float s = plane.a * light[0] + plane.b * light[1] + plane.c * light[2] + plane.d;
  if (s < -kPlaneEpsilon)
    glFrontFace(GL_CW);
  else if (s >= kPlaneEpsilon)
    glFrontFace(GL_CCW);
  else
    return; // the light lies in the triangle's plane
  ++volumesDrawn;
  auto draw = [&] {
    // The two caps run in opposite directions so that the closed volume is wound consistently. The
    // strip repeats its first pair at the end, giving two side triangles for each of the three
    // edges.
    glBegin(GL_TRIANGLES);
    glVertex3fv(nb.data());
    glVertex3fv(na.data());
    glVertex3fv(nc.data());
    glVertex4fv(fa.data());
    glVertex4fv(fb.data());
    glVertex4fv(fc.data());
    glEnd();
    glBegin(GL_TRIANGLE_STRIP);
    glVertex4fv(fa.data());
    glVertex3fv(na.data());
    glVertex4fv(fb.data());
    glVertex3fv(nb.data());
    glVertex4fv(fc.data());
    glVertex3fv(nc.data());
    glVertex4fv(fa.data());
    glVertex3fv(na.data());
    glEnd();
  };
  if (form != kStencilTwoPasses) {
    draw();
    return;
  }
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // These operations clamp instead of wrapping, so the increments are drawn before the decrements,
  // which would stop at zero.
  glStencilOp(GL_KEEP, GL_INCR, GL_KEEP);
  draw();
  glCullFace(GL_FRONT);
  glStencilOp(GL_KEEP, GL_DECR, GL_KEEP);
  draw();
}

void cGlTrapShadowVol::SetMaterial(const cColor3D *material, bool)
{
  if (!material || !material->IsTransparent()) {
    glDisable(GL_POLYGON_STIPPLE);
    return;
  }
  const float r = material->GetReflect();
  float t = material->GetTransmit();
  // Weakens the transmission by the share of the larger term; the test avoids dividing by zero.
  // Reflect 0.2 and transmit 0.6 give 0.6 * 0.6 / 0.8 = 0.45, and then b = 0.45 / 1.45, about
  // 0.31.
  if (r + t > kPlaneEpsilon)
    t = t * std::max(r, t) / (r + t);
  const float b = t / (t + 1);
  glEnable(GL_POLYGON_STIPPLE);
  glPolygonStipple(StipplePattern(StippleIndex(b, AccumPassFraction)));
}

// Built on the first call and kept until the program ends, so the pointer given to the mode table
// stays valid.
cGlTrapShadowVol &ShadowVolTrap()
{
  static cGlTrapShadowVol trap;
  return trap;
}

void RegisterShadowDrawMode() { RegisterDrawMode(14, &ShadowVolTrap()); }
