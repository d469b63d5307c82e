// The cursor snap to where the surfaces of the selected elements cut through each other.
#pragma once

#include "Vectors.h"

#include <cstdint>

class cAtom;
class cAtomList;

// Captures the triangles of the selected elements (selection number not 0) in world space with
// the triangle capture (drawing mode 11), walks every triangle edge as rays through a kd-tree of
// them and counts the points where an edge pierces another triangle. `point` moves to the crossing
// nearest to it, or stays when there is none. Answers the count: 0 when nothing is selected,
// nothing was captured or the capture mode is not installed. The drawing mode in force comes back.
//
// `first` is the first element of a sibling chain (the `next` links of a page's list); the list
// form walks the list's children.
int BuildRayTraceTree(cAtom *first, cVector3D &point);
int BuildRayTraceTree(cAtomList &elements, cVector3D &point);
