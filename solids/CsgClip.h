// The 2D side of the solid kernel: a face's integer frame (1e8 per model unit), the section of a
// convex solid in it as a convex hull, and Clipper's boolean of the face against the sections,
// lifted back into planar polygons.
#pragma once

#include "cCsgMesh.h"

#include <polyclipping/clipper.hpp>

#include <vector>

// Frame units per model unit.
inline constexpr double kCsgScale = 1e8;
// Largest frame coordinate handed to Clipper (its limit is about 4.6e18, i.e. 4.6e10 model units).
inline constexpr double kCsgMaxFrameCoordinate = 4.6e18;

// A frame coordinate: value times 1e8, rounded half away from zero. False (out untouched) when the
// value is not finite or beyond Clipper's range.
bool CsgToFrame(double value, ClipperLib::cInt &out);

// Replaces the points by their convex hull (Andrew's monotone chain), counter-clockwise, closed by
// the first point again; collinear points are dropped. All points on one vertical: the lowest, the
// highest (when its y differs) and the lowest again. Nothing for no point.
void ConvexHull2D(ClipperLib::Path &path);

// One group per outer contour of the result: the contour, then its holes. The groups of islands
// inside a hole come before the group of the contour around them. Open and empty nodes are skipped.
void PolyNodeToGroups(const ClipperLib::PolyNode &node, std::vector<ClipperLib::Paths> &groups);
// Subject and clip as closed paths, strictly simple, non-zero rule on both; op '&' intersection,
// '+' union, '-' difference, '^' exclusive or. False (nothing appended) for another op or when
// Clipper fails or refuses a coordinate.
bool CsgBooleanToGroups(const ClipperLib::Paths &subject, const ClipperLib::Paths &clip, char op,
                        std::vector<ClipperLib::Paths> &groups);

// The 2D working frame of one face: origin its first vertex, u along its first edge, v = u × n
// (so u × v = -n: a contour counter-clockwise in the frame is clockwise seen from n).
class CsgClipFrame {
public:
  // False for fewer than three vertices, a face without a plane (zero normal), coinciding first
  // vertices, or a coordinate beyond Clipper's range. The subject paths are the polygon's contours
  // (a new one at every vertex whose flag word is not 0); the clip paths are emptied.
  bool Init(const CsgPolygon &polygon);
  // The convex hull of the points projected into the frame as one more clip path. False (nothing
  // added) when a point is beyond Clipper's range.
  bool AddSectionHull(const std::vector<cCsgVertex> &points);
  // The boolean of subject and clip paths; for every group one polygon in the face's plane with its
  // normal and offset, each contour's first point after the first contour flagged 1. Each contour
  // is lifted back in reverse order, so that the outer contours, counter-clockwise in the frame,
  // run counter-clockwise seen from the normal. Complex flag: 1 for several contours, else the
  // convexity test over integer corners (turns of magnitude at most 1 taken as straight). True
  // when the boolean succeeded and `out` is not empty.
  bool ClipToPolygons(char op, std::vector<CsgPolygon> &out) const;

  // The frame coordinates of a model point; false when beyond Clipper's range.
  bool Project(const cCsgVertex &p, ClipperLib::IntPoint &out) const;

  ClipperLib::Paths subject, clip;
  double normal[3] = {0, 0, 0};
  double offset = 0;
  double u[3] = {0, 0, 0}, du = 0;
  double v[3] = {0, 0, 0}, dv = 0;
  cCsgVertex origin;
};

// Complex flag of one integer contour (see ClipToPolygons).
int32_t CsgContourComplexity(const ClipperLib::Path &path);
