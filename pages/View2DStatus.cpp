// The 2D view's status texts (see View2DStatus.h).
#include "View2DStatus.h"

#include "FeetInches.h"
#include "Utf8Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {
// Turns the cursor, the construction points, the frame and the selection into eight status texts:
// X, Y, distance, angle, point count, type, name and scale. View2DStatusTexts works from the
// passed inputs alone, and the helpers here format numbers, take directions and shorten names. The
// number of points decides what distance and angle are measured between.
std::string Format(const char *format, double value)
{
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Degrees of the direction (dx, dy): atan2, with ±90 when dx is exactly 0.
double DirectionDegrees(double dx, double dy)
{
  if (dx == 0)
    return dy > 0 ? 90 : dy < 0 ? -90 : 0;
  return std::atan2(dy, dx) * 180 / std::numbers::pi;
}

// 31 characters, never a character cut in two.
std::string Cut31(const std::string &text) { return mdlt::Utf8FirstCharacters(text, 31); }
} // namespace

std::array<std::string, 8> View2DStatusTexts(const cView2DStatusInputs &in)
{
  std::array<std::string, 8> out;
  const size_t n = in.points.size();
  const auto point = [&](size_t i) { return cView2DPoint{in.points[i].x, in.points[i].y}; };
  const auto near = [](cView2DPoint a, cView2DPoint b) {
    return std::fabs(a.x - b.x) < kView2DTiny && std::fabs(a.y - b.y) < kView2DTiny;
  };
  // Offset shown as X and Y.
  const bool relative = in.relative && n > 0;
  cView2DPoint from = in.reference;
  // A cursor resting on the last point would show a zero offset, so the point before it, or the
  // reference when there is only one, becomes the origin.
  if (relative) {
    from = point(n - 1);
    if (near(in.cursor, from))
      from = n > 1 ? point(n - 2) : in.reference;
  }
  cView2DPoint e{in.cursor.x - from.x, in.cursor.y - from.y};
  // The inverse turns the world offset into the frame's own axes; an offset has no position, so
  // only the linear part applies.
  if (in.frame.active)
    e = MapOffset2D(in.frame.inverse, e.x, e.y);
  const char mark = relative ? '*' : ' ';
  if (in.feetInches) {
    out[0] = std::string(1, mark) + "X:" + FormatFeetInches(e.x);
    out[1] = std::string(1, mark) + "Y:" + FormatFeetInches(e.y);
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "%cX: %6.2f", mark, e.x);
    out[0] = text;
    out[1] = Format(" Y: %6.2f", e.y);
  }
  // Distance.
  const auto length = [](cView2DPoint a, cView2DPoint b) { return std::hypot(b.x - a.x, b.y - a.y); };
  double distance = 0;
  if (n == 0) {
    distance = length(in.reference, in.cursor);
  } else {
    distance = length(point(n - 1), in.cursor);
    // With the cursor on the last point, the length of the last segment is shown instead of 0.
    if (distance < kView2DTiny)
      distance = n == 1 ? length(in.reference, in.cursor) : length(point(n - 2), point(n - 1));
  }
  out[2] = in.feetInches ? " d: " + FormatFeetInches(distance) : Format(" d: %6.2f", distance);
  // Angle.
  double degrees = 0;
  if (n == 0) {
    degrees = DirectionDegrees(in.cursor.x - in.reference.x, in.cursor.y - in.reference.y);
  } else if (n <= 2) {
    degrees = DirectionDegrees(in.cursor.x - point(n - 1).x, in.cursor.y - point(n - 1).y);
  } else {
    const cView2DPoint a = point(n - 3), b = point(n - 2), c = point(n - 1);
    // From three points on, the angle is the one at the middle of the last three, without sign:
    // (1,0), (0,0), (0,1) gives 90. Coincident points leave it at 0. The clamp matters because
    // rounding can push the cosine past 1, where acos yields NaN.
    const double ux = c.x - b.x, uy = c.y - b.y, vx = a.x - b.x, vy = a.y - b.y;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    if (lu >= kView2DTiny && lv >= kView2DTiny)
      degrees = std::acos(std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0, 1.0)) * 180 / std::numbers::pi;
  }
  // Rounded to whole minutes first, so 89.9999 degrees reads 90°0' (never 89°60').
  const double minutes = std::round(std::fabs(degrees) * 60);
  // The sign goes on the degrees alone: -12.5 gives 750 minutes, shown as -12 and 30. For -0.5 the
  // product is a negative zero, which still prints its minus.
  const double whole = std::floor(minutes / 60) * (degrees < 0 && minutes > 0 ? -1 : 1);
  char angle[64];
  std::snprintf(angle, sizeof angle, " a: %5.0f\xC2\xB0%2.0f'", whole, minutes - 60 * std::floor(minutes / 60));
  out[3] = angle;
  out[4] = "P: " + std::to_string(n);
  // With nothing selected, both texts stay empty.
  if (in.selected == 1) {
    out[5] = " T: " + Cut31(in.typeName);
    out[6] = " N: " + Cut31(in.name);
  } else if (in.selected > 1) {
    out[5] = " T: multi-sel";
    out[6] = " N:  . . . .";
  }
  out[7] = std::to_string(in.scaleNumeratorTimes10 / 10) + "/" + std::to_string(in.scaleDenominator);
  return out;
}
