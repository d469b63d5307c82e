// Small stand-ins for polygon and polyline elements: their type and vertices, nothing more.
#pragma once

#include "AtomTypes.h"
#include "CoveredOutlines.h"
#include "cAtom.h"
#include "cAtomList.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace mdlt::testing {

// Gives tests polygon and polyline atoms that hold only a type and vertices, and serves those
// vertices to whatever asks for an outline. Polygon, Line and Box all build through Make; a
// cOutlineSourceScope has to be alive while outlines are read, and its end puts the former source
// back. Save and Load answer false, so these atoms don't go through an archive.
struct cOutlinePoint {
  float x = 0, y = 0;
  uint16_t flags = 0;
};

class cTestOutline : public cAtom {
public:
  static cTestOutline *Polygon(std::initializer_list<cOutlinePoint> points) { return Make(ATOM_POLYG2D, points); }
  static cTestOutline *Line(std::initializer_list<cOutlinePoint> points) { return Make(ATOM_LINE2D, points); }

  int32_t TypeId() const override { return type; }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  void ExtentPoints2D(const cMatrix2D *, cExtentBox2D &box) override
  {
    // Only widens the box passed in and leaves the matrix out, so without vertices the box stays
    // as it came.
    for (const cVertex2D &v : vertices) {
      box.minX = std::min(box.minX, v.x);
      box.minY = std::min(box.minY, v.y);
      box.maxX = std::max(box.maxX, v.x);
      box.maxY = std::max(box.maxY, v.y);
    }
  }

  int32_t type = ATOM_POLYG2D;
  std::vector<cVertex2D> vertices;

private:
  // Hands out a raw pointer from new, so its lifetime is the caller's concern.
  static cTestOutline *Make(int32_t type, std::initializer_list<cOutlinePoint> points)
  {
    auto *e = new cTestOutline;
    e->type = type;
    for (const cOutlinePoint &p : points)
      e->vertices.push_back(cVertex2D{p.x, p.y, p.flags, 0});
    return e;
  }
};

// An axis-aligned rectangle polygon, counter-clockwise.
inline cTestOutline *Box(float x0, float y0, float x1, float y1)
{
  return cTestOutline::Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// Installs the stand-ins' vertices as the outline source for one scope.
class cOutlineSourceScope {
public:
  cOutlineSourceScope()
  {
    // An atom of another class gets an empty vertex list.
    previous = SetOutlineVertexSource([](const cAtom &e) {
      const auto *outline = dynamic_cast<const cTestOutline *>(&e);
      return outline ? outline->vertices : std::vector<cVertex2D>{};
    });
  }
  ~cOutlineSourceScope() { SetOutlineVertexSource(std::move(previous)); }

private:
  OutlineVertexSource previous;
};

} // namespace mdlt::testing
