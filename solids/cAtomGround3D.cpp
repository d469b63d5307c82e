// The ground and sky elements: the floor grid, the record, and the sky dome painted with OpenGL.
#include "cAtomGround3D.h"

#include "TraceOutput.h"
#include "cAtomMat3D.h"
#include "cGlTrapCall.h"
#include "cStockTexture.h"
#include "cVIEW_PARAM3D.h"
#include "cVirtualArc.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

// ---- ground ---------------------------------------------------------------------------------------

cAtomGround3D::cAtomGround3D()
{
  // Starting colour of a new element. The sky inherits this constructor, so it begins with the
  // same pale blue until a record or a caller replaces it.
  material.r = 204;
  material.g = 216;
  material.b = 229;
  material.a = 255;
  material.SetTextureId(0);
  material.SetTexFactor(1.0f);
  material.SetShininess(0.3f);
  material.SetSpecular(0.3f);
  material.SetReflect(0.1f);
  material.SetEffect1(0);
}

void cAtomGround3D::Dump()
{
  TracePrintf("Ground\n");
}

void cAtomSky3D::Dump()
{
  TracePrintf("Sky\n");
}

int32_t cAtomGround3D::StripCount() const
{
  // The density is clamped here as well as in Load because the field is public and may be set
  // directly. Density 16 gives 65 strips; a value of 1000 counts as 256 and gives 1025.
  return 4 * std::clamp(density, kMinDensity, kMaxDensity) + 1;
}

void cAtomGround3D::Draw(uint32_t)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  static constexpr float kSPlane[4] = {1, 0, 0, 0}, kTPlane[4] = {0, 0, 1, 0}; // s follows x, t follows z
  static constexpr float kUp[3] = {0, 1, 0};
  // The plane is flat, so one material, one normal and one pair of texture planes are set before
  // the first vertex and serve all the strips.
  trap->SetMaterial(&material, false);
  trap->Normal(kUp);
  trap->SetTexGenPlanes(kSPlane, kTPlane);
  const float h = halfSize;
  // This test comes before the sign test because a NaN is not less than zero and would otherwise
  // reach the vertices.
  if (!std::isfinite(h))
    return;
  if (CurrentDrawMode == kModeLit || CurrentDrawMode == kModeTriangleCapture) {
    if (h < 0)
      return;
    // Rows and columns are counted, not accumulated, so no rounding drops the last one.
    const int32_t n = StripCount();
    // One step is half of h / density. With h = 800 and density 16 it is 25, so the 65 columns run
    // from -800 to 800. The clamp must match the one in StripCount, or the columns would no longer
    // end at h.
    const float d = h / float(2 * std::clamp(density, kMinDensity, kMaxDensity));
    for (int32_t row = 0; row < n; ++row) {
      const float c = -h + float(row) * d;
      trap->BeginTriangleStrip();
      for (int32_t column = 0; column < n; ++column) {
        const float f = -h + float(column) * d;
        // The point at c comes before the one at c + d. As x grows, this order winds the triangles
        // counter-clockwise seen from above, in agreement with kUp.
        trap->Vertex3d(centreX + f, 0, centreZ + c, false);
        trap->Vertex3d(centreX + f, 0, centreZ + c + d, false);
      }
      trap->End();
    }
    return;
  }
  const float s = h / 2;
  trap->BeginPolygon();
  trap->Vertex3d(centreX - s, 0, centreZ - s, false);
  trap->Vertex3d(centreX + s, 0, centreZ - s, false);
  trap->Vertex3d(centreX + s, 0, centreZ + s, false);
  trap->Vertex3d(centreX - s, 0, centreZ + s, false);
  trap->End();
}

bool cAtomGround3D::Save(cVirtualArc &arc)
{
  // Load reads the fields in this same order, so the two must change together. The chain stops at
  // the first failed write.
  return SaveHeader(arc) && material.Save(arc) && arc.WriteValue(kRecordVersion) && arc.WriteValue(halfSize) &&
         arc.WriteValue(density);
}

