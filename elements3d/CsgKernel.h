// The solid kernel operations the cut element calls: extruding a planar outline into convex
// prisms and subtracting tool solids from base solids. The solids folder installs the kernel;
// without one, the cut element adds no extruded shape and keeps its evaluated mesh.
#pragma once

#include "cCsgMesh.h"

#include <vector>

class cAtomIndex3D;

class cCsgKernel {
public:
  virtual ~cCsgKernel() = default;
  // Convex prisms of a planar outline (split into convex parts first) extruded by `distance`
  // along the outline's plane normal, appended to `out`; false when no part gave a mesh.
  virtual bool ExtrudePolygon(const std::vector<cCsgVertex> &outline, double distance, std::vector<cCsgMesh> &out,
                              bool extendReflexCorners) = 0;
  // The faces of the bases outside every tool and of the tools inside some base (turned round, so
  // that cavity walls face out of the material), appended to `out`.
  virtual bool Subtract(const std::vector<cCsgMesh> &bases, const std::vector<cCsgMesh> &tools,
                        std::vector<CsgPolygon> &out) = 0;
};

// Installs the kernel and answers the one it replaces.
cCsgKernel *SetCsgKernel(cCsgKernel *kernel);
cCsgKernel *CsgKernel();

// Pours kernel polygons into an (empty) indexed mesh through the mesh builder: one primitive per
// polygon of at least three vertices, a general polygon when its complex flag is set, contour
// starts from the flag words; smoothed when asked.
void FillMeshFromCsgPolygons(cAtomIndex3D &target, const std::vector<CsgPolygon> &polygons, bool exchangeTexture,
                             bool smooth);
