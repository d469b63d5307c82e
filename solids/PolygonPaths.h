// Contours of the planar cutter: double 2D paths, their clean-up, and the way they go through
// Clipper (fixed point at 1e-6 unit, even-odd fill, results ordered outer contour first).
#pragma once

#include <vector>

struct cVertex2D;

struct cPathPoint2D {
  double x = 0, y = 0;
};
using cPath2D = std::vector<cPathPoint2D>;

// Op codes of the cutter: 1 intersection, 2 exclusive or, 3 union, any other value difference
// (subject minus clip).
inline constexpr int kCutIntersection = 1;
inline constexpr int kCutXor = 2;
inline constexpr int kCutUnion = 3;
inline constexpr int kCutDifference = 4;

// Points closer than this (x: at most, y: strictly less) to the point kept before them are merged.
inline constexpr double kCleanTolerance = 0.005;
// Clipper works on integers: a coordinate is kept to 1e-6 unit.
inline constexpr double kClipperScale = 1e6;
// Largest coordinate magnitude handed to Clipper (model or frame units); Clipper refuses
// integers beyond about 4.6e18, i.e. 4.6e12 units at this scale.
inline constexpr double kMaxCutCoordinate = 4.0e12;

// Removes, walking from the first point, every point whose x lies within 0.005 (inclusive) and
// whose y lies within 0.005 (exclusive) of the last point kept; then the last point when it
// repeats the first by the same rule. True when at least three points remain.
bool CleanPath2D(cPath2D &path);

// One boolean of Clipper over subject and clip contours. Contours are added only when every
// coordinate is finite and within kMaxCutCoordinate.
class cPathBoolean {
public:
  cPathBoolean();
  ~cPathBoolean();
  cPathBoolean(const cPathBoolean &) = delete;
  cPathBoolean &operator=(const cPathBoolean &) = delete;

  // False (nothing added) when a coordinate is not finite or out of range.
  bool AddSubject(const cPath2D &path);
  bool AddClip(const cPath2D &path);
  bool HasSubject() const { return subjectCount > 0; }

  // Runs the op (codes above) with the even-odd rule for both operands. The result contours come
  // in groups: an outer contour with the orientation of the first subject contour, then its
  // holes, oriented the other way; islands inside holes follow as further groups. False when
  // Clipper fails (out left empty).
  bool Execute(int op, std::vector<cPath2D> &out);

private:
  struct cState;
  cState *state;
  int subjectCount = 0;
};

// Contours of a flagged 2D list: a new contour starts at every record flagged 0x4000 but the first.
std::vector<cPath2D> SplitContours2D(const cVertex2D *vertices, int count);
