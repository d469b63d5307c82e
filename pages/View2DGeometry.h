// The arithmetic of the 2D view apart from any window: the matrices of its transforms (by points,
// by dialog values, by keys and by grips), the grip codes of the selection box, the box a grip drag
// leaves and the zoom history. The view feeds them its construction points, its selection box and
// its local frame and applies what they answer.
#pragma once

#include "cMatrix2D.h"
#include "cVertex.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

// Below this length or angle an input counts as nothing (2^-23).
inline constexpr double kView2DTiny = 1.0 / 8388608.0;

struct cView2DPoint {
  double x = 0, y = 0;
};

// The selection box: empty while minX > maxX (the reset form is ±1e10).
struct cSelectionBox2D {
  float minX = 1e10f, minY = 1e10f, maxX = -1e10f, maxY = -1e10f;
  bool Empty() const { return minX > maxX; }
  void Reset() { *this = cSelectionBox2D{}; }
  void Grow(float x, float y);
  cView2DPoint Centre() const { return {(double(minX) + maxX) * 0.5, (double(minY) + maxY) * 0.5}; }
};

// ---- the building blocks (points are row vectors; products apply left to right) ---------------
cMatrix2D Translation2D(double dx, double dy);
cMatrix2D Rotation2D(double angle); // counter-clockwise positive
cMatrix2D Scaling2D(double sx, double sy);
// The product A B C ...: A applied first.
cMatrix2D Compose2D(std::initializer_list<cMatrix2D> steps);
cView2DPoint Apply2D(const cMatrix2D &m, cView2DPoint p);
// The offset (dx, dy) through the linear part of F, as a row vector.
cView2DPoint MapOffset2D(const cMatrix2D &F, double dx, double dy);
// The direction of a - b ... from `from` to `to` (atan2; 0 for coincident points).
double Direction2D(cView2DPoint from, cView2DPoint to);

// The local frame as the transforms read it: F, its inverse, whether it is active.
struct cFrame2D {
  bool active = false;
  cMatrix2D F, inverse;
};

// What a transform answers: the matrix, and whether roty follows it (the rotate-with-transform
// flag while it is applied).
struct cViewTransform2D {
  cMatrix2D matrix;
  bool rotateWith = false;
};

// ---- forms by construction points and dialog values -------------------------------------------
// Each answers nothing where the input is degenerate (the command then changes nothing).

// Translation by 1 to 4 points. `firstRoty` is the roty of the first selected element, `selected`
// whether one is.
std::optional<cViewTransform2D> TranslationByPoints(const std::vector<cVertex2D> &points, const cSelectionBox2D &box,
                                                    bool selected, double firstRoty);
// Translation by the dialog's offset (nothing when both are exactly 0), through F when active.
std::optional<cViewTransform2D> TranslationByOffset(double dx, double dy, const cFrame2D &frame);
// Rotation by three points about P1.
std::optional<cViewTransform2D> RotationByPoints(const std::vector<cVertex2D> &points);
// Rotation by the dialog's angle (radians) about `centre`; nothing when |angle| < 2^-23.
std::optional<cViewTransform2D> RotationAbout(cView2DPoint centre, double angle);
// Scale with two points: a stretch by `factor` along P1P2 about P1.
std::optional<cViewTransform2D> ScaleStretch(cView2DPoint p1, cView2DPoint p2, double factor);
// Scale with three points: P2 onto P3 axis by axis about P1 (in the frame when active).
std::optional<cViewTransform2D> ScaleByThreePoints(cView2DPoint p1, cView2DPoint p2, cView2DPoint p3,
                                                   const cFrame2D &frame);
// Scale about a centre by the dialog's pair (nothing when both are exactly 0; a factor below
// 2^-23 becomes 1), in the frame when active.
std::optional<cViewTransform2D> ScaleAbout(cView2DPoint centre, double sx, double sy, const cFrame2D &frame);
// Resize with two points to a new size (proportional or along P1P2).
std::optional<cViewTransform2D> ResizeByTwoPoints(cView2DPoint p1, cView2DPoint p2, double newSize,
                                                  bool proportional);
