// Triangulation of outlines made of contours that neither cross nor touch, in O(n log n): a sweep
// with a balanced tree splits the region into monotone pieces, which are triangulated in linear
// time. GLU's own sweep keeps the edges crossing the sweep line in a list, so its time per vertex
// grows with the outline (stars and combs became quadratic); this one stays flat.
#pragma once

#include <cstdint>
#include <vector>

// Below this many vertices GLU's list costs less than the sweep's tree; from it on the tree keeps
// the time per vertex flat. The tessellation paths give smaller outlines to GLU.
inline constexpr int32_t kSweepTessellateFrom = 128;

// Triangulates the region that the contours enclose under the odd winding rule. `points` holds
// x, y, z of every vertex, contour after contour; `contourEnds` the index one past each contour's
// last vertex (ascending). The points are projected on the plane of their dominant axis, as GLU
// does. On success `triangles` receives index triples into `points`, every triangle with the
// orientation of the outline as a whole (the sign of its total area in that plane), and the answer
// is true. The answer is false (nothing filled) whenever the outline needs more than this sweep
// offers: contours that cross or touch, repeated points, contours of fewer than three points, a
// degenerate plane, or a result whose area does not check out; the caller then uses GLU.
bool SweepTessellate(const std::vector<double> &points, const std::vector<int32_t> &contourEnds,
                     std::vector<int32_t> &triangles);
