// 2D line drawing on screen: pixel size, dash patterns, thick and thin pieces, dashed contours.
#include "Lines2D.h"

#include <epoxy/gl.h>
// GLU after epoxy: epoxy provides the GL declarations GLU builds on.
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

double PixelWorldSize = 0;
float LineWidthScale = 1.0f;
float HalfLineWidth = 0.5f;
cLine2DState Line2D;

namespace {

constexpr double kTiny = 1.1920928955078125e-7; // 2^-23
constexpr float kShortest = 1e-6f;              // pieces and dashes at or below this are skipped
constexpr double kMaxDashPieces = 65536;        // dashes per piece beyond which the piece draws solid

const cLineStyle2D kStyles[3] = {{2, {1, 1}}, {4, {4, 1, 0.5f, 1}}, {2, {3, 1}}};

} // namespace

const cLineStyle2D &LineStyle2D(int style) { return kStyles[(style >= 1 && style <= 3) ? style - 1 : 0]; }

double UpdatePixelWorldSize(double s)
{
  cLine2DState &st = Line2D;
  if (s >= kTiny) {
    GLdouble modelView[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
    gluUnProject(1, 1, 0, modelView, projection, viewport, &a[0], &a[1], &a[2]);
    gluUnProject(0, 0, 0, modelView, projection, viewport, &b[0], &b[1], &b[2]);
    const double dx = a[0] - b[0], dy = a[1] - b[1];
    PixelWorldSize = std::sqrt(dx * dx + dy * dy) * s * 0.7071135624381276;
    st.lastFactor = s;
    return PixelWorldSize;
  }
  if (s > -kTiny) {
    st.savedPixelSize = PixelWorldSize;
    st.savedFactor = st.lastFactor;
    st.lastFactor = 0;
    PixelWorldSize = 10;
    return 0;
  }
  st.lastFactor = st.savedFactor;
  PixelWorldSize = st.savedPixelSize;
  return PixelWorldSize;
}

void SetDashPattern(int32_t count, const float *lengths, float width)
{
  cLine2DState &st = Line2D;
  float w = width / LineWidthScale;
  if (w < PixelWorldSize) {
    if (PixelWorldSize > 1) {
      st.dashCount = 0;
      HalfLineWidth = 0;
      return;
    }
    w = 0;
  }
  HalfLineWidth = w / 2;
  if (count < 0)
    return;
  const int32_t n = std::min(count, kMaxDashes);
  st.dashCount = n;
  for (int32_t i = 0; i < n; ++i) {
    const float length = (lengths ? lengths[i] : 0) / LineWidthScale + w;
    if (!(length > kShortest)) {
      // A dash this short could never be stepped over: the pattern draws solid instead.
      st.dashCount = 0;
      break;
    }
    st.dashLengths[i] = length;
  }
  st.dashIndex = 0;
  st.dashRemaining = 0;
}

void DrawSegment2D(float x, float y, bool thick)
{
  const cLine2DState &st = Line2D;
  const float cx = st.pen[0], cy = st.pen[1];
  if (thick) {
    const float ox = st.offset[0], oy = st.offset[1];
    const float l = (ox - oy) / 2, s = (ox + oy) / 2;
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(cx + oy, cy - ox);
    glVertex2f(cx - l, cy - s);
    glVertex2f(cx - s, cy + l);
    glVertex2f(cx - oy, cy + ox);
    glVertex2f(x - oy, y + ox);
    glVertex2f(x + l, y + s);
    glVertex2f(x + s, y - l);
    glVertex2f(x + oy, y - ox);
    glEnd();
  } else {
    glBegin(GL_LINES);
    glVertex2f(cx, cy);
    glVertex2f(x, y);
    glEnd();
  }
}

void SolidVertex2D(const float p[2])
{
  cLine2DState &st = Line2D;
  const bool thick = HalfLineWidth > kShortest;
  if (thick) {
    const float dx = p[0] - st.pen[0], dy = p[1] - st.pen[1];
    const float d2 = dx * dx + dy * dy;
    if (!(d2 >= kShortest))
      return; // too short to give a direction: the pen stays
    const float k = HalfLineWidth / std::sqrt(d2);
    st.offset[0] = dx * k;
    st.offset[1] = dy * k;
  }
  DrawSegment2D(p[0], p[1], thick);
  st.pen[0] = p[0];
  st.pen[1] = p[1];
}

void DashVertex2D(const float p[2])
{
  cLine2DState &st = Line2D;
  if (st.dashCount < 1) {
    SolidVertex2D(p);
    return;
  }
  const float dx = p[0] - st.pen[0], dy = p[1] - st.pen[1];
  float e = std::sqrt(dx * dx + dy * dy);
  if (e < kShortest) {
    st.pen[0] = p[0];
    st.pen[1] = p[1];
    return;
  }
  const float ux = dx / e, uy = dy / e;
  const bool thick = HalfLineWidth > kShortest;
  if (thick) {
    st.offset[0] = ux * HalfLineWidth;
    st.offset[1] = uy * HalfLineWidth;
  }
  // Every stored length is above 1e-6 (SetDashPattern), so each turn either shortens e or takes
  // a length that the next turn spends. A piece far longer than the pattern (a view zoomed far
  // out) would need millions of dashes, and single precision could stop shortening e at all:
  // such a piece draws solid, which is what its dashes would look like anyway.
  float period = 0;
  for (int32_t i = 0; i < st.dashCount; ++i)
    period += st.dashLengths[i];
  if (double(e) * st.dashCount > kMaxDashPieces * double(period)) {
    DrawSegment2D(p[0], p[1], thick);
    st.pen[0] = p[0];
    st.pen[1] = p[1];
    return;
  }
  while (e > kShortest) {
    if (st.dashRemaining > kShortest) {
      const float step = std::min(st.dashRemaining, e);
      const float nx = st.pen[0] + ux * step, ny = st.pen[1] + uy * step;
      if (st.dashIndex & 1)
        DrawSegment2D(nx, ny, thick);
      st.pen[0] = nx;
      st.pen[1] = ny;
      e -= step;
      st.dashRemaining -= step;
    } else {
      st.dashRemaining = st.dashLengths[st.dashIndex];
      st.dashIndex = (st.dashIndex + 1) % st.dashCount;
    }
  }
  st.pen[0] = p[0];
  st.pen[1] = p[1];
}

void BeginDashedLines2D(int32_t close)
{
  cLine2DState &st = Line2D;
  GLint renderMode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &renderMode);
  if (renderMode != GL_RENDER) {
    st.dashCount = 0;
    HalfLineWidth = 0;
  }
  st.smoothWasOn = glIsEnabled(GL_LINE_SMOOTH) ? 1 : 0;
  glDisable(GL_LINE_SMOOTH);
  glGetFloatv(GL_MODELVIEW_MATRIX, st.savedModelView);
  glLoadIdentity();
  st.firstPending = 1;
  st.closeContour = close;
  st.dashIndex = 0;
  st.dashRemaining = 0;
}

void DashedVertex2D(float x, float y)
{
  cLine2DState &st = Line2D;
  const float *m = st.savedModelView;
  const float p[2] = {m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]};
  if (st.firstPending) {
    st.firstPoint[0] = st.pen[0] = p[0];
    st.firstPoint[1] = st.pen[1] = p[1];
    st.firstPending = 0;
    return;
  }
  if (st.dashCount >= 1)
    DashVertex2D(p);
  else
    SolidVertex2D(p);
}

void EndDashedLines2D()
{
  cLine2DState &st = Line2D;
  if (st.closeContour && !st.firstPending) {
    if (st.dashCount >= 1)
      DashVertex2D(st.firstPoint);
    else
      SolidVertex2D(st.firstPoint);
  }
  glLoadMatrixf(st.savedModelView);
  if (st.smoothWasOn)
    glEnable(GL_LINE_SMOOTH);
}

bool Vec3fSetLength(float v[3], float length)
{
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(len > 1.1920929e-7f)) {
    v[0] = v[1] = v[2] = 1.73f;
    return false;
  }
  const float k = length / len;
  v[0] *= k;
  v[1] *= k;
  v[2] *= k;
  return true;
}
