// Installs the capture modes: triangles (11), primitives (12) and the function mode (17).
#pragma once

#include "TrapVertex.h"

#include <cmath>

// Two records of a primitive count as the same point when they differ by less than 2^-23 in every
// coordinate (repeated vertices of strips are left out by that test).
inline bool SameCapturePoint(const TrapVertex &a, const TrapVertex &b)
{
  constexpr double kSamePoint = 1.0 / 8388608.0;
  return std::fabs(a.x - b.x) < kSamePoint && std::fabs(a.y - b.y) < kSamePoint && std::fabs(a.z - b.z) < kSamePoint;
}

void RegisterCaptureDrawModes();
