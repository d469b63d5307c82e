// Covered outline parts of polygons and polylines, computed with the Clipper library.
#include "CoveredOutlines.h"

#include "ClipperContours.h"
#include "AtomTypes.h"
#include "TraceOutput.h"
#include "cAtomLine2D.h"
#include "cAtomList.h"
#include "cAtomPolyg2D.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The polygon and polyline kinds' own vertices.
std::vector<cVertex2D> KindVertices(const cAtom &e)
{
  if (const auto *polygon = dynamic_cast<const cAtomPolyg2D *>(&e))
    return polygon->vertices;
  if (const auto *line = dynamic_cast<const cAtomLine2D *>(&e))
    return line->vertices;
  return {};
}

OutlineVertexSource &Source()
{
  static OutlineVertexSource source = KindVertices;
  return source;
}

// Clipper refuses coordinates beyond this (its "full range").
constexpr double kClipperRange = 4611686018427387903.0; // 0x3FFFFFFFFFFFFFFF

struct cBox {
  float minX = 1e10f, minY = 1e10f, maxX = -1e10f, maxY = -1e10f;
};

// Boxes that only touch (one's maximum equals the other's minimum) do not overlap.
bool Overlap(const cBox &a, const cBox &b)
{
  return a.minX < b.maxX && b.minX < a.maxX && a.minY < b.maxY && b.minY < a.maxY;
}

bool IsPolygon(const cAtom &e) { return e.TypeId() == ATOM_POLYG2D; }

