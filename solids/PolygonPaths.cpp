// Contour clean-up and the Clipper boolean of the planar cutter.
#include "PolygonPaths.h"

#include "cVertex.h"

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <exception>

namespace {

bool SamePoint(const cPathPoint2D &a, const cPathPoint2D &b)
{
  // x at most the tolerance apart, y strictly less: the merge rule of stored contours.
  return std::fabs(a.x - b.x) <= kCleanTolerance && std::fabs(a.y - b.y) < kCleanTolerance;
}

// The path in Clipper's integers; false when a coordinate is not finite or out of range.
bool ToClipper(const cPath2D &path, ClipperLib::Path &out)
{
  out.clear();
  out.reserve(path.size());
  for (const cPathPoint2D &p : path) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kMaxCutCoordinate ||
        std::fabs(p.y) > kMaxCutCoordinate)
      return false;
    out.push_back(
        {ClipperLib::cInt(std::llround(p.x * kClipperScale)), ClipperLib::cInt(std::llround(p.y * kClipperScale))});
  }
  return true;
}

cPath2D FromClipper(const ClipperLib::Path &path, bool reverse)
{
  cPath2D out(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    const ClipperLib::IntPoint &p = path[reverse ? path.size() - 1 - i : i];
    out[i] = {double(p.X) / kClipperScale, double(p.Y) / kClipperScale};
  }
  return out;
}

// Emits an outer contour turned to `outerPositive`, its holes turned the other way, then the
// islands inside those holes as groups of their own.
void EmitOuter(const ClipperLib::PolyNode &outer, bool outerPositive, std::vector<cPath2D> &out)
{
  if (outer.IsOpen() || outer.Contour.empty())
    return;
  out.push_back(FromClipper(outer.Contour, ClipperLib::Orientation(outer.Contour) != outerPositive));
  for (const ClipperLib::PolyNode *hole : outer.Childs)
    if (!hole->IsOpen() && !hole->Contour.empty())
      out.push_back(FromClipper(hole->Contour, ClipperLib::Orientation(hole->Contour) == outerPositive));
  for (const ClipperLib::PolyNode *hole : outer.Childs)
    for (const ClipperLib::PolyNode *island : hole->Childs)
      EmitOuter(*island, outerPositive, out);
}

ClipperLib::ClipType ClipTypeOf(int op)
{
  switch (op) {
  case kCutIntersection:
    return ClipperLib::ctIntersection;
  case kCutXor:
    return ClipperLib::ctXor;
  case kCutUnion:
    return ClipperLib::ctUnion;
  default:
    return ClipperLib::ctDifference;
  }
}

} // namespace

bool CleanPath2D(cPath2D &path)
{
  if (path.empty())
    return false;
  size_t kept = 1;
  for (size_t i = 1; i < path.size(); ++i)
    if (!SamePoint(path[kept - 1], path[i]))
      path[kept++] = path[i];
  path.resize(kept);
  if (path.size() > 1 && SamePoint(path.front(), path.back()))
    path.pop_back();
  return path.size() >= 3;
}

std::vector<cPath2D> SplitContours2D(const cVertex2D *vertices, int count)
{
  std::vector<cPath2D> contours;
  for (int i = 0; i < count; ++i) {
    if (contours.empty() || (i > 0 && (vertices[i].flags & kVertexContourStart)))
      contours.emplace_back();
    contours.back().push_back({double(vertices[i].x), double(vertices[i].y)});
  }
  return contours;
}

struct cPathBoolean::cState {
  ClipperLib::Clipper clipper;
  bool haveOrientation = false;
  bool subjectPositive = true; // orientation of the first subject contour
};

cPathBoolean::cPathBoolean() : state(new cState) {}

cPathBoolean::~cPathBoolean()
{
  delete state;
}

bool cPathBoolean::AddSubject(const cPath2D &path)
{
  ClipperLib::Path p;
  if (!ToClipper(path, p))
    return false;
  if (!state->haveOrientation) {
    state->haveOrientation = true;
    state->subjectPositive = ClipperLib::Orientation(p);
  }
  // Clipper answers false for a contour without area; the contour then simply adds nothing.
  state->clipper.AddPath(p, ClipperLib::ptSubject, true);
  ++subjectCount;
  return true;
}

bool cPathBoolean::AddClip(const cPath2D &path)
{
  ClipperLib::Path p;
  if (!ToClipper(path, p))
    return false;
  state->clipper.AddPath(p, ClipperLib::ptClip, true);
  return true;
}

bool cPathBoolean::Execute(int op, std::vector<cPath2D> &out)
{
  out.clear();
  ClipperLib::PolyTree tree;
  try {
    if (!state->clipper.Execute(ClipTypeOf(op), tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd))
      return false;
  } catch (const std::exception &) {
    // Coordinates are range-checked before they are added; this only keeps a Clipper refusal
    // from unwinding through the element that asked for the cut.
    return false;
  }
  for (const ClipperLib::PolyNode *outer : tree.Childs)
    EmitOuter(*outer, state->subjectPositive, out);
  return true;
}
