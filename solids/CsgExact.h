// The exact side of the solid kernel: the difference of solids by corefinement on exact
// coordinates, which keeps faces that lie in one plane (equal-depth grooves, flush tools, a solid
// minus itself) right and the surface closed.
#pragma once

#include "cCsgMesh.h"

#include <string>
#include <vector>

// The union of the bases minus the union of the tools, as the faces of the result grouped by the
// face of the operand they lie in: one polygon per connected piece of an operand's face (holes as
// further contours, flagged), counter-clockwise seen from outside, with that face's plane (turned
// round for tool faces) and its complex flag. Each operand must be a closed surface of planar
// convex faces turned outward. False, with `out` untouched, when an operand is not such a surface
// (open, a face of fewer than three distinct points or of collinear points, an index outside the
// vertices, crossing itself), when a union or difference along the way has no closed manifold
// surface (two parts meeting along an edge or at a point only), or when memory runs out, with the
// reason in `refusal`: the caller then falls back to the face-by-face clipping. The work is bounded
// by the operands' faces: nothing here waits on a walk that may not end.
bool CsgSubtractExact(const std::vector<cCsgMesh> &bases, const std::vector<cCsgMesh> &tools,
                      std::vector<CsgPolygon> &out, std::string &refusal);
