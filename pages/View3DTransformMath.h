// The arithmetic of the 3D view's transforms apart from any window: the matrices of the transform
// forms (by construction points and by the values typed in their forms), of the keyboard nudge,
// turn and scale and of the left-right mirror. The view feeds them its points, its selection box
// and its reference frame and applies what they answer. Matrices act on row vectors; a product
// A x B applies A first.
#pragma once

#include "cMatrix3D.h"
#include "cVertex.h"

#include <initializer_list>
#include <optional>
#include <vector>

// Below this length, angle or factor an input counts as nothing (2^-23).
inline constexpr double kView3DTiny = 1.0 / 8388608.0;
// Construction-point flags set by Ctrl and Shift: the translation forms take such a point as target.
inline constexpr uint16_t kPointTargetFlags = 0x4000 | 0x8000;

struct cView3DPoint {
  double x = 0, y = 0, z = 0;
};

// The reference frame as the transforms read it: its rotation (frame to world, no translation),
// the inverse, and whether it is active.
struct cFrame3D {
  bool active = false;
  cMatrix3D rotation, inverse;
};

// What a transform answers: the matrix, and whether roty follows it (the rotate-with-transform
// switch while it is applied).
struct cViewTransform3D {
  cMatrix3D matrix;
  bool rotateWith = false;
};

// ---- building blocks ---------------------------------------------------------------------------
cMatrix3D Translation3D(double x, double y, double z);
cMatrix3D Translation3D(cView3DPoint p);
cMatrix3D Scaling3D(double x, double y, double z);
cMatrix3D Compose3D(std::initializer_list<cMatrix3D> steps); // the first applied first
// translation(-c) x [frame inverse x] middle [x frame] x translation(c)
cMatrix3D AboutPivot(cView3DPoint c, const cMatrix3D &middle, const cFrame3D *frame = nullptr);
cView3DPoint Apply3D(const cMatrix3D &m, cView3DPoint p);
cView3DPoint ToPoint(const cVertex3D &v);

// ---- the forms by number of construction points -------------------------------------------------
// Each answers nothing where the input is degenerate (the command then changes nothing).

// Translation by the form's offset, taken in the frame; nothing when all three are 0.
std::optional<cViewTransform3D> TranslateByOffset(double x, double y, double z, const cFrame3D &frame);
// Translation by 1, 2, 3, 4 or 6 points. `boxCentre` is the box centre as stored (none when the
// box is empty); `firstRoty` the roty of the first selected element (none when nothing is selected).
std::optional<cViewTransform3D> TranslateByPoints(const std::vector<cVertex3D> &points,
                                                  std::optional<cView3DPoint> boxCentre,
                                                  std::optional<double> firstRoty);
// The form's angle in degrees as radians (the single-precision constants of the form).
double FormDegreesToRadians(double degrees);
// Rotation by the form's angle (degrees) about axis 0 (X), 1 (Y) or 2 (Z), in the frame, about `pivot`.
std::optional<cViewTransform3D> RotateByAngle(double degrees, int axis, cView3DPoint pivot, const cFrame3D &frame);
// Rotation by the form's angle (degrees) about the line through p1 with direction p0 - p1.
std::optional<cViewTransform3D> RotateAboutLine(cView3DPoint p0, cView3DPoint p1, double degrees);
// Rotation by 3, 4 or 5 points.
std::optional<cViewTransform3D> RotateByPoints(const std::vector<cVertex3D> &points);
// Scale by the form's three factors (a factor below 2^-23 becomes 1; nothing when all are 0), in
// the frame, about `pivot`.
std::optional<cViewTransform3D> ScaleByFactors(double sx, double sy, double sz, cView3DPoint pivot,
                                               const cFrame3D &frame);
// Scale by `factor` along the line p0 -> p1 only, about p0.
std::optional<cViewTransform3D> ScaleAlongLine(cView3DPoint p0, cView3DPoint p1, double factor);
// Per axis (p2 - p0) / (p1 - p0) where p1 - p0 is above 2^-23 on that axis, else 1, about p0.
std::optional<cViewTransform3D> ScaleByThreePoints(cView3DPoint p0, cView3DPoint p1, cView3DPoint p2);
// The box sizes `old` to the form's `wanted`, in the frame, about `pivot`.
std::optional<cViewTransform3D> ResizeToSizes(const double old[3], const double wanted[3], cView3DPoint pivot,
                                              const cFrame3D &frame);
// The distance p0 p1 to `size`: uniformly or along the line only, about p0.
std::optional<cViewTransform3D> ResizeByTwoPoints(cView3DPoint p0, cView3DPoint p1, double size, bool proportional);
// Along the direction p0 -> p1, p1 onto p2's projection on the line, about p0.
std::optional<cViewTransform3D> ResizeByThreePoints(cView3DPoint p0, cView3DPoint p1, cView3DPoint p2);
// Negates axis 0 (X), 1 (Y) or 2 (Z) in the frame about `pivot`; nothing for another axis.
std::optional<cViewTransform3D> MirrorAxis(int axis, cView3DPoint pivot, const cFrame3D &frame);
// Reflection in the plane through the middle of p0 p1, perpendicular to p0 -> p1.
std::optional<cViewTransform3D> MirrorByTwoPoints(cView3DPoint p0, cView3DPoint p1);
// Left-right mirror in an element's own turn r: c the centre of its extent measured turned by -r.
cViewTransform3D MirrorLeftRightMatrix(double r, cView3DPoint c);

// ---- keys ----------------------------------------------------------------------------------------
// The cursor key's displacement with step s (Left, Right, Up, Down, Page Up, Page Down), swapped
// under the Y-Z key exchange; nothing for another key.
std::optional<cView3DPoint> CursorKeyDisplacement(int key, double step, bool exchangeYZ);
// The turn key's matrix: angles (a about Y, b about X, c about Z) about the cursor, in the frame;
// nothing when all three are 0.
std::optional<cViewTransform3D> RotateKeyMatrix(cView3DPoint angles, cView3DPoint cursor, const cFrame3D &frame);
// The scale key: keypad * scales by f = 1 + 0.1 x step factor, keypad / by 1/f, about the cursor.
cViewTransform3D ScaleKeyMatrix(bool divide, double stepFactor, cView3DPoint cursor);
// The keyboard turn's step: 10 degrees in radians (single precision) times the step factor.
inline constexpr double kRotateKeyStep = 0.17453294;
