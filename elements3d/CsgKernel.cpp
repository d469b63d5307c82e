// The installed solid kernel.
#include "CsgKernel.h"

#include "MeshBuilder.h"

namespace {
// Keeps one kernel pointer for the whole program, swapped but not deleted here, so whoever
// installs a kernel keeps it alive while it is in use. Kernel polygons are recast for the mesh
// builder.
cCsgKernel *g_kernel = nullptr;
}

cCsgKernel *SetCsgKernel(cCsgKernel *kernel)
{
  cCsgKernel *old = g_kernel;
  g_kernel = kernel;
  return old;
}

cCsgKernel *CsgKernel()
{
  return g_kernel;
}

void FillMeshFromCsgPolygons(cAtomIndex3D &target, const std::vector<CsgPolygon> &result, bool exchangeTexture,
                             bool smooth)
{
  std::vector<cMeshPolygon> polygons;
  polygons.reserve(result.size());
  for (const CsgPolygon &polygon : result) {
    cMeshPolygon &out = polygons.emplace_back();
    // A nonzero w becomes the contour start flag; its value is dropped.
    for (const cCsgVertex &v : polygon.vertices)
      out.vertices.push_back({v.x, v.y, v.z, v.w != 0});
    out.normal = {float(polygon.normal[0]), float(polygon.normal[1]), float(polygon.normal[2])};
    out.general = polygon.complex != 0;
  }
  FillMeshFromPolygons(target, polygons, exchangeTexture, smooth);
}
