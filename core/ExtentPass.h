// The extent pass: the transform and the box that the points of an element's extent go into.
#pragma once

#include "Vectors.h"
#include "cMatrix3D.h"

// One context for the whole process (user-interface thread only). An element kind whose extent
// walks its points sets the context for its element and adds each point:
//
//   cExtentPass pass(&m_matrix, outer, box);   // or SetExtentContext(...)
//   AddExtentPoint(corner);
//
// SetExtentContext makes the current transform the own matrix followed by the outer one when the
// own matrix is given, the outer matrix alone when only it is given, and no transform when neither
// is; `box` becomes the current box. The context stays set after the caller returns, so a later
// AddExtentPoint without a new context would write into a box that may be gone: cExtentPass sets
// the context for a scope and gives the enclosing one back at its end (a group's extent may run its
// children's, each setting its own).
void SetExtentContext(const cMatrix3D *own, const cMatrix3D *outer, cBoundBox3D &box);
// Grows the current box by `point`, transformed by the current transform when there is one.
// Nothing when no box is set.
void AddExtentPoint(const cVector3D &point);
inline void AddExtentPoint(float x, float y, float z) { AddExtentPoint(cVector3D{x, y, z}); }
// No box and no transform: AddExtentPoint does nothing until the next SetExtentContext.
void ClearExtentContext();

class cExtentPass {
public:
  cExtentPass(const cMatrix3D *own, const cMatrix3D *outer, cBoundBox3D &box);
  ~cExtentPass();
  cExtentPass(const cExtentPass &) = delete;
  cExtentPass &operator=(const cExtentPass &) = delete;

private:
  struct Saved {
    cMatrix3D transform;
    bool hasTransform;
    cBoundBox3D *box;
  } saved;
};
