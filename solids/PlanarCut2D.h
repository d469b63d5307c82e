// Booleans of two flagged 2D vertex lists, as the 2D view and the symbol cut use them.
#pragma once

#include "cVertex.h"

#include <vector>

// Runs op (1 intersection, 2 exclusive or, 3 union, other difference) on the contours of the
// subject and the clip (split at records flagged 0x4000; subject contours cleaned, clip contours
// of three points or more taken as they are). Answers -1 when there is no subject, a coordinate is
// not finite or too large, or the clipper fails; otherwise the number of result records. Only when
// that number exceeds 2 is `out` filled (first record of every contour after the first flagged
// 0x4000, ids 0); otherwise it is left empty.
int CutPolygons2D(const cVertex2D *subject, int subjectCount, const cVertex2D *clip, int clipCount,
                  std::vector<cVertex2D> &out, int op);

// The difference subject minus the x, y and flags of a 3D clip list.
int CutPolygons2DClip3D(const cVertex2D *subject, int subjectCount, const cVertex3D *clip, int clipCount,
                        std::vector<cVertex2D> &out);
