/*
 * Has the selected elements draw themselves in mode 11 under an identity matrix, then runs the ray
 * over the captured triangles with one shared nearest distance. The matrix and drawing state are
 * put back before the result is judged.
 */
#include "ObjectImpact.h"

#include "cAtom.h"
#include "cAtomList.h"
#include "cGlTrapCall.h"
#include "cKdTree.h"

#include <cmath>

bool ImpactOnSelected(cAtomList &list, const float from[3], const float direction[3], float cursor[3])
{
  const cDrawModeState saved = SaveDrawModeState();
  if (!SetDrawMode(11))
    return false;
  cGlTrapCall *trap = CurrentTrap;
  trap->PushMatrix();
  trap->LoadIdentity();
  for (cAtom *e = list.First(); e; e = e->next)
    if (e->selectionNumber != 0)
      e->Draw(0);
  KdRay ray{};
  for (int i = 0; i < 3; ++i) {
    ray.origin[i] = from[i];
    ray.direction[i] = direction[i];
  }
  // Each test gets the nearest distance so far and may lower it; a value still at 1e32 means no
  // hit.
  float best = 1e32f;
  for (CapturedTriangle *t = trap->TakeTriangles(); t; t = t->next) {
    // The test reads vertices 1 and 2 as edges from vertex 0: a copy keeps the capture's own.
    CapturedTriangle edges = *t;
    for (int v = 1; v < 3; ++v)
      for (int k = 0; k < 3; ++k)
        edges.p[v][k] = t->p[v][k] - t->p[0][k];
    float u = 0, w = 0;
    IntersectRayTriangle(edges, ray, 0, best, u, w);
  }
  trap->PopMatrix();
  RestoreDrawModeState(saved);
  if (!(best < 1e32f))
    return false;
  // From (0, 0, 10) along (0, 0, -1) with best = 4, the point is (0, 0, 6).
  const float at[3] = {from[0] + best * direction[0], from[1] + best * direction[1], from[2] + best * direction[2]};
  if (!std::isfinite(at[0]) || !std::isfinite(at[1]) || !std::isfinite(at[2]))
    return false;
  for (int i = 0; i < 3; ++i)
    cursor[i] = at[i];
  return true;
}
