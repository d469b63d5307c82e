// The process-wide 2D line state and the functions that draw 2D lines with it: widths in world units, dashes measured along the line.
#pragma once

#include <cstdint>

// World length of one pixel of the current view times the last UpdatePixelWorldSize factor,
// times 0.7071135624381276 (0 at start).
extern double PixelWorldSize;
// Divides every 2D line width and dash length before use (1 at start); the 2D page sets it from
// its drawing scale, printing sets it to 1 around its own drawing.
extern float LineWidthScale;
// Half the width of thick lines in world units; 1e-6 or less means thin GL lines.
extern float HalfLineWidth;

inline constexpr int kMaxDashes = 10;

// The rest of the line state (user-interface thread only; one element draws at a time).
struct cLine2DState {
  double lastFactor = 0;                 // last factor given to UpdatePixelWorldSize
  double savedPixelSize = 0, savedFactor = 0; // kept while suspended
  int32_t dashCount = 0;                 // 0: solid
  float dashLengths[kMaxDashes] = {};    // each above 1e-6 while dashCount > 0
  int32_t dashIndex = 0;
  float dashRemaining = 0;               // of the current piece
  float pen[2] = {0, 0};                 // current point
  float offset[2] = {0, 0};              // unit direction of the current piece × HalfLineWidth
  float savedModelView[16] = {};         // dashed contour: the caller's model-view
  float firstPoint[2] = {0, 0};          // dashed contour: first point, eye coordinates
  int32_t firstPending = 0;
  int32_t closeContour = 0;
  int32_t smoothWasOn = 0;
};
extern cLine2DState Line2D;

// Line styles 1 to 3: {count, lengths...} in model units; even positions drawn, odd gaps.
struct cLineStyle2D {
  int32_t count;
  float lengths[4];
};
const cLineStyle2D &LineStyle2D(int style); // style 1 to 3; any other number gives style 1

// s >= 2^-23: measures the pixel of the current GL view, times s; about 0: suspends (pixel size
// 10, factor 0; answers 0); negative: restores the suspended pair. Answers the pixel size.
double UpdatePixelWorldSize(double s);
// Sets the dash pattern (count lengths in model units; 0 = solid) and HalfLineWidth for a width
// in model units. Widths below a pixel draw thin lines, or switch dashes off when a pixel is
// larger than one world unit. A length that scales to 1e-6 or less switches dashes off.
void SetDashPattern(int32_t count, const float *lengths, float width);
void SolidVertex2D(const float p[2]);  // draws from the pen to p; p becomes the pen
void DashVertex2D(const float p[2]);   // the same, dashed; the dash phase carries on
void DrawSegment2D(float x, float y, bool thick); // one piece from the pen to (x, y)
// Dashed contours: vertices are transformed here, so dashes are measured in eye units and stay
// continuous across vertices. Needs the model-view matrix mode.
void BeginDashedLines2D(int32_t close);
void DashedVertex2D(float x, float y);
void EndDashedLines2D(); // closes the contour when asked, restores model-view and line smoothing

// The curve emitters of the 2D sinks (EmitCubicBezier2D, TessellateArc2D) live in the core
// (CurveEmitters.h), whose contour walkers use them too.

// Scales v to the given length and answers true; a zero vector (length <= 2^-23) becomes
// (1.73, 1.73, 1.73) and false is answered.
bool Vec3fSetLength(float v[3], float length);
