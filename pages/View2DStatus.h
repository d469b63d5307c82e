// The 2D view's status line as texts: coordinates of the cursor (absolute or relative to the last
// point), distance, angle, point count, the selected element's type and name, and the print scale.
#pragma once

#include "View2DGeometry.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct cView2DStatusInputs {
  cView2DPoint cursor;
  cView2DPoint reference;  // the frame origin when the frame is active, else the sheet centre
  std::vector<cVertex2D> points;
  cFrame2D frame;
  bool relative = false;   // "SHOW_RELCOORD"
  bool feetInches = false; // lengths as feet and inches
  int selected = 0;
  std::string typeName, name; // of the single selected element
  int32_t scaleNumeratorTimes10 = 10, scaleDenominator = 25;
};

// The texts of the controls 1363 to 1370 in order: X, Y, distance, angle, points, type, name, scale.
std::array<std::string, 8> View2DStatusTexts(const cView2DStatusInputs &in);
inline constexpr int kView2DStatusFirstId = 1363;
