// The camera of a 3D view: projections, frustum planes, blending and its record.
#include "cVIEW_PARAM3D.h"

#include "cVirtualArc.h"

#include <epoxy/gl.h>

#include <cmath>
#include <numbers>
#include <utility>

// Turns a 3D camera's parameters into OpenGL matrices and derives from them what culling and
// picking in model space need. ApplyAspect loads both matrices, reads them back into this shared
// state, and computes the camera's eye point and frustum planes. BoxTouchesFrustum tests against
// those stored planes, so ApplyAspect has to run again after the parameters change, for instance
// through Interpolate or Load.
cViewMatrices CurrentViewMatrices;

namespace {

constexpr float kTiny = 1.1920929e-7f; // 2^-23

void ViewportAspect(float &width, float &height)
{
  GLint viewport[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  width = float(viewport[2]);
  height = float(viewport[3]);
}

} // namespace

cVIEW_PARAM3D::cVIEW_PARAM3D() = default;

// Fills the box as minimum x, y, near, then maximum x, y, far. Without an aspect the current
// viewport's size is used, which needs a current OpenGL context.
void cVIEW_PARAM3D::OrthoBox(float out[6], const float *aspect) const
{
  float w = 1, h = 1;
  if (aspect) {
    w = aspect[0];
    h = aspect[1];
  } else {
    ViewportAspect(w, h);
  }
  // Degenerate sizes count as 1, so the box stays finite.
  if (!(w >= kTiny))
    w = 1;
  if (!(h >= kTiny))
    h = 1;
  const float a = w / h;
  const float s = zoom;
  float halfW, halfH;
  // The zoom is the half extent of the shorter side: 800 by 400 at zoom 1 gives x from -2 to 2 and
  // y from -1 to 1.
  if (a >= 1) {
    halfW = s * a;
    halfH = s;
  } else {
    halfW = s;
    halfH = s / a;
  }
  // Pan counts in units of the zoom, so a shift keeps its proportion of the view at each zoom. A
  // positive pan moves the box to the negative side and the picture the opposite way.
  out[0] = -halfW - s * panX;
  out[3] = halfW - s * panX;
  out[1] = -halfH - s * panY;
  out[4] = halfH - s * panY;
  out[2] = zNear;
  out[5] = zFar;
}

void cVIEW_PARAM3D::RotationMatrix(cMatrix3D &out) const
{
  // The fixed views add their quarter or half turn to the stored rotation; the other kinds use it
  // unchanged.
  out = rotation;
  constexpr double pi = std::numbers::pi;
  switch (kind) {
  case kViewBack: Matrix3DRotateY(out, pi); break;
  case kViewTop: Matrix3DRotateX(out, pi / 2); break;
  case kViewBottom: Matrix3DRotateX(out, -pi / 2); break;
  case kViewLeft: Matrix3DRotateY(out, pi / 2); break;
  case kViewRight: Matrix3DRotateY(out, -pi / 2); break;
  default: break;
  }
}

bool cVIEW_PARAM3D::ApplyAspect(const float *aspect)
{
  OrthoBox(box, aspect);
  const double l = box[0], b = box[1], n = box[2], r = box[3], t = box[4];
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  if (kind == kViewPerspective) {
    // Perspective with the far plane at infinity (column-major).
    const double P[16] = {2 * n / (r - l), 0, 0, 0,   0, 2 * n / (t - b), 0, 0,
                          (r + l) / (r - l), (t + b) / (t - b), -1, -1,   0, 0, -2 * n, 0};
    glMultMatrixd(P);
  } else {
    // Parallel views show 2.5 times the box: half extents of 2 by 1 become 5 by 2.5. The stored
    // box itself stays unscaled.
    glOrtho(2.5 * l, 2.5 * r, 2.5 * b, 2.5 * t, zNear, zFar);
    if (kind == kViewObliqueLeft || kind == kViewObliqueRight) {
      cMatrix3D shear;
      Matrix3DOblique(shear, distance, kind == kViewObliqueLeft ? -0.2 : 0.2);
      // Multiplied after glOrtho, the shear acts on eye coordinates before the parallel
      // projection.
      glMultMatrixd(shear.m);
    }
  }

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // OpenGL applies the last multiplied transform first: a point is moved by -target, then turned,
  // then pushed back. The target therefore lands at (0, 0, -distance), and changing this order
  // would make the view turn about another point.
  glTranslated(0, 0, -distance);
  cMatrix3D turn;
  RotationMatrix(turn);
  glMultMatrixd(turn.m);
  glTranslated(-target[0], -target[1], -target[2]);

  cViewMatrices &current = CurrentViewMatrices;
  glGetDoublev(GL_MODELVIEW_MATRIX, current.modelView.m);
  cMatrix3D inverse = current.modelView;
  // The inverse maps the eye space origin back to the model, so its translation, elements 12 to
  // 14, is the eye point. A matrix without inverse leaves the previous eye in place.
  if (Matrix3DInvert(inverse)) {
    for (int i = 0; i < 3; ++i)
      eye[i] = current.eye[i] = float(inverse.m[12 + i]);
  }
  cMatrix3D projection;
  glGetDoublev(GL_PROJECTION_MATRIX, projection.m);
  current.clip = current.modelView;
  Matrix3DMultiply(current.clip, projection);
  cMatrix3D clipInverse = current.clip;
  // A singular clip matrix leaves the inverse of an earlier view in the shared state.
  if (Matrix3DInvert(clipInverse))
    current.clipInverse = clipInverse;

  // Planes from the rows of the clip matrix in column-vector notation: row r is
  // (m[r], m[4 + r], m[8 + r], m[12 + r]).
  const double *m = current.clip.m;
  auto row = [m](int r, int k) { return m[4 * k + r]; };
  // A visible point has -w <= x <= w, so w + x and w - x are both positive inside; y and near work
  // alike. No far plane is made.
  const int sign[5] = {+1, -1, -1, +1, +1};
  const int which[5] = {0, 0, 1, 1, 2}; // left, right, top, bottom, near
  for (int p = 0; p < 5; ++p) {
    double plane[4];
    for (int k = 0; k < 4; ++k)
      plane[k] = row(3, k) + sign[p] * row(which[p], k);
    // Dividing by the normal's length makes a plane's value at a point its signed distance,
    // positive inside. A zero normal is kept as it is to avoid dividing by zero.
    const double len = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    for (int k = 0; k < 4; ++k)
      planes[p][k] = float(len > 0 ? plane[k] / len : plane[k]);
  }
  return true;
}

// t = 0 gives the first view and t = 1 the last. Each field depends only on the same field of both
// views, so this object may itself be one of them. Eye, box and planes are not mixed.
void cVIEW_PARAM3D::Interpolate(float t, const cVIEW_PARAM3D &first, const cVIEW_PARAM3D &last)
{
  const float u = 1 - t;
  auto mix = [t, u](float a, float b) { return u * a + t * b; };
  panX = mix(first.panX, last.panX);
  panY = mix(first.panY, last.panY);
  for (int i = 0; i < 3; ++i)
    target[i] = mix(first.target[i], last.target[i]);
  zNear = mix(first.zNear, last.zNear);
  zFar = mix(first.zFar, last.zFar);
  zoom = mix(first.zoom, last.zoom);
  distance = mix(first.distance, last.distance);
  frameWidth = mix(first.frameWidth, last.frameWidth);
  frameHeight = mix(first.frameHeight, last.frameHeight);
  for (int i = 0; i < 16; ++i)
    rotation.m[i] = double(u) * first.rotation.m[i] + double(t) * last.rotation.m[i];
  // The kind cannot be blended, so it switches halfway.
  kind = t >= 0.5f ? last.kind : first.kind;
}

bool cVIEW_PARAM3D::Save(cVirtualArc &arc)
{
  bool ok = arc.WriteValue<uint8_t>(kRecordTag) && arc.WriteValue(panX) && arc.WriteValue(panY);
  for (int i = 0; ok && i < 3; ++i)
    ok = arc.WriteValue(target[i]);
  ok = ok && arc.WriteValue(zNear) && arc.WriteValue(zFar) && arc.WriteValue(zoom) && arc.WriteValue(distance) &&
       Matrix3DSave(rotation, arc) && arc.WriteValue(kind) && arc.WriteValue(frameWidth) &&
       arc.WriteValue(frameHeight);
  for (int i = 0; ok && i < 3; ++i)
    ok = arc.WriteValue(eye[i]);
  return ok;
}

bool cVIEW_PARAM3D::Load(cVirtualArc &arc)
{
  uint8_t tag = 0;
  bool ok = arc.ReadValue(tag) && arc.ReadValue(panX) && arc.ReadValue(panY);
  for (int i = 0; ok && i < 3; ++i)
    ok = arc.ReadValue(target[i]);
  ok = ok && arc.ReadValue(zNear) && arc.ReadValue(zFar) && arc.ReadValue(zoom) && arc.ReadValue(distance) &&
       Matrix3DLoad(rotation, arc) && arc.ReadValue(kind) && arc.ReadValue(frameWidth) && arc.ReadValue(frameHeight);
  // Records with a tag up to 100 end before the eye point.
  if (ok && tag > 100) {
    for (int i = 0; ok && i < 3; ++i)
      ok = arc.ReadValue(eye[i]);
    if (ok)
      return true;
  }
  // No stored eye point, or a damaged record: the eye falls back to the target.
  for (int i = 0; i < 3; ++i)
    eye[i] = target[i];
  // Still true for an old record that merely lacks the eye, false for one that broke off.
  return ok;
}

void SwapViewParam3D(cVIEW_PARAM3D &a, cVIEW_PARAM3D &b)
{
  cVIEW_PARAM3D temporary;
  temporary.CopyFrom(a);
  a.CopyFrom(b);
  b.CopyFrom(temporary);
}

// Tests, for each plane, only the box corner farthest along the plane's inward normal: if that one
// is not inside, no corner is. For the plane (1, 0, 0, 5) and x from -8 to -6 it takes -6, gets -1
// and answers false. True is no proof of visibility, because a box beyond a frustum edge can pass
// each plane separately.
bool BoxTouchesFrustum(const cVIEW_PARAM3D &camera, const float box[6])
{
  for (const float *p : camera.planes) {
    const float x = p[0] > 0 ? box[3] : box[0];
    const float y = p[1] > 0 ? box[4] : box[1];
    const float z = p[2] > 0 ? box[5] : box[2];
    if (!(p[0] * x + p[1] * y + p[2] * z + p[3] > 0))
      return false;
  }
  return true;
}
