// The cursor snap to where the surfaces of the selected elements cut through each other.
#include "EdgeSnap.h"

#include "cAtom.h"
#include "cAtomList.h"
#include "cGlTrapCall.h"
#include "cKdTree.h"

namespace {

// Borrows the triangle capture to find crossings: the selected elements are drawn into it, and the
// triangles taken from it go to SnapToEdgeCrossings. Both overloads end here, with the chain walk
// passed in as a function.
template <typename Walk> int Snap(Walk &&walk, cVector3D &point)
{
  const cDrawModeState saved = SaveDrawModeState();
  if (!SetDrawMode(11))
    return 0;
  cGlTrapCall *trap = CurrentTrap;
  trap->PushMatrix();
  // Without the identity, the matrix in force would be applied to the captured triangles and they
  // would no longer match the world-space `point`.
  trap->LoadIdentity();
  bool any = false;
  walk([&](cAtom &element) {
    if (element.selectionNumber != 0) {
      any = true;
      element.Draw(0);
    }
  });
  int count = 0;
  if (any) {
    float p[3] = {point.x, point.y, point.z};
    // The array is both input and output: it carries the cursor in and the snapped position back.
    count = SnapToEdgeCrossings(trap->TakeTriangles(), p);
    point = {p[0], p[1], p[2]};
  }
  trap->PopMatrix();
  RestoreDrawModeState(saved);
  return count;
}

} // namespace

int BuildRayTraceTree(cAtom *first, cVector3D &point)
{
  return Snap(
      [first](auto &&visit) {
        for (cAtom *e = first; e; e = e->next)
          visit(*e);
      },
      point);
}

int BuildRayTraceTree(cAtomList &elements, cVector3D &point) { return BuildRayTraceTree(elements.First(), point); }
