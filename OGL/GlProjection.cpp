// Projection tools through the current OpenGL matrices and captured projections.
#include "GlProjection.h"

#include "cVIEW_PARAM3D.h"

#include <epoxy/gl.h>
// GLU after epoxy: epoxy provides the GL declarations GLU builds on.
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace {

// Threshold in cScreenRay::Set, both for telling a perspective matrix from an orthographic one and
// for refusing a division by almost nothing.
constexpr float kTiny = 1.1920929e-7f; // 2^-23

// Snapshot of the matrices and viewport, read on construction, so a context must be current. Each
// projection helper below takes a new one per call; for many points cGlProjection reads them once.
struct CurrentGl {
  GLdouble modelView[16], projection[16];
  GLint viewport[4];
  CurrentGl()
  {
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
  }
};

void Normalize(double v[3])
{
  const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector stays zero instead of becoming not-a-number.
  if (len > 0)
    for (int i = 0; i < 3; ++i)
      v[i] /= len;
}

} // namespace

bool ProjectInPlace(double p[3])
{
  CurrentGl gl;
  // The result goes to a separate array, so p keeps its value when gluProject fails.
  double w[3];
  if (!gluProject(p[0], p[1], p[2], gl.modelView, gl.projection, gl.viewport, &w[0], &w[1], &w[2]))
    return false;
  p[0] = w[0];
  p[1] = w[1];
  p[2] = w[2];
  return true;
}

bool ProjectInPlaceF(float p[3])
{
  double d[3] = {p[0], p[1], p[2]};
  if (!ProjectInPlace(d))
    return false;
  p[0] = float(d[0]);
  p[1] = float(d[1]);
  p[2] = float(d[2]);
  return true;
}

bool ProjectToPixel(double x, double y, double z, int32_t out[2])
{
  CurrentGl gl;
  double wx, wy, wz;
  if (!gluProject(x, y, z, gl.modelView, gl.projection, gl.viewport, &wx, &wy, &wz))
    return false;
  // A point the matrices cannot place (not a number, or a pixel no int holds: a model far off the
  // view's scale) has no pixel.
  const double limit = 1e9;
  // Written as a negated "less than" because comparisons with NaN are false, which makes NaN fail
  // here too. The limit of 1e9 lies well below the int32_t maximum of 2147483647, so the
  // conversions below cannot overflow.
  if (!(std::fabs(wx) < limit) || !(std::fabs(wy) < limit))
    return false;
  // Adding 0.5 before floor rounds halves upwards on both sides of zero: 2.5 gives 3 and -2.5
  // gives -2.
  out[0] = int32_t(std::floor(wx + 0.5));
  // OpenGL counts rows from the bottom. With a viewport height of 600, a window y of 10.4 becomes
  // row 590.
  out[1] = gl.viewport[3] - int32_t(std::floor(wy + 0.5));
  return true;
}

bool UnProjectInPlace(double p[3])
{
  CurrentGl gl;
  double w[3];
  if (!gluUnProject(p[0], p[1], p[2], gl.modelView, gl.projection, gl.viewport, &w[0], &w[1], &w[2]))
    return false;
  p[0] = w[0];
  p[1] = w[1];
  p[2] = w[2];
  return true;
}

// ---- cGlProjection ---------------------------------------------------------------------------------

bool cGlProjection::Capture(const double *mv, const double *proj, const int32_t *vp)
{
  // Each argument is tested separately, so a caller may pass its own model-view matrix and still
  // take the projection and viewport from OpenGL.
  if (mv)
    std::copy(mv, mv + 16, modelView.m);
  else
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView.m);
  if (proj)
    std::copy(proj, proj + 16, projection.m);
  else
    glGetDoublev(GL_PROJECTION_MATRIX, projection.m);
  if (vp)
    std::copy(vp, vp + 4, viewport);
  else
    glGetIntegerv(GL_VIEWPORT, viewport);
  clip = modelView;
  Matrix3DMultiply(clip, projection);
  // The inversion works on a copy, so a singular matrix leaves clipInverse alone. The other
  // members are already replaced by then, and Project, which does not use the inverse, works with
  // the new projection.
  cMatrix3D inverse = clip;
  if (!Matrix3DInvert(inverse))
    return false;
  clipInverse = inverse;
  return true;
}

