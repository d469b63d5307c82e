// Element contours into the polygon clipper and clipped results back into vertex contours.
#pragma once

#include "cVertex.h"

#include <polyclipping/clipper.hpp>

#include <cstddef>
#include <vector>

// Clipper's integer coordinates: trunc (x × 1e8), the product formed in single precision.
inline constexpr double kClipperUnitsPerModelUnit = 1e8;

// The clipper coordinate of a model coordinate; false when it lies beyond the clipper's range (or
// is not a number), where converting would overflow or make the clipper throw.
bool ToClipper(float v, ClipperLib::cInt &out);

// Adds an element's contours: vertices taken in order and unexpanded; a vertex with 0x4000 or
// 0x8000 starts a new path. A path is given when it has three points (two when open); the first
// path given turns counter-clockwise, every later one clockwise. False (nothing added) when a
// coordinate lies beyond the clipper's range.
bool AddContoursToClipper(ClipperLib::Clipper &clipper, size_t count, const cVertex2D *vertices,
                          ClipperLib::PolyType kind, bool closed);

// Appends the node's contour: first point with 0x4000; a closed node ends with its first point again.
void PolyTreeToVertices(const ClipperLib::PolyNode &node, std::vector<cVertex2D> &out);
