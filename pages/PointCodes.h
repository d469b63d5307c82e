// The arithmetic behind the views' typed cursor moves: the go-to-position code ("LTF+2"), the
// intersection of construction lines and planes chosen by point numbers, and the polar angle from
// a diagonal. The dialogs above read the fields; these functions decide where the cursor goes.
// None of them lets a value that is not finite reach the cursor.
#pragma once

#include "ViewPointDialogs.h"

#include <string_view>

struct cVertex3D;

// ---- the position code --------------------------------------------------------------------------

// The characters a code may hold in a 2D and in a 3D view.
inline constexpr std::string_view kPositionCodeChars2D = "*LRTBC<>UD0M+123456789 ";
inline constexpr std::string_view kPositionCodeChars3D = "*LRTBFKCOE0+123456789 ";

// The index of the first character outside the view's set, or -1 when every one belongs to it.
int PositionCodeSyntaxError(std::string_view code, bool is3D);

enum class cPositionCodeResult {
  Moved,       // `cursor` holds the designated position
  NoPoint,     // a point number beyond the count (the caller beeps); cursor unchanged
  Failed,      // a character that cannot be applied, or a result that is not finite; unchanged
};

// Evaluates `code` from `cursor` over the selection extent, the page rectangle (2D), the origin
// and the points of `area` (z 0 in 2D). Blanks are ignored; a run of digits starting with 1..9 is
// one point number ("12" is point 12); a lone 0 the origin; '*' the foot or intersection of the
// first 3, 4 (or, in 3D, 5) points; '+' the midpoint with the position before it.
cPositionCodeResult EvaluatePositionCode(std::string_view code, const cGoToPositionArea &area,
                                         const cVertex3D *points, int count, float cursor[3]);

// ---- the intersection of construction lines -------------------------------------------------------

// Point numbers of the intersection dialog: start A, start B, targets 1, 2 and 3; 0 is the cursor,
// 1..count a construction point, -1 none.
struct cIntersectionNumbers {
  int a = -1, b = -1, t1 = -1, t2 = -1, t3 = -1;
};

// The numbers the dialog proposes for `count` points.
cIntersectionNumbers ProposedIntersectionNumbers(bool is3D, int count);
// Whether the typed numbers may be used: A, 1 and 2 given, 1 != 2, A != B, none beyond `count`
// and none below -1.
bool IntersectionNumbersValid(const cIntersectionNumbers &n, int count);
// Moves `cursor` to the foot, projection or intersection the numbers choose (2D ignores point 3);
// false, cursor unchanged, for invalid numbers or degenerate geometry.
bool IntersectionFromNumbers(bool is3D, const cIntersectionNumbers &n, const cVertex3D *points, int count,
                             float cursor[3]);

// ---- the polar angle ------------------------------------------------------------------------------

enum class cPolarAnswer {
  Ok,     // `angle` holds the move's angle (radians)
  Cancel, // a length too small to move
  Stay,   // the dialog stays open: no triangle with these sides, or a value that is not finite
};

// The exterior angle of the triangle of the reference length D, the length L and the diagonal h
// (negated when h < 0): pi - acos((D^2 + L^2 - h^2) / (2 D |L|)).
cPolarAnswer PolarAngleFromDiagonal(double D, double L, double h, double &angle);
// The whole OK of the polar dialog: `field` is the angle in degrees or the diagonal.
cPolarAnswer PolarAnswer(bool diagonal, double D, double field, double L, double &angle);
