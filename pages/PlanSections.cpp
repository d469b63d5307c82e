// The plan view's sections.
#include "PlanSections.h"

#include "AtomTypes.h"
#include "cAtomList.h"
#include "cAtomWalls3D.h"
#include "cGlTrapCall.h"

#include <epoxy/gl.h>

namespace {

constexpr int32_t kModeLit = 6;

void DrawSections(cAtom *first, int depth)
{
  // Groups are entered to a nesting of 64; anything deeper is not drawn, which bounds the
  // recursion.
  for (cAtom *e = first; e; e = e->next) {
    if (e->TypeId() == ATOM_WALLS3D)
      e->Draw(cAtomWalls3D::kDrawPlan | cAtomWalls3D::kDrawPlanSections);
    else if (e->IsList() && depth < 64)
      DrawSections(static_cast<cAtomList *>(e)->First(), depth + 1);
  }
}

} // namespace

void DrawPlanSections(cAtom *first)
{
  // A list holding neither walls nor groups returns before any drawing state is touched.
  bool any = false;
  for (cAtom *e = first; e && !any; e = e->next)
    any = e->TypeId() == ATOM_WALLS3D || e->IsList();
  if (!any)
    return;
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The sections are tested against the depth picture without altering it for later passes.
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  SetDrawMode(kModeLit);
  glDisable(GL_LIGHTING);
  glShadeModel(GL_FLAT);
  DrawSections(first, 0);
  if (CurrentTrap)
    CurrentTrap->EndPass();
  glDisable(GL_POLYGON_STIPPLE);
  glShadeModel(GL_SMOOTH);
}
