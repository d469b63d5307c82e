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
  ClipperLib::Clipper unionClipper, intersection;
  unionClipper.StrictlySimple(true);
  intersection.StrictlySimple(true);
  for (size_t i = 0; i < n; ++i) {
    if (vertices[i].empty())
      continue;
    unionClipper.Clear();
    bool any = false;
    for (size_t j = i + 1; j < n; ++j) {
      if (!IsPolygon(*elements[j]) || !Overlap(vertexBox[i], extentBox[j]) || vertices[j].empty())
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