bool cAtomGround3D::Load(cVirtualArc &arc)
{
  int32_t version = 0;
  // The half size is taken as read, since Draw copes with negative and non-finite values. A failed
  // read may leave the earlier fields already overwritten.
  if (!LoadHeader(arc) || !material.Load(arc) || !arc.ReadValue(version) || !arc.ReadValue(halfSize) ||
      !arc.ReadValue(density))
    return false;
  density = std::clamp(density, kMinDensity, kMaxDensity);
  return true;
}

// ---- sky ------------------------------------------------------------------------------------------

float SkyDomeRadius(const cVIEW_PARAM3D &camera)
{
  return camera.zoom * 2000.0f + 10000.0f;
}

cSkyDome BuildSkyDome(const cColor3D &material, float radius)
{
  cSkyDome dome;
  dome.radius = radius;
  constexpr double kHalfPi = 1.570796326795, kStep = 0.17453292519944444; // pi / 18
  const double turn = kStep;                                              // 10 degrees
  const float factor = material.GetTexFactor();
  // Eighteen steps of v add up to 1 / factor: a factor of 2 ends at 0.5 at the zenith. A zero or
  // non-finite factor counts as 1, which avoids a division by zero.
  const float vStep = (1.0f / 18.0f) / (factor != 0 && std::isfinite(factor) ? factor : 1.0f);
  // A texture rotation of 90 starts u at 0.25.
  float u = float(material.GetTexRotation()) / 360.0f;
  for (int k = 0; k < cSkyDome::kStrips; ++k) {
    // Strip k lies between the meridian turned k times and k + 1 times by 10 degrees: a point
    // (x, y, 0) of the meridian turned n times is (x cos 10n, y, x sin 10n).
    const double a0 = turn * k, a1 = turn * (k + 1);
    std::vector<cSkyDomeVertex> &strip = dome.strips[size_t(k)];
    strip.reserve(2 * cSkyDome::kMeridianPoints + 2);
    float v = 0;
    for (int j = 0; j < cSkyDome::kMeridianPoints; ++j) {
      // The angle runs from 90 degrees at j = 0, the nadir, to 260 degrees at j = 17, just short
      // of the zenith. At j = 0 the radius x is practically zero, so both points of the first pair
      // coincide.
      const double t = kHalfPi + j * kStep;
      const double x = radius * std::cos(t), y = -radius * std::sin(t);
      strip.push_back({float(x * std::cos(a0)), float(y), float(x * std::sin(a0)), u, v});
      strip.push_back({float(x * std::cos(a1)), float(y), float(x * std::sin(a1)), u + 1.0f / 36.0f, v});
      v += vStep;
    }
    // Both closing vertices are the zenith but keep their own u, so the texture columns stay apart
    // up to the top.
    strip.push_back({0, radius, 0, u, v});
    strip.push_back({0, radius, 0, u + 1.0f / 36.0f, v});
    u += 1.0f / 36.0f;
  }
  return dome;
}

void DrawSkyBackground(const cAtomSky3D &sky, const cVIEW_PARAM3D &camera)
{
  // Saves the state changed below, including the matrix mode and the texture enables, for
  // glPopAttrib to bring back.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glEnable(GL_CULL_FACE);
  // The strips wind counter-clockwise seen from the dome's centre, so their inner side is the
  // front and survives the culling.
  glCullFace(GL_BACK);
  // With no depth written, whatever is drawn afterwards covers the sky, however near the dome is.
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  const int32_t textureId = sky.material.GetTextureId();
  if (textureId != 0 && BindTextureId(uint32_t(textureId))) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    // The dome carries its own texture coordinates; generated ones would override them.
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslated(camera.target[0], camera.target[1], double(camera.target[2]) - camera.distance);
  glColor3ub(sky.material.r, sky.material.g, sky.material.b);
  const cSkyDome dome = BuildSkyDome(sky.material, SkyDomeRadius(camera));
  for (const std::vector<cSkyDomeVertex> &strip : dome.strips) {
    glBegin(GL_QUAD_STRIP);
    for (const cSkyDomeVertex &p : strip) {
      glTexCoord2f(p.s, p.t);
      glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
  }
  // The matrix is popped while model-view is still the current mode, because glPopAttrib puts back
  // the caller's matrix mode.
  glPopMatrix();
  glPopAttrib();
}