bool cGlProjection::Project(double x, double y, double z, float &wx, float &wy, float &wz) const
{
  const double *m = clip.m;
  const double cx = x * m[0] + y * m[4] + z * m[8] + m[12];
  const double cy = x * m[1] + y * m[5] + z * m[9] + m[13];
  const double cz = x * m[2] + y * m[6] + z * m[10] + m[14];
  const double w = x * m[3] + y * m[7] + z * m[11] + m[15];
  // Only a w of exactly 0 is refused. Under a perspective matrix a point behind the eye has a
  // negative w and still gets a window position.
  if (w == 0)
    return false;
  // Maps normalised -1..1 onto the viewport: 0.5 in a viewport 800 wide starting at 0 gives (0.5 +
  // 1) * 800 / 2 = 600.
  wx = float((cx / w + 1) * viewport[2] / 2 + viewport[0]);
  wy = float((cy / w + 1) * viewport[3] / 2 + viewport[1]);
  wz = float((cz / w + 1) / 2);
  return true;
}

// ---- cScreenRay ----------------------------------------------------------------------------------------

void cScreenRay::SetFromGl()
{
  CurrentGl gl;
  // Only the viewport's size is passed on, so pixels given to the ray count from the viewport's
  // lower left corner.
  Set(gl.modelView, gl.projection, gl.viewport[2], gl.viewport[3]);
}

bool cScreenRay::MapPoint(double x, double y, double z, double out[3]) const
{
  // The depth here is normalised, -1 at the near plane and 1 at the far one, unlike the 0..1
  // window depth of UnProjectInPlace.
  const double *m = windowToWorld.m;
  const double px = x * m[0] + y * m[4] + z * m[8] + m[12];
  const double py = x * m[1] + y * m[5] + z * m[9] + m[13];
  const double pz = x * m[2] + y * m[6] + z * m[10] + m[14];
  const double w = x * m[3] + y * m[7] + z * m[11] + m[15];
  out[0] = px;
  out[1] = py;
  out[2] = pz;
  if (w == 0)
    return false;
  out[0] /= w;
  out[1] /= w;
  out[2] /= w;
  return true;
}

bool cScreenRay::FromScreen(double x, double y, double point[3], double direction[3]) const
{
  // Once ready, no matrix product is needed: the near-plane point moves by a constant world step
  // per pixel. In perspective the direction runs from the eye in `towards` to that point;
  // otherwise all rays share `towards`.
  if (ready) {
    for (int i = 0; i < 3; ++i)
      point[i] = origin[i] + x * stepX[i] + y * stepY[i];
    if (perspective) {
      for (int i = 0; i < 3; ++i)
        direction[i] = point[i] - towards[i];
      Normalize(direction);
    } else {
      for (int i = 0; i < 3; ++i)
        direction[i] = towards[i];
    }
    return true;
  }
  double far[3];
  MapPoint(x, y, -1, point);
  // A second point on the same pixel gives the direction. Depth 0.9 stops short of the far plane,
  // where w would be 0 for a projection whose far plane lies at infinity.
  const bool ok = MapPoint(x, y, 0.9, far);
  for (int i = 0; i < 3; ++i)
    direction[i] = far[i] - point[i];
  Normalize(direction);
  return ok;
}