// Resize with three points: the length of P1P2 along its direction onto that of P1P3.
std::optional<cViewTransform2D> ResizeByThreePoints(cView2DPoint p1, cView2DPoint p2, cView2DPoint p3);
// Resize of an extent (width, height as measured) to new sides about a centre, in the frame when
// active.
std::optional<cViewTransform2D> ResizeExtent(cView2DPoint centre, double width, double height, double newWidth,
                                             double newHeight, const cFrame2D &frame);
// Mirror with two points: across the perpendicular bisector of P1P2.
std::optional<cViewTransform2D> MirrorByTwoPoints(cView2DPoint p1, cView2DPoint p2);
// Mirror about a centre on the chosen axes (in the frame when active).
std::optional<cViewTransform2D> MirrorAxes(cView2DPoint centre, bool axisX, bool axisY, const cFrame2D &frame);
// Left-right mirror in an element's own frame: r its roty, (x0, y0) the centre of its extent taken
// with R(-r).
cViewTransform2D MirrorLeftRight(double r, double x0, double y0);

// ---- forms by keys and grips ------------------------------------------------------------------
// The cursor-key step: the new point, or nothing when the key does not move it. `s` is the key
// step factor times the step; F maps the offset when the frame is active.
std::optional<cView2DPoint> CursorStep2D(int key, double s, cView2DPoint point, const cFrame2D &frame);
// Rotation key about the cursor: Left/Down -s, Right/Up +s (s = factor × 10 degrees).
std::optional<cViewTransform2D> RotationKey(int key, double factor, cView2DPoint cursor);
// Scale key about the cursor: keypad / (111) by 1/d, any other by d, d = factor × 0.1 + 1.
cViewTransform2D ScaleKey(int key, double factor, cView2DPoint cursor);

// Grip code of a window point against the box's window rectangle (left < right, top < bottom, y
// downwards). `dragX`, `dragY` are the system drag sizes. -1 outside; 11 near the centre; 0 inside;
// bits 1 left, 2 right, 4 below, 8 above (x bits need width, y bits need height).
int32_t GripCode2D(int left, int top, int right, int bottom, int x, int y, int dragX, int dragY);
// The rubber rectangle of a grip drag from its start (fixed corner first) and the moving pointer:
// the axes whose edges are not dragged keep the box's values.
struct cGripRect {
  int fixedX = 0, fixedY = 0, movingX = 0, movingY = 0;
};
cGripRect BeginGripRect(int32_t grip, int left, int top, int right, int bottom);
void MoveGripRect(cGripRect &rect, int32_t grip, int x, int y);
// The matrix that maps the old model box onto the new one; nothing when a side is degenerate. A
// dragged corner scales both axes by the factor farther from 1 (the vertical one on a tie).
std::optional<cMatrix2D> GripScaleMatrix(int32_t grip, const cSelectionBox2D &oldBox, cView2DPoint newA,
                                         cView2DPoint newB);

// ---- zoom history -----------------------------------------------------------------------------
struct cZoomEntry2D {
  float centreX = 0, centreY = 0, zoom = 0;
};
class cZoomHistory2D {
public:
  static constexpr size_t kMaxEntries = 15;
  // Appends unless the newest entry lies within 0.01 (over the three values); drops the oldest
  // beyond 15. Answers whether it appended.
  bool Push(const cZoomEntry2D &entry);
  std::optional<cZoomEntry2D> Pop();
  void Clear() { entries.clear(); }
  bool Empty() const { return entries.empty(); }
  size_t Size() const { return entries.size(); }
  const std::vector<cZoomEntry2D> &Entries() const { return entries; }

private:
  std::vector<cZoomEntry2D> entries; // newest last
};
