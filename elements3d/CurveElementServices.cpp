// The dialog seams of the Bezier and spline elements and their registration.
#include "CurveElementServices.h"

#include "AtomTypes.h"
#include "cAtomPolygBezier3D.h"
#include "cAtomSplineLine3D.h"
#include "cAtomSurfBezier3D.h"
#include "cAtomSurfSpline3D.h"

#include <utility>

namespace {
// Holds the two dialog functions of the curve elements and registers a maker for each of their
// four types. Both functions start out empty, and calling an empty std::function throws, so test
// the getter's answer first.
SplineModeDialogFn splineModeDialog;
BezierSurfaceDialogFn bezierSurfaceDialog;
} // namespace

SplineModeDialogFn SetSplineModeDialog(SplineModeDialogFn dialog)
{
  // The former dialog is handed back, so a caller can reinstall it later.
  return std::exchange(splineModeDialog, std::move(dialog));
}
const SplineModeDialogFn &SplineModeDialog()
{
  return splineModeDialog;
}

BezierSurfaceDialogFn SetBezierSurfaceDialog(BezierSurfaceDialogFn dialog)
{
  return std::exchange(bezierSurfaceDialog, std::move(dialog));
}
const BezierSurfaceDialogFn &BezierSurfaceDialog()
{
  return bezierSurfaceDialog;
}

void RegisterCurveElements3D()
{
  RegisterAtomClass(ATOM_LBEZIER3D, [] { return new cAtomPolygBezier3D; });
  RegisterAtomClass(ATOM_SBEZIER3D, [] { return new cAtomSurfBezier3D; });
  RegisterAtomClass(ATOM_LSPLINE3D, [] { return new cAtomSplineLine3D; });
  RegisterAtomClass(ATOM_SSPLINE3D, [] { return new cAtomSurfSpline3D; });
}
