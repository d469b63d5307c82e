// What the 3D view's selection edits need of the folders above it: the creation of elements from
// the construction points, the capture of the selection into one mesh, and the contact move. The element dialogs and the solids install it at start-up; a view that
// finds it missing traces it, beeps and changes nothing.
#pragma once

#include "Vectors.h"
#include "cWin.h"

#include <cstdint>

class cAtom;
class cAtomList;
class cConstruct3D;

class cView3DElementMaker {
public:
  virtual ~cView3DElementMaker() = default;
  // A new element of `typeId` (creation `kind`) from the points, owned by the caller; null when
  // cancelled or impossible. `object` is the calling view for a light, the main list for a spline
  // surface, else null.
  virtual cAtom *CreateFromPoints(const cConstruct3D &points, HWND window, int32_t typeId, int32_t kind,
                                  void *object) = 0;
  // One mesh of the selected elements of `main` (header and material from the first captured
  // one), owned by the caller; null when nothing was captured.
  virtual cAtom *MeshFromSelection(cAtomList &main) = 0;
  // How far the selection of `main` may move along `move` before it touches another element;
  // false when it cannot be measured.
  virtual bool ContactMove(cAtomList &main, const cVector3D &move, cVector3D &result) = 0;
};
cView3DElementMaker *SetView3DElementMaker(cView3DElementMaker *maker); // answers the previous one
cView3DElementMaker *View3DElementMaker();
