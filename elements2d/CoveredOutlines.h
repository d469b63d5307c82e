// Covered outline parts: the parts of polygon and polyline outlines that polygons drawn later lie
// over, which PDF output of technical drawings strokes as thin dashed lines.
#pragma once

#include "cVertex.h"

#include <functional>
#include <vector>

class cAtom;
class cAtomList;

// The vertices an element's outline is made of (flags as the element keeps them), in its own
// coordinates; empty for an element without vertices. By default the polygon and polyline kinds'
// own vertices; tests put stand-ins in their place. With no source no element has an outline.
// Answers the source it replaces.
using OutlineVertexSource = std::function<std::vector<cVertex2D>(const cAtom &element)>;
OutlineVertexSource SetOutlineVertexSource(OutlineVertexSource source);

// Appends, in list order, every polygon and polyline child and, for a group child, the same
// collection over its children at that place.
void CollectPolygonElements2D(const cAtomList &list, std::vector<const cAtom *> &out);

// For every polygon and polyline of the list (in drawing order): the part of its outline (for a
// polygon, of its area) inside the union of the polygons drawn after it, appended to `out` as
// contours whose first vertex carries 0x4000 (closed contours end with their first point again).
// Elements with coordinates beyond the clipping range are left out (traced); nothing throws.
void UnionFilledPolygons2D(const cAtomList &list, std::vector<cVertex2D> &out);
