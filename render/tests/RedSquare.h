// A test element: a square of 2 x 2 in the plane z = 0 around the origin, in its own material
// (red by default).
#pragma once

#include "MaterialPresets.h"
#include "cAtom.h"
#include "cColor3D.h"
#include "cGlTrapCall.h"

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