// The polygons' extent boxes in a uniform grid of about one cell per polygon, so that each element
// looks only at the polygons near it. Boxes that are not finite or cover a large part of the grid
// are kept apart and looked at by every element.
class cBoxGrid {
public:
  cBoxGrid(const std::vector<cBox> &boxes, const std::vector<bool> &use)
  {
    cBox all;
    size_t n = 0;
    for (size_t i = 0; i < boxes.size(); ++i)
      if (use[i] && Finite(boxes[i])) {
        all.minX = std::min(all.minX, boxes[i].minX);
        all.minY = std::min(all.minY, boxes[i].minY);
        all.maxX = std::max(all.maxX, boxes[i].maxX);
        all.maxY = std::max(all.maxY, boxes[i].maxY);
        ++n;
      }
    side = std::clamp(int(std::ceil(std::sqrt(double(n)))), 1, 512);
    origin[0] = all.minX;
    origin[1] = all.minY;
    const double w = double(all.maxX) - all.minX, h = double(all.maxY) - all.minY;
    cell[0] = w > 0 && std::isfinite(w) ? w / side : 1;
    cell[1] = h > 0 && std::isfinite(h) ? h / side : 1;
    cells.resize(size_t(side) * side);
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (!use[i])
        continue;
      int x0, y0, x1, y1;
      if (!Finite(boxes[i])) {
        everywhere.push_back(i);
        continue;
      }
      Range(boxes[i], x0, y0, x1, y1);
      if ((x1 - x0 + 1) * (y1 - y0 + 1) > side * side / 4 + 4) {
        everywhere.push_back(i);
        continue;
      }
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
          cells[size_t(y) * side + x].push_back(i);
    }
  }

  // The indexes above `after` whose boxes may overlap `box`, ascending, each once.
  void Near(const cBox &box, size_t after, std::vector<size_t> &out) const
  {
    out.clear();
    for (size_t j : everywhere)
      if (j > after)
        out.push_back(j);
    int x0, y0, x1, y1;
    if (!Finite(box)) {
      for (const auto &c : cells)
        for (size_t j : c)
          if (j > after)
            out.push_back(j);
    } else {
      Range(box, x0, y0, x1, y1);
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
          for (size_t j : cells[size_t(y) * side + x])
            if (j > after)
              out.push_back(j);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

private:
  static bool Finite(const cBox &b)
  {
    return std::isfinite(b.minX) && std::isfinite(b.minY) && std::isfinite(b.maxX) && std::isfinite(b.maxY) &&
           b.minX <= b.maxX && b.minY <= b.maxY;
  }
  // The cells a box spans, clamped into the grid.
  void Range(const cBox &b, int &x0, int &y0, int &x1, int &y1) const
  {
    auto index = [&](double v, int axis) {
      const double c = std::floor((v - origin[axis]) / cell[axis]);
      return int(std::clamp(c, 0.0, double(side - 1)));
    };
    x0 = index(b.minX, 0);
    x1 = index(b.maxX, 0);
    y0 = index(b.minY, 1);
    y1 = index(b.maxY, 1);
  }

  int side = 1;
  double origin[2] = {0, 0}, cell[2] = {1, 1};
  std::vector<std::vector<size_t>> cells;
  std::vector<size_t> everywhere;
};

// Runs a clipper; a failure or an exception of the library counts as failure.
bool Execute(ClipperLib::Clipper &clipper, ClipperLib::ClipType type, ClipperLib::PolyTree &tree)
{
  try {
    return clipper.Execute(type, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  } catch (const std::exception &e) {
    TracePrintf("covered outlines: the clipper failed: %s\n", e.what());
    return false;
  }
}

} // namespace

OutlineVertexSource SetOutlineVertexSource(OutlineVertexSource source) { return std::exchange(Source(), std::move(source)); }

bool ToClipper(float v, ClipperLib::cInt &out)
{
  const float product = v * float(kClipperUnitsPerModelUnit);
  if (!(std::abs(double(product)) <= kClipperRange))
    return false;
  out = ClipperLib::cInt(std::trunc(double(product)));
  return true;
}

bool AddContoursToClipper(ClipperLib::Clipper &clipper, size_t count, const cVertex2D *vertices,
                          ClipperLib::PolyType kind, bool closed)
{
  ClipperLib::Paths paths;
  ClipperLib::Path path;
  auto finish = [&] {
    if (path.size() >= (closed ? 3u : 2u)) {
      const double area = ClipperLib::Area(path);
      if (paths.empty() ? area < 0 : area >= 0)
        std::reverse(path.begin(), path.end());
      paths.push_back(std::move(path));
    }
    path.clear();
  };
  for (size_t i = 0; i < count; ++i) {
    if (vertices[i].flags & (kVertexContourStart | kVertexPenUp))
      finish();
    ClipperLib::IntPoint p;
    if (!ToClipper(vertices[i].x, p.X) || !ToClipper(vertices[i].y, p.Y))
      return false;
    path.push_back(p);
  }
  finish();
  try {
    for (const auto &p : paths)
      clipper.AddPath(p, kind, closed);
  } catch (const std::exception &e) {
    TracePrintf("covered outlines: a contour was refused: %s\n", e.what());
    return false;
  }
  return true;
}

void PolyTreeToVertices(const ClipperLib::PolyNode &node, std::vector<cVertex2D> &out)
{
  const ClipperLib::Path &contour = node.Contour;
  if (contour.empty())
    return;
  for (size_t i = 0; i < contour.size(); ++i)
    out.push_back(cVertex2D{float(double(contour[i].X) * 1e-8), float(double(contour[i].Y) * 1e-8),
                            uint16_t(i == 0 ? kVertexContourStart : 0), 0});
  if (!node.IsOpen())
    out.push_back(cVertex2D{float(double(contour[0].X) * 1e-8), float(double(contour[0].Y) * 1e-8), 0, 0});
}

void CollectPolygonElements2D(const cAtomList &list, std::vector<const cAtom *> &out)
{
  for (const cAtom *child = list.children; child; child = child->next) {
    const int32_t type = child->TypeId();
    if (type == ATOM_POLYG2D || type == ATOM_LINE2D)
      out.push_back(child);
    else if (type == ATOM_GROUP)
      CollectPolygonElements2D(static_cast<const cAtomList &>(*child), out);
  }
}

void UnionFilledPolygons2D(const cAtomList &list, std::vector<cVertex2D> &out)
{
  const OutlineVertexSource &source = Source();
  if (!source)
    return;
  std::vector<const cAtom *> elements;
  CollectPolygonElements2D(list, elements);
  const size_t n = elements.size();
  // Each element's vertices and boxes once: the vertex box of the element itself, the extent box
  // of the element as a later polygon.
  std::vector<std::vector<cVertex2D>> vertices(n);
  std::vector<cBox> vertexBox(n), extentBox(n);
  for (size_t i = 0; i < n; ++i) {
    vertices[i] = source(*elements[i]);
    for (const cVertex2D &v : vertices[i]) {
      vertexBox[i].minX = std::min(vertexBox[i].minX, v.x);
      vertexBox[i].minY = std::min(vertexBox[i].minY, v.y);
      vertexBox[i].maxX = std::max(vertexBox[i].maxX, v.x);
      vertexBox[i].maxY = std::max(vertexBox[i].maxY, v.y);
    }
    if (IsPolygon(*elements[i])) {
      cExtentBox2D box;
      box.minX = box.minY = 1e10f;
      box.maxX = box.maxY = -1e10f;
      const_cast<cAtom *>(elements[i])->ExtentPoints2D(nullptr, box);
      extentBox[i] = cBox{box.minX, box.minY, box.maxX, box.maxY};
    }
  }
  std::vector<bool> polygon(n);
  for (size_t i = 0; i < n; ++i)
    polygon[i] = IsPolygon(*elements[i]) && !vertices[i].empty();
  const cBoxGrid grid(extentBox, polygon);
  std::vector<size_t> near;
  ClipperLib::Clipper unionClipper, intersection;
  unionClipper.StrictlySimple(true);
  intersection.StrictlySimple(true);
  for (size_t i = 0; i < n; ++i) {
    if (vertices[i].empty())
      continue;
    unionClipper.Clear();
    bool any = false;
    grid.Near(vertexBox[i], i, near);
    for (size_t j : near) {
      if (!Overlap(vertexBox[i], extentBox[j]))
        continue;
      // The first polygon added is the subject, the others clip paths: a union fills both alike.
      if (AddContoursToClipper(unionClipper, vertices[j].size(), vertices[j].data(),
                               any ? ClipperLib::ptClip : ClipperLib::ptSubject, true))
        any = true;
      else
        TraceWrite("covered outlines: a polygon beyond the clipping range was left out\n");
    }
    if (!any)
      continue;
    ClipperLib::PolyTree covering;
    if (!Execute(unionClipper, ClipperLib::ctUnion, covering))
      continue;
    intersection.Clear();
    const bool closed = IsPolygon(*elements[i]);
    if (!AddContoursToClipper(intersection, vertices[i].size(), vertices[i].data(), ClipperLib::ptSubject, closed)) {
      TraceWrite("covered outlines: an element beyond the clipping range was left out\n");
      continue;
    }
    // The union's outlines and its holes, in the union's own orientations: the non-zero rule then
    // leaves a hole of the covering polygons uncovered.
    try {
      for (const ClipperLib::PolyNode *node = covering.GetFirst(); node; node = node->GetNext())
        if (node->Contour.size() >= 3)
          intersection.AddPath(node->Contour, ClipperLib::ptClip, true);
    } catch (const std::exception &e) {
      TracePrintf("covered outlines: the clipper failed: %s\n", e.what());
      continue;
    }
    ClipperLib::PolyTree result;
    if (!Execute(intersection, ClipperLib::ctIntersection, result))
      continue;
    for (const ClipperLib::PolyNode *node = result.GetFirst(); node; node = node->GetNext())
      PolyTreeToVertices(*node, out);
  }
}
