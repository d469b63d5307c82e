// Registration of the 3D primitive kinds with the element factory.
#include "Elements3D.h"

#include "CaptureHooks.h"
#include "CurveElementServices.h"

#include "AtomTypes.h"

// Binds each element kind code to a small function that makes a new default-constructed element,
// so the factory can build an element from its code alone. The curve kinds are bound by their own
// routine partway through, and the capture hooks go in last. A kind has to be bound here before
// the factory is asked for it.
void RegisterElements3D()
{
  RegisterAtomClass(ATOM_BOX3D, [] { return new cAtomBox; });
  RegisterAtomClass(ATOM_SPHERE3D, [] { return new cAtomSphere; });
  RegisterAtomClass(ATOM_CYLINDER3D, [] { return new cAtomCylinder; });
  RegisterAtomClass(ATOM_TORUS3D, [] { return new cAtomTorus3D; });
  RegisterAtomClass(ATOM_ARC3D, [] { return new cAtomArc3D; });
  RegisterAtomClass(ATOM_ARCCONE3D, [] { return new cAtomCone3D; });
  RegisterAtomClass(ATOM_LINE3D, [] { return new cAtomLine3D; });
  RegisterAtomClass(ATOM_POLYG3D, [] { return new cAtomPolyg3D; });
  RegisterAtomClass(ATOM_DIM3D, [] { return new cAtomDim3D; });
  RegisterAtomClass(ATOM_POLYH3D, [] { return new cAtomPolyh3D; });
  RegisterAtomClass(ATOM_PRISM3D, [] { return new cAtomPrism3D; });
  RegisterAtomClass(ATOM_INDEXED3D, [] { return new cAtomIndex3D; });
  // Code and class names differ in places: this code makes a cAtomCsg3D.
  RegisterAtomClass(ATOM_CUT3D, [] { return new cAtomCsg3D; });
  RegisterAtomClass(ATOM_GRID3D, [] { return new cAtomGrid3D; });
  RegisterAtomClass(ATOM_POSTER3D, [] { return new cAtomPoster3D; });
  RegisterCurveElements3D();
  RegisterAtomClass(ATOM_WALLS3D, [] { return new cAtomWalls3D; });
  RegisterAtomClass(ATOM_VOLOFFSET3D, [] { return new cAtomFun3D; });
  InstallCaptureHooks();
}
