// A double of the solid kernel for the cut element's tests and seeds.
#pragma once

#include "CsgKernel.h"

#include <algorithm>
#include <vector>

namespace elemtest {

// One prism per outline (no partition: the tests give convex outlines): the bottom reversed, the
// top, then the sides, as the kernel lays them out. Subtract answers every face of the bases and
// remembers what it was given.
class cKernelDouble : public cCsgKernel {
public:
  bool ExtrudePolygon(const std::vector<cCsgVertex> &outline, double distance, std::vector<cCsgMesh> &out,
                      bool extend) override
  {
    outlines.push_back(outline);
    distances.push_back(distance);
    extended = extended || extend;
    const cCsgPlane plane = CsgPolygonPlane(outline);
    const size_t n = outline.size();
    cCsgMesh m;
    for (const cCsgVertex &v : outline)
      m.vertices.push_back(v);
    for (const cCsgVertex &v : outline)
      m.vertices.push_back(
          {v.x + distance * plane.normal[0], v.y + distance * plane.normal[1], v.z + distance * plane.normal[2], 0});
    std::vector<int32_t> bottom, top;
    for (size_t i = 0; i < n; ++i) {
      bottom.push_back(int32_t(n - 1 - i));
      top.push_back(int32_t(n + i));
    }
    m.polygons = {bottom, top};
    for (size_t i = 0; i < n; ++i)
      m.polygons.push_back({int32_t(i), int32_t((i + 1) % n), int32_t(n + (i + 1) % n), int32_t(n + i)});
    m.ComputeBounds();
    out.push_back(m);
    return true;
  }
  bool Subtract(const std::vector<cCsgMesh> &bases, const std::vector<cCsgMesh> &tools,
                std::vector<CsgPolygon> &out) override
  {
    ++subtractions;
    lastBases = bases.size();
    lastTools = tools.size();
    for (const cCsgMesh &m : bases)
      for (const auto &polygon : m.polygons) {
        CsgPolygon p;
        for (int32_t i : polygon)
          p.vertices.push_back(m.vertices[size_t(i)]);
        const cCsgPlane plane = CsgPolygonPlane(p);
        std::copy(plane.normal, plane.normal + 3, p.normal);
        p.offset = plane.offset;
        out.push_back(p);
      }
    return true;
  }
  std::vector<std::vector<cCsgVertex>> outlines;
  std::vector<double> distances;
  bool extended = false;
  int subtractions = 0;
  size_t lastBases = 0, lastTools = 0;
};

} // namespace elemtest
