// A test element: a square of 2 x 2 in the plane z = 0 around the origin, in its own material
// (red by default).
#pragma once

#include "MaterialPresets.h"
#include "cAtom.h"
#include "cColor3D.h"
#include "cGlTrapCall.h"

#include <epoxy/gl.h>

class cTestSquare : public cAtom {
public:
  cTestSquare()
  {
    int found = 0;
    material = FindMaterialPreset("white", found);
    material.r = 220, material.g = 20, material.b = 20;
  }
  int32_t TypeId() const override { return 1000; }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  void Draw(uint32_t) override
  {
    cGlTrapCall *trap = CurrentTrap;
    if (!trap->BeginElement(this))
      return;
    trap->SetMaterial(&material, false);
    const float n[3] = {0, 0, 1};
    trap->Normal(n);
    trap->BeginQuads();
    trap->Vertex3d(-1, -1, 0, false);
    trap->Vertex3d(1, -1, 0, false);
    trap->Vertex3d(1, 1, 0, false);
    trap->Vertex3d(-1, 1, 0, false);
    trap->End();
  }
  cColor3D material;
};

// The same square as OpenGL draws it through the current matrices: flat red on white, unlit.
inline void DrawRedSquareOnWhite()
{
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 0, 0);
  glBegin(GL_QUADS);
  glVertex3f(-1, -1, 0), glVertex3f(1, -1, 0), glVertex3f(1, 1, 0), glVertex3f(-1, 1, 0);
  glEnd();
  glFinish();
}
