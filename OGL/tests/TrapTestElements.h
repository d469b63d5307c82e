// Test elements that draw through the current drawing mode, and a fixture with the modes installed.
#pragma once

#include "DrawModes.h"
#include "ProgramSettings.h"
#include "Vectors.h"
#include "GlTestFixture.h"
#include "cAtom3D.h"
#include "cGlTrapCall.h"

#include <epoxy/gl.h>

#include <vector>

// A 3D element made of one polygon (a convex polygon, or contours of a general polygon) drawn
// through CurrentTrap with the drawing protocol; it counts its draws.
class cTestPolygon : public cAtom3D {
public:
  enum Kind { kConvex, kContours, kTriangles, kPoints };

  cTestPolygon() = default;
  explicit cTestPolygon(std::vector<std::vector<cVector3D>> contours, Kind kind = kConvex)
      : contours(std::move(contours)), kind(kind)
  {
  }

  int32_t TypeId() const override { return 1000; }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  bool HasMixedMaterials() override { return mixed; }

  void Draw(uint32_t) override
  {
    ++draws;
    cGlTrapCall *trap = CurrentTrap;
    if (!trap->BeginElement(this))
      return;
    trap->SetMaterial(&material, false);
    const float n[3] = {faceNormal.x, faceNormal.y, faceNormal.z};
    trap->Normal(n);
    if (offset.x != 0 || offset.y != 0 || offset.z != 0) {
      trap->PushMatrix();
      trap->Translate(offset.x, offset.y, offset.z);
    }
    switch (kind) {
    case kConvex:
      for (const auto &c : contours) {
        trap->BeginPolygon();
        for (const cVector3D &p : c)
          trap->Vertex3d(p.x, p.y, p.z, false);
        trap->End();
      }
      break;
    case kContours:
      for (const auto &c : contours) {
        trap->BeginContour();
        for (const cVector3D &p : c)
          trap->Vertex3d(p.x, p.y, p.z, false);
      }
      if (!contours.empty())
        trap->End();
      break;
    case kTriangles:
    case kPoints:
      kind == kTriangles ? trap->BeginTriangles() : trap->BeginPoints();
      for (const auto &c : contours)
        for (const cVector3D &p : c) {
          const float v[3] = {p.x, p.y, p.z};
          trap->Vertex3fv(v);
        }
      trap->End();
      break;
    }
    if (offset.x != 0 || offset.y != 0 || offset.z != 0)
      trap->PopMatrix();
  }

  std::vector<std::vector<cVector3D>> contours;
  Kind kind = kConvex;
  cVector3D offset;   // drawn under this translation (through the drawing mode)
  cVector3D faceNormal{0, 0, 1}; // the normal given before the vertices
  bool mixed = false; // answers HasMixedMaterials
  int draws = 0;
};

// An axis-aligned rectangle at height z, counter-clockwise seen from +z.
inline std::vector<cVector3D> Rect(float x0, float y0, float x1, float y1, float z = 0)
{
  return {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
}

// A headless context with an orthographic projection in which world x, y are window pixels
// (depth range z from -100 to 100), and this folder's drawing modes installed.
class cDrawModeFixture : public mdlt::testing::GlTestFixture {
protected:
  void SetUp() override
  {
    GlTestFixture::SetUp();
    RegisterOglDrawModes();
    glViewport(0, 0, gl->Width(), gl->Height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, gl->Width(), 0, gl->Height(), -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override
  {
    SetDrawMode(0);
    ProgramSettings() = cProgramSettings{};
    GlTestFixture::TearDown();
  }
};