void cScreenRay::Set(const double modelView[16], const double projection[16], int32_t w, int32_t h)
{
  width = w;
  height = h;
  cMatrix3D mv, proj;
  std::copy(modelView, modelView + 16, mv.m);
  std::copy(projection, projection + 16, proj.m);
  windowToWorld = mv;
  Matrix3DMultiply(windowToWorld, proj);
  Matrix3DInvert(windowToWorld);
  cMatrix3D toNormalised; // window pixels to normalised device x and y
  // Takes pixel 0 to -1 and pixel w to 1; in a width of 800, pixel 400 gives 400 * 2 / 800 - 1 =
  // 0. A size of 0 or less counts as 1 to avoid dividing by zero. Only four entries are set, so a
  // new cMatrix3D has to start as the identity.
  toNormalised.m[0] = 2.0 / (w > 0 ? w : 1);
  toNormalised.m[5] = 2.0 / (h > 0 ? h : 1);
  toNormalised.m[12] = -1;
  toNormalised.m[13] = -1;
  Matrix3DPreMultiply(windowToWorld, toNormalised);

  // Must come before the FromScreen calls below. With the flag still set from an earlier view,
  // they would answer from that view's origin and steps instead of the new matrix.
  ready = false;
  // Entry 11 carries eye-space z into w: it is -1 in a glFrustum matrix and 0 in an orthographic
  // one.
  perspective = std::fabs(proj.m[11]) > kTiny;
  // For an orthographic view this direction is final. In perspective it is the first corner ray,
  // replaced by the eye point below.
  FromScreen(0, 0, origin, towards);
  double p[3];
  MapPoint(1, 0, -1, p);
  for (int i = 0; i < 3; ++i)
    stepX[i] = p[i] - origin[i];
  MapPoint(0, 1, -1, p);
  for (int i = 0; i < 3; ++i)
    stepY[i] = p[i] - origin[i];

  if (perspective) {
    // The eye: the point of the ray through pixel (0, 0) nearest to the ray through the opposite
    // corner, in single precision.
    double p2d[3], d2d[3];
    FromScreen(w, h, p2d, d2d);
    const cVector3D p1{float(origin[0]), float(origin[1]), float(origin[2])};
    const cVector3D d1{float(towards[0]), float(towards[1]), float(towards[2])};
    const cVector3D p2{float(p2d[0]), float(p2d[1]), float(p2d[2])};
    const cVector3D d2{float(d2d[0]), float(d2d[1]), float(d2d[2])};
    const cVector3D n = Cross(d2, d1);
    bool found = false;
    // Both directions have unit length, so the cross product's length is the sine of their angle;
    // below 0.001 (about 0.06 degrees) the meeting point would be too inexact.
    if (n.Length() >= 0.001f) {
      // This normal belongs to the plane through the second ray and n; the first ray cuts it at
      // its point nearest the second. For p1 (0.6, 0, -0.8) = d1 and p2 (-0.6, 0, -0.8) = d2, meet
      // is -0.96 and k is -1, which puts the eye at the origin.
      cVector3D normal = Cross(d2, n);
      Vec3Normalize(normal);
      const float meet = Dot(d1, normal);
      if (std::fabs(meet) > kTiny) {
        const float k = Dot(p2 - p1, normal) / meet;
        const cVector3D e = p1 + d1 * k;
        towards[0] = e.x;
        towards[1] = e.y;
        towards[2] = e.z;
        found = true;
      }
    }
    if (!found) {
      // Corner rays (nearly) parallel: the eye is the world point that the projection sends to
      // infinity along the viewing axis, the image of clip (0, 0, 1, 0) under the inverse.
      cMatrix3D inverse = mv;
      Matrix3DMultiply(inverse, proj);
      if (Matrix3DInvert(inverse) && inverse.m[11] != 0)
        for (int i = 0; i < 3; ++i)
          towards[i] = inverse.m[8 + i] / inverse.m[11];
    }
  }
  // Set last, when origin, steps and `towards` all belong to the new view.
  ready = true;
}

// ---- small tools -------------------------------------------------------------------------------------

int CurveStepCount(const float p0[3], const float p1[3], const float p2[3], const float p3[3])
{
  const float *points[4] = {p0, p1, p2, p3};
  const double *m = CurrentViewMatrices.clip.m;
  double x[4], y[4];
  for (int i = 0; i < 4; ++i) {
    const double px = points[i][0], py = points[i][1], pz = points[i][2];
    const double w = px * m[3] + py * m[7] + pz * m[11] + m[15];
    if (w == 0)
      return 16;
    x[i] = (px * m[0] + py * m[4] + pz * m[8] + m[12]) / w;
    y[i] = (px * m[1] + py * m[5] + pz * m[9] + m[13]) / w;
  }
  // The larger side of the box around the projected points, in normalised units where the whole
  // view is 2 wide. A spread of 0.125 gives 12 steps; anything above 0.33 reaches the cap of 32.
  double spread = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      spread = std::max({spread, std::fabs(x[i] - x[j]), std::fabs(y[i] - y[j])});
  const double steps = std::trunc(spread * 100);
  // Negated so that a NaN spread also ends here and never reaches the int conversion.
  if (!(steps >= 4))
    return 4;
  if (steps > 32)
    return 32;
  return int(steps);
}

bool MatrixIsMirroring(const double m[16])
{
  const float a = float(m[0]), b = float(m[1]), c = float(m[2]);
  const float d = float(m[4]), e = float(m[5]), f = float(m[6]);
  const float g = float(m[8]), h = float(m[9]), i = float(m[10]);
  // Transposing does not change a determinant, so row or column order is immaterial. Scaling by
  // (-1, 1, 1) gives -1, a mirror; two mirrored axes cancel out, and a flat matrix with 0 counts
  // as not mirroring.
  const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  return det < 0;
}
